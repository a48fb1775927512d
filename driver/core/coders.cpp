// Run-length coders of bitmap rows for the spool stream.
#include <cstring>

#include "driver/core/output.h"

namespace {

// Compares the three bytes of two pixels; both tri-byte branches below step through a row three
// bytes per pixel.
bool samePixel(const BYTE* a, const BYTE* b) { return a[0] == b[0] && a[1] == b[1] && a[2] == b[2]; }
bool whitePixel(const BYTE* p) { return p[0] == 0xFF && p[1] == 0xFF && p[2] == 0xFF; }

}  // namespace

// Codes each row into runs whose header's top two bits give the kind: 0x is a literal (count up to
// 127, then the pixels), 10 is white (a 14-bit count in two bytes, no pixel), 11 is a repeat
// (count up to 63, then one pixel). Returns the coded length, or -1 on bad arguments or when a
// write would pass capacity - 4. Example: a row of five white pixels codes as 0x80 0x05.
LONG compressTriBYTE(const BYTE* src, LONG capacity, BYTE* dst, LONG rows, LONG strideBytes, LONG width) {
    if (src == nullptr || dst == nullptr || rows < 0 || width < 0) return -1;
    LONG limit = capacity - 4;
    LONG len = 0;
    for (LONG r = 0; r < rows; ++r) {
        const BYTE* row = src + static_cast<ptrdiff_t>(r) * strideBytes;
        LONG i = 0;
        while (i < width) {
            const BYTE* px = row + 3 * i;
            // A pixel that differs from its successor, or ends the row, opens a literal. The inner
            // loop stops before the next pixel that equals its own successor, which leaves runs of
            // two or more to the other branches.
            if (i == width - 1 || !samePixel(px, px + 3)) {
                LONG n = 0;
                while (i + n < width && n < 127) {
                    const BYTE* q = row + 3 * (i + n);
                    if (i + n + 1 < width && samePixel(q, q + 3)) break;
                    ++n;
                }
                if (len + 1 + 3 * n > limit) return -1;
                dst[len++] = static_cast<BYTE>(n);
                std::memcpy(dst + len, px, static_cast<size_t>(3 * n));
                len += 3 * n;
                i += n;
            } else if (whitePixel(px)) {
                LONG n = 0;
                while (i + n < width && n < 16383 && whitePixel(row + 3 * (i + n))) ++n;
                if (len + 2 > limit) return -1;
                dst[len++] = static_cast<BYTE>(0x80 | (n >> 8));
                dst[len++] = static_cast<BYTE>(n & 0xFF);
                i += n;
            } else {
                LONG n = 0;
                while (i + n < width && n < 63 && samePixel(px, row + 3 * (i + n))) ++n;
                if (len + 4 > limit) return -1;
                dst[len++] = static_cast<BYTE>(0xC0 | n);
                std::memcpy(dst + len, px, 3);
                len += 3;
                i += n;
            }
        }
    }
    return len;
}

// A run of 3 to 128 equal bytes codes as the byte 1 - n and then the value; up to 128 other bytes
// follow a header of n - 1. Each write is checked against count - 2 first, so the output never
// exceeds count bytes. Example: AA AA AA AA 01 02 codes as FD AA 01 01 02.
LONG compressBYTE(const BYTE* src, BYTE* dst, LONG count) {
    if (src == nullptr || dst == nullptr || count < 3) return -1;
    const LONG limit = count - 2;
    auto runAt = [&](LONG i) { return i + 2 < count && src[i] == src[i + 1] && src[i] == src[i + 2]; };
    LONG out = 0;
    LONG i = 0;
    while (i < count) {
        if (runAt(i)) {
            LONG n = 3;
            while (i + n < count && n < 128 && src[i + n] == src[i]) ++n;
            if (out > limit) return -1;
            dst[out++] = static_cast<BYTE>(1 - n);  // -(n-1) as a signed byte
            dst[out++] = src[i];
            i += n;
            continue;
        }
        // The header slot is reserved here and filled once the literal's length is known.
        LONG header = out++;
        LONG n = 0;
        while (i < count && n < 128 && !runAt(i)) {
            if (out > limit) return -1;
            dst[out++] = src[i++];
            ++n;
        }
        dst[header] = static_cast<BYTE>(n - 1);
    }
    return out;
}
