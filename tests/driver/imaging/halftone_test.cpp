/*
 * Tests the halftoning routines one by one: the plane layout per configuration and bit depth, the
 * ordered-dither matrices through MatrixHalftone, MonoNoHalftone, and the error-diffusion pieces
 * (weight sets, spreadError, applyColor, ErrDiffHalftone). The last test compares both halftoners
 * against a smooth two-dimensional field by block averages. LineRig builds one line's HalftoneLine
 * over a nine-plane buffer with an identity tone table. The colour functions from levels.h take
 * their ink levels from the global g_levels, which each test sets before halftoning. Tests change
 * rasterLine, first and last on the rig and call clear before each line.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "driver/imaging/halftone.h"
#include "tests/driver/imaging/levels.h"

namespace {

// Pixels are packed most significant bit first. Pixel 13 is byte 1 with mask 0x80 >> 5 = 0x04.
bool bit(const BYTE* plane, LONG x) { return plane[x / 8] & (0x80 >> (x % 8)); }

// One line's worth of planes and the arguments around them.
struct LineRig {
    // 600 bytes per plane hold 4800 pixels at one bit each.
    static constexpr ULONG P = 600;
    std::vector<BYTE> buffer = std::vector<BYTE>(9 * P);
    std::vector<BYTE> rgb;
    ColorPixel pixel{};
    BYTE tone[256];
    HalftoneLine h{};
    // The RGB bytes 1, 2, 3 are non-white, so every pixel reaches the colour function. fixedLevels
    // ignores them and writes g_levels.
    LineRig(int config, int bpp, LONG width, PixelFunction fn) : rgb(3 * width, 0) {
        for (int i = 0; i < 256; ++i) tone[i] = static_cast<BYTE>(i);
        for (LONG x = 0; x < width; ++x) rgb[3 * x] = 1, rgb[3 * x + 1] = 2, rgb[3 * x + 2] = 3;
        h.line = rgb.data();
        h.planes = planePointers(buffer.data(), P, config, bpp);
        h.first = 0;
        h.last = width - 1;
        h.width = width;
        h.configuration = config;
        h.toneTable = tone;
        h.colorFunction = fn;
        h.pixel = &pixel;
        h.identityTone = true;
        h.printModeCode = 2;
        h.bitsPerPixel = bpp;
    }
    // Zeroes all planes and resets the pixel, so no dot or remembered colour survives from the
    // previous call.
    void clear() {
        std::fill(buffer.begin(), buffer.end(), 0);
        pixel = ColorPixel{};
    }
    // Null for an ink the configuration has no plane for.
    BYTE* plane(PlaneInk ink) { return h.planes.plane[ink]; }
};

}  // namespace

TEST(PlaneLayout, OrderPerConfigurationAndBitsPerPixel) {
    using V = std::vector<int>;
    // Inverts planePosition: entry p holds the ink at plane position p. A position no ink claims
    // would stay -1.
    auto order = [](int config, int bpp) {
        V v(planeCount(config, bpp), -1);
        for (int i = 0; i < PLANE_INK_COUNT; ++i) {
            int p = planePosition(config, bpp, static_cast<PlaneInk>(i));
            if (p >= 0) v[p] = i;
        }
        return v;
    };
    const int C = PLANE_CYAN, M = PLANE_MAGENTA, Y = PLANE_YELLOW, K = PLANE_BLACK, LC = PLANE_LIGHT_CYAN,
              LM = PLANE_LIGHT_MAGENTA, C2 = PLANE_CYAN2, M2 = PLANE_MAGENTA2, Y2 = PLANE_YELLOW2;
    EXPECT_EQ(order(1, 1), (V{K}));
    EXPECT_EQ(order(1, 2), (V{K}));
    EXPECT_EQ(order(3, 1), (V{C, M, Y}));
    // At 2 bits each colour's second plane follows its first. Black keeps a single plane, even in
    // configuration 1.
    EXPECT_EQ(order(3, 2), (V{C, C2, M, M2, Y, Y2}));
    EXPECT_EQ(order(4, 1), (V{C, M, Y, K}));
    EXPECT_EQ(order(4, 2), (V{C, C2, M, M2, Y, Y2, K}));
    EXPECT_EQ(order(6, 1), (V{C, M, Y, LC, LM, K}));
    EXPECT_EQ(order(6, 2), (V{C, C2, M, M2, Y, Y2, LC, LM, K}));
    // Error runs are numbered per ink, not per plane: configuration 6 black is run 5, while its
    // plane is at position 5 at 1 bpp and 8 at 2 bpp. An absent ink gives -1.
    EXPECT_EQ(errorRunPosition(6, PLANE_BLACK), 5);
    EXPECT_EQ(errorRunPosition(6, PLANE_LIGHT_CYAN), 3);
    EXPECT_EQ(errorRunPosition(3, PLANE_BLACK), -1);
}

TEST(Matrix, TileValues) {
    const int row0[16] = {0, 192, 48, 240, 12, 204, 60, 252, 3, 195, 51, 243, 15, 207, 63, 254};
    for (int c = 0; c < 16; ++c) EXPECT_EQ(matrixThreshold(CyanMatrix3, 0, c), row0[c]);
    const int row1[4] = {128, 64, 176, 112};
    for (int c = 0; c < 4; ++c) EXPECT_EQ(matrixThreshold(BlackMatrix4, 1, c), row1[c]);
    // Every matrix from CyanMatrix3 to YellowMatrix is the same 16 x 16 tile repeated over 128 x
    // 128 cells, or 64 x 64 for YellowMatrix.
    for (int m = CyanMatrix3; m <= YellowMatrix; ++m) {
        int size = m == YellowMatrix ? 64 : 128;
        for (int r = 0; r < size; ++r)
            for (int c = 0; c < size; ++c)
                ASSERT_EQ(matrixThreshold(static_cast<MatrixId>(m), r, c), matrixThreshold(CyanMatrix3, r % 16, c % 16));
    }
    // 254 values appear once and 254 appears twice, filling the 256 cells. 255 never appears.
    int histogram[256] = {};
    for (int r = 0; r < 16; ++r)
        for (int c = 0; c < 16; ++c) ++histogram[matrixThreshold(YellowMatrix, r, c)];
    for (int v = 0; v < 254; ++v) EXPECT_EQ(histogram[v], 1) << v;
    EXPECT_EQ(histogram[254], 2);
    EXPECT_EQ(histogram[255], 0);
}

// Over one 16 x 16 tile, level v prints v dots, and every dot printed at a level stays printed at
// each higher one. Level 254 marks the 254 cells below threshold 254. Level 255 marks all 256,
// since no cell holds 255.
TEST(Matrix, DotsPerTileEqualTheLevelAndNest) {
    for (int config : {1, 3, 4, 6}) {
        LineRig rig(config, 1, 16, fixedLevels);
        std::vector<std::vector<bool>> previous;
        for (int v = 0; v <= 255; ++v) {
            g_levels = {BYTE(v), BYTE(v), BYTE(v), BYTE(v), BYTE(v), BYTE(v)};
            std::vector<std::vector<bool>> dots(PLANE_INK_COUNT, std::vector<bool>(256));
            int count[PLANE_INK_COUNT] = {};
            for (int line = 0; line < 16; ++line) {
                rig.clear();
                rig.h.rasterLine = line;
                MatrixHalftone(rig.h);
                for (int ink = 0; ink < PLANE_INK_COUNT; ++ink)
                    if (rig.plane(PlaneInk(ink)))
                        for (int x = 0; x < 16; ++x)
                            if (bit(rig.plane(PlaneInk(ink)), x)) dots[ink][line * 16 + x] = true, ++count[ink];
            }
            for (int ink = 0; ink < PLANE_INK_COUNT; ++ink) {
                if (!rig.plane(PlaneInk(ink))) continue;
                EXPECT_EQ(count[ink], v == 255 ? 256 : v) << "config " << config << " ink " << ink << " level " << v;
                // previous is empty only at level 0, which has nothing to nest into.
                if (!previous.empty())
                    for (int i = 0; i < 256; ++i)
                        if (previous[ink][i]) { ASSERT_TRUE(dots[ink][i]) << "nesting " << v; }
            }
            previous = dots;
        }
    }
}

// At 2 bits a first-plane dot counts 1 and a second-plane dot counts 2, never both on one pixel. A
// tile then sums to twice the level.
TEST(Matrix, TwoBitLevelsSumToTwiceTheLevel) {
    LineRig rig(4, 2, 16, fixedLevels);
    for (int v = 0; v <= 255; ++v) {
        g_levels = {BYTE(v), BYTE(v), BYTE(v), 0, 0, 0};
        int sum[3] = {};
        for (int line = 0; line < 16; ++line) {
            rig.clear();
            rig.h.rasterLine = line;
            MatrixHalftone(rig.h);
            const PlaneInk first[3] = {PLANE_CYAN, PLANE_MAGENTA, PLANE_YELLOW};
            const PlaneInk second[3] = {PLANE_CYAN2, PLANE_MAGENTA2, PLANE_YELLOW2};
            for (int i = 0; i < 3; ++i)
                for (int x = 0; x < 16; ++x) {
                    bool a = bit(rig.plane(first[i]), x), b = bit(rig.plane(second[i]), x);
                    ASSERT_FALSE(a && b);
                    sum[i] += a ? 1 : (b ? 2 : 0);
                }
        }
        // (Level 255 prints level 1 in the two cells holding 254.)
        for (int i = 0; i < 3; ++i) EXPECT_EQ(sum[i], 2 * v) << v;
    }
}

// With print mode code 4 at 1 bit, full black marks only the cells below threshold 64: 64 of the
// tile's 256 cells, a quarter coverage.
TEST(Matrix, PrintModeCode4ScalesOneBitThresholds) {
    LineRig rig(4, 1, 128, fixedLevels);
    rig.h.printModeCode = 4;
    g_levels = {0, 0, 0, 255, 0, 0};
    for (int line = 0; line < 16; ++line) {
        rig.clear();
        rig.h.rasterLine = line;
        MatrixHalftone(rig.h);
        for (int x = 0; x < 128; ++x)
            EXPECT_EQ(bit(rig.plane(PLANE_BLACK), x), matrixThreshold(BlackMatrix4, line, x) < 64) << line << "," << x;
    }
}

TEST(Matrix, PixelLoopCallsTheColourFunctionOnlyOnChanges) {
    LineRig rig(3, 1, 40, fixedLevels);
    g_levels = {255, 0, 0, 0, 0, 0};
    // white white A A B A white ... : raw values change 4 times after the leading white.
    for (LONG x = 0; x < 40; ++x) rig.rgb[3 * x] = rig.rgb[3 * x + 1] = rig.rgb[3 * x + 2] = 255;
    const BYTE A[3] = {10, 20, 30}, B[3] = {10, 20, 31};
    auto put = [&](LONG x, const BYTE* p) { std::copy(p, p + 3, rig.rgb.begin() + 3 * x); };
    put(2, A), put(3, A), put(4, B), put(5, A);
    rig.h.first = 0;
    rig.h.last = 20;
    // The counter is global, so it is zeroed right before the call it measures.
    g_colorCalls = 0;
    rig.clear();
    MatrixHalftone(rig.h);
    EXPECT_EQ(g_colorCalls, 4);  // A, B, A, then white again
    // A white line calls nothing and writes only zero bytes.
    for (LONG x = 0; x < 40; ++x) rig.rgb[3 * x] = rig.rgb[3 * x + 1] = rig.rgb[3 * x + 2] = 255;
    g_colorCalls = 0;
    rig.clear();
    MatrixHalftone(rig.h);
    EXPECT_EQ(g_colorCalls, 0);
    // Every byte of all nine planes, not only the planes the configuration uses.
    for (BYTE b : rig.buffer) EXPECT_EQ(b, 0);
    EXPECT_EQ(rig.plane(PLANE_BLACK), nullptr);  // configuration 3 has no black plane
}

// Pixels 5 to 19 span bytes 0 to 2 and end at bit 3 of byte 2. Bits outside the range must stay
// clear on both sides.
TEST(Matrix, RangeEndingMidByteStoresIt) {
    LineRig rig(1, 1, 64, fixedLevels);
    g_levels = {0, 0, 0, 255, 0, 0};
    rig.h.first = 5;
    rig.h.last = 19;
    rig.clear();
    MatrixHalftone(rig.h);
    for (LONG x = 0; x < 64; ++x) EXPECT_EQ(bit(rig.plane(PLANE_BLACK), x), x >= 5 && x <= 19) << x;
}

TEST(Mono, DotsForNonWhitePixels) {
    std::vector<BYTE> rgb(3 * 32, 255), plane(8, 0);
    rgb[3 * 13] = 254;
    // Pixel 13 alone has a byte below 255, so it is the only dot: byte 1, mask 0x04.
    MonoNoHalftone(rgb.data(), plane.data(), 0, 13, 13, 32);
    EXPECT_EQ(plane[1], 0x04);
    for (int i : {0, 2, 3}) EXPECT_EQ(plane[i], 0);
    std::fill(rgb.begin(), rgb.end(), 0);
    std::fill(plane.begin(), plane.end(), 0);
    // All-black pixels 3 to 17: bits 3 to 7 of byte 0 (0x1F), all of byte 1, and pixels 16 and 17
    // in byte 2 (0xC0).
    MonoNoHalftone(rgb.data(), plane.data(), 0, 3, 17, 32);
    EXPECT_EQ(plane[0], 0x1F);
    EXPECT_EQ(plane[1], 0xFF);
    EXPECT_EQ(plane[2], 0xC0);
    EXPECT_EQ(plane[3], 0);
}

TEST(ErrorDiffusion, WeightSetsCoverEveryLevelSymmetrically) {
    for (int v = 0; v < 256; ++v) {
        // Fewer than 12 weight sets, and level v and level 255 - v always share one.
        EXPECT_LT(errorWeightSet(v), 12) << v;
        EXPECT_EQ(errorWeightSet(v), errorWeightSet(255 - v)) << v;
    }
    // Set A at level 0: below q3, behind q3, ahead the rest.
    std::vector<int16_t> run(8, 0);
    // 160 / 8 = 20 stays below at x = 3, 20 goes behind to x = 2, and the remaining 120 goes ahead
    // to x = 4.
    spreadError(160, 0, ErrWalk{3, 8, true}, run.data());
    EXPECT_EQ(run[3], 20);
    EXPECT_EQ(run[2], 20);
    EXPECT_EQ(run[4], 120);
    // At the line's ends the missing neighbour's share stays on the pixel.
    std::fill(run.begin(), run.end(), 0);
    spreadError(160, 0, ErrWalk{0, 8, true}, run.data());
    // At x = 0 the behind share folds onto the pixel: 20 + 20 = 40.
    EXPECT_EQ(run[0], 40);
    EXPECT_EQ(run[1], 120);
    std::fill(run.begin(), run.end(), 0);
    spreadError(160, 0, ErrWalk{7, 8, true}, run.data());
    // At x = 7, the last pixel, the ahead share folds back: 20 + 120 = 140.
    EXPECT_EQ(run[7], 140);
    EXPECT_EQ(run[6], 20);
    // Shares are computed independently: set E is not conserving under rounding.
    std::fill(run.begin(), run.end(), 0);
    // Walking backwards, ahead is x = 2. Arithmetic shifts round -7 down: -1 + -1 = -2 at x = 3,
    // -2 + -1 = -3 at x = 4, and -7 - 2 * -2 = -3 at x = 2. They sum to -8, not -7.
    spreadError(-7, 20, ErrWalk{3, 8, false}, run.data());
    EXPECT_EQ(run[3], (-7 >> 3) + (-7 >> 4));
    EXPECT_EQ(run[4], (-7 >> 2) + (-7 >> 4));
    EXPECT_EQ(run[2], -7 - 2 * (-7 >> 2));
}

TEST(ErrorDiffusion, DecisionsOfOneInk) {
    std::vector<int16_t> run(8, 0);
    ErrWalk w{2, 8, true};
    // Arguments are level, walk position, error run, threshold, dot and bits per pixel. The result
    // is the number of dot units printed.
    EXPECT_EQ(applyColor(255, w, run.data(), 2048, 255, 1), 1);
    EXPECT_EQ(run[2], 0);  // 4080 - 4080 leaves nothing
    EXPECT_EQ(applyColor(255, w, run.data(), 2048, 512, 1), 1);
    EXPECT_NE(run[2], 0);  // 4080 - 8192 is spread
    std::fill(run.begin(), run.end(), 0);
    run[2] = 30000;
    EXPECT_EQ(applyColor(0, w, run.data(), 2048, 255, 1), 0);  // level 0 never prints
    std::fill(run.begin(), run.end(), 0);
    run[2] = 100;  // e = 100 + 16 * 100 = 1700: between threshold - 2048 and threshold
    EXPECT_EQ(applyColor(100, w, run.data(), 2048, 255, 2), 1);
    run[2] = 1000;
    // e = 1000 + 16 * 100 = 2600 reaches the 2048 threshold, so two units print.
    EXPECT_EQ(applyColor(100, w, run.data(), 2048, 255, 2), 2);
    // Errors saturate instead of wrapping.
    std::fill(run.begin(), run.end(), 0);
    // 32000 plus the new error would pass 32767. A positive run[3] shows the value clamped instead
    // of wrapping to negative.
    run[2] = 32000;
    run[3] = 32000;
    applyColor(200, w, run.data(), 30000, 255, 1);
    EXPECT_GT(run[3], 0);
}

namespace {

// Ink totals in sixteenths of a level, the unit applyColor compares in (level * 16).
struct Coverage {
    double added = 0, removed = 0;
};

// Flat fields through error diffusion: ink added versus ink removed.
Coverage flatField(int config, int bpp, int level, const ErrDiffValues& v, PlaneInk ink, LONG width, int lines) {
    LineRig rig(config, bpp, width, fixedLevels);
    g_levels = {BYTE(level), BYTE(level), BYTE(level), BYTE(level), BYTE(level), BYTE(level)};
    // One width-long run per error position, zeroed once and carried across all lines of the
    // field.
    std::vector<int16_t> runs(6 * width, 0);
    int16_t* r[6] = {};
    for (int i = 0; i < 6; ++i) {
        int pos = errorRunPosition(config, PlaneInk(i));
        if (pos >= 0) r[i] = runs.data() + pos * width;
    }
    // Cyan, magenta and yellow are the inks up to PLANE_YELLOW and use the colour dot. The others
    // use the black dot.
    bool colour = ink <= PLANE_YELLOW;
    int D = colour ? v.colourDot : v.blackDot;
    Coverage c;
    for (int line = 0; line < lines; ++line) {
        rig.clear();
        rig.h.rasterLine = line;
        ErrDiffHalftone(rig.h, r, v);
        for (LONG x = 0; x < width; ++x) {
            // A 1-bit dot removes 16 * D. At 2 bits a first-plane dot removes 16 * (D >> 1) and a
            // second-plane dot, found at ink + PLANE_CYAN2, removes 16 * D.
            if (bit(rig.plane(ink), x)) c.removed += 16.0 * (bpp == 2 ? (D >> 1) : D);
            if (colour && bpp == 2 && bit(rig.plane(PlaneInk(ink + PLANE_CYAN2)), x)) c.removed += 16.0 * D;
        }
        // Each pixel adds its level, so a conserving walk keeps removed / added near 1.
        c.added += 16.0 * level * width;
    }
    return c;
}

}  // namespace

TEST(ErrorDiffusion, KeepsInkTotalsOverFlatFields) {
    const ErrDiffValues v{2048, 255, 512};
    for (int bpp : {1, 2})
        for (int level : {32, 64, 128, 200, 255}) {
            // 1024 pixels by 192 lines for each level. Black is checked at 1 bit only.
            Coverage cyan = flatField(4, bpp, level, v, PLANE_CYAN, 1024, 192);
            EXPECT_NEAR(cyan.removed / cyan.added, 1.0, 0.01) << "cyan bpp " << bpp << " level " << level;
            if (bpp == 1) {
                Coverage black = flatField(4, bpp, level, v, PLANE_BLACK, 1024, 192);
                EXPECT_NEAR(black.removed / black.added, 1.0, 0.01) << "black level " << level;
            }
        }
}

TEST(ErrorDiffusion, SpanEndingMidByteAndSinglePixel) {
    for (int line : {1, 2}) {
        LineRig rig(1, 1, 64, fixedLevels);
        g_levels = {0, 0, 0, 255, 0, 0};
        std::vector<int16_t> runs(64, 0);
        int16_t* r[6] = {nullptr, nullptr, nullptr, runs.data(), nullptr, nullptr};
        rig.h.rasterLine = line;
        rig.h.first = 9;
        rig.h.last = 9;
        rig.clear();
        ErrDiffHalftone(rig.h, r, ErrDiffValues{2048, 255, 512});
        EXPECT_EQ(rig.plane(PLANE_BLACK)[1], 0x40) << line;
        for (int i = 0; i < 8; ++i)
            if (i != 1) { EXPECT_EQ(rig.plane(PLANE_BLACK)[i], 0) << line; }
    }
}

TEST(ReBlur, HalftonedPlanesMatchTheInkLevels) {
    // A smooth 2-D field: cyan from the red byte, yellow from the blue byte.
    const LONG W = 512;
    const int H = 256;
    auto field = [](LONG x, int y) {
        double fx = x / 511.0, fy = y / 255.0;
        // The field's ink level, 255 minus this byte, runs from 20 to 220 across x and y.
        return BYTE(255 - std::lround(20 + 200 * (0.6 * fx + 0.4 * fy)));
    };
    for (int method = 0; method < 2; ++method) {
        // inverseLevels makes cyan equal 255 minus red. Green and blue stay 255, so magenta and
        // yellow are zero, and any magenta dot fails.
        LineRig rig(3, 1, W, inverseLevels);
        std::vector<int16_t> runs(3 * W, 0);
        // Three error runs for cyan, magenta and yellow, kept across all 256 lines.
        int16_t* r[6] = {runs.data(), runs.data() + W, runs.data() + 2 * W, nullptr, nullptr, nullptr};
        std::vector<double> dots(W * H), level(W * H);
        for (int y = 0; y < H; ++y) {
            for (LONG x = 0; x < W; ++x) rig.rgb[3 * x] = field(x, y), rig.rgb[3 * x + 1] = 255, rig.rgb[3 * x + 2] = 255;
            rig.clear();
            rig.h.rasterLine = y;
            if (method == 0)
                MatrixHalftone(rig.h);
            else
                ErrDiffHalftone(rig.h, r, ErrDiffValues{2048, 255, 512});
            for (LONG x = 0; x < W; ++x) {
                dots[y * W + x] = bit(rig.plane(PLANE_CYAN), x) ? 255.0 : 0.0;
                level[y * W + x] = 255 - field(x, y);
                ASSERT_FALSE(bit(rig.plane(PLANE_MAGENTA), x));
            }
        }
        double worst = 0;
        // Averages over 32 x 32 blocks, skipping the outer ring of blocks, where diffusion starts
        // up at the edges. The worst block may miss its mean level by 3 percent of 255, about
        // 7.65.
        for (int by = 1; by < H / 32 - 1; ++by)
            for (LONG bx = 1; bx < W / 32 - 1; ++bx) {
                double a = 0, b = 0;
                for (int y = 0; y < 32; ++y)
                    for (int x = 0; x < 32; ++x) a += dots[(by * 32 + y) * W + bx * 32 + x], b += level[(by * 32 + y) * W + bx * 32 + x];
                worst = std::max(worst, std::fabs(a - b) / 1024.0);
            }
        EXPECT_LE(worst, 0.03 * 255) << (method == 0 ? "matrix" : "error diffusion");
    }
}
