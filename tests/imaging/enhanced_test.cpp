/*
 * Checks the halftone module from start to end of a page. qvHalftoneStartPage builds a module for
 * an ink set and takes its blocks from the pool that engine::liveBlocks counts under
 * kHalftonePoolTag. qvHalftoneConvert turns one byte per pixel per ink into 1-bit output planes
 * line by line, updating dotCount, the line error buffers and a shared random index.
 * qvHalftoneEndPage frees the module. The tests measure blocks and bytes, inject allocation
 * failures, and compare dot rates with the input levels.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "driver/imaging/enhanced.h"
#include "driver/imaging/tags.h"

namespace {

// 19200 pixels per line, so each 1-bit output plane takes 19200 / 8 = 2400 bytes.
constexpr int16_t kWidth = 19200;
constexpr ULONG kPlane = kWidth / 8;

// Pixels are packed most significant bit first: x = 10 reads byte 1 with mask 0x80 >> 2 = 0x20.
bool bit(const BYTE* plane, LONG x) { return plane[x / 8] & (0x80 >> (x % 8)); }

// Holds six input planes of kWidth level bytes and six packed output planes; the destructor ends
// the page even when the start failed, since a null module is accepted.
struct Rig {
    HalftoneModule* m;
    std::vector<BYTE> in = std::vector<BYTE>(6 * kWidth, 0);
    std::vector<BYTE> out = std::vector<BYTE>(6 * kPlane, 0);
    explicit Rig(uint32_t inkSet) : m(qvHalftoneStartPage(inkSet, 0, kWidth, 1, 4, nullptr)) {}
    ~Rig() { qvHalftoneEndPage(m); }
    void level(int ink, LONG first, LONG count, BYTE v) {
        for (LONG x = first; x < first + count; ++x) in[ink * kWidth + x] = v;
    }
};

}  // namespace

TEST(EnhancedModule, InitValidationAndBuffers) {
    // The buffer counts per ink set are 1, 3, 4 and 6 for sets 0, 1, 2 and 3; each buffer is 38404
    // bytes, which is kWidth + 2 int16_t values.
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
            EXPECT_EQ(engine::liveBlocks(kHalftonePoolTag), 1u + c.buffers);
            EXPECT_EQ(m->kind, 4);
            EXPECT_EQ(m->colourShift, 1);
            EXPECT_EQ(m->blackShift, 0);
            EXPECT_EQ(m->levels, 1);
            if (c.buffers) { EXPECT_EQ(engine::liveBytes(kHalftonePoolTag), sizeof(HalftoneModule) + c.buffers * 38404u); }
        }
        qvHalftoneEndPage(m);
        EXPECT_EQ(engine::liveBlocks(kHalftonePoolTag), 0u);
    }
    qvHalftoneEndPage(nullptr);
}

TEST(EnhancedModule, PoolFailureAtAnyAllocationLeavesNothing) {
    // Ink set 3 takes seven blocks (the module and six buffers), so failing each of allocations 1
    // to 7 in turn shows that every earlier block is freed. Failure injection is reset before the
    // checks, so they cannot trip it.
    for (unsigned nth = 1; nth <= 7; ++nth) {
        engine::failAllocation(nth);
        HalftoneModule* m = qvHalftoneStartPage(3, 0, kWidth, 1, 4, nullptr);
        engine::failAllocation(0);
        EXPECT_EQ(m, nullptr) << nth;
        EXPECT_EQ(engine::liveBlocks(kHalftonePoolTag), 0u) << nth;
    }
}

TEST(EnhancedConvert, DotRateFollowsTheLevel) {
    struct Case {
        uint32_t inkSet;
        int ink;         // input plane
        int outPlane;    // output plane
        // Doubles the level before the rate check, so the expected dot share is twice as high.
        int shift;
    } cases[] = {{0, 0, 0, 0}, {2, 0, 0, 1}, {2, 2, 2, 1}, {2, 3, 3, 0}, {3, 1, 1, 1}, {3, 4, 3, 0}, {3, 3, 5, 0}};
    const LONG count = 4096;
    const int lines = 64;
    for (const Case& c : cases)
        for (int v : {32, 96, 160, 255}) {
            Rig rig(c.inkSet);
            ASSERT_NE(rig.m, nullptr);
            rig.level(c.ink, 100, count, BYTE(v));
            // Warm up to the steady state of the error buffers, then measure.
            for (int line = 0; line < 32; ++line)
                qvHalftoneConvert(rig.m, rig.in.data(), rig.out.data(), line, 100, count);
            for (uint32_t& d : rig.m->dotCount) d = 0;
            long bits = 0;
            for (int line = 0; line < lines; ++line) {
                ASSERT_TRUE(qvHalftoneConvert(rig.m, rig.in.data(), rig.out.data(), line, 100, count));
                for (LONG x = 0; x < kWidth; ++x)
                    if (bit(rig.out.data() + c.outPlane * kPlane, x)) {
                        ++bits;
                        EXPECT_TRUE(x >= 100 && x < 100 + count);
                    }
            }
            // Ink set 0 counts its decisions under HT_BLACK, not under its input plane index.
            int dotIndex = c.inkSet == 0 ? HT_BLACK : c.ink;
            double decisions = rig.m->dotCount[dotIndex];
            // With v = 255 and shift 0, the share is 2 * 255 / 4080 = 0.125; over 4096 * 64 pixels
            // that is 32768 expected decisions.
            double expect = 2.0 * (v << c.shift) / 4080.0 * count * lines;
            EXPECT_NEAR(decisions / expect, 1.0, 0.01) << c.inkSet << "/" << c.ink << " level " << v;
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
        // The index is a uint8_t and wraps: ink set 2 at 3 per pixel gives 17 + 600 = 617, which
        // is stored as 105.
        EXPECT_EQ(randNoCount(), static_cast<uint8_t>(17 + 2 * 100 * c.perPixel)) << c.inkSet << " " << int(c.c);
        if (c.c == 0 && c.m == 0) {
            for (BYTE b : rig.out) ASSERT_EQ(b, 0);
        }
    }
}

TEST(EnhancedConvert, RangeBeyondTheModuleIsCut) {
    Rig rig(0);
    rig.level(0, 0, kWidth, 255);
    // Only 10 of the 500 pixels lie inside the line, and the second call starts 5 pixels before
    // it; both must succeed and leave the first entry of each error buffer at 0.
    EXPECT_TRUE(qvHalftoneConvert(rig.m, rig.in.data(), rig.out.data(), 0, kWidth - 10, 500));
    EXPECT_TRUE(qvHalftoneConvert(rig.m, rig.in.data(), rig.out.data(), 0, -5, 10));
    for (int16_t* e : rig.m->lineError)
        if (e) { EXPECT_EQ(e[0], 0); }
}

TEST(EnhancedConvert, ReBlurMatchesTheLevels) {
    // A ramp of black levels: per 32 x 32 block the dot share follows 2 v / 4080.
    Rig rig(0);
    const LONG W = 2048;
    std::vector<int> counts(W / 32, 0);
    // A ramp from level 0 at x = 0 to 255 at x = 2047; the two blocks at each end are left out of
    // the comparison.
    for (LONG x = 0; x < W; ++x) rig.in[x] = BYTE(x * 255 / (W - 1));
    const int lines = 512;
    std::vector<double> got(W / 32, 0);
    for (int line = 0; line < lines; ++line) {
        qvHalftoneConvert(rig.m, rig.in.data(), rig.out.data(), line, 0, W);
        for (LONG x = 0; x < W; ++x)
            if (bit(rig.out.data(), x)) got[x / 32] += 1;
    }
    for (LONG b = 2; b < W / 32 - 2; ++b) {
        double expect = 0;
        for (LONG x = b * 32; x < b * 32 + 32; ++x) expect += 2.0 * rig.in[x] / 4080.0;
        expect *= lines;
        double share = got[b] / (32.0 * lines), want = expect / (32.0 * lines);
        // The tolerance is 0.03 * 0.125 + 0.004 = 0.00775 of the block's pixels.
        EXPECT_NEAR(share, want, 0.03 * 0.125 + 0.004) << "block " << b;
    }
}
