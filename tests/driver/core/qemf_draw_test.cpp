/*
 * Tests of how drawing calls made inside one page become QEMF records. The QemfScript fixture
 * opens a fresh state, starts a document and a page, runs the test's drawing callback, sends the
 * page, ends the document, tears the state down, and keeps the records between the last default
 * state and the closing record. Each test then counts record types and reads fields to check that
 * pens, brushes, pattern brushes and clips are written only when they change, that bitmap records
 * hold only the source pixels in range, that rows are coded when the printer allows it, that
 * stretches follow the clip, and that text stays text only in listed faces. A separate test checks
 * iHipot and UtilIntersectRect directly.
 */
#include <cstring>

#include "driver/core/coders.h"
#include "driver/core/qemf_writer.h"
#include "platform/base/lasterror.h"
#include "platform/engine/draw/engobjects.h"
#include "tests/driver/core/driver_fixture.h"
#include "tests/support/qemf/qemf_reader.h"

using engdraw::ColourFormat;
using engdraw::EngBrush;
using engdraw::EngClip;
using engdraw::EngPath;
using engdraw::EngXlate;

// Runs a drawing script on a fresh QEMF job and reads the stream back.
class QemfScript : public DriverTest {
protected:
    // The parsed stream together with the records the callback produced.
    struct Result {
        qemfread::Stream stream;
        std::vector<qemfread::Record> drawn;  // records after the page's default states
        size_t count(uint32_t type) const {
            size_t n = 0;
            for (const auto& r : drawn) n += r.type == type ? 1 : 0;
            return n;
        }
    };
    // The compress argument becomes the printer's Compress value before the state is enabled; the
    // coded-rows test passes 1, the others keep 0.
    template <typename F>
    Result run(F&& script, BYTE compress = 0) {
        engine::clearPrinterOutput(printer);
        engine::setMemoryPrinterDword(printer, u"Compress", compress);
        DevmodeBuilder b;
        b.spool(SPOOLTYPE_QEMF);
        PDEV* pdev = enable(b);
        EXPECT_NE(pdev, nullptr);
        engine::setDevicePdev(hdev, pdev);
        HSURF hsurf = DrvEnableSurface(pdev);
        SURFOBJ* so = EngLockSurface(hsurf);
        WCHAR name[] = u"Draw";
        EXPECT_TRUE(DrvStartDocStub(so, name, 1));
        EXPECT_TRUE(DrvStartPageStub(so));
        script(so, pdev);
        EXPECT_TRUE(DrvSendPageStub(so));
        EXPECT_TRUE(DrvEndDocStub(so, 0));
        EngUnlockSurface(so);
        DrvDisableSurface(pdev);
        DrvDisablePDEV(pdev);
        Result r;
        r.stream = qemfread::read(engine::printerOutput(printer));
        EXPECT_EQ(r.stream.error, "");
        // Records are kept from just after the first type-58 record, the last default state, up to
        // the first type-14 record; later type-58 records, such as a changed miter limit, are
        // kept.
        bool after = false;
        for (const auto& rec : r.stream.records) {
            if (rec.type == 14) break;
            if (after) r.drawn.push_back(rec);
            if (rec.type == 58 && !after) after = true;  // the last default state
        }
        return r;
    }
    // Builds a closed 40-unit square: a move to (10, 10) and three lines, converted to fixed point
    // with LTOFX, which the driver writes back in whole pixels.
    static EngPath* square(EngPath& p) {
        POINTFIX start{LTOFX(10), LTOFX(10)};
        POINTFIX pts[3] = {{LTOFX(50), LTOFX(10)}, {LTOFX(50), LTOFX(50)}, {LTOFX(10), LTOFX(50)}};
        p.moveTo(start);
        p.lineTo(pts, 3);
        p.close();
        return &p;
    }
};

TEST_F(QemfScript, TheSamePenTwiceIsCreatedOnce) {
    auto r = run([](SURFOBJ* so, PDEV*) {
        EngPath path;
        square(path);
        EngBrush black;
        black.iSolidColor = 0;
        LINEATTRS la{};
        la.elWidth.l = 1;
        EXPECT_TRUE(DrvStrokePathStub(so, &path, nullptr, nullptr, &black, nullptr, &la, 0x0D0D));
        EXPECT_TRUE(DrvStrokePathStub(so, &path, nullptr, nullptr, &black, nullptr, &la, 0x0D0D));
    });
    EXPECT_EQ(r.count(38), 1u);  // CREATEPEN
    EXPECT_EQ(r.count(37), 2u);  // SELECTOBJECT
    EXPECT_EQ(r.count(64), 2u);  // STROKEPATH
    EXPECT_EQ(r.count(20), 0u);  // the raster operation is already 13
    EXPECT_EQ(r.count(59), 2u);
    EXPECT_EQ(r.count(6), 2u);   // POLYLINETO
    EXPECT_EQ(r.count(61), 2u);  // CLOSEFIGURE
    ASSERT_EQ(r.stream.pages.size(), 1u);
    EXPECT_EQ(r.stream.pages[0].flags, PC_GRAPHICS);
    // The path's points in pixels.
    for (const auto& rec : r.drawn)
        if (rec.type == 6) {
            EXPECT_EQ(r.stream.u32(rec.offset + 24), 3u);
            EXPECT_EQ(r.stream.u32(rec.offset + 28), 50u);
            EXPECT_EQ(r.stream.u32(rec.offset + 32), 10u);
        }
}

TEST_F(QemfScript, BrushCacheEvictsTheLeastRecentlyUsed) {
    std::vector<ULONG> ids;
    auto r = run([&](SURFOBJ* so, PDEV*) {
        EngPath path;
        square(path);
        // Fills the square with one solid colour, so each new colour needs a new brush object.
        auto fill = [&](ULONG colour) {
            EngBrush b;
            b.iSolidColor = colour;
            EXPECT_TRUE(DrvFillPathStub(so, &path, nullptr, &b, nullptr, 0x0D0D, FP_ALTERNATEMODE));
        };
        // Colours 0, 0x010101 and so on up to 63 times 0x010101: 64 brushes that all stay cached,
        // since nothing is deleted before the 65th.
        for (ULONG i = 0; i < 64; ++i) fill(i * 0x010101);
        fill(0);             // a hit: colour 0 becomes the youngest
        fill(0x123456);      // the 65th colour evicts colour 0x010101, the oldest
        fill(0x010101);      // created again
    });
    // 64 first colours, 0x123456 and the recreated 0x010101 make 66 creations; the recreation
    // evicts 0x020202, which by then is the oldest.
    EXPECT_EQ(r.count(39), 66u);  // CREATEBRUSHINDIRECT
    ASSERT_EQ(r.count(40), 2u);   // DELETEOBJECT
    std::vector<ULONG> created, deleted;
    for (const auto& rec : r.drawn) {
        // The object index sits 8 bytes into both record types.
        if (rec.type == 39) created.push_back(r.stream.u32(rec.offset + 8));
        if (rec.type == 40) deleted.push_back(r.stream.u32(rec.offset + 8));
    }
    for (size_t i = 1; i < created.size(); ++i) EXPECT_GT(created[i], created[i - 1]);  // never reused
    EXPECT_EQ(deleted[0], created[1]);  // colour 0x010101's object
    EXPECT_EQ(deleted[1], created[2]);  // then 0x020202's
}

TEST_F(QemfScript, ARectangleClipIsWrittenOnceAndResetForTrivial) {
    auto r = run([](SURFOBJ* so, PDEV*) {
        EngPath path;
        square(path);
        EngBrush b;
        b.iSolidColor = 0x0000FF;
        EngClip clip;
        clip.setRects({RECTL{0, 0, 100, 100}});
        clip.iDComplexity = DC_RECT;
        EXPECT_TRUE(DrvFillPathStub(so, &path, &clip, &b, nullptr, 0x0D0D, FP_WINDINGMODE));
        // The same rectangle clip again writes no new clip record; the third fill, with no clip,
        // writes the reset instead.
        EXPECT_TRUE(DrvFillPathStub(so, &path, &clip, &b, nullptr, 0x0D0D, FP_WINDINGMODE));
        EXPECT_TRUE(DrvFillPathStub(so, &path, nullptr, &b, nullptr, 0x0D0D, FP_WINDINGMODE));
    });
    EXPECT_EQ(r.count(67), 1u);  // SELECTCLIPPATH
    EXPECT_EQ(r.count(75), 1u);  // the reset
    EXPECT_EQ(r.count(19), 1u);  // winding fill mode, once
    EXPECT_EQ(r.count(39), 1u);
    // Pure blue marks the page with grey and colour flags as well as graphics.
    EXPECT_EQ(r.stream.pages[0].flags, PC_GRAY | PC_COLOR | PC_GRAPHICS);
}

TEST_F(QemfScript, BitBltPatternCopyAndSourceCopy) {
    // Rows of 16 bytes: 5 pixels of 3 bytes are 15, padded to 16.
    std::vector<BYTE> bits(16 * 4, 0);
    auto r = run([&](SURFOBJ* so, PDEV*) {
        HBITMAP bmp = EngCreateBitmap(SIZEL{5, 4}, 16, BMF_24BPP, BMF_TOPDOWN, bits.data());
        SURFOBJ* src = EngLockSurface(bmp);
        EngBrush b;
        b.iSolidColor = 0x808080;
        RECTL dst{10, 20, 15, 24};
        // A pattern copy with a solid brush gives one brush and one type-108 record; the 0x0000
        // call below writes a second 108 record.
        EXPECT_TRUE(DrvBitBltStub(so, nullptr, nullptr, nullptr, nullptr, &dst, nullptr, nullptr, &b, nullptr, 0xF0F0));
        POINTL origin{0, 0};
        EXPECT_TRUE(DrvBitBltStub(so, src, nullptr, nullptr, nullptr, &dst, &origin, nullptr, nullptr, nullptr, 0xCCCC));
        SetLastError(0);
        // A source copy with no source surface fails with last error 2000.
        EXPECT_FALSE(DrvBitBltStub(so, nullptr, nullptr, nullptr, nullptr, &dst, nullptr, nullptr, nullptr, nullptr, 0xCCCC));
        EXPECT_EQ(GetLastError(), 2000u);
        // Passing a mask surface makes the call fail.
        EXPECT_FALSE(DrvBitBltStub(so, src, src, nullptr, nullptr, &dst, &origin, nullptr, nullptr, nullptr, 0xCCCC));
        EXPECT_TRUE(DrvBitBltStub(so, nullptr, nullptr, nullptr, nullptr, &dst, nullptr, nullptr, nullptr, nullptr, 0x0000));
        EngUnlockSurface(src);
        EngDeleteSurface(bmp);
    });
    ASSERT_EQ(r.count(108), 2u);
    EXPECT_EQ(r.count(39), 1u);
    EXPECT_EQ(r.count(76), 1u);
    for (const auto& rec : r.drawn) {
        if (rec.type == 108) {
            EXPECT_EQ(rec.size, 44u);
        }
        if (rec.type == 76) {
            // The blit record holds the raster operation 0xCC at 40 and the bitmap header at
            // offset 104, with the value 44 at 88.
            EXPECT_EQ(r.stream.u32(rec.offset + 40), 0xCCu);
            EXPECT_EQ(r.stream.u32(rec.offset + 84), 104u);
            EXPECT_EQ(r.stream.u32(rec.offset + 88), 44u);
            EXPECT_EQ(static_cast<int32_t>(r.stream.u32(rec.offset + 104 + 8)), -4);  // top-down
        }
    }
    EXPECT_EQ(r.stream.u32(r.drawn[0].offset + 8), 2u);  // bkMode opaque before the brush
}

TEST_F(QemfScript, BitmapRecordsReadOnlyInsideTheSourceAndRealignSubBytes) {
    // A 1-bit 16 x 2 bitmap: row 0 alternating bytes, row 1 all set.
    std::vector<BYTE> mono = {0xF0, 0x0F, 0, 0, 0xFF, 0xFF, 0, 0};
    // A 24-bit 3 x 2 bitmap (blue, green, red bytes).
    std::vector<BYTE> colour = {1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 0, 0, 10, 11, 12, 13, 14, 15, 16, 17, 18, 0, 0, 0};
    auto r = run([&](SURFOBJ* so, PDEV*) {
        HBITMAP m = EngCreateBitmap(SIZEL{16, 2}, 4, BMF_1BPP, BMF_TOPDOWN, mono.data());
        HBITMAP c = EngCreateBitmap(SIZEL{3, 2}, 12, BMF_24BPP, BMF_TOPDOWN, colour.data());
        SURFOBJ* ms = EngLockSurface(m);
        SURFOBJ* cs = EngLockSurface(c);
        ColourFormat bw;
        bw.bpp = 1;
        bw.palette = {0x000000, 0xFFFFFF};
        ColourFormat dev;
        dev.bpp = 24;
        dev.rgbOrder = true;
        EngXlate toDevice(bw, dev);
        RECTL dst{0, 0, 100, 100};  // larger than what the sources hold
        POINTL from4{4, 0};
        // Copying from x 4 leaves only 12 of the 16 columns, so the oversized destination is cut
        // to 12 by 2.
        EXPECT_TRUE(DrvCopyBitsStub(so, ms, nullptr, &toDevice, &dst, &from4));
        POINTL from1{1, 1};
        EXPECT_TRUE(DrvCopyBitsStub(so, cs, nullptr, nullptr, &dst, &from1));
        POINTL outside{20, 0};
        EXPECT_TRUE(DrvCopyBitsStub(so, ms, nullptr, &toDevice, &dst, &outside));  // nothing to copy
        EngUnlockSurface(ms);
        EngUnlockSurface(cs);
        EngDeleteSurface(m);
        EngDeleteSurface(c);
    });
    ASSERT_EQ(r.count(76), 2u);
    std::vector<qemfread::Record> blts;
    for (const auto& rec : r.drawn)
        if (rec.type == 76) blts.push_back(rec);
    const auto& s = r.stream;
    // The mono copy: 12 columns from x 4, 2 rows, bits shifted to start at bit 7.
    size_t o = blts[0].offset;
    // Row 0 bits 4 to 15 of 0xF0 0x0F shift to the front: pixels 4 to 11 are all clear, giving
    // 0x00, and pixels 12 to 15 are set, giving 0xF0; row 1 starts 4 bytes later as 0xFF 0xF0.
    EXPECT_EQ(s.u32(o + 32), 12u);
    EXPECT_EQ(s.u32(o + 36), 2u);
    EXPECT_EQ(s.u32(o + 44), 0u);
    EXPECT_EQ(s.u32(o + 88), 48u);  // header and two palette entries
    size_t bitsAt = o + s.u32(o + 92);
    EXPECT_EQ(s.bytes[bitsAt], 0x00);      // pixels 4..11 of 0xF0 0x0F
    EXPECT_EQ(s.bytes[bitsAt + 1], 0xF0);  // pixels 12..15
    EXPECT_EQ(s.bytes[bitsAt + 4], 0xFF);
    EXPECT_EQ(s.bytes[bitsAt + 5], 0xF0);
    EXPECT_EQ(s.bytes[o + 104 + 40 + 4], 0xFF);  // white in the palette
    // The colour copy: 2 x 1 from (1, 1), blue, green, red.
    o = blts[1].offset;
    // From (1, 1) only 2 columns and 1 row remain; pixel 1 of row 1 starts at byte 12 + 3 = 15,
    // hence bytes 13 to 18.
    EXPECT_EQ(s.u32(o + 32), 2u);
    EXPECT_EQ(s.u32(o + 36), 1u);
    bitsAt = o + s.u32(o + 92);
    const BYTE want[6] = {13, 14, 15, 16, 17, 18};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(s.bytes[bitsAt + i], want[i]) << i;
    EXPECT_EQ(s.pages[0].flags & PC_TRUECOLOR, PC_TRUECOLOR);
}

TEST_F(QemfScript, CodedRowsWhenThePrinterAllowsIt) {
    std::vector<BYTE> white(12 * 40, 0xFF);
    auto r = run(
        [&](SURFOBJ* so, PDEV*) {
            HBITMAP w = EngCreateBitmap(SIZEL{4, 40}, 12, BMF_24BPP, BMF_TOPDOWN, white.data());
            SURFOBJ* ws = EngLockSurface(w);
            RECTL dst{0, 0, 4, 40};
            POINTL zero{0, 0};
            EXPECT_TRUE(DrvCopyBitsStub(so, ws, nullptr, nullptr, &dst, &zero));
            EngUnlockSurface(ws);
            EngDeleteSurface(w);
        },
        1);
    ASSERT_EQ(r.count(76), 1u);
    for (const auto& rec : r.drawn)
        if (rec.type == 76) {
            // 480 at 100 is the uncoded size, 40 rows of 12 bytes.
            EXPECT_TRUE(rec.compressed);
            EXPECT_EQ(r.stream.u32(rec.offset + 96), 80u);   // 40 rows of a 2-byte white run
            EXPECT_EQ(r.stream.u32(rec.offset + 100), 480u);
        }
}

TEST_F(QemfScript, StretchWithARectangleClipAndNothingToDraw) {
    std::vector<BYTE> bits(4 * 4, 0x55);
    auto r = run([&](SURFOBJ* so, PDEV*) {
        HBITMAP bmp = EngCreateBitmap(SIZEL{4, 4}, 4, BMF_8BPP, BMF_TOPDOWN, bits.data());
        SURFOBJ* src = EngLockSurface(bmp);
        RECTL dst{100, 100, 500, 500};
        RECTL srcRect{0, 0, 4, 4};
        EngClip clip;
        // The 400 by 400 destination maps each source pixel to 100 by 100; the clip from x 300 and
        // y 100 to 300 keeps source columns 2 and 3 of rows 0 and 1, drawn 200 by 200 at (300,
        // 100).
        clip.setRects({RECTL{300, 100, 500, 300}});
        clip.iDComplexity = DC_RECT;
        EXPECT_TRUE(DrvStretchBltStub(so, src, nullptr, &clip, nullptr, nullptr, nullptr, &dst, &srcRect, nullptr, COLORONCOLOR));
        EngClip away;
        away.setRects({RECTL{0, 0, 50, 50}});
        away.iDComplexity = DC_RECT;
        // A clip away from the destination and a destination of zero width each write nothing,
        // which leaves a single stretch record.
        EXPECT_TRUE(DrvStretchBltStub(so, src, nullptr, &away, nullptr, nullptr, nullptr, &dst, &srcRect, nullptr, COLORONCOLOR));
        RECTL empty{100, 100, 100, 300};
        EXPECT_TRUE(DrvStretchBltStub(so, src, nullptr, nullptr, nullptr, nullptr, nullptr, &empty, &srcRect, nullptr, COLORONCOLOR));
        EngUnlockSurface(src);
        EngDeleteSurface(bmp);
    });
    ASSERT_EQ(r.count(81), 1u);
    for (const auto& rec : r.drawn)
        if (rec.type == 81) {
            const auto& s = r.stream;
            EXPECT_EQ(s.u32(rec.offset + 24), 300u);
            EXPECT_EQ(s.u32(rec.offset + 28), 100u);
            EXPECT_EQ(s.u32(rec.offset + 40), 2u);  // the right half of the source
            EXPECT_EQ(s.u32(rec.offset + 44), 2u);
            EXPECT_EQ(s.u32(rec.offset + 76), 200u);
            EXPECT_EQ(s.u32(rec.offset + 80), 200u);
            EXPECT_EQ(s.u32(rec.offset + 72), 0xCCu);
        }
    EXPECT_EQ(r.count(21), 1u);  // the stretch mode changed once
    // An 8-bit source marks the page as indexed.
    EXPECT_EQ(r.stream.pages[0].flags & PC_INDEXED, PC_INDEXED);
}

TEST_F(QemfScript, PatternBrushOf24BitPixelsInBlueGreenRedRows) {
    std::vector<BYTE> pat(16 * 5, 0);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 5; ++x) {
            pat[y * 16 + 3 * x] = 0x30;      // blue
            pat[y * 16 + 3 * x + 1] = 0x20;  // green
            pat[y * 16 + 3 * x + 2] = 0x10;  // red
        }
    auto r = run([&](SURFOBJ* so, PDEV*) {
        HBITMAP p = EngCreateBitmap(SIZEL{5, 5}, 16, BMF_24BPP, BMF_TOPDOWN, pat.data());
        SURFOBJ* ps = EngLockSurface(p);
        EngBrush b;
        // A non-solid pattern brush whose realize hook is the driver's stub, so the driver builds
        // the brush from patternSurface when it is first used.
        b.iSolidColor = BRUSH_NOT_SOLID;
        b.kind = engdraw::BrushKind::Pattern;
        b.realize = &DrvRealizeBrushStub;
        b.target = so;
        b.patternSurface = ps;
        b.realizeHatch = 6;
        EngPath path;
        square(path);
        EXPECT_TRUE(DrvFillPathStub(so, &path, nullptr, &b, nullptr, 0x0D0D, FP_ALTERNATEMODE));
        EXPECT_TRUE(DrvFillPathStub(so, &path, nullptr, &b, nullptr, 0x0D0D, FP_ALTERNATEMODE));
        EngUnlockSurface(ps);
        EngDeleteSurface(p);
    });
    ASSERT_EQ(r.count(94), 1u);  // cached by its stamp
    for (const auto& rec : r.drawn)
        if (rec.type == 94) {
            const auto& s = r.stream;
            // The pattern record puts the header at 32, 44 bytes long, and the bits right after it
            // at 76: 5 rows of 16 bytes is 80.
            EXPECT_EQ(s.u32(rec.offset + 16), 32u);
            EXPECT_EQ(s.u32(rec.offset + 20), 44u);
            EXPECT_EQ(s.u32(rec.offset + 24), 76u);
            EXPECT_EQ(s.u32(rec.offset + 28), 80u);  // rows of 16 bytes
            EXPECT_EQ(static_cast<int32_t>(s.u32(rec.offset + 32 + 8)), -5);
            size_t bits = rec.offset + 76;
            EXPECT_EQ(s.bytes[bits], 0x30);
            EXPECT_EQ(s.bytes[bits + 1], 0x20);
            EXPECT_EQ(s.bytes[bits + 2], 0x10);
            EXPECT_EQ(s.bytes[bits + 16], 0x30);
        }
    // The 24-bit pattern marks the page truecolor as well as graphics.
    EXPECT_EQ(r.stream.pages[0].flags, PC_GRAY | PC_COLOR | PC_TRUECOLOR | PC_GRAPHICS);
}

TEST_F(QemfScript, HatchBrushAndGeometricPen) {
    auto r = run([](SURFOBJ* so, PDEV*) {
        ColourFormat two;
        two.bpp = 1;
        two.palette = {0xFFFFFF, 0x0000FF};  // background white, foreground red
        ColourFormat dev;
        dev.bpp = 24;
        dev.rgbOrder = true;
        // The hatch's two colours come through this translation: index 0 is the white background,
        // index 1 the red foreground that the brush record carries.
        EngXlate hatchColours(two, dev);
        EngBrush hatch;
        hatch.iSolidColor = BRUSH_NOT_SOLID;
        hatch.kind = engdraw::BrushKind::Hatch;
        hatch.realize = &DrvRealizeBrushStub;
        hatch.target = so;
        hatch.patternXlate = &hatchColours;
        hatch.realizeHatch = HS_CROSS;
        EngPath path;
        square(path);
        EXPECT_TRUE(DrvFillPathStub(so, &path, nullptr, &hatch, nullptr, 0x0D0D, FP_ALTERNATEMODE));
        EngBrush black;
        black.iSolidColor = 0;
        LINEATTRS la{};
        la.fl = LA_GEOMETRIC;
        la.iJoin = JOIN_MITER;
        la.iEndCap = ENDCAP_BUTT;
        la.elWidth.e = 5.0f;
        la.eMiterLimit = 4.0f;
        // A geometric pen 5 wide with miter joins, butt caps and miter limit 4; stroking twice
        // with it writes one pen.
        EXPECT_TRUE(DrvStrokePathStub(so, &path, nullptr, nullptr, &black, nullptr, &la, 0x0D0D));
        EXPECT_TRUE(DrvStrokePathStub(so, &path, nullptr, nullptr, &black, nullptr, &la, 0x0D0D));
    });
    ASSERT_EQ(r.count(95), 1u);  // the same geometric pen again writes nothing
    EXPECT_EQ(r.count(58), 1u);  // the miter limit changed once
    for (const auto& rec : r.drawn) {
        const auto& s = r.stream;
        if (rec.type == 39) {
            EXPECT_EQ(s.u32(rec.offset + 12), 2u);         // hatched
            EXPECT_EQ(s.u32(rec.offset + 16), 0x0000FFu);  // foreground
            EXPECT_EQ(s.u32(rec.offset + 20), HS_CROSS);
        }
        if (rec.type == 95) {
            EXPECT_EQ(rec.size, 56u);
            // The pen style word combines the GDI geometric, miter-join and flat-cap flags.
            EXPECT_EQ(s.u32(rec.offset + 28), 0x10000u | 0x2000u | 0x200u);
            EXPECT_EQ(s.u32(rec.offset + 32), 5u);
        }
    }
}

TEST(QemfGeometry, IHipot) {
    EXPECT_EQ(iHipot(3, 4), 5);
    EXPECT_EQ(iHipot(-3, 4), 5);
    // iHipot rounds up: 3 and 4 give exactly 5, and the sign of an argument does not change the
    // result.
    EXPECT_EQ(iHipot(1, 1), 2);  // the smallest n with n * n >= 2
    EXPECT_EQ(iHipot(0, 0), 0);
    EXPECT_EQ(iHipot(10, 0), 10);
    RECTL a{0, 0, 10, 10};
    // UtilIntersectRect clips a in place: {0, 0, 10, 10} with {5, -5, 20, 8} leaves {5, 0, 10, 8}.
    UtilIntersectRect(a, RECTL{5, -5, 20, 8});
    EXPECT_EQ(a.left, 5);
    EXPECT_EQ(a.top, 0);
    EXPECT_EQ(a.right, 10);
    EXPECT_EQ(a.bottom, 8);
}

#include <cmath>

#include "platform/base/wstr.h"
#include "platform/engine/draw/fonts.h"

namespace {
// A font with a glyph string laid out in it, plus the font's family name as the driver reads it
// from the font metrics.
struct Text {
    std::unique_ptr<engdraw::EngFont> font;
    engdraw::EngStr str;
    std::u16string family;
};
// Builds a 50-unit Arial font and places each character's glyph on y 200, starting at x 100 and
// stepping by the glyph advance rounded to a whole unit. If no font is made, it returns with a
// null font and no glyphs.
Text makeText(const std::u16string& s) {
    Text t;
    LOGFONTW lf{};
    lf.lfHeight = -50;
    wcsCopyBounded(lf.lfFaceName, LF_FACESIZE, u"Arial");
    t.font = engdraw::createFont(lf, 50);
    if (!t.font) return t;
    t.font->iUniq = engdraw::nextUniq();
    t.str.text = s;
    LONG x = 100;
    for (char16_t c : s) {
        HGLYPH g = t.font->glyphIndex(c);
        t.str.glyphs.push_back(GLYPHPOS{g, nullptr, POINTL{x, 200}});
        x += static_cast<LONG>(std::lround(t.font->advance(g).x));
    }
    t.str.sync();
    IFIMETRICS* ifi = FONTOBJ_pifi(t.font.get());
    const BYTE* base = reinterpret_cast<const BYTE*>(ifi);
    // The family name lies dpwszFamilyName bytes into the metrics as little-endian UTF-16, read up
    // to the first zero character.
    for (LONG o = ifi->dpwszFamilyName; base[o] || base[o + 1]; o += 2) t.family.push_back(static_cast<char16_t>(base[o] | base[o + 1] << 8));
    return t;
}
}  // namespace

TEST_F(QemfScript, TextInAListedFaceStaysTextOtherFacesBecomeOutlines) {
    // Probes once so that the test is skipped on systems where no outline font can be made.
    Text probe = makeText(u"Hi!");
    if (!probe.font) GTEST_SKIP() << "no installed outline font";
    for (bool listed : {true, false}) {
        auto r = run([&](SURFOBJ* so, PDEV*) {
            Text t = makeText(u"Hi!");
            if (listed) {
                // The face list is 64 bytes, room for 32 UTF-16 characters; after its first letter
                // the family name is written in ASCII capitals, so the list differs in case from
                // the font's own name.
                std::vector<BYTE> list(64, 0);
                for (size_t i = 0; i < t.family.size() && i < 32; ++i) {
                    char16_t c = static_cast<char16_t>(i == 0 ? t.family[i] : (t.family[i] >= u'a' && t.family[i] <= u'z' ? t.family[i] - 32 : t.family[i]));
                    list[2 * i] = static_cast<BYTE>(c);
                    list[2 * i + 1] = static_cast<BYTE>(c >> 8);
                }
                EXPECT_EQ(DrvEscapeStub(so, 0x7FFFFFF9, 64, list.data(), 0, nullptr), 1u);
            }
            EngBrush blue;
            blue.iSolidColor = 0xFF0000;
            // The underline is passed as a rectangle list ended by an all-zero rectangle.
            RECTL underline[2] = {{100, 210, 160, 213}, {0, 0, 0, 0}};
            EXPECT_TRUE(DrvTextOutStub(so, &t.str, t.font.get(), nullptr, underline, nullptr, &blue, nullptr, nullptr, 0x0D0D));
        });
        if (listed) {
            EXPECT_EQ(r.count(82), 1u);
            ASSERT_EQ(r.count(84), 1u);
            EXPECT_EQ(r.count(62), 0u);
            for (const auto& rec : r.drawn) {
                const auto& s = r.stream;
                if (rec.type == 84) {
                    EXPECT_EQ(rec.size, 76u + 6u * 3u);  // odd counts are not padded
                    EXPECT_EQ(s.u32(rec.offset + 44), 3u);
                    EXPECT_EQ(s.u16(rec.offset + 76), u'H');
                    // The three characters take 6 bytes from 76, followed by one advance word per
                    // character; the first advance is positive and the last is 0.
                    EXPECT_EQ(s.u32(rec.offset + 76 + 6 + 8), 0u);  // no advance after the last character
                    EXPECT_GT(s.u32(rec.offset + 76 + 6), 0u);
                }
                if (rec.type == 82) {
                    EXPECT_EQ(rec.size, 332u);
                    // The font record keeps the logical height of -50 it was created with.
                    EXPECT_EQ(static_cast<int32_t>(s.u32(rec.offset + 12)), -50);
                    EXPECT_EQ(s.bytes[rec.offset + 12 + 24], 3);
                    EXPECT_EQ(s.bytes[rec.offset + 12 + 25], 2);
                    EXPECT_EQ(s.bytes[rec.offset + 12 + 26], 1);
                }
                if (rec.type == 24) {
                    // The text colour record carries the brush's 0xFF0000.
                    EXPECT_EQ(s.u32(rec.offset + 8), 0xFF0000u);
                }
            }
        } else {
            EXPECT_EQ(r.count(84), 0u);
            EXPECT_EQ(r.count(82), 0u);
            EXPECT_EQ(r.count(62), 3u);  // one filled outline per glyph
        }
        EXPECT_EQ(r.count(108), 1u);  // the underline
        EXPECT_EQ(r.stream.pages[0].flags & PC_TEXT, PC_TEXT);
    }
}
