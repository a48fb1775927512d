// The spooler calls of the driver interface, in one place.
#pragma once

#include "platform/base/wintypes.h"

constexpr DWORD kPrinterAccessUse = 0x00000008;
constexpr DWORD kPrinterAccessAdminister = 0x00000004;
constexpr DWORD kPrinterAllAccess = 0x000F000C;

// Opens a printer by name with the access asked (0 with the spooler's
// last error when it cannot be opened).
HANDLE openPrinter(const char16_t* name, DWORD access);
void closePrinter(HANDLE printer);
BOOL deletePrinter(HANDLE printer);
