/*
 * Tests the printer driver's banded rendering against recorded fake seams (fakes::calls): the band
 * layout computed from the memory budget, the order and content of each sent raster line, the dot
 * counts read at page end, dithering, brush realisation, the handling of failed allocations, and
 * the helpers that widen lines and find inked spans. The BandTest fixture opens a PDEV with its
 * surface in a fixed order: enable, register the PDEV with the engine, DrvEnableSurface, then lock
 * the surface. Teardown runs in reverse. page() drives one page either through the single-band
 * path or band by band, calling a painter with each band's page origin. Tests then inspect the
 * SendLine calls recorded for that page.
 */
#include <cstring>
#include <functional>
#include <random>
#include <vector>

#include "driver/core/dvdata.h"
#include "platform/base/lasterror.h"
#include "tests/driver/core/driver_fixture.h"
#include "tests/driver/core/fake_seams.h"

namespace {
// Returns the recorded calls with the given name, in the order they were made.
std::vector<fakes::Call> callsNamed(const std::string& name) {
    std::vector<fakes::Call> out;
    for (const auto& c : fakes::calls)
        if (c.name == name) out.push_back(c);
    return out;
}
}  // namespace

class BandTest : public DriverTest {
protected:
    // The recorded calls are cleared so each test sees only its own.
    void SetUp() override {
        DriverTest::SetUp();
        fakes::reset();
    }
    void TearDown() override {
        // The surface is unlocked and disabled before its PDEV is disabled. Tests that clean up
        // themselves null `so` and `pdev` so none of this runs twice.
        if (so) EngUnlockSurface(so);
        if (pdev) {
            DrvDisableSurface(pdev);
            DrvDisablePDEV(pdev);
        }
        DriverTest::TearDown();
    }
    // A direct DC with its surfaces; cartridges left and right.
    bool open(DevmodeBuilder& b, char left = 'P', char right = '0', const WCHAR* name = u"K3820") {
        pdev = enable(b, name);
        if (!pdev) return false;
        pdev->cartridgeIds[0] = static_cast<BYTE>(left);
        pdev->cartridgeIds[1] = static_cast<BYTE>(right);
        engine::setDevicePdev(hdev, pdev);
        HSURF hsurf = DrvEnableSurface(pdev);
        if (!hsurf) return false;
        so = EngLockSurface(hsurf);
        return so != nullptr;
    }
    // Prints one page: paint(origin) draws into the band at its page origin.
    void page(const std::function<void(POINTL)>& paint) {
        WCHAR name[] = u"Doc";
        if (pdev->docState == 0) {
            ASSERT_TRUE(DrvStartDocStub(so, name, 1));
        }
        ASSERT_TRUE(DrvStartPageStub(so));
        if (pdev->bandCount <= 1) {
            paint(POINTL{0, 0});
            ASSERT_TRUE(DrvSendPageStub(so));
            return;
        }
        POINTL origin{};
        ASSERT_TRUE(DrvStartBanding(so, &origin));
        origins.clear();
        while (origin.x != -1) {
            origins.push_back(origin);
            paint(origin);
            ASSERT_TRUE(DrvNextBand(so, &origin));
        }
    }
    // Widening y to ptrdiff_t before multiplying by lDelta keeps the offset signed and wide for
    // large or negative strides.
    BYTE* bandPixel(LONG x, LONG y) {  // band-local, 24-bit
        SURFOBJ* band = pdev->bandSurface;
        return static_cast<BYTE*>(band->pvScan0) + static_cast<ptrdiff_t>(y) * band->lDelta + 3 * x;
    }
    BYTE* bandRow(LONG y) {
        SURFOBJ* band = pdev->bandSurface;
        return static_cast<BYTE*>(band->pvScan0) + static_cast<ptrdiff_t>(y) * band->lDelta;
    }
    // The bytes are written red, green, blue, and sent lines keep that order.
    void set(LONG x, LONG y, BYTE r, BYTE g, BYTE b) {
        BYTE* p = bandPixel(x, y);
        p[0] = r;
        p[1] = g;
        p[2] = b;
    }
    PDEV* pdev = nullptr;
    SURFOBJ* so = nullptr;
    std::vector<POINTL> origins;
};

TEST_F(BandTest, BandSetUpFromTheBudget) {
    struct Case {
        LONG dpi, pw, ph;
        ULONG memory;
        bool ok;
        // count and extent give the number of bands and the rows in each. In the cases below count
        // × extent covers the height: 20 × 320 = 6400, 23 × 137 = 3151, 50 × 128 = 6400, 13 × 493
        // = 6409.
        SHORT count, extent;
    } cases[] = {
        {600, 4800, 6400, 5000000, true, 20, 320},
        {300, 2400, 3150, 0, true, 23, 137},        // the minimum budget of 1,000,000
        {300, 2400, 3150, 327680, true, 23, 137},
        {600, 4800, 6400, 100000, false, 0, 0},     // bands would be thinner than 128 lines
        {600, 4800, 6400, 2170880, true, 50, 128},
        // A large budget makes no band larger than an 8,000,000-byte one does.
        {600, 4800, 6400, 8000000, true, 13, 493},
        {600, 4800, 6400, 2000000000, true, 13, 493},
    };
    for (const Case& c : cases) {
        DevmodeBuilder b;
        // 300 dpi pairs with quality 1; 600 dpi pairs with quality 2.
        b.quality(static_cast<SHORT>(c.dpi), c.dpi == 300 ? 1 : 2).geometry(c.dpi);
        b.dm().dmPageGeometry[PG_PRINTABLE_WIDTH] = c.pw;
        b.dm().dmPageGeometry[PG_PRINTABLE_HEIGHT] = c.ph;
        b.dm().dmBandMemory = c.memory;
        PDEV* p = enable(b);
        ASSERT_NE(p, nullptr);
        engine::setDevicePdev(hdev, p);
        HSURF h = DrvEnableSurface(p);
        // A budget too small for the band layout makes DrvEnableSurface return 0.
        EXPECT_EQ(h != 0, c.ok) << c.memory;
        if (c.ok) {
            EXPECT_EQ(p->bandCount, c.count) << c.memory;
            EXPECT_EQ(p->bandExtent, c.extent) << c.memory;
            engine::SurfaceState* st = engine::surfaceState(h);
            ASSERT_NE(st, nullptr);
            EXPECT_EQ(st->flHooks, 0x4EBu);
            // Banding is switched on only when there is more than one band.
            EXPECT_EQ(st->banding, c.count > 1);
            // Nine bytes per dpi: 2700 at 300 dpi, 5400 at 600 dpi.
            EXPECT_EQ(p->planeBufferSize, 9u * static_cast<ULONG>(c.dpi));
            auto* err = reinterpret_cast<int16_t*>(p->errorBuffer);
            EXPECT_EQ(err[0], 118);
            EXPECT_EQ(err[4], -210);
            EXPECT_EQ(err[7], -237);
        }
        // The PDEV is released inside each case, since the fixture's `pdev` is not set here.
        DrvDisableSurface(p);
        DrvDisablePDEV(p);
    }
}

TEST_F(BandTest, PortraitBandsSendEveryInkedRowOnceInOrder) {
    DevmodeBuilder b;
    b.quality(300, 1).geometry(300);
    ASSERT_TRUE(open(b));
    ASSERT_EQ(pdev->bandCount, 23);
    page([&](POINTL o) {
        for (LONG y = 0; y < pdev->bandExtent; ++y) {
            LONG row = o.y + y;
            // Three inked rows: columns 10 to 20 of row 5, the last column of row 200, and the
            // page's last row, 3149.
            if (row == 5)
                for (LONG x = 10; x <= 20; ++x) set(x, y, 255, 0, 0);
            if (row == 200) set(2399, y, 0, 0, 0);
            if (row == 3149) set(0, y, 1, 2, 3);
        }
    });
    auto lines = callsNamed("SendLine");
    // Blank rows produce no SendLine call, yet linesDumped still counts all 3150 rows.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].raster, 5);
    EXPECT_EQ(lines[0].first, 10);
    EXPECT_EQ(lines[0].last, 20);
    // Pixel 10 starts at byte 30, and its red byte comes first.
    EXPECT_EQ(lines[0].data[30], 255);  // red, green, blue order
    EXPECT_EQ(lines[1].raster, 200);
    EXPECT_EQ(lines[1].first, 2399);
    EXPECT_EQ(lines[2].raster, 3149);
    EXPECT_EQ(pdev->linesDumped, 3150);
    EXPECT_EQ(fakes::count("FinishPage"), 1u);
    EXPECT_EQ(fakes::count("NewPage"), 1u);
    ASSERT_EQ(origins.size(), 23u);
    // The second band starts one extent, 137 rows, down the page.
    EXPECT_EQ(origins[1].y, 137);
    EXPECT_TRUE(DrvEndDocStub(so, 0));
    EXPECT_EQ(fakes::count("FinishDoc"), 1u);
}

// The page's dot counts are read from the formatter once the pipeline has
// ended the page, on the banded road (the last band) and the one-band road
// (the page send), and go to the device's totals.
TEST_F(BandTest, APageEndReadsTheDotCountsAfterThePipelinesPageEnd) {
    // A height of 3150 takes the 23-band path; 100 fits in one band and ends through
    // DrvSendPageStub.
    for (const LONG height : {3150, 100}) {  // 23 bands; one
        fakes::reset();
        DevmodeBuilder b;
        b.quality(300, 1).geometry(300);
        b.dm().dmPageGeometry[PG_PRINTABLE_HEIGHT] = height;
        ASSERT_TRUE(open(b));
        ASSERT_EQ(pdev->bandCount, height == 100 ? 1 : 23);
        const ULONG before = pdev->dotTotals[4];
        // The fake formatter reports 77 dots for slot 4, which must be added to the PDEV's running
        // total.
        fakes::inkUsage[4] = 77;
        page([](POINTL) {});
        std::vector<std::string> ends;
        for (const fakes::Call& call : fakes::calls)
            if (call.name == "FinishPage" || call.name == "FCGetInkUsage") ends.push_back(call.name);
        // FinishPage must come before the ink-usage read, and each happens exactly once per page.
        EXPECT_EQ(ends, (std::vector<std::string>{"FinishPage", "FCGetInkUsage"})) << height;
        EXPECT_EQ(pdev->dotTotals[4], before + 77) << height;
        // Closed by hand because the loop reopens the device; nulling `so` and `pdev` stops
        // TearDown from closing them again.
        DrvEndDocStub(so, 0);
        EngUnlockSurface(so);
        so = nullptr;
        DrvDisableSurface(pdev);
        DrvDisablePDEV(pdev);
        pdev = nullptr;
    }
}

// Every band starts white, however the one before it was drawn: inked spans,
// the rows' padding, rows past the page's end; plain and mirrored media.
TEST_F(BandTest, EveryBandStartsWhite) {
    for (int media : {0, 5}) {
        fakes::reset();
        DevmodeBuilder b;
        b.quality(300, 1).geometry(300);
        b.dm().dm.dmMediaType = static_cast<SHORT>(media);
        ASSERT_TRUE(open(b));
        ASSERT_GT(pdev->bandCount, 2);
        // A fixed seed makes the ink positions the same on every run.
        std::mt19937 rng(static_cast<unsigned>(3823 + media));
        int bands = 0, notWhite = 0;
        size_t inked = 0;
        page([&](POINTL) {
            SURFOBJ* band = pdev->bandSurface;
            const size_t bytes = static_cast<size_t>(band->lDelta) * static_cast<size_t>(band->sizlBitmap.cy);
            const BYTE* bits = static_cast<const BYTE*>(band->pvScan0);
            // The whole stride of every row is counted before painting, so any byte left from the
            // previous band shows up.
            for (size_t i = 0; i < bytes; ++i) notWhite += bits[i] != 0xFF;
            ++bands;
            // Ink on some rows, a few bytes of padding and the band's last row.
            for (LONG y = 0; y < band->sizlBitmap.cy; ++y) {
                // Roughly one row in three gets a dot at a random column.
                if (rng() % 3) continue;
                const LONG x = static_cast<LONG>(rng() % 2400);
                set(x, y, 0, static_cast<BYTE>(rng()), 9);
                ++inked;
            }
            // The last byte of row 0's stride and a pixel on the band's last row are inked as
            // well.
            bandRow(0)[band->lDelta - 1] = 0;
            set(1, band->sizlBitmap.cy - 1, 1, 1, 1);
        });
        EXPECT_EQ(notWhite, 0) << "media " << media;
        EXPECT_EQ(bands, pdev->bandCount);
        // A loose lower bound only, relating SendLine calls to the dots placed.
        EXPECT_GE(callsNamed("SendLine").size(), inked / 2);
        EXPECT_TRUE(DrvEndDocStub(so, 0));
        EngUnlockSurface(so);
        so = nullptr;
        DrvDisableSurface(pdev);
        DrvDisablePDEV(pdev);
        pdev = nullptr;
    }
}

TEST_F(BandTest, LandscapeBandsRunRightToLeftAndSendEachColumnOnce) {
    DevmodeBuilder b;
    b.landscape();
    // The printable area is 6401 × 1025 with the minimum budget, which gives 20 bands 321 columns
    // wide (20 × 321 = 6420).
    LONG* g = b.dm().dmPageGeometry;
    g[PG_PHYSICAL_WIDTH] = 6500;
    g[PG_PHYSICAL_HEIGHT] = 1100;
    g[PG_PRINTABLE_WIDTH] = 6401;
    g[PG_PRINTABLE_HEIGHT] = 1025;
    b.dm().dmBandMemory = 0;
    ASSERT_TRUE(open(b));
    ASSERT_EQ(pdev->bandCount, 20);
    ASSERT_EQ(pdev->bandExtent, 321);
    page([&](POINTL o) {
        for (LONG x = 0; x < pdev->bandExtent; ++x) {
            LONG column = o.x + x;
            // Each column's index is written to row 0 as red (low byte) and green (high byte).
            // Columns past the printable width are skipped.
            if (column < 6401) set(x, 0, static_cast<BYTE>(column & 0xFF), static_cast<BYTE>(column >> 8), 0);
        }
    });
    ASSERT_EQ(origins.size(), 20u);
    // Bands run from the right: the first starts at 6401 - 321 = 6080. The last starts at 0 rather
    // than at -19, so it overlaps the band before it.
    EXPECT_EQ(origins[0].x, 6401 - 321);
    EXPECT_EQ(origins[1].x, 6401 - 642);
    EXPECT_EQ(origins[19].x, 0);
    auto lines = callsNamed("SendLine");
    ASSERT_EQ(lines.size(), 6401u);
    for (size_t i = 0; i < lines.size(); ++i) {
        // Raster i carries column 6400 - i, so the page goes out rightmost column first, and the
        // overlap sends no column twice.
        ASSERT_EQ(lines[i].raster, static_cast<long>(i));
        ASSERT_EQ(lines[i].first, 0);
        LONG column = lines[i].data[0] | (lines[i].data[1] << 8);
        ASSERT_EQ(column, 6400 - static_cast<LONG>(i)) << "raster line " << i;
    }
}

TEST_F(BandTest, MirroredMediaAndWidenedPrintModes) {
    {
        DevmodeBuilder b;
        b.quality(300, 1).geometry(300);
        b.dm().dm.dmMediaType = 5;
        ASSERT_TRUE(open(b));
        page([&](POINTL o) {
            if (o.y == 0) set(10, 0, 0, 0, 0);
        });
        auto lines = callsNamed("SendLine");
        ASSERT_EQ(lines.size(), 1u);
        // On media 5 the row is sent mirrored: pixel 10 comes out at 2399 - 10 = 2389.
        EXPECT_EQ(lines[0].first, 2399 - 10);
        EXPECT_EQ(lines[0].last, 2399 - 10);
        EXPECT_TRUE(DrvEndDocStub(so, 0));
        EngUnlockSurface(so);
        so = nullptr;
        DrvDisableSurface(pdev);
        DrvDisablePDEV(pdev);
        pdev = nullptr;
    }
    for (const WCHAR* name : {u"K3820", u"K9743"}) {
        fakes::reset();
        DevmodeBuilder b;
        b.quality(600, 4);
        LONG* g = b.dm().dmPageGeometry;
        g[PG_PRINTABLE_WIDTH] = 1000;
        g[PG_PRINTABLE_HEIGHT] = 1000;
        // Quality (600, 4) on each device name; pixels 7 to 9 of row 3 are inked.
        ASSERT_TRUE(open(b, 'P', '0', name));
        page([&](POINTL o) {
            if (o.y == 0)
                for (LONG x = 7; x <= 9; ++x) set(x, 3, 9, 9, 9);
        });
        auto lines = callsNamed("SendLine");
        bool high = std::u16string(name) == u"K3820";
        ASSERT_EQ(lines.size(), high ? 2u : 1u);
        EXPECT_EQ(lines[0].first, 14);
        // Every pixel is doubled across the row: pixels 7 to 9 become 14 to 19.
        EXPECT_EQ(lines[0].last, 19);  // 2p + 1
        // The K3820 also sends row 3 twice, as rasters 6 and 7; the K9743 sends it once, as raster
        // 3.
        EXPECT_EQ(lines[0].raster, high ? 6 : 3);
        if (high) {
            EXPECT_EQ(lines[1].raster, 7);
        }
        EXPECT_EQ(lines[0].data[3 * 14], 9);
        EXPECT_TRUE(DrvEndDocStub(so, 0));
        EngUnlockSurface(so);
        so = nullptr;
        DrvDisableSurface(pdev);
        DrvDisablePDEV(pdev);
        pdev = nullptr;
    }
}

TEST_F(BandTest, OneBitBandOnThePhotoConfigurationFillsThreePlanes) {
    DevmodeBuilder b;
    // Halftone 2 with cartridges 'p' and 'P' selects the one-bit band on the photo configuration.
    b.quality(300, 1).geometry(300).halftone(2);
    ASSERT_TRUE(open(b, 'p', 'P'));
    page([&](POINTL o) {
        if (o.y == 0) bandRow(2)[2] = 0x00;  // eight black pixels (a set bit is white)
    });
    auto lines = callsNamed("SendLineDirect");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].raster, 2);
    EXPECT_EQ(lines[0].first, 2);
    EXPECT_EQ(lines[0].last, 2);
    // A 2400-pixel row is 300 bytes per plane. first and last count bytes, so byte 2 of each of
    // the three planes carries the ink, with set bits meaning ink.
    for (int plane = 0; plane < 3; ++plane) EXPECT_EQ(lines[0].data[plane * 300 + 2], 0xFF) << plane;
    EXPECT_EQ(pdev->numPlanes, CONFIG_PHOTO_COLOR);
}

TEST_F(BandTest, AbortsAndStartFailures) {
    DevmodeBuilder b;
    b.quality(300, 1).geometry(300);
    // Neither cartridge ID is usable, so starting the document fails. The test then fixes one ID
    // and resets docState before retrying.
    ASSERT_TRUE(open(b, 'x', 'x'));  // no usable cartridge
    WCHAR name[] = u"Doc";
    EXPECT_FALSE(DrvStartDocStub(so, name, 1));
    pdev->cartridgeIds[0] = 'P';
    pdev->docState = 0;
    ASSERT_TRUE(DrvStartDocStub(so, name, 1));
    engine::setPrinterAborted(printer, true);
    // The last error is cleared first, so the value checked afterwards must come from the failed
    // page start.
    SetLastError(0);
    EXPECT_FALSE(DrvStartPageStub(so));
    EXPECT_EQ(GetLastError(), 63u);
    EXPECT_EQ(pdev->dvData->abortFlag, 1);
    engine::setPrinterAborted(printer, false);
    // Clearing the abort does not let the abort-document call succeed: it fails with the same
    // error and leaves the document open.
    EXPECT_FALSE(DrvEndDocStub(so, ED_ABORTDOC));
    EXPECT_EQ(GetLastError(), 63u);
    EXPECT_EQ(pdev->docState & DOC_OPEN, DOC_OPEN);  // the document stays open
}

TEST_F(BandTest, EveryFailedAllocationOfTheSurfacesLeavesNothing) {
    DevmodeBuilder b;
    b.quality(600, 4).landscape();
    LONG* g = b.dm().dmPageGeometry;
    g[PG_PRINTABLE_WIDTH] = 1000;
    g[PG_PRINTABLE_HEIGHT] = 1000;
    size_t surfacesBefore = engine::liveSurfaces();
    PDEV* p = enable(b);
    ASSERT_NE(p, nullptr);
    engine::setDevicePdev(hdev, p);
    // A successful enable is counted first. Then each of its allocations is made to fail in turn,
    // odd ones by a null return and even ones by a fault. Live blocks and surfaces must return to
    // their baseline each time.
    unsigned long start = engine::allocationCount();
    ASSERT_NE(DrvEnableSurface(p), 0u);
    unsigned long used = engine::allocationCount() - start;
    DrvDisableSurface(p);
    ASSERT_GE(used, 4u);
    size_t blocks = engine::liveBlocks();
    for (unsigned n = 1; n <= used; ++n) {
        engine::failAllocation(n, n % 2 ? engine::AllocFailure::Null : engine::AllocFailure::Fault);
        EXPECT_EQ(DrvEnableSurface(p), 0u) << n;
        // The injected failure is disarmed before the counts are compared.
        engine::failAllocation(0);
        EXPECT_EQ(engine::liveBlocks(), blocks) << n << ": " << engine::liveReport();
        EXPECT_EQ(engine::liveSurfaces(), surfacesBefore);
    }
    DrvDisablePDEV(p);
}

#include "driver/core/dither.h"
#include "platform/engine/draw/engobjects.h"

TEST_F(BandTest, DitherColorPatterns) {
    DevmodeBuilder b;
    b.quality(300, 1).geometry(300).halftone(2);
    PDEV* p = enable(b);
    ASSERT_NE(p, nullptr);
    for (int row = 0; row < 9; ++row) {
        // Every row of intensityMap runs from 0 to 255 and never decreases.
        EXPECT_EQ(intensityMap[row][0], 0);
        EXPECT_EQ(intensityMap[row][255], 255);
        for (int x = 1; x < 256; ++x) ASSERT_GE(intensityMap[row][x], intensityMap[row][x - 1]) << row << "/" << x;
    }
    EXPECT_EQ(intensityMap[4][1], 9);
    EXPECT_EQ(intensityMap[8][5], 67);
    EXPECT_EQ(pat_6_med[0], 12);
    EXPECT_EQ(pat_3_med[7], 103);
    // A pattern is 32 ULONGs, that is 128 bytes or 1024 dots, and a clear bit is ink. White must
    // give 0 ink dots and black all 1024, for every contrast including -20.
    auto inkDots = [](const ULONG* pat) {
        int n = 0;
        const BYTE* bytes = reinterpret_cast<const BYTE*>(pat);
        for (int i = 0; i < 128; ++i)
            for (int bit = 0; bit < 8; ++bit) n += (bytes[i] >> bit) & 1 ? 0 : 1;
        return n;
    };
    for (SHORT contrast : {SHORT(0), SHORT(4), SHORT(8), SHORT(-20)}) {
        p->contrast = static_cast<CHAR>(contrast);
        ULONG pat[32];
        EXPECT_EQ(DrvDitherColor(p, 0, 0xFFFFFF, pat), 1u);
        EXPECT_EQ(inkDots(pat), 0) << contrast;
        EXPECT_EQ(DrvDitherColor(p, 0, 0x000000, pat), 1u);
        EXPECT_EQ(inkDots(pat), 1024) << contrast;
        EXPECT_EQ(DrvDitherColor(p, 0, 0x808080, pat), 1u);
        int grey = inkDots(pat);
        EXPECT_GT(grey, 0);
        EXPECT_LT(grey, 1024);
    }
    p->signature = 0;
    ULONG pat[32];
    EXPECT_EQ(DrvDitherColor(p, 0, 0, pat), 2u);  // an invalid state: the engine halftones
    // The signature is restored before DrvDisablePDEV releases the PDEV.
    p->signature = kSignaturePortrait;
    DrvDisablePDEV(p);
}

TEST_F(BandTest, DirectBrushRealisation) {
    DevmodeBuilder b;
    b.halftone(2);
    ASSERT_TRUE(open(b));
    // Realises a non-solid brush and returns its 128-byte pattern: 32 rows of 4 bytes, or an empty
    // vector if nothing was realised.
    auto realize = [&](ULONG hatch, SURFOBJ* pattern) -> std::vector<BYTE> {
        engdraw::EngBrush br;
        br.iSolidColor = BRUSH_NOT_SOLID;
        EXPECT_TRUE(DrvRealizeBrushStub(&br, so, pattern, nullptr, nullptr, hatch));
        std::vector<BYTE> out;
        if (br.pvRbrush) {
            const BYTE* f = directBrushPattern(br.pvRbrush);
            out.assign(f, f + 128);
        }
        return out;
    };
    // A hatch value with the top bit set carries an RGB colour in its low 24 bits.
    EXPECT_EQ(realize(0x80000000u | 0x000000, nullptr), std::vector<BYTE>(128, 0x00));  // black: all ink
    EXPECT_EQ(realize(0x80000000u | 0xFFFFFF, nullptr), std::vector<BYTE>(128, 0xFF));  // white: no ink
    // An 8 x 8 one-bit pattern at 600 dpi: its dots become 2 x 2 and repeat every 16.
    std::vector<BYTE> bits(8 * 4, 0xFF);
    bits[0] = 0x7F;  // dot (0, 0) black (a clear bit is the first palette entry)
    HBITMAP pat = EngCreateBitmap(SIZEL{8, 8}, 4, BMF_1BPP, BMF_TOPDOWN, bits.data());
    SURFOBJ* ps = EngLockSurface(pat);
    std::vector<BYTE> f = realize(HS_DDI_MAX, ps);
    ASSERT_EQ(f.size(), 128u);
    // Reads a dot most significant bit first; a clear bit is ink.
    auto ink = [&](int r, int c) { return !((f[r * 4 + c / 8] >> (7 - c % 8)) & 1); };
    EXPECT_TRUE(ink(0, 0));
    EXPECT_TRUE(ink(1, 1));
    EXPECT_FALSE(ink(2, 2));
    // Dots repeat every 16 dots, so (16, 16) and (17, 0) fall on copies of dot (0, 0).
    EXPECT_TRUE(ink(16, 16));
    EXPECT_TRUE(ink(17, 0));
    EXPECT_FALSE(ink(0, 8));
    EngUnlockSurface(ps);
    EngDeleteSurface(pat);
}

#include "driver/core/bandlines.h"

// The widened lines of print modes 4 and 5: every pixel two or four times,
// on lines of every short length (the buffers are exactly the line's size,
// so a read or write past either end is caught by the address sanitizer).
TEST(BandLines, WideningRepeatsEveryPixel) {
    // Lengths from 1 to 40 pixels, each widened 2 and 4 times. The expected line repeats every
    // 3-byte pixel k times.
    std::mt19937 rng(3820);
    for (LONG pixels = 1; pixels <= 40; ++pixels)
        for (int k : {2, 4}) {
            std::vector<BYTE> line(static_cast<size_t>(3 * pixels));
            for (auto& b : line) b = static_cast<BYTE>(rng());
            std::vector<BYTE> out(static_cast<size_t>(3 * k * pixels)), want;
            for (LONG i = 0; i < pixels; ++i)
                for (int r = 0; r < k; ++r) want.insert(want.end(), line.begin() + 3 * i, line.begin() + 3 * i + 3);
            if (k == 2) doubleInputLine(out.data(), line.data(), pixels);
            else quadrupleInputLine(out.data(), line.data(), pixels);
            ASSERT_EQ(out, want) << pixels << " pixels, " << k << " times";
        }
}

// The inked span of a 24-bit row against a pixel-by-pixel search, on rows
// of every short length with a few pixels off white in one channel only.
TEST(BandLines, InkedSpanOfRowsWithLongWhiteRuns) {
    std::mt19937 rng(3821);
    for (int round = 0; round < 3000; ++round) {
        // Rows of 1 to 90 pixels get up to three marks, each below 255 in one channel, found by a
        // plain scan.
        const LONG pixels = 1 + static_cast<LONG>(rng() % 90);
        std::vector<BYTE> row(static_cast<size_t>(3 * pixels), 0xFF);
        const int marks = static_cast<int>(rng() % 4);
        for (int m = 0; m < marks; ++m)
            row[static_cast<size_t>(3 * (rng() % pixels) + rng() % 3)] = static_cast<BYTE>(rng() % 255);
        LONG wantFirst = -1, wantLast = -1;
        for (LONG i = 0; i < pixels; ++i)
            if (row[size_t(3 * i)] != 0xFF || row[size_t(3 * i + 1)] != 0xFF || row[size_t(3 * i + 2)] != 0xFF) {
                if (wantFirst < 0) wantFirst = i;
                wantLast = i;
            }
        // first and last start at -7, so a value the function never wrote stands out. They are
        // checked only when the row has ink.
        LONG first = -7, last = -7;
        const BOOL inked = findFirstAndLast24BPP(row.data(), pixels, &first, &last);
        ASSERT_EQ(inked != FALSE, wantFirst >= 0) << "round " << round;
        if (wantFirst >= 0) {
            EXPECT_EQ(first, wantFirst) << "round " << round;
            EXPECT_EQ(last, wantLast) << "round " << round;
        }
    }
}
