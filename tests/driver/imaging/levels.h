// Test colour functions: fixed ink levels, or levels taken straight from
// the pixel's bytes, and a call counter.
#pragma once

#include "driver/imaging/colorpixel.h"

struct TestLevels {
    BYTE c, m, y, k, lc, lm;
};
inline TestLevels g_levels{};
inline int g_colorCalls = 0;

// Every changed pixel gets the fixed levels.
inline void fixedLevels(ColorPixel* p) {
    ++g_colorCalls;
    p->cyan = g_levels.c, p->magenta = g_levels.m, p->yellow = g_levels.y, p->black = g_levels.k;
    p->lightCyan = g_levels.lc, p->lightMagenta = g_levels.lm;
}
// Each ink's level is 255 minus one input byte: red -> cyan, light cyan and
// black; green -> magenta and light magenta; blue -> yellow.
inline void inverseLevels(ColorPixel* p) {
    ++g_colorCalls;
    p->cyan = p->lightCyan = p->black = static_cast<BYTE>(255 - p->red);
    p->magenta = p->lightMagenta = static_cast<BYTE>(255 - p->green);
    p->yellow = static_cast<BYTE>(255 - p->blue);
}
