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

// The spooler, the graphics system and the common property sheet UI load
// the library by name and call these from any of their threads; each
// export starts the library's shared state first (once per process), and
// the calls of several threads are kept apart by the library's lock. A
// printer handle is one the caller opened on a K3820 printer.
extern "C" {
// The library entry: on process attach loads the resource library
// (KT38STRN.DLL) and takes the module handle, on detach frees it. Answers
// FALSE when the resources cannot be loaded.
BOOL DllInitialize(HMODULE module, DWORD reason, void* reserved);
// CDM_CONVERT: converts the settings record in to out's version (out's
// dmSize and dmDriverExtra say which) and sets size to what it filled;
// FALSE with ERROR_INVALID_PARAMETER when size is missing, a record is
// missing or out is too small. CDM_DRIVER_DEFAULT: writes the printer's
// default record to out; FALSE with ERROR_INSUFFICIENT_BUFFER and size set
// to the record's size when out is missing or too small, FALSE when the
// printer cannot be opened or its defaults made. Other modes: FALSE.
BOOL DrvConvertDevMode(LPWSTR printerName, DEVMODEW* in, DEVMODEW* out, LONG* size, DWORD mode);
// Answers the capability for the given settings record (or the printer's
// own when devmode is NULL), filling output when it is given and the
// capability has a list: the number of entries, or the value itself.
// (DWORD)-1 when the printer's record cannot be made; 0 for a capability
// the device does not have.
DWORD DrvDeviceCapabilities(HANDLE printer, LPWSTR deviceName, WORD capability, void* output, DEVMODEW* devmode);
// mode 0 or no out: the size of the driver's settings record. Else merges
// in into the printer's settings, shows the document sheets with DM_PROMPT,
// copies the result to out (DM_COPY, DM_UPDATE) and stores it as the
// printer's current settings (DM_UPDATE). Answers 1 (IDOK), 2 (IDCANCEL:
// the sheets were cancelled) or a negative value on a failure.
LONG DrvDocumentProperties(HWND window, HANDLE printer, LPWSTR deviceName, DEVMODEW* out, DEVMODEW* in,
                           DWORD mode);
// Shows the advanced document sheet for in and copies the result to out:
// 1 when it was accepted, 0 otherwise; the record's size when out is NULL.
LONG DrvAdvancedDocumentProperties(HWND window, HANDLE printer, LPWSTR deviceName, DEVMODEW* out, DEVMODEW* in);
// Every job may print: answers 1.
LONG DevQueryPrintEx(void* query);
// The graphics system's document events (docevent.h): fills the job's
// settings record before a DC is made or reset; after, sends the font list
// (spooled DC) or the cartridge identities (direct DC); at the end of a
// document sends the manual duplex picture and updates the ink counters. Answers DOCUMENTEVENT_SUCCESS, DOCUMENTEVENT_FAILURE (a
// missing record, or settings that cannot be made) or
// DOCUMENTEVENT_UNSUPPORTED for the events not handled; after
// DOCUMENTEVENT_CREATEDCPRE and DOCUMENTEVENT_RESETDCPRE out receives the
// record the DC is to use.
int DrvDocumentEvent(HANDLE printer, HDC dc, int event, ULONG inSize, PVOID in, ULONG outSize, PVOID out);
// The common property sheet UI's callback for the document sheets
// (PROPSHEETUI_INFO, whose lParamInit is a DOCUMENTPROPERTYHEADER); with no
// sheet information stores the settings of the header given as param, as
// DrvDocumentProperties does without DM_PROMPT. Answers 1 (or a count) when
// the reason was handled, -1 otherwise.
LONG DrvDocumentPropertySheets(void* sheetInfo, LPARAM param);
// The same callback for the printer sheet (lParamInit a
// DEVICEPROPERTYHEADER, whose printer name captions the sheet). Answers 1
// when the reason was handled, -1 otherwise.
LONG DrvDevicePropertySheets(void* sheetInfo, LPARAM param);
// PrinterProperties (the spooler declares it: not here) shows the printer
// sheet for the printer, read-only when the caller may not write its
// data; TRUE when it was accepted.
}

// Typedefs for callers that find the exports by name.
using PFN_DrvConvertDevMode = BOOL (*)(LPWSTR, DEVMODEW*, DEVMODEW*, LONG*, DWORD);
using PFN_DrvDeviceCapabilities = DWORD (*)(HANDLE, LPWSTR, WORD, void*, DEVMODEW*);
using PFN_DrvDocumentProperties = LONG (*)(HWND, HANDLE, LPWSTR, DEVMODEW*, DEVMODEW*, DWORD);
using PFN_DrvAdvancedDocumentProperties = LONG (*)(HWND, HANDLE, LPWSTR, DEVMODEW*, DEVMODEW*);
