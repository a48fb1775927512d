// Test pictures as a scanner hands them over: packed bottom-up 1-bit
// bitmaps in global memory with a two-entry colour table.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "platform/ipc/globalmem.h"

namespace testpictures {

// A w x h picture; dark(x, y) says which pixels are dark. With entry 0
// black a set bit is white, otherwise a set bit is dark. pixelsPerMetre
// goes into both resolution fields.
template <class Dark>
HGLOBAL monoDib(int w, int h, bool entry0Black, Dark dark, uint32_t pixelsPerMetre = 0) {
    const size_t rowBytes = (size_t(w) + 31) / 32 * 4;
    HGLOBAL g = GlobalAlloc(GHND, 48 + rowBytes * size_t(h));
    auto* b = static_cast<uint8_t*>(GlobalLock(g));
    const uint32_t header[] = {40, uint32_t(w), uint32_t(h), 1 | (1u << 16), 0, 0, pixelsPerMetre, pixelsPerMetre, 2, 0};
    for (int k = 0; k < 10; ++k)
        for (int i = 0; i < 4; ++i) b[k * 4 + i] = uint8_t(header[k] >> (8 * i));
    std::memset(b + (entry0Black ? 44 : 40), 255, 3);  // the other entry stays black
    for (int y = 0; y < h; ++y) {
        uint8_t* row = b + 48 + size_t(h - 1 - y) * rowBytes;
        for (int x = 0; x < w; ++x)
            if (bool(dark(x, y)) != entry0Black) row[x >> 3] |= uint8_t(0x80 >> (x & 7));
    }
    GlobalUnlock(g);
    return g;
}

}  // namespace testpictures
