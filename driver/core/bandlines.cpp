#include "driver/core/bandlines.h"

#include <cstring>

#include "driver/core/pdev.h"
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
    LONG f = 0;
    while (f < pixels && white(f)) ++f;
    if (f == pixels) return FALSE;
    LONG l = pixels - 1;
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

void doubleInputLine(BYTE* out, const BYTE* line, LONG pixels) {
    for (LONG i = 0; i < pixels; ++i)
        for (int k = 0; k < 2; ++k) std::memcpy(out + 3 * (2 * i + k), line + 3 * i, 3);
}

void quadrupleInputLine(BYTE* out, const BYTE* line, LONG pixels) {
    for (LONG i = 0; i < pixels; ++i)
        for (int k = 0; k < 4; ++k) std::memcpy(out + 3 * (4 * i + k), line + 3 * i, 3);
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
