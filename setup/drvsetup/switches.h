// The installer's command line. A switch counts only at the start of a
// word, so a directory whose text holds "-d" or "-r" is no switch.
#pragma once

#include <string>

namespace drvsetup {

struct Switches {
    bool remove = false;  // "-d"
    bool copy = true;     // "-r" turns copying off
    std::string source;   // "-i" followed at once by a directory ("" when not given)
    std::string port;     // "-p" followed at once by a port name (read, not used)
};

Switches parseSwitches(const std::string& commandTail);

}  // namespace drvsetup
