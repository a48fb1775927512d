// The uninstaller's command line: the uninstall key name, optionally
// followed by "-s" (silent).
#pragma once

#include <string>

namespace tvnuninstall {

struct Options {
    std::string keyName;
    bool silent = false;
};

// "-s" counts only as a word of its own at the end; the key name is the
// text before it without the blank (so a key name may itself hold "-s").
Options parseCommandLine(const std::string& commandTail);

}  // namespace tvnuninstall
