// Test colour functions: fixed ink levels, or levels taken straight from
// the pixel's bytes, and a call counter.
#pragma once

#include "driver/imaging/colorpixel.h"

struct TestLevels {
    BYTE c, m, y, k, lc, lm;
};
inline TestLevels gLevels{};
inline int gColorCalls = 0;

// Every changed pixel gets the fixed levels.
inline void fixedLevels(ColorPixel* p) {
    ++gColorCalls;
    p->cyan = gLevels.c, p->magenta = gLevels.m, p->yellow = gLevels.y, p->black = gLevels.k;
    p->lightCyan = gLevels.lc, p->lightMagenta = gLevels.lm;
}
// Each ink's level is 255 minus one input byte: red -> cyan, light cyan and
// black; green -> magenta and light magenta; blue -> yellow.
inline void inverseLevels(ColorPixel* p) {
    ++gColorCalls;
    p->cyan = p->lightCyan = p->black = static_cast<BYTE>(255 - p->red);
    p->magenta = p->lightMagenta = static_cast<BYTE>(255 - p->green);
    p->yellow = static_cast<BYTE>(255 - p->blue);
}
