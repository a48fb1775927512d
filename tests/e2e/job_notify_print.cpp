/*
 * Prints a numbered test document through a GDI printer DC. It starts from the printer's own
 * settings record, overrides copies, duplex, source, quality and the driver's extra fields, then
 * draws one black bar per page. The first failure is kept as text, and the brush and DC are still
 * freed.
 */
#include "tests/e2e/job_notify_print.h"

#include <vector>

#include "formats/devmode.h"
#include "platform/base/lasterror.h"
#include "platform/gdi/gdi.h"
#include "tools/printlink/printlink.h"

namespace jobnotify {

std::string printNumberedPages(const std::u16string& printer, int pages, short duplex, bool dryTime, short source) {
    std::vector<uint8_t> dm = printlink::printerDevmode(printer);
    if (dm.size() < sizeof(DriverDevmode)) return "no settings record";
    // Keeps exactly the driver record; any bytes past it are dropped.
    dm.resize(sizeof(DriverDevmode));
    auto* d = reinterpret_cast<DriverDevmode*>(dm.data());
    d->dm.dmCopies = 1;
    d->dm.dmCollate = 1;
    d->dm.dmDuplex = duplex;
    if (source) d->dm.dmDefaultSource = source;
    d->dm.dmPrintQuality = 300;
    d->dmPageParam = dryTime ? 1 : 0;
    d->dmReverseOrder = 0;
    d->dmDuplexSheet = 0;  // no instruction sheet
    HDC dc = CreateDCW(nullptr, printer.c_str(), nullptr, reinterpret_cast<const DEVMODEW*>(dm.data()));
    if (!dc) return "CreateDC failed with " + std::to_string(GetLastError());
    std::string failed;
    DOCINFOW di{sizeof di, u"numbered pages", nullptr, nullptr, 0};
    if (StartDocW(dc, &di) <= 0) failed = "StartDoc failed with " + std::to_string(GetLastError());
    HBRUSH black = CreateSolidBrush(RGB(0, 0, 0));
    for (int k = 1; k <= pages && failed.empty(); ++k) {
        if (StartPage(dc) <= 0) failed = "StartPage failed";
        // The bar moves 250 units down per page: page 1 spans y 350–410, page 2 spans 600–660.
        RECT bar{100, 100 + 250 * k, 1200, 160 + 250 * k};
        FillRect(dc, &bar, black);
        if (failed.empty() && EndPage(dc) <= 0) failed = "EndPage failed";
    }
    // EndDoc runs only if no earlier step failed.
    if (failed.empty() && EndDoc(dc) <= 0) failed = "EndDoc failed with " + std::to_string(GetLastError());
    DeleteObject(black);
    DeleteDC(dc);
    return failed;
}

}  // namespace jobnotify
