// Names the installer and the remover share: the printer, its driver,
// print processor and monitor, the environment, and the registry keys.
#pragma once

namespace drvsetup {

// The printer and its driver share this name; the INF clean-up on removal searches files for it.
constexpr const char* kPrinterName = "Torvane K3820";
constexpr const char* kDriverName = "Torvane K3820";
// Every spooler call that adds or deletes the processor, monitor or driver passes this
// environment.
constexpr const char* kEnvironment = "Windows NT x86";
constexpr const char* kProcessorName = "Torvane K3820 Print Processor";
// This file is also copied to the print processors' folder.
constexpr const char* kProcessorFile = "k3print.dll";
constexpr const char* kMonitorName = "Torvane Network Port";
constexpr const char* kMonitorFile = "qrvlmpm.dll";
// Both the driver's default datatype and the printer's datatype.
constexpr const char* kDatatype = "QEMF";

constexpr const char* kUsbDeviceKey = "SYSTEM\\CurrentControlSet\\Enum\\USBPRINT";
constexpr const char* kUsbDeviceName = "Torvane_CorporationTorvane_K3820";
constexpr const char* kRunKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";
constexpr const char* kRunOnceKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunOnce";
constexpr const char* kPortshareKey = "Software\\Portshare";
constexpr const char* kQuorvelKey = "SOFTWARE\\Quorvel";
// Used as a subkey name below the package's key, which holds the per-printer settings keys.
constexpr const char* kStatusProgramKey = "kt38SW32.EXE";
// Under HKEY_CURRENT_USER; its "Device" value names the default printer.
constexpr const char* kUserWindowsKey = "Software\\Microsoft\\windows NT\\currentversion\\windows";
constexpr const char* kPrintersKey = "System\\CurrentControlSet\\Control\\Print\\Printers";

}  // namespace drvsetup
