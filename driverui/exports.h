// The exports of KT38UI, the driver's user-mode interface library, with
// the records the spooler, the graphics system and the common property
// sheet UI hand to them.
#pragma once

#include "platform/base/wintypes.h"
#include "platform/engine/ddi.h"

// DrvConvertDevMode modes.
constexpr DWORD CDM_CONVERT = 0x01;
constexpr DWORD CDM_CONVERT351 = 0x02;
constexpr DWORD CDM_DRIVER_DEFAULT = 0x04;

// DrvDeviceCapabilities capabilities.
constexpr WORD DC_FIELDS = 1;
constexpr WORD DC_PAPERS = 2;
constexpr WORD DC_PAPERSIZE = 3;
constexpr WORD DC_MINEXTENT = 4;
constexpr WORD DC_MAXEXTENT = 5;
constexpr WORD DC_BINS = 6;
constexpr WORD DC_DUPLEX = 7;
constexpr WORD DC_SIZE = 8;
constexpr WORD DC_EXTRA = 9;
constexpr WORD DC_VERSION = 10;
constexpr WORD DC_DRIVER = 11;
constexpr WORD DC_BINNAMES = 12;
constexpr WORD DC_ENUMRESOLUTIONS = 13;
constexpr WORD DC_FILEDEPENDENCIES = 14;
constexpr WORD DC_PAPERNAMES = 16;
constexpr WORD DC_ORIENTATION = 17;
constexpr WORD DC_COPIES = 18;

// The document-properties header. Its cbSize is the platform's 28 (the
// size of the record with 32-bit pointers); the record is passed only
// within one process.
constexpr WORD kDocumentPropertyHeaderSize = 28;
struct DOCUMENTPROPERTYHEADER {
    WORD cbSize;
    WORD Reserved;
    HANDLE hPrinter;
    LPWSTR pszPrinterName;
    DEVMODEW* pdmIn;
    DEVMODEW* pdmOut;
    DWORD cbOut;
    DWORD fMode;
};

// The printer-sheet header (platform size 12).
constexpr WORD kDevicePropertyHeaderSize = 12;
constexpr WORD DPS_NOPERMISSION = 1;
struct DEVICEPROPERTYHEADER {
    WORD cbSize;
    WORD Flags;
    HANDLE hPrinter;
    LPWSTR pszPrinterName;
};

// DrvPrinterEvent events.
constexpr INT PRINTER_EVENT_ADD_CONNECTION = 1;
constexpr INT PRINTER_EVENT_DELETE_CONNECTION = 2;
constexpr INT PRINTER_EVENT_INITIALIZE = 3;
constexpr INT PRINTER_EVENT_DELETE = 4;

// Document events and their records: platform/gdi/docevent.h.

extern "C" {
BOOL DllInitialize(HMODULE module, DWORD reason, void* reserved);
BOOL DrvConvertDevMode(LPWSTR printerName, DEVMODEW* in, DEVMODEW* out, LONG* size, DWORD mode);
DWORD DrvDeviceCapabilities(HANDLE printer, LPWSTR deviceName, WORD capability, void* output, DEVMODEW* devmode);
LONG DrvDocumentProperties(HWND window, HANDLE printer, LPWSTR deviceName, DEVMODEW* out, DEVMODEW* in,
                           DWORD mode);
LONG DrvAdvancedDocumentProperties(HWND window, HANDLE printer, LPWSTR deviceName, DEVMODEW* out, DEVMODEW* in);
LONG DevQueryPrintEx(void* query);
int DrvDocumentEvent(HANDLE printer, HDC dc, int event, ULONG inSize, PVOID in, ULONG outSize, PVOID out);
LONG DrvDocumentPropertySheets(void* sheetInfo, LPARAM param);
LONG DrvDevicePropertySheets(void* sheetInfo, LPARAM param);
// PrinterProperties is exported too (not declared here: the spooler declares its own call of that name).
}

// Typedefs for callers that find the exports by name.
using PFN_DrvConvertDevMode = BOOL (*)(LPWSTR, DEVMODEW*, DEVMODEW*, LONG*, DWORD);
using PFN_DrvDeviceCapabilities = DWORD (*)(HANDLE, LPWSTR, WORD, void*, DEVMODEW*);
using PFN_DrvDocumentProperties = LONG (*)(HWND, HANDLE, LPWSTR, DEVMODEW*, DEVMODEW*, DWORD);
using PFN_DrvAdvancedDocumentProperties = LONG (*)(HWND, HANDLE, LPWSTR, DEVMODEW*, DEVMODEW*);
