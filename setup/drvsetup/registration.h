// Registering the print processor, the print monitor, the printer driver
// and the printer with the spooler.
#pragma once

#include <string>

namespace drvsetup {

// Each failure writes a debug line; answers false only when the driver
// could not be added (a driver that is there already counts as added).
bool registerProcessorMonitorDriver();

// Adds the printer on the port; a printer that exists already counts as added.
bool addPrinter(const std::string& port);

}  // namespace drvsetup
