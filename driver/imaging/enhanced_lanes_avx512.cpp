// The enhanced converters built for AVX-512 (with AVX2): the lane
// converters' descriptors and line errors moved 64 pixels or 32 entries at a
// time, and the split converters below. Built with -mavx2 -mavx512f
// -mavx512bw -mavx512vl (set for this file alone in CMakeLists.txt) and run
// only where the processor has them (see enhanced_lanes.cpp).
#if !defined(__AVX2__) || !defined(__AVX512F__) || !defined(__AVX512BW__) || !defined(__AVX512VL__)
#error "enhanced_lanes_avx512.cpp is built with -mavx2 -mavx512f -mavx512bw -mavx512vl"
#endif

#include "driver/imaging/enhanced_lanes_kernels.h"

namespace enhanced_lanes {
namespace {

// Split converters (AVX-512; black alone, four inks, six inks): each pass in
// three parts.
//
// Within a pass no pixel reads what an earlier pixel of the pass wrote
// (pixel x reads entry x + 1, which only later pixels of the pass write), so
// everything but the carry chain can run apart from it, many pixels at a
// time:
// - first, per run and eight pixels per vector, each pixel's input (level
//   and line error) and thresholds (the random entries of a run are
//   consecutive); four and six inks take both inside the chain instead
//   (four random entries per pixel or the joint step's three; six), where
//   they cost the waiting chain nothing and save a pass over the line each;
// - then the chain, which takes per pixel only what the next carry needs.
//   With the dot decision's move taken off the shares (see
//   enhanced_lanes_kernels.h), the next
//   carry is c1 - T1 - T2 - T3 - T4 - dot + the next input, T1 and T2
//   shifts of c1 by counts per lane, T3 = c1 >> 4 and T4 = c1 >> 3 in the
//   lanes whose row has them (unmasked shifts all), which sums in four
//   steps. It stores per pixel the carry with its input (c1) and the dot's
//   carry loss (0 without a dot);
// - last, eight pixels per vector again: the decisions from the stored dot
//   losses, below from the dotted carry, behind as the rest of what the
//   carry lost to the shares (c1 - dot - (next c1 - next input) - below),
//   the line errors exactly as the step writes them, plane bits and counts.
//   This runs inside the chain's loop, a group of eight pixels behind it:
//   the chain waits on its own results (every vector operation takes two
//   cycles on the processors measured), which leaves room for the rest.
// Black alone uses the four-lane slots with lanes 1 to 3 idle, and chains
// in a general register (one-cycle operations); six inks use slots of
// eight lanes (6 and 7 idle).

// Slot arrays of a line: slot 0 is pixel base, eight pixels before the
// first pixel's group, so that groups of eight slots are plane bytes.
struct SplitLine {
    Line* ln;
    int planes;  // 4, 1 for black alone, 6 for six inks
    int width;   // lanes per pixel slot: 4, or 8 for six inks
    LONG base;
    int16_t *c1, *dot, *in, *post, *thr;
};

inline int16_t* slotOf(int16_t* array, const SplitLine& sl, LONG x) {
    return array + static_cast<size_t>(x - sl.base) * static_cast<size_t>(sl.width);
}

// A descriptor's quantities for slots of W lanes (4, or 8 for six inks).
template <int W = 4>
inline const int16_t* metaOf(const uint8_t* d) {
    return reinterpret_cast<const int16_t*>(d + kMeta * Layout<W>::kSlot);
}
template <int W>
inline __m128i slotQ(const uint8_t* d, int q) {
    return Layout<W>::load(d + q * Layout<W>::kSlot);
}
inline __m512i broadcastQ(const uint8_t* d, int q) {
    long long v;
    std::memcpy(&v, d + q * Layout<4>::kSlot, 8);
    return _mm512_set1_epi64(v);
}

// Keeps the compiler from regrouping a sum (any vector register).
inline __m128i kept(__m128i v) {
    asm("" : "+v"(v));
    return v;
}

// Slots, and each pixel's below-share counts.
void splitPrepare(SplitLine& sl, Line& ln, const LaneJob& job) {
    sl.ln = &ln;
    sl.base = (ln.first & ~7) - 8;
    sl.c1 = job.c1->v, sl.dot = job.dot->v, sl.in = job.in->v, sl.post = job.post->v, sl.thr = job.thr->v;
    // Four and six inks store their below-share counts in the chain.
    if (sl.planes != 1) return;
    for (LONG i = 0; i < ln.runCount; ++i) {
        const Run& r = ln.runs[i];
        const __m512i post = broadcastQ(ln.descriptors + r.descriptor, kPost);
        for (LONG x = r.first; x <= r.last; x += 8) _mm512_storeu_si512(slotOf(sl.post, sl, x), post);
    }
}

// Inputs and thresholds of a pass of black alone (four-lane slots, lanes 1
// to 3 idle); returns the random index after it.
template <bool Forward>
uint32_t splitInputs(const SplitLine& sl, uint32_t rnd) {
    const Line& ln = *sl.ln;
    const int16_t* E = ln.errors;
    // Inputs, left to right (a run's last vector runs into the next run,
    // which rewrites it): level and entry x + 1.
    for (LONG i = 0; i < ln.runCount; ++i) {
        const Run& r = ln.runs[i];
        const __m512i vin = broadcastQ(ln.descriptors + r.descriptor, kVin);
        for (LONG x = r.first; x <= r.last; x += 8)
            _mm512_storeu_si512(slotOf(sl.in, sl, x), _mm512_add_epi16(vin, _mm512_loadu_si512(E + static_cast<size_t>(x + 1) * 4)));
    }
    // Beyond the ends, the sentinel's input: the entry alone.
    std::memcpy(slotOf(sl.in, sl, ln.first - 1), E + static_cast<size_t>(ln.first) * 4, 8);
    std::memcpy(slotOf(sl.in, sl, ln.last + 1), E + static_cast<size_t>(ln.last + 2) * 4, 8);
    // Thresholds in the pass's order (a run's last vector runs into the
    // run after it in the pass, which rewrites it): one random entry per
    // pixel, in lane 0 (the idle lanes take the same, and never print: their
    // threshold is never reached).
    const int16_t* rand = ln.tables->rand;
    alignas(64) static constexpr int16_t kBlackPattern[32] = {0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3,
                                                              4, 4, 4, 4, 5, 5, 5, 5, 6, 6, 6, 6, 7, 7, 7, 7};
    const __m512i blackPattern = _mm512_load_si512(kBlackPattern);
    const __m512i reverse = _mm512_set_epi64(0, 1, 2, 3, 4, 5, 6, 7);
    for (LONG k = 0; k < ln.runCount; ++k) {
        const Run& r = ln.runs[Forward ? k : ln.runCount - 1 - k];
        const uint8_t* d = ln.descriptors + r.descriptor;
        const int steps = metaOf(d)[1];
        const __m512i start = broadcastQ(d, kStart);
        const LONG n = r.last - r.first + 1;
        uint32_t at = rnd;
        for (LONG i = 0; i < n; i += 8, at += 8 * static_cast<uint32_t>(steps)) {
            __m512i v = _mm512_permutexvar_epi16(blackPattern, _mm512_loadu_si512(rand + (at & 255)));
            v = _mm512_adds_epi16(start, v);
            if constexpr (Forward) _mm512_storeu_si512(slotOf(sl.thr, sl, r.first + i), v);
            else _mm512_storeu_si512(slotOf(sl.thr, sl, r.last - i - 7), _mm512_maskz_permutexvar_epi64(0xFF, reverse, v));
        }
        rnd += static_cast<uint32_t>(n) * static_cast<uint32_t>(steps);
    }
    return rnd;
}

inline uint64_t entryBits(const int16_t* e) {
    uint64_t v;
    std::memcpy(&v, e, 8);
    return v;
}

// Shares, line errors, plane bits and dot counts of the pass, eight pixels
// at a time (x-aligned groups, so that a group is one byte of each plane),
// group after group in the pass's order.
template <bool Forward>
struct Shares {
    __m512i k4080, one, fifteen, also4, bitOrder, bitOrderHigh, outerBelow;
    __m512i neighbour, counts, bel;
    __mmask8 firstValid, lastValid;
    LONG g0, g1, gEnd, outer, next;
    bool first;  // next is the pass's first group
    bool done;
    int16_t* E;
    BYTE* plane[6];
    int planes;  // 4, 1 for black alone (its lanes 1 to 3 idle), 6 for six inks
};

template <bool Forward>
void sharesBegin(Shares<Forward>& sh, const SplitLine& sl) {
    Line& ln = *sl.ln;
    sh.E = ln.errors;
    const LONG first = ln.first, last = ln.last;
    sh.g0 = first & ~7, sh.g1 = last & ~7;
    sh.k4080 = _mm512_set1_epi16(4080), sh.one = _mm512_set1_epi16(1), sh.fifteen = _mm512_set1_epi16(15);
    sh.also4 = _mm512_set1_epi16(0x100);
    // Word 8 i + 7 - j of the bit order: lane i of pixel j (pixel 0 at the
    // byte's top bit).
    alignas(64) static constexpr int16_t kOrder[32] = {28, 24, 20, 16, 12, 8, 4, 0, 29, 25, 21, 17, 13, 9, 5, 1,
                                                       30, 26, 22, 18, 14, 10, 6, 2, 31, 27, 23, 19, 15, 11, 7, 3};
    sh.bitOrder = _mm512_load_si512(kOrder);
    if (sl.width == 8) {
        // Six inks, a group in two vectors of four pixels: word 8 i + 7 - j
        // of lane i (0 to 3, or 4 to 7) of pixel j, from both vectors.
        alignas(64) int16_t low[32], high[32];
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 8; ++j) {
                low[8 * i + 7 - j] = static_cast<int16_t>(8 * j + i);
                high[8 * i + 7 - j] = static_cast<int16_t>(8 * j + 4 + i);
            }
        sh.bitOrder = _mm512_load_si512(low);
        sh.bitOrderHigh = _mm512_load_si512(high);
    }
    // The behind entry of the pass's first pixel keeps its value: it stands
    // as the below share of the pixel before the pass.
    sh.outer = Forward ? first - 1 : last + 1;
    if (sl.width == 8)
        sh.outerBelow = _mm512_maskz_broadcast_i32x4(0xFFFF, 
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(sh.E + (Forward ? first : last + 2) * 8)));
    else
        sh.outerBelow =
            _mm512_set1_epi64(static_cast<long long>(entryBits(sh.E + (Forward ? first : last + 2) * 4)));
    sh.neighbour = sh.outerBelow, sh.counts = _mm512_setzero_si512(), sh.bel = _mm512_setzero_si512();
    // Pixels of the range in the first and last groups; all eight between.
    sh.firstValid = static_cast<__mmask8>(0xFFu << (first & 7));
    sh.lastValid = static_cast<__mmask8>(0xFFu >> (7 - (last & 7)));
    sh.next = Forward ? sh.g0 : sh.g1;
    sh.gEnd = Forward ? sh.g1 : sh.g0;
    sh.first = true, sh.done = false;
    sh.planes = sl.planes;
    for (int i = 0; i < sh.planes; ++i) sh.plane[i] = ln.plane[i];
}

// One vector of stored carries from slot x on: the decisions (the slots'
// 64-bit entries outside `entries` give none), below and behind shares.
struct VectorShares {
    __m512i dot, below, behind;
    __mmask32 fired;
};
template <bool Forward>
[[gnu::always_inline]] inline VectorShares sharesAt(
    const Shares<Forward>& sh, const SplitLine& sl, LONG x, __mmask8 entries) {
    constexpr int step = Forward ? 1 : -1;
    const __m512i c1 = _mm512_load_si512(slotOf(sl.c1, sl, x));
    const __m512i next = _mm512_loadu_si512(slotOf(sl.c1, sl, x + step));
    const __m512i nextIn = _mm512_loadu_si512(slotOf(sl.in, sl, x + step));
    const __m512i dot = _mm512_maskz_mov_epi64(entries, _mm512_load_si512(slotOf(sl.dot, sl, x)));
    const __m512i post = _mm512_load_si512(slotOf(sl.post, sl, x));
    const __mmask32 fired = _mm512_test_epi16_mask(dot, dot);
    const __m512i c = _mm512_mask_sub_epi16(c1, fired, c1, sh.k4080);
    const __m512i share = _mm512_sub_epi16(c, _mm512_sub_epi16(next, nextIn));
    const __m512i below = _mm512_add_epi16(_mm512_srav_epi16(c, _mm512_and_si512(post, sh.fifteen)),
                                           _mm512_maskz_srai_epi16(_mm512_test_epi16_mask(post, sh.also4), c, 4));
    return VectorShares{dot, below, _mm512_sub_epi16(share, below), fired};
}

// The line error entries of one vector of pixels from x on (L lanes a
// pixel; mask: the 64-bit lanes of the pixels in the range). Forward, entry
// x takes the below share of pixel x - 1 (from the vector before,
// neighbour) and the behind share of pixel x; backward, entry x + 2 takes
// the below share of pixel x + 1 and the behind share of pixel x.
template <bool Forward, int L>
[[gnu::always_inline]] inline void storeEntries(
    int16_t* E, LONG x, __mmask8 mask, __m512i below, __m512i neighbour, __m512i behind) {
    constexpr int perPixel = L / 4;  // 64-bit lanes a pixel
    if constexpr (Forward) {
        const __m512i prev = _mm512_maskz_alignr_epi64(0xFF, below, neighbour, 8 - perPixel);
        _mm512_mask_storeu_epi64(E + static_cast<size_t>(x) * L, mask, _mm512_add_epi16(prev, behind));
    } else {
        const __m512i succ = _mm512_maskz_alignr_epi64(0xFF, neighbour, below, perPixel);
        _mm512_mask_storeu_epi64(E + static_cast<size_t>(x + 2) * L, mask, _mm512_add_epi16(succ, behind));
    }
}

template <bool Forward>
[[gnu::always_inline]] inline void sharesGroup(Shares<Forward>& sh,
                                                                                              const SplitLine& sl) {
    constexpr int step = Forward ? 1 : -1;
    const LONG x0 = sh.next;
    __mmask8 valid = 0xFF;
    if (x0 == sh.g0) valid = sh.firstValid;
    if (x0 == sh.g1) valid = static_cast<__mmask8>(valid & sh.lastValid);
    const VectorShares v = sharesAt(sh, sl, x0, valid);
    const __m512i dot = v.dot, behind = v.behind;
    const __mmask32 fired = v.fired;
    __m512i bel = v.below;
    if (sh.first) {
        if (sh.outer >= x0 && sh.outer <= x0 + 7)
            bel = _mm512_mask_blend_epi64(static_cast<__mmask8>(1u << (sh.outer - x0)), bel, sh.outerBelow);
        sh.first = false;
    }
    storeEntries<Forward, 4>(sh.E, x0, valid, bel, sh.neighbour, behind);
    sh.neighbour = bel;
    sh.bel = bel;
    sh.counts = _mm512_mask_add_epi16(sh.counts, fired, sh.counts, sh.one);
    const __m512i ordered = _mm512_permutexvar_epi16(sh.bitOrder, dot);
    const uint32_t bits = static_cast<uint32_t>(_mm512_test_epi16_mask(ordered, ordered));
    const size_t byte = static_cast<size_t>(x0 >> 3);
    sh.plane[0][byte] = static_cast<BYTE>(sh.plane[0][byte] | bits);
    if (sh.planes == 4) {
        sh.plane[1][byte] = static_cast<BYTE>(sh.plane[1][byte] | (bits >> 8));
        sh.plane[2][byte] = static_cast<BYTE>(sh.plane[2][byte] | (bits >> 16));
        sh.plane[3][byte] = static_cast<BYTE>(sh.plane[3][byte] | (bits >> 24));
    }
    if (x0 == sh.gEnd) sh.done = true;
    sh.next = x0 + 8 * step;
}

// The same for six inks: a group of eight pixels in two vectors of four
// (eight lanes a pixel, two of them idle); the pass's last below share is
// written with its group.
template <bool Forward>
[[gnu::always_inline]] inline void sharesGroupSix(Shares<Forward>& sh,
                                                                                                 const SplitLine& sl) {
    constexpr int step = Forward ? 1 : -1;
    static constexpr uint8_t kPairs[16] = {0x00, 0x03, 0x0C, 0x0F, 0x30, 0x33, 0x3C, 0x3F,
                                           0xC0, 0xC3, 0xCC, 0xCF, 0xF0, 0xF3, 0xFC, 0xFF};
    const LONG x0 = sh.next;
    __mmask8 valid = 0xFF;
    if (x0 == sh.g0) valid = sh.firstValid;
    if (x0 == sh.g1) valid = static_cast<__mmask8>(valid & sh.lastValid);
    const LONG end = Forward ? sl.ln->last : sl.ln->first;
    __m512i dots[2];
    for (int k = 0; k < 2; ++k) {
        const int h = Forward ? k : 1 - k;  // the halves in the pass's order
        const LONG xh = x0 + 4 * h;
        const __mmask8 pairs = kPairs[(valid >> (4 * h)) & 15];
        const VectorShares v = sharesAt(sh, sl, xh, pairs);
        const __m512i dot = v.dot, behind = v.behind;
        const __mmask32 fired = v.fired;
        __m512i bel = v.below;
        if (sh.first && sh.outer >= xh && sh.outer <= xh + 3)
            bel = _mm512_mask_blend_epi64(static_cast<__mmask8>(3u << (2 * (sh.outer - xh))), bel, sh.outerBelow);
        storeEntries<Forward, 8>(sh.E, xh, pairs, bel, sh.neighbour, behind);
        if (end >= xh && end <= xh + 3) {
            alignas(64) int16_t lastBelow[32];
            _mm512_store_si512(lastBelow, bel);
            std::memcpy(sh.E + static_cast<size_t>(end + 1) * 8, lastBelow + (end - xh) * 8, 16);
        }
        sh.neighbour = bel;
        sh.counts = _mm512_mask_add_epi16(sh.counts, fired, sh.counts, sh.one);
        dots[h] = dot;
    }
    sh.first = false;
    const __m512i low = _mm512_permutex2var_epi16(dots[0], sh.bitOrder, dots[1]);
    const __m512i high = _mm512_permutex2var_epi16(dots[0], sh.bitOrderHigh, dots[1]);
    const uint32_t bits = static_cast<uint32_t>(_mm512_test_epi16_mask(low, low));
    const uint32_t bitsHigh = static_cast<uint32_t>(_mm512_test_epi16_mask(high, high));
    const size_t byte = static_cast<size_t>(x0 >> 3);
    for (int i = 0; i < 4; ++i) sh.plane[i][byte] = static_cast<BYTE>(sh.plane[i][byte] | (bits >> (8 * i)));
    sh.plane[4][byte] = static_cast<BYTE>(sh.plane[4][byte] | bitsHigh);
    sh.plane[5][byte] = static_cast<BYTE>(sh.plane[5][byte] | (bitsHigh >> 8));
    if (x0 == sh.gEnd) sh.done = true;
    sh.next = x0 + 8 * step;
}

// The group after the last, for a slot width.
template <bool Forward, int W>
[[gnu::always_inline]] inline void sharesNext(Shares<Forward>& sh,
                                                                                             const SplitLine& sl) {
    if constexpr (W == 8) sharesGroupSix<Forward>(sh, sl);
    else sharesGroup<Forward>(sh, sl);
}

// The groups the chain left, then the pass's last below share and the dot
// counts.
template <bool Forward>
void sharesEnd(Shares<Forward>& sh, const SplitLine& sl) {
    Line& ln = *sl.ln;
    if (sl.width == 8) {
        while (!sh.done) sharesGroupSix<Forward>(sh, sl);
        alignas(64) uint16_t dots[32];
        _mm512_store_si512(dots, sh.counts);
        for (int j = 0; j < 4; ++j)
            for (int i = 0; i < 6; ++i) ln.dots[i] += dots[8 * j + i];
        return;
    }
    while (!sh.done) sharesGroup<Forward>(sh, sl);
    alignas(64) int16_t lastBelow[32];
    _mm512_store_si512(lastBelow, sh.bel);
    const LONG end = Forward ? ln.last : ln.first;
    std::memcpy(sh.E + static_cast<size_t>(end + 1) * 4, lastBelow + (end & 7) * 4, 8);
    alignas(64) uint16_t dots[32];
    _mm512_store_si512(dots, sh.counts);
    for (int j = 0; j < 8; ++j)
        for (int i = 0; i < 4; ++i) ln.dots[i] += dots[4 * j + i];
}

struct ChainState {
    __m128i c1;
    __m128i lowest;
    int countdown;  // pixels to the end of the group being chained
    int delay;      // groups ended before the shares may follow
    uint32_t rnd;   // the random index of the next pixel (four and six inks)
};

// The next pixel's input (its level input and line error entry), stored
// for the shares.
template <int W>
[[gnu::always_inline]] inline __m128i fusedInput(const int16_t* entry,
                                                                                            int16_t* in, __m128i vin) {
    const __m128i next = _mm_add_epi16(vin, Layout<W>::load(entry));
    Layout<W>::store(in, next);
    return next;
}
// A pixel's thresholds from random index rnd (pattern: W entries per
// index). The joint step compares the 32-bit sum of cyan and magenta with
// lanes 0 and 1 as one 32-bit lane: lane 0's threshold sign-extended, and a
// threshold of 32767 (which the saturated 16-bit sum never exceeds) made
// unreachable.
template <bool Joint, int W>
[[gnu::always_inline]] inline __m128i fusedThreshold(
    __m128i start, const int16_t* pattern, uint32_t rnd) {
    const __m128i t = _mm_adds_epi16(start, Layout<W>::load(pattern + W * static_cast<size_t>(rnd & 255)));
    if constexpr (!Joint) return t;
    __m128i wide = _mm_srai_epi32(_mm_slli_epi32(t, 16), 16);
    wide = _mm_mask_mov_epi32(wide, _mm_cmpeq_epi32_mask(wide, _mm_set1_epi32(32767)), _mm_set1_epi32(0x7FFFFFFF));
    return _mm_mask_mov_epi32(t, 1, wide);
}

// Kinds of run for the chain: joint runs take the joint step; blank runs
// (every level 0, so every lane's row is row 0, 3 (c >> 4), and no dot)
// take one term less; runs where no lane's row has the fourth term (c >> 3,
// the weight row of levels 209 to 217, rare) take three shifts instead of
// four: the processor shifts two vectors a cycle, so a fourth shift would
// wait and lengthen the chain.
enum ChainKind { kChainPlain, kChainJoint, kChainBlank, kChainThree, kChainJointThree };

// The chain over the pixels of one run, a to b in the pass's order (four
// or six inks). It also takes each pixel's thresholds and the next pixel's
// input itself (they do not depend on the carry, so they cost the waiting
// chain nothing) instead of a pass over the line for each, and stores the
// inputs and the below-share counts for the shares. dAfter is the
// descriptor of the run after this one in the pass (the all-zero sentinel
// after the last).
template <bool Forward, int Kind, int W>
inline void splitChain(const SplitLine& sl, ChainState& st,
                                                                          Shares<Forward>& sh, const uint8_t* d,
                                                                          const uint8_t* dAfter, LONG a, LONG b) {
    constexpr int step = Forward ? 1 : -1;
    const __m128i cnt1 = slotQ<W>(d, kCnt1), cnt2 = slotQ<W>(d, kCnt2), dotCarry = slotQ<W>(d, kDotCarry);
    const __m128i alpha = slotQ<W>(d, kAlpha), beta = slotQ<W>(d, kBeta), dotOthers = slotQ<W>(d, kDotOthers);
    const __mmask8 third = static_cast<__mmask8>(metaOf<W>(d)[4]), fourth = static_cast<__mmask8>(metaOf<W>(d)[5]);
    const __m128i pairSum = _mm_set_epi16(0, 0, 0, 0, 0, 0, 1, 1);
    __m128i c1 = st.c1, lowest = st.lowest;
    int countdown = st.countdown;
    int16_t* in = slotOf(sl.in, sl, a + step);
    int16_t* outC1 = slotOf(sl.c1, sl, a);
    int16_t* outDot = slotOf(sl.dot, sl, a);
    int16_t* outPost = slotOf(sl.post, sl, a);
    const __m128i post = slotQ<W>(d, kPost);
    const LONG n = Forward ? b - a : a - b;
    // The next pixel's line error entry (pixel x reads entry x + 1), its
    // level input, and the random pattern of the run (four inks: the plain
    // one or the joint step's).
    const int16_t* entryAfter = sl.ln->errors + static_cast<ptrdiff_t>(a + step + 1) * W;
    const __m128i vin = slotQ<W>(d, kVin), vinAfter = slotQ<W>(dAfter, kVin), start = slotQ<W>(d, kStart);
    const int16_t* pattern =
        W == 8 ? &sl.ln->tables->randSix[0][0]
               : reinterpret_cast<const int16_t*>(reinterpret_cast<const uint8_t*>(sl.ln->tables->randPlain) +
                                                  metaOf<W>(d)[6]);
    const uint32_t steps = static_cast<uint32_t>(metaOf<W>(d)[1]);
    uint32_t rnd = st.rnd;
    for (LONG i = 0;; ++i) {
        const ptrdiff_t o = static_cast<ptrdiff_t>(i) * W * step;
        constexpr bool Joint = Kind == kChainJoint || Kind == kChainJointThree;
        constexpr bool Three = Kind == kChainThree || Kind == kChainJointThree;
        if constexpr (Kind == kChainBlank) {
            const __m128i q4 = _mm_srai_epi16(c1, 4);
            const __m128i next = fusedInput<W>(entryAfter + o, in + o, i == n ? vinAfter : vin);
            const __m128i x1 = kept(_mm_sub_epi16(kept(_mm_add_epi16(c1, next)), q4));
            Layout<W>::store(outC1 + o, c1);
            Layout<W>::store(outDot + o, _mm_setzero_si128());
            Layout<W>::store(outPost + o, post);
            c1 = _mm_sub_epi16(x1, kept(_mm_add_epi16(q4, q4)));
        } else {
            const __m128i t = fusedThreshold<Joint, W>(start, pattern, rnd);
            rnd += steps;
            const __m128i t1 = _mm_srav_epi16(c1, cnt1), t2 = _mm_srav_epi16(c1, cnt2);
            const __m128i t3 = _mm_maskz_srai_epi16(third, c1, 4);
            const __m128i t4 = Three ? _mm_setzero_si128() : _mm_maskz_srai_epi16(fourth, c1, 3);
            __m128i dot;
            if constexpr (Joint) {
                // Cyan (lane 0) and magenta (lane 1) against one threshold on
                // their sum; the dot to the larger carry (magenta on a tie),
                // only to an ink whose level is not 0 (alpha and beta).
                // The sum in 32 bits by one multiply-add (lanes 0 and 1 of
                // the fire mask alike), one operation shallower than
                // shuffles and a saturated add; the thresholds were widened
                // to match.
                const __m128i u = _mm_shufflelo_epi16(c1, _MM_SHUFFLE(3, 2, 0, 0));
                const __m128i v = _mm_shufflelo_epi16(c1, _MM_SHUFFLE(3, 2, 1, 1));
                const __m128i fire = _mm_cmpgt_epi32(_mm_madd_epi16(c1, pairSum), t);
                const __m128i which = _mm_ternarylogic_epi64(_mm_cmpgt_epi16(u, v), alpha, beta, 0xCA);
                const __m128i others = _mm_and_si128(_mm_cmpgt_epi16(c1, t), dotOthers);
                dot = _mm_ternarylogic_epi64(fire, which, others, 0xEA);
                lowest = _mm_min_epi16(lowest, c1);
            } else {
                dot = _mm_and_si128(_mm_cmpgt_epi16(c1, t), dotCarry);
            }
            const __m128i next = fusedInput<W>(entryAfter + o, in + o, i == n ? vinAfter : vin);
            Layout<W>::store(outC1 + o, c1);
            Layout<W>::store(outDot + o, dot);
            Layout<W>::store(outPost + o, post);
            const __m128i x1 = kept(_mm_sub_epi16(kept(_mm_add_epi16(c1, next)), t1));
            if constexpr (Three) {
                // t3 may come a cycle late: it goes with the first sum, t2
                // with the dot.
                const __m128i x2 = kept(_mm_sub_epi16(x1, t3));
                if constexpr (Joint) c1 = _mm_sub_epi16(kept(_mm_sub_epi16(x2, t2)), dot);
                else c1 = _mm_sub_epi16(x2, kept(_mm_add_epi16(t2, dot)));
            } else {
                const __m128i y1 = kept(_mm_add_epi16(t2, t3));
                const __m128i z = kept(_mm_sub_epi16(x1, y1));
                if constexpr (Joint) c1 = _mm_sub_epi16(kept(_mm_sub_epi16(z, t4)), dot);
                else c1 = _mm_sub_epi16(z, kept(_mm_add_epi16(t4, dot)));
            }
        }
        // At the end of a group, the shares of the group before it (whose
        // every pixel and the pixel after have their carries): that work
        // runs beside the chain, in the processor's spare capacity.
        if (--countdown == 0) {
            countdown = 8;
            if (st.delay) --st.delay;
            else sharesNext<Forward, W>(sh, sl);
        }
        if (i == n) break;
    }
    st.c1 = c1, st.lowest = lowest, st.countdown = countdown;
    // Blank runs take their random entries without a test.
    st.rnd = Kind == kChainBlank ? rnd + static_cast<uint32_t>(n + 1) * steps : rnd;
}

// Black alone: the chain in a general register, whose operations take half
// the time of the vector unit's, with the run's weight row fixed. The sums
// are taken in 32 bits; a carry outside the 16-bit range (where the 16-bit
// arithmetic would wrap) marks the line for the plain converter.
template <bool Forward, int Row>
inline void blackChain(const SplitLine& sl, ChainState& st,
                                                                          Shares<Forward>& sh, int32_t& carry,
                                                                          uint32_t& beyond, const uint8_t* d,
                                                                          LONG a, LONG b) {
    constexpr int step = Forward ? 1 : -1;
    const int32_t dotCarry = reinterpret_cast<const int16_t*>(d + kDotCarry * Layout<4>::kSlot)[0];
    int32_t c1 = carry;
    uint32_t out = beyond;
    int countdown = st.countdown;
    const int16_t* in = slotOf(sl.in, sl, a + step);
    const int16_t* thr = slotOf(sl.thr, sl, a);
    int16_t* outC1 = slotOf(sl.c1, sl, a);
    int16_t* outDot = slotOf(sl.dot, sl, a);
    const LONG n = Forward ? b - a : a - b;
    for (LONG i = 0;; ++i) {
        const ptrdiff_t o = static_cast<ptrdiff_t>(i) * 4 * step;
        const int32_t q2 = c1 >> 2, q3 = c1 >> 3, q4 = c1 >> 4;
        int32_t share;
        if constexpr (Row == 0) share = q4 + 2 * q4;
        else if constexpr (Row == 1) share = 2 * q3;
        else if constexpr (Row == 2) share = 2 * q3 + q4;
        else if constexpr (Row == 3) share = q2 + q3;
        else if constexpr (Row == 4) share = q2 + q3 + q4;
        else if constexpr (Row == 5) share = 2 * q2;
        else share = q2 + 2 * q3 + q4;
        const int32_t dot = c1 > thr[o] ? dotCarry : 0;
        outC1[o] = static_cast<int16_t>(c1);
        outDot[o] = static_cast<int16_t>(dot);
        c1 = c1 + in[o] - share - dot;
        out |= static_cast<uint32_t>(c1 + 32768) >> 16;
        if (--countdown == 0) {
            countdown = 8;
            if (st.delay) --st.delay;
            else sharesGroup<Forward>(sh, sl);
        }
        if (i == n) break;
    }
    carry = c1, beyond = out, st.countdown = countdown;
}

template <bool Forward, int W>
void splitPass(const SplitLine& sl) {
    Line& ln = *sl.ln;
    const LONG begin = Forward ? ln.first : ln.last, end = Forward ? ln.last : ln.first;
    constexpr int step = Forward ? 1 : -1;
    // Four and six inks take their inputs and thresholds in the chain.
    const bool fused = sl.planes != 1;
    const uint32_t rndAfter = fused ? 0 : splitInputs<Forward>(sl, ln.rnd);
    ChainState st;
    st.rnd = ln.rnd;
    if (fused) {
        const Run& r = ln.runs[Forward ? 0 : ln.runCount - 1];
        const __m128i in = _mm_add_epi16(slotQ<W>(ln.descriptors + r.descriptor, kVin),
                                         Layout<W>::load(ln.errors + static_cast<ptrdiff_t>(begin + 1) * W));
        Layout<W>::store(slotOf(sl.in, sl, begin), in);
    }
    st.c1 = _mm_add_epi16(ln.carry, Layout<W>::load(slotOf(sl.in, sl, begin)));
    st.lowest = ln.lowest;
    st.countdown = static_cast<int>(Forward ? (ln.first & ~7) + 8 - ln.first : ln.last - (ln.last & ~7) + 1);
    st.delay = 1;
    Shares<Forward> sh;
    sharesBegin<Forward>(sh, sl);
    if (sl.planes == 1) {
        int32_t carry = static_cast<int16_t>(_mm_extract_epi16(st.c1, 0));
        uint32_t beyond = 0;
        for (LONG k = 0; k < ln.runCount; ++k) {
            const Run& r = ln.runs[Forward ? k : ln.runCount - 1 - k];
            const uint8_t* d = ln.descriptors + r.descriptor;
            const LONG a = Forward ? r.first : r.last, b = Forward ? r.last : r.first;
            switch (metaOf(d)[2]) {
                case 0: blackChain<Forward, 0>(sl, st, sh, carry, beyond, d, a, b); break;
                case 1: blackChain<Forward, 1>(sl, st, sh, carry, beyond, d, a, b); break;
                case 2: blackChain<Forward, 2>(sl, st, sh, carry, beyond, d, a, b); break;
                case 3: blackChain<Forward, 3>(sl, st, sh, carry, beyond, d, a, b); break;
                case 4: blackChain<Forward, 4>(sl, st, sh, carry, beyond, d, a, b); break;
                case 5: blackChain<Forward, 5>(sl, st, sh, carry, beyond, d, a, b); break;
                default: blackChain<Forward, 6>(sl, st, sh, carry, beyond, d, a, b); break;
            }
        }
        st.c1 = _mm_cvtsi32_si128(static_cast<uint16_t>(carry));
        if (beyond) ln.beyond = true;
    } else
    for (LONG k = 0; k < ln.runCount; ++k) {
        const Run& r = ln.runs[Forward ? k : ln.runCount - 1 - k];
        const uint8_t* d = ln.descriptors + r.descriptor;
        const uint8_t* dAfter =
            k + 1 < ln.runCount ? ln.descriptors + ln.runs[Forward ? k + 1 : ln.runCount - 2 - k].descriptor
                                : ln.descriptors;
        const LONG a = Forward ? r.first : r.last, b = Forward ? r.last : r.first;
        const bool three = metaOf<W>(d)[5] == 0;
        if (W == 4 && metaOf<W>(d)[0] == kJoint) {
            if (three) splitChain<Forward, kChainJointThree, W>(sl, st, sh, d, dAfter, a, b);
            else splitChain<Forward, kChainJoint, W>(sl, st, sh, d, dAfter, a, b);
        } else if (metaOf<W>(d)[3]) {
            splitChain<Forward, kChainBlank, W>(sl, st, sh, d, dAfter, a, b);
        } else if (three) {
            splitChain<Forward, kChainThree, W>(sl, st, sh, d, dAfter, a, b);
        } else {
            splitChain<Forward, kChainPlain, W>(sl, st, sh, d, dAfter, a, b);
        }
    }
    // The carry after the last pixel, without the sentinel's input.
    Layout<W>::store(slotOf(sl.c1, sl, end + step), st.c1);
    ln.carry = _mm_sub_epi16(st.c1, Layout<W>::load(slotOf(sl.in, sl, end + step)));
    ln.lowest = st.lowest;
    ln.rnd = fused ? st.rnd : rndAfter;
    sharesEnd<Forward>(sh, sl);
}

// A converter: both passes split.
template <int L>
[[gnu::flatten]] bool convertSplit(LaneJob& job) {
    Line ln{};
    if (!beginLine<L, true>(job, ln)) return false;
    constexpr int W = L == 6 ? 8 : 4;
    SplitLine sl;
    sl.planes = L;
    sl.width = W;
    splitPrepare(sl, ln, job);
    splitPass<true, W>(sl);
    fold<L>(ln, ln.first + 1, ln.first);
    splitPass<false, W>(sl);
    fold<L>(ln, ln.last + 1, ln.last + 2);
    return endLine<L, true>(job, ln);
}

// Black alone on the unsplit lanes, as a function of its own.
[[gnu::noinline]] bool convertBlackUnsplit(LaneJob& job) { return convertOnLanes<1>(job); }

// Black alone: split, but a line of short runs (a photo's grain) takes the
// unsplit lanes, whose chain costs no more for them than the split one and
// which fill no slots and thresholds run by run.
[[gnu::flatten]] bool convertBlack(LaneJob& job) {
    if (!buildLineForRoad<1, true>(job)) return false;
    if (takesUnsplit(job, job.runCount)) return convertBlackUnsplit(job);
    return convertSplit<1>(job);
}

}  // namespace

const Converters kAvx512Converters = {convertBlack, convertSplit<4>, convertSplit<6>};

}  // namespace enhanced_lanes
