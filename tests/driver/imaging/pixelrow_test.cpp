#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <random>
#include <vector>

#include "driver/imaging/colorcache.h"
#include "driver/imaging/colorconvert.h"
#include "driver/imaging/colorfunc.h"
#include "driver/imaging/pixelrow.h"
#include "tests/support/cpu_levels.h"

namespace {

using Levels = std::array<BYTE, 8>;

// A line with what the row's shortcuts meet: leading white, a long run (the
// blocks of sixteen), short repeats, greys, colours that come back further
// on (cache hits), colours sharing a slot, white inside, runs about a
// block long, alternating colours, a noisy stretch.
std::vector<BYTE> testLine() {
    std::vector<BYTE> line;
    auto put = [&](int r, int g, int b, int times) {
        for (int i = 0; i < times; ++i) line.insert(line.end(), {BYTE(r), BYTE(g), BYTE(b)});
    };
    put(255, 255, 255, 37);
    put(200, 30, 90, 300);
    for (int v = 0; v < 256; v += 5) put(v, v, v, 1 + v % 3);
    for (int i = 0; i < 40; ++i) put(10 + i, 200 - i, 77, 2), put(1, 0, 0, 1), put(0, 8, 0, 1);
    put(255, 255, 255, 20);
    put(200, 30, 90, 3);
    for (int n : {15, 16, 17, 18, 33, 2})
        put(n * 7, 100, 255 - n, n), put(n * 7, 101, 255 - n, 1);
    for (int i = 0; i < 20; ++i) put(9, 9, 5, 1), put(5, 5, 9, 1);
    std::mt19937 rng(11);
    for (int i = 0; i < 400; ++i) put(rng() & 255, rng() & 255, rng() & 255, 1 + (rng() % 5 == 0));
    put(0, 0, 0, 18);
    return line;
}

// The levels pixel by pixel, as the pixel loop gives them.
std::vector<Levels> byPixel(PixelFunction fn, const BYTE* tone, bool identity, ColorCache* cache,
                            const std::vector<BYTE>& line, bool forward) {
    const LONG n = static_cast<LONG>(line.size() / 3);
    ColorPixel px{};
    px.cache = cache;
    PixelLoop loop{0xFFFFFF, tone, identity, fn, &px};
    std::vector<Levels> out;
    for (LONG i = 0; i < n; ++i) {
        loop.take(line.data() + 3 * (forward ? i : n - 1 - i));
        Levels l{};
        std::memcpy(l.data(), &px, 6);
        out.push_back(l);
    }
    return out;
}

// The same through the row, in pieces of the given sizes (the row's state
// carries from piece to piece).
std::vector<Levels> byRow(PixelFunction fn, const BYTE* tone, bool identity, ColorCache* cache,
                          const std::vector<BYTE>& line, bool forward, const std::vector<LONG>& pieces,
                          Levels* pixelAfter) {
    const LONG n = static_cast<LONG>(line.size() / 3);
    ColorPixel px{};
    px.cache = cache;
    PixelRow row = pixelRow(tone, identity, fn, &px);
    std::vector<Levels> out(static_cast<size_t>(n));
    for (LONG done = 0, k = 0; done < n; ++k) {
        const LONG count = std::min(pieces[static_cast<size_t>(k) % pieces.size()], n - done);
        takeLevels(row, line.data(), forward ? done : n - 1 - done, count, forward ? 1 : -1,
                   reinterpret_cast<InkLevels*>(out[static_cast<size_t>(done)].data()));
        done += count;
    }
    std::memcpy(pixelAfter->data(), &px, 6);
    return out;
}

}  // namespace

TEST(PixelRow, GivesThePixelLoopsLevelsForEveryColourFunction) {
    const std::vector<BYTE> line = testLine();
    std::vector<PixelFunction> functions{cmykPixelValue, compositeGrayPixelValue, pclPixelValue};
    size_t count;
    const CtmaBinding* b = ctmaBindings(&count);
    for (size_t i = 0; i < count; ++i) functions.push_back(b[i].function);
    // Identity, and a tone table that takes white to a light grey: leading
    // white keeps the colour pixel's levels, white later on is converted.
    BYTE darker[256];
    for (int v = 0; v < 256; ++v) darker[v] = static_cast<BYTE>(10 + v * 3 / 4);
    const std::vector<std::vector<LONG>> pieces{{256}, {1, 17, 300, 5}};
    for (PixelFunction fn : functions) {
        for (bool identity : {true, false}) {
            const BYTE* tone = identity ? nullptr : darker;
            for (bool forward : {true, false}) {
                ColorCache* pixelCache = InitCache();
                ColorCache* rowCache = InitCache();
                ASSERT_TRUE(pixelCache && rowCache);
                const std::vector<Levels> expect = byPixel(fn, tone, identity, pixelCache, line, forward);
                // Cold cache, warm cache (the same colours again), no cache.
                for (ColorCache* cache : {rowCache, rowCache, static_cast<ColorCache*>(nullptr)})
                    for (const auto& p : pieces) {
                        Levels after{};
                        ASSERT_EQ(byRow(fn, tone, identity, cache, line, forward, p, &after), expect)
                            << pixelFunctionName(fn) << (identity ? " identity" : " toned")
                            << (forward ? " forward" : " backward") << (cache ? " cache" : " no cache");
                        EXPECT_EQ(after, expect.back());
                    }
                DestroyColorCache(pixelCache);
                DestroyColorCache(rowCache);
            }
        }
    }
}

// The row walk at each level of the interpolation it calls (SSE2, AVX2).
class PixelRowLevels : public AtCpuLevel {};
INSTANTIATE_TEST_SUITE_P(Levels, PixelRowLevels, ::testing::Values(cpu::Level::Baseline, cpu::Level::Avx2),
                         cpuLevelTestName);

// Runs that find few of their pixels in the colour cache (a photo's noise)
// make the row go past the cache for a while; the levels stay the pixel
// loop's, and a line whose colours come back finds the cache again.
TEST_P(PixelRowLevels, RunsThatMissTheCacheGoPastItAndComeBack) {
    std::mt19937 rng(3);
    std::vector<BYTE> noise, palette;
    for (int i = 0; i < 40 * 256; ++i)
        for (int c = 0; c < 3; ++c) noise.push_back(static_cast<BYTE>(rng()));
    for (int i = 0; i < 40 * 256; ++i) {
        const int k = (i * 5) % 8;  // eight colours, never one after itself
        palette.insert(palette.end(), {BYTE(20 + 25 * k), BYTE(200 - 20 * k), BYTE(90 + k)});
    }
    for (const char* name : {"ctmapnc3", "ctmapnc4", "ctmapnc6"}) {
        const PixelFunction fn = findCtmaFunction(name);
        ASSERT_NE(fn, nullptr);
        ColorCache* pixelCache = InitCache();
        ColorCache* rowCache = InitCache();
        ASSERT_TRUE(pixelCache && rowCache);
        for (const std::vector<BYTE>* line : {&noise, &palette}) {
            const bool forward = line == &noise;
            const std::vector<Levels> expect = byPixel(fn, nullptr, true, pixelCache, *line, forward);
            Levels after{};
            ASSERT_EQ(byRow(fn, nullptr, true, rowCache, *line, forward, {256}, &after), expect) << name;
            EXPECT_EQ(after, expect.back());
            if (line == &noise) EXPECT_GT(rowCache->rowBypass + rowCache->rowPoorRuns, 0u) << name;
            else EXPECT_EQ(rowCache->rowBypass + rowCache->rowPoorRuns, 0u) << name;
        }
        DestroyColorCache(pixelCache);
        DestroyColorCache(rowCache);
    }
}
