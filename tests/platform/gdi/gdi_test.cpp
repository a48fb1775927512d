// The graphics system driving a recording printer driver: the call order of
// a document, device resets and aborts, escapes, band replay against one
// big band, bitmaps of every depth, brushes and the recording road.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "platform/base/module.h"
#include "platform/engine/faults.h"
#include "platform/engine/printer.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/spoolerlink.h"
#include "tests/platform/gdi/test_driver.h"
#include "tests/support/testroot.h"

namespace {

// Printer name that the fixture registers the test driver under; every CreateDCW here uses it, and
// the driver echoes it back in its log as device=Test Printer.
const char16_t kPrinter[] = u"Test Printer";

// The fixture loads the recording driver, binds its four test exports and registers it for
// kPrinter. Tests then make DCs through open(), read what the driver saw through lines() or
// only(), and read the finished page through page().
class Gdi : public ::testing::Test {
protected:
    void SetUp() override {
        // The test loads the DLL itself only to get a handle for resolving the driver's test
        // exports.
        module_ = LoadLibraryA("K3TESTDRV.DLL");
        ASSERT_NE(module_, 0u);
        configure_ = procAs<PFN_TestDriverConfigure>(module_, "TestDriverConfigure");
        log_ = procAs<PFN_TestDriverLog>(module_, "TestDriverLog");
        reset_ = procAs<PFN_TestDriverReset>(module_, "TestDriverReset");
        page_ = procAs<PFN_TestDriverPage>(module_, "TestDriverPage");
        // A failed ASSERT in SetUp returns early, and gtest then skips the test body, so no test
        // runs with a null export.
        ASSERT_TRUE(configure_ && log_ && reset_ && page_);
        // The first string names the driver DLL; MissingDriverFailsCreateDc registers a DLL that
        // does not exist to make CreateDCW fail.
        gdi::setPrinterDrivers(kPrinter, gdi::PrinterDrivers{u"K3TESTDRV.DLL", u"K3TESTDRV", u"LPT1:"});
        // reset_ empties the driver's log, so a later lines() holds only the calls made after it;
        // tests call it just before the part they check.
        reset_();
    }
    void TearDown() override { FreeLibrary(module_); }

    // Hands the configuration to the driver before the DC exists, then clears the log. The DEVMODE
    // asks for 2 copies, which the driver logs as copies=102. page() reads cfg_.pageHeight, so a
    // caller passing any other config must copy it into cfg_ first.
    HDC open(const TestDriverConfig& c) {
        configure_(&c);
        reset_();
        DEVMODEW dm{};
        dm.dmSize = sizeof dm;
        dm.dmCopies = 2;
        // Returns 0 when the DC cannot be made; callers check it with ASSERT_NE where it matters.
        return CreateDCW(nullptr, kPrinter, nullptr, &dm);
    }
    // getline drops each newline, and a final newline yields no empty last entry.
    std::vector<std::string> lines() const {
        std::vector<std::string> out;
        std::istringstream in(log_());
        for (std::string l; std::getline(in, l);) out.push_back(l);
        return out;
    }
    // The log lines that start with one of the prefixes, in order.
    std::vector<std::string> only(std::initializer_list<const char*> prefixes) const {
        std::vector<std::string> out;
        for (const std::string& l : lines())
            for (const char* p : prefixes)
                if (l.rfind(p, 0) == 0) {
                    out.push_back(l);
                    break;
                }
        return out;
    }
    // The driver returns its page buffer and stride; the copy is stride × cfg_.pageHeight bytes,
    // so cfg_ must describe the page that was just drawn.
    std::vector<BYTE> page(LONG& stride) const {
        const BYTE* p = page_(&stride);
        return std::vector<BYTE>(p, p + static_cast<size_t>(stride) * cfg_.pageHeight);
    }

    TestRoot root_;
    HMODULE module_ = 0;
    PFN_TestDriverConfigure configure_ = nullptr;
    PFN_TestDriverLog log_ = nullptr;
    PFN_TestDriverReset reset_ = nullptr;
    PFN_TestDriverPage page_ = nullptr;
    TestDriverConfig cfg_;
};

// Only the size and name are set; the output file and datatype stay null from the zero fill.
DOCINFOW docInfo(const char16_t* name) {
    DOCINFOW di{};
    di.cbSize = sizeof di;
    di.lpszDocName = name;
    return di;
}

// A page with something of every kind of drawing.
void drawScene(HDC hdc, bool mono) {
    HPEN pen = CreatePen(PS_SOLID, 0, RGB(200, 0, 0));
    HBRUSH hatch = CreateHatchBrush(HS_DIAGCROSS, RGB(0, 0, 255));
    SelectObject(hdc, pen);
    SelectObject(hdc, hatch);
    // The background mode is still opaque here, so yellow fills the gaps between the hatch lines
    // of the rectangle.
    SetBkColor(hdc, RGB(255, 255, 0));
    Rectangle(hdc, 5, 4, 60, 38);
    HBRUSH grey = CreateSolidBrush(RGB(128, 128, 128));
    SelectObject(hdc, grey);
    // With the null pen the ellipse is filled only, with no outline.
    SelectObject(hdc, GetStockObject(NULL_PEN));
    Ellipse(hdc, 40, 20, 110, 80);
    LOGBRUSH lb{BS_SOLID, RGB(0, 128, 0), 0};
    // A 5-wide geometric pen with square caps and miter joins makes the zigzag a filled shape with
    // widened ends and corners, not a cosmetic line.
    HPEN wide = ExtCreatePen(PS_GEOMETRIC | PS_ENDCAP_SQUARE | PS_JOIN_MITER, 5, &lb, 0, nullptr);
    SelectObject(hdc, wide);
    POINT zig[4] = {{8, 85}, {30, 50}, {52, 85}, {74, 50}};
    Polyline(hdc, zig, 4);
    HPEN dashed = CreatePen(PS_DASH, 0, RGB(0, 0, 0));
    SelectObject(hdc, dashed);
    // The control point at y = -20 lies above the page, so part of the curve is clipped at the top
    // edge.
    POINT bez[4] = {{0, 0}, {60, 90}, {80, -20}, {119, 60}};
    PolyBezier(hdc, bez, 4);
    LOGFONTW lf{};
    lf.lfHeight = -28;
    std::u16string face = u"Arial";
    // lf{} zeroed lfFaceName, so copying just the five characters leaves the name terminated.
    std::copy(face.begin(), face.end(), lf.lfFaceName);
    lf.lfUnderline = 1;
    HFONT font = CreateFontIndirectW(&lf);
    SelectObject(hdc, font);
    SetTextColor(hdc, RGB(0, 0, 128));
    SetBkMode(hdc, TRANSPARENT);
    TextOutW(hdc, 62, 2, u"Hg", 2);
    // An 8-bit bitmap stretched through a complex clip.
    BYTE bits[4 * 4];
    // Each row holds palette indices 0, 1, 2, 3 from left to right.
    for (int i = 0; i < 16; ++i) bits[i] = static_cast<BYTE>(i % 4);
    // Height -4 makes the bitmap top-down; the palette entries are in RGBQUAD blue, green, red
    // order: black, red, green, blue.
    struct {
        BITMAPINFOHEADER h;
        RGBQUAD pal[4];
    } bmi{{40, 4, -4, 1, 8, BI_RGB, 0, 0, 0, 4, 0}, {{0, 0, 0, 0}, {0, 0, 255, 0}, {0, 255, 0, 0}, {255, 0, 0, 0}}};
    HRGN a = CreateRectRgn(70, 40, 90, 60), b = CreateRectRgn(95, 50, 118, 88);
    // The union of two rectangles that do not touch gives a complex clip for the stretch to
    // honour.
    CombineRgn(a, a, b, RGN_OR);
    SelectClipRgn(hdc, a);
    SetStretchBltMode(hdc, mono ? HALFTONE : COLORONCOLOR);
    // A 4 by 4 source stretched to 48 by 48 gives each source pixel a 12 by 12 block before
    // clipping.
    StretchDIBits(hdc, 70, 40, 48, 48, 0, 0, 4, 4, bits, reinterpret_cast<BITMAPINFO*>(&bmi), DIB_RGB_COLORS, SRCCOPY);
    SelectClipRgn(hdc, 0);
    // DSTINVERT inverts what is already there, so the result depends on replaying the earlier
    // calls in the same order in every band.
    PatBlt(hdc, 0, 60, 20, 25, DSTINVERT);
    for (HGDIOBJ o : {HGDIOBJ(pen), HGDIOBJ(hatch), HGDIOBJ(grey), HGDIOBJ(wide), HGDIOBJ(dashed), HGDIOBJ(font), HGDIOBJ(a), HGDIOBJ(b)})
        DeleteObject(o);
}

}  // namespace

TEST_F(Gdi, DocumentCallOrder) {
    // With the default 120 by 90 page, 30-row bands give bands at 0, 30 and 60. The rectangle
    // covers rows 10 to 40, so it is stroked in the first two bands only, and NextBand -1,-1 ends
    // the page.
    cfg_.bandSize = 30;
    HDC hdc = open(cfg_);
    ASSERT_NE(hdc, 0u);
    DOCINFOW di = docInfo(u"Doc");
    ASSERT_GT(StartDocW(hdc, &di), 0);
    EXPECT_EQ(gdi::dcDatatype(hdc), u"RAW");  // the driver left the choice to the engine
    ASSERT_GT(StartPage(hdc), 0);
    SelectObject(hdc, GetStockObject(BLACK_BRUSH));
    Rectangle(hdc, 10, 10, 50, 40);
    ASSERT_GT(EndPage(hdc), 0);
    ASSERT_GT(EndDoc(hdc), 0);
    ASSERT_TRUE(DeleteDC(hdc));
    // The driver logs more than these; filtering by prefix keeps the check to the calls whose
    // order matters.
    std::vector<std::string> got = only({"Event", "Post", "Enable", "Complete", "Disable", "Escape", "Query", "Start",
                                         "NextBand", "SendPage", "EndDoc", "StrokeAndFill"});
    std::vector<std::string> want = {
        "EnableDriver 196608",
        "Event 1",
        "EnablePDEV 1 copies=102 port=LPT1: device=Test Printer printer=yes patterns=6",
        "CompletePDEV 1",
        "EnableSurface 1",
        "Event 2",
        "Post devmode ours",
        "Event 5",
        "StartDoc event Doc",
        "Event 11",
        "Escape 28673 in=1 out=0",
        "QuerySpoolType",
        "StartDoc Doc job=*",
        "Event 13",
        "Event 6",
        "StartPage",
        "Event 7",
        "StartBanding 0,0",
        "StrokeAndFillPath mix=3341 clip=1:0,0,120,30",
        "NextBand 0,30",
        "StrokeAndFillPath mix=3341 clip=1:0,0,120,30",
        "NextBand 0,60",
        "NextBand -1,-1",
        "Event 8",
        "Event 11",
        "Escape 28674 in=0 out=0",
        "EndDoc 0 abort=0",
        "Event 12",
        "Event 10",
        "DisableSurface 1",
        "DisablePDEV 1",
    };
    // On a count mismatch the whole log is printed to show where the sequences part.
    ASSERT_EQ(got.size(), want.size()) << log_();
    for (size_t i = 0; i < want.size(); ++i) {
        std::string w = want[i];
        // A trailing '*' makes the expected entry a prefix, because the job number after "job="
        // differs from run to run.
        if (!w.empty() && w.back() == '*') EXPECT_EQ(got[i].rfind(w.substr(0, w.size() - 1), 0), 0u) << i << ": " << got[i];
        else EXPECT_EQ(got[i], w) << i;
    }
}

TEST_F(Gdi, ResetMakesTheNewStateBeforeTheOldOneGoes) {
    HDC hdc = open(cfg_);
    ASSERT_NE(hdc, 0u);
    // Clearing the log here leaves only the calls that ResetDCW makes.
    reset_();
    DEVMODEW dm{};
    dm.dmSize = sizeof dm;
    dm.dmCopies = 5;
    dm.dmOrientation = DMORIENT_LANDSCAPE;
    ASSERT_EQ(ResetDCW(hdc, &dm), hdc);
    // The order checked: PDEV 2 is enabled and handed the old state by ResetPDEV before surface 1
    // and PDEV 1 are disabled. The DEVMODE's 5 copies show as copies=105.
    std::vector<std::string> want = {"Event 3",          "EnablePDEV 2 copies=105 port=LPT1: device=Test Printer printer=yes patterns=6",
                                     "ResetPDEV 1->2",   "DisableSurface 1",
                                     "DisablePDEV 1",    "CompletePDEV 2",
                                     "EnableSurface 2",  "Event 4",
                                     "Post devmode ours"};
    EXPECT_EQ(lines(), want);
    // The reset DC still prints.
    DOCINFOW di = docInfo(u"After reset");
    // A full document on the same handle shows that the DC works on the new PDEV.
    EXPECT_GT(StartDocW(hdc, &di), 0);
    EXPECT_GT(StartPage(hdc), 0);
    EXPECT_GT(EndPage(hdc), 0);
    EXPECT_GT(EndDoc(hdc), 0);
    EXPECT_TRUE(DeleteDC(hdc));
}

TEST_F(Gdi, AbortDocEndsTheDocumentAsAborted) {
    HDC hdc = open(cfg_);
    DOCINFOW di = docInfo(u"Gone");
    ASSERT_GT(StartDocW(hdc, &di), 0);
    ASSERT_GT(StartPage(hdc), 0);
    // Clearing after StartPage leaves only what AbortDoc sends to the driver.
    reset_();
    EXPECT_GT(AbortDoc(hdc), 0);
    // An aborted document logs "EndDoc 1 abort=1", where a normal one logs "EndDoc 0 abort=0".
    EXPECT_EQ(lines(), (std::vector<std::string>{"Event 9", "EndDoc 1 abort=1"}));
    // AbortDoc also closed the page, so EndPage has nothing to end.
    EXPECT_EQ(EndPage(hdc), SP_ERROR);  // no page is open any more
    DeleteDC(hdc);
}

TEST_F(Gdi, EscapesReachTheDriverWithTheCallersSizes) {
    HDC hdc = open(cfg_);
    char in[3] = {1, 2, 3};
    BYTE out[8] = {};
    reset_();
    // The driver answers 0x100 plus the escape number, here 0x163 for 99; the log shows that sizes
    // 3 and 8 reach it unchanged.
    EXPECT_EQ(ExtEscape(hdc, 99, 3, in, 8, reinterpret_cast<LPSTR>(out)), 0x100 + 99);
    EXPECT_EQ(lines(), (std::vector<std::string>{"Event 11", "Escape 99 in=3 out=8"}));
    // 0x5A is written by the driver, which shows the caller's output buffer reached it.
    EXPECT_EQ(out[0], 0x5A);
    EXPECT_EQ(ExtEscape(hdc, 8, 4, in, 0, nullptr), 0x100 + 8);  // the support query goes to the driver too
    DeleteDC(hdc);
}

TEST_F(Gdi, BandReplayGivesTheSamePageAsOneBand) {
    // Each depth draws the same scene three times: as one band, as rows of 7, and as landscape
    // columns of 11. Band replay must give byte-identical pages.
    for (int bpp : {24, 1}) {
        TestDriverConfig whole = cfg_;
        whole.bpp = bpp;
        std::vector<std::vector<BYTE>> pages;
        // Copied from whole so the depth chosen above carries into both banded configurations.
        TestDriverConfig rows = whole, cols = whole;
        rows.bandSize = 7;
        cols.bandSize = 11;
        cols.landscape = 1;
        for (const TestDriverConfig& c : {whole, rows, cols}) {
            // page() reads cfg_.pageHeight, so cfg_ must match the config this DC was opened with.
            cfg_ = c;
            HDC hdc = open(c);
            ASSERT_NE(hdc, 0u);
            DOCINFOW di = docInfo(u"Scene");
            ASSERT_GT(StartDocW(hdc, &di), 0);
            ASSERT_GT(StartPage(hdc), 0);
            drawScene(hdc, bpp == 1);
            ASSERT_GT(EndPage(hdc), 0);
            LONG stride = 0;
            pages.push_back(page(stride));
            ASSERT_GT(EndDoc(hdc), 0);
            DeleteDC(hdc);
        }
        size_t inked = 0;
        for (BYTE b : pages[0]) inked += b != 0xFF;
        // Counting non-0xFF bytes, white at both depths, requires more than a tenth of the page to
        // be inked, so three blank pages cannot pass as equal.
        EXPECT_GT(inked, pages[0].size() / 10) << bpp;
        EXPECT_EQ(pages[0], pages[1]) << "portrait bands, " << bpp << " bits";
        EXPECT_EQ(pages[0], pages[2]) << "landscape bands, " << bpp << " bits";
    }
}

TEST_F(Gdi, BitmapsOfEveryDepthOnTheDirectRoad) {
    cfg_.pageWidth = 8;
    cfg_.pageHeight = 8;
    HDC hdc = open(cfg_);
    DOCINFOW di = docInfo(u"Bitmaps");
    ASSERT_GT(StartDocW(hdc, &di), 0);
    ASSERT_GT(StartPage(hdc), 0);
    struct Info {
        BITMAPINFOHEADER h;
        RGBQUAD pal[16];
    };
    // Every bitmap is 2 pixels wide; colours goes to biClrUsed. Palette entries are in blue,
    // green, red order, so 0 is black, 1 red and 2 blue.
    auto header = [](int bpp, int height, int colours) {
        Info i{};
        i.h = {40, 2, height, 1, static_cast<WORD>(bpp), BI_RGB, 0, 0, 0, static_cast<DWORD>(colours), 0};
        i.pal[0] = {0, 0, 0, 0};        // black
        i.pal[1] = {0, 0, 255, 0};      // red
        i.pal[2] = {255, 0, 0, 0};      // blue
        return i;
    };
    // Row y of the page gets the bitmap of depth n: pixel 0 red, pixel 1 blue.
    Info i1 = header(1, 1, 2);
    // The 1-bit palette is rewritten so that index 0 is red and index 1 blue.
    i1.pal[0] = {0, 0, 255, 0};
    i1.pal[1] = {255, 0, 0, 0};
    BYTE b1[4] = {0x40, 0, 0, 0};  // pixel 0 index 0, pixel 1 index 1
    Info i4 = header(4, 1, 3);
    // The high nibble is pixel 0, index 1 (red); the low nibble is pixel 1, index 2 (blue).
    BYTE b4[4] = {0x12, 0, 0, 0};
    Info i8 = header(8, 1, 3);
    // One byte a pixel: index 1 (red), then index 2 (blue).
    BYTE b8[4] = {1, 2, 0, 0};
    Info i16 = header(16, 1, 0);
    // With BI_RGB and no masks, 16 bits are read as 5-5-5 little-endian words.
    BYTE b16[4] = {0x00, 0x7C, 0x1F, 0x00};  // 0x7C00 red, 0x001F blue
    Info i24 = header(24, 1, 0);
    BYTE b24[8] = {0, 0, 255, 255, 0, 0, 0, 0};  // B, G, R per pixel
    Info i32 = header(32, 1, 0);
    // Four bytes a pixel in B, G, R, unused order: 0,0,255 is red and 255,0,0 is blue.
    BYTE b32[8] = {0, 0, 255, 0, 255, 0, 0, 0};
    // A bottom-up 24-bit bitmap of two rows: the last row in memory is the top.
    Info iup = header(24, 2, 0);
    // Rows of 6 bytes padded to 8. The first row in memory is the bottom (blue at pixel 0) and
    // lands on page row 7; the second row (red, green) is the top and lands on row 6.
    BYTE bup[16] = {255, 0, 0, 255, 0, 0, 0, 0, 0, 0, 255, 0, 0, 255, 0, 0};
    // Rows 0 to 5 of the page get depths 1, 4, 8, 16, 24 and 32 in that order.
    const std::pair<Info*, const void*> rows[] = {{&i1, b1}, {&i4, b4}, {&i8, b8}, {&i16, b16}, {&i24, b24}, {&i32, b32}};
    int y = 0;
    for (auto [info, bits] : rows) {
        // StretchDIBits returns the number of scan lines drawn, one for each of these.
        EXPECT_EQ(StretchDIBits(hdc, 0, y, 2, 1, 0, 0, 2, 1, bits, reinterpret_cast<BITMAPINFO*>(info), DIB_RGB_COLORS, SRCCOPY), 1) << y;
        ++y;
    }
    EXPECT_EQ(StretchDIBits(hdc, 0, 6, 2, 2, 0, 0, 2, 2, bup, reinterpret_cast<BITMAPINFO*>(&iup), DIB_RGB_COLORS, SRCCOPY), 2);
    // A huge destination costs only its pixels on the page; beyond 2^27 it is refused.
    EXPECT_EQ(StretchDIBits(hdc, -(1 << 26), 100, 1 << 27, 1 << 20, 0, 0, 2, 1, b24, reinterpret_cast<BITMAPINFO*>(&i24),
                            DIB_RGB_COLORS, SRCCOPY), 1);
    // The call before this one starts at row 100, below the 8-row page, so none of its pixels
    // reach the rows checked below. This width of 2^28 exceeds the limit and draws nothing.
    EXPECT_EQ(StretchDIBits(hdc, 0, 0, 1 << 28, 1, 0, 0, 2, 1, b24, reinterpret_cast<BITMAPINFO*>(&i24), DIB_RGB_COLORS, SRCCOPY), 0);
    ASSERT_GT(EndPage(hdc), 0);
    LONG stride = 0;
    std::vector<BYTE> p = page(stride);
    auto px = [&](int x, int yy) {
        // Three bytes a pixel, with rows stride bytes apart.
        const BYTE* q = p.data() + static_cast<size_t>(yy) * stride + 3 * x;
        return RGB(q[0], q[1], q[2]);  // the band holds R, G, B
    };
    for (int r = 0; r < 6; ++r) {
        EXPECT_EQ(px(0, r), RGB(255, 0, 0)) << "depth row " << r;
        EXPECT_EQ(px(1, r), RGB(0, 0, 255)) << "depth row " << r;
        // Column 2 is never drawn, so it stays the page's white.
        EXPECT_EQ(px(2, r), RGB(255, 255, 255)) << "depth row " << r;
    }
    EXPECT_EQ(px(0, 6), RGB(255, 0, 0));  // top row = second row in memory
    EXPECT_EQ(px(0, 7), RGB(0, 0, 255));
    EndDoc(hdc);
    DeleteDC(hdc);
}

TEST_F(Gdi, RecordingRoadHooksSeeTheCallsDirectly) {
    // Record-only with the QEMF spool type routes drawing straight to the driver's hooks, as the
    // log below shows, instead of through bands at EndPage.
    cfg_.recordOnly = 1;
    cfg_.spoolTypeQemf = 1;
    HDC hdc = open(cfg_);
    ASSERT_NE(hdc, 0u);
    DOCINFOW di = docInfo(u"Recorded");
    ASSERT_GT(StartDocW(hdc, &di), 0);
    EXPECT_EQ(gdi::dcDatatype(hdc), u"QEMF");
    ASSERT_GT(StartPage(hdc), 0);
    // Clearing after StartPage leaves only the drawing calls in the log.
    reset_();
    SelectObject(hdc, GetStockObject(NULL_PEN));
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    SelectObject(hdc, red);
    HRGN clip = CreateRectRgn(10, 10, 50, 50);
    SelectClipRgn(hdc, clip);
    // The rectangle is 0 to 40 but the log shows the clip as the selected region, 10 to 50, not
    // cut down to the shape.
    Rectangle(hdc, 0, 0, 40, 40);
    HRGN two = CreateRectRgn(60, 0, 70, 10);
    // The union is a three-rectangle region, logged with the bounds 10,0,70,50.
    CombineRgn(two, two, clip, RGN_OR);
    SelectClipRgn(hdc, two);
    HBRUSH hatch = CreateHatchBrush(HS_FDIAGONAL, RGB(0, 0, 255));
    SetBkColor(hdc, RGB(0, 255, 0));
    RECT r{0, 0, 80, 80};
    // The hatched fill is logged as a BitBlt with brush=4294967295 (0xFFFFFFFF), then realized
    // with fg 16711680, which is RGB(0,0,255), and bg 65280, the background RGB(0,255,0). The
    // solid red brush above is logged directly as 255, that is RGB(255,0,0).
    FillRect(hdc, &r, hatch);
    SelectClipRgn(hdc, 0);
    SetBkMode(hdc, TRANSPARENT);
    TextOutW(hdc, 5, 5, u"Hi", 2);
    EXPECT_EQ(lines(), (std::vector<std::string>{
                           "FillPath mix=3341 mode=1 clip=1:10,10,50,50 brush=255",
                           "BitBlt rop=61680 clip=3:10,0,70,50 src=- brush=4294967295",
                           "RealizeBrush hatch=2 target=yes pattern=8x8 fg=16711680 bg=65280",
                           "TextOut glyphs=2 text=Hi mix=2829",
                       }));
    reset_();
    ASSERT_GT(EndPage(hdc), 0);
    // On this road EndPage sends the page without the StartBanding and NextBand calls that
    // DocumentCallOrder shows.
    EXPECT_EQ(lines(), (std::vector<std::string>{"Event 7", "SendPage"}));
    EndDoc(hdc);
    DeleteDC(hdc);
    for (HGDIOBJ o : {HGDIOBJ(red), HGDIOBJ(clip), HGDIOBJ(two), HGDIOBJ(hatch)}) DeleteObject(o);
}

TEST_F(Gdi, GreyOnAOneBitDeviceIsDitheredByTheDriver) {
    cfg_.bpp = 1;
    // With driver dithering on, the fill's colour goes to the driver's DitherColor before the
    // 1-bit blit.
    cfg_.driverDither = 1;
    cfg_.pageWidth = 16;
    cfg_.pageHeight = 4;
    HDC hdc = open(cfg_);
    DOCINFOW di = docInfo(u"Grey");
    ASSERT_GT(StartDocW(hdc, &di), 0);
    ASSERT_GT(StartPage(hdc), 0);
    HBRUSH grey = CreateSolidBrush(RGB(128, 128, 128));
    RECT r{0, 0, 8, 4};
    // The fill covers x 0 to 7 of a 16-pixel row, which is exactly the first byte of each 1-bit
    // row.
    FillRect(hdc, &r, grey);
    ASSERT_GT(EndPage(hdc), 0);
    LONG stride = 0;
    std::vector<BYTE> p = page(stride);
    EXPECT_EQ(p[0], 0x55);  // the driver's stripes, set bits white
    EXPECT_EQ(p[static_cast<size_t>(stride) * 3], 0x55);
    // The second byte, x 8 to 15, is never filled and stays all white.
    EXPECT_EQ(p[1], 0xFF);
    // 8421504 is 0x808080, that is RGB(128,128,128).
    EXPECT_EQ(only({"DitherColor"}), (std::vector<std::string>{"DitherColor 8421504"}));
    // The fill is logged as a BitBlt clipped to the whole 16 by 4 page, with the same
    // brush=4294967295 as the hatch fill in the recording test.
    EXPECT_EQ(only({"BitBlt"}), (std::vector<std::string>{"BitBlt rop=61680 clip=0:0,0,16,4 src=- brush=4294967295"}));
    EndDoc(hdc);
    DeleteDC(hdc);
    DeleteObject(grey);
}

TEST_F(Gdi, FontFamiliesOfTheMachine) {
    HDC hdc = open(cfg_);
    std::vector<std::u16string> names;
    EnumFontFamiliesW(
        hdc, nullptr,
        [](const LOGFONTW* lf, const TEXTMETRICW*, DWORD type, LPARAM p) {
            EXPECT_EQ(type, TRUETYPE_FONTTYPE);
            reinterpret_cast<std::vector<std::u16string>*>(p)->push_back(lf->lfFaceName);
            // A non-zero return asks for the next family.
            return 1;
        },
        reinterpret_cast<LPARAM>(&names));
    EXPECT_EQ(names, (std::vector<std::u16string>{u"Arial", u"Courier New", u"Times New Roman"}));
    DeleteDC(hdc);
}

TEST_F(Gdi, MissingDriverFailsCreateDc) {
    // The DLL named here does not exist, so making a DC for this printer must fail.
    gdi::setPrinterDrivers(u"Nobody", gdi::PrinterDrivers{u"NOSUCHDRV.DLL", u"", u""});
    EXPECT_EQ(CreateDCW(nullptr, u"Nobody", nullptr, nullptr), 0u);
}

TEST_F(Gdi, ClipPathLimitsLaterDrawing) {
    cfg_.pageWidth = 32;
    cfg_.pageHeight = 16;
    cfg_.bpp = 1;
    // Bands of 5 rows on a 16-row page split the triangle across four bands, so the clip must hold
    // in each band.
    cfg_.bandSize = 5;
    HDC hdc = open(cfg_);
    DOCINFOW di = docInfo(u"Clip path");
    ASSERT_GT(StartDocW(hdc, &di), 0);
    ASSERT_GT(StartPage(hdc), 0);
    // A triangle with its right angle at the top left.
    ASSERT_TRUE(BeginPath(hdc));
    MoveToEx(hdc, 0, 0, nullptr);
    // With the MoveToEx start the figure is the triangle (0,0), (16,0), (0,16).
    POINT pts[2] = {{16, 0}, {0, 16}};
    PolylineTo(hdc, pts, 2);
    CloseFigure(hdc);
    ASSERT_TRUE(EndPath(hdc));
    // RGN_COPY replaces the clip with the path's interior and uses up the path, which the second
    // SelectClipPath shows.
    ASSERT_TRUE(SelectClipPath(hdc, RGN_COPY));
    RECT all{0, 0, 32, 16};
    FillRect(hdc, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    EXPECT_FALSE(SelectClipPath(hdc, RGN_COPY));  // the path was used up
    ASSERT_GT(EndPage(hdc), 0);
    LONG stride = 0;
    std::vector<BYTE> p = page(stride);
    // In the 1-bit page the leftmost pixel is the top bit of each byte, and a clear bit is ink,
    // since set bits are white.
    auto ink = [&](int x, int y) { return ((p[static_cast<size_t>(y) * stride + x / 8] >> (7 - x % 8)) & 1) == 0; };
    // Row y is inked for the pixels whose centres lie left of x + y = 16.
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 32; ++x) EXPECT_EQ(ink(x, y), x + y < 15) << x << "," << y;
    EndDoc(hdc);
    DeleteDC(hdc);
}

TEST_F(Gdi, ReadingTheDeviceBackGoesThroughCopyBits) {
    HDC hdc = open(cfg_);
    HDC mem = CreateCompatibleDC(hdc);
    BITMAPINFO bmi{};
    // A 4 by 4 top-down 24-bit section with rows of 12 bytes, already a multiple of 4.
    bmi.bmiHeader = {sizeof(BITMAPINFOHEADER), 4, -4, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    HBITMAP bm = CreateDIBSection(mem, &bmi, DIB_RGB_COLORS, &bits, 0, 0);
    ASSERT_NE(bm, 0u);
    std::memset(bits, 0, 12 * 4);  // rows of 12 bytes
    SelectObject(mem, bm);
    reset_();
    // The 2 by 2 read at device (10,10) lands at (1,1) in the section and makes the driver copy
    // bits off its surface; nothing was drawn there, so it reads white.
    EXPECT_TRUE(BitBlt(mem, 1, 1, 2, 2, hdc, 10, 10, SRCCOPY));
    EXPECT_EQ(lines(), (std::vector<std::string>{"CopyBits from device"}));
    const BYTE* p = static_cast<const BYTE*>(bits);
    EXPECT_EQ(p[0], 0);                 // outside the rectangle: untouched
    EXPECT_EQ(p[12 + 3], 0xFF);         // row 1, pixel 1: white
    // Row 2, pixel 2 starts at byte 2×12 + 6; the +2 is its red byte.
    EXPECT_EQ(p[2 * 12 + 6 + 2], 0xFF); // row 2, pixel 2
    // Row 3 lies below the 2 by 2 block, so it keeps the zero fill.
    EXPECT_EQ(p[3 * 12 + 3], 0);
    // A memory bitmap as the source of a printer-DC blit reaches DrvBitBlt.
    DOCINFOW di = docInfo(u"Blit");
    ASSERT_GT(StartDocW(hdc, &di), 0);
    ASSERT_GT(StartPage(hdc), 0);
    reset_();
    // The default page is 120 by 90, as the clip shows; the memory DC's bitmap is passed as the
    // source surface.
    EXPECT_TRUE(BitBlt(hdc, 0, 0, 4, 4, mem, 0, 0, SRCCOPY));
    EXPECT_EQ(only({"BitBlt"}), (std::vector<std::string>{"BitBlt rop=52428 clip=0:0,0,120,90 src=5 brush=-"}));
    EndPage(hdc);
    EndDoc(hdc);
    DeleteDC(mem);
    DeleteObject(bm);
    DeleteDC(hdc);
}

TEST_F(Gdi, AFaultInTheGraphicsSystemsOwnEngineCallFailsTheCallOnly) {
    HDC hdc = open(cfg_);
    DOCINFOW di = docInfo(u"Fault");
    ASSERT_GT(StartDocW(hdc, &di), 0);
    ASSERT_GT(StartPage(hdc), 0);
    BYTE bits[4] = {1, 2, 3, 0};
    BITMAPINFO bmi{};
    bmi.bmiHeader = {sizeof(BITMAPINFOHEADER), 1, 1, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
    // The next engine call fails, so the stretch returns 0 scan lines.
    engine::faultCall(1);  // the bitmap surface made for the source
    EXPECT_EQ(StretchDIBits(hdc, 0, 0, 1, 1, 0, 0, 1, 1, bits, &bmi, DIB_RGB_COLORS, SRCCOPY), 0);
    engine::faultCall(0);
    // Once faultCall(0) is set the same call succeeds, and the page and document still end
    // normally, so the earlier failure left the DC usable.
    EXPECT_EQ(StretchDIBits(hdc, 0, 0, 1, 1, 0, 0, 1, 1, bits, &bmi, DIB_RGB_COLORS, SRCCOPY), 1);
    EXPECT_GT(EndPage(hdc), 0);
    EXPECT_GT(EndDoc(hdc), 0);
    DeleteDC(hdc);
}

// A picture whose rows the application hands over band by band prints the
// same page as the whole DIB; each band asks only for the rows it maps to,
// and a row source that fails fails the page.
TEST_F(Gdi, APictureReadBandByBandPrintsAsTheWholeDib) {
    cfg_.pageWidth = 64;
    cfg_.pageHeight = 90;
    // Rows of 23 pixels are 69 bytes, padded to the next multiple of 4: (69 + 3) / 4 × 4 = 72.
    const LONG cx = 23, cy = 70, stride = (cx * 3 + 3) / 4 * 4;
    std::vector<BYTE> bits(static_cast<size_t>(stride) * cy, 0);
    for (LONG y = 0; y < cy; ++y)
        for (LONG x = 0; x < cx * 3; ++x) bits[static_cast<size_t>(y * stride + x)] = static_cast<BYTE>(x * 37 + y * 11 + x * y);
    BITMAPINFO bmi{};
    // A negative height makes the DIB top-down, so row n starts at n × stride, as the row
    // callback's memcpy assumes.
    bmi.bmiHeader = {40, cx, -cy, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
    struct Case {
        int mode;
        RECTL dest;  // left, top, width, height (negative: turned over)
        RECTL src;
        // 0 means one band for the whole page; with columns set the bands run across in landscape.
        LONG bandSize;
        int columns;
    };
    const Case cases[] = {
        {HALFTONE, {3, 2, 57, 83}, {0, 0, cx, cy}, 7, 0},        // stretched up, rows of bands
        {HALFTONE, {1, 5, 20, 29}, {2, 3, cx - 2, cy - 5}, 4, 0},  // shrunk, part of the source
        {COLORONCOLOR, {0, 1, 60, 88}, {0, 0, cx, cy}, 9, 0},
        {HALFTONE, {4, 86, 50, -80}, {0, 0, cx, cy}, 6, 0},       // turned over
        {HALFTONE, {-5, -7, 70, 99}, {0, 0, cx, cy}, 11, 0},      // beyond the page
        {HALFTONE, {3, 2, 57, 83}, {0, 0, cx, cy}, 10, 1},        // column bands
        {HALFTONE, {3, 2, 57, 83}, {0, 0, cx, cy}, 0, 0},         // one band
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << k.mode << ", band " << k.bandSize << ", dest top " << k.dest.top);
        cfg_.bandSize = k.bandSize;
        cfg_.landscape = k.columns;
        std::vector<BYTE> pages[2];
        LONG largest = 0;
        // Road 0 draws the whole DIB with StretchDIBits; road 1 draws the same rectangle through
        // stretchDibRows, which asks the callback for rows. Both pages must match byte for byte.
        for (int road = 0; road < 2; ++road) {
            HDC hdc = open(cfg_);
            ASSERT_NE(hdc, 0u);
            DOCINFOW di = docInfo(u"Rows");
            ASSERT_GT(StartDocW(hdc, &di), 0);
            ASSERT_GT(StartPage(hdc), 0);
            SetStretchBltMode(hdc, k.mode);
            const RECTL& d = k.dest;
            const RECTL& s = k.src;
            if (road == 0) {
                EXPECT_EQ(StretchDIBits(hdc, d.left, d.top, d.right, d.bottom, s.left, s.top, s.right, s.bottom, bits.data(),
                                        &bmi, DIB_RGB_COLORS, SRCCOPY),
                          s.bottom);
            } else {
                // Each request must lie inside the picture's 70 rows; largest records the biggest
                // count asked for at once.
                auto rows = [&](LONG first, LONG count, BYTE* out) {
                    EXPECT_GE(first, 0);
                    EXPECT_LE(first + count, cy);
                    largest = std::max(largest, count);
                    std::memcpy(out, bits.data() + static_cast<size_t>(first) * stride, static_cast<size_t>(count) * stride);
                    return true;
                };
                EXPECT_EQ(gdi::stretchDibRows(hdc, d.left, d.top, d.right, d.bottom, s.left, s.top, s.right, s.bottom, &bmi,
                                              rows, SRCCOPY),
                          s.bottom);
            }
            ASSERT_GT(EndPage(hdc), 0);
            LONG pageStride = 0;
            pages[road] = page(pageStride);
            EndDoc(hdc);
            DeleteDC(hdc);
        }
        EXPECT_TRUE(pages[0] == pages[1]);
        // Bands of a few rows need a few rows of the picture each.
        if (k.bandSize && !k.columns) {
            EXPECT_LT(largest, cy / 2);
        }
    }

    cfg_.bandSize = 7;
    cfg_.landscape = 0;
    HDC hdc = open(cfg_);
    DOCINFOW di = docInfo(u"Rows fail");
    ASSERT_GT(StartDocW(hdc, &di), 0);
    ASSERT_GT(StartPage(hdc), 0);
    int asked = 0;
    // Supplies rows on the first two requests and fails from the third on.
    auto failing = [&](LONG first, LONG count, BYTE* out) {
        std::memcpy(out, bits.data() + static_cast<size_t>(first) * stride, static_cast<size_t>(count) * stride);
        return ++asked < 3;
    };
    // The band is banded, so the rows are read later; the call itself still reports all 70 lines,
    // and the failure shows at EndPage.
    EXPECT_EQ(gdi::stretchDibRows(hdc, 0, 0, 60, 88, 0, 0, cx, cy, &bmi, failing, SRCCOPY), cy);
    EXPECT_EQ(EndPage(hdc), SP_ERROR);
    EXPECT_GE(asked, 3);
    // The page failed, so the document is aborted instead of ended.
    AbortDoc(hdc);
    DeleteDC(hdc);
}

TEST_F(Gdi, AJournalledDibIsCopiedUnlessTheApplicationKeepsItsBits) {
    cfg_.pageWidth = 8;
    cfg_.pageHeight = 8;
    cfg_.bandSize = 3;  // banding: the calls wait in the journal until EndPage
    struct Case {
        bool kept;
        LONG height;       // negative: top-down
        bool readsLater;   // the page shows the bits as they were at EndPage
    };
    // Not kept: the bits are copied at the call, so the page is black. Kept and top-down: they are
    // read at EndPage, so the page shows 0x80. Kept but bottom-up: still copied, so the page is
    // black.
    for (Case c : {Case{false, -2, false}, Case{true, -2, true}, Case{true, 2, false}}) {
        SCOPED_TRACE(testing::Message() << "kept " << c.kept << ", height " << c.height);
        HDC hdc = open(cfg_);
        ASSERT_NE(hdc, 0u);
        // Set before StartDoc, so it holds for every call on the page.
        gdi::keepDibBitsUntilEndPage(hdc, c.kept);
        DOCINFOW di = docInfo(u"Kept bits");
        ASSERT_GT(StartDocW(hdc, &di), 0);
        ASSERT_GT(StartPage(hdc), 0);
        BITMAPINFO bmi{};
        bmi.bmiHeader = {40, 2, c.height, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
        // Two rows of 2 pixels × 3 bytes, padded to 8 bytes each.
        std::vector<BYTE> bits(16, 0);  // two black rows of two pixels
        EXPECT_EQ(StretchDIBits(hdc, 0, 0, 2, 2, 0, 0, 2, 2, bits.data(), &bmi, DIB_RGB_COLORS, SRCCOPY), 2);
        std::fill(bits.begin(), bits.end(), BYTE{0x80});  // changed before the page ends
        ASSERT_GT(EndPage(hdc), 0);
        LONG stride = 0;
        std::vector<BYTE> p = page(stride);
        // Checks the first byte of each of the two drawn rows.
        for (int y = 0; y < 2; ++y) EXPECT_EQ(p[static_cast<size_t>(y) * stride], c.readsLater ? 0x80 : 0x00) << y;
        EndDoc(hdc);
        DeleteDC(hdc);
    }
}
