// The engine's drawing functions against hand-computed pixels.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "platform/engine/draw.h"
#include "platform/engine/draw/engobjects.h"
#include "platform/engine/draw/fonts.h"

using namespace engdraw;

namespace {

// A bitmap surface over test memory, every pixel white to start with.
class Bitmap {
public:
    Bitmap(LONG cx, LONG cy, ULONG format) : cx_(cx), cy_(cy), format_(format) {
        row_ = bitmapRowBytes(format, cx);
        bits_.assign(static_cast<size_t>(row_) * cy, 0xFF);
        h_ = EngCreateBitmap(SIZEL{cx, cy}, row_, format, BMF_TOPDOWN, bits_.data());
        so_ = EngLockSurface(h_);
    }
    ~Bitmap() {
        EngUnlockSurface(so_);
        EngDeleteSurface(h_);
    }
    SURFOBJ* so() { return so_; }
    ULONG px(LONG x, LONG y) const {
        const BYTE* r = bits_.data() + static_cast<size_t>(row_) * y;
        if (format_ == BMF_1BPP) return (r[x / 8] >> (7 - x % 8)) & 1;
        if (format_ == BMF_8BPP) return r[x];
        if (format_ == BMF_16BPP) return r[2 * x] | (r[2 * x + 1] << 8);
        return r[3 * x] | (r[3 * x + 1] << 8) | (r[3 * x + 2] << 16);
    }
    void setPx(LONG x, LONG y, ULONG v) {
        BYTE* r = bits_.data() + static_cast<size_t>(row_) * y;
        if (format_ == BMF_1BPP) {
            if (v) r[x / 8] |= static_cast<BYTE>(0x80 >> (x % 8));
            else r[x / 8] &= static_cast<BYTE>(~(0x80 >> (x % 8)));
        } else if (format_ == BMF_8BPP) {
            r[x] = static_cast<BYTE>(v);
        } else if (format_ == BMF_16BPP) {
            r[2 * x] = static_cast<BYTE>(v);
            r[2 * x + 1] = static_cast<BYTE>(v >> 8);
        } else {
            r[3 * x] = static_cast<BYTE>(v);
            r[3 * x + 1] = static_cast<BYTE>(v >> 8);
            r[3 * x + 2] = static_cast<BYTE>(v >> 16);
        }
    }
    void fill(ULONG v) {
        for (LONG y = 0; y < cy_; ++y)
            for (LONG x = 0; x < cx_; ++x) setPx(x, y, v);
    }
    // One character per pixel of a one-bit bitmap: '#' black, '.' white.
    std::string rows(LONG x0, LONG y0, LONG x1, LONG y1) const {
        std::string s;
        for (LONG y = y0; y < y1; ++y) {
            for (LONG x = x0; x < x1; ++x) s += px(x, y) == (format_ == BMF_1BPP ? 0u : 0u) ? '#' : '.';
            s += '\n';
        }
        return s;
    }
    LONG cx_, cy_;

private:
    ULONG format_;
    LONG row_;
    std::vector<BYTE> bits_;
    HBITMAP h_;
    SURFOBJ* so_;
};

EngBrush* solid(EngBrush& b, ULONG colour) {
    b.kind = BrushKind::Solid;
    b.colour = colour;
    b.iSolidColor = colour;
    return &b;
}

POINTFIX fx(double x, double y) { return {static_cast<FIX>(x * 16), static_cast<FIX>(y * 16)}; }

std::unique_ptr<EngPath> polygon(std::initializer_list<std::pair<double, double>> pts) {
    auto p = std::make_unique<EngPath>();
    bool first = true;
    for (auto [x, y] : pts) {
        if (first) p->moveTo(fx(x, y));
        else {
            POINTFIX q = fx(x, y);
            p->lineTo(&q, 1);
        }
        first = false;
    }
    p->close();
    return p;
}

}  // namespace

TEST(EngineDraw, BitBltRopClassesOn24Bit) {
    // Pattern, source and destination values chosen so that every bit
    // combination occurs in the low byte: P=0xF0, S=0xCC, D=0xAA gives the
    // ROP code itself.
    struct Case {
        BYTE rop;
        const char* name;
    };
    const Case cases[] = {{0x00, "BLACKNESS"}, {0xFF, "WHITENESS"}, {0x55, "DSTINVERT"}, {0xCC, "SRCCOPY"},
                          {0x33, "NOTSRCCOPY"}, {0x66, "SRCINVERT"}, {0x88, "SRCAND"},   {0xF0, "PATCOPY"},
                          {0x5A, "PATINVERT"}, {0xB8, "PSDPxax"},     {0xE2, "DSPDxax"},  {0x1B, "general"}};
    for (const Case& c : cases) {
        Bitmap dst(4, 2, BMF_24BPP), src(4, 2, BMF_24BPP);
        dst.fill(0x1122AA);
        src.fill(0x3344CC);
        EngBrush brush;
        solid(brush, 0x5566F0);
        RECTL r{1, 0, 3, 2};
        POINTL sp{0, 0};
        ASSERT_TRUE(EngBitBlt(dst.so(), src.so(), nullptr, nullptr, nullptr, &r, &sp, nullptr, &brush, nullptr,
                              c.rop | (c.rop << 8)))
            << c.name;
        auto expect = [&](ULONG p, ULONG s, ULONG d) {
            ULONG out = 0;
            for (int bit = 0; bit < 24; ++bit) {
                int k = (((p >> bit) & 1) << 2) | (((s >> bit) & 1) << 1) | ((d >> bit) & 1);
                out |= ((c.rop >> k) & 1u) << bit;
            }
            return out;
        };
        EXPECT_EQ(dst.px(1, 0) & 0xFF, c.rop) << c.name;
        EXPECT_EQ(dst.px(2, 1), expect(0x5566F0, 0x3344CC, 0x1122AA)) << c.name;
        EXPECT_EQ(dst.px(0, 0), 0x1122AAu) << c.name;
        EXPECT_EQ(dst.px(3, 1), 0x1122AAu) << c.name;
    }
}

TEST(EngineDraw, MaskSelectsForegroundAndBackgroundRop) {
    Bitmap dst(8, 1, BMF_24BPP), src(8, 1, BMF_24BPP), mask(8, 1, BMF_1BPP);
    dst.fill(0x0000FF);
    src.fill(0x00FF00);
    mask.fill(0);
    mask.setPx(2, 0, 1);
    mask.setPx(5, 0, 1);
    RECTL r{0, 0, 8, 1};
    POINTL sp{0, 0}, mp{0, 0};
    // Foreground SRCCOPY where the mask is set, background keeps the destination.
    ASSERT_TRUE(EngBitBlt(dst.so(), src.so(), mask.so(), nullptr, nullptr, &r, &sp, &mp, nullptr, nullptr, 0xAACC));
    for (LONG x = 0; x < 8; ++x) EXPECT_EQ(dst.px(x, 0), (x == 2 || x == 5) ? 0x00FF00u : 0x0000FFu) << x;
}

TEST(EngineDraw, CopyBitsTranslatesIndexedAndDirectSources) {
    Bitmap src8(4, 1, BMF_8BPP), src16(2, 1, BMF_16BPP), dst(4, 2, BMF_24BPP), mono(4, 1, BMF_1BPP);
    for (LONG x = 0; x < 4; ++x) src8.setPx(x, 0, static_cast<ULONG>(x));
    ColourFormat pal8{8, false, {0x000000, 0x0000FF, 0x00FF00, 0xC0C0C0}};
    ColourFormat rgb24{24, true, {}};
    EngXlate toRgb(pal8, rgb24);
    RECTL r{0, 0, 4, 1};
    POINTL sp{0, 0};
    ASSERT_TRUE(EngCopyBits(dst.so(), src8.so(), nullptr, &toRgb, &r, &sp));
    EXPECT_EQ(dst.px(0, 0), 0x000000u);
    EXPECT_EQ(dst.px(1, 0), 0x0000FFu);
    EXPECT_EQ(dst.px(2, 0), 0x00FF00u);
    EXPECT_EQ(dst.px(3, 0), 0xC0C0C0u);
    // 16-bit 5-5-5: pure red 0x7C00 and a mid grey.
    src16.setPx(0, 0, 0x7C00);
    src16.setPx(1, 0, (16 << 10) | (16 << 5) | 16);
    EngXlate from16(ColourFormat{16, false, {}}, rgb24);
    RECTL r2{0, 1, 2, 2};
    ASSERT_TRUE(EngCopyBits(dst.so(), src16.so(), nullptr, &from16, &r2, &sp));
    EXPECT_EQ(dst.px(0, 1), 0x0000FFu);  // R, G, B bytes: red first
    EXPECT_EQ(dst.px(1, 1), 0x848484u);
    // To one bit: the nearer of black and white.
    EngXlate toMono(pal8, ColourFormat{1, false, {0x000000, 0xFFFFFF}});
    ASSERT_TRUE(EngCopyBits(mono.so(), src8.so(), nullptr, &toMono, &r, &sp));
    EXPECT_EQ(mono.px(0, 0), 0u);
    EXPECT_EQ(mono.px(1, 0), 0u);
    EXPECT_EQ(mono.px(2, 0), 1u);
    EXPECT_EQ(mono.px(3, 0), 1u);
    EXPECT_EQ(XLATEOBJ_iXlate(&toRgb, 3), 0xC0C0C0u);
    ULONG palOut[4] = {};
    EXPECT_EQ(XLATEOBJ_cGetPalette(&toRgb, XO_SRCPALETTE, 4, palOut), 4u);
    EXPECT_EQ(palOut[1], 0x0000FFu);
}

TEST(EngineDraw, StretchNearestMirroredAndHalftone) {
    Bitmap src(2, 2, BMF_24BPP), dst(4, 4, BMF_24BPP);
    src.setPx(0, 0, 0x000001);
    src.setPx(1, 0, 0x000002);
    src.setPx(0, 1, 0x000003);
    src.setPx(1, 1, 0x000004);
    RECTL d{0, 0, 4, 4}, s{0, 0, 2, 2};
    ASSERT_TRUE(EngStretchBlt(dst.so(), src.so(), nullptr, nullptr, nullptr, nullptr, nullptr, &d, &s, nullptr, COLORONCOLOR));
    EXPECT_EQ(dst.px(0, 0), 1u);
    EXPECT_EQ(dst.px(1, 1), 1u);
    EXPECT_EQ(dst.px(2, 0), 2u);
    EXPECT_EQ(dst.px(3, 3), 4u);
    EXPECT_EQ(dst.px(0, 2), 3u);
    // An inverted destination mirrors left to right.
    RECTL m{4, 0, 0, 4};
    ASSERT_TRUE(EngStretchBlt(dst.so(), src.so(), nullptr, nullptr, nullptr, nullptr, nullptr, &m, &s, nullptr, COLORONCOLOR));
    EXPECT_EQ(dst.px(0, 0), 2u);
    EXPECT_EQ(dst.px(3, 0), 1u);
    // Halftone shrinking averages: 4x4 of black and white halves -> grey.
    Bitmap big(4, 4, BMF_24BPP), small(2, 2, BMF_24BPP);
    for (LONG y = 0; y < 4; ++y)
        for (LONG x = 0; x < 4; ++x) big.setPx(x, y, (x + y) % 2 ? 0xFFFFFF : 0x000000);
    RECTL sd{0, 0, 2, 2}, ss{0, 0, 4, 4};
    ASSERT_TRUE(EngStretchBlt(small.so(), big.so(), nullptr, nullptr, nullptr, nullptr, nullptr, &sd, &ss, nullptr, HALFTONE));
    EXPECT_EQ(small.px(0, 0), 0x808080u);
    EXPECT_EQ(small.px(1, 1), 0x808080u);
    // Onto one bit a grey becomes a dither with both black and white dots.
    Bitmap grey(16, 16, BMF_24BPP), mono(16, 16, BMF_1BPP);
    grey.fill(0x808080);
    RECTL gd{0, 0, 16, 16};
    ASSERT_TRUE(EngStretchBlt(mono.so(), grey.so(), nullptr, nullptr, nullptr, nullptr, nullptr, &gd, &gd, nullptr, HALFTONE));
    int white = 0;
    for (LONG y = 0; y < 16; ++y)
        for (LONG x = 0; x < 16; ++x) white += static_cast<int>(mono.px(x, y));
    EXPECT_NEAR(white, 128, 8);
}

// A halftone stretch's pixel by its definition: each byte the rounded mean
// of that byte of the source pixels in the destination pixel's box (the
// destination rows and columns mapped onto the source in proportion,
// mirrored where the rectangles turn over), the pixel kept when the box
// holds none. Only for a stretch whose bytes keep their places.
ULONG halftoneByDefinition(const Bitmap& src, LONG scx, LONG scy, const RECTL& d, const RECTL& s, LONG x, LONG y, ULONG was) {
    const bool mirrorX = (d.right < d.left) != (s.right < s.left), mirrorY = (d.bottom < d.top) != (s.bottom < s.top);
    const RECTL D = ordered(d), S = ordered(s);
    const int64_t dw = D.right - D.left, dh = D.bottom - D.top, sw = S.right - S.left, sh = S.bottom - S.top;
    if (x < D.left || x >= D.right || y < D.top || y >= D.bottom || sw <= 0 || sh <= 0) return was;
    auto span = [](int64_t u, int64_t dn, int64_t sn, LONG s0, LONG limit, LONG& lo, LONG& hi) {
        lo = static_cast<LONG>(s0 + u * sn / dn);
        hi = std::max<LONG>(lo + 1, static_cast<LONG>(s0 + ((u + 1) * sn + dn - 1) / dn));
        lo = std::max<LONG>(lo, 0);
        hi = std::min(hi, limit);
    };
    int64_t u = x - D.left, v = y - D.top;
    if (mirrorX) u = dw - 1 - u;
    if (mirrorY) v = dh - 1 - v;
    LONG x0, x1, y0, y1;
    span(u, dw, sw, S.left, scx, x0, x1);
    span(v, dh, sh, S.top, scy, y0, y1);
    if (x0 >= x1 || y0 >= y1) return was;
    uint64_t sum[3] = {0, 0, 0}, n = 0;
    for (LONG sy = y0; sy < y1; ++sy)
        for (LONG sx = x0; sx < x1; ++sx, ++n)
            for (int c = 0; c < 3; ++c) sum[c] += (src.px(sx, sy) >> (8 * c)) & 0xFF;
    ULONG out = 0;
    for (int c = 0; c < 3; ++c) out |= static_cast<ULONG>((sum[c] + n / 2) / n) << (8 * c);
    return out;
}

// Stretches onto 24 bits (halftone and nearest pixel) write their pixels
// directly and repeat rows with the same source rows; onto 32 bits they take
// the general pixel road. Both must give the same colours for random pictures, sizes (up and
// down), mirrors and rectangles partly off either bitmap, with and without
// a 24-bit picture's colour translation (with it, the 24-bit road averages
// the picture's bytes); without it, a halftone pixel is the mean of its box
// by definition (among the sources some tall ones, whose boxes hold more
// rows than a 16-bit sum of bytes could add up).
TEST(EngineDraw, StretchOnto24BitsMatchesTheGeneralRoad) {
    std::mt19937 rng(11);
    auto pick = [&](int lo, int hi) { return static_cast<LONG>(std::uniform_int_distribution<int>(lo, hi)(rng)); };
    EngXlate fromDib(ColourFormat{24, false, {}}, ColourFormat{24, true, {}});
    for (int round = 0; round < 1200; ++round) {
        const ULONG mode = round < 600 ? HALFTONE : COLORONCOLOR;
        XLATEOBJ* xlate = round % 2 ? &fromDib : nullptr;
        const LONG scx = pick(1, 9), scy = round % 50 == 4 ? pick(300, 700) : pick(1, 9), dcx = pick(1, 23), dcy = pick(1, 23);
        Bitmap src(scx, scy, BMF_24BPP);
        for (LONG y = 0; y < scy; ++y)
            for (LONG x = 0; x < scx; ++x) src.setPx(x, y, (static_cast<ULONG>(rng()) & 0xFFFFFF) | (scy > 9 ? 0xF0F0F0 : 0));
        Bitmap d24(dcx, dcy, BMF_24BPP), before(dcx, dcy, BMF_24BPP);
        const LONG row32 = bitmapRowBytes(BMF_32BPP, dcx);
        std::vector<BYTE> bits32(static_cast<size_t>(row32) * dcy);
        for (LONG y = 0; y < dcy; ++y)
            for (LONG x = 0; x < dcx; ++x) {
                ULONG v = static_cast<ULONG>(rng()) & 0xFFFFFF;
                d24.setPx(x, y, v);
                before.setPx(x, y, v);
                std::memcpy(&bits32[static_cast<size_t>(row32) * y + 4 * x], &v, 4);
            }
        HBITMAP h32 = EngCreateBitmap(SIZEL{dcx, dcy}, row32, BMF_32BPP, BMF_TOPDOWN, bits32.data());
        SURFOBJ* so32 = EngLockSurface(h32);
        RECTL d{pick(-4, dcx), pick(-4, dcy), pick(-4, dcx + 4), pick(-4, dcy + 4)};
        RECTL s{pick(-2, scx), pick(-2, scy), pick(-2, scx + 2), pick(-2, scy + 2)};
        if (round % 3 == 0) s = RECTL{0, 0, scx, scy};
        if (scy > 9) {
            // The whole tall light source onto a row or two.
            s = RECTL{0, 0, scx, scy};
            d = RECTL{0, pick(0, dcy - 1), dcx, 0};
            d.bottom = d.top + pick(1, 2);
        }
        ASSERT_TRUE(EngStretchBlt(d24.so(), src.so(), nullptr, nullptr, xlate, nullptr, nullptr, &d, &s, nullptr, mode));
        ASSERT_TRUE(EngStretchBlt(so32, src.so(), nullptr, nullptr, xlate, nullptr, nullptr, &d, &s, nullptr, mode));
        for (LONG y = 0; y < dcy; ++y)
            for (LONG x = 0; x < dcx; ++x) {
                ULONG v = 0;
                std::memcpy(&v, &bits32[static_cast<size_t>(row32) * y + 4 * x], 4);
                ASSERT_EQ(d24.px(x, y), v & 0xFFFFFF) << "round " << round << " at " << x << "," << y;
                if (mode == HALFTONE && !xlate) {
                    ASSERT_EQ(d24.px(x, y), halftoneByDefinition(src, scx, scy, d, s, x, y, before.px(x, y)))
                        << "round " << round << " at " << x << "," << y;
                }
            }
        EngUnlockSurface(so32);
        EngDeleteSurface(h32);
    }
}

// Pictures shrunk a little (as the print tool fits a photo to the page),
// by half and by more, with boxes of one, two and more rows and columns,
// mirrored or not: onto 24 bits each pixel is the mean of its box by
// definition, and with a 24-bit picture's translation (the other byte
// order) the same as the general road gives onto 32 bits.
TEST(EngineDraw, HalftoneShrinkOfWidePicturesIsTheMeanOfEachBox) {
    auto turned = [](ULONG v, XLATEOBJ* x) { return x ? ((v & 0xFF) << 16) | (v & 0xFF00) | ((v >> 16) & 0xFF) : v; };
    std::mt19937 rng(7);
    EngXlate fromDib(ColourFormat{24, false, {}}, ColourFormat{24, true, {}});
    struct Size {
        LONG scx, scy, dcx, dcy;
    };
    const Size kSizes[] = {{170, 34, 160, 32}, {171, 21, 100, 20}, {255, 9, 254, 8},  {64, 40, 33, 21},
                           {64, 40, 33, 13},   {120, 12, 119, 12}, {90, 90, 45, 45}, {37, 5, 36, 5}};
    for (const Size& z : kSizes)
        for (int mirror = 0; mirror < 2; ++mirror)
            for (XLATEOBJ* xlate : {static_cast<XLATEOBJ*>(nullptr), static_cast<XLATEOBJ*>(&fromDib)}) {
                Bitmap src(z.scx, z.scy, BMF_24BPP);
                for (LONG y = 0; y < z.scy; ++y)
                    for (LONG x = 0; x < z.scx; ++x) src.setPx(x, y, static_cast<ULONG>(rng()) & 0xFFFFFF);
                Bitmap d24(z.dcx, z.dcy, BMF_24BPP), before(z.dcx, z.dcy, BMF_24BPP);
                const LONG row32 = bitmapRowBytes(BMF_32BPP, z.dcx);
                std::vector<BYTE> bits32(static_cast<size_t>(row32) * z.dcy);
                for (LONG y = 0; y < z.dcy; ++y)
                    for (LONG x = 0; x < z.dcx; ++x) {
                        const ULONG v = static_cast<ULONG>(rng()) & 0xFFFFFF;
                        d24.setPx(x, y, v);
                        before.setPx(x, y, v);
                        std::memcpy(&bits32[static_cast<size_t>(row32) * y + 4 * x], &v, 4);
                    }
                HBITMAP h32 = EngCreateBitmap(SIZEL{z.dcx, z.dcy}, row32, BMF_32BPP, BMF_TOPDOWN, bits32.data());
                SURFOBJ* so32 = EngLockSurface(h32);
                RECTL d = mirror ? RECTL{z.dcx, 0, 0, z.dcy} : RECTL{0, 0, z.dcx, z.dcy};
                RECTL s{0, 0, z.scx, z.scy};
                ASSERT_TRUE(EngStretchBlt(d24.so(), src.so(), nullptr, nullptr, xlate, nullptr, nullptr, &d, &s, nullptr, HALFTONE));
                ASSERT_TRUE(EngStretchBlt(so32, src.so(), nullptr, nullptr, xlate, nullptr, nullptr, &d, &s, nullptr, HALFTONE));
                for (LONG y = 0; y < z.dcy; ++y)
                    for (LONG x = 0; x < z.dcx; ++x) {
                        ULONG v = 0;
                        std::memcpy(&v, &bits32[static_cast<size_t>(row32) * y + 4 * x], 4);
                        ASSERT_EQ(d24.px(x, y), v & 0xFFFFFF) << z.scx << "x" << z.scy << " at " << x << "," << y;
                        // The translation turns the picture's byte order
                        // round: its means are those of the bytes, turned.
                        const ULONG mean = halftoneByDefinition(src, z.scx, z.scy, d, s, x, y, turned(before.px(x, y), xlate));
                        ASSERT_EQ(d24.px(x, y), turned(mean, xlate)) << z.scx << "x" << z.scy << " at " << x << "," << y;
                    }
                EngUnlockSurface(so32);
                EngDeleteSurface(h32);
            }
}

TEST(EngineDraw, ClipLimitsEveryDrawing) {
    Bitmap dst(10, 4, BMF_1BPP);
    EngClip clip;
    clip.setRects({RECTL{1, 0, 3, 4}, RECTL{6, 1, 8, 3}});
    EXPECT_EQ(clip.iDComplexity, DC_COMPLEX);
    EXPECT_NE(clip.iUniq, 0u);
    EngBrush black;
    solid(black, 0);
    RECTL all{0, 0, 10, 4};
    ASSERT_TRUE(EngBitBlt(dst.so(), nullptr, nullptr, &clip, nullptr, &all, nullptr, nullptr, &black, nullptr, 0xF0F0));
    EXPECT_EQ(dst.rows(0, 0, 10, 4), ".##.......\n"
                                     ".##...##..\n"
                                     ".##...##..\n"
                                     ".##.......\n");
    // Enumeration hands back the same rectangles.
    struct {
        ULONG c;
        RECTL r[4];
    } e{};
    EXPECT_EQ(CLIPOBJ_cEnumStart(&clip, TRUE, CT_RECTANGLES, CD_ANY, 0), 2u);
    EXPECT_FALSE(CLIPOBJ_bEnum(&clip, sizeof e, reinterpret_cast<ULONG*>(&e)));
    EXPECT_EQ(e.c, 2u);
    EXPECT_EQ(e.r[1].left, 6);
    PATHOBJ* outline = CLIPOBJ_ppoGetPath(&clip);
    ASSERT_NE(outline, nullptr);
    PATHDATA pd;
    PATHOBJ_vEnumStart(outline);
    EXPECT_TRUE(PATHOBJ_bEnum(outline, &pd));
    EXPECT_EQ(pd.flags, PD_BEGINSUBPATH | PD_ENDSUBPATH | PD_CLOSEFIGURE);
    EXPECT_EQ(pd.count, 4u);
    EXPECT_FALSE(PATHOBJ_bEnum(outline, &pd));
    EngDeletePath(outline);
}

TEST(EngineDraw, FillRulesAlternateAndWinding) {
    // Two nested squares drawn the same way round: alternate leaves the
    // inner one empty, winding fills it.
    auto path = std::make_unique<EngPath>();
    auto square = [&](double a, double b) {
        path->moveTo(fx(a, a));
        POINTFIX q[3] = {fx(b, a), fx(b, b), fx(a, b)};
        path->lineTo(q, 3);
        path->close();
    };
    square(0, 6);
    square(2, 4);
    EngBrush black;
    solid(black, 0);
    Bitmap alt(6, 6, BMF_1BPP), wind(6, 6, BMF_1BPP);
    ASSERT_TRUE(EngFillPath(alt.so(), path.get(), nullptr, &black, nullptr, 0x0D0D, FP_ALTERNATEMODE));
    ASSERT_TRUE(EngFillPath(wind.so(), path.get(), nullptr, &black, nullptr, 0x0D0D, FP_WINDINGMODE));
    EXPECT_EQ(alt.rows(0, 0, 6, 6), "######\n######\n##..##\n##..##\n######\n######\n");
    EXPECT_EQ(wind.rows(0, 0, 6, 6), "######\n######\n######\n######\n######\n######\n");
}

TEST(EngineDraw, BezierFillStaysInsideItsHull) {
    auto path = std::make_unique<EngPath>();
    path->moveTo(fx(0, 20));
    POINTFIX c[3] = {fx(0, 0), fx(20, 0), fx(20, 20)};
    path->bezierTo(c, 3);
    path->close();
    EngBrush black;
    solid(black, 0);
    Bitmap dst(24, 24, BMF_1BPP);
    ASSERT_TRUE(EngFillPath(dst.so(), path.get(), nullptr, &black, nullptr, 0x0D0D, FP_ALTERNATEMODE));
    // The curve's top is at y = 5 (three quarters of the way up): rows above
    // are empty, the centre of the base is filled, nothing right of x = 20.
    EXPECT_EQ(dst.px(10, 4), 1u);
    EXPECT_EQ(dst.px(10, 6), 0u);
    EXPECT_EQ(dst.px(10, 19), 0u);
    EXPECT_EQ(dst.px(1, 19), 0u);
    for (LONG y = 0; y < 24; ++y) EXPECT_EQ(dst.px(21, y), 1u);
    EXPECT_EQ(dst.px(10, 20), 1u);
}

TEST(EngineDraw, PenWidthsCapsAndJoins) {
    EngBrush black;
    solid(black, 0);
    auto line = polygon({{2, 5}, {12, 5}});
    line->subpaths()[0].closed = false;
    // Cosmetic: one pixel, the last pixel left out.
    {
        Bitmap dst(16, 10, BMF_1BPP);
        LINEATTRS la{};
        ASSERT_TRUE(EngStrokePath(dst.so(), line.get(), nullptr, nullptr, &black, nullptr, &la, 0x0D0D));
        EXPECT_EQ(dst.rows(0, 4, 16, 7), "................\n..##########....\n................\n");
    }
    struct Case {
        ULONG cap;
        const char* rows;
    };
    const Case cases[] = {
        {ENDCAP_BUTT, "................\n..##########....\n..##########....\n..##########....\n..##########....\n................\n"},
        {ENDCAP_SQUARE, "................\n##############..\n##############..\n##############..\n##############..\n................\n"},
    };
    for (const Case& c : cases) {
        Bitmap dst(16, 10, BMF_1BPP);
        LINEATTRS la{};
        la.fl = LA_GEOMETRIC;
        la.elWidth.e = 4.0f;
        la.iEndCap = c.cap;
        la.iJoin = JOIN_MITER;
        la.eMiterLimit = 10;
        ASSERT_TRUE(EngStrokePath(dst.so(), line.get(), nullptr, nullptr, &black, nullptr, &la, 0x0D0D));
        EXPECT_EQ(dst.rows(0, 2, 16, 8), c.rows) << c.cap;
    }
    // A right angle: a miter fills the outer corner square, a bevel cuts it.
    auto corner = polygon({{2, 10}, {10, 10}, {10, 2}});
    corner->subpaths()[0].closed = false;
    for (ULONG join : {JOIN_MITER, JOIN_BEVEL, JOIN_ROUND}) {
        Bitmap dst(16, 16, BMF_1BPP);
        LINEATTRS la{};
        la.fl = LA_GEOMETRIC;
        la.elWidth.e = 4.0f;
        la.iEndCap = ENDCAP_BUTT;
        la.iJoin = join;
        la.eMiterLimit = 10;
        ASSERT_TRUE(EngStrokePath(dst.so(), corner.get(), nullptr, nullptr, &black, nullptr, &la, 0x0D0D));
        EXPECT_EQ(dst.px(11, 11), join == JOIN_MITER ? 0u : 1u) << join;  // the outer corner pixel
        EXPECT_EQ(dst.px(9, 9), 0u) << join;
        EXPECT_EQ(dst.px(5, 11), 0u);
    }
}

TEST(EngineDraw, StyledCosmeticLines) {
    EngBrush black;
    solid(black, 0);
    auto line = polygon({{0, 0}, {12, 0}});
    line->subpaths()[0].closed = false;
    Bitmap dst(12, 2, BMF_1BPP);
    FLOAT_LONG style[2];
    style[0].l = 3;
    style[1].l = 1;
    LINEATTRS la{};
    la.fl = LA_STYLED;
    la.cstyle = 2;
    la.pstyle = style;
    ASSERT_TRUE(EngStrokePath(dst.so(), line.get(), nullptr, nullptr, &black, nullptr, &la, 0x0D0D));
    LINEATTRS alt{};
    alt.fl = LA_ALTERNATE;
    auto line2 = polygon({{0, 1}, {12, 1}});
    line2->subpaths()[0].closed = false;
    ASSERT_TRUE(EngStrokePath(dst.so(), line2.get(), nullptr, nullptr, &black, nullptr, &alt, 0x0D0D));
    EXPECT_EQ(dst.rows(0, 0, 12, 2), "###.###.###.\n#.#.#.#.#.#.\n");
}

TEST(EngineDraw, BrushPatternsHatchesAndDither) {
    RECTL r{0, 0, 8, 8};
    // A horizontal hatch: black line on row 3, background white; with the
    // background ROP a no-op the gaps keep the destination.
    {
        Bitmap dst(8, 8, BMF_24BPP);
        dst.fill(0x0000FF);
        EngBrush hatch;
        hatch.kind = BrushKind::Hatch;
        hatch.hatch = HS_HORIZONTAL;
        hatch.colour = 0x000000;
        hatch.background = 0xFFFFFF;
        hatch.iSolidColor = BRUSH_NOT_SOLID;
        ASSERT_TRUE(EngBitBlt(dst.so(), nullptr, nullptr, nullptr, nullptr, &r, nullptr, nullptr, &hatch, nullptr, 0xF0F0));
        EXPECT_EQ(dst.px(4, 3), 0u);
        EXPECT_EQ(dst.px(4, 2), 0xFFFFFFu);
        POINTL org{0, 2};
        dst.fill(0x0000FF);
        ASSERT_TRUE(EngBitBlt(dst.so(), nullptr, nullptr, nullptr, nullptr, &r, nullptr, nullptr, &hatch, &org, 0xAAF0));
        EXPECT_EQ(dst.px(4, 5), 0u);          // the origin moves the line down 2 rows
        EXPECT_EQ(dst.px(4, 3), 0x0000FFu);   // the gaps keep the destination
    }
    // A 2x2 pattern brush tiles from the origin.
    {
        Bitmap dst(4, 4, BMF_24BPP);
        EngBrush pat;
        pat.kind = BrushKind::Pattern;
        pat.patCx = 2;
        pat.patCy = 2;
        pat.patRgb = {0x000000, 0xFFFFFF, 0xFFFFFF, 0x000000};
        pat.iSolidColor = BRUSH_NOT_SOLID;
        RECTL q{0, 0, 4, 4};
        POINTL org{1, 0};
        ASSERT_TRUE(EngBitBlt(dst.so(), nullptr, nullptr, nullptr, nullptr, &q, nullptr, nullptr, &pat, &org, 0xF0F0));
        EXPECT_EQ(dst.px(1, 0), 0u);
        EXPECT_EQ(dst.px(0, 0), 0xFFFFFFu);
        EXPECT_EQ(dst.px(3, 2), 0u);
    }
    // A grey solid brush on one bit: the driver's dither when it gives one.
    {
        struct Dither {
            static ULONG checker(void*, ULONG, ULONG, ULONG* pul) {
                BYTE* b = reinterpret_cast<BYTE*>(pul);
                for (int y = 0; y < 32; ++y)
                    for (int i = 0; i < 4; ++i) b[y * 4 + i] = (y & 1) ? 0xAA : 0x55;
                return 1;
            }
            static ULONG refuse(void*, ULONG, ULONG, ULONG*) { return 2; }
        };
        Bitmap dst(32, 32, BMF_1BPP);
        EngBrush grey;
        solid(grey, 0x808080);
        grey.iSolidColor = BRUSH_NOT_SOLID;
        grey.dither = &Dither::checker;
        RECTL q{0, 0, 32, 32};
        ASSERT_TRUE(EngBitBlt(dst.so(), nullptr, nullptr, nullptr, nullptr, &q, nullptr, nullptr, &grey, nullptr, 0xF0F0));
        EXPECT_EQ(dst.rows(0, 0, 8, 2), "#.#.#.#.\n.#.#.#.#\n");
        // Refused: the engine's own ordered dither, about half the dots white.
        EngBrush grey2;
        solid(grey2, 0x808080);
        grey2.dither = &Dither::refuse;
        ASSERT_TRUE(EngBitBlt(dst.so(), nullptr, nullptr, nullptr, nullptr, &q, nullptr, nullptr, &grey2, nullptr, 0xF0F0));
        int white = 0;
        for (LONG y = 0; y < 32; ++y)
            for (LONG x = 0; x < 32; ++x) white += static_cast<int>(dst.px(x, y));
        EXPECT_NEAR(white, 512, 32);
    }
}

TEST(EngineDraw, BrushRealisationThroughTheDriver) {
    static int calls = 0;
    struct Driver {
        static BOOL realize(BRUSHOBJ* pbo, SURFOBJ*, SURFOBJ*, SURFOBJ*, XLATEOBJ*, ULONG iHatch) {
            ++calls;
            auto* p = static_cast<ULONG*>(BRUSHOBJ_pvAllocRbrush(pbo, 8));
            p[0] = iHatch;
            return TRUE;
        }
    };
    EngBrush b;
    b.kind = BrushKind::Hatch;
    b.hatch = HS_CROSS;
    b.realize = &Driver::realize;
    b.realizeHatch = HS_CROSS;
    void* first = BRUSHOBJ_pvGetRbrush(&b);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(static_cast<ULONG*>(first)[0], HS_CROSS);
    EXPECT_EQ(BRUSHOBJ_pvGetRbrush(&b), first);
    EXPECT_EQ(calls, 1);
}

TEST(EngineDraw, TextDrawsGlyphOutlines) {
    auto face = findFontFace(u"Arial", false, false);
    ASSERT_NE(face, nullptr) << "fonts-liberation2 must be installed";
    EXPECT_EQ(faceFamilyName(*face), u"Arial");
    LOGFONTW lf{};
    lf.lfHeight = -40;
    std::u16string name = u"Arial";
    std::copy(name.begin(), name.end(), lf.lfFaceName);
    auto font = createFont(lf, 0);
    ASSERT_NE(font, nullptr);
    IFIMETRICS* ifi = FONTOBJ_pifi(font.get());
    ASSERT_NE(ifi, nullptr);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(reinterpret_cast<BYTE*>(ifi) + ifi->dpwszFamilyName)), u"Arial");
    // The em vector through the font transform is the em height in pixels.
    POINTL em{0, ifi->fwdUnitsPerEm}, out{};
    ASSERT_TRUE(XFORMOBJ_bApplyXform(FONTOBJ_pxoGetXform(font.get()), XF_LTOL, 1, &em, &out));
    EXPECT_EQ(out.y, 40);

    // An "l" is a vertical bar from the baseline up about 29 pixels.
    EngStr str;
    str.text.assign(1, u'l');
    str.glyphs.push_back(GLYPHPOS{font->glyphIndex(U'l'), nullptr, POINTL{10, 50}});
    str.sync();
    Bitmap dst(40, 60, BMF_1BPP);
    EngBrush black;
    solid(black, 0);
    ASSERT_TRUE(EngTextOut(dst.so(), &str, font.get(), nullptr, nullptr, nullptr, &black, nullptr, nullptr, 0x0D0D));
    LONG inkTop = 60, inkBottom = -1, inkLeft = 40, inkRight = -1;
    for (LONG y = 0; y < 60; ++y)
        for (LONG x = 0; x < 40; ++x)
            if (dst.px(x, y) == 0) {
                inkTop = std::min(inkTop, y);
                inkBottom = std::max(inkBottom, y);
                inkLeft = std::min(inkLeft, x);
                inkRight = std::max(inkRight, x);
            }
    EXPECT_EQ(inkBottom, 49);
    EXPECT_NEAR(inkTop, 50 - 29, 2);
    EXPECT_GE(inkLeft, 10);
    EXPECT_LE(inkRight - inkLeft, 5);
    // The glyph's path through FONTOBJ_cGetGlyphs is one closed figure.
    HGLYPH hg = font->glyphIndex(U'l');
    PVOID pv = nullptr;
    ASSERT_EQ(FONTOBJ_cGetGlyphs(font.get(), FO_PATHOBJ, 1, &hg, &pv), 1u);
    PATHDATA pd;
    PATHOBJ* ppo = static_cast<GLYPHDATA*>(pv)->gdf.ppo;
    PATHOBJ_vEnumStart(ppo);
    PATHOBJ_bEnum(ppo, &pd);
    EXPECT_TRUE(pd.flags & PD_BEGINSUBPATH);
}

TEST(EngineDraw, FarAwayLinesCostOnlyTheirPixelsOnTheBitmap) {
    // 2^26 pixels long each way (the 28.4 limit is 2^27): only the 16
    // columns on the bitmap are walked, and a dashed wide line this long is
    // drawn solid.
    EngBrush black;
    solid(black, 0);
    auto line = polygon({{-67108864.0, 2}, {67108863.0, 2}});
    line->subpaths()[0].closed = false;
    Bitmap dst(16, 8, BMF_1BPP);
    FLOAT_LONG style[2];
    style[0].l = 1;
    style[1].l = 1;
    LINEATTRS la{};
    la.fl = LA_STYLED;
    la.cstyle = 2;
    la.pstyle = style;
    ASSERT_TRUE(EngStrokePath(dst.so(), line.get(), nullptr, nullptr, &black, nullptr, &la, 0x0D0D));
    EXPECT_EQ(dst.rows(0, 2, 16, 3), "#.#.#.#.#.#.#.#.\n");
    auto wide = polygon({{-67108864.0, 5}, {67108863.0, 5}});
    wide->subpaths()[0].closed = false;
    LINEATTRS g{};
    g.fl = LA_GEOMETRIC | LA_STYLED;
    g.elWidth.e = 2;
    g.iEndCap = ENDCAP_BUTT;
    FLOAT_LONG dash[2];
    dash[0].e = 1;
    dash[1].e = 1;
    g.cstyle = 2;
    g.pstyle = dash;
    ASSERT_TRUE(EngStrokePath(dst.so(), wide.get(), nullptr, nullptr, &black, nullptr, &g, 0x0D0D));
    EXPECT_EQ(dst.rows(0, 4, 16, 6), "################\n################\n");
}
