/*
 * Prints one page with a black bar to the installed "Torvane K3820" printer, joining the printer's
 * device contexts to the spooler only for the job, and decodes what the spooler wrote to the
 * port's file.
 */
#include "tests/setup/drvsetup/printpage.h"

#include <gtest/gtest.h>

#include "formats/devmode.h"
#include "platform/gdi/gdi.h"
#include "platform/spooler/spooler.h"
#include "tests/setup/drvsetup/package.h"
#include "tools/printlink/printlink.h"

namespace setuptest {

// One page with a black bar through the installed printer; answers the
// sheets decoded from what reached the port.
cmdstream::Stream printPage(const std::u16string& port) {
    printlink::connectPrinterDcsToSpooler();
    std::vector<uint8_t> dm = printlink::printerDevmode(u"Torvane K3820");
    EXPECT_EQ(dm.size(), sizeof(DriverDevmode));
    // If the driver's DEVMODE comes back shorter than expected, the failed expectation is recorded
    // and resize pads it with zeros, so the cast on the next line stays inside the buffer.
    dm.resize(sizeof(DriverDevmode));
    reinterpret_cast<DriverDevmode*>(dm.data())->dm.dmPrintQuality = 300;
    HDC dc = CreateDCW(nullptr, u"Torvane K3820", nullptr, reinterpret_cast<const DEVMODEW*>(dm.data()));
    EXPECT_NE(dc, 0u);
    DOCINFOW di{sizeof di, u"installed", nullptr, nullptr, 0};
    EXPECT_GT(StartDocW(dc, &di), 0);
    EXPECT_GT(StartPage(dc), 0);
    HBRUSH black = CreateSolidBrush(RGB(0, 0, 0));
    // Device units at the 300 dpi set above: a bar 1100 wide and 100 high, starting 100 from the
    // left and 300 from the top.
    RECT bar{100, 300, 1200, 400};
    FillRect(dc, &bar, black);
    EXPECT_GT(EndPage(dc), 0);
    EXPECT_GT(EndDoc(dc), 0);
    DeleteObject(black);
    DeleteDC(dc);
    printlink::disconnect();
    return cmdstream::decode(readHostFile(spooler::portFilePath(port)));
}

}  // namespace setuptest
