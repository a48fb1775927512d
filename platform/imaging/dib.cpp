/*
 * Converts between packed bitmaps in global memory and Picture. dibLayout checks a bitmap's header
 * against its bytes. pictureFromDib then applies dibFault's bounds and expands the rows into
 * top-first pixels of one grey or three red, green, blue channels. dibFromPicture writes a Picture
 * back as a bottom-up bitmap, and trimToContent uses both to cut light rows from the top.
 */
#include <algorithm>
#include <cstring>
#include <new>

#include "platform/base/byteorder.h"
#include "platform/base/lasterror.h"
#include "platform/imaging/bounds.h"
#include "platform/imaging/dib.h"
#include "platform/ipc/globalmem.h"

namespace imaging {

// Reads width (offset 4), height (8), depth (14), compression (16, which must be 0) and colours
// used (32). A negative height is taken as top-down only when accepted is RowOrder::Either.
std::optional<DibLayout> dibLayout(const BYTE* data, size_t size, RowOrder accepted) {
    if (!data || size < 40 || getU32(data) < 40 || getU32(data) > size) return std::nullopt;
    DibLayout d;
    const int32_t w = getI32(data + 4);
    int32_t h = getI32(data + 8);
    d.bitsPerPixel = getU16(data + 14);
    if (h < 0 && h >= -65535 && accepted == RowOrder::Either) {
        d.topDown = true;
        h = -h;
    }
    if (w <= 0 || h <= 0 || w > 65535 || h > 65535 || getU32(data + 16) != 0) return std::nullopt;
    if (d.bitsPerPixel != 1 && d.bitsPerPixel != 4 && d.bitsPerPixel != 8 && d.bitsPerPixel != 24 &&
        d.bitsPerPixel != 32)
        return std::nullopt;
    d.width = w;
    d.height = h;
    const uint32_t used = getU32(data + 32);
    if (d.bitsPerPixel <= 8) {
        const size_t full = size_t(1) << d.bitsPerPixel;
        // A colours-used value of 0, or one above 2^depth, gives the full table.
        d.colours = used && used <= full ? used : full;
    }
    d.bitsOffset = getU32(data) + d.colours * 4;
    // rowBytes is padded to 4 bytes: width 10 at 1 bpp gives (10 + 31) / 32 = 1 word, so 4 bytes.
    // The division form of the next test avoids overflowing rowBytes * h.
    d.rowBytes = ((size_t(w) * size_t(d.bitsPerPixel) + 31) / 32) * 4;
    if (d.bitsOffset > size || (size - d.bitsOffset) / d.rowBytes < size_t(h)) return std::nullopt;
    return d;
}

BYTE Picture::grey(int x, int y) const {
    const BYTE* p = &pixels[(size_t(y) * size_t(width) + size_t(x)) * size_t(channels)];
    // One-channel pixels are already grey; three-channel pixels are stored red, green, blue.
    return channels == 1 ? p[0] : BYTE(greyOf(p[0], p[1], p[2]));
}

namespace {

// The picture of a bitmap whose layout has been checked against its bytes
// and whose bounds (dibFault) hold.
Picture pictureOf(const BYTE* data, const DibLayout& layout) {
    Picture p;
    p.width = layout.width;
    p.height = layout.height;
    // Three channels for 24 and 32 bits, or for any palette entry that is not grey; otherwise one
    // grey channel.
    p.channels = layout.bitsPerPixel >= 24 ? 3 : 1;
    // dibFault has already checked both resolutions, so these optionals hold values.
    p.xDpi = *saneResolution(getI32(data + 24) * 0.0254);
    p.yDpi = *saneResolution(getI32(data + 28) * 0.0254);
    const BYTE* table = data + getU32(data);
    std::vector<BYTE> greys(layout.colours), colourTable(layout.colours * 3);
    bool colourful = false;
    for (size_t i = 0; i < layout.colours; ++i) {
        const BYTE b = table[i * 4], g = table[i * 4 + 1], r = table[i * 4 + 2];
        colourTable[i * 3] = r;
        colourTable[i * 3 + 1] = g;
        colourTable[i * 3 + 2] = b;
        greys[i] = BYTE(greyOf(r, g, b));
        if (r != g || g != b) colourful = true;
    }
    if (colourful) p.channels = 3;
    p.pixels.resize(size_t(p.width) * size_t(p.height) * size_t(p.channels));
    for (int y = 0; y < p.height; ++y) {
        // Stored rows are bottom-up, so picture row 0 reads the last stored row.
        const BYTE* row = data + layout.bitsOffset + size_t(p.height - 1 - y) * layout.rowBytes;
        BYTE* out = &p.pixels[size_t(y) * size_t(p.width) * size_t(p.channels)];
        for (int x = 0; x < p.width; ++x) {
            size_t index = 0;
            switch (layout.bitsPerPixel) {
            // At 1 bpp the highest bit is leftmost. At 4 bpp the high nibble is leftmost, so x = 3
            // reads the low nibble of row[1].
            case 1: index = (row[x / 8] >> (7 - x % 8)) & 1; break;
            case 4: index = (row[x / 2] >> (x % 2 ? 0 : 4)) & 15; break;
            case 8: index = row[x]; break;
            default: {
                // 24- and 32-bit pixels are stored blue, green, red, with a step of 3 or 4 bytes.
                const size_t step = size_t(layout.bitsPerPixel / 8);
                const BYTE* px = row + size_t(x) * step;
                out[x * 3] = px[2];
                out[x * 3 + 1] = px[1];
                out[x * 3 + 2] = px[0];
                continue;
            }
            }
            // An index beyond the table is clamped to its last entry.
            if (index >= layout.colours) index = layout.colours ? layout.colours - 1 : 0;
            if (p.channels == 1) {
                out[x] = layout.colours ? greys[index] : BYTE(index ? 255 : 0);
            } else {
                std::memcpy(out + x * 3, &colourTable[index * 3], 3);
            }
        }
    }
    return p;
}

}  // namespace

// A layout that fails dibLayout returns nothing without a report. A failed bound is reported and
// sets ERROR_INVALID_DATA. When memory runs out, ERROR_NOT_ENOUGH_MEMORY is set after the report,
// so it overrides that error.
std::optional<Picture> pictureFromDib(HGLOBAL dib) {
    const size_t size = GlobalSize(dib);
    const BYTE* data = static_cast<const BYTE*>(GlobalLock(dib));
    if (!data) return std::nullopt;
    std::optional<Picture> p;
    std::optional<std::string> fault;
    bool noMemory = false;
    if (auto layout = dibLayout(data, size)) {
        fault = dibFault(data, *layout);
        try {
            if (!fault) p = pictureOf(data, *layout);
        } catch (const std::bad_alloc&) {
            fault = "no memory for its picture";
            noMemory = true;
        }
    }
    GlobalUnlock(dib);
    if (fault) reportRefused("bitmap", *fault);
    if (noMemory) SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return p;
}

HGLOBAL dibFromPicture(const Picture& p, int bitsPerPixel) {
    if (p.width <= 0 || p.height <= 0) return 0;
    // 1 bpp gets a black and white table and 8 bpp a 256-step grey ramp. Any other depth gets no
    // table and 3 bytes a pixel.
    const size_t colours = bitsPerPixel == 1 ? 2 : bitsPerPixel == 8 ? 256 : 0;
    const size_t row = ((size_t(p.width) * size_t(bitsPerPixel) + 31) / 32) * 4;
    // GHND zero-fills the block, so at 1 bpp only the bits of light pixels (grey 128 or more) need
    // setting.
    HGLOBAL h = GlobalAlloc(GHND, 40 + colours * 4 + row * size_t(p.height));
    if (!h) return 0;
    BYTE* b = static_cast<BYTE*>(GlobalLock(h));
    putU32(b, 40);
    putU32(b + 4, uint32_t(p.width));
    putU32(b + 8, uint32_t(p.height));
    b[12] = 1;
    b[14] = BYTE(bitsPerPixel);
    putU32(b + 20, uint32_t(row * size_t(p.height)));
    // Dots per inch become pixels per metre: 300 × 10000 / 254 = 11811.
    putU32(b + 24, uint32_t(p.xDpi * 10000 / 254));
    putU32(b + 28, uint32_t(p.yDpi * 10000 / 254));
    putU32(b + 32, uint32_t(colours));
    // Blue, green and red of each entry get the same value; the reserved byte stays 0.
    for (size_t i = 0; i < colours; ++i) std::memset(b + 40 + i * 4, colours == 2 ? (i ? 255 : 0) : int(i), 3);
    BYTE* bits = b + 40 + colours * 4;
    for (int y = 0; y < p.height; ++y) {
        BYTE* out = bits + size_t(p.height - 1 - y) * row;
        for (int x = 0; x < p.width; ++x) {
            if (bitsPerPixel == 1) {
                if (p.grey(x, y) >= 128) out[x / 8] |= BYTE(0x80 >> (x % 8));
            } else if (bitsPerPixel == 8) {
                out[x] = p.grey(x, y);
            } else {
                const BYTE* px = &p.pixels[(size_t(y) * size_t(p.width) + size_t(x)) * size_t(p.channels)];
                // A one-channel picture writes its grey into all three bytes.
                out[x * 3] = p.channels == 3 ? px[2] : px[0];
                out[x * 3 + 1] = p.channels == 3 ? px[1] : px[0];
                out[x * 3 + 2] = px[0];
            }
        }
    }
    GlobalUnlock(h);
    return h;
}

HGLOBAL trimToContent(HGLOBAL dib, int threshold) {
    auto picture = pictureFromDib(dib);
    if (!picture) return dib;
    int top = -1;
    for (int y = 0; y < picture->height && top < 0; ++y)
        for (int x = 0; x < picture->width; ++x)
            if (picture->grey(x, y) < threshold) {
                top = y;
                break;
            }
    // top is -1 when no pixel is darker than threshold, and 0 when the first row is. Both leave
    // the bitmap as it is.
    if (top <= 0) return dib;
    const size_t size = GlobalSize(dib);
    BYTE* data = static_cast<BYTE*>(GlobalLock(dib));
    auto layout = dibLayout(data, size);
    if (!layout) {
        GlobalUnlock(dib);
        return dib;
    }
    // Picture rows run from the top but stored rows from the bottom. With height 100 and top 5,
    // the first 95 stored rows are kept, which are picture rows 5 to 99.
    const int keep = layout->height - top;
    HGLOBAL out = GlobalAlloc(GHND, layout->bitsOffset + layout->rowBytes * size_t(keep));
    if (!out) {
        GlobalUnlock(dib);
        return dib;
    }
    BYTE* o = static_cast<BYTE*>(GlobalLock(out));
    std::memcpy(o, data, layout->bitsOffset);
    putU32(o + 8, uint32_t(keep));
    putU32(o + 20, uint32_t(layout->rowBytes * size_t(keep)));
    // Bottom row first: the kept rows are the first `keep` rows of the bits.
    std::memcpy(o + layout->bitsOffset, data + layout->bitsOffset, layout->rowBytes * size_t(keep));
    GlobalUnlock(out);
    GlobalUnlock(dib);
    // On success the original block is freed, so the caller must go on with the returned handle.
    // On every failure the original handle comes back untouched.
    GlobalFree(dib);
    return out;
}

}  // namespace imaging
