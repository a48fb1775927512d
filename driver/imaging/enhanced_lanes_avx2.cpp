// The enhanced lane converters built for AVX2 (-mavx2, set for this file
// alone in CMakeLists.txt), run only where the processor has AVX2 (see
// enhanced_lanes.cpp): black alone and six inks as SSE2's converters with
// the three-operand forms, four inks as a split converter (below).
#if !defined(__AVX2__)
#error "enhanced_lanes_avx2.cpp is built with -mavx2"
#endif

#include "driver/imaging/enhanced_lanes_kernels.h"

namespace enhanced_lanes {
namespace {

// The split converter of four inks. As in the AVX-512 file, each pass is
// split in two parts that run interleaved, the second a group of eight
// pixels behind the first:
//
// - the carry chain, one pixel after the other, which takes only what the
//   next carry needs and stores each pixel's carry with its input (c1) and
//   the carry its dot took (0 without a dot);
// - the shares, line errors, plane bits and dot counts, four pixels of four
//   inks per 256-bit vector, from what the chain stored.
//
// AVX2 has no per-lane shift of 16-bit lanes, but it has one of 32-bit
// lanes, so the chain runs on 32-bit lanes with the carry biased by 32768:
// b = c + 32768 is then never negative (while c stays in the 16-bit range),
// its logical shift by k is (c >> k) + (32768 >> k) exactly, and a shift
// by 32 gives 0. The weight shares of a row, T = (c >> k1) + (c >> k2)
// (+ c >> 4) (+ c >> 3), are thus shifts of b by counts per lane, 32 for a
// term the row has not, less a constant per lane and run; no masks, so
// that the chain is four operations deep: the next b is
//   b + next input + K - T(b) - dot,
// (see enhanced_lanes_kernels.h for why the shares may be taken from the
// carry before its dot). A carry that leaves the 16-bit range, where the
// plain converter's would wrap, leaves the line to the plain converter.
//
// The shares part works on 16-bit lanes again: below is (c >> k1) (+ c >>
// 4), taken as high halves of products (c times 2^(16 - k)), behind the
// rest of what the carry lost: c - dot - below - (next c1 - next input).

constexpr int kBias = 32768;

// The lanes of enhanced_lanes_kernels.h, as a function of its own.
[[gnu::noinline]] bool convertUnsplit(LaneJob& job) { return convertOnLanes<4>(job); }

// A run's constants for the chain, in 32-bit lanes; and its below
// multipliers for the shares.
struct alignas(16) ChainRecord {
    __m128i cnt1, cnt2, cnt3, cnt4;  // shift counts of the terms (32: none)
    __m128i start;                   // threshold base, biased
    __m128i vin;                     // level input
    __m128i k;                       // the terms' bias, 32768 >> count summed
    __m128i dot;                     // carry a dot takes (plain steps)
    __m128i alpha, beta;             // the joint step's dot when the first compare holds, or not
    __m128i multipliers;             // 16-bit: below's 2^(16 - k1) in lanes 0 to 3, 2^12 or 0 in 4 to 7
    int32_t kind;                    // kJointChain | kFourChain
    int32_t steps;                   // random steps a pixel
    int32_t pattern;                 // byte offset of the random pattern (plain or joint) in the tables
};
static_assert(sizeof(ChainRecord) <= kChainRecordBytes, "a record fits its room");
static_assert(kChainRecordBytes % sizeof(Block) == 0, "records are whole blocks");

// Kinds of chain: the joint step of cyan and magenta; a fourth term (the
// rare weight row of colour levels 209 to 217), which lengthens the chain;
// blank (every level 0: no dot, and every row the first, 3 (c >> 4)),
// which needs no thresholds.
constexpr int kJointChain = 1, kFourChain = 2, kBlankChain = 4;

inline __m128i quantity32(const uint8_t* d, int q) {
    return _mm_cvtepi16_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(d + q * Layout<4>::kSlot)));
}

// The records of a line's runs, from their descriptors.
void buildRecords(const Line& ln, ChainRecord* records) {
    const __m128i half = _mm_set1_epi32(kBias), bias = _mm_set1_epi32(kBias);
    const __m128i jointBias = _mm_set_epi32(kBias, kBias, 2 * kBias, 2 * kBias);
    for (LONG i = 0; i < ln.runCount; ++i) {
        const uint8_t* d = ln.descriptors + ln.runs[i].descriptor;
        const int16_t* meta = reinterpret_cast<const int16_t*>(d + kMeta * Layout<4>::kSlot);
        const bool joint = meta[0] == kJoint;
        ChainRecord& r = records[i];
        r.cnt1 = quantity32(d, kCnt1);
        r.cnt2 = quantity32(d, kCnt2);
        // Flags -1 where the row has the term: count 4 (or 3), else 32.
        r.cnt3 = _mm_add_epi32(_mm_and_si128(quantity32(d, kFlag3), _mm_set1_epi32(4 - 32)), _mm_set1_epi32(32));
        r.cnt4 = _mm_add_epi32(_mm_and_si128(quantity32(d, kFlag4), _mm_set1_epi32(3 - 32)), _mm_set1_epi32(32));
        r.k = _mm_add_epi32(_mm_add_epi32(_mm_srlv_epi32(half, r.cnt1), _mm_srlv_epi32(half, r.cnt2)),
                            _mm_add_epi32(_mm_srlv_epi32(half, r.cnt3), _mm_srlv_epi32(half, r.cnt4)));
        r.vin = quantity32(d, kVin);
        // The joint step compares the sum of two biased carries in lanes 0
        // and 1.
        r.start = _mm_add_epi32(quantity32(d, kStart), joint ? jointBias : bias);
        r.dot = quantity32(d, kDotCarry);
        if (joint) {
            // Lane 0 compares cyan's carry with magenta's (cyan the larger),
            // lane 1 magenta's plus 1 with cyan's (cyan not the larger), so
            // lane 1 takes alpha and beta the other way round; yellow and
            // black take their dot either way.
            const __m128i alpha = quantity32(d, kAlpha), beta = quantity32(d, kBeta);
            const __m128i others = quantity32(d, kDotOthers);
            r.alpha = _mm_blend_epi32(_mm_blend_epi32(alpha, beta, 0x2), others, 0xC);
            r.beta = _mm_blend_epi32(_mm_blend_epi32(beta, alpha, 0x2), others, 0xC);
        } else {
            r.alpha = r.beta = r.dot;
        }
        const __m128i post = quantity32(d, kPost);
        const __m128i first = _mm_srlv_epi32(_mm_set1_epi32(65536), _mm_and_si128(post, _mm_set1_epi32(15)));
        const __m128i second = _mm_slli_epi32(_mm_and_si128(post, _mm_set1_epi32(0x100)), 4);
        r.multipliers = _mm_packus_epi32(first, second);
        r.kind = meta[3] ? kBlankChain : (joint ? kJointChain : 0) | (meta[5] ? kFourChain : 0);
        r.steps = meta[1];
        r.pattern = meta[6];
    }
}

// Slot arrays of a line, four 16-bit lanes a pixel: slot 0 is pixel base,
// eight pixels before the first pixel's group, so that eight slots are a
// plane byte's pixels.
struct Split {
    Line* ln;
    const ChainRecord* records;
    LONG base;
    int16_t* c1;     // carry with the pixel's input, biased (the chain's)
    int16_t* dot;    // carry the pixel's dot took, 0 without one (the chain's)
    int16_t* vin;    // level input, 0 beyond the ends
    int16_t* below;  // below's multipliers: 2^(16 - k1)
    int16_t* below2; // and 2^12 where below also takes c >> 4, else 0
    int32_t* thresholds;  // the pass's thresholds, biased (32-bit lanes)
};

inline int16_t* slotOf(int16_t* array, const Split& sp, LONG x) {
    return array + static_cast<ptrdiff_t>(x - sp.base) * 4;
}

inline int32_t* thresholdOf(const Split& sp, LONG x) {
    return sp.thresholds + static_cast<ptrdiff_t>(x - sp.base) * 4;
}

// The thresholds of a pass, pixel by pixel in the pass's order from random
// index rnd. Plain runs take four consecutive random entries a pixel, so two
// pixels come from one load; joint runs (the only ones with a pattern
// offset) the joint step's entries, three steps a pixel. A
// run's last vector runs into the run after it in the pass, which rewrites
// it.
template <bool Forward>
uint32_t fillThresholds(const Split& sp, uint32_t rnd) {
    const Line& ln = *sp.ln;
    const int16_t* const rand = ln.tables->rand;
    const LONG runs = ln.runCount;
    for (LONG k = 0; k < runs; ++k) {
        const LONG i = Forward ? k : runs - 1 - k;
        const LONG first = ln.runs[i].first, last = ln.runs[i].last;
        const ChainRecord& r = sp.records[i];
        const ptrdiff_t n = last - first + 1;
        const uint32_t steps = static_cast<uint32_t>(r.steps);
        const int pattern = r.pattern;
        int32_t* out = thresholdOf(sp, Forward ? first : last);
        if (r.kind == kBlankChain) {
            // No dot: the random entries are taken without a test.
        } else if (pattern != 0) {
            // The joint step's entries i, i, i + 1, i + 2 of two pixels from
            // one load of eight.
            const __m128i order = _mm_setr_epi8(0, 1, 0, 1, 2, 3, 4, 5, 6, 7, 6, 7, 8, 9, 10, 11);
            const __m256i start = _mm256_broadcastsi128_si256(r.start);
            if constexpr (!Forward) out -= 4;
            for (ptrdiff_t j = 0; j < n; j += 2, out += 8 * (Forward ? 1 : -1)) {
                const __m128i e = _mm_loadu_si128(
                    reinterpret_cast<const __m128i*>(rand + ((rnd + 3 * static_cast<uint32_t>(j)) & 255)));
                __m256i t = _mm256_add_epi32(_mm256_cvtepi16_epi32(_mm_shuffle_epi8(e, order)), start);
                if constexpr (!Forward) t = _mm256_permute4x64_epi64(t, _MM_SHUFFLE(1, 0, 3, 2));
                _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), t);
            }
        } else {
            // Plain: four entries a pixel from the plain pattern.
            const __m256i start = _mm256_broadcastsi128_si256(r.start);
            if constexpr (!Forward) out -= 4;  // the vector of pixels x - 1 and x
            for (ptrdiff_t j = 0; j < n; j += 2, out += 8 * (Forward ? 1 : -1)) {
                __m256i t = _mm256_add_epi32(
                    _mm256_cvtepi16_epi32(_mm_loadu_si128(
                        reinterpret_cast<const __m128i*>(rand + ((rnd + 4 * static_cast<uint32_t>(j)) & 255)))),
                    start);
                if constexpr (!Forward) t = _mm256_permute4x64_epi64(t, _MM_SHUFFLE(1, 0, 3, 2));
                _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), t);
            }
        }
        rnd += static_cast<uint32_t>(n) * steps;
    }
    return rnd;
}

// Each pixel's level input and below multipliers, for both passes.
void fillSlots(const Split& sp) {
    const Line& ln = *sp.ln;
    for (LONG i = 0; i < ln.runCount; ++i) {
        const Run& run = ln.runs[i];
        long long vin, below, below2;
        std::memcpy(&vin, ln.descriptors + run.descriptor + kVin * Layout<4>::kSlot, 8);
        std::memcpy(&below, &sp.records[i].multipliers, 8);
        std::memcpy(&below2, reinterpret_cast<const uint8_t*>(&sp.records[i].multipliers) + 8, 8);
        const __m256i v = _mm256_set1_epi64x(vin), b = _mm256_set1_epi64x(below), b2 = _mm256_set1_epi64x(below2);
        // A run's last vector runs into the next run, which rewrites it.
        const ptrdiff_t from = (run.first - sp.base) * 4, to = (run.last - sp.base) * 4;
        int16_t *const vinOut = sp.vin, *const belowOut = sp.below, *const below2Out = sp.below2;
        for (ptrdiff_t o = from; o <= to; o += 16) {
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(vinOut + o), v);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(belowOut + o), b);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(below2Out + o), b2);
        }
    }
    std::memset(slotOf(sp.vin, sp, ln.first - 1), 0, 8);
    std::memset(slotOf(sp.vin, sp, ln.last + 1), 0, 8);
}

// The shares part of a pass: groups of eight pixels (one plane byte) in the
// pass's order, each as two vectors of four pixels.
struct Shares {
    __m256i neighbour;   // below shares of the vector before in the pass
    __m256i outerBelow;  // the entry that stands as below of the pixel before the pass
    __m256i counts;      // dots, per lane of a pixel and ink
    __m256i endBelow;    // below shares of the vector of the pass's last pixel
    LONG first, last, g0, g1, gEnd, next;
    LONG outer, end;     // the pixel before the pass; its last
    bool done;
    int16_t* E;
    BYTE* plane[4];
};

template <bool Forward>
void sharesBegin(Shares& sh, const Split& sp) {
    const Line& ln = *sp.ln;
    sh.E = ln.errors;
    sh.first = ln.first, sh.last = ln.last;
    sh.g0 = ln.first & ~7, sh.g1 = ln.last & ~7;
    sh.next = Forward ? sh.g0 : sh.g1;
    sh.gEnd = Forward ? sh.g1 : sh.g0;
    sh.outer = Forward ? ln.first - 1 : ln.last + 1;
    sh.end = Forward ? ln.last : ln.first;
    long long outer;
    std::memcpy(&outer, sh.E + static_cast<ptrdiff_t>(Forward ? ln.first : ln.last + 2) * 4, 8);
    sh.outerBelow = _mm256_set1_epi64x(outer);
    sh.neighbour = sh.outerBelow;
    sh.counts = _mm256_setzero_si256();
    sh.endBelow = _mm256_setzero_si256();
    sh.done = false;
    for (int i = 0; i < 4; ++i) sh.plane[i] = ln.plane[i];
}

// Four pixels from x on: their line error entries (forward entry x takes
// the below share of pixel x - 1 and the behind share of pixel x; backward
// entry x + 2 the below share of pixel x + 1 and the behind share of x);
// returns their dots' masks. Edge: the vector may hold pixels outside the
// range or the pixel before the pass.
template <bool Forward, bool Edge>
[[gnu::always_inline]] inline __m256i sharesVector(Shares& sh, const Split& sp, LONG x) {
    constexpr int step = Forward ? 1 : -1;
    const __m256i sign = _mm256_set1_epi16(static_cast<int16_t>(0x8000));
    const ptrdiff_t o = (static_cast<ptrdiff_t>(x) - sp.base) * 4, on = o + 4 * step;  // slots of x and the next pixel
    auto at = [](const int16_t* p) { return reinterpret_cast<const __m256i*>(p); };
    const __m256i c1 = _mm256_xor_si256(_mm256_load_si256(at(sp.c1 + o)), sign);
    const __m256i dot = _mm256_load_si256(at(sp.dot + o));
    const __m256i next = _mm256_xor_si256(_mm256_loadu_si256(at(sp.c1 + on)), sign);
    // The next pixel's input: its level and its line error entry, which
    // this pass has not written yet (entry x + 2 forward, x backward).
    int16_t* const E = sh.E + static_cast<ptrdiff_t>(x) * 4;
    const __m256i nextIn = _mm256_add_epi16(_mm256_loadu_si256(at(sp.vin + on)), _mm256_loadu_si256(at(E + 4 * (step + 1))));
    __m256i valid = _mm256_set1_epi8(-1), outer = _mm256_setzero_si256();
    if constexpr (Edge) {
        const __m256i pixel = _mm256_set_epi64x(x + 3, x + 2, x + 1, x);
        valid = _mm256_andnot_si256(_mm256_cmpgt_epi64(_mm256_set1_epi64x(sh.first), pixel),
                                    _mm256_cmpgt_epi64(_mm256_set1_epi64x(sh.last + 1), pixel));
        outer = _mm256_cmpeq_epi64(pixel, _mm256_set1_epi64x(sh.outer));
    }
    const __m256i fired = _mm256_and_si256(_mm256_cmpgt_epi16(dot, _mm256_setzero_si256()), valid);
    const __m256i c = _mm256_sub_epi16(c1, _mm256_and_si256(fired, _mm256_set1_epi16(4080)));
    const __m256i share = _mm256_sub_epi16(c, _mm256_sub_epi16(next, nextIn));
    const __m256i m1 = _mm256_load_si256(at(sp.below + o)), m2 = _mm256_load_si256(at(sp.below2 + o));
    __m256i below = _mm256_add_epi16(_mm256_mulhi_epi16(c, m1), _mm256_mulhi_epi16(c, m2));
    const __m256i behind = _mm256_sub_epi16(share, below);
    if constexpr (Edge) below = _mm256_blendv_epi8(below, sh.outerBelow, outer);
    __m256i entries;
    int16_t* out;
    if constexpr (Forward) {
        // Pixels x - 1 .. x + 2's below shares.
        const __m256i t = _mm256_permute2x128_si256(sh.neighbour, below, 0x21);
        entries = _mm256_add_epi16(_mm256_alignr_epi8(below, t, 8), behind);
        out = E;
    } else {
        // Pixels x + 1 .. x + 4's.
        const __m256i t = _mm256_permute2x128_si256(below, sh.neighbour, 0x21);
        entries = _mm256_add_epi16(_mm256_alignr_epi8(t, below, 8), behind);
        out = E + 8;
    }
    if constexpr (Edge) {
        _mm256_maskstore_epi64(reinterpret_cast<long long*>(out), valid, entries);
        if (sh.end >= x && sh.end <= x + 3) sh.endBelow = below;
    } else {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), entries);
    }
    sh.neighbour = below;
    sh.counts = _mm256_sub_epi16(sh.counts, fired);
    return fired;
}

// The next group: its line errors, plane bytes and dots.
template <bool Forward, bool Edge>
[[gnu::always_inline]] inline void sharesGroupOf(Shares& sh, const Split& sp) {
    const LONG x0 = sh.next;
    __m256i fired[2];
    if constexpr (Forward) {
        fired[0] = sharesVector<Forward, Edge>(sh, sp, x0);
        fired[1] = sharesVector<Forward, Edge>(sh, sp, x0 + 4);
    } else {
        fired[1] = sharesVector<Forward, Edge>(sh, sp, x0 + 4);
        fired[0] = sharesVector<Forward, Edge>(sh, sp, x0);
    }
    // Bytes of pixels 0, 1, 4, 5 | 2, 3, 6, 7 (four inks each); pixels 4
    // to 7 | 0 to 3; each ink's four bytes, last pixel first; each ink's
    // eight: the mask's byte i is ink i's plane byte (pixel 0 the top bit).
    alignas(32) static constexpr int8_t kInkOrder[32] = {12, 8, 4, 0, 13, 9, 5, 1, 14, 10, 6, 2, 15, 11, 7, 3,
                                                         12, 8, 4, 0, 13, 9, 5, 1, 14, 10, 6, 2, 15, 11, 7, 3};
    __m256i bytes = _mm256_packs_epi16(fired[0], fired[1]);
    bytes = _mm256_permute4x64_epi64(bytes, _MM_SHUFFLE(2, 0, 3, 1));
    bytes = _mm256_shuffle_epi8(bytes, _mm256_load_si256(reinterpret_cast<const __m256i*>(kInkOrder)));
    bytes = _mm256_permutevar8x32_epi32(bytes, _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7));
    const uint32_t bits = static_cast<uint32_t>(_mm256_movemask_epi8(bytes));
    const size_t byte = static_cast<size_t>(x0 >> 3);
    for (int i = 0; i < 4; ++i) sh.plane[i][byte] = static_cast<BYTE>(sh.plane[i][byte] | (bits >> (8 * i)));
    if (x0 == sh.gEnd) sh.done = true;
    sh.next = x0 + (Forward ? 8 : -8);
}

template <bool Forward>
[[gnu::always_inline]] inline void sharesGroup(Shares& sh, const Split& sp) {
    if (sh.next == sh.g0 || sh.next == sh.g1) sharesGroupOf<Forward, true>(sh, sp);
    else sharesGroupOf<Forward, false>(sh, sp);
}

// The groups the chain left, the pass's last below share and the dot
// counts.
template <bool Forward>
void sharesEnd(Shares& sh, const Split& sp) {
    while (!sh.done) sharesGroup<Forward>(sh, sp);
    alignas(32) int16_t lastBelow[16];
    _mm256_store_si256(reinterpret_cast<__m256i*>(lastBelow), sh.endBelow);
    std::memcpy(sh.E + (sh.end + 1) * 4, lastBelow + (sh.end & 3) * 4, 8);
    alignas(32) uint16_t dots[16];
    _mm256_store_si256(reinterpret_cast<__m256i*>(dots), sh.counts);
    Line& ln = *sp.ln;
    for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 4; ++i) ln.dots[i] += dots[4 * j + i];
}

struct Chain {
    __m128i b;       // biased carry with the pixel's input
    __m128i lowest;  // smallest b that entered a joint step
    __m128i range;   // every b or'ed: bits above 15 set where a carry left the 16-bit range
    int countdown;   // pixels to the end of the group being chained
    int delay;       // groups ended before the shares may follow
};

// The chain over the pixels of one run, a to a + n (or a - n backward), in
// stretches that end with a group, after which the shares of the group
// before it follow (its every pixel and the pixel after have their
// carries): that work runs beside the chain, in the processor's spare
// capacity.
template <bool Forward, int Kind>
inline void chainRun(const Split& sp, Chain& st, Shares& sh, const ChainRecord& r, __m128i vinAfter, LONG a, LONG n) {
    constexpr int step = Forward ? 1 : -1;
    constexpr bool Joint = Kind & kJointChain, Four = Kind & kFourChain, Blank = Kind == kBlankChain;
    const __m128i cnt1 = r.cnt1, cnt2 = r.cnt2, cnt3 = r.cnt3, cnt4 = r.cnt4, dotCarry = r.dot;
    const __m128i alpha = r.alpha, beta = r.beta;
    const __m128i vinK = _mm_add_epi32(r.vin, r.k), afterK = _mm_add_epi32(vinAfter, r.k);
    // Lanes 0 and 1 swapped, 2 and 3 zero: the joint sum; and magenta's
    // carry plus 1 for its compare (see buildRecords).
    const __m128i swap01 = _mm_setr_epi8(4, 5, 6, 7, 0, 1, 2, 3, -1, -1, -1, -1, -1, -1, -1, -1);
    const __m128i one1 = _mm_setr_epi32(0, 1, 0, 0);
    // Slot x (pixel base + x) reads the next pixel's line error entry,
    // base + x + step + 1.
    const int16_t* entry = sp.ln->errors + static_cast<ptrdiff_t>(sp.base + step + 1) * 4;
    int16_t* const outC1 = sp.c1;
    int16_t* const outDot = sp.dot;
    const int32_t* const thr = sp.thresholds;
    __m128i b = st.b, lowest = st.lowest, range = st.range;
    auto pixel = [&](ptrdiff_t x, __m128i addend) __attribute__((always_inline)) {
        const __m128i t = Blank ? _mm_setzero_si128() : _mm_loadu_si128(reinterpret_cast<const __m128i*>(thr + x * 4));
        const __m128i in = _mm_add_epi32(
            _mm_cvtepi16_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(entry + x * 4))), addend);
        const __m128i s1 = _mm_srlv_epi32(b, cnt1), s2 = _mm_srlv_epi32(b, cnt2), s3 = _mm_srlv_epi32(b, cnt3);
        const __m128i u = held(_mm_add_epi32(b, held(in)));
        const __m128i s12 = held(_mm_add_epi32(s1, s2));
        __m128i dot, next;
        if constexpr (Blank) {
            (void)t, (void)s1, (void)s2, (void)s3, (void)s12;
            const __m128i q4 = _mm_srli_epi32(b, 4);
            dot = _mm_setzero_si128();
            next = _mm_sub_epi32(held(_mm_sub_epi32(u, q4)), held(_mm_add_epi32(q4, q4)));
        } else if constexpr (Joint) {
            const __m128i sw = _mm_shuffle_epi8(b, swap01);
            const __m128i fire = _mm_cmpgt_epi32(_mm_add_epi32(b, sw), t);
            const __m128i larger = _mm_cmpgt_epi32(_mm_add_epi32(b, one1), sw);
            dot = _mm_and_si128(fire, _mm_blendv_epi8(beta, alpha, larger));
            lowest = _mm_min_epi32(lowest, b);
            const __m128i rest = held(_mm_sub_epi32(
                held(_mm_sub_epi32(u, s12)), Four ? held(_mm_add_epi32(s3, _mm_srlv_epi32(b, cnt4))) : s3));
            next = _mm_sub_epi32(rest, dot);
        } else {
            dot = _mm_and_si128(_mm_cmpgt_epi32(b, t), dotCarry);
            if constexpr (Four) {
                const __m128i s34 = held(_mm_add_epi32(s3, _mm_srlv_epi32(b, cnt4)));
                next = _mm_sub_epi32(held(_mm_sub_epi32(held(_mm_sub_epi32(u, s12)), dot)), s34);
            } else {
                next = _mm_sub_epi32(held(_mm_sub_epi32(u, s12)), held(_mm_add_epi32(s3, dot)));
            }
        }
        _mm_storel_epi64(reinterpret_cast<__m128i*>(outC1 + x * 4), _mm_packus_epi32(b, b));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(outDot + x * 4), Blank ? dot : _mm_packus_epi32(dot, dot));
        range = _mm_or_si128(range, b);
        b = next;
    };
    auto groupEnd = [&]() __attribute__((always_inline)) {
        st.countdown = 8;
        if (st.delay) --st.delay;
        else sharesGroup<Forward>(sh, sp);
    };
    ptrdiff_t x = a - sp.base;
    const LONG before = n;  // the pixels before the run's last
    LONG done = 0;
    while (done < before) {
        const LONG stretch = before - done < st.countdown ? before - done : st.countdown;
        if (stretch == 8) {
            // A whole group (most of a long run): no loop to keep.
            for (int j = 0; j < 8; ++j) pixel(x + j * step, vinK);
            x += 8 * step;
        } else {
            const ptrdiff_t stop = x + stretch * step;
            for (; x != stop; x += step) pixel(x, vinK);
        }
        done += stretch;
        st.countdown -= static_cast<int>(stretch);
        if (st.countdown == 0) groupEnd();
    }
    pixel(x, afterK);
    if (--st.countdown == 0) groupEnd();
    st.b = b, st.lowest = lowest, st.range = range;
}

template <bool Forward>
void splitPass(const Split& sp) {
    Line& ln = *sp.ln;
    constexpr int step = Forward ? 1 : -1;
    const LONG begin = Forward ? ln.first : ln.last, end = Forward ? ln.last : ln.first;
    const LONG runs = ln.runCount;
    Chain st;
    const __m128i firstIn =
        _mm_add_epi32(sp.records[Forward ? 0 : runs - 1].vin,
                      _mm_cvtepi16_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(ln.errors + (begin + 1) * 4))));
    st.b = _mm_add_epi32(_mm_add_epi32(_mm_cvtepi16_epi32(ln.carry), firstIn), _mm_set1_epi32(kBias));
    st.lowest = _mm_set1_epi32(2 * kBias);
    st.range = _mm_setzero_si128();
    const uint32_t rndAfter = fillThresholds<Forward>(sp, ln.rnd);
    st.countdown = static_cast<int>(Forward ? 8 - (ln.first & 7) : (ln.last & 7) + 1);
    st.delay = 1;
    Shares sh;
    sharesBegin<Forward>(sh, sp);
    for (LONG k = 0; k < runs; ++k) {
        const LONG i = Forward ? k : runs - 1 - k;
        const Run& run = ln.runs[i];
        const ChainRecord& r = sp.records[i];
        const __m128i vinAfter = k + 1 < runs ? sp.records[Forward ? i + 1 : i - 1].vin : _mm_setzero_si128();
        const LONG a = Forward ? run.first : run.last, n = run.last - run.first;
        switch (r.kind) {
            case 0: chainRun<Forward, 0>(sp, st, sh, r, vinAfter, a, n); break;
            case kBlankChain: chainRun<Forward, kBlankChain>(sp, st, sh, r, vinAfter, a, n); break;
            case kFourChain: chainRun<Forward, kFourChain>(sp, st, sh, r, vinAfter, a, n); break;
            case kJointChain: chainRun<Forward, kJointChain>(sp, st, sh, r, vinAfter, a, n); break;
            default: chainRun<Forward, kJointChain | kFourChain>(sp, st, sh, r, vinAfter, a, n); break;
        }
    }
    // The carry after the last pixel (its input is the entry alone).
    _mm_storel_epi64(reinterpret_cast<__m128i*>(slotOf(sp.c1, sp, end + step)), _mm_packus_epi32(st.b, st.b));
    st.range = _mm_or_si128(st.range, st.b);
    const __m128i lastIn =
        _mm_cvtepi16_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(ln.errors + (end + step + 1) * 4)));
    const __m128i carry = _mm_sub_epi32(_mm_sub_epi32(st.b, _mm_set1_epi32(kBias)), lastIn);
    ln.carry = _mm_packs_epi32(carry, carry);
    const __m128i lowest = _mm_sub_epi32(st.lowest, _mm_set1_epi32(kBias));
    ln.lowest = _mm_min_epi16(ln.lowest, _mm_packs_epi32(lowest, lowest));
    if (!_mm_testz_si128(st.range, _mm_set1_epi32(static_cast<int>(0xFFFF0000u)))) ln.beyond = true;
    ln.rnd = rndAfter;
    sharesEnd<Forward>(sh, sp);
}

[[gnu::flatten]] bool convertFourSplit(LaneJob& job) {
    const bool fresh = job.runCount < 0;
    if (!buildLineForRoad<4>(job)) return false;
    if (takesUnsplit(job, job.runCount)) return convertUnsplit(job);
    Line ln{};
    if (!beginLine<4, false, true>(job, ln)) return false;
    ChainRecord* records = reinterpret_cast<ChainRecord*>(job.records);
    if (fresh) buildRecords(ln, records);
    Split sp;
    sp.ln = &ln;
    sp.records = records;
    sp.base = (ln.first & ~7) - 8;
    sp.c1 = job.c1->v, sp.dot = job.dot->v, sp.vin = job.in->v, sp.below = job.post->v, sp.below2 = job.thr->v;
    sp.thresholds = reinterpret_cast<int32_t*>(job.wide);
    // The slots of a line sent again still hold its runs' (no other line
    // of four inks went through this thread's slots since: it would have
    // cut its own runs).
    if (fresh) fillSlots(sp);
    splitPass<true>(sp);
    fold<4>(ln, ln.first + 1, ln.first);
    splitPass<false>(sp);
    fold<4>(ln, ln.last + 1, ln.last + 2);
    return endLine<4, false>(job, ln);
}

}  // namespace

const Converters kAvx2Converters = {convertOnLanes<1>, convertFourSplit, convertOnLanes<6>};

}  // namespace enhanced_lanes
