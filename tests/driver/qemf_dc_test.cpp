// A QEMF job printed by an application through the graphics system onto
// the real driver, read back with the independent stream reader.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/engine/pool.h"
#include "platform/engine/printer.h"
#include "platform/engine/surface.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/spoolerlink.h"
#include "tests/support/devmode_builder.h"
#include "tests/support/qemf/qemf_reader.h"
#include "tests/support/testroot.h"

// Prints three pages: text, two rectangles drawn with one pen, and a page after a landscape reset.
// It then reads the spooled bytes back. `blocksBefore` lets the final check catch any block the
// whole job leaves alive.
TEST(QemfThroughTheGraphicsSystem, DrawingTextAndAResetBetweenPages) {
    TestRoot root;
    size_t blocksBefore = engine::liveBlocks();
    // The printer name is mapped to its driver and port before `CreateDCW`, so the DC loads this
    // driver.
    gdi::setPrinterDrivers(u"K3820", gdi::PrinterDrivers{u"KT38DRIV.DLL", u"", u"USB001"});
    DevmodeBuilder b;
    b.spool(SPOOLTYPE_QEMF).halftone(1);
    // Colour matching is 0 and halftone is 1 in the record, yet the pages read back carry 3 or 2
    // and 4. The per-page values are therefore not taken from these fields.
    b.dm().dmColorMatching = 0;
    HDC hdc = CreateDCW(nullptr, u"K3820", nullptr, b.pdm());
    ASSERT_NE(hdc, 0u);
    DOCINFOW di{sizeof(DOCINFOW), u"Report", nullptr, nullptr, 0};
    ASSERT_GT(StartDocW(hdc, &di), 0);
    EXPECT_EQ(gdi::dcDatatype(hdc), u"QEMF");

    // Page 1: black text only.
    ASSERT_GT(StartPage(hdc), 0);
    LOGFONTW lf{};
    lf.lfHeight = -80;
    // 12 bytes copies the five UTF-16 characters and the terminator.
    std::memcpy(lf.lfFaceName, u"Arial", 12);
    HFONT font = CreateFontIndirectW(&lf);
    HGDIOBJ oldFont = SelectObject(hdc, font);
    EXPECT_TRUE(TextOutW(hdc, 300, 300, u"Hello", 5));
    ASSERT_GT(EndPage(hdc), 0);

    // Page 2: coloured shapes with the same pen twice.
    ASSERT_GT(StartPage(hdc), 0);
    HPEN pen = CreatePen(0, 3, RGB(0, 0, 0));
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    SelectObject(hdc, pen);
    SelectObject(hdc, red);
    EXPECT_TRUE(Rectangle(hdc, 100, 100, 400, 300));
    EXPECT_TRUE(Rectangle(hdc, 500, 100, 800, 300));
    ASSERT_GT(EndPage(hdc), 0);

    // A reset to landscape between pages 2 and 3.
    DevmodeBuilder land;
    land.spool(SPOOLTYPE_QEMF).halftone(1).landscape();
    land.dm().dmColorMatching = 0;
    ASSERT_EQ(ResetDCW(hdc, land.pdm()), hdc);
    ASSERT_GT(StartPage(hdc), 0);
    EXPECT_TRUE(Rectangle(hdc, 10, 10, 20, 20));
    ASSERT_GT(EndPage(hdc), 0);
    ASSERT_GT(EndDoc(hdc), 0);

    // The printer handle is taken before `DeleteDC`, because its output is read after the DC is
    // gone. The original font is selected back before the font is deleted.
    HANDLE printer = gdi::dcPrinter(hdc);
    SelectObject(hdc, oldFont);
    EXPECT_TRUE(DeleteDC(hdc));
    DeleteObject(font);
    DeleteObject(pen);
    DeleteObject(red);

    qemfread::Stream s = qemfread::read(engine::printerOutput(printer));
    ASSERT_EQ(s.error, "");
    ASSERT_EQ(s.pages.size(), 3u);
    EXPECT_EQ(s.stride, 10);
    // The flags are masked, so only the text and gray bits are judged: page 1 must be text without
    // gray.
    EXPECT_EQ(s.pages[0].flags & (PC_TEXT | PC_GRAY), static_cast<uint32_t>(PC_TEXT));
    EXPECT_EQ(s.pages[0].colorMatching, 3);
    EXPECT_EQ(s.pages[0].halftone, 4);
    EXPECT_EQ(s.pages[1].flags & (PC_COLOR | PC_GRAPHICS), static_cast<uint32_t>(PC_COLOR | PC_GRAPHICS));
    EXPECT_EQ(s.pages[1].colorMatching, 2);
    // Page 3 starts with the new settings.
    const qemfread::Record* first = s.at(s.pages[2].offset);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->type, 105u);
    EXPECT_EQ(s.u16(first->offset + 8 + 76), DMORIENT_LANDSCAPE);
    // Page 2's pen was created once and selected for both rectangles.
    size_t creates = 0, strokes = 0;
    std::string types;
    // Counts page 2's records of the two creation types and the two stroke types. The list of
    // types is printed if a count is off.
    for (const auto& r : s.pageRecords(1)) {
        creates += (r.type == 38 || r.type == 95) ? 1 : 0;
        strokes += (r.type == 63 || r.type == 64) ? 1 : 0;
        types += std::to_string(r.type) + " ";
    }
    EXPECT_EQ(creates, 1u) << types;
    EXPECT_EQ(strokes, 2u) << types;

    // The memory printer is deleted before the leak check, so its buffers are not counted as live.
    engine::deleteMemoryPrinter(printer);
    EXPECT_EQ(engine::liveBlocks(), blocksBefore) << engine::liveReport();
    EXPECT_EQ(engine::liveSurfaces(), 0u);
}
