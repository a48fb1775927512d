// Printer events, driver upgrade and the connection installer.
#pragma once

#include <string>

#include "platform/base/wintypes.h"

// The upgrade information of level 1 (the platform's DRIVER_UPGRADE_INFO_1).
struct DriverUpgradeInfo1 {
    LPWSTR pPrinterName;
    LPWSTR pOldDriverDirectory;
};

extern "C" {
// The spooler's printer events for the named printer: a new connection
// runs the connection installer, initialising registers the printer
// (settings, INI files, printer data), deleting clears what it left.
// Answers TRUE when the event was handled; FALSE with
// ERROR_INVALID_PARAMETER when the printer cannot be opened, FALSE for
// other events or a failed registration.
BOOL DrvPrinterEvent(LPWSTR printerName, INT event, DWORD flags, LPARAM eventData);
// After a new driver is installed (level 1, DriverUpgradeInfo1): remakes
// the printer's settings and updates its INI files and ALIAS data. FALSE
// with ERROR_INVALID_PARAMETER for another level or a printer that cannot
// be opened, FALSE when its settings cannot be made.
BOOL DrvUpgradePrinter(DWORD level, BYTE* info);
}

// Builds the connection installer's command line; false when the printer
// name holds a double quote or the line would not fit in 999 bytes.
bool connectionInstallerCommand(const std::string& ownDir, const std::string& printerName, std::string* program,
                                std::string* commandLine);
void RunConnectionInstaller(const std::u16string& printerName, HANDLE printer);
// "a,b,LocalsplOnly" -> "a,b"; "\\server\p" -> "p" for the second.
std::u16string nameBeforeLastComma(const std::u16string& name);
std::u16string nameAfterLastBackslash(const std::u16string& name);
// The message shown when the printer cannot be registered: the shown
// boxes go to this function (default: the debugger output).
using MessageSink = void (*)(const std::string& text, const std::string& caption);
void setMessageSink(MessageSink sink);
