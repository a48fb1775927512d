// ColorPixel: the argument of every pixel colour function.
#pragma once

#include "platform/base/wintypes.h"

struct ColorCache;

struct ColorPixel {
    BYTE cyan, magenta, yellow, black, lightCyan, lightMagenta;  // out, 0 no ink .. 255 full
    BYTE red, green, blue;                                       // in, after the tone table
    ColorCache* cache;                                           // the page's cache, or null
};

using PixelFunction = void (*)(ColorPixel*);
