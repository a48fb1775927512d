#include "driver/core/bandlines.h"

#include <bit>
#include <cstdint>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "driver/core/pdev.h"
#include "platform/base/cpu.h"
#include "platform/engine/surface.h"

namespace {
constexpr std::array<BYTE, 256> makeReverseTable() {
    std::array<BYTE, 256> t{};
    for (unsigned b = 0; b < 256; ++b) {
        unsigned r = 0;
        for (int i = 0; i < 8; ++i) r |= ((b >> i) & 1u) << (7 - i);
        t[b] = static_cast<BYTE>(r);
    }
    return t;
}

// The first values of the seeding table, then a fixed pseudo-random
// continuation (a linear congruential sequence), so every run seeds the
// error rows alike.
constexpr std::array<BYTE, 256> makeHotBits() {
    std::array<BYTE, 256> t{};
    const BYTE start[8] = {118, 6, 96, 45, 210, 184, 22, 237};
    unsigned x = 3820;
    for (unsigned i = 0; i < 256; ++i) {
        x = x * 1103515245u + 12345u;
        t[i] = i < 8 ? start[i] : static_cast<BYTE>((x >> 16) & 0xFF);
    }
    return t;
}

const BYTE* bandRow(const PDEV* pdev, LONG y) {
    const SURFOBJ* so = pdev->bandSurface;
    return static_cast<const BYTE*>(so->pvScan0) + static_cast<ptrdiff_t>(y) * so->lDelta;
}

BOOL columnScan(LONG column, PDEV* pdev, LONG* first, LONG* last, bool reverse) {
    LONG ph = pdev->pageGeometry[PG_PRINTABLE_HEIGHT];
    BYTE* out = pdev->landscapeLine;
    for (LONG y = 0; y < ph; ++y) {
        const BYTE* px = bandRow(pdev, reverse ? ph - 1 - y : y) + 3 * column;
        std::memcpy(out + 3 * y, px, 3);
    }
    return findFirstAndLast24BPP(out, ph, first, last);
}
}  // namespace

const std::array<BYTE, 256> ReverseTable = makeReverseTable();
const std::array<BYTE, 256> hotBits = makeHotBits();

void reverseBytes(BYTE* bytes, LONG count) {
    for (LONG i = 0; i < count; ++i) bytes[i] = static_cast<BYTE>(~bytes[i]);
}

BOOL findFirstAndLast1BPP(const BYTE* line, LONG count, LONG* first, LONG* last) {
    LONG f = 0;
    while (f < count && line[f] == 0) ++f;
    if (f == count) return FALSE;
    LONG l = count - 1;
    while (line[l] == 0) --l;
    *first = f;
    *last = l;
    return TRUE;
}

BOOL findFirstAndLast24BPP(const BYTE* line, LONG pixels, LONG* first, LONG* last) {
    auto white = [&](LONG i) { return line[3 * i] == 0xFF && line[3 * i + 1] == 0xFF && line[3 * i + 2] == 0xFF; };
    // Whole runs of sixteen white pixels (48 bytes) are passed over at a
    // time from either end: most rows of a page are white or start white.
    auto whiteRun = [&](LONG i) {
        uint64_t all = ~uint64_t(0);
        for (int k = 0; k < 6; ++k) {
            uint64_t v;
            std::memcpy(&v, line + 3 * i + 8 * k, 8);
            all &= v;
        }
        return all == ~uint64_t(0);
    };
    LONG f = 0;
    while (f + 16 <= pixels && whiteRun(f)) f += 16;
    while (f < pixels && white(f)) ++f;
    if (f == pixels) return FALSE;
    LONG l = pixels - 1;
    while (l - 15 > f && whiteRun(l - 15)) l -= 16;
    while (white(l)) --l;
    *first = f;
    *last = l;
    return TRUE;
}

void mirrorBitOrder(const BYTE* line, BYTE* out, LONG count, LONG first, LONG last) {
    std::memset(out, 0, static_cast<size_t>(count));
    for (LONG i = first; i <= last; ++i) out[count - 1 - i] = ReverseTable[line[i]];
}

void mirrorPixelOrder(const BYTE* line, BYTE* out, LONG pixels, LONG first, LONG last) {
    std::memset(out, 0xFF, static_cast<size_t>(3 * pixels));
    for (LONG i = first; i <= last; ++i) std::memcpy(out + 3 * (pixels - 1 - i), line + 3 * i, 3);
}

namespace {
// A pixel's three bytes as the low three bytes of a number (first byte
// lowest). With a further byte after the pixel (one more pixel follows), the
// four bytes are read at once.
uint64_t pixelBits(const BYTE* p) { return uint64_t(p[0]) | uint64_t(p[1]) << 8 | uint64_t(p[2]) << 16; }
uint64_t pixelBitsAhead(const BYTE* p) {
    if constexpr (std::endian::native == std::endian::little) {
        uint32_t v;
        std::memcpy(&v, p, 4);
        return v & 0xFFFFFFu;
    } else {
        return pixelBits(p);
    }
}

// Stores the low `bytes` bytes of v, lowest first.
template <int bytes>
void putLow(BYTE* out, uint64_t v) {
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(out, &v, bytes);
    } else {
        for (int i = 0; i < bytes; ++i) out[i] = static_cast<BYTE>(v >> (8 * i));
    }
}
}  // namespace

#if defined(__x86_64__)
namespace {

// Four pixels (twelve bytes) at a time, while sixteen bytes can be read,
// repeated k times by byte shuffles into 12 k bytes; answers the pixels done.
template <int k>
[[gnu::target("ssse3")]] LONG widenShuffled(BYTE* out, const BYTE* line, LONG pixels) {
    constexpr int kVectors = (12 * k + 15) / 16;
    alignas(16) static const auto masks = [] {
        std::array<std::array<BYTE, 16>, kVectors> m{};
        for (int v = 0; v < kVectors; ++v)
            for (int b = 0; b < 16; ++b) {
                const int o = 16 * v + b;  // output byte of the four pixels
                m[size_t(v)][size_t(b)] = static_cast<BYTE>(3 * (o / (3 * k)) + o % 3);
            }
        return m;
    }();
    __m128i shuffle[kVectors];
    for (int v = 0; v < kVectors; ++v)
        shuffle[v] = _mm_load_si128(reinterpret_cast<const __m128i*>(masks[size_t(v)].data()));
    LONG i = 0;
    for (; i + 6 <= pixels; i += 4) {
        const __m128i in = _mm_loadu_si128(reinterpret_cast<const __m128i*>(line + 3 * i));
        BYTE* o = out + 3 * k * static_cast<size_t>(i);
        for (int v = 0; v < kVectors; ++v) {
            const __m128i x = _mm_shuffle_epi8(in, shuffle[v]);
            if (16 * (v + 1) > 12 * k)
                _mm_storel_epi64(reinterpret_cast<__m128i*>(o + 16 * v), x);  // the last eight bytes of a doubling
            else
                _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 16 * v), x);
        }
    }
    return i;
}

}  // namespace
#endif

// Each output pixel's repeats are built as numbers and stored a few bytes at
// a time: copying three bytes at a time was the widening's whole cost. With
// byte shuffles, four pixels go at a time.
void doubleInputLine(BYTE* out, const BYTE* line, LONG pixels) {
    LONG i = 0;
#if defined(__x86_64__)
    if (cpu::features().ssse3) i = widenShuffled<2>(out, line, pixels);
#endif
    for (; i < pixels; ++i) {
        const uint64_t x = i + 1 < pixels ? pixelBitsAhead(line + 3 * i) : pixelBits(line + 3 * i);
        BYTE* o = out + 6 * static_cast<size_t>(i);
        putLow<4>(o, x | x << 24);
        putLow<2>(o + 4, x >> 8);
    }
}

void quadrupleInputLine(BYTE* out, const BYTE* line, LONG pixels) {
    LONG i = 0;
#if defined(__x86_64__)
    if (cpu::features().ssse3) i = widenShuffled<4>(out, line, pixels);
#endif
    for (; i < pixels; ++i) {
        const uint64_t x = i + 1 < pixels ? pixelBitsAhead(line + 3 * i) : pixelBits(line + 3 * i);
        BYTE* o = out + 12 * static_cast<size_t>(i);
        // Bytes 0-7: the pixel twice and its first two bytes; bytes 8-11:
        // its last byte, then the pixel.
        putLow<8>(o, x | x << 24 | x << 48);
        putLow<4>(o + 8, x >> 16 | x << 8);
    }
}

BOOL getscanline(LONG column, PDEV* pdev, LONG* first, LONG* last) { return columnScan(column, pdev, first, last, false); }

BOOL getReversedScanline(LONG column, PDEV* pdev, LONG* first, LONG* last) {
    return columnScan(column, pdev, first, last, true);
}

BOOL getmonoscanline(LONG column, PDEV* pdev, BYTE* out, LONG* first, LONG* last) {
    LONG ph = pdev->pageGeometry[PG_PRINTABLE_HEIGHT];
    LONG bytes = (ph + 7) / 8;
    std::memset(out, 0, static_cast<size_t>(bytes));
    for (LONG y = 0; y < ph; ++y) {
        BYTE b = bandRow(pdev, y)[column >> 3];
        bool white = (b >> (7 - (column & 7))) & 1;
        if (!white) out[y >> 3] |= static_cast<BYTE>(0x80 >> (y & 7));
    }
    return findFirstAndLast1BPP(out, bytes, first, last);
}

void mirrorSpan(LONG count, LONG* first, LONG* last) {
    LONG f = count - 1 - *last;
    *last = count - 1 - *first;
    *first = f;
}
