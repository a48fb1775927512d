// Interpolate4 for processors with AVX2 (-mavx2, set for this file alone in
// CMakeLists.txt; colortable.cpp runs it only where the processor has
// AVX2). As in the enhanced lane converters' files (see
// enhanced_lanes_job.h), nothing here has external linkage but the entry
// point: an inline function or template built for AVX2 could otherwise
// stand in for the baseline's copy.
//
// Two pixels go side by side in the 128-bit halves of a vector, four pairs
// a step, and every step is exact, so the sums are the plain loop's:
// - Blue: a pixel's two entries along blue lie next to each other in a
//   green row (the table's blueAt gives the first, blueWeights both
//   weights), so
//   one 8-byte read takes both for the four outputs; with the other green
//   row's read beside it, a shuffle pairs each output's entries, and a
//   multiply-add of unsigned weights (at most 128) and signed bytes (the
//   entries less 128) blends them: 16 bits, less 128 x 128.
// - Green: a multiply-add of those pairs against the green weights: 32
//   bits, less 128 x 128 x 128.
// - Red: the lower red point's blend times 128 plus the fraction times the
//   difference to the upper's (the offsets cancel in the difference), then
//   rounded as the plain loop rounds.
#if !defined(__AVX2__)
#error "colortable_avx2.cpp is built with -mavx2"
#endif

#include "driver/imaging/colortable_avx2.h"

#include <immintrin.h>

#include "driver/imaging/colortable.h"

namespace {

// The 8 bytes at a in the low half of a 128-bit vector, the 8 at b in the
// high half.
__m128i twoReads(const BYTE* a, const BYTE* b) {
    const __m128i low = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(a));
    return _mm_castpd_si128(_mm_loadh_pd(_mm_castsi128_pd(low), reinterpret_cast<const double*>(b)));
}

// One pixel's reads and weights.
struct Corners {
    const BYTE* red0;  // the lower red slice at the blue entry
    const BYTE* red1;  // the upper one
    uint32_t green0, green1;
    int blue;          // the two blue weights, as bytes, twice
    int green;         // the two green weights, as 16-bit halves
    int red;           // the red fraction
};

[[gnu::always_inline]] inline Corners cornersOf(const ColorRenderTable* t, const BYTE* px) {
    const BYTE r = px[0], g = px[1], b = px[2];
    const uint32_t at = t->blueAt[b], rows = t->greenRows[g];
    return Corners{t->slices[t->lower[0][r]] + at, t->slices[t->upper[0][r]] + at, rows & 0xFFFF, rows >> 16,
                   static_cast<int>(t->blueWeights[b]), static_cast<int>(t->weights[1][g]),
                   static_cast<int>(t->redFraction[r])};
}

// The outputs of pixels p and q as 32-bit lanes: p's four in the low half,
// q's in the high half.
[[gnu::always_inline]] inline __m256i pairOf(const ColorRenderTable* t, const BYTE* p, const BYTE* q) {
    const Corners a = cornersOf(t, p), b = cornersOf(t, q);
    // Each half: the lower green row's two blue entries (8 bytes: the four
    // outputs of the first, then of the second), then the upper row's.
    const __m256i red0 = _mm256_inserti128_si256(_mm256_castsi128_si256(twoReads(a.red0 + a.green0, a.red0 + a.green1)),
                                                 twoReads(b.red0 + b.green0, b.red0 + b.green1), 1);
    const __m256i red1 = _mm256_inserti128_si256(_mm256_castsi128_si256(twoReads(a.red1 + a.green0, a.red1 + a.green1)),
                                                 twoReads(b.red1 + b.green0, b.red1 + b.green1), 1);
    // Byte pairs (first, second blue entry) of each output, the lower
    // green row's pair before the upper's: output 0 of rows 0 and 1, then
    // output 1 ...
    const __m256i order = _mm256_setr_epi8(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15,  //
                                           0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15);
    const __m256i offset = _mm256_set1_epi8(-128);
    const __m256i blue = _mm256_blend_epi32(_mm256_set1_epi32(a.blue), _mm256_set1_epi32(b.blue), 0xF0);
    const __m256i green = _mm256_blend_epi32(_mm256_set1_epi32(a.green), _mm256_set1_epi32(b.green), 0xF0);
    const __m256i red = _mm256_blend_epi32(_mm256_set1_epi32(a.red), _mm256_set1_epi32(b.red), 0xF0);
    auto blend = [&](__m256i reads) {
        const __m256i entries = _mm256_xor_si256(_mm256_shuffle_epi8(reads, order), offset);
        return _mm256_madd_epi16(_mm256_maddubs_epi16(blue, entries), green);
    };
    // Each sum less 2^21 (the offset's share).
    const __m256i e0 = blend(red0), e1 = blend(red1);
    // sum - 2^28 = (e0 - 2^21) * 128 + (e1 - e0) * f; then (sum + 2^20) >> 21.
    const __m256i sum = _mm256_add_epi32(_mm256_slli_epi32(e0, 7), _mm256_mullo_epi32(_mm256_sub_epi32(e1, e0), red));
    return _mm256_srli_epi32(_mm256_add_epi32(sum, _mm256_set1_epi32((1 << 28) + (1 << 20))), 21);
}

// The bytes of pairs [p0 | p1], [p2 | p3], [p4 | p5], [p6 | p7] in pixel order.
[[gnu::always_inline]] inline __m256i bytesOf(__m256i s0, __m256i s1, __m256i s2, __m256i s3) {
    // Halves [p0 p2 p4 p6 | p1 p3 p5 p7], then put in order.
    const __m256i b = _mm256_packus_epi16(_mm256_packus_epi32(s0, s1), _mm256_packus_epi32(s2, s3));
    return _mm256_permutevar8x32_epi32(b, _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7));
}

}  // namespace

void interpolate4Avx2(const ColorRenderTable* t, const BYTE* pixels, LONG count, BYTE* out) {
    // Last to first, each step's pixels read before its outputs are
    // written, so that the outputs may overwrite the pixels: first the
    // pixels beyond a multiple of eight, two or one at a time.
    LONG i = count;
    while (i % 8 != 0) {
        const LONG n = i % 2 == 1 ? 1 : 2;
        i -= n;
        const BYTE* p = pixels + 3 * i;
        const __m256i s = pairOf(t, p, p + 3 * (n - 1));
        const __m256i words = _mm256_packus_epi32(s, s);
        const __m256i b = _mm256_packus_epi16(words, words);
        const __m128i both = _mm_unpacklo_epi32(_mm256_castsi256_si128(b), _mm256_extracti128_si256(b, 1));
        if (n == 2) _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 4 * i), both);
        else _mm_storeu_si32(out + 4 * i, both);
    }
    for (i -= 8; i >= 0; i -= 8) {
        const BYTE* p = pixels + 3 * i;
        const __m256i s0 = pairOf(t, p, p + 3), s1 = pairOf(t, p + 6, p + 9);
        const __m256i s2 = pairOf(t, p + 12, p + 15), s3 = pairOf(t, p + 18, p + 21);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 4 * i), bytesOf(s0, s1, s2, s3));
    }
}
