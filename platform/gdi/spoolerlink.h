// How printer DCs meet the spooler. A spooler registers a SpoolerLink; until
// one does, each printer DC gets an in-memory engine printer (whose output
// tests read with engine::printerOutput) and the driver modules named by
// setPrinterDrivers, else "KT38DRIV.DLL" with "KT38UI.DLL".
#pragma once

#include <functional>
#include <string>

#include "platform/base/wintypes.h"

namespace gdi {

struct PrinterDrivers {
    std::u16string render;  // the rendering driver's module file name
    std::u16string ui;      // its interface library (may be empty)
    std::u16string port;    // the printer's port, used when CreateDC names none
};

struct SpoolerLink {
    // The printer's handle (0 when unknown) and its drivers.
    HANDLE (*openPrinter)(const std::u16string& printer, PrinterDrivers& drivers);
    void (*closePrinter)(HANDLE printer);
    // A new job with the datatype the driver chose: its job id, 0 on failure.
    DWORD (*startDocPrinter)(HANDLE printer, const std::u16string& docName, const std::u16string& output,
                             const std::u16string& datatype);
    BOOL (*startPagePrinter)(HANDLE printer);
    BOOL (*endPagePrinter)(HANDLE printer);
    BOOL (*endDocPrinter)(HANDLE printer);
    // The application's AbortDoc: the job is cancelled (EngCheckAbort turns TRUE).
    BOOL (*abortPrinter)(HANDLE printer);
};
void setSpoolerLink(const SpoolerLink* link);

// Drivers for printer DCs made without a spooler link.
void setPrinterDrivers(const std::u16string& printer, const PrinterDrivers& drivers);

// The spooler printer handle of a printer DC (0 for other DCs).
HANDLE dcPrinter(HDC hdc);
// The spool datatype the last StartDocW of the DC chose.
std::u16string dcDatatype(HDC hdc);

// A banding printer DC keeps each drawing call of a page until EndPage;
// the bits of a DIB drawn with StretchDIBits or SetDIBitsToDevice are
// copied, since an application may change or free them once the call
// returns. An application that keeps them unchanged until the page has
// ended (a picture printed from memory) says so here, and the page then
// refers to its top-down DIBs' rows instead of copying them.
void keepDibBitsUntilEndPage(HDC hdc, bool kept);

// Rows of a top-down DIB handed over when the page needs them: count rows
// from first (0 the top row), each the DIB's row size (4-byte aligned), to
// out. False fails the drawing and its page.
using DibRows = std::function<bool(LONG first, LONG count, BYTE* out)>;
// StretchDIBits of a top-down DIB (negative biHeight) whose rows are read
// from rows instead of a block of bits: a banding DC asks, band by band, for
// the rows that band's part of the destination maps to, so an application
// printing a large picture need never hold it whole. rows is kept and asked
// until the page has ended. Answers as StretchDIBits does.
int stretchDibRows(HDC hdc, int xDest, int yDest, int wDest, int hDest, int xSrc, int ySrc, int wSrc, int hSrc,
                   const BITMAPINFO* pbmi, DibRows rows, DWORD rop);

}  // namespace gdi
