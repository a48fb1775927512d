// The printer's USB device keys: each instance key gets the printer's
// class, description and maker, written with write access that dacl grants
// for the time of the writes.
#pragma once

#include <string>

namespace drvsetup {

// Answers the number of instance keys written.
int openUsbDeviceKeys(const std::string& sourceDir);

// The spooler port of the printer: "USB00" and the number of the USB
// printer instance in use, or "USB001" when none is found.
std::string usbPortName();

}  // namespace drvsetup
