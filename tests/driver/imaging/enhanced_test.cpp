/*
 * Tests a two-pass error-diffusion halftoner and the code that turns RGB lines into its per-ink
 * level planes. The first group starts and ends pages through qvHalftoneStartPage and
 * qvHalftoneEndPage and checks which ink sets, modes and types are accepted, and how many pool
 * blocks and bytes each page holds. The middle group drives qvHalftoneConvert through the Rig
 * fixture and checks dot rates, the shared random index, clipping, and a bit-for-bit match against
 * RefModule and refConvert. The last group checks that EnErrDiffLevels writes the same planes,
 * colour pixel and cache contents as the run-by-run layout and the per-pixel loop.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "driver/imaging/colorcache.h"
#include "driver/imaging/colorconvert.h"
#include "driver/imaging/colorfunc.h"
#include "driver/imaging/enhanced.h"
#include "driver/imaging/pixelrow.h"
#include "driver/imaging/tags.h"
#include "tests/driver/imaging/levels.h"

namespace {

constexpr int16_t kWidth = 19200;
// Output planes hold one bit per pixel, so a 19200-pixel line takes 2400 bytes per plane.
constexpr ULONG kPlane = kWidth / 8;

// Pixel x sits in byte x / 8, with the most significant bit first; for example, x = 10 tests bit
// 0x20 of byte 1.
bool bit(const BYTE* plane, LONG x) { return plane[x / 8] & (0x80 >> (x % 8)); }

// Holds one page started with mode 0 and type 4 for the given ink set. Input is six planes of one
// byte per pixel, each kWidth bytes apart, and output is six bit planes, each kPlane bytes apart.
// The destructor ends the page even when the start failed and m is null.
struct Rig {
    HalftoneModule* m;
    std::vector<BYTE> in = std::vector<BYTE>(6 * kWidth, 0);
    std::vector<BYTE> out = std::vector<BYTE>(6 * kPlane, 0);
    explicit Rig(uint32_t inkSet) : m(qvHalftoneStartPage(inkSet, 0, kWidth, 1, 4, nullptr)) {}
    ~Rig() { qvHalftoneEndPage(m); }
    // Sets pixels first through first + count - 1 of input plane ink to level v; the bounds are
    // not checked.
    void level(int ink, LONG first, LONG count, BYTE v) {
        for (LONG x = first; x < first + count; ++x) in[ink * kWidth + x] = v;
    }
};

}  // namespace

TEST(EnhancedModule, InitValidationAndBuffers) {
    struct Case {
        uint32_t inkSet, mode, type;
        bool ok;
        int buffers;
    } cases[] = {{0, 0, 4, true, 1}, {2, 0, 4, true, 4}, {3, 0, 4, true, 6}, {1, 0, 4, true, 3},
                 {2, 0, 1, false, 0}, {2, 0, 2, false, 0}, {2, 5, 4, false, 0}, {3, 7, 9, false, 0},
                 {2, 7, 9, true, 0},  {3, 1, 4, true, 6}};
    for (const Case& c : cases) {
        HalftoneModule* m = qvHalftoneStartPage(c.inkSet, c.mode, kWidth, 1, c.type, nullptr);
        EXPECT_EQ(m != nullptr, c.ok) << c.inkSet << " " << c.mode << " " << c.type;
        if (m) {
            // The module itself is one block, and each further block is one error buffer.
            EXPECT_EQ(engine::liveBlocks(kHalftonePoolTag), 1u + c.buffers);
            EXPECT_EQ(m->kind, 4);
            EXPECT_EQ(m->colourShift, 1);
            EXPECT_EQ(m->blackShift, 0);
            EXPECT_EQ(m->levels, 1);
            // Each buffer is 38404 bytes, which is 2 * (kWidth + 2): one int16_t entry per pixel
            // plus one guard entry at each end, the same shape as RefModule's err.
            if (c.buffers) { EXPECT_EQ(engine::liveBytes(kHalftonePoolTag), sizeof(HalftoneModule) + c.buffers * 38404u); }
        }
        qvHalftoneEndPage(m);
        EXPECT_EQ(engine::liveBlocks(kHalftonePoolTag), 0u);
    }
    // Ending a null page must be accepted without effect.
    qvHalftoneEndPage(nullptr);
}

TEST(EnhancedModule, PoolFailureAtAnyAllocationLeavesNothing) {
    // Ink set 3 takes seven allocations, the module and six buffers, so failing each of them in
    // turn covers every point where the start can fail. The start must then return null and give
    // back every block it had already taken.
    for (unsigned nth = 1; nth <= 7; ++nth) {
        engine::failAllocation(nth);
        HalftoneModule* m = qvHalftoneStartPage(3, 0, kWidth, 1, 4, nullptr);
        // Zero turns failure injection off again before the checks and before the next start.
        engine::failAllocation(0);
        EXPECT_EQ(m, nullptr) << nth;
        EXPECT_EQ(engine::liveBlocks(kHalftonePoolTag), 0u) << nth;
    }
}

// The base thresholds keep their known head and tail and their range:
// Startup6_25 peaks at 492 before its tail, Startup12_5 ends at its top, 914.
TEST(EnhancedModule, StartupThresholdsSpanTheirRanges) {
    const uint32_t head6[4] = {0, 14, 15, 16}, tail6[4] = {469, 466, 473, 470};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(Startup6_25[i], head6[i]);
        EXPECT_EQ(Startup6_25[252 + i], tail6[i]);
    }
    EXPECT_EQ(*std::max_element(std::begin(Startup6_25), std::end(Startup6_25)), 492u);
    EXPECT_EQ(*std::min_element(std::begin(Startup6_25), std::end(Startup6_25)), 0u);
    EXPECT_EQ(*std::max_element(std::begin(Startup12_5), std::end(Startup12_5)), 914u);
    EXPECT_EQ(Startup12_5[255], 914u);
}

TEST(EnhancedConvert, DotRateFollowsTheLevel) {
    struct Case {
        uint32_t inkSet;
        int ink;         // input plane
        int outPlane;    // output plane
        int shift;
    } cases[] = {{0, 0, 0, 0}, {2, 0, 0, 1}, {2, 2, 2, 1}, {2, 3, 3, 0}, {3, 1, 1, 1}, {3, 4, 3, 0}, {3, 3, 5, 0}};
    const LONG count = 4096;
    const int lines = 64;
    for (const Case& c : cases)
        for (int v : {32, 96, 160, 255}) {
            Rig rig(c.inkSet);
            ASSERT_NE(rig.m, nullptr);
            // The span is pixels 100 to 4195; every other pixel stays at level zero.
            rig.level(c.ink, 100, count, BYTE(v));
            // Warm up to the steady state of the error buffers, then measure.
            for (int line = 0; line < 32; ++line)
                qvHalftoneConvert(rig.m, rig.in.data(), rig.out.data(), line, 100, count);
            // Counts are cleared after the warm-up, so only the measured lines are counted.
            for (uint32_t& d : rig.m->dotCount) d = 0;
            long bits = 0;
            for (int line = 0; line < lines; ++line) {
                ASSERT_TRUE(qvHalftoneConvert(rig.m, rig.in.data(), rig.out.data(), line, 100, count));
                for (LONG x = 0; x < kWidth; ++x)
                    if (bit(rig.out.data() + c.outPlane * kPlane, x)) {
                        ++bits;
                        // A level-zero pixel never gets a dot, so any dot must lie inside the set
                        // span.
                        EXPECT_TRUE(x >= 100 && x < 100 + count);
                    }
            }
            // Ink set 0 counts its single ink under HT_BLACK, while the other ink sets count by
            // input plane.
            int dotIndex = c.inkSet == 0 ? HT_BLACK : c.ink;
            double decisions = rig.m->dotCount[dotIndex];
            // Each pixel is decided twice per line, once in each pass, and each dot takes 4080
            // from the carry. For v = 255 with shift 1 this gives 2 * 510 / 4080 = 0.25 dots per
            // pixel, so 0.25 * 4096 * 64 = 65536 decisions.
            double expect = 2.0 * (v << c.shift) / 4080.0 * count * lines;
            EXPECT_NEAR(decisions / expect, 1.0, 0.01) << c.inkSet << "/" << c.ink << " level " << v;
            // A pixel that fires in both passes sets a single bit, so bits can only fall short of
            // decisions, and the lower bound allows at most a 5% shortfall.
            EXPECT_LE(bits, decisions);
            EXPECT_GE(bits, decisions * 0.95);
            for (int other = 0; other < 6; ++other)
                if (other != dotIndex) { EXPECT_EQ(rig.m->dotCount[other], 0u); }
        }
}

TEST(EnhancedConvert, ZeroLevelsAdvanceTheSharedRandomIndex) {
    struct Case {
        uint32_t inkSet;
        BYTE c, m;
        int perPixel;
    } cases[] = {{0, 0, 0, 1}, {2, 0, 0, 3}, {2, 47, 0, 3}, {2, 48, 0, 4}, {3, 0, 0, 6}};
    for (const Case& c : cases) {
        Rig rig(c.inkSet);
        if (c.inkSet == 2) {
            rig.level(0, 0, 100, c.c);
            rig.level(1, 0, 100, c.m);
        }
        setRandNoCount(17);
        qvHalftoneConvert(rig.m, rig.in.data(), rig.out.data(), 0, 0, 100);
        // The index is a wrapping uint8_t over two passes of 100 pixels. For perPixel 4, 17 + 800
        // = 817, which wraps to 49.
        EXPECT_EQ(randNoCount(), static_cast<uint8_t>(17 + 2 * 100 * c.perPixel)) << c.inkSet << " " << int(c.c);
        if (c.c == 0 && c.m == 0) {
            // A dot needs a nonzero level, so all-zero input leaves every output byte clear even
            // though the draws still happen.
            for (BYTE b : rig.out) ASSERT_EQ(b, 0);
        }
    }
}

TEST(EnhancedConvert, RangeBeyondTheModuleIsCut) {
    Rig rig(0);
    rig.level(0, 0, kWidth, 255);
    // The first call covers 490 pixels past the right edge and the second starts 5 pixels before
    // the left edge; both must still report success.
    EXPECT_TRUE(qvHalftoneConvert(rig.m, rig.in.data(), rig.out.data(), 0, kWidth - 10, 500));
    EXPECT_TRUE(qvHalftoneConvert(rig.m, rig.in.data(), rig.out.data(), 0, -5, 10));
    // Buffers of inks the ink set does not use are null. In a used buffer, the left guard entry
    // must end at zero, so nothing from the clipped range stays in it.
    for (int16_t* e : rig.m->lineError)
        if (e) { EXPECT_EQ(e[0], 0); }
}

TEST(EnhancedConvert, ReBlurMatchesTheLevels) {
    // A ramp of black levels: per 32 x 32 block the dot share follows 2 v / 4080.
    Rig rig(0);
    const LONG W = 2048;
    std::vector<int> counts(W / 32, 0);
    // Levels ramp from 0 at x = 0 to 255 at x = 2047.
    for (LONG x = 0; x < W; ++x) rig.in[x] = BYTE(x * 255 / (W - 1));
    const int lines = 512;
    std::vector<double> got(W / 32, 0);
    for (int line = 0; line < lines; ++line) {
        qvHalftoneConvert(rig.m, rig.in.data(), rig.out.data(), line, 0, W);
        for (LONG x = 0; x < W; ++x)
            if (bit(rig.out.data(), x)) got[x / 32] += 1;
    }
    // Two blocks at each end are left out of the comparison.
    for (LONG b = 2; b < W / 32 - 2; ++b) {
        double expect = 0;
        // For example, block 32 covers levels of about 127 to 131, so its expected share is near 2
        // * 129 / 4080, or about 0.063.
        for (LONG x = b * 32; x < b * 32 + 32; ++x) expect += 2.0 * rig.in[x] / 4080.0;
        expect *= lines;
        double share = got[b] / (32.0 * lines), want = expect / (32.0 * lines);
        // The tolerance is 3% of the full-black share of 0.125 plus a fixed 0.004.
        EXPECT_NEAR(share, want, 0.03 * 0.125 + 0.004) << "block " << b;
    }
}

namespace {

// A plain transcription of the converters, one ink step at a time, to
// check the optimised ones bit for bit (planes, counts, carries, buffers
// and the shared random index).
struct RefModule {
    // Each buffer has kWidth + 2 entries, with pixel x stored at x + 1, so entries 0 and kWidth +
    // 1 catch the spill past each edge.
    std::vector<std::vector<int16_t>> err = std::vector<std::vector<int16_t>>(6, std::vector<int16_t>(kWidth + 2, 0));
    int16_t carry[6] = {};
    uint32_t dots[6] = {};
    uint8_t rnd = 0;
};

// Splits the error e into quarters, eighths and sixteenths by arithmetic right shift, using a
// weight row that weightRow12 or weightRow6 picks from the level. For example, with e = 100 and
// row 5, q2 = 25, so below and behind are both 25 and the caller keeps 50. With row 0, q4 = 6, so
// below is 6, behind is 12, and 82 is kept.
void refShares(bool colour, int row, int16_t e, int16_t& below, int16_t& behind) {
    int q2 = e >> 2, q3 = e >> 3, q4 = e >> 4;
    int r = colour ? weightRow12(row) : weightRow6(row);
    int b, h;
    switch (r) {
        case 0: b = q4, h = 2 * q4; break;
        case 1: b = q3, h = q3; break;
        case 2: b = q3, h = q3 + q4; break;
        case 3: b = q3, h = q2; break;
        case 4: b = q3, h = q2 + q4; break;
        case 5: b = q2, h = q2; break;
        default: b = q3 + q4, h = q2 + q3; break;
    }
    below = int16_t(b);
    behind = int16_t(h);
}

// Each call zeroes the used output planes and runs two passes over the span, first left to right
// and then right to left. For each pixel, every ink's carry gains its level, doubled for colour
// inks, plus its buffer entry. The ink is then thresholded, and its error is split between the
// buffer and the carry.
void refConvert(RefModule& m, uint32_t inkSet, const BYTE* in, BYTE* out, LONG first, LONG count) {
    const int inks = inkSet == 0 ? 1 : (inkSet == 2 ? 4 : 6);
    // Module ink index of input plane k, and its output plane.
    int ink[6], outPlane[6];
    if (inkSet == 0) {
        ink[0] = HT_BLACK, outPlane[0] = 0;
    } else {
        for (int k = 0; k < inks; ++k) ink[k] = k;
        const int o4[4] = {0, 1, 2, 3}, o6[6] = {0, 1, 2, 5, 3, 4};
        for (int k = 0; k < inks; ++k) outPlane[k] = inkSet == 2 ? o4[k] : o6[k];
    }
    std::fill(out, out + inks * kPlane, 0);
    LONG last = first + count - 1;
    for (int pass = 0; pass < 2; ++pass) {
        for (LONG i = 0; i < count; ++i) {
            // behindEntry is entry x in pass 0, which holds pixel x - 1, and entry x + 2 in pass
            // 1, which holds pixel x + 1, so the behind share always goes to the pixel passed just
            // before.
            LONG x = pass == 0 ? first + i : last - i;
            LONG behindEntry = pass == 0 ? x : x + 2;
            int v[6];
            for (int k = 0; k < inks; ++k) {
                v[k] = in[k * kWidth + x];
                int n = ink[k];
                bool colour = n <= HT_YELLOW;
                m.carry[n] = int16_t(m.carry[n] + (v[k] << (colour ? 1 : 0)) + m.err[n][x + 1]);
            }
            auto threshold = [&](int k, int level) {
                int n = ink[k];
                bool colour = n <= HT_YELLOW;
                // The threshold is the startup table at the pixel's level plus a random value. The
                // draw happens even at level zero, which is why level-zero pixels still advance
                // the shared index.
                int32_t t = int32_t((colour ? Startup12_5[level] : Startup6_25[level]) + rand_nos[0][m.rnd++]);
                if (m.carry[n] > t && v[k] != 0) {
                    out[outPlane[k] * kPlane + x / 8] |= BYTE(0x80 >> (x % 8));
                    ++m.dots[n];
                    // A dot removes 4080 from the carry, and the int16_t cast keeps the same
                    // wrap-around as the module.
                    m.carry[n] = int16_t(m.carry[n] - 4080);
                }
            };
            auto weights = [&](int k, int row) {
                int n = ink[k];
                int16_t below, behind, e = m.carry[n];
                refShares(n <= HT_YELLOW, row, e, below, behind);
                // The below share overwrites this pixel's entry instead of adding to it, because
                // the entry's old value was already taken into the carry.
                m.err[n][x + 1] = below;
                m.err[n][behindEntry] = int16_t(m.err[n][behindEntry] + behind);
                m.carry[n] = int16_t(e - below - behind);
            };
            if (inkSet == 2) {
                // When cyan and magenta are both light, they share one threshold, taken at the sum
                // of their levels, and at most one dot. Cyan is chosen if its carry is larger and
                // its level is nonzero; otherwise magenta is chosen if its level is nonzero. Both
                // then spread their error with the row of the summed level.
                if (v[0] < 48 && v[1] < 48) {
                    int s = v[0] + v[1];
                    int32_t t = int32_t(Startup12_5[s] + rand_nos[0][m.rnd++]);
                    if (int32_t(m.carry[0]) + m.carry[1] > t) {
                        int k = (m.carry[0] > m.carry[1] && v[0] != 0) ? 0 : (v[1] != 0 ? 1 : -1);
                        if (k >= 0) {
                            out[outPlane[k] * kPlane + x / 8] |= BYTE(0x80 >> (x % 8));
                            ++m.dots[k];
                            m.carry[k] = int16_t(m.carry[k] - 4080);
                        }
                    }
                    weights(0, s);
                    weights(1, s);
                } else {
                    threshold(0, v[0]);
                    threshold(1, v[1]);
                    weights(0, v[0]);
                    weights(1, v[1]);
                }
                threshold(2, v[2]);
                threshold(3, v[3]);
                weights(2, v[2]);
                weights(3, v[3]);
            } else {
                // Each ink is thresholded before any ink spreads its error, so all random draws
                // for a pixel come before any buffer update.
                for (int k = 0; k < inks; ++k) threshold(k, v[k]);
                for (int k = 0; k < inks; ++k) weights(k, v[k]);
            }
        }
        // After each pass, the guard entry on the side the pass ended is folded into the edge
        // pixel's entry and cleared. Pass 0 ends at first and pass 1 ends at last.
        for (auto& e : m.err) {
            if (pass == 0) {
                e[first + 1] = int16_t(e[first + 1] + e[first]);
                e[first] = 0;
            } else {
                e[last + 1] = int16_t(e[last + 1] + e[last + 2]);
                e[last + 2] = 0;
            }
        }
    }
}

}  // namespace

TEST(EnhancedConvert, MatchesAPlainTranscriptionBitForBit) {
    std::mt19937 rng(11);
    for (uint32_t inkSet : {0u, 2u, 3u}) {
        Rig rig(inkSet);
        RefModule ref;
        // Both converters start from the same random index, 200, so their draws stay in step.
        setRandNoCount(200);
        ref.rnd = 200;
        std::vector<BYTE> refOut(6 * kPlane);
        for (int line = 0; line < 24; ++line) {
            // Smooth areas, light areas (the joint step), noise and zero runs.
            for (int k = 0; k < 6; ++k)
                for (LONG x = 0; x < kWidth; ++x) {
                    // Bands 700 pixels wide rotate through four kinds by plane and every six
                    // lines: a ramp, light levels below 50 that trigger the joint step, full-range
                    // noise, and zero runs.
                    int kind = (x / 700 + line / 6 + k) % 4;
                    int v = kind == 0 ? (x / 9 + k * 30) % 256 : kind == 1 ? int(rng() % 50) : kind == 2 ? int(rng() % 256) : 0;
                    rig.in[k * kWidth + x] = BYTE(v);
                }
            // Every third line starts at 0, and the others start at up to 499. Every span is
            // shortened by up to 699 pixels, so edges land at varied places.
            LONG first = line % 3 == 0 ? 0 : LONG(rng() % 500), count = kWidth - first - LONG(rng() % 700);
            ASSERT_TRUE(qvHalftoneConvert(rig.m, rig.in.data(), rig.out.data(), line, first, count));
            refConvert(ref, inkSet, rig.in.data(), refOut.data(), first, count);
            const int inks = inkSet == 0 ? 1 : (inkSet == 2 ? 4 : 6);
            ASSERT_TRUE(std::equal(refOut.begin(), refOut.begin() + inks * kPlane, rig.out.begin())) << inkSet << " line " << line;
            ASSERT_EQ(randNoCount(), ref.rnd);
            for (int n = 0; n < 6; ++n) {
                // Only inks that have a module buffer are compared.
                if (!rig.m->lineError[n]) continue;
                ASSERT_EQ(rig.m->carry[n], ref.carry[n]) << inkSet << " ink " << n;
                ASSERT_EQ(rig.m->dotCount[n], ref.dots[n]);
                ASSERT_TRUE(std::equal(ref.err[n].begin(), ref.err[n].end(), rig.m->lineError[n])) << inkSet << " ink " << n;
            }
        }
    }
}

namespace {

// Lines for the levels of print mode 5: leading white, long flat runs,
// greys, pairs, colours coming back (cache hits), white inside, a noisy
// stretch, and black at the end.
std::vector<BYTE> levelsLine(unsigned seed, LONG pixels) {
    std::mt19937 rng(seed);
    std::vector<BYTE> line;
    auto put = [&](int r, int g, int b, int times) {
        for (int i = 0; i < times; ++i) line.insert(line.end(), {BYTE(r), BYTE(g), BYTE(b)});
    };
    // Between 13 and 19 white pixels lead the line, depending on the seed.
    put(255, 255, 255, 13 + int(seed % 7));
    put(200, 30, 90, 70);
    for (int v = 0; v < 256; v += 9) put(v, v, v, 1 + v % 3);
    for (int i = 0; i < 30; ++i) put(10 + i, 200 - i, 77, 2), put(200, 30, 90, 1), put(0, 8, 0, 1);
    put(255, 255, 255, 21);
    while (LONG(line.size() / 3) < pixels - 18) put(rng() & 255, rng() & 255, rng() & 255, 1 + (rng() % 4 == 0));
    line.resize(size_t(3 * (pixels - 18)));
    put(0, 0, 0, 18);
    return line;
}

// Each pixel four times, as print mode 5 widens a line.
std::vector<BYTE> fourTimes(const std::vector<BYTE>& line) {
    std::vector<BYTE> wide;
    for (size_t p = 0; p < line.size(); p += 3)
        for (int k = 0; k < 4; ++k) wide.insert(wide.end(), line.begin() + long(p), line.begin() + long(p) + 3);
    return wide;
}

// The plain layout: the row's levels run by run, byte by byte into the
// planes.
void plainLevels(const std::vector<BYTE>& line, LONG first, LONG last, LONG stride, int configuration, BYTE* scratch,
                 const BYTE* tone, PixelFunction fn, ColorPixel* pixel, bool identity) {
    PixelRow row = pixelRow(tone, identity, fn, pixel);
    // Configuration 1 has one ink and configuration 6 has six; any other configuration has four.
    const int inks = configuration == 1 ? 1 : configuration == 6 ? 6 : 4;
    forEachLevelRun(row, line.data(), first, last, 1, [&](LONG from, LONG n, const InkLevels* levels) {
        for (LONG j = 0; j < n; ++j)
            for (int i = 0; i < inks; ++i) scratch[i * stride + from + j] = levels[j][inks == 1 ? 3 : i];
    });
}

// The pixel loop's levels, pixel by pixel.
void loopLevels(const std::vector<BYTE>& line, LONG first, LONG last, LONG stride, int configuration, BYTE* scratch,
                const BYTE* tone, PixelFunction fn, ColorPixel* pixel, bool identity) {
    PixelLoop loop{0xFFFFFF, tone, identity, fn, pixel};
    const int inks = configuration == 1 ? 1 : configuration == 6 ? 6 : 4;
    for (LONG x = first; x <= last; ++x) {
        // After take, the first six bytes of the colour pixel hold that pixel's levels.
        loop.take(line.data() + 3 * x);
        BYTE levels[6];
        std::memcpy(levels, pixel, 6);
        for (int i = 0; i < inks; ++i) scratch[i * stride + x] = levels[inks == 1 ? 3 : i];
    }
}

}  // namespace

// The scratch levels of a line (widened, plain, or widened with a pixel
// changed here and there), for every configuration kind and kind of
// colour function, over spans that start anywhere (on a group of four or
// off it), end anywhere (inside a vector, inside a group), of one pixel
// and of one run and a bit: the same planes as the plain layout and the
// pixel loop, nothing written outside the span, the same colour pixel
// after, and the same colour cache contents as the plain layout's.
TEST(EnhancedLevels, MatchThePixelLoopForEveryLineSpanAndConfiguration) {
    constexpr LONG kPixels = 700, kWide = 4 * kPixels, kStride = kWide + 40;
    std::vector<PixelFunction> functions{inverseLevels, cmykPixelValue};
    for (const char* name : {"ctmapnk1", "ctmapnc3", "ctmapnc4", "ctmapnc6", "ctmapvc6"}) {
        PixelFunction fn = findCtmaFunction(name);
        ASSERT_NE(fn, nullptr) << name;
        functions.push_back(fn);
    }
    BYTE darker[256];
    // The toned runs map level v to 10 + 3v / 4, so 0 becomes 10 and 255 becomes 201.
    for (int v = 0; v < 256; ++v) darker[v] = static_cast<BYTE>(10 + v * 3 / 4);
    std::vector<std::vector<BYTE>> lines;
    lines.push_back(fourTimes(levelsLine(1, kPixels)));
    lines.push_back(fourTimes(levelsLine(2, kPixels)));
    // This line is built at full width without widening, so its pixels rarely form groups of four.
    lines.push_back(levelsLine(3, kWide));
    std::vector<BYTE> broken = fourTimes(levelsLine(4, kPixels));
    // Flipping bit 0x10 of the green byte at these pixels breaks the group of four around each
    // one, including groups near the start, at the end, and across block edges.
    for (LONG x : {LONG(1), LONG(301), LONG(1026), LONG(2047), LONG(kWide - 2)}) broken[size_t(3 * x + 1)] ^= 0x10;
    lines.push_back(broken);
    struct Span {
        LONG first, last;
    };
    const Span spans[] = {{0, kWide - 1},   {4 * 37, kWide - 1}, {4 * 37, 4 * 37 + 255}, {4 * 37, 4 * 37 + 256},
                          {5, kWide - 1},   {4 * 9, 4 * 9 + 63}, {4 * 9, 4 * 9 + 66},    {4 * 9, 4 * 9 + 16 * 4 * 5 + 5},
                          {0, 0},           {4 * 50, 4 * 50},    {4 * 50 + 3, 4 * 50 + 3}, {4 * 50 + 2, 4 * 50 + 9},
                          {kWide - 1, kWide - 1}, {4 * 60, kWide - 3}, {4 * 61 + 1, 4 * 61 + 512 + 31}};
    for (PixelFunction fn : functions)
        for (bool identity : {true, false})
            for (int configuration : {1, 4, 6}) {
                const BYTE* tone = identity ? nullptr : darker;
                const int inks = configuration == 1 ? 1 : configuration == 6 ? 6 : 4;
                // One cache each for the plain layout and the tested one,
                // carried from line to line (misses, then hits), and one
                // for the pixel loop so that it runs as on a page; the
                // loop's own is not compared, since it also keeps the grey
                // pixels the run conversion takes from the grey ramp.
                ColorCache* plainCache = InitCache();
                ColorCache* cache = InitCache();
                // All three caches live for one combination of colour function, identity and
                // configuration, so later spans and lines hit entries left by earlier ones.
                ColorCache* loopCache = InitCache();
                ASSERT_TRUE(plainCache && cache && loopCache);
                for (const Span& s : spans)
                    for (size_t l = 0; l < lines.size(); ++l) {
                        // The scratch starts as 0xA5, so any byte written outside the span, or
                        // into a plane past the configuration's inks, shows as a change.
                        std::vector<BYTE> expect(size_t(6 * kStride), 0xA5), loop = expect, got = expect;
                        ColorPixel plainPixel{}, pixel{}, loopPixel{};
                        plainPixel.cache = plainCache, pixel.cache = cache, loopPixel.cache = loopCache;
                        plainLevels(lines[l], s.first, s.last, kStride, configuration, expect.data(), tone, fn,
                                    &plainPixel, identity);
                        loopLevels(lines[l], s.first, s.last, kStride, configuration, loop.data(), tone, fn,
                                   &loopPixel, identity);
                        EnErrDiffLevels(lines[l].data(), s.first, s.last, kStride, configuration, got.data(), tone, fn,
                                        &pixel, identity);
                        const char* fnName = pixelFunctionName(fn);
                        const std::string what = std::string(fnName ? fnName : "inverseLevels") + (identity ? " identity" : " toned") +
                                                 " configuration " + std::to_string(configuration) + " line " +
                                                 std::to_string(l) + " span " + std::to_string(s.first) + ".." +
                                                 std::to_string(s.last);
                        ASSERT_EQ(got, expect) << what;
                        ASSERT_EQ(got, loop) << what;
                        for (int i = inks; i < 6; ++i)
                            ASSERT_TRUE(std::all_of(got.begin() + i * kStride, got.begin() + (i + 1) * kStride,
                                                    [](BYTE b) { return b == 0xA5; }))
                                << what;
                        ASSERT_EQ(std::memcmp(&pixel, &plainPixel, 6), 0) << what;
                        ASSERT_EQ(std::memcmp(&pixel, &loopPixel, 6), 0) << what;
                        // The cache check covers kCacheSlots * 7 bytes of entries and compares
                        // only against the plain layout's cache.
                        ASSERT_EQ(std::memcmp(cache->entries, plainCache->entries, kCacheSlots * 7), 0) << what;
                    }
                DestroyColorCache(plainCache);
                DestroyColorCache(cache);
                DestroyColorCache(loopCache);
            }
}

// A widened line with one byte changed anywhere in a group of four (each
// pixel, each byte, each group of a block of sixteen pixels, and in the
// pixels after the last whole block) is not taken as groups: every
// pixel keeps its own levels, with the pixel loop's colour calls.
TEST(EnhancedLevels, AGroupBrokenAnywhereKeepsEachPixelsLevels) {
    // Pixels 8 through 82 are tested, from a line of 80 pixels widened to 320.
    constexpr LONG kPixels = 80, kWide = 4 * kPixels, kStride = kWide;
    const std::vector<BYTE> wide = fourTimes(levelsLine(5, kPixels));
    // 75 pixels from pixel 8: four blocks of sixteen (the vector compares),
    // then two groups and a group of three (the byte compares).
    const LONG first = 8, last = first + 74;
    std::vector<LONG> at;
    for (LONG x = first; x <= last; ++x) at.push_back(x);
    for (LONG x : at)
        for (int b = 0; b < 3; ++b) {
            std::vector<BYTE> line = wide;
            line[size_t(3 * x + b)] ^= 0x10;
            std::vector<BYTE> expect(size_t(4 * kStride), 0), got = expect;
            ColorPixel loopPixel{}, pixel{};
            // The colour function counts its calls in g_colorCalls, so clearing the counter before
            // each run lets the two runs' call counts be compared.
            g_colorCalls = 0;
            loopLevels(line, first, last, kStride, 4, expect.data(), nullptr, inverseLevels, &loopPixel, true);
            const int calls = g_colorCalls;
            g_colorCalls = 0;
            EnErrDiffLevels(line.data(), first, last, kStride, 4, got.data(), nullptr, inverseLevels, &pixel, true);
            ASSERT_EQ(got, expect) << "pixel " << x << " byte " << b;
            // The same number of colour calls as the pixel loop shows that the broken group went
            // through one call per pixel and not through the group shortcut.
            ASSERT_EQ(g_colorCalls, calls) << "pixel " << x << " byte " << b;
        }
}
