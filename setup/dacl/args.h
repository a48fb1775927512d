// The permission tool's command line: switches that each start with "/",
// then the key path relative to HKEY_LOCAL_MACHINE.
#pragma once

#include <string>

namespace dacl {

// Longest key path taken from the command line.
constexpr size_t kMaxKeyPath = 291;

enum class Mode { Full, Read };

struct Args {
    bool usage = false;    // no switch at all, or nothing to act on
    bool tooLong = false;  // the key path does not fit
    Mode mode = Mode::Full;
    std::string keyPath;
};

Args parseArgs(const std::string& commandTail);

}  // namespace dacl
