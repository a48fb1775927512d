// Reading the printer's information from the spooler with the platform's
// two-call pattern (size query, then read).
#pragma once

#include <string>
#include <vector>

#include "platform/base/wintypes.h"
#include "platform/engine/ddi.h"

struct PrinterInfo {
    std::u16string printerName;
    std::u16string driverName;
    std::u16string printProcessor;
    std::u16string datatype;
    DWORD attributes = 0;
    std::vector<BYTE> devmode;  // the printer's devmode (dmSize + dmDriverExtra bytes), empty when none
};

// PRINTER_INFO_2 of the printer; false when the size query does not answer
// ERROR_INSUFFICIENT_BUFFER or the read fails.
bool readPrinterInfo2(HANDLE printer, PrinterInfo* info);
// The same through the ANSI call (the spool type is chosen from it).
bool readPrinterInfo2A(HANDLE printer, PrinterInfo* info);
// Printer data as raw bytes: the spooler's answer (0, 2, 234...).
DWORD readPrinterData(HANDLE printer, const char16_t* name, DWORD* type, std::vector<BYTE>* data);
DWORD writePrinterData(HANDLE printer, const char16_t* name, DWORD type, const void* data, DWORD size);
// Through the ANSI call: REG_SZ text is ANSI (with its terminator).
DWORD writePrinterDataA(HANDLE printer, const char16_t* name, DWORD type, const void* data, DWORD size);
// UTF-16 printer data as text, ended by the size read (the value may lack its terminator).
std::u16string textFromData(const std::vector<BYTE>& data);
// The printer-driver directory ("Windows NT x86", level 1); false when unknown.
bool driverDirectory(std::string* dir);
