// What the installer tells: error boxes for the user, bare debug lines
// for the debugger output.
#pragma once

namespace drvsetup {

constexpr const char* kErrorCaption = "Printer Installer";

// A beep, then an error box brought to the foreground (printf format).
void reportError(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The "Install Failed" box.
void reportInstallFailed();
// One debug line (printf format; a line feed is added).
void debugLine(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace drvsetup
