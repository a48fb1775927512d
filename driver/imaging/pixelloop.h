// The pixel loop shared by the colour halftoners: the colour function runs
// only when a pixel's raw 24-bit value differs from the one before it.
#pragma once

#include <cstdint>

#include "driver/imaging/colorpixel.h"

struct PixelLoop {
    uint32_t previous = 0xFFFFFF;  // white: leading white calls nothing
    const BYTE* tone;
    bool identity;
    PixelFunction function;
    ColorPixel* pixel;

    inline void take(const BYTE* p) {
        uint32_t raw = static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                       (static_cast<uint32_t>(p[2]) << 16);
        if (raw == previous) return;
        previous = raw;
        if (identity) {
            pixel->red = p[0];
            pixel->green = p[1];
            pixel->blue = p[2];
        } else {
            pixel->red = tone[p[0]];
            pixel->green = tone[p[1]];
            pixel->blue = tone[p[2]];
        }
        function(pixel);
    }
};
