// The programs that would talk to the device during a download: the
// control centre ("tvnk3820.exe" in the folder "InstallDir" names) and the
// port host ("Portshare.exe"). Each is started hidden and not waited for.
#pragma once

#include <string>

namespace romflash {

constexpr const char* kInstallKey = "Software\\Torvane\\K3820 All-In-One";
constexpr const char* kInstallValue = "InstallDir";

// The control centre's folder, or false when the value cannot be read (or
// does not fit in 255 bytes).
bool installFolder(std::string* folder);
// The control centre's command line: its quoted path, then the switch.
std::string controlCentreCommand(const std::string& folder, const std::string& arguments);
// Starts a command line hidden; false when it could not be started.
bool startHidden(const std::string& commandLine);

}  // namespace romflash
