// Pages drawn by an application through the graphics system and printed on
// the direct road of the real driver: bands in both orientations, one-bit
// and 24-bit, one band and many, every print mode, read back from the
// printer command stream by the test decoder.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/engine/pool.h"
#include "platform/engine/printer.h"
#include "platform/engine/surface.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/spoolerlink.h"
#include "tests/support/devmode_builder.h"
#include "tools/cmdstream/cmdstream_decoder.h"
#include "tests/support/testroot.h"

namespace {

struct PageCase {
    const char* name;
    bool landscape;
    SHORT quality;
    BYTE printMode;
    BYTE halftone;     // 2 one-bit bands, 3 matrix on 24-bit bands
    LONG widthInch4;   // printable size in quarter inches (portrait terms)
    LONG heightInch4;
    DWORD bandMemory;  // 0: the smallest budget
    bool manyBands;    // what the budget gives for this page
    int pages = 1;     // the same drawing on each
};

// A page small enough to stay fast, with side margins of 1/4 inch and a
// top margin of 1/6 inch.
void smallPage(DevmodeBuilder& b, LONG dpi, LONG w4, LONG h4) {
    LONG* g = b.dm().dmPageGeometry;
    g[PG_PRINTABLE_WIDTH] = dpi * w4 / 4;
    g[PG_PRINTABLE_HEIGHT] = dpi * h4 / 4;
    g[PG_PHYSICAL_WIDTH] = g[PG_PRINTABLE_WIDTH] + dpi / 2;
    g[PG_PHYSICAL_HEIGHT] = g[PG_PRINTABLE_HEIGHT] + dpi / 2;
    g[PG_LEFT_OFFSET] = dpi / 4;
    g[PG_TOP_OFFSET] = dpi / 6;
    g[PG_LANDSCAPE_BOTTOM] = dpi / 3;
}

struct Printed {
    bool started = false;
    int caps[2] = {0, 0};  // device width and height the application sees
    std::vector<BYTE> out;
};

// Prints one page: a black rectangle in the upper part of the page and a red
// one and a wider blue one well below it, side by side.
Printed printPage(const PageCase& c, DWORD bandMemory) {
    Printed r;
    gdi::setPrinterDrivers(u"K3820", gdi::PrinterDrivers{u"KT38DRIV.DLL", u"", u"USB001"});
    DevmodeBuilder b;
    LONG dpi = c.quality;
    b.quality(c.quality, c.printMode).halftone(c.halftone);
    smallPage(b, dpi, c.widthInch4, c.heightInch4);
    if (c.landscape) b.landscape();
    b.dm().dmBandMemory = bandMemory;
    b.spool(SPOOLTYPE_RAW);
    HDC hdc = CreateDCW(nullptr, u"K3820", nullptr, b.pdm());
    if (hdc == 0) return r;
    int w = GetDeviceCaps(hdc, HORZRES), h = GetDeviceCaps(hdc, VERTRES);
    r.caps[0] = w, r.caps[1] = h;
    const char cartridges[2] = {'P', '0'};  // colour and black cartridges
    ExtEscape(hdc, 0x7FFFFFF6, 2, cartridges, 0, nullptr);
    DOCINFOW di{sizeof(DOCINFOW), u"Direct road", nullptr, nullptr, 0};
    if (StartDocW(hdc, &di) > 0) {
        r.started = true;
        for (int page = 0; page < c.pages && r.started; ++page) {
            r.started = StartPage(hdc) > 0;
            if (!r.started) break;
            SelectObject(hdc, GetStockObject(BLACK_BRUSH));
            Rectangle(hdc, w / 10, h / 10, w / 3, h / 4);
            HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
            HBRUSH blue = CreateSolidBrush(RGB(0, 0, 255));
            HGDIOBJ old = SelectObject(hdc, red);
            Rectangle(hdc, w / 10, h * 6 / 10, w / 4, h * 8 / 10);
            SelectObject(hdc, blue);
            Rectangle(hdc, w / 4, h * 6 / 10, w * 7 / 10, h * 8 / 10);
            SelectObject(hdc, old);
            DeleteObject(red);
            DeleteObject(blue);
            EndPage(hdc);
        }
        EndDoc(hdc);
    }
    HANDLE printer = gdi::dcPrinter(hdc);
    DeleteDC(hdc);
    r.out = engine::printerOutput(printer);
    engine::deleteMemoryPrinter(printer);
    return r;
}

bool inked(const cmdstream::Swath& s) {
    return std::any_of(s.data.begin(), s.data.end(), [](uint8_t v) { return v != 0; });
}

// A measured distance on the sheet against the drawn one, within a quarter
// (the heads' nozzle offsets and the passes blur the edges).
void expectNear(long measured, long drawn, const char* what) {
    EXPECT_GT(measured, drawn * 3 / 4) << what << ": drawn " << drawn;
    EXPECT_LT(measured, drawn * 5 / 4) << what << ": drawn " << drawn;
}

class DirectRoad : public ::testing::TestWithParam<PageCase> {};

TEST_P(DirectRoad, ThePageComesOutInkedWhereItWasDrawn) {
    const PageCase& c = GetParam();
    TestRoot root;
    size_t blocksBefore = engine::liveBlocks();
    Printed p = printPage(c, c.bandMemory);
    ASSERT_TRUE(p.started);
    EXPECT_EQ(engine::liveBlocks(), blocksBefore) << engine::liveReport();
    EXPECT_EQ(engine::liveSurfaces(), 0u);

    cmdstream::Stream s = cmdstream::decode(p.out);
    ASSERT_TRUE(s.ok) << s.error;
    EXPECT_EQ(s.controlStrings, 1);
    EXPECT_EQ(s.endOfJob, 1);
    ASSERT_EQ(s.sheets.size(), static_cast<size_t>(c.pages));
    for (const auto& sheet : s.sheets) EXPECT_TRUE(sheet.ejected);
    // Every page of the same drawing prints the same: nothing of a page
    // carries into the next.
    for (size_t i = 1; i < s.sheets.size(); ++i) {
        const auto& a = s.sheets[0].swaths;
        const auto& b = s.sheets[i].swaths;
        ASSERT_EQ(a.size(), b.size()) << "sheet " << i;
        for (size_t k = 0; k < a.size(); ++k) {
            EXPECT_EQ(a[k].y, b[k].y) << "sheet " << i << " swath " << k;
            EXPECT_EQ(a[k].firstPos, b[k].firstPos) << "sheet " << i << " swath " << k;
            EXPECT_TRUE(a[k].data == b[k].data) << "sheet " << i << " swath " << k;
        }
    }
    std::vector<cmdstream::Swath> sw;
    for (const auto& w : s.sheets[0].swaths)
        if (inked(w)) sw.push_back(w);
    ASSERT_FALSE(sw.empty());

    // Head positions are in 1/1200 inch, carriage positions in 1/2400 inch.
    const long dpi = c.quality;
    const long w = p.caps[0], h = p.caps[1];
    long minFirst = sw[0].firstPos, maxLast = sw[0].lastPos;
    for (const auto& x : sw) minFirst = std::min<long>(minFirst, x.firstPos), maxLast = std::max<long>(maxLast, x.lastPos);
    if (!c.landscape) {
        // Down the page: the black rectangle's swaths, a gap, then the
        // coloured rectangles' swaths half a page lower.
        std::vector<long> ys;
        for (const auto& x : sw) ys.push_back(x.y);
        std::sort(ys.begin(), ys.end());
        size_t gapAt = 1;
        for (size_t i = 1; i < ys.size(); ++i)
            if (ys[i] - ys[i - 1] > ys[gapAt] - ys[gapAt - 1]) gapAt = i;
        ASSERT_GT(ys.size(), 1u);
        expectNear(ys[gapAt] - ys[0], h / 2 * 1200 / dpi, "black to colour, down the sheet");
        expectNear(maxLast - minFirst, w * 6 / 10 * 2400 / dpi, "ink across the sheet");
        // Above the gap only the narrow black rectangle, below it the wide
        // coloured pair.
        long upper[2] = {maxLast, minFirst}, lower[2] = {maxLast, minFirst};
        for (const auto& x : sw) {
            long* e = static_cast<long>(x.y) < ys[gapAt] ? upper : lower;
            e[0] = std::min<long>(e[0], x.firstPos), e[1] = std::max<long>(e[1], x.lastPos);
        }
        expectNear(upper[1] - upper[0], (w / 3 - w / 10) * 2400 / dpi, "black rectangle across the sheet");
        expectNear(lower[1] - lower[0], w * 6 / 10 * 2400 / dpi, "coloured rectangles across the sheet");
    } else {
        // The page's vertical runs across the sheet: the first swaths hold
        // only the blue rectangle's part right of the black one, low on the page.
        expectNear(maxLast - minFirst, h * 7 / 10 * 2400 / dpi, "ink across the sheet");
        expectNear(sw[0].firstPos - minFirst, h / 2 * 2400 / dpi, "black to colour, across the sheet");
    }

    // How the page is cut into bands does not show in the output.
    if (c.manyBands) {
        Printed one = printPage(c, 32u << 20);
        EXPECT_TRUE(one.out == p.out) << "the page in one band prints differently";
    }
}

const PageCase kCases[] = {
    {"PortraitDraft24BitManyBands", false, 300, 1, 3, 16, 20, 0, true},
    {"LandscapeDraft24BitOneBandTwoPages", true, 300, 1, 3, 16, 20, 32u << 20, false, 2},
    {"PortraitNormalOneBitManyBandsTwoPages", false, 600, 2, 2, 32, 16, 0, true, 2},
    {"LandscapeNormalOneBitOneBand", true, 600, 2, 2, 12, 16, 32u << 20, false},
    {"PortraitMode4OneBand", false, 600, 4, 3, 8, 10, 32u << 20, false},
    {"LandscapeMode5ManyBands", true, 600, 5, 3, 8, 10, 0, true},
};

INSTANTIATE_TEST_SUITE_P(Pages, DirectRoad, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<PageCase>& i) { return std::string(i.param.name); });

}  // namespace

namespace {

// Every engine pool allocation a one-page document makes fails in turn, as
// a null answer and as a raised fault: the document fails or prints, but
// nothing crashes and no block or surface is left behind.
class DirectRoadFailures : public ::testing::TestWithParam<PageCase> {};

TEST_P(DirectRoadFailures, EachAllocationOfAPageFailsInTurnWithoutLeaks) {
    const PageCase& c = GetParam();
    TestRoot root;
    size_t blocksBefore = engine::liveBlocks();
    unsigned long start = engine::allocationCount();
    Printed normal = printPage(c, 0);
    unsigned long count = engine::allocationCount() - start;
    ASSERT_TRUE(normal.started);
    ASSERT_TRUE(cmdstream::decode(normal.out).ok);
    ASSERT_GT(count, 0u);
    for (engine::AllocFailure how : {engine::AllocFailure::Null, engine::AllocFailure::Fault}) {
        for (unsigned long n = 1; n <= count; ++n) {
            engine::failAllocation(static_cast<unsigned>(n), how);
            Printed p = printPage(c, 0);
            engine::failAllocation(0);
            ASSERT_EQ(engine::liveBlocks(), blocksBefore)
                << "allocation " << n << " of " << count << ": " << engine::liveReport();
            ASSERT_EQ(engine::liveSurfaces(), 0u) << "allocation " << n << " of " << count;
        }
    }
}

// The matrix halftoner on 24-bit bands, one-bit bands, and the enhanced
// halftoner with its per-page module.
const PageCase kFailureCases[] = {
    {"Draft24Bit", false, 300, 1, 3, 4, 8, 0, false},
    {"NormalOneBitLandscape", true, 600, 2, 2, 4, 4, 0, false},
    {"Mode5", false, 600, 5, 3, 4, 4, 0, false},
};

INSTANTIATE_TEST_SUITE_P(Pages, DirectRoadFailures, ::testing::ValuesIn(kFailureCases),
                         [](const ::testing::TestParamInfo<PageCase>& i) { return std::string(i.param.name); });

}  // namespace
