// The rotation of raster lines into swath columns: each road of the fast
// form (bits shuffled and listed, dots listed, blocks of 64 possible dots
// gathered by bit extracts or by vector shifts, words) against the plain form, which tests every pixel of every word.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "driver/formatter/fcstore.h"
#include "tests/support/cpu_levels.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The formatter's bit masks: pixel i of a word, first byte first, high bit
// first.
const uint16_t kBitMask[16] = {0x80,   0x40,   0x20,   0x10,   0x08,   0x04,   0x02,   0x01,
                               0x8000, 0x4000, 0x2000, 0x1000, 0x0800, 0x0400, 0x0200, 0x0100};

uint16_t randomMask(std::mt19937& rng) {
    switch (rng() % 5) {
        case 0: return 0xFFFF;
        case 1: return 0xAAAA;
        case 2: return 0xF0F0;
        case 3: return 0x0F0F;
        default: return uint16_t(rng());
    }
}

// A line of words: runs of zero words, runs of full words and words with a
// dot or a few.
Bytes randomLine(std::mt19937& rng, int words) {
    Bytes d(size_t(2 * words), 0);
    int w = 0;
    while (w < words) {
        int run = 1 + int(rng() % 40);
        int kind = int(rng() % 4);
        for (int i = 0; i < run && w < words; ++i, ++w) {
            uint16_t v = kind == 0 ? 0 : kind == 1 ? 0xFFFF : kind == 2 ? uint16_t(1u << (rng() % 16)) : uint16_t(rng());
            d[size_t(2 * w)] = uint8_t(v);
            d[size_t(2 * w + 1)] = uint8_t(v >> 8);
        }
    }
    return d;
}

// The roads compared at each level: the one the formatter takes there
// unasked (Best), and the roads that need that level's instructions (the
// shuffled one also AVX-512 BITALG, apart so that a processor without it
// still runs the listed one).
struct RotateRoads {
    const char* name;
    cpu::Level level;
    std::vector<FcRotateRoad> roads;
};
const RotateRoads kRotateRoads[] = {
    {"baseline", cpu::Level::Baseline, {FcRotateRoad::Best, FcRotateRoad::Blocks, FcRotateRoad::Words}},
    {"avx2", cpu::Level::Avx2, {FcRotateRoad::Best, FcRotateRoad::Extracted}},
    {"avx512", cpu::Level::Avx512, {FcRotateRoad::Best, FcRotateRoad::Listed}},
    {"avx512_bitalg", cpu::Level::Avx512, {FcRotateRoad::Shuffled}},
};

class RotateLevels : public ::testing::TestWithParam<RotateRoads> {
protected:
    void SetUp() override {
        scope_ = std::make_unique<CpuLevelScope>(GetParam().level);
        if (!scope_->held()) GTEST_SKIP() << scope_->skipWhy();
        for (FcRotateRoad road : GetParam().roads)
            if (!fcRotateRoadAvailable(road))
                GTEST_SKIP() << "this processor lacks the instructions of road " << int(road);
    }
    void TearDown() override { scope_.reset(); }

private:
    std::unique_ptr<CpuLevelScope> scope_;
};
INSTANTIATE_TEST_SUITE_P(Levels, RotateLevels, ::testing::ValuesIn(kRotateRoads),
                         [](const ::testing::TestParamInfo<RotateRoads>& info) { return info.param.name; });

TEST_P(RotateLevels, FastLinesMatchThePlainOnes) {
    std::mt19937 rng(3820);
    for (int round = 0; round < 4000; ++round) {
        const int steps[3] = {1, 2, 4};
        FcLineRotation r;
        r.step = steps[rng() % 3];
        r.slice = int(rng() % unsigned(r.step));
        // Long lines too (their columns all in one slice), so that the list
        // of dots fills and is put midway.
        const int words = rng() % 8 ? 1 + int(rng() % 90) : 1 + int(rng() % unsigned(1700 * r.step));
        // The line's buffer is exactly its words long: a read past them is
        // caught by the address sanitizer.
        Bytes d1 = randomLine(rng, words), d2;
        if (rng() % 2) d2 = randomLine(rng, words);
        r.d1 = d1.data();
        r.d2 = d2.empty() ? nullptr : d2.data();
        r.m1 = randomMask(rng);
        r.m2 = r.d2 ? randomMask(rng) : 0;
        r.firstWord = int(rng() % unsigned(words));
        r.fromWord = r.firstWord + int(rng() % unsigned(words - r.firstWord));
        r.toWord = rng() % 3 ? words : r.fromWord + int(rng() % unsigned(words - r.fromWord + 1));
        r.stagger = 8 * int(rng() % 9);
        const int perWord = 16 / r.step;
        const int32_t reach = (r.toWord - r.firstWord) * perWord + r.stagger;
        // Often fewer columns than the line reaches, so its end is cut off.
        r.columns = 1 + int(rng() % unsigned(reach + 24));
        r.bpc = rng() % 2 ? 24 : 26;
        r.byteInCol = int(rng() % r.bpc);
        r.bit = uint8_t(0x80 >> (rng() % 8));

        Bytes start(size_t(r.columns) * r.bpc);
        for (auto& b : start) b = rng() % 3 ? 0 : uint8_t(rng());
        Bytes plain = start;
        BYTE* slices[kFcMaxSlices] = {plain.data()};
        const FcWordBits bits = fcWordBits(kBitMask, r.slice, r.step);
        ASSERT_TRUE(bits.direct);
        ASSERT_TRUE(bits.spread);
        const uint32_t plainDrops = fcRotateLinePlain(r, kBitMask, slices);
        for (FcRotateRoad road : GetParam().roads) {
            Bytes fast = start;
            const uint32_t fastDrops = fcRotateLine(r, bits, fast.data(), road);
            ASSERT_EQ(fastDrops, plainDrops) << "round " << round << " road " << int(road);
            ASSERT_EQ(fast, plain) << "round " << round << " road " << int(road);
        }
    }
}

// Bit masks that are not single bits of their own take no direct road.
TEST(Rotate, SharedBitMasksAreNotDirect) {
    uint16_t masks[16];
    for (int i = 0; i < 16; ++i) masks[i] = kBitMask[i];
    EXPECT_TRUE(fcWordBits(masks, 0, 1).direct);
    masks[5] = masks[4];
    EXPECT_FALSE(fcWordBits(masks, 0, 1).direct);
    masks[5] = 0x0C;
    EXPECT_FALSE(fcWordBits(masks, 1, 2).direct);
}

}  // namespace

namespace {

// The swath density count: eight bytes at a time against the byte table, on
// buffers of every short length (exactly their length, for the sanitizer).
TEST(SwathDensity, PackedBitCountsMatchTheTable) {
    if (!fcPackedBitCounts()) GTEST_SKIP() << "POPCNT is not usable here";
    uint8_t table[256];
    for (int n = 0; n < 256; ++n) table[n] = uint8_t(__builtin_popcount(unsigned(n)));
    std::mt19937 rng(3824);
    for (int round = 0; round < 2000; ++round) {
        Bytes bytes(size_t(rng() % 200));
        for (auto& b : bytes) b = rng() % 3 ? 0 : uint8_t(rng());
        EXPECT_EQ(fcCountBits(bytes.data(), bytes.size()), fcCountBitsPlain(table, bytes.data(), bytes.size()))
            << "round " << round;
    }
}

}  // namespace
