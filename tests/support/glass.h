// Pages the scanning tests lay on the simulated scanner's glass.
#pragma once

#include <cstddef>
#include <cstdint>

#include "sim/scanner.h"

// A page of one grey all over: `width` by `height` pixels at `dpi`.
inline sim::Glass evenGlass(int width, int height, int dpi, uint8_t grey) {
    sim::Glass g;
    g.width = width;
    g.height = height;
    g.dpi = dpi;
    g.rgb.assign(size_t(width) * size_t(height) * 3, grey);
    return g;
}
