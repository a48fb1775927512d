// The installation: stop the package's programs, copy its files, register
// its print processor, monitor and driver, open the USB device keys, add
// the printer, write the defaults and start the port host.
#pragma once

#include <string>

namespace drvsetup {

// Answers whether the printer is installed.
bool installPrinter(bool copy, const std::string& sourceDir);

}  // namespace drvsetup
