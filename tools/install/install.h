// Sets up a machine with the K3820 printer as the package's installer
// leaves it: the driver files, the print processor, the driver and the
// printer "Torvane K3820" on a port, and the cartridges the status window
// records. Used by the front programs and the end-to-end tests.
#pragma once

#include <string>

namespace install {

struct Options {
    std::u16string printer = u"Torvane K3820";
    std::u16string port = u"USB001";
    // Cartridge type characters of the left and right stalls.
    unsigned char cartridgeLeft = 0x50;   // colour
    unsigned char cartridgeRight = 0x30;  // black
};

// Folder of the built libraries (K3820_MODULE_PATH, else next to the program).
std::string builtModuleFolder();
// Installs everything; answers an empty string or what failed.
std::string installK3820(const Options& options);
// The restart the installation asks for has happened: its pending set-up
// run (the RunOnce entry "QrvInstall") is gone, so the status window starts
// as it does on an installed machine rather than asking for the restart.
void restartDone();

}  // namespace install
