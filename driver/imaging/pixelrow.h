// A line's ink levels a run of pixels at a time, for the halftoners. The
// levels are exactly those of the pixel loop (pixelloop.h): the colour
// function's for each pixel whose raw value differs from the one before it,
// the same levels again for a repeat, the colour pixel's levels as they
// stand for leading white. A table-driven colour function is not called
// pixel by pixel: the run's neutral pixels take the table's grey ramp, its
// other pixels the colour cache where it holds them, and the rest are
// interpolated together, so that a run that misses the cache costs little
// more than one that hits it (and after runs that found little there, as in
// a photo's noise, runs go past the cache for a while).
#pragma once

#include <cstdint>

#include "driver/imaging/colorpixel.h"
#include "driver/imaging/colortable.h"
#include "driver/imaging/pixelloop.h"
#include "platform/base/wintypes.h"

struct ColorCache;

// The levels of one pixel: cyan, magenta, yellow, black, light cyan, light
// magenta (the colour pixel's order), then two zero bytes.
using InkLevels = BYTE[8];

struct PixelRow {
    PixelLoop loop;     // the raw value before the next pixel, and the calls of other functions
    BYTE current[8];    // the levels of the last pixel taken
    int converter;      // 1, 3, 4 or 6 for a table-driven function; 0 to call the function
    const ColorRenderTable* table;
    const BYTE* curve[6];   // converter 6: cyan ... light magenta; converter 1: curve[0] is black's
    ColorCache* cache;      // a 3-to-4 cache, or null
};

// The row of a line's colour function; its levels start as the colour
// pixel's.
PixelRow pixelRow(const BYTE* tone, bool identityTone, PixelFunction function, ColorPixel* pixel);

// The levels of count pixels of line, from pixel x on, walking by step (1
// or -1), into out[0..count) in walking order. The colour pixel holds the
// last pixel's levels afterwards.
void takeLevels(PixelRow& row, const BYTE* line, LONG x, LONG count, LONG step, InkLevels* out);

// Pixels whose levels the halftoners take at a time (their levels, 2 KB,
// stay in the first-level cache while the halftoner walks them).
constexpr LONG kLevelRun = 256;

// The levels of the pixels start..stop of line, walking by step (1 or -1),
// a run of up to kLevelRun pixels at a time: fn(from, n, levels) gets the
// run's first pixel in walking order, its pixel count and its levels in
// walking order.
template <typename Fn>
inline void forEachLevelRun(PixelRow& row, const BYTE* line, LONG start, LONG stop, LONG step, Fn&& fn) {
    InkLevels levels[kLevelRun];
    const LONG count = (stop - start) * step + 1;
    for (LONG done = 0; done < count; done += kLevelRun) {
        const LONG n = count - done < kLevelRun ? count - done : kLevelRun;
        const LONG from = start + step * done;
        takeLevels(row, line, from, n, step, levels);
        fn(from, n, static_cast<const InkLevels*>(levels));
    }
}
