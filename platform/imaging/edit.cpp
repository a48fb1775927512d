/*
 * Edits bitmaps held in global memory. Locked pins a bitmap for the length of a scope and keeps
 * its layout as checked by dibLayout, which accepts only bottom-up rows here. row() turns a y
 * counted from the top into the stored bottom-up row, and indexAt and greyAt read single pixels
 * through it. createWhiteDib builds a white 1-bit page, cropDib copies a clipped rectangle at the
 * source's depth, and combineDib writes a source picture into a 1-bit destination as black and
 * white.
 */
#include "platform/imaging/edit.h"

#include <algorithm>
#include <cstring>

#include "platform/base/byteorder.h"
#include "platform/imaging/dib.h"
#include "platform/ipc/globalmem.h"

namespace imaging {

namespace {

// A locked bitmap with its checked layout; unlocked when done.
struct Locked {
    HGLOBAL handle;
    BYTE* data = nullptr;
    std::optional<DibLayout> layout;
    // The layout stays empty when the handle is null, the lock fails or the header does not check
    // out; ok() needs both a lock and a layout.
    explicit Locked(HGLOBAL h) : handle(h) {
        if (!h) return;
        data = static_cast<BYTE*>(GlobalLock(h));
        if (data) layout = dibLayout(data, GlobalSize(h));
    }
    ~Locked() {
        if (data) GlobalUnlock(handle);
    }
    // Copying is disabled so that each lock is unlocked exactly once.
    Locked(const Locked&) = delete;
    Locked& operator=(const Locked&) = delete;
    bool ok() const { return data && layout; }
    // Row y counted from the top.
    BYTE* row(int y) const { return data + layout->bitsOffset + size_t(layout->height - 1 - y) * layout->rowBytes; }
};

// The colour-table index of a pixel (or the packed colour for 24 and 32 bits).
uint32_t indexAt(const Locked& l, int x, int y) {
    // With height 100, y 0 reads stored row 99.
    const BYTE* r = l.row(y);
    switch (l.layout->bitsPerPixel) {
    // Bit 7 holds the leftmost pixel: x 10 reads byte 1, shifted right by 5.
    case 1: return (r[x / 8] >> (7 - x % 8)) & 1u;
    // An even x sits in the high nibble.
    case 4: return (r[x / 2] >> (x % 2 ? 0 : 4)) & 15u;
    case 8: return r[x];
    default: {
        // At 24 and 32 bits the first three bytes (blue, green, red) are packed low to high, and a
        // fourth byte is ignored.
        const BYTE* p = r + size_t(x) * size_t(l.layout->bitsPerPixel / 8);
        return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16);
    }
    }
}

// Grey of a pixel, 0 black ... 255 white.
int greyAt(const Locked& l, int x, int y) {
    const uint32_t v = indexAt(l, x, y);
    BYTE b, g, r;
    if (l.layout->bitsPerPixel <= 8) {
        // An index past the colour table reads as black.
        if (v >= l.layout->colours) return 0;
        // The colour table ends where the bits begin, with 4 bytes per entry (blue, green, red,
        // spare).
        const BYTE* e = l.data + (l.layout->bitsOffset - l.layout->colours * 4) + size_t(v) * 4;
        b = e[0], g = e[1], r = e[2];
    } else {
        b = BYTE(v), g = BYTE(v >> 8), r = BYTE(v >> 16);
    }
    return greyOf(r, g, b);
}

}  // namespace

HGLOBAL createWhiteDib(int width, int height, int dpi) {
    if (width <= 0 || height <= 0 || width > 65535 || height > 65535) return 0;
    // Rows are padded to 4 bytes: width 1728 gives 54 × 4 = 216 bytes.
    const size_t row = (size_t(width) + 31) / 32 * 4;
    // 48 bytes is the 40-byte header plus two table entries. GHND zeroes the memory, so entry 0
    // stays black and unset fields stay 0.
    HGLOBAL h = GlobalAlloc(GHND, 48 + row * size_t(height));
    if (!h) return 0;
    BYTE* b = static_cast<BYTE*>(GlobalLock(h));
    putU32(b, 40);
    putU32(b + 4, uint32_t(width));
    putU32(b + 8, uint32_t(height));
    b[12] = 1;
    b[14] = 1;
    putU32(b + 20, uint32_t(row * size_t(height)));
    // Dots per inch become pixels per metre: 300 gives 3000000/254 = 11811.
    const uint32_t perMetre = dpi > 0 ? uint32_t(dpi * 10000 / 254) : 0;
    putU32(b + 24, perMetre);
    putU32(b + 28, perMetre);
    putU32(b + 32, 2);
    std::memset(b + 44, 255, 3);  // entry 1 white, entry 0 black
    // Setting every bit selects the white entry.
    std::memset(b + 48, 0xFF, row * size_t(height));
    GlobalUnlock(h);
    return h;
}

HGLOBAL cropDib(HGLOBAL dib, int left, int top, int right, int bottom) {
    Locked from(dib);
    if (!from.ok()) return 0;
    const DibLayout& d = *from.layout;
    // Clipping: for example, left -5 becomes 0 and right is cut to the width.
    left = std::max(left, 0);
    top = std::max(top, 0);
    right = std::min(right, d.width);
    bottom = std::min(bottom, d.height);
    if (left >= right || top >= bottom) return 0;
    const int w = right - left, h = bottom - top;
    // Ten pixels at 1 bit give (10+31)/32 × 4 = 4 bytes.
    const size_t row = (size_t(w) * size_t(d.bitsPerPixel) + 31) / 32 * 4;
    // The zeroed rows let sub-byte pixels simply be OR-ed in.
    HGLOBAL out = GlobalAlloc(GHND, d.bitsOffset + row * size_t(h));
    if (!out) return 0;
    BYTE* o = static_cast<BYTE*>(GlobalLock(out));
    // The header (as the source's, with the new size) and the colour table.
    std::memcpy(o, from.data, d.bitsOffset);
    putU32(o + 4, uint32_t(w));
    putU32(o + 8, uint32_t(h));
    putU32(o + 20, uint32_t(row * size_t(h)));
    BYTE* bits = o + d.bitsOffset;
    for (int y = 0; y < h; ++y) {
        const BYTE* src = from.row(top + y);
        // Output row y is stored at h-1-y, bottom row first.
        BYTE* dst = bits + size_t(h - 1 - y) * row;
        if (d.bitsPerPixel >= 8) {
            const size_t step = size_t(d.bitsPerPixel / 8);
            std::memcpy(dst, src + size_t(left) * step, size_t(w) * step);
            continue;
        }
        for (int x = 0; x < w; ++x) {
            const int sx = left + x;
            if (d.bitsPerPixel == 1) {
                // Pixels are moved bit by bit because left need not fall on a byte boundary.
                if ((src[sx / 8] >> (7 - sx % 8)) & 1) dst[x / 8] |= BYTE(0x80 >> (x % 8));
            } else {
                const BYTE v = BYTE((src[sx / 2] >> (sx % 2 ? 0 : 4)) & 15);
                dst[x / 2] |= BYTE(x % 2 ? v : v << 4);
            }
        }
    }
    GlobalUnlock(out);
    return out;
}

bool combineDib(HGLOBAL destination, int x, int y, HGLOBAL source) {
    // A bitmap cannot be combined into itself.
    if (destination == source) return false;
    Locked to(destination), from(source);
    // Two table entries are needed to tell which bit value is black.
    if (!to.ok() || !from.ok() || to.layout->bitsPerPixel != 1 || to.layout->colours < 2) return false;
    // Which bit value is black in the destination.
    const BYTE* table = to.data + (to.layout->bitsOffset - to.layout->colours * 4);
    const int grey0 = greyOf(table[2], table[1], table[0]);
    const int grey1 = greyOf(table[6], table[5], table[4]);
    // createWhiteDib's table gives grey0 0 and grey1 255, so blackIsSet is false and black pixels
    // clear bits.
    const bool blackIsSet = grey1 < grey0;
    // The overlap is worked out in source coordinates using 64-bit values: x -3 with source width
    // 50 and destination width 100 runs sx from 3 to 50.
    const long long x0 = std::max(0LL, -(long long)x), y0 = std::max(0LL, -(long long)y);
    const long long x1 = std::min<long long>(from.layout->width, (long long)to.layout->width - x);
    const long long y1 = std::min<long long>(from.layout->height, (long long)to.layout->height - y);
    for (long long sy = y0; sy < y1; ++sy) {
        BYTE* row = to.row(int(y + sy));
        for (long long sx = x0; sx < x1; ++sx) {
            const bool black = greyAt(from, int(sx), int(sy)) < 128;
            const long long dx = x + sx;
            const BYTE bit = BYTE(0x80 >> (dx % 8));
            // The bit is set when the pixel's colour is the one that bit value 1 stands for.
            if (black == blackIsSet)
                row[dx / 8] |= bit;
            else
                row[dx / 8] &= BYTE(~bit);
        }
    }
    return true;
}

}  // namespace imaging
