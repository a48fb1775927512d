// A sheet decoded from the printer's port as a scanner sees it.
#pragma once

#include <algorithm>

#include "tests/controlcentre/services/monodib.h"
#include "tools/cmdstream/cmdstream_decoder.h"

namespace testpictures {

// The first sheet's black plane as printed: 300 dots per inch across,
// raster lines 1/600 inch apart.
inline cmdstream::Planes printedPlanes(const cmdstream::Stream& s) {
    cmdstream::RenderParams rp;
    rp.config = 1;
    rp.resolutionMode = 1;
    rp.width = int(s.width) + 600;  // room for the margins the stream adds
    rp.height = 2 * int(s.length) + 600;
    rp.planes[0] = {208, 0};
    return cmdstream::render(s, 0, rp, 0);
}

// The printed sheet's black dots: a bottom-up 1-bit picture at 300 dots
// per inch cut to the inked area with a white margin (set bits dark);
// 0 when nothing is inked.
inline HGLOBAL printedSheet(const cmdstream::Stream& s) {
    cmdstream::Planes p = printedPlanes(s);
    int x0 = p.width, y0 = p.height, x1 = -1, y1 = -1;
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x)
            if (p.count[0][size_t(y) * size_t(p.width) + size_t(x)]) {
                x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
            }
    if (x1 < 0) return 0;
    // Raster lines are 1/600 inch in this mode: every second one makes the
    // picture 300 dots per inch both ways.
    const int margin = 40, w = x1 - x0 + 1 + 2 * margin, h = (y1 - y0 + 1) / 2 + 2 * margin;
    return monoDib(w, h, false, [&](int x, int y) {
        const int sx = x0 + x - margin, sy = y0 + 2 * (y - margin);
        return sx >= 0 && sy >= 0 && sx < p.width && sy < p.height &&
               p.count[0][size_t(sy) * size_t(p.width) + size_t(sx)] != 0;
    });
}

}  // namespace testpictures
