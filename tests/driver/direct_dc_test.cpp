// A page printed by an application through the graphics system onto the
// real driver on the direct road: bands, the imaging pipeline and the
// formatter produce a printer command stream, read back by the test decoder.
#include <gtest/gtest.h>

#include "platform/engine/pool.h"
#include "platform/engine/printer.h"
#include "platform/engine/surface.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/spoolerlink.h"
#include "tests/support/devmode_builder.h"
#include "tools/cmdstream/cmdstream_decoder.h"
#include "tests/support/testroot.h"

TEST(DirectThroughTheGraphicsSystem, APageBecomesACommandStream) {
    TestRoot root;
    size_t blocksBefore = engine::liveBlocks();
    gdi::setPrinterDrivers(u"K3820", gdi::PrinterDrivers{u"KT38DRIV.DLL", u"", u"USB001"});
    DevmodeBuilder b;
    b.quality(300, 1).geometry(300).halftone(3);
    b.dm().dmBandMemory = 0;
    b.spool(SPOOLTYPE_RAW);
    HDC hdc = CreateDCW(nullptr, u"K3820", nullptr, b.pdm());
    ASSERT_NE(hdc, 0u);
    const char cartridges[2] = {'P', '0'};
    EXPECT_EQ(ExtEscape(hdc, 0x7FFFFFF6, 2, cartridges, 0, nullptr), 1);
    DOCINFOW di{sizeof(DOCINFOW), u"Direct", nullptr, nullptr, 0};
    ASSERT_GT(StartDocW(hdc, &di), 0);
    EXPECT_EQ(gdi::dcDatatype(hdc), u"RAW");
    ASSERT_GT(StartPage(hdc), 0);
    SelectObject(hdc, GetStockObject(BLACK_BRUSH));
    EXPECT_TRUE(Rectangle(hdc, 300, 300, 900, 2000));  // crosses several bands
    ASSERT_GT(EndPage(hdc), 0);
    ASSERT_GT(EndDoc(hdc), 0);
    HANDLE printer = gdi::dcPrinter(hdc);
    EXPECT_TRUE(DeleteDC(hdc));

    std::vector<BYTE> out = engine::printerOutput(printer);
    ASSERT_FALSE(out.empty());
    cmdstream::Stream s = cmdstream::decode(out);
    EXPECT_TRUE(s.ok) << s.error;
    EXPECT_GE(s.controlStrings, 1);
    EXPECT_EQ(s.endOfJob, 1);
    ASSERT_GE(s.sheets.size(), 1u);
    EXPECT_FALSE(s.sheets[0].swaths.empty());
    for (DWORD size : engine::printerWriteSizes(printer)) EXPECT_LE(size, 32768u);

    engine::deleteMemoryPrinter(printer);
    EXPECT_EQ(engine::liveBlocks(), blocksBefore) << engine::liveReport();
    EXPECT_EQ(engine::liveSurfaces(), 0u);
}
