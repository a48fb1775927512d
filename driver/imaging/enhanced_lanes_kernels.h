// Enhanced converters on SSE2 lanes: the code every instruction-set file
// (enhanced_lanes_sse2.cpp, _avx2.cpp, _avx512.cpp) compiles with its own
// flags. Everything here is in an unnamed namespace, so that each file gets
// its own copy with internal linkage and no weak symbol built for a wider
// instruction set can stand in for another file's; include nothing here
// that defines inline functions or templates of external linkage (the
// standard library's containers and algorithms among them).
//
// Each ink's error chain is serial (a pixel's carry feeds the next pixel),
// but the inks are independent of each other, so the inks of a pixel run
// side by side in the 16-bit lanes of one register: lane i holds ink i's
// carry. Per pixel the lanes take the same operations; what differs per
// ink (level, threshold, weight row) comes from a descriptor of lane
// constants, one per run of equal pixels, built once per line and read
// while its run is converted:
//
// - The weight shares are masked fixed shifts of the carry. With
//   q2..q4 = c >> 2..4 and 2 q4 = q3 & ~1, every row's below is
//   (q2 & B2) + (q3 & B3) + (q4 & B4) and its behind
//   (q2 & H2) + (q3 & H3) + (q4 & H4).
// - A dot takes 4080 = 16 x 255 from the carry before the shares, so every
//   qk moves by exactly 4080 >> k and the masks keep that (the moves are
//   multiples of the masks' low bits): with a dot, below comes out
//   dotBelow less, behind dotBehind more (negative: it loses) and the
//   carry (16 - K) x 255 less, K being the row's weight in sixteenths. The
//   shares are thus taken from the carry before the dot decision, which
//   keeps the decision off the longest path.
// - The random thresholds of a pixel are consecutive entries of the random
//   row (the index advances once per test), loaded as one vector.
//
// The line errors are moved into an interleaved copy (one entry of all
// inks per pixel) for the two passes and back afterwards.
#pragma once

#include <immintrin.h>

#include <cstring>

#include "driver/imaging/enhanced_lanes_job.h"
#include "driver/imaging/transpose.h"

namespace enhanced_lanes {
namespace {

// Whether the including file's instruction set has the three-operand (VEX)
// forms, whose memory operands need no alignment.
#if defined(__AVX__)
constexpr bool kThreeOperands = true;
#else
constexpr bool kThreeOperands = false;
#endif

// Lane layout per ink set: L lanes; a quantity takes 8 bytes (4 lanes) or
// 16 (8 lanes).
template <int L>
struct Layout {
    static constexpr int kSlot = L <= 4 ? 8 : 16;                     // bytes per quantity
    static constexpr int kDescriptor = kSlot * kUnsplitQuantities;   // bytes per descriptor, either road's
    static constexpr int kEntry = L <= 4 ? 4 : 8;             // int16 per interleaved error entry
    static __m128i load(const void* p) {
        if constexpr (L <= 4) return _mm_loadl_epi64(static_cast<const __m128i*>(p));
        else return _mm_load_si128(static_cast<const __m128i*>(p));
    }
    static void store(void* p, __m128i v) {
        if constexpr (L <= 4) _mm_storel_epi64(static_cast<__m128i*>(p), v);
        else _mm_store_si128(static_cast<__m128i*>(p), v);
    }
    // A pixel's random entries, 16 bytes whatever the lanes: lanes beyond
    // the ink lanes take entries no result is taken from.
    static __m128i loadRandom(const int16_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
};

struct Line {
    const Tables* tables;
    const Run* runs;
    LONG runCount;
    const uint8_t* descriptors;
    int16_t* errors;
    LONG first, last;
    uint32_t rnd;
    BYTE* plane[6];
    uint32_t dots[6];
    __m128i carry;
    __m128i lowest;  // smallest carry that entered a joint step
    bool beyond;     // a black carry left the 16-bit range (the general-register chain)
};

// A quantity of an unsplit descriptor (kUnsplitFirst its first), and its
// meta lanes.
template <int L>
inline __m128i quantity(const uint8_t* d, int q) {
    return Layout<L>::load(d + (q - kUnsplitFirst) * Layout<L>::kSlot);
}
template <int L>
inline const int16_t* metaLanes(const uint8_t* d) {
    return reinterpret_cast<const int16_t*>(d + (kMeta - kUnsplitFirst) * Layout<L>::kSlot);
}

// Keeps the compiler from regrouping a sum, so that the carry's path
// through the step stays as short as written.
inline __m128i held(__m128i v) {
    asm("" : "+x"(v));
    return v;
}
template <int L>
inline int16_t* entry(const Line& ln, LONG j) {
    return ln.errors + static_cast<size_t>(j) * Layout<L>::kEntry;
}

// Bits of each 16-bit lane's low byte, first and last bit swapped and so
// on (the high byte 0).
inline __m128i reverseLowBytes(__m128i v) {
#if defined(__SSSE3__)
    const __m128i nibble = _mm_set1_epi16(15);
    const __m128i reversed4 = _mm_setr_epi8(0, 8, 4, 12, 2, 10, 6, 14, 1, 9, 5, 13, 3, 11, 7, 15);
    const __m128i fromLow = _mm_shuffle_epi8(reversed4, _mm_and_si128(v, nibble));
    const __m128i fromHigh = _mm_shuffle_epi8(reversed4, _mm_and_si128(_mm_srli_epi16(v, 4), nibble));
    return _mm_or_si128(_mm_slli_epi16(fromLow, 4), fromHigh);
#else
    v = _mm_or_si128(_mm_and_si128(_mm_srli_epi16(v, 4), _mm_set1_epi16(0x0F)), _mm_and_si128(_mm_slli_epi16(v, 4), _mm_set1_epi16(0xF0)));
    v = _mm_or_si128(_mm_and_si128(_mm_srli_epi16(v, 2), _mm_set1_epi16(0x33)), _mm_and_si128(_mm_slli_epi16(v, 2), _mm_set1_epi16(0xCC)));
    return _mm_or_si128(_mm_and_si128(_mm_srli_epi16(v, 1), _mm_set1_epi16(0x55)), _mm_and_si128(_mm_slli_epi16(v, 1), _mm_set1_epi16(0xAA)));
#endif
}

// Set bits of each 16-bit lane's low byte (the high byte 0).
inline __m128i bitsInLowBytes(__m128i v) {
#if defined(__SSSE3__)
    const __m128i nibble = _mm_set1_epi16(15);
    const __m128i bits = _mm_setr_epi8(0, 1, 1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4);
    return _mm_add_epi16(_mm_shuffle_epi8(bits, _mm_and_si128(v, nibble)),
                         _mm_shuffle_epi8(bits, _mm_and_si128(_mm_srli_epi16(v, 4), nibble)));
#else
    v = _mm_sub_epi16(v, _mm_and_si128(_mm_srli_epi16(v, 1), _mm_set1_epi16(0x55)));
    v = _mm_add_epi16(_mm_and_si128(v, _mm_set1_epi16(0x33)), _mm_and_si128(_mm_srli_epi16(v, 2), _mm_set1_epi16(0x33)));
    return _mm_and_si128(_mm_add_epi16(v, _mm_srli_epi16(v, 4)), _mm_set1_epi16(0x0F));
#endif
}

// The lane bytes of a finished group of pixels (acc: a lane's dot bits, the
// pass's first pixel in the highest) go into the planes, and their dots
// into the pass's counts per lane.
template <int L, bool Forward>
inline void flush(Line& ln, __m128i acc, LONG stop, __m128i& counts) {
    const LONG byte = stop >> 3;
    // A group that ends the pass inside a byte: its bits moved to their
    // pixels' places (forward the group starts at the byte's first pixel,
    // backward it ends at the byte's last).
    __m128i v = Forward ? acc : reverseLowBytes(acc);
    const __m128i shift = _mm_cvtsi32_si128(Forward ? 7 - (stop & 7) : (stop & 7));
    v = Forward ? _mm_and_si128(_mm_sll_epi16(v, shift), _mm_set1_epi16(0xFF)) : _mm_srl_epi16(v, shift);
    counts = _mm_add_epi16(counts, bitsInLowBytes(v));
    uint64_t bytes = static_cast<uint64_t>(_mm_cvtsi128_si64(_mm_packus_epi16(v, v)));
    for (int i = 0; i < L; ++i, bytes >>= 8) ln.plane[i][byte] = static_cast<BYTE>(ln.plane[i][byte] | bytes);
}

// State of a pass between runs.
struct PassState {
    __m128i c1;         // carry with the pixel's input added
    __m128i prevBelow;  // below share of the previous pixel of the pass
    __m128i inNext;     // input of the next pixel (level and line error)
    __m128i acc;        // dot bits of the byte being built, per lane
    __m128i lowest;
    __m128i counts;     // dots of the pass per lane (16 bits: a pass has fewer than 65536 pixels)
    uint32_t rnd;
    LONG groupStop;     // last pixel of the byte being built
};

// A run's lane constants, from its descriptor, while the run is converted.
// There are too few vector registers for them all. Held: the quantities
// are copied once, at the run's start, and the compiler keeps what does
// not fit on the stack, for the pixel loop of a run of any length (where
// the descriptor, which the entry stores might overwrite as far as the
// compiler knows, would be read again at each pixel). Else, for a run of
// four pixels with the three-operand (AVX) forms, every use reads the
// quantity from the descriptor as the operation's memory operand, 16
// bytes, the lanes beyond the ink lanes taking the next quantity (the
// lanes are independent, and no result is taken from those lanes); SSE2's
// memory operands must be aligned, so it always copies.
template <int L, int K, bool Held>
struct RunConstants {
    static constexpr bool kCopied = Held || !kThreeOperands;
    const uint8_t* d;
    __m128i q[kCopied ? kUnsplitQuantities : 1];
    // Four inks: a pixel's four thresholds' random entries by random index,
    // the plain pattern's or the joint step's (randPlain or randJoint);
    // else the random row itself.
    const int16_t* random;
    uint32_t steps;
    __m128i operator[](Quantity k) const {
        if constexpr (kCopied) return q[k - kUnsplitFirst];
        else return _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + (k - kUnsplitFirst) * Layout<L>::kSlot));
    }
};

template <int L, int K, bool Held>
inline RunConstants<L, K, Held> runConstants(const Tables& tb, const uint8_t* d) {
    RunConstants<L, K, Held> k;
    k.d = d;
    if constexpr (RunConstants<L, K, Held>::kCopied) {
        for (int i = kUnsplitFirst; i < kQuantities; ++i)
            if (K == kJoint || (i != kJointP && i != kJointQ && i != kJointR)) k.q[i - kUnsplitFirst] = quantity<L>(d, i);
    }
    const int16_t* meta = metaLanes<L>(d);
    if constexpr (L == 4) {
        // Lane 6 of the meta quantity: the pattern's byte offset from randPlain.
        k.random = reinterpret_cast<const int16_t*>(reinterpret_cast<const uint8_t*>(tb.randPlain) + meta[6]);
    } else {
        k.random = tb.rand;
    }
    k.steps = static_cast<uint32_t>(meta[1]);
    return k;
}

// One pixel x of a run: pixel x reads entry x + 1 and stores its below
// share there; its behind share goes to the previous pixel of the pass
// (entry x forward, x + 2 backward). vinNext is the level input of the
// pixel after x in the pass.
//
// Row is the weight row of every lane when the compiler may take the
// shares as fixed shifts (black alone), -1 for masks per lane.
//
// MayEnd false: x is known not to end a group of the plane byte.
//
// random: the pixel's random entries (the caller advances the index).
template <int L, bool Forward, int K, int Row, bool MayEnd = true, bool Held>
[[gnu::always_inline]] inline void pixelStep(Line& ln, PassState& st, const RunConstants<L, K, Held>& k,
                                             __m128i vinNext, LONG x, const int16_t* random) {
    using Lay = Layout<L>;
    constexpr int step = Forward ? 1 : -1;
    constexpr int behindOffset = Forward ? 0 : 2;
    const LONG endPixel = Forward ? ln.last : ln.first;
    const LONG next = x + step;
    const __m128i c1 = st.c1;
    const __m128i t = _mm_adds_epi16(k[kStart], Lay::loadRandom(random));
    __m128i f;
    if constexpr (K == kJoint) {
        // Cyan (lane 0) and magenta (lane 1) decided together: the sum
        // of both carries against one threshold, the dot to the larger
        // carry (magenta on a tie), only to an ink whose level is not 0.
        const __m128i lanes23 = _mm_set_epi16(0, 0, 0, 0, -1, -1, 0, 0);
        const __m128i w = _mm_shufflelo_epi16(c1, _MM_SHUFFLE(3, 2, 0, 1));
        const __m128i fs = _mm_cmpgt_epi16(_mm_adds_epi16(c1, w), t);
        const __m128i gt = _mm_cmpgt_epi16(c1, w), lt = _mm_cmpgt_epi16(w, c1);
        const __m128i which =
            _mm_or_si128(_mm_and_si128(gt, k[kJointP]), _mm_andnot_si128(_mm_and_si128(lt, k[kJointQ]), k[kJointR]));
        f = _mm_or_si128(_mm_and_si128(_mm_cmpgt_epi16(c1, t), lanes23), _mm_and_si128(fs, which));
        st.lowest = _mm_min_epi16(st.lowest, c1);
    } else {
        f = _mm_cmpgt_epi16(c1, t);
    }
    const __m128i e2 = _mm_srai_epi16(c1, 2), e3 = _mm_srai_epi16(c1, 3), e4 = _mm_srai_epi16(c1, 4);
    st.inNext = _mm_add_epi16(vinNext, Lay::load(entry<L>(ln, next + 1)));
    const __m128i u = _mm_add_epi16(c1, st.inNext);
    // The below and behind shares before the dot.
    __m128i below0, behind0;
    const __m128i even = _mm_set1_epi16(-2);
    if constexpr (Row < 0) {
        below0 = _mm_add_epi16(held(_mm_add_epi16(_mm_and_si128(e2, k[kB2]), _mm_and_si128(e3, k[kB3]))),
                               _mm_and_si128(e4, k[kB4]));
        behind0 = _mm_add_epi16(held(_mm_add_epi16(_mm_and_si128(e2, k[kH2]), _mm_and_si128(e3, k[kH3]))),
                                _mm_and_si128(e4, k[kH4]));
    } else if constexpr (Row == 0) {
        below0 = e4, behind0 = _mm_and_si128(e3, even);
    } else if constexpr (Row == 1) {
        below0 = e3, behind0 = e3;
    } else if constexpr (Row == 2) {
        below0 = e3, behind0 = _mm_add_epi16(e3, e4);
    } else if constexpr (Row == 3) {
        below0 = e3, behind0 = e2;
    } else if constexpr (Row == 4) {
        below0 = e3, behind0 = _mm_add_epi16(e2, e4);
    } else if constexpr (Row == 5) {
        below0 = e2, behind0 = e2;
    } else {
        below0 = _mm_add_epi16(e3, e4), behind0 = _mm_add_epi16(e2, e3);
    }
    // The carry loses both shares and, with a dot, dotCarry (the dot's
    // 4080 less what it takes from the shares); below loses dotBelow with
    // a dot, and behind takes the rest of the dot's part, dotBehind.
    const __m128i shares = held(_mm_add_epi16(below0, behind0));
    const __m128i cn = _mm_sub_epi16(held(_mm_sub_epi16(u, _mm_and_si128(f, k[kDotCarry]))), shares);
    const __m128i below = _mm_sub_epi16(below0, _mm_and_si128(f, k[kDotBelow]));
    const __m128i behind = _mm_add_epi16(behind0, _mm_and_si128(f, k[kDotBehind]));
    Lay::store(entry<L>(ln, x + behindOffset), _mm_add_epi16(st.prevBelow, behind));
    st.prevBelow = below;
    st.acc = _mm_sub_epi16(_mm_add_epi16(st.acc, st.acc), f);
    st.c1 = cn;
    if (MayEnd && x == st.groupStop) {
        flush<L, Forward>(ln, st.acc, st.groupStop, st.counts);
        st.acc = _mm_setzero_si128();
        if (x != endPixel)
            st.groupStop = Forward ? ((next | 7) < endPixel ? (next | 7) : endPixel)
                                   : ((next & ~7) > endPixel ? (next & ~7) : endPixel);
    }
}

// The random entries of a pixel at random index rnd: four inks' row of
// four, else the random row from the entry on.
template <int L, int K, bool Held>
inline const int16_t* randomAt(const RunConstants<L, K, Held>& k, uint32_t rnd) {
    return k.random + (L == 4 ? 4 : 1) * (rnd & 255);
}

// The pixels first..last (in the pass's order) of one run. vinAfter is the
// level input of the pixel after the run.
template <int L, bool Forward, int K, int Row = -1>
inline void runPixels(Line& ln, PassState& st, const uint8_t* d, __m128i vinAfter, LONG first, LONG last) {
    constexpr int step = Forward ? 1 : -1;
    const RunConstants<L, K, true> k = runConstants<L, K, true>(*ln.tables, d);
    PassState s = st;
    for (LONG x = first;; x += step) {
        pixelStep<L, Forward, K, Row>(ln, s, k, x == last ? vinAfter : k[kVin], x, randomAt(k, s.rnd));
        s.rnd += k.steps;
        if (x == last) break;
    }
    st = s;
}

// A run of exactly four pixels from first on (in the pass's order) whose
// leftmost pixel is a multiple of 4, as a line widened four times is made
// of: the four steps without a count or a test for the run's end, and only
// the last may end a group (a group ends at a multiple of 8 or its
// neighbour, or at the line's end, which is a run's end).
template <int L, bool Forward, int K>
inline void runFour(Line& ln, PassState& st, const uint8_t* d, __m128i vinAfter, LONG first) {
    constexpr int step = Forward ? 1 : -1;
    const RunConstants<L, K, false> k = runConstants<L, K, false>(*ln.tables, d);
    PassState s = st;
    // The four pixels' random entries, a stride apart from the first's
    // (the tables run on beyond index 255 for that).
    const int16_t* random = randomAt(k, s.rnd);
    const ptrdiff_t stride = static_cast<ptrdiff_t>(k.steps) * (L == 4 ? 4 : 1);
    s.rnd += 4 * k.steps;
    pixelStep<L, Forward, K, -1, false>(ln, s, k, k[kVin], first, random);
    pixelStep<L, Forward, K, -1, false>(ln, s, k, k[kVin], first + step, random + stride);
    pixelStep<L, Forward, K, -1, false>(ln, s, k, k[kVin], first + 2 * step, random + 2 * stride);
    pixelStep<L, Forward, K, -1, true>(ln, s, k, vinAfter, first + 3 * step, random + 3 * stride);
    st = s;
}

// One pass over the line, run by run.
template <int L, bool Forward, bool Joint>
void runPass(Line& ln) {
    using Lay = Layout<L>;
    const LONG begin = Forward ? ln.first : ln.last;
    const LONG endPixel = Forward ? ln.last : ln.first;
    const int behindOffset = Forward ? 0 : 2;
    const LONG n = ln.runCount;
    auto runAt = [&](LONG i) -> const Run& { return ln.runs[Forward ? i : n - 1 - i]; };
    PassState st;
    st.c1 = _mm_add_epi16(ln.carry, _mm_add_epi16(quantity<L>(ln.descriptors + runAt(0).descriptor, kVin),
                                                  Lay::load(entry<L>(ln, begin + 1))));
    st.prevBelow = Lay::load(entry<L>(ln, begin + behindOffset));
    st.inNext = _mm_setzero_si128();
    st.acc = _mm_setzero_si128();
    st.counts = _mm_setzero_si128();
    st.lowest = ln.lowest;
    st.rnd = ln.rnd;
    st.groupStop = Forward ? ((begin | 7) < endPixel ? (begin | 7) : endPixel)
                           : ((begin & ~7) > endPixel ? (begin & ~7) : endPixel);
    for (LONG i = 0; i < n; ++i) {
        const Run& run = runAt(i);
        const uint8_t* d = ln.descriptors + run.descriptor;
        // The sentinel (descriptor 0, all zero) follows the last run.
        const __m128i vinAfter = quantity<L>(ln.descriptors + (i + 1 < n ? runAt(i + 1).descriptor : 0), kVin);
        const LONG a = Forward ? run.first : run.last, b = Forward ? run.last : run.first;
        const bool four = run.last - run.first == 3 && (run.first & 3) == 0;
        const int kind = metaLanes<L>(d)[0];
        if constexpr (L == 1) {
            switch (metaLanes<L>(d)[2]) {
                case 0: runPixels<L, Forward, kPlain, 0>(ln, st, d, vinAfter, a, b); break;
                case 1: runPixels<L, Forward, kPlain, 1>(ln, st, d, vinAfter, a, b); break;
                case 2: runPixels<L, Forward, kPlain, 2>(ln, st, d, vinAfter, a, b); break;
                case 3: runPixels<L, Forward, kPlain, 3>(ln, st, d, vinAfter, a, b); break;
                case 4: runPixels<L, Forward, kPlain, 4>(ln, st, d, vinAfter, a, b); break;
                case 5: runPixels<L, Forward, kPlain, 5>(ln, st, d, vinAfter, a, b); break;
                default: runPixels<L, Forward, kPlain, 6>(ln, st, d, vinAfter, a, b); break;
            }
        } else if (Joint && kind == kJoint) {
            if (four) runFour<L, Forward, kJoint>(ln, st, d, vinAfter, a);
            else runPixels<L, Forward, kJoint>(ln, st, d, vinAfter, a, b);
        } else {
            // Plain steps, and the joint step where cyan and magenta are
            // both 0 (no dot: only its random pattern differs).
            if (four) runFour<L, Forward, kPlain>(ln, st, d, vinAfter, a);
            else runPixels<L, Forward, kPlain>(ln, st, d, vinAfter, a, b);
        }
    }
    // The last pixel's below share; the carry without the sentinel's input.
    Lay::store(entry<L>(ln, endPixel + 1), st.prevBelow);
    ln.carry = _mm_sub_epi16(st.c1, st.inNext);
    ln.lowest = st.lowest;
    ln.rnd = st.rnd;
    alignas(16) uint16_t counts[8];
    _mm_store_si128(reinterpret_cast<__m128i*>(counts), st.counts);
    for (int i = 0; i < L; ++i) ln.dots[i] += counts[i];
}

#if defined(__AVX512BW__)
// Bit i set where pixel x + i differs from its left neighbour in any of the
// L inks, for 64 pixels.
template <int L>
inline uint64_t differsFromLeft64(const BYTE* const* in, LONG x) {
    __mmask64 eq = ~__mmask64{0};
    for (int i = 0; i < L; ++i)
        eq &= _mm512_cmpeq_epi8_mask(_mm512_loadu_si512(in[i] + x), _mm512_loadu_si512(in[i] + x - 1));
    return ~static_cast<uint64_t>(eq);
}
#endif

// The runs of equal pixels of a line into job.runs, with their descriptors'
// offsets; returns their count. A run starts at the first pixel and
// wherever a pixel differs from its left neighbour. The starts are found as
// a mask of 64 pixels (Wide, AVX-512) or 16 at a time and then taken bit by
// bit, so that a line of short runs (a photo) compares each pixel once.
template <int L, bool Wide = false>
LONG findRuns(const LaneJob& job) {
    const LONG first = job.first, last = job.last;
    const BYTE* in[6];
    for (int i = 0; i < L; ++i) in[i] = job.input + static_cast<size_t>(i) * job.width;
    auto sameAsLeft = [&](LONG x) {
        for (int i = 0; i < L; ++i)
            if (in[i][x] != in[i][x - 1]) return false;
        return true;
    };
    Run* runs = job.runs;
    LONG runCount = 0;
    // Descriptor 0 is the sentinel beyond the line's ends.
    auto startRun = [&](LONG x) {
        if (runCount) runs[runCount - 1].last = x - 1;
        runs[runCount] = Run{x, x, static_cast<uint32_t>(runCount + 1) * Layout<L>::kDescriptor};
        ++runCount;
    };
    startRun(first);
    for (LONG x = first + 1; x <= last;) {
        uint64_t starts = 0;
        LONG span = 0;
#if defined(__AVX512BW__)
        if constexpr (Wide) {
            if (x + 63 <= last) starts = differsFromLeft64<L>(in, x), span = 64;
        }
#endif
        if (!span) {
            if (x + 15 <= last) {
                __m128i eq = _mm_set1_epi8(-1);
                for (int i = 0; i < L; ++i)
                    eq = _mm_and_si128(eq, _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in[i] + x)),
                                                          _mm_loadu_si128(reinterpret_cast<const __m128i*>(in[i] + x - 1))));
                starts = ~static_cast<unsigned>(_mm_movemask_epi8(eq)) & 0xFFFFu, span = 16;
            } else {
                starts = sameAsLeft(x) ? 0 : 1, span = 1;
            }
        }
        for (; starts; starts &= starts - 1) startRun(x + static_cast<LONG>(__builtin_ctzll(starts)));
        x += span;
    }
    runs[runCount - 1].last = last;
    return runCount;
}

// Descriptors of the line's runCount runs (found by findRuns), each with
// the quantities its road reads: Split the split converters' (the first
// kSplitQuantities), else the unsplit lanes' (from kUnsplitFirst on). False
// when memory for them ran out.
template <int L, bool Split>
bool buildDescriptors(LaneJob& job, LONG runCount) {
    using Lay = Layout<L>;
    constexpr int kFirst = Split ? 0 : kUnsplitFirst;
    constexpr int kBuilt = Split ? kSplitQuantities : kUnsplitQuantities;
    constexpr int kSize = Lay::kDescriptor;
    static_assert(kFirst % 8 == 0 && kBuilt % 8 == 0, "quantities are built eight at a time");
    static_assert(kVin % 8 == 0 && kVin >= kUnsplitFirst && kVin < kSplitQuantities,
                  "the level input is the first of a group of eight, in both roads' descriptors");
    const Tables& tb = *job.tables;
    // One block more: the unsplit lanes read a four-lane quantity as 16
    // bytes (see RunConstants).
    const size_t blocks = (static_cast<size_t>(runCount) + 1) * (kSize / 16) + 1;
    if (job.descriptorBlocks < blocks) {
        job.descriptors = growDescriptors(blocks, &job.descriptorBlocks);
        if (!job.descriptors) return false;
    }
    uint8_t* const base = reinterpret_cast<uint8_t*>(job.descriptors);
    // The sentinel: descriptors of the other road may have used its bytes.
    std::memset(base, 0, kSize);
    const BYTE* in[6];
    for (int i = 0; i < L; ++i) in[i] = job.input + static_cast<size_t>(i) * job.width;
    const int laneStride = Lay::kSlot / 2;  // int16 per quantity
    const Run* runs = job.runs;
    for (LONG run = 0; run < runCount; ++run) {
        const LONG x = runs[run].first;
        uint8_t* d = base + runs[run].descriptor;
        int16_t* q = reinterpret_cast<int16_t*>(d);
        // Lane i of quantity k.
        auto lane = [&](int k, int i) -> int16_t& { return q[(k - kFirst) * laneStride + i]; };
        // The meta lanes from the lanes' records (their summaries), not
        // from the descriptor just stored; no branch depends on the levels.
        // The unsplit lanes read only the kind, steps and pattern.
        auto meta = [&](const LaneRecord* const* r, int kind, int steps) {
            lane(kMeta, 0) = static_cast<int16_t>(kind);
            lane(kMeta, 1) = static_cast<int16_t>(steps);
            if constexpr (Split) {
                int bits3 = 0, bits4 = 0, blank = 4;
                for (int i = 0; i < L; ++i) {
                    const int summary = r[i]->q[kMeta];
                    bits3 |= (summary & 1) << i;
                    bits4 |= (summary >> 1 & 1) << i;
                    blank &= summary;
                }
                lane(kMeta, 4) = static_cast<int16_t>(bits3);
                lane(kMeta, 5) = static_cast<int16_t>(bits4);
                lane(kMeta, 3) = static_cast<int16_t>(blank >> 2);
            }
        };
        if constexpr (L == 4) {
            // Cyan and magenta in the joint step take its records (the
            // plain ones where both levels are 0).
            const int c = in[0][x], m = in[1][x];
            const bool joint = c < 48 && m < 48;
            const int cyan = c != 0, magenta = m != 0;
            const LaneRecord* r[4] = {joint ? &tb.jointCyan[c + m][cyan] : &tb.ink[0][c],
                                      joint ? &tb.jointMagenta[c + m][cyan | magenta << 1] : &tb.ink[0][m],
                                      &tb.ink[0][in[2][x]], &tb.ink[1][in[3][x]]};
            // 4 records of quantities into quantities of 4 lanes, eight
            // quantities at a time.
            for (int h = 0; h < kBuilt / 8; ++h) {
                const int g = kFirst / 8 + h;  // the records' group of eight
                const __m128i a0 = _mm_load_si128(reinterpret_cast<const __m128i*>(r[0]->q) + g);
                const __m128i a1 = _mm_load_si128(reinterpret_cast<const __m128i*>(r[1]->q) + g);
                const __m128i a2 = _mm_load_si128(reinterpret_cast<const __m128i*>(r[2]->q) + g);
                const __m128i a3 = _mm_load_si128(reinterpret_cast<const __m128i*>(r[3]->q) + g);
                const __m128i lo01 = _mm_unpacklo_epi16(a0, a1), lo23 = _mm_unpacklo_epi16(a2, a3);
                const __m128i hi01 = _mm_unpackhi_epi16(a0, a1), hi23 = _mm_unpackhi_epi16(a2, a3);
                // Each result holds two quantities, as their two slots. The
                // joint records' level input is 0: cyan's and magenta's are
                // set here (the plain records' are the same).
                __m128i* out = reinterpret_cast<__m128i*>(d) + 4 * h;
                __m128i first2 = _mm_unpacklo_epi32(lo01, lo23);
                if (g == kVin / 8) first2 = _mm_insert_epi16(_mm_insert_epi16(first2, c << 1, 0), m << 1, 1);
                _mm_store_si128(out + 0, first2);
                _mm_store_si128(out + 1, _mm_unpackhi_epi32(lo01, lo23));
                _mm_store_si128(out + 2, _mm_unpacklo_epi32(hi01, hi23));
                _mm_store_si128(out + 3, _mm_unpackhi_epi32(hi01, hi23));
            }
            meta(r, joint && c + m > 0 ? kJoint : kPlain, joint ? 3 : 4);
            lane(kMeta, 6) = static_cast<int16_t>(joint ? sizeof(tb.randPlain) : 0);
        } else {
            // Black alone, or six inks: cyan, magenta, yellow, then
            // black, light cyan and light magenta (unscaled).
            const LaneRecord* r[L];
            for (int i = 0; i < L; ++i) r[i] = &tb.ink[L == 1 || i >= 3 ? 1 : 0][in[i][x]];
            if constexpr (L == 6) {
                // Six records of quantities into quantities of eight
                // lanes, eight quantities at a time (the meta slot is
                // filled below).
                for (int h = 0; h < kBuilt / 8; ++h) {
                    const int g = kFirst / 8 + h;
                    __m128i v[8];
                    for (int i = 0; i < 6; ++i) v[i] = _mm_load_si128(reinterpret_cast<const __m128i*>(r[i]->q) + g);
                    v[6] = v[7] = _mm_setzero_si128();
                    transpose8(v);
                    for (int k = 0; k < 8; ++k) _mm_store_si128(reinterpret_cast<__m128i*>(d) + 8 * h + k, v[k]);
                }
            } else {
                for (int i = 0; i < L; ++i)
                    for (int k = kFirst; k < kFirst + kBuilt; ++k)
                        if (k != kMeta && k != kMetaMore) lane(k, i) = r[i]->q[k];
            }
            // Black alone: lanes 1 to 3 idle for the split converter;
            // six inks: lanes 6 and 7.
            for (int i = L; i < (L == 1 ? 4 : 8); ++i) lane(kStart, i) = kNever;
            meta(r, kPlain, L);
            // Black alone: the run's weight row, for the converter of that row.
            if constexpr (L == 1) lane(kMeta, 2) = tb.blackRow[in[0][x]];
        }
    }
    return true;
}

// The runs and descriptors of a line for one road (see buildDescriptors),
// and their count into job.runCount; false when memory ran out.
template <int L, bool Split, bool Wide = false>
bool buildLine(LaneJob& job) {
    const LONG runCount = findRuns<L, Wide>(job);
    if (!buildDescriptors<L, Split>(job, runCount)) return false;
    job.runCount = runCount;
    return true;
}

// A line of short runs (a photo's grain) spends more on each run's records
// and fills than a split converter saves: the unsplit lanes take a line of
// at least 64 pixels whose runs average fewer than six. The choice depends
// on the runs alone, so a line sent again takes the same road.
inline bool takesUnsplit(const LaneJob& job, LONG runCount) {
    constexpr int kShortRun = 6;
    const LONG count = job.last - job.first + 1;
    return count >= 64 && static_cast<int64_t>(runCount) * kShortRun > count;
}

// The runs of a line for a split converter that hands lines of short runs
// to the unsplit lanes, and their descriptors for the road the runs choose
// (the road is chosen before the descriptors are built, so that each holds
// only its road's quantities); nothing when the job has them already. False
// when memory for them ran out.
template <int L, bool Wide = false>
bool buildLineForRoad(LaneJob& job) {
    if (job.runCount >= 0) return true;
    const LONG runCount = findRuns<L, Wide>(job);
    const bool built = takesUnsplit(job, runCount) ? buildDescriptors<L, false>(job, runCount)
                                                   : buildDescriptors<L, true>(job, runCount);
    if (!built) return false;
    job.runCount = runCount;
    return true;
}

#if defined(__AVX512BW__)
// Four inks' line errors, 32 entries of each at a time from entry j on while
// they last (to is the last entry), into interleaved entries and back, by
// AVX-512 permutes: pairs of 16-bit lanes, then of 32-bit lanes. Returns
// the first entry not moved.
struct Interleave4 {
    alignas(64) int16_t pairLo[32], pairHi[32], evens16[32], odds16[32];
    alignas(64) int32_t quadLo[16], quadHi[16], evens[16], odds[16];
    constexpr Interleave4() : pairLo(), pairHi(), evens16(), odds16(), quadLo(), quadHi(), evens(), odds() {
        for (int j = 0; j < 32; ++j) {
            pairLo[j] = static_cast<int16_t>((j & 1 ? 32 : 0) + j / 2);
            pairHi[j] = static_cast<int16_t>((j & 1 ? 32 : 0) + 16 + j / 2);
            evens16[j] = static_cast<int16_t>(j < 16 ? 2 * j : 32 + 2 * (j - 16));
            odds16[j] = static_cast<int16_t>(evens16[j] + 1);
        }
        for (int j = 0; j < 16; ++j) {
            quadLo[j] = (j & 1 ? 16 : 0) + j / 2;
            quadHi[j] = (j & 1 ? 16 : 0) + 8 + j / 2;
            evens[j] = j < 8 ? 2 * j : 16 + 2 * (j - 8);
            odds[j] = evens[j] + 1;
        }
    }
};
constexpr Interleave4 kInterleave4;

LONG gather4Wide(const int16_t* const* row, LONG j, LONG to, int16_t* e) {
    const Interleave4& p = kInterleave4;
    const __m512i pairLo = _mm512_load_si512(p.pairLo), pairHi = _mm512_load_si512(p.pairHi);
    const __m512i quadLo = _mm512_load_si512(p.quadLo), quadHi = _mm512_load_si512(p.quadHi);
    for (; j + 31 <= to; j += 32) {
        const __m512i c = _mm512_loadu_si512(row[0] + j), m = _mm512_loadu_si512(row[1] + j);
        const __m512i y = _mm512_loadu_si512(row[2] + j), k = _mm512_loadu_si512(row[3] + j);
        const __m512i cmLo = _mm512_permutex2var_epi16(c, pairLo, m), cmHi = _mm512_permutex2var_epi16(c, pairHi, m);
        const __m512i ykLo = _mm512_permutex2var_epi16(y, pairLo, k), ykHi = _mm512_permutex2var_epi16(y, pairHi, k);
        __m512i* out = reinterpret_cast<__m512i*>(e + static_cast<size_t>(j) * 4);
        _mm512_storeu_si512(out + 0, _mm512_permutex2var_epi32(cmLo, quadLo, ykLo));
        _mm512_storeu_si512(out + 1, _mm512_permutex2var_epi32(cmLo, quadHi, ykLo));
        _mm512_storeu_si512(out + 2, _mm512_permutex2var_epi32(cmHi, quadLo, ykHi));
        _mm512_storeu_si512(out + 3, _mm512_permutex2var_epi32(cmHi, quadHi, ykHi));
    }
    return j;
}
LONG scatter4Wide(const int16_t* e, LONG j, LONG to, int16_t* const* row) {
    const Interleave4& p = kInterleave4;
    const __m512i evens = _mm512_load_si512(p.evens), odds = _mm512_load_si512(p.odds);
    const __m512i evens16 = _mm512_load_si512(p.evens16), odds16 = _mm512_load_si512(p.odds16);
    for (; j + 31 <= to; j += 32) {
        const __m512i* in = reinterpret_cast<const __m512i*>(e + static_cast<size_t>(j) * 4);
        const __m512i r0 = _mm512_loadu_si512(in + 0), r1 = _mm512_loadu_si512(in + 1);
        const __m512i r2 = _mm512_loadu_si512(in + 2), r3 = _mm512_loadu_si512(in + 3);
        const __m512i cmLo = _mm512_permutex2var_epi32(r0, evens, r1), ykLo = _mm512_permutex2var_epi32(r0, odds, r1);
        const __m512i cmHi = _mm512_permutex2var_epi32(r2, evens, r3), ykHi = _mm512_permutex2var_epi32(r2, odds, r3);
        _mm512_storeu_si512(row[0] + j, _mm512_permutex2var_epi16(cmLo, evens16, cmHi));
        _mm512_storeu_si512(row[1] + j, _mm512_permutex2var_epi16(cmLo, odds16, cmHi));
        _mm512_storeu_si512(row[2] + j, _mm512_permutex2var_epi16(ykLo, evens16, ykHi));
        _mm512_storeu_si512(row[3] + j, _mm512_permutex2var_epi16(ykLo, odds16, ykHi));
    }
    return j;
}
#endif

// The module's line errors into the interleaved copy (Wide: 32 entries at a
// time with AVX-512), and back.
template <int L, bool Wide = false>
void gatherErrors(const LaneJob& job, LONG from, LONG to) {
    using Lay = Layout<L>;
    int16_t* e = reinterpret_cast<int16_t*>(job.errors);
    int16_t* const* lineError = job.lineError;
    LONG j = from;
    if constexpr (L == 4) {
        const int16_t *c = lineError[0], *mg = lineError[1], *y = lineError[2], *k = lineError[3];
#if defined(__AVX512BW__)
        if constexpr (Wide) {
            const int16_t* const row[4] = {c, mg, y, k};
            j = gather4Wide(row, j, to, e);
        }
#endif
        for (; j + 7 <= to; j += 8) {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(c + j));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(mg + j));
            const __m128i cc = _mm_loadu_si128(reinterpret_cast<const __m128i*>(y + j));
            const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(k + j));
            const __m128i ablo = _mm_unpacklo_epi16(a, b), cdlo = _mm_unpacklo_epi16(cc, d);
            const __m128i abhi = _mm_unpackhi_epi16(a, b), cdhi = _mm_unpackhi_epi16(cc, d);
            __m128i* out = reinterpret_cast<__m128i*>(e + static_cast<size_t>(j) * 4);
            _mm_storeu_si128(out + 0, _mm_unpacklo_epi32(ablo, cdlo));
            _mm_storeu_si128(out + 1, _mm_unpackhi_epi32(ablo, cdlo));
            _mm_storeu_si128(out + 2, _mm_unpacklo_epi32(abhi, cdhi));
            _mm_storeu_si128(out + 3, _mm_unpackhi_epi32(abhi, cdhi));
        }
    } else if constexpr (L == 6) {
        // Six rows and two of zeros into eight entries of eight lanes.
        for (; j + 7 <= to; j += 8) {
            __m128i v[8];
            for (int i = 0; i < 6; ++i) v[i] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(lineError[i] + j));
            v[6] = v[7] = _mm_setzero_si128();
            transpose8(v);
            for (int k = 0; k < 8; ++k) _mm_storeu_si128(reinterpret_cast<__m128i*>(e + static_cast<size_t>(j + k) * 8), v[k]);
        }
    }
    for (; j <= to; ++j)
        for (int i = 0; i < L; ++i) e[static_cast<size_t>(j) * Lay::kEntry + i] = lineError[i][j];
}

template <int L, bool Wide = false>
void scatterErrors(const LaneJob& job, LONG from, LONG to) {
    using Lay = Layout<L>;
    const int16_t* e = reinterpret_cast<const int16_t*>(job.errors);
    int16_t* const* lineError = job.lineError;
    LONG j = from;
    if constexpr (L == 4) {
        int16_t *c = lineError[0], *mg = lineError[1], *y = lineError[2], *k = lineError[3];
#if defined(__AVX512BW__)
        if constexpr (Wide) {
            int16_t* const row[4] = {c, mg, y, k};
            j = scatter4Wide(e, j, to, row);
        }
#endif
        for (; j + 7 <= to; j += 8) {
            const __m128i* in = reinterpret_cast<const __m128i*>(e + static_cast<size_t>(j) * 4);
            const __m128i r0 = _mm_loadu_si128(in + 0), r1 = _mm_loadu_si128(in + 1);
            const __m128i r2 = _mm_loadu_si128(in + 2), r3 = _mm_loadu_si128(in + 3);
            const __m128i t0 = _mm_unpacklo_epi16(r0, r1), t1 = _mm_unpackhi_epi16(r0, r1);
            const __m128i t2 = _mm_unpacklo_epi16(r2, r3), t3 = _mm_unpackhi_epi16(r2, r3);
            const __m128i u0 = _mm_unpacklo_epi16(t0, t1), u1 = _mm_unpackhi_epi16(t0, t1);
            const __m128i u2 = _mm_unpacklo_epi16(t2, t3), u3 = _mm_unpackhi_epi16(t2, t3);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(c + j), _mm_unpacklo_epi64(u0, u2));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(mg + j), _mm_unpackhi_epi64(u0, u2));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(y + j), _mm_unpacklo_epi64(u1, u3));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(k + j), _mm_unpackhi_epi64(u1, u3));
        }
    } else if constexpr (L == 6) {
        for (; j + 7 <= to; j += 8) {
            __m128i v[8];
            for (int k = 0; k < 8; ++k) v[k] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(e + static_cast<size_t>(j + k) * 8));
            transpose8(v);
            for (int i = 0; i < 6; ++i) _mm_storeu_si128(reinterpret_cast<__m128i*>(lineError[i] + j), v[i]);
        }
    }
    for (; j <= to; ++j)
        for (int i = 0; i < L; ++i) lineError[i][j] = e[static_cast<size_t>(j) * Lay::kEntry + i];
}

// Fold of a pass's outer entry into the range's end entry, in every buffer.
template <int L>
void fold(Line& ln, LONG into, LONG from) {
    using Lay = Layout<L>;
    int16_t* a = entry<L>(ln, into);
    int16_t* b = entry<L>(ln, from);
    Lay::store(a, _mm_add_epi16(Lay::load(a), Lay::load(b)));
    Lay::store(b, _mm_setzero_si128());
}

// A line's state for the passes: its runs and descriptors of the road
// (Split or unsplit) built when the job has none yet, and its line errors
// interleaved (Wide: 64 pixels a step). False when memory for the
// descriptors ran out.
template <int L, bool Wide, bool Split = Wide>
bool beginLine(LaneJob& job, Line& ln) {
    if (job.runCount < 0 && !buildLine<L, Split, Wide>(job)) return false;
    gatherErrors<L, Wide>(job, job.first, job.last + 2);
    ln.tables = job.tables;
    ln.runs = job.runs;
    ln.runCount = job.runCount;
    ln.descriptors = reinterpret_cast<const uint8_t*>(job.descriptors);
    ln.errors = reinterpret_cast<int16_t*>(job.errors);
    ln.first = job.first;
    ln.last = job.last;
    ln.rnd = job.start;
    for (int i = 0; i < L; ++i) ln.plane[i] = job.plane[i];
    ln.carry = _mm_loadu_si128(reinterpret_cast<const __m128i*>(job.carry));
    ln.lowest = _mm_set1_epi16(kNever);
    return true;
}

// Both passes on the lanes, each pass's outer entry folded into the range.
template <int L>
void lanePasses(Line& ln) {
    runPass<L, true, L == 4>(ln);
    fold<L>(ln, ln.first + 1, ln.first);
    runPass<L, false, L == 4>(ln);
    fold<L>(ln, ln.last + 1, ln.last + 2);
}

// The line's results into the job and its line errors back into the
// module's; false, with nothing written back, where the lanes would not
// follow the plain arithmetic.
template <int L, bool Wide>
bool endLine(LaneJob& job, const Line& ln) {
    // A joint magenta dot from a carry below -28688 would wrap in the
    // plain arithmetic before the shares: leave such a line to it.
    alignas(16) int16_t lowest[8];
    _mm_store_si128(reinterpret_cast<__m128i*>(lowest), ln.lowest);
    for (int i = 0; i < L; ++i)
        if (lowest[i] < -28688) return false;
    if (ln.beyond) return false;

    scatterErrors<L, Wide>(job, job.first, job.last + 2);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(job.carry), ln.carry);
    for (int i = 0; i < L; ++i) job.dots[i] = ln.dots[i];
    job.rnd = ln.rnd;
    return true;
}

// The converter of L inks on SSE2 lanes, built for the including file's
// instruction set with everything inlined into it.
template <int L>
[[gnu::flatten]] bool convertOnLanes(LaneJob& job) {
    Line ln{};
    if (!beginLine<L, false>(job, ln)) return false;
    lanePasses<L>(ln);
    return endLine<L, false>(job, ln);
}

}  // namespace
}  // namespace enhanced_lanes
