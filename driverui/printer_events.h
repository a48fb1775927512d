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
BOOL DrvPrinterEvent(LPWSTR printerName, INT event, DWORD flags, LPARAM eventData);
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
