// TVNUninstall: runs the package's scripted uninstall in its dialog.
#pragma once

#include <string>

namespace tvnuninstall {

constexpr const char* kUsageText =
    "Error: No Registry key provided!\nUsage: TVNUninstall.exe <regKey> <-s>\n  regKey = Uninstall key\n  -s = Silent";

// One run on the text after the program name; answers the exit code.
int runUninstaller(const std::string& commandTail);

}  // namespace tvnuninstall
