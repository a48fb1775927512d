// A printer DC over the real rendering driver, loaded by name: its device
// state answers the capabilities, its spool datatype reaches the job, the
// recorded stream starts with its magic, and nothing of the driver or the
// graphics system stays allocated after DeleteDC.
#include <gtest/gtest.h>

#include <cstring>

#include "formats/devmode.h"
#include "platform/engine/pool.h"
#include "platform/engine/printer.h"
#include "platform/engine/surface.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/spoolerlink.h"
#include "tests/support/testroot.h"

TEST(GdiOverKt38driv, RecordingRoadDocument) {
    TestRoot root;
    gdi::setPrinterDrivers(u"K3820", gdi::PrinterDrivers{u"KT38DRIV.DLL", u"", u"USB001"});
    DriverDevmode dm{};
    dm.dm.dmSpecVersion = 0x401;
    dm.dm.dmSize = 220;
    dm.dm.dmDriverExtra = 128;
    dm.dm.dmCopies = 1;
    dm.dm.dmOrientation = DMORIENT_PORTRAIT;
    dm.dm.dmPaperSize = 1;
    dm.dm.dmPrintQuality = 600;
    dm.dm.dmColor = DMCOLOR_COLOR;
    dm.dm.dmMediaType = 1;
    dm.dmSignature = kDevmodeSignature;
    dm.dmPrivateLayout = kDevmodePrivateLayout;
    dm.dmPrintMode = 2;
    dm.dmColorMatching = 1;
    dm.dmHalftoneMode = 4;
    const LONG geometry[9] = {5100, 6600, 4800, 6400, 150, 100, 100, 0, 0};
    std::memcpy(dm.dmPageGeometry, geometry, sizeof geometry);
    dm.dmBandMemory = 5000000;
    dm.dmSpoolType = SPOOLTYPE_QEMF;

    HDC hdc = CreateDCW(nullptr, u"K3820", nullptr, &dm.dm);
    ASSERT_NE(hdc, 0u);
    EXPECT_EQ(GetDeviceCaps(hdc, HORZRES), 4800);
    EXPECT_EQ(GetDeviceCaps(hdc, VERTRES), 6400);
    EXPECT_EQ(GetDeviceCaps(hdc, LOGPIXELSX), 600);
    EXPECT_EQ(GetDeviceCaps(hdc, TECHNOLOGY), 2);  // raster printer
    EXPECT_EQ(GetDeviceCaps(hdc, BITSPIXEL), 24);
    EXPECT_EQ(GetDeviceCaps(hdc, HORZSIZE), 203);  // 4,800 pixels at 600 dpi in millimetres
    DOCINFOW di{sizeof(DOCINFOW), u"Page", nullptr, nullptr, 0};
    ASSERT_GT(StartDocW(hdc, &di), 0);
    EXPECT_EQ(gdi::dcDatatype(hdc), u"QEMF");
    ASSERT_GT(StartPage(hdc), 0);
    SelectObject(hdc, GetStockObject(BLACK_BRUSH));
    HBRUSH hatch = CreateHatchBrush(HS_CROSS, RGB(0, 0, 255));
    RECT r{0, 0, 50, 50};
    FillRect(hdc, &r, hatch);
    Rectangle(hdc, 100, 100, 400, 300);
    EndPage(hdc);
    EndDoc(hdc);
    HANDLE printer = gdi::dcPrinter(hdc);
    EXPECT_TRUE(DeleteDC(hdc));
    DeleteObject(hatch);
    std::vector<BYTE> out = engine::printerOutput(printer);
    ASSERT_GE(out.size(), 4u);
    EXPECT_EQ(std::string(out.begin(), out.begin() + 4), "QEMF");
    EXPECT_EQ(engine::liveBlocks(), 0u) << engine::liveReport();
    EXPECT_EQ(engine::liveSurfaces(), 0u);
    engine::deleteMemoryPrinter(printer);
}
