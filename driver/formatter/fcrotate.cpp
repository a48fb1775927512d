// Pass bookkeeping, swath margins, print directions and the rotation of
// raster lines into nozzle columns.
#include <climits>
#include <cstdint>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "driver/formatter/fcstore.h"
#include "platform/base/cpu.h"

extern const char kFcRotateVersion[32] = "fcrotate: FC 6.31 08-Mar-00";

namespace {

bool isFirstCode(uint8_t c) { return c == 0 || c == 1 || c == 3 || c == 7 || c == 10 || c == 16; }

int sliceGroup(int group) { return group == kGroupColour ? 0 : group == kGroupPhoto ? 1 : 2; }

int groupOf(FormatterStore* st, int plane) {
    if (st->config == 4) return plane == 3 ? kGroupBlack : kGroupColour;
    if (st->config == 6) return plane >= 3 ? kGroupPhoto : kGroupColour;
    if (st->config == 3) return kGroupColour;
    return kGroupBlack;
}

int parityOf(FormatterStore* st) { return st->passIndex == 6 ? 1 : 0; }

uint8_t flip(uint8_t d) { return d == 1 ? 2 : 1; }

// The lines of a plane's pass, oldest first, with their nozzle rows.
struct PassLine {
    int32_t line;
    int row;
};

template <class F>
void forPassLines(FormatterStore* st, int p, F f) {
    const FcPlane& pl = st->plane[p];
    if (pl.passLines == 0) return;
    int32_t n = fcPlaneNozzles(st, p);
    if (st->resolutionMode >= 4) {
        int par = parityOf(st);
        for (int32_t i = 0; i < 2 * n; ++i) {
            int32_t line = pl.passBottom + i;
            if (((line % 2) + 2) % 2 != par) continue;
            if (line < st->resetLine || line < 0 || line > st->storedLine) continue;
            f(line, int(i / 2));
        }
    } else {
        for (int32_t i = 0; i < pl.passLines; ++i) {
            int32_t line = pl.passBottom + i;
            if (line < st->resetLine || line < 0 || line > st->storedLine) continue;
            f(line, int(n - pl.passLines + i));
        }
    }
}

}  // namespace

int32_t PreSwathAdjust(DvDataRec* rec, int32_t line) {
    FormatterStore* st = fcStore(rec);
    int32_t adv = st->swathHeight;
    for (int p = 0; p < st->planeCount; ++p) {
        FcPlane& pl = st->plane[p];
        int32_t n = fcPlaneNozzles(st, p);
        int32_t o = pl.rowOffset;
        int32_t newest = line - o;
        pl.near = false;
        pl.passLines = 0;
        int32_t mark = pl.passMark[0];
        if (mark > st->storedLine || mark > newest) {
            pl.asked = n;
            pl.nozzlePos = 0;
            pl.lines = false;
        } else {
            pl.lines = true;
            int32_t u = n - 1, ref = newest, last = u;
            int32_t visited = 0;
            for (int32_t l = newest; l >= mark && visited < n; --l, ++visited, --u) {
                last = u;
                uint8_t code = fcLineCode(st, p, l);
                if (code == kFcCodeDone) continue;
                int32_t a = st->passOffset[pl.penType % 3][code < 24 ? code : 0];
                if (a >= u) {
                    ref -= a - u;
                    u = a;
                    last = u;
                    pl.near = true;
                } else if (u - a <= 10) {
                    pl.near = true;
                } else if (p == 3 && st->resolutionMode == 1 && u < 35) {
                    pl.near = true;
                }
            }
            pl.asked = ref - (st->headLine - o);
            pl.nozzlePos = last;
        }
        if (pl.asked < adv) adv = pl.asked;
    }
    if (adv < 0) return adv;
    st->headLine += adv;
    // Groups whose planes are near print in this pass.
    bool prints[4] = {false, false, false, false};
    for (int p = 0; p < st->planeCount; ++p) {
        const FcPlane& pl = st->plane[p];
        if (pl.near && pl.asked >= adv - 10) prints[groupOf(st, p)] = true;
    }
    for (int p = 0; p < st->planeCount; ++p) {
        FcPlane& pl = st->plane[p];
        if (!pl.lines || !prints[groupOf(st, p)]) continue;
        int32_t n = fcPlaneNozzles(st, p);
        int32_t q = pl.nozzlePos + pl.asked - adv;
        if (q < 0) q = 0;
        if (q >= n) continue;
        pl.passLines = uint16_t(n - q);
        pl.passBottom = st->headLine - pl.rowOffset - pl.passLines + 1;
        for (int32_t i = 0; i < pl.passLines; ++i) {
            int32_t l = pl.passBottom + i;
            uint8_t code = fcLineCode(st, p, l);
            if (code != kFcCodeDone && isFirstCode(code))
                pl.linePhase[((l % st->ringLines) + st->ringLines) % st->ringLines] = int16_t(q + i);
        }
    }
    return adv;
}

int32_t PostSwathAdjust(DvDataRec* rec, int32_t line) {
    FormatterStore* st = fcStore(rec);
    int32_t best = INT_MAX;
    bool any = false;
    for (int p = 0; p < st->planeCount; ++p) {
        FcPlane& pl = st->plane[p];
        if (!pl.lines) continue;
        any = true;
        forPassLines(st, p, [&](int32_t l, int) { fcStepCode(st, p, l); });
        int32_t n = fcPlaneNozzles(st, p);
        while (pl.passMark[0] <= st->storedLine && fcLineCode(st, p, pl.passMark[0]) == kFcCodeDone) ++pl.passMark[0];
        // Lines that have left the nozzles can no longer be printed.
        int32_t lowest = st->headLine - pl.rowOffset - n + 1;
        if (pl.passMark[0] < lowest) pl.passMark[0] = lowest;
        int32_t ask = pl.passMark[0] <= st->storedLine ? (pl.rowOffset + n - line) + pl.passMark[0] - 1 : n;
        if (ask < best) best = ask;
    }
    if (!any) return st->swathHeight;
    return best < 0 ? 0 : best;
}

int32_t HiResPreSwathAdjust(DvDataRec* rec, int32_t line) {
    FormatterStore* st = fcStore(rec);
    int shift = st->shingleMode & 3;
    int idx = st->passIndex == 6 ? 2 : 1;
    for (int p = 0; p < st->planeCount; ++p) {
        FcPlane& pl = st->plane[p];
        int32_t n = fcPlaneNozzles(st, p);
        pl.passLines = 0;
        pl.passBottom = line - (n + pl.rowOffset) * 2 + 1;
        int32_t top = line - pl.rowOffset * 2;
        if (st->config == 4 && p == 3) {
            int m = shift == 1 ? 2 : shift == 2 ? 3 : 1;
            bool printable = st->blackPassCounter[idx] == 0;
            st->blackPassCounter[idx] = uint16_t((st->blackPassCounter[idx] + 1) % m);
            if (!printable) continue;
        }
        if (top < st->resetLine || pl.passBottom > st->storedLine) continue;
        pl.passLines = uint16_t(2 * n);
        forPassLines(st, p, [&](int32_t l, int row) {
            uint8_t code = fcLineCode(st, p, l);
            if (code != kFcCodeDone && isFirstCode(code))
                pl.linePhase[((l % st->ringLines) + st->ringLines) % st->ringLines] = int16_t(row);
        });
    }
    int32_t adv = (st->swathHeight >> shift) + (st->passIndex == 6 ? 3 : -3);
    st->headLine += adv;
    return adv;
}

int32_t HiResPostSwathAdjust(DvDataRec* rec, int32_t) {
    FormatterStore* st = fcStore(rec);
    int shift = st->shingleMode & 3;
    for (int p = 0; p < st->planeCount; ++p)
        forPassLines(st, p, [&](int32_t l, int) { fcStepCode(st, p, l); });
    return st->swathHeight >> shift;
}

uint8_t GetPrintDir(DvDataRec* rec, int group) {
    FormatterStore* st = fcStore(rec);
    uint8_t pmc = st->printModeCode, media = rec->mediaCode, cfg = st->config;
    if (group == kGroupColour) {
        if (cfg == 6) return 2;
        if (cfg == 3 || cfg == 4) {
            if (pmc == 2) {
                if (media == 0 || media == 4 || media == 5) return 2;
                if (media == 1 || media == 3) st->colourAltFlag = true;
                return 0;
            }
            if (pmc == 5) return media == 2 ? 1 : 0;
        }
        return 0;
    }
    if (group == kGroupPhoto) return 1;
    if (cfg == 4) {
        if (pmc == 2) {
            if (media == 1 || media == 2 || media == 3) return 1;
            if (rec->pageClass == 2) return 1;
            st->blackAltFlag = true;
        }
        return 0;
    }
    if (cfg == 3 || cfg == 6) return 0;
    return (pmc == 4 || pmc == 5) ? 1 : 0;
}

uint16_t GetHiResStartSlice(FormatterStore* st, int passIndex, int group) {
    uint16_t& c = st->startSlice[sliceGroup(group)][passIndex == 5 ? 0 : 1];
    uint16_t v = c;
    c = uint16_t((c + 1) % (st->resolutionMode == 5 ? 4 : 2));
    return v;
}

void fcInitStartSlices(DvDataRec* rec, FormatterStore* st) {
    bool zero = st->resolutionMode == 5 ||
                (rec->mediaCode == 2 && (rec->numPlanes == 3 || rec->numPlanes == 4));
    for (auto& g : st->startSlice) {
        g[0] = 0;
        g[1] = zero ? 0 : 1;
    }
}

void SwathMargins(DvDataRec* rec, int group, int32_t) {
    FormatterStore* st = fcStore(rec);
    int32_t first = st->bytesPerLine - 1, end = 0;
    st->nextGroup = group;
    st->nextPenId = group == kGroupColour ? 3 : 1;
    st->nextFixedDir = GetPrintDir(rec, group);
    int planes[3];
    int count = fcGroupPlanes(st, group, planes);
    for (int k = 0; k < count; ++k) {
        int p = planes[k];
        FcPlane& pl = st->plane[p];
        forPassLines(st, p, [&](int32_t l, int) {
            int s = ((l % st->ringLines) + st->ringLines) % st->ringLines;
            if (pl.lineCode[s] == kFcCodeDone) return;
            if (pl.firstByte[s] >= pl.endByte[s]) return;
            if (pl.firstByte[s] < first) first = pl.firstByte[s];
            if (pl.endByte[s] > end) end = pl.endByte[s];
        });
    }
    st->nextFirstByte = first;
    st->nextEndByte = end;
}

// Clears the columns the coming swath uses (swColumns of swBytesPerColumn).
void ClearPrintSwath(FormatterStore* st) {
    size_t bytes = size_t(st->swColumns > 0 ? st->swColumns : 0) * st->swBytesPerColumn;
    if (st->sliceCount > 1 || st->firstSliceOwn) {
        for (int s = 0; s < st->sliceCount; ++s) {
            int32_t cols = st->swColumns - s * kFcSliceColumns;
            if (cols <= 0) break;
            if (cols > kFcSliceColumns) cols = kFcSliceColumns;
            std::memset(st->slice[s], 0, size_t(cols) * st->swBytesPerColumn);
        }
    } else {
        size_t room = st->swathOutSize - kFcHeaderSize;
        std::memset(st->swathOut + kFcHeaderSize, 0, bytes < room ? bytes : room);
    }
}

FcWordBits fcWordBits(const uint16_t bitMask[16], int slice, int step) {
    FcWordBits b;
    uint16_t seen = 0;
    for (int i = 0; i < 16; ++i) {
        uint16_t m = bitMask[i];
        if (m == 0 || (m & (m - 1)) != 0 || (seen & m) != 0) return FcWordBits{};
        seen = uint16_t(seen | m);
    }
    for (int i = slice; i < 16; i += step) {
        uint16_t m = bitMask[i];
        b.take = uint16_t(b.take | m);
        b.column[__builtin_ctz(m)] = int8_t((i - slice) / step);
    }
    b.direct = true;
    const int perWord = 16 / step;
    const uint16_t even = step == 4 ? 0x1111 : step == 2 ? 0x5555 : 0xFFFF;
    b.low = __builtin_ctz(b.take);
    b.spread = (step == 1 || step == 2 || step == 4) && b.take == uint16_t(even << b.low);
    if (b.spread)
        for (int j = 0; j < 64 / perWord; ++j)
            for (int q = 0; q < perWord; ++q)
                b.blockColumn[j * perWord + q] = uint8_t(j * perWord + b.column[b.low + step * q]);
    if (b.spread && step == 4)
        for (int half = 0; half < 2; ++half)
            for (int k = 0; k < 64; ++k) {
                // Mask bit 8j + t: taken bit t % 4 of word 4j + 2 * half + t / 4.
                const int j = k / 8, t = k % 8, bit = b.low + 4 * (t % 4);
                b.shuffleControl[half][k] = uint8_t(16 * (2 * half + t / 4) + bit);
                b.shuffleColumn[half][k] = uint8_t(4 * (4 * j + 2 * half + t / 4) + b.column[bit]);
            }
    return b;
}

uint32_t fcRotateLinePlain(const FcLineRotation& r, const uint16_t bitMask[16], BYTE* const* slices) {
    uint32_t drops = 0;
    const int perWord = 16 / r.step;
    for (int32_t w = r.fromWord; w < r.toWord; ++w) {
        uint16_t v = uint16_t(r.d1[2 * w] | (r.d1[2 * w + 1] << 8));
        if (r.m1 != 0xFFFF) v &= r.m1;
        if (r.d2) {
            uint16_t v2 = uint16_t(r.d2[2 * w] | (r.d2[2 * w + 1] << 8));
            if (r.m2 != 0xFFFF) v2 &= r.m2;
            v |= v2;
        }
        if (!v) continue;
        int32_t base = (w - r.firstWord) * perWord + r.stagger;
        for (int i = r.slice; i < 16; i += r.step) {
            if (!(v & bitMask[i])) continue;
            int32_t c = base + (i - r.slice) / r.step;
            if (c >= r.columns) continue;
            slices[c / kFcSliceColumns][size_t(c % kFcSliceColumns) * r.bpc + size_t(r.byteInCol)] |= r.bit;
            ++drops;
        }
    }
    return drops;
}

namespace {

// Puts one raster word's dots (v, already masked) into the swath columns of
// slice 0 and answers the dots put. Only the set bits are visited, one
// count-trailing-zeros each.
inline uint32_t putWordBits(const FcWordBits& bits, const size_t* offset, uint32_t v, int32_t base, int32_t columns,
                            BYTE* slice0, uint32_t bpc, int byteInCol, BYTE bit) {
    uint32_t drops = 0;
    if (base >= 0 && base + 16 <= columns) {
        // Every column of the word is in the swath (a word's columns are
        // fewer than sixteen past its base).
        BYTE* at = slice0 + size_t(base) * bpc + size_t(byteInCol);
        for (; v; v &= v - 1, ++drops) at[offset[__builtin_ctz(v)]] |= bit;
        return drops;
    }
    for (; v; v &= v - 1) {
        const int32_t c = base + bits.column[__builtin_ctz(v)];
        if (c >= columns) continue;
        slice0[size_t(c) * bpc + size_t(byteInCol)] |= bit;
        ++drops;
    }
    return drops;
}

// Most words of a line hold no dot the swath takes (the interlaced modes
// take one pixel in two or four), so sixteen words at a time are masked and
// tested together and only the words left with a dot are visited, from word
// from on.
template <bool kTwoPlanes>
uint32_t rotateLineBits(const FcLineRotation& r, const FcWordBits& bits, BYTE* slice0, int32_t from) {
    uint32_t drops = 0;
    const BYTE* d1 = r.d1;
    const BYTE* d2 = r.d2;
    const int32_t firstWord = r.firstWord, stagger = r.stagger, columns = r.columns, toWord = r.toWord;
    const int perWord = 16 / r.step;
    const uint32_t bpc = r.bpc;
    const int byteInCol = r.byteInCol;
    const BYTE bit = r.bit;
    // Byte offset of word bit b's column from the word's first column.
    size_t offset[16];
    for (int b = 0; b < 16; ++b) offset[b] = size_t(bits.column[b]) * bpc;
    const uint16_t k1 = uint16_t(r.m1 & bits.take);
    const uint16_t k2 = kTwoPlanes ? uint16_t(r.m2 & bits.take) : 0;
    int32_t w = from;
#if defined(__SSE2__)
    const __m128i v1 = _mm_set1_epi16(static_cast<short>(k1));
    const __m128i v2 = _mm_set1_epi16(static_cast<short>(k2));
    const __m128i zero = _mm_setzero_si128();
    auto masked = [&](int32_t at) {
        __m128i x = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(d1 + 2 * at)), v1);
        if (kTwoPlanes)
            x = _mm_or_si128(x, _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(d2 + 2 * at)), v2));
        return x;
    };
    for (; w + 16 <= toWord; w += 16) {
        const __m128i lo = masked(w), hi = masked(w + 8);
        // Two mask bits per word, set where the word holds a dot.
        const __m128i zlo = _mm_cmpeq_epi16(lo, zero), zhi = _mm_cmpeq_epi16(hi, zero);
        if (_mm_movemask_epi8(_mm_and_si128(zlo, zhi)) == 0xFFFF) continue;
        uint32_t live = ~(uint32_t(_mm_movemask_epi8(zlo)) | uint32_t(_mm_movemask_epi8(zhi)) << 16);
        // The lanes hold the words as d[2w] | d[2w + 1] << 8.
        alignas(16) uint16_t words[16];
        _mm_store_si128(reinterpret_cast<__m128i*>(words), lo);
        _mm_store_si128(reinterpret_cast<__m128i*>(words + 8), hi);
        for (; live; live &= live - 1, live &= live - 1) {
            const int j = __builtin_ctz(live) / 2;
            drops += putWordBits(bits, offset, words[j], (w + j - firstWord) * perWord + stagger, columns, slice0, bpc,
                                 byteInCol, bit);
        }
    }
#endif
    for (; w < toWord; ++w) {
        uint32_t v = uint32_t(d1[2 * w] | (d1[2 * w + 1] << 8)) & k1;
        if (kTwoPlanes) v |= uint32_t(d2[2 * w] | (d2[2 * w + 1] << 8)) & k2;
        if (!v) continue;
        drops += putWordBits(bits, offset, v, (w - firstWord) * perWord + stagger, columns, slice0, bpc, byteInCol, bit);
    }
    return drops;
}

#if defined(__SSE2__) && defined(__x86_64__)
// The taken bits of 64 / (16 / kStep) words from word w, as one 64-bit
// block: word j's q-th taken bit at bit j * (16 / kStep) + q.
template <bool kTwoPlanes, int kStep>
inline uint64_t takenBlock(const BYTE* d1, const BYTE* d2, int32_t w, uint16_t k1, uint16_t k2, int low) {
    if constexpr (kStep == 1) {
        uint64_t v = 0;
        for (int j = 0; j < 4; ++j) {
            uint64_t word = uint64_t(d1[2 * (w + j)] | (d1[2 * (w + j) + 1] << 8)) & k1;
            if (kTwoPlanes) word |= uint64_t(d2[2 * (w + j)] | (d2[2 * (w + j) + 1] << 8)) & k2;
            v |= word << (16 * j);
        }
        return v;
    } else {
        const __m128i v1 = _mm_set1_epi16(static_cast<short>(k1));
        const __m128i v2 = _mm_set1_epi16(static_cast<short>(k2));
        const __m128i shift = _mm_cvtsi32_si128(low);
        auto load = [&](int32_t at) {
            __m128i x = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(d1 + 2 * at)), v1);
            if (kTwoPlanes)
                x = _mm_or_si128(x, _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(d2 + 2 * at)), v2));
            return _mm_srl_epi16(x, shift);
        };
        if constexpr (kStep == 2) {
            // Bits 0, 2, ... 14 of each word gathered into its low byte.
            __m128i x = load(w);
            x = _mm_and_si128(_mm_or_si128(x, _mm_srli_epi16(x, 1)), _mm_set1_epi16(0x3333));
            x = _mm_and_si128(_mm_or_si128(x, _mm_srli_epi16(x, 2)), _mm_set1_epi16(0x0F0F));
            x = _mm_and_si128(_mm_or_si128(x, _mm_srli_epi16(x, 4)), _mm_set1_epi16(0x00FF));
            return uint64_t(_mm_cvtsi128_si64(_mm_packus_epi16(x, x)));
        } else {
            // Bits 0, 4, 8 and 12 of each word gathered into its low nibble,
            // then two words' nibbles into a byte.
            auto nibbles = [](__m128i x) {
                x = _mm_and_si128(_mm_or_si128(x, _mm_srli_epi16(x, 3)), _mm_set1_epi16(0x0303));
                return _mm_and_si128(_mm_or_si128(x, _mm_srli_epi16(x, 6)), _mm_set1_epi16(0x000F));
            };
            __m128i p = _mm_packus_epi16(nibbles(load(w)), nibbles(load(w + 8)));
            p = _mm_and_si128(_mm_or_si128(p, _mm_srli_epi16(p, 4)), _mm_set1_epi16(0x00FF));
            return uint64_t(_mm_cvtsi128_si64(_mm_packus_epi16(p, p)));
        }
    }
}

// The line taken a block of 64 possible dots at a time: one test per block
// and one loop over its dots, instead of a branch per word, which the
// processor mispredicts on lines of scattered dots.
template <bool kTwoPlanes, int kStep>
uint32_t rotateLineBlocks(const FcLineRotation& r, const FcWordBits& bits, BYTE* slice0) {
    constexpr int kPerWord = 16 / kStep;
    constexpr int kBlockWords = 64 / kPerWord;
    uint32_t drops = 0;
    const uint32_t bpc = r.bpc;
    const uint16_t k1 = uint16_t(r.m1 & bits.take);
    const uint16_t k2 = kTwoPlanes ? uint16_t(r.m2 & bits.take) : 0;
    size_t offset[64];
    for (int b = 0; b < 64; ++b) offset[b] = size_t(bits.blockColumn[b]) * bpc;
    int32_t w = r.fromWord;
    for (; w + kBlockWords <= r.toWord; w += kBlockWords) {
        uint64_t dots = takenBlock<kTwoPlanes, kStep>(r.d1, r.d2, w, k1, k2, bits.low);
        if (!dots) continue;
        const int32_t base = (w - r.firstWord) * kPerWord + r.stagger;
        if (base >= 0 && base + 64 <= r.columns) {
            BYTE* at = slice0 + size_t(base) * bpc + size_t(r.byteInCol);
            for (; dots; dots &= dots - 1, ++drops) at[offset[__builtin_ctzll(dots)]] |= r.bit;
            continue;
        }
        for (; dots; dots &= dots - 1) {
            const int32_t c = base + bits.blockColumn[__builtin_ctzll(dots)];
            if (c >= r.columns) continue;
            slice0[size_t(c) * bpc + size_t(r.byteInCol)] |= r.bit;
            ++drops;
        }
    }
    if (w < r.toWord) {
        drops += rotateLineBits<kTwoPlanes>(r, bits, slice0, w);
    }
    return drops;
}

// The block road with the taken bits gathered by the processor's bit
// extract (BMI2): each 64-bit load of four words gives its taken bits in one
// instruction, where the vector gather spends a dozen shifts and masks on a
// block. The dots are not put block by block but listed, as byte offsets,
// and the list put in one long loop: a block's dots are few (three or four
// where there are any), so a loop per block ends in a mispredicted branch,
// and each mispredict stalls the stores of the blocks after it, whose
// columns' bytes mostly come from the second-level cache. Four dots of a
// block are listed without a branch (an offset past the block's dots is
// listed and left off the count); the rest, rarer, one at a time.
constexpr uint32_t kExtractedRoom = 1024;

template <bool kTwoPlanes, int kStep>
[[gnu::target("bmi,bmi2,popcnt")]] uint32_t rotateLineExtracted(const FcLineRotation& r, const FcWordBits& bits,
                                                                BYTE* slice0) {
    constexpr int kPerWord = 16 / kStep;
    constexpr int kBlockWords = 64 / kPerWord;
    constexpr int kLoads = kBlockWords / 4;
    // A 16-bit mask in each word of a 64-bit load.
    constexpr uint64_t kEveryWord = 0x0001000100010001ull;
    const uint64_t k1 = uint64_t(r.m1 & bits.take) * kEveryWord;
    const uint64_t k2 = kTwoPlanes ? uint64_t(r.m2 & bits.take) * kEveryWord : 0;
    const uint64_t take = uint64_t(bits.take) * kEveryWord;
    const BYTE* d1 = r.d1;
    const BYTE* d2 = r.d2;
    const uint32_t bpc = r.bpc;
    const int32_t columns = r.columns, firstWord = r.firstWord, stagger = r.stagger, toWord = r.toWord;
    BYTE* const row = slice0 + size_t(r.byteInCol);
    const BYTE bit = r.bit;
    // Block bit b's byte offset from the block's first column; entry 64 is
    // the offset listed for a block with no dot left (its count of trailing
    // zeros), never put.
    uint32_t offset[65];
    for (int b = 0; b < 64; ++b) offset[b] = uint32_t(bits.blockColumn[b]) * bpc;
    offset[64] = 0;
    uint32_t list[kExtractedRoom + 4];
    uint32_t listed = 0, drops = 0;
    auto put = [&] {
        for (uint32_t i = 0; i < listed; ++i) row[list[i]] |= bit;
        drops += listed;
        listed = 0;
    };
    int32_t w = r.fromWord;
    for (; w + kBlockWords <= toWord; w += kBlockWords) {
        uint64_t dots = 0;
        for (int i = 0; i < kLoads; ++i) {
            // Word j of the four in bits 16j to 16j + 15, as d[2j] | d[2j + 1] << 8.
            uint64_t x;
            std::memcpy(&x, d1 + 2 * (w + 4 * i), 8);
            x &= k1;
            if constexpr (kTwoPlanes) {
                uint64_t y;
                std::memcpy(&y, d2 + 2 * (w + 4 * i), 8);
                x |= y & k2;
            }
            if constexpr (kStep == 1)
                dots = x;
            else
                dots |= _pext_u64(x, take) << (i * (64 / kLoads));
        }
        const int32_t base = (w - firstWord) * kPerWord + stagger;
        if (base < 0 || base + 64 > columns) {
            // A block at the swath's edge: each column checked.
            for (; dots; dots = _blsr_u64(dots)) {
                const int32_t c = base + bits.blockColumn[_tzcnt_u64(dots)];
                if (c >= columns) continue;
                row[size_t(c) * bpc] |= bit;
                ++drops;
            }
            continue;
        }
        const uint32_t at = uint32_t(base) * bpc;
        const uint32_t count = uint32_t(_mm_popcnt_u64(dots));
        for (int i = 0; i < 4; ++i, dots = _blsr_u64(dots)) list[listed + i] = at + offset[_tzcnt_u64(dots)];
        if (count <= 4) {
            listed += count;
        } else {
            listed += 4;
            for (; dots; dots = _blsr_u64(dots)) list[listed++] = at + offset[_tzcnt_u64(dots)];
        }
        if (listed > kExtractedRoom - 64) put();
    }
    put();
    if (w < toWord) drops += rotateLineBits<kTwoPlanes>(r, bits, slice0, w);
    return drops;
}

// The listed dots' bits into their columns' bytes (at: the slice's byte of
// the line's row in column 0); columns from `columns` on are cut off.
// Returns the dots put.
inline uint32_t putListedDots(const uint16_t* list, uint32_t listed, int32_t columns, BYTE* at, uint32_t bpc,
                              BYTE bit) {
    uint32_t drops = 0;
    for (uint32_t i = 0; i < listed; ++i) {
        const uint32_t c = list[i];
        if (int32_t(c) >= columns) continue;
        at[size_t(c) * bpc] |= bit;
        ++drops;
    }
    return drops;
}

// Listed dots are put once kListRoom of them have gathered.
constexpr uint32_t kListRoom = 2048;

// The line taken a block at a time as above, but without a branch per block:
// each block's dots are packed, as columns, onto a list (the processor's
// 16-bit compress), and the list is put in one long loop. The blocks whose
// dots are few and scattered no longer cost a mispredicted branch each.
// Columns are 16-bit: the caller keeps every column of the line below 65536.
template <bool kTwoPlanes, int kStep>
[[gnu::target("avx512f,avx512bw,avx512vl,avx512vbmi2,popcnt")]] uint32_t rotateLineListed(const FcLineRotation& r,
                                                                                           const FcWordBits& bits,
                                                                                           BYTE* slice0) {
    constexpr int kPerWord = 16 / kStep;
    constexpr int kBlockWords = 64 / kPerWord;
    const uint16_t k1 = uint16_t(r.m1 & bits.take);
    const uint16_t k2 = kTwoPlanes ? uint16_t(r.m2 & bits.take) : 0;
    const uint32_t bpc = r.bpc;
    const int32_t columns = r.columns;
    BYTE* at = slice0 + size_t(r.byteInCol);
    const BYTE bit = r.bit;
    // Block bit b's column in its block, bits 16q to 16q + 15 as the 16-bit
    // lanes of columns[q]. (256-bit vectors: code with 512-bit ones slowed
    // the error diffusion that runs beside it.)
    __m256i blockColumns[4];
    for (int q = 0; q < 4; ++q)
        blockColumns[q] =
            _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bits.blockColumn + 16 * q)));
    alignas(32) uint16_t list[kListRoom + 64];
    uint32_t listed = 0, drops = 0;
    auto put = [&] {
        drops += putListedDots(list, listed, columns, at, bpc, bit);
        listed = 0;
    };
    int32_t w = r.fromWord;
    for (; w + kBlockWords <= r.toWord; w += kBlockWords) {
        const uint64_t dots = takenBlock<kTwoPlanes, kStep>(r.d1, r.d2, w, k1, k2, bits.low);
        const __m256i base = _mm256_set1_epi16(static_cast<short>((w - r.firstWord) * kPerWord + r.stagger));
        for (int q = 0; q < 4; ++q) {
            const __mmask16 part = __mmask16(dots >> (16 * q));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(list + listed),
                                _mm256_maskz_compress_epi16(part, _mm256_add_epi16(blockColumns[q], base)));
            listed += uint32_t(_mm_popcnt_u32(part));
        }
        if (listed >= kListRoom) put();
    }
    put();
    if (w < r.toWord) {
        drops += rotateLineBits<kTwoPlanes>(r, bits, slice0, w);
    }
    return drops;
}

// Step 4's taken bits gathered 128 at a time by the processor's bit
// shuffle: each of 32 words' four taken bits picked straight out of its
// 64-bit group into a mask bit, and the masks list the dots' columns as
// above. The columns within the 32 words fit a byte, so each 64-bit mask
// takes one byte compress, widened to 16-bit columns after. Thirty-two words
// cost two shuffles and two compresses where the listed road spends about
// three times the instructions packing nibbles and compressing words.
constexpr uint32_t kShuffledRoom = kListRoom + 128;

// A prefetch of the data 768 bytes past word w (a hint: never a fault, even
// past the line's end, so the address is formed as a number).
inline void prefetchAhead(const BYTE* d, int32_t w) {
    _mm_prefetch(reinterpret_cast<const char*>(reinterpret_cast<uintptr_t>(d) + size_t(2 * w) + 768), _MM_HINT_T0);
}

template <bool kTwoPlanes>
[[gnu::target("avx512f,avx512bw,avx512vl,avx512vbmi2,avx512bitalg,popcnt")]] uint32_t rotateLineShuffled(
    const FcLineRotation& r, const FcWordBits& bits, BYTE* slice0) {
    // Mask bit 8j + t of the first shuffle is taken bit t % 4 of word
    // 4j + t / 4 (words 0 and 1 of the group), of the second shuffle of word
    // 4j + 2 + t / 4; the shuffle control bytes name the bit in the group.
    const __m512i controlA = _mm512_loadu_si512(bits.shuffleControl[0]);
    const __m512i controlB = _mm512_loadu_si512(bits.shuffleControl[1]);
    const __m512i columnsA = _mm512_loadu_si512(bits.shuffleColumn[0]);
    const __m512i columnsB = _mm512_loadu_si512(bits.shuffleColumn[1]);
    // The shingle masks as mask bits: bit t of every byte for taken bit t % 4.
    auto keep = [&bits](uint16_t k) {
        uint64_t nibble = 0;
        for (int q = 0; q < 4; ++q) nibble |= uint64_t((k >> (bits.low + 4 * q)) & 1) << q;
        return (nibble | nibble << 4) * 0x0101010101010101ull;
    };
    const uint64_t keep1 = keep(uint16_t(r.m1 & bits.take));
    const uint64_t keep2 = kTwoPlanes ? keep(uint16_t(r.m2 & bits.take)) : 0;
    const BYTE* d1 = r.d1;
    const BYTE* d2 = r.d2;
    const int32_t toWord = r.toWord, limit = r.columns;
    const uint32_t bpc = r.bpc;
    BYTE* at = slice0 + size_t(r.byteInCol);
    const BYTE bit = r.bit;
    alignas(64) uint16_t list[kShuffledRoom];
    uint32_t listed = 0, drops = 0;
    auto put = [&] {
        drops += putListedDots(list, listed, limit, at, bpc, bit);
        listed = 0;
    };
    int32_t w = r.fromWord;
    __m512i base = _mm512_set1_epi16(static_cast<short>((w - r.firstWord) * 4 + r.stagger));
    const __m512i next = _mm512_set1_epi16(128);
    for (; w < toWord; w += 32) {
        // The last words, fewer than 32, are loaded under a mask: the words
        // past the line read as zero (and are not read).
        const __mmask32 load = toWord - w >= 32 ? ~__mmask32(0) : __mmask32((1u << (toWord - w)) - 1);
        // The line's data comes from far out in the caches (the ring holds
        // several passes' lines of every plane): asked for twelve cache
        // lines ahead, it comes in while the dots are listed.
        prefetchAhead(d1, w);
        if constexpr (kTwoPlanes) prefetchAhead(d2, w);
        const __m512i x1 = _mm512_maskz_loadu_epi16(load, d1 + 2 * w);
        uint64_t a = _mm512_bitshuffle_epi64_mask(x1, controlA) & keep1;
        uint64_t b = _mm512_bitshuffle_epi64_mask(x1, controlB) & keep1;
        if constexpr (kTwoPlanes) {
            const __m512i x2 = _mm512_maskz_loadu_epi16(load, d2 + 2 * w);
            a |= _mm512_bitshuffle_epi64_mask(x2, controlA) & keep2;
            b |= _mm512_bitshuffle_epi64_mask(x2, controlB) & keep2;
        }
        // Each mask's columns (below 128 in the 32 words) packed as bytes,
        // then widened to 16 bits from the line's first column on.
        const uint64_t parts[2] = {a, b};
        const __m512i packed[2] = {_mm512_maskz_compress_epi8(a, columnsA), _mm512_maskz_compress_epi8(b, columnsB)};
        for (int i = 0; i < 2; ++i) {
            const __m256i low = _mm512_maskz_extracti64x4_epi64(0xF, packed[i], 0);
            const __m256i high = _mm512_maskz_extracti64x4_epi64(0xF, packed[i], 1);
            _mm512_storeu_si512(list + listed, _mm512_add_epi16(_mm512_cvtepu8_epi16(low), base));
            _mm512_storeu_si512(list + listed + 32, _mm512_add_epi16(_mm512_cvtepu8_epi16(high), base));
            listed += uint32_t(_mm_popcnt_u64(parts[i]));
        }
        base = _mm512_add_epi16(base, next);
        if (listed >= kListRoom) put();
    }
    put();
    return drops;
}

bool hasListedRotation() { return fcCompressInstructions(); }

bool hasShuffledRotation() { return fcCompressInstructions() && cpu::features().avx512bitalg; }

// The instructions of the bit-extract road.
bool hasExtractedRotation() {
    const cpu::Features& f = cpu::features();
    return f.bmi && f.bmi2 && f.popcnt;
}

// Where the road is chosen unasked: the bit extract is microcoded on the
// first two generations of AMD's Zen cores (tens of cycles each), slower
// there than the other roads; named, it runs wherever its instructions are.
bool extractedRotationPays() { return hasExtractedRotation() && !cpu::features().slowBitExtract; }

template <bool kTwoPlanes>
uint32_t rotateLineSpread(const FcLineRotation& r, const FcWordBits& bits, BYTE* slice0, bool listed,
                          bool shuffled, bool extracted) {
    if (shuffled) return rotateLineShuffled<kTwoPlanes>(r, bits, slice0);
    if (listed) {
        if (r.step == 4) return rotateLineListed<kTwoPlanes, 4>(r, bits, slice0);
        if (r.step == 2) return rotateLineListed<kTwoPlanes, 2>(r, bits, slice0);
        return rotateLineListed<kTwoPlanes, 1>(r, bits, slice0);
    }
    if (extracted) {
        if (r.step == 4) return rotateLineExtracted<kTwoPlanes, 4>(r, bits, slice0);
        if (r.step == 2) return rotateLineExtracted<kTwoPlanes, 2>(r, bits, slice0);
        return rotateLineExtracted<kTwoPlanes, 1>(r, bits, slice0);
    }
    if (r.step == 4) return rotateLineBlocks<kTwoPlanes, 4>(r, bits, slice0);
    if (r.step == 2) return rotateLineBlocks<kTwoPlanes, 2>(r, bits, slice0);
    return rotateLineBlocks<kTwoPlanes, 1>(r, bits, slice0);
}
#endif

}  // namespace

bool fcRotateRoadAvailable(FcRotateRoad road) {
#if defined(__SSE2__) && defined(__x86_64__)
    if (road == FcRotateRoad::Listed) return hasListedRotation();
    if (road == FcRotateRoad::Shuffled) return hasShuffledRotation();
    if (road == FcRotateRoad::Extracted) return hasExtractedRotation();
    return true;
#else
    return road == FcRotateRoad::Words;
#endif
}

uint32_t fcRotateLine(const FcLineRotation& r, const FcWordBits& bits, BYTE* slice0, FcRotateRoad road) {
#if defined(__SSE2__) && defined(__x86_64__)
    if (bits.spread && road != FcRotateRoad::Words) {
        // The listed road's 16-bit columns: every column the line's words
        // reach stays below 65536. As the best road it serves print mode 5's
        // one pixel in four, where the converter runs the same instruction
        // set; beside the error diffusion of modes 2 to 4 (the other steps)
        // it slowed the diffusion by more than it saved, so they take blocks.
        const int64_t reach = int64_t(r.toWord - r.firstWord) * (16 / r.step) + r.stagger + 64;
        // The shuffled road (step 4 only) lists its dots the same way; where
        // the processor has its bit shuffle it is the best road for step 4.
        const bool fits = r.fromWord >= r.firstWord && r.stagger >= 0 && reach < 65536;
        const bool best = road == FcRotateRoad::Best && r.step == 4;
        const bool shuffled = (road == FcRotateRoad::Shuffled || best) && r.step == 4 && fits && hasShuffledRotation();
        const bool listed = (road == FcRotateRoad::Listed || road == FcRotateRoad::Shuffled || best) && fits &&
                            hasListedRotation();
        // Without them, the bit extract serves step 4 (a road named above
        // falls back to it). At step 1 a block's dots are many (ten or so
        // in a photo) and the blocks road, putting them as it goes, is
        // faster; named, the road takes every step.
        const bool extracted =
            road == FcRotateRoad::Extracted ? hasExtractedRotation()
                                            : road != FcRotateRoad::Blocks && r.step == 4 && extractedRotationPays();
        return r.d2 ? rotateLineSpread<true>(r, bits, slice0, listed, shuffled, extracted)
                    : rotateLineSpread<false>(r, bits, slice0, listed, shuffled, extracted);
    }
#endif
    (void)road;
    return r.d2 ? rotateLineBits<true>(r, bits, slice0, r.fromWord) : rotateLineBits<false>(r, bits, slice0, r.fromWord);
}

namespace {

// Prefetches of the first 768 bytes (at most) of a line's span of bytes.
void prefetchLineStart(const BYTE* d, int32_t bytes) {
#if defined(__SSE2__)
    for (int32_t at = 0; at < bytes && at < 768; at += 64)
        _mm_prefetch(reinterpret_cast<const char*>(d + at), _MM_HINT_T0);
#else
    (void)d;
    (void)bytes;
#endif
}

}  // namespace

int Rotate(DvDataRec* rec, int group, int32_t) {
    FormatterStore* st = fcStore(rec);
    st->colourAltFlag = st->blackAltFlag = false;
    bool inter = fcInterlaced(st, group);
    st->swInterlaced = inter;
    uint16_t slice = inter ? GetHiResStartSlice(st, st->passIndex, group) : 0;
    int step = inter ? (st->resolutionMode == 5 ? 4 : 2) : 1;
    int hfUsed = st->hFactor / step;
    int planes[3];
    int count = fcGroupPlanes(st, group, planes);
    st->swGroup = group;
    st->swPenId = group == kGroupColour ? 3 : group == kGroupPhoto ? 2 : 1;
    bool blackAlone = group == kGroupBlack && st->config != 4 && st->resolutionMode <= 2;
    st->swBytesPerColumn = blackAlone ? 26 : 24;
    st->swNozzles = group == kGroupBlack ? st->blackNozzles : st->colourNozzles;
    st->swFixedDir = GetPrintDir(rec, group);
    int32_t first = st->nextFirstByte, end = st->nextEndByte;
    int32_t firstCol = st->leftMargin + 8 * first + slice;
    int32_t span = (end - first) * 8 + 8 * st->hFactor;
    int32_t columns = inter ? span / step : span;
    st->swFirstColumn = firstCol;
    st->swLastColumn = inter ? firstCol + span - 2 : firstCol + span - 1;
    st->swColumns = columns;
    ClearPrintSwath(st);
    uint32_t bpc = st->swBytesPerColumn;
    // Columns all in the first slice (every swath of a line up to
    // kFcSliceColumns wide) take the direct road.
    FcWordBits bits = columns <= kFcSliceColumns ? fcWordBits(st->bitMask[0], slice, step) : FcWordBits{};
    uint32_t total = 0;
    for (int k = 0; k < 3; ++k) st->swathDots[k] = 0;
    for (int k = 0; k < count; ++k) {
        int p = planes[k];
        FcPlane& pl = st->plane[p];
        uint32_t drops = 0;
        if (end > first && columns > 0) {
            // Print mode 5 (one pixel in four) asks for the start of the
            // pass's line two rows on while it rotates this one: the shuffled
            // rotation asks only for what lies past the words it is at.
            const int32_t ahead = step == 4 ? (st->resolutionMode >= 4 ? 4 : 2) : 0;
            forPassLines(st, p, [&](int32_t l, int row) {
                if (ahead && l + ahead <= st->storedLine) {
                    const int32_t nslot = fcDataSlot(st, p, l + ahead);
                    prefetchLineStart(fcSlotData(st, p, 0, nslot) + 2 * (first / 2), end - first);
                    if (pl.bitPlanes == 2) prefetchLineStart(fcSlotData(st, p, 1, nslot) + 2 * (first / 2), end - first);
                }
                int s = ((l % st->ringLines) + st->ringLines) % st->ringLines;
                if (pl.lineCode[s] == kFcCodeDone) return;
                int32_t lf = pl.firstByte[s] > first ? pl.firstByte[s] : first;
                int32_t le = pl.endByte[s] < end ? pl.endByte[s] : end;
                if (lf >= le) return;
                FcLineRotation r;
                r.m1 = GetRasterLineShingleMask(st, p, s, slice);
                r.m2 = pl.bitPlanes == 2 ? GetRasterLineShingleMask2(st, p, s) : 0;
                int32_t dslot = fcDataSlot(st, p, l);
                r.d1 = fcSlotData(st, p, 0, dslot);
                r.d2 = pl.bitPlanes == 2 ? fcSlotData(st, p, 1, dslot) : nullptr;
                int word = group == kGroupBlack ? row / 16 : 4 * k + row / 16;
                uint16_t bm = st->bitMask[0][row % 16];
                r.byteInCol = 2 * word + (bm > 0xFF ? 1 : 0);
                r.bit = BYTE(bm > 0xFF ? bm >> 8 : bm);
                r.stagger = (row % 2 == 0) ? 8 * hfUsed : 0;
                r.fromWord = lf / 2;
                r.toWord = le / 2;
                r.firstWord = first / 2;
                r.slice = slice;
                r.step = step;
                r.columns = columns;
                r.bpc = bpc;
                drops += bits.direct ? fcRotateLine(r, bits, st->slice[0]) : fcRotateLinePlain(r, st->bitMask[0], st->slice);
            });
        }
        st->dotCounters[p] += drops;
        st->swathDots[k] = drops;
        total += drops;
    }
    st->swathTotal = total;
    if (total > 0 && end > first) {
        uint8_t dir;
        if (st->swFixedDir) {
            dir = st->swFixedDir;
        } else {
            if (group == kGroupBlack && st->blackAltFlag) st->altState = flip(st->lastDir);
            if (group == kGroupColour && st->colourAltFlag) {
                st->altState = st->colourState;
                st->colourState = flip(st->colourState);
            }
            dir = st->altState;
            st->altState = flip(st->altState);
        }
        st->swDir = dir;
        st->lastDir = dir;
        return 1;
    }
    if (st->colourAltFlag) st->colourState = flip(st->colourState);
    return 0;
}
