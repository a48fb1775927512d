/*
 * Checks the colour cache, which turns three-byte pixels into four output bytes, against direct
 * DoTransform conversion. The cached helper sends a line to CCache either whole or pixel by pixel,
 * giving countingTransform as the conversion to run on misses, so g_calls records the pixel count
 * of each batch converted; direct converts the same line in one call. The tests cover repeat and
 * collision patterns, the batch sizes of misses, creation limits and allocation failures checked
 * through the pool's live block count, and the inline lookup CCacheFind.
 */
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "driver/imaging/colorcache.h"
#include "driver/imaging/tags.h"

namespace {

// g_calls is global and survives between tests; each test that reads it clears it first.
std::vector<int> g_calls;
void countingTransform(const BYTE* px, LONG count, const ColorRenderTable* t, BYTE* out) {
    g_calls.push_back(count);
    DoTransform(px, count, t, out);
}

// Output holds four bytes per whole three-byte pixel, so 3000 pixels (9000 bytes) give 12000
// bytes; a trailing partial pixel would be dropped by the integer division.
std::vector<BYTE> direct(const std::vector<BYTE>& px, const ColorRenderTable* t) {
    std::vector<BYTE> out(px.size() / 3 * 4);
    DoTransform(px.data(), static_cast<LONG>(px.size() / 3), t, out.data());
    return out;
}

// With oneByOne, CCache is called once per pixel, at input offset 3*i and output offset 4*i, so no
// run of misses spans two calls.
std::vector<BYTE> cached(const std::vector<BYTE>& px, ColorCache* c, const ColorRenderTable* t, bool oneByOne) {
    std::vector<BYTE> out(px.size() / 3 * 4);
    LONG n = static_cast<LONG>(px.size() / 3);
    if (oneByOne)
        for (LONG i = 0; i < n; ++i) CCache(px.data() + 3 * i, 1, c, countingTransform, t, out.data() + 4 * i);
    else
        CCache(px.data(), n, c, countingTransform, t, out.data());
    return out;
}

}  // namespace

TEST(ColorCache, AlwaysEqualsDirectConversion) {
    const ColorRenderTable* t = findRenderTable("mppn43d");
    std::mt19937 rng(3);
    std::vector<std::vector<BYTE>> lines;
    std::vector<BYTE> random(3 * 3000);
    // rng() % 24 * 11 yields only the 24 values 0, 11, ..., 253 per channel, which makes repeated
    // pixels frequent.
    for (auto& v : random) v = static_cast<BYTE>(rng() % 24 * 11);  // many repeats and collisions
    lines.push_back(random);
    // (0,1,8) shares slot 0 with black; A B A inside one run; a collision pair
    // alternating; runs of exactly 64 and 65 misses.
    lines.push_back({0, 1, 8, 0, 0, 0, 0, 1, 8, 0, 0, 0});
    lines.push_back({10, 20, 30, 40, 50, 60, 10, 20, 30, 40, 50, 60, 10, 20, 30});
    lines.push_back({1, 0, 0, 0, 8, 0, 1, 0, 0, 0, 8, 0, 1, 0, 0});  // (1,0,0) and (0,8,0) share a slot
    for (int n : {64, 65}) {
        std::vector<BYTE> run;
        for (int i = 0; i < n; ++i) run.insert(run.end(), {static_cast<BYTE>(i + 1), 7, 9});
        lines.push_back(run);
    }
    // One cache serves every line of a pass, so later lines meet slots that earlier lines filled.
    for (bool oneByOne : {false, true}) {
        ColorCache* c = InitCache();
        ASSERT_NE(c, nullptr);
        for (const auto& line : lines) {
            EXPECT_EQ(cached(line, c, t, oneByOne), direct(line, t));
            EXPECT_EQ(cached(line, c, t, oneByOne), direct(line, t));  // and again, warm
        }
        DestroyColorCache(c);
    }
    // First use: black through the cold cache is right.
    ColorCache* c = InitCache();
    std::vector<BYTE> black = {0, 0, 0};
    EXPECT_EQ(cached(black, c, t, false), direct(black, t));
    DestroyColorCache(c);
}

TEST(ColorCache, MissesAreConvertedInRunsOf64) {
    const ColorRenderTable* t = findRenderTable("mppn43d");
    std::vector<BYTE> line;
    // The 100 pixels (i+1, 0, 0) are all distinct, so all miss; the expected batches 1 + 64 + 36
    // convert 101 pixels: the 64 and 36 cover the 100 misses.
    for (int i = 0; i < 100; ++i) line.insert(line.end(), {static_cast<BYTE>(i + 1), 0, 0});
    ColorCache* c = InitCache();
    g_calls.clear();
    cached(line, c, t, false);
    EXPECT_EQ(g_calls, (std::vector<int>{1, 64, 36}));  // slot 0 at first use, then the runs
    g_calls.clear();
    EXPECT_EQ(cached(line, c, t, false), direct(line, t));
    // On the second pass every pixel is a hit: no conversion runs, and the output must still equal
    // the direct one.
    EXPECT_TRUE(g_calls.empty());
    DestroyColorCache(c);
}

TEST(ColorCache, CreationLimitsAndFailures) {
    // NewColorCache refuses the arguments 4, 4 and returns null.
    EXPECT_EQ(NewColorCache(4, 4), nullptr);
    const ColorRenderTable* t = findRenderTable("mppn43d");
    std::vector<BYTE> line = {1, 2, 3, 200, 100, 0};
    g_calls.clear();
    // A null cache still gives the direct result, converting the whole line of two pixels in one
    // call.
    EXPECT_EQ(cached(line, nullptr, t, false), direct(line, t));
    EXPECT_EQ(g_calls, (std::vector<int>{2}));
    // For nth = 1, 2 and 3, InitCache must return null and leave no block of the pool tag live; a
    // successful InitCache holds exactly 3 such blocks, as checked below.
    for (unsigned nth = 1; nth <= 3; ++nth) {
        engine::failAllocation(nth);
        EXPECT_EQ(InitCache(), nullptr) << nth;
        engine::failAllocation(0);
        EXPECT_EQ(engine::liveBlocks(kColorCachePoolTag), 0u) << nth;
    }
    ColorCache* c = InitCache();
    EXPECT_EQ(c->direction, -1);
    EXPECT_EQ(engine::liveBlocks(kColorCachePoolTag), 3u);
    DestroyColorCache(c);
    // Destroying a null cache must be accepted without error.
    DestroyColorCache(nullptr);
    EXPECT_EQ(engine::liveBlocks(kColorCachePoolTag), 0u);
}

// The inline first look finds what the cache holds, and only that: its
// answers equal the conversion, and a cold cache finds nothing.
TEST(ColorCache, InlineFindAnswersOnlyWhatTheCacheHolds) {
    const ColorRenderTable* t = findRenderTable("mppn43d");
    ColorCache* c = InitCache();
    ASSERT_NE(c, nullptr);
    const BYTE black[3] = {0, 0, 0};
    BYTE out[4];
    EXPECT_FALSE(CCacheFind(c, black, out));  // not yet in use
    cached(std::vector<BYTE>(black, black + 3), c, t, true);
    EXPECT_TRUE(CCacheFind(c, black, out));
    // Slots never written hold a zero key: (0, 0, 11) hashes to one of them.
    const BYTE blue[3] = {0, 0, 11};
    EXPECT_FALSE(CCacheFind(c, blue, out));
    std::mt19937 rng(5);
    std::vector<BYTE> line(3 * 500);
    for (auto& v : line) v = static_cast<BYTE>(rng() % 24 * 11);
    cached(line, c, t, true);
    int found = 0;
    // Only pixels the lookup finds are checked, since a slot may have been overwritten by a later
    // pixel; every hit must equal a one-pixel DoTransform, and at least one hit is required.
    for (size_t i = 0; i < line.size(); i += 3) {
        if (!CCacheFind(c, line.data() + i, out)) continue;
        ++found;
        BYTE want[4];
        DoTransform(line.data() + i, 1, t, want);
        EXPECT_EQ(std::vector<BYTE>(out, out + 4), std::vector<BYTE>(want, want + 4)) << i / 3;
    }
    EXPECT_GT(found, 0);
    // With a null cache, the lookup reports nothing found.
    EXPECT_FALSE(CCacheFind(nullptr, black, out));
    DestroyColorCache(c);
}
