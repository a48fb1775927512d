// Colour render table files and interpolation.
#include "driver/imaging/colortable.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "driver/imaging/colorconvert.h"
#if defined(K3820_INTERPOLATE_AVX2)
#include "driver/imaging/colortable_avx2.h"
#endif
#include "platform/base/byteorder.h"
#include "platform/base/cpu.h"

static float lefloat(const BYTE* p) {
    uint32_t v = getU32(p);
    float f;
    std::memcpy(&f, &v, sizeof f);
    return f;
}

bool parseColorRenderTable(const BYTE* bytes, size_t size, const char* name, ColorRenderTable* out) {
    if (!bytes || !out || size < sizeof(ColorRenderTableHeader)) return false;
    ColorRenderTableHeader& h = out->header;
    for (int i = 0; i < 3; ++i) {
        h.whitePoint[i] = lefloat(bytes + 4 * i);
        h.scale[i] = lefloat(bytes + 12 + 4 * i);
        h.grid[i] = getU32(bytes + 56 + 4 * i);
        h.multiplier[i] = getU32(bytes + 72 + 4 * i);
        h.shift[i] = bytes[90 + i];
        h.zero4[i] = bytes[93 + i];
    }
    for (int i = 0; i < 6; ++i) h.ranges[i] = lefloat(bytes + 24 + 4 * i);
    h.zero1[0] = getU32(bytes + 48);
    h.zero1[1] = getU32(bytes + 52);
    h.zero2 = getU32(bytes + 68);
    h.zero3 = getU32(bytes + 84);
    h.inputs = bytes[88];
    h.outputs = bytes[89];
    h.sliceList = getU32(bytes + 96);
    h.zero5 = getU32(bytes + 100);
    if (h.inputs != 3 || h.outputs != 4) return false;
    for (int a = 0; a < 3; ++a) {
        if (h.grid[a] != kRenderGrid || h.shift[a] > 31) return false;
        // Every input value must land inside the grid.
        uint64_t top = (static_cast<uint64_t>(255) * h.multiplier[a]) >> h.shift[a];
        if ((top >> 7) >= kRenderGrid) return false;
    }
    uint64_t list = h.sliceList;
    if (list + 4ull * (kRenderGrid + 1) > size) return false;
    for (int r = 0; r < kRenderGrid; ++r) {
        uint64_t off = getU32(bytes + list + 4 * r);
        if (off < sizeof(ColorRenderTableHeader) || off + kSliceBytes > size) return false;
        out->slices[r] = bytes + off;
    }
    if (getU32(bytes + list + 4 * kRenderGrid) != 0) return false;
    for (int a = 0; a < 3; ++a)
        for (int v = 0; v < 256; ++v) {
            uint32_t p = static_cast<uint32_t>((static_cast<uint64_t>(v) * h.multiplier[a]) >> h.shift[a]);
            uint32_t idx = p >> 7, f = p & 127;
            out->lower[a][v] = static_cast<BYTE>(idx);
            out->upper[a][v] = static_cast<BYTE>((f != 0 && idx < kRenderGrid - 1) ? idx + 1 : idx);
            out->frac[a][v] = static_cast<BYTE>(f);
            out->weights[a][v] = (128 - f) | (f << 16);
        }
    for (int v = 0; v < 256; ++v) {
        const uint32_t lo = out->lower[2][v], f = out->frac[2][v];
        // The entries lo and lo + 1 with their weights; where the grid
        // points are one (no fraction, or the top point), that point's
        // whole weight, taken as the first entry or, at the top, the second.
        uint32_t first = lo, w0 = 128 - f, w1 = f;
        if (out->upper[2][v] == lo) {
            first = lo < kRenderGrid - 1 ? lo : lo - 1;
            w0 = lo < kRenderGrid - 1 ? 128 : 0;
            w1 = 128 - w0;
        }
        out->blueAt[v] = first * 4;
        out->blueWeights[v] = (w0 | w1 << 8) * 0x10001u;
        out->greenRows[v] = out->lower[1][v] * kRenderGrid * 4u | (out->upper[1][v] * kRenderGrid * 4u) << 16;
        out->redFraction[v] = out->frac[0][v];
    }
    for (int level = 0; level < 256; ++level) {
        const int lo = level & 0xF0, hi = lo == 240 ? 255 : lo + 16, w = level & 15;
        const BYTE inLo[3] = {static_cast<BYTE>(lo), static_cast<BYTE>(lo), static_cast<BYTE>(lo)};
        const BYTE inHi[3] = {static_cast<BYTE>(hi), static_cast<BYTE>(hi), static_cast<BYTE>(hi)};
        BYTE outLo[4], outHi[4];
        Interpolate4(out, inLo, 1, outLo);
        Interpolate4(out, inHi, 1, outHi);
        blendGrey(outLo, outHi, w, out->grey[level]);
    }
    out->name = name;
    return true;
}

namespace {

#if defined(__SSE2__)
__m128i entryAt(const BYTE* p) {
    int v;
    std::memcpy(&v, p, 4);
    return _mm_cvtsi32_si128(v);
}

// One pixel's interpolation on 16-bit multiply-adds: each step blends the
// lower and upper grid point of one axis, the two values side by side in a
// 32-bit lane against their weights (128 - f, f). Blue blends corner bytes
// (at most 255 x 128, so 16 bits hold the result); green blends those; red
// blends the green results (22 bits) in two 11-bit halves. Every step is
// exact, so the sum is the eight corner products' sum of the plain loop.
inline void interpolatePixel(const ColorRenderTable* t, const BYTE* px, BYTE* o) {
    const BYTE r = px[0], g = px[1], b = px[2];
    const BYTE* s0 = t->slices[t->lower[0][r]];
    const BYTE* s1 = t->slices[t->upper[0][r]];
    const int g0 = t->lower[1][g] * kRenderGrid * 4, g1 = t->upper[1][g] * kRenderGrid * 4;
    const int b0 = t->lower[2][b] * 4, b1 = t->upper[2][b] * 4;
    // Lanes: the red-green pairs (0,0), (0,1), (1,0), (1,1), blue lower
    // and upper.
    const __m128i lo = _mm_unpacklo_epi64(_mm_unpacklo_epi32(entryAt(s0 + g0 + b0), entryAt(s0 + g1 + b0)),
                                          _mm_unpacklo_epi32(entryAt(s1 + g0 + b0), entryAt(s1 + g1 + b0)));
    const __m128i hi = _mm_unpacklo_epi64(_mm_unpacklo_epi32(entryAt(s0 + g0 + b1), entryAt(s0 + g1 + b1)),
                                          _mm_unpacklo_epi32(entryAt(s1 + g0 + b1), entryAt(s1 + g1 + b1)));
    const __m128i zero = _mm_setzero_si128();
    const __m128i pairs0 = _mm_unpacklo_epi8(lo, hi), pairs1 = _mm_unpackhi_epi8(lo, hi);
    const __m128i wb = _mm_set1_epi32(static_cast<int>(t->weights[2][b]));
    const __m128i e00 = _mm_madd_epi16(_mm_unpacklo_epi8(pairs0, zero), wb);
    const __m128i e01 = _mm_madd_epi16(_mm_unpackhi_epi8(pairs0, zero), wb);
    const __m128i e10 = _mm_madd_epi16(_mm_unpacklo_epi8(pairs1, zero), wb);
    const __m128i e11 = _mm_madd_epi16(_mm_unpackhi_epi8(pairs1, zero), wb);
    const __m128i wg = _mm_set1_epi32(static_cast<int>(t->weights[1][g]));
    const __m128i e0 = _mm_madd_epi16(_mm_or_si128(e00, _mm_slli_epi32(e01, 16)), wg);
    const __m128i e1 = _mm_madd_epi16(_mm_or_si128(e10, _mm_slli_epi32(e11, 16)), wg);
    const __m128i wr = _mm_set1_epi32(static_cast<int>(t->weights[0][r]));
    const __m128i low11 = _mm_set1_epi32(0x7FF);
    const __m128i low = _mm_madd_epi16(_mm_or_si128(_mm_and_si128(e0, low11), _mm_slli_epi32(_mm_and_si128(e1, low11), 16)), wr);
    const __m128i high = _mm_madd_epi16(_mm_or_si128(_mm_srli_epi32(e0, 11), _mm_slli_epi32(_mm_srli_epi32(e1, 11), 16)), wr);
    const __m128i sum = _mm_add_epi32(_mm_slli_epi32(high, 11), low);
    // (sum >> 21) plus bit 20 of the sum is sum + 2^20 shifted by 21.
    __m128i v = _mm_srli_epi32(_mm_add_epi32(sum, _mm_set1_epi32(1 << 20)), 21);
    v = _mm_packs_epi32(v, v);
    v = _mm_packus_epi16(v, v);
    const int bytes = _mm_cvtsi128_si32(v);
    std::memcpy(o, &bytes, 4);
}
#endif

}  // namespace

void Interpolate4(const ColorRenderTable* t, const BYTE* pixels, LONG count, BYTE* out) {
#if defined(K3820_INTERPOLATE_AVX2)
    if (cpu::features().avx2) {
        interpolate4Avx2(t, pixels, count, out);
        return;
    }
#endif
#if defined(__SSE2__)
    // Each pixel is read before its output is written, last to first, so
    // the output may overwrite the pixels as in the plain loop.
    for (LONG i = count - 1; i >= 0; --i) interpolatePixel(t, pixels + 3 * i, out + 4 * i);
#else
    Interpolate4Plain(t, pixels, count, out);
#endif
}

void Interpolate4Plain(const ColorRenderTable* t, const BYTE* pixels, LONG count, BYTE* out) {
    for (LONG i = count - 1; i >= 0; --i) {
        const BYTE* px = pixels + 3 * i;
        int r0 = t->lower[0][px[0]], r1 = t->upper[0][px[0]], fr = t->frac[0][px[0]];
        int g0 = t->lower[1][px[1]], g1 = t->upper[1][px[1]], fg = t->frac[1][px[1]];
        int b0 = t->lower[2][px[2]], b1 = t->upper[2][px[2]], fb = t->frac[2][px[2]];
        const BYTE* s0 = t->slices[r0];
        const BYTE* s1 = t->slices[r1];
        const BYTE* c000 = s0 + (g0 * kRenderGrid + b0) * 4;
        const BYTE* c001 = s0 + (g0 * kRenderGrid + b1) * 4;
        const BYTE* c010 = s0 + (g1 * kRenderGrid + b0) * 4;
        const BYTE* c011 = s0 + (g1 * kRenderGrid + b1) * 4;
        const BYTE* c100 = s1 + (g0 * kRenderGrid + b0) * 4;
        const BYTE* c101 = s1 + (g0 * kRenderGrid + b1) * 4;
        const BYTE* c110 = s1 + (g1 * kRenderGrid + b0) * 4;
        const BYTE* c111 = s1 + (g1 * kRenderGrid + b1) * 4;
        // Nested exact integer blends (blue, then green, then red) give the
        // same weighted sum as the eight corner products.
        int wr0 = 128 - fr, wg0 = 128 - fg, wb0 = 128 - fb;
        BYTE* o = out + 4 * i;
        for (int ch = 0; ch < 4; ++ch) {
            uint32_t e00 = c000[ch] * wb0 + c001[ch] * fb;
            uint32_t e01 = c010[ch] * wb0 + c011[ch] * fb;
            uint32_t e10 = c100[ch] * wb0 + c101[ch] * fb;
            uint32_t e11 = c110[ch] * wb0 + c111[ch] * fb;
            uint32_t e0 = e00 * wg0 + e01 * fg;
            uint32_t e1 = e10 * wg0 + e11 * fg;
            uint32_t sum = e0 * wr0 + e1 * fr;
            o[ch] = static_cast<BYTE>((sum >> 21) + ((sum >> 20) & 1));
        }
    }
}

namespace {
// The first `outputs` of each pixel's four, one pixel at a time.
void interpolateFirst(int outputs, const ColorRenderTable* t, const BYTE* pixels, LONG count, BYTE* out) {
    for (LONG i = 0; i < count; ++i) {
        BYTE four[4];
        Interpolate4(t, pixels + 3 * i, 1, four);
        for (int ch = 0; ch < outputs; ++ch) out[outputs * i + ch] = four[ch];
    }
}
}  // namespace

void Interpolate3(const ColorRenderTable* t, const BYTE* pixels, LONG count, BYTE* out) {
    interpolateFirst(3, t, pixels, count, out);
}

void Interpolate1(const ColorRenderTable* t, const BYTE* pixels, LONG count, BYTE* out) {
    interpolateFirst(1, t, pixels, count, out);
}

void DoTransform(const BYTE* pixels, LONG count, const ColorRenderTable* table, BYTE* out) {
    Interpolate4(table, pixels, count, out);
}
