// Enhanced converters on SSE2 lanes.
//
// Each ink's error chain is serial (a pixel's carry feeds the next pixel),
// but the inks are independent of each other, so the inks of a pixel run
// side by side in the 16-bit lanes of one register: lane i holds ink i's
// carry. Per pixel the lanes take the same operations; what differs per
// ink (level, threshold, weight row) comes from a descriptor of lane
// constants, one per run of equal pixels, built once per line and held in
// registers while its run is converted:
//
// - The weight shares are masked fixed shifts of the carry. With
//   q1..q4 = c >> 1..4, 2 q(k+1) = qk & ~1 and 4 q3 = q1 & ~3, so every
//   row's below + behind is (q1 & M1) + (q2 & M2) + (q3 & M3) + (q4 & M4)
//   and its below (q2 & B2) + (q3 & B3) + (q4 & B4).
// - A dot takes 4080 = 16 x 255 from the carry before the shares, so every
//   qk moves by exactly 4080 >> k and the masks keep that (the moves are
//   multiples of the masks' low bits): with a dot, the shares come out
//   D-less and the carry (16 - K) x 255 less, K being the row's weight in
//   sixteenths. The shares are thus taken from the carry before the dot
//   decision, which keeps the decision off the longest path.
// - The random thresholds of a pixel are consecutive entries of the random
//   row (the index advances once per test), loaded as one vector.
//
// The line errors are moved into an interleaved copy (one entry of all
// inks per pixel) for the two passes and back afterwards.
#include "driver/imaging/enhanced_lanes.h"

#include "driver/imaging/enhanced.h"
#include "driver/imaging/transpose.h"

#if defined(__SSE2__)

#include <emmintrin.h>
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// Lane constants of a descriptor, in this order.
enum Quantity {
    kVin, kStart, kM1, kM2, kM3, kM4, kDotCarry, kB2, kB3, kB4, kDotBelow, kJointP, kJointQ, kJointR, kMeta,
    // For the split converters (see below): the counts of
    // the two shifted terms every row has, the lanes whose row has a third
    // (c >> 4) and a fourth (c >> 3) term, the below share's count (with
    // 0x100 where below also takes c >> 4), and for the joint step the dot
    // of cyan and magenta when cyan's carry is the larger (alpha) or not
    // (beta), and the other lanes' dots (dotOthers).
    kCnt1, kCnt2, kFlag3, kFlag4, kPost, kAlpha, kBeta, kDotOthers
};
constexpr int kQuantities = 24;
// Meta lanes: kind (0 plain, 1 cyan and magenta both 0 in the four-ink
// converter: the joint step's random use without a possible dot, 2 joint
// step) and random steps of the pixel; lane 2 the weight row (black alone);
// lane 3 1 where no lane can take a dot (every level 0); lanes 4 and 5 the lane bits of kFlag3 and kFlag4; lane 6 the byte offset
// of the pixel's random table (the plain pattern or the joint step's).
enum Kind { kPlain = 0, kJointBlank = 1, kJoint = 2 };

constexpr int16_t kNever = 32767;  // a threshold no 16-bit carry exceeds

struct RowConstants {
    int16_t m1, m2, m3, m4, dotCarry, b2, b3, b4, dotBelow;
};
// Rows 0..6 of the weight tables (see enhanced.cpp).
constexpr int16_t kAll = -1, kEven = -2, kFour = -4;
constexpr RowConstants kRowConstants[7] = {
    {0, 0, kEven, kAll, 255 * 13, 0, 0, kAll, 255},        // q4 / 2 q4
    {0, kEven, 0, 0, 255 * 12, 0, kAll, 0, 510},           // q3 / q3
    {0, kEven, 0, kAll, 255 * 11, 0, kAll, 0, 510},        // q3 / q3 + q4
    {0, kAll, kAll, 0, 255 * 10, 0, kAll, 0, 510},         // q3 / q2
    {0, kAll, kAll, kAll, 255 * 9, 0, kAll, 0, 510},       // q3 / q2 + q4
    {kEven, 0, 0, 0, 255 * 8, kAll, 0, 0, 1020},           // q2 / q2
    {kFour, 1, 0, kAll, 255 * 7, 0, kAll, kAll, 765},      // q3 + q4 / q2 + q3
};

struct alignas(16) LaneRecord {
    int16_t q[kQuantities];
};

// Each row's below + behind as sums of arithmetic shifts of the carry,
// none masked: T1 + T2 (+ c >> 4) (+ c >> 3); and its below share.
struct RowShifts {
    int16_t cnt1, cnt2, third, fourth, post;
};
constexpr RowShifts kRowShifts[7] = {
    {4, 4, -1, 0, 4},       // 3 q4 / q4
    {3, 3, 0, 0, 3},        // 2 q3 / q3
    {3, 3, -1, 0, 3},       // 2 q3 + q4 / q3
    {2, 3, 0, 0, 3},        // q2 + q3 / q3
    {2, 3, -1, 0, 3},       // q2 + q3 + q4 / q3
    {2, 2, 0, 0, 2},        // 2 q2 / q2
    {2, 3, -1, -1, 0x103},  // q2 + 2 q3 + q4 / q3 + q4
};

void fillRow(LaneRecord& r, int row) {
    const RowConstants& k = kRowConstants[row];
    r.q[kM1] = k.m1, r.q[kM2] = k.m2, r.q[kM3] = k.m3, r.q[kM4] = k.m4, r.q[kDotCarry] = k.dotCarry;
    r.q[kB2] = k.b2, r.q[kB3] = k.b3, r.q[kB4] = k.b4, r.q[kDotBelow] = k.dotBelow;
    const RowShifts& h = kRowShifts[row];
    r.q[kCnt1] = h.cnt1, r.q[kCnt2] = h.cnt2, r.q[kFlag3] = h.third, r.q[kFlag4] = h.fourth, r.q[kPost] = h.post;
    r.q[kDotOthers] = k.dotCarry;
}

struct Tables {
    LaneRecord ink[2][256];  // [0 cyan/magenta/yellow, 1 black/light inks][level]
    LaneRecord joint[96];    // cyan and magenta in the joint step, by the sum of levels (vin 0)
    alignas(16) int16_t rand[256 + 64];
    // Thresholds' random entries of four lanes from index i: the plain
    // pattern i, i+1, i+2, i+3 and the joint step's i, i, i+1, i+2.
    alignas(16) int16_t randPlain[256][4];
    alignas(16) int16_t randJoint[256][4];
    // Six inks' eight lanes from index i: i to i + 5, and i in the idle lanes.
    alignas(16) int16_t randSix[256][8];
    uint8_t reversed[256];
    Tables() {
        std::memset(this, 0, sizeof(*this));
        for (int cls = 0; cls < 2; ++cls)
            for (int v = 0; v < 256; ++v) {
                LaneRecord& r = ink[cls][v];
                r.q[kVin] = static_cast<int16_t>(cls == 0 ? v << 1 : v);
                r.q[kStart] = v == 0 ? kNever : static_cast<int16_t>(cls == 0 ? Startup12_5[v] : Startup6_25[v]);
                fillRow(r, cls == 0 ? weightRow12(v) : weightRow6(v));
            }
        for (int s = 0; s < 96; ++s) {
            joint[s].q[kStart] = static_cast<int16_t>(Startup12_5[s]);
            fillRow(joint[s], weightRow12(s));
        }
        for (int i = 0; i < 256 + 64; ++i) rand[i] = static_cast<int16_t>(rand_nos[0][i & 255]);
        for (int i = 0; i < 256; ++i) {
            for (int k = 0; k < 4; ++k) randPlain[i][k] = rand[i + k];
            randJoint[i][0] = rand[i], randJoint[i][1] = rand[i], randJoint[i][2] = rand[i + 1], randJoint[i][3] = rand[i + 2];
            for (int k = 0; k < 8; ++k) randSix[i][k] = rand[k < 6 ? i + k : i];
        }
        for (int v = 0; v < 256; ++v) {
            int r = 0;
            for (int b = 0; b < 8; ++b)
                if (v & (1 << b)) r |= 0x80 >> b;
            reversed[v] = static_cast<uint8_t>(r);
        }
    }
};
const Tables& tables() {
    static const Tables t;
    return t;
}

// 16 bytes, aligned for vector loads.
struct alignas(16) Block {
    int16_t v[8];
};

// Pixels first..last share the descriptor at byte offset descriptor.
struct Run {
    LONG first, last;
    uint32_t descriptor;
};

// Per-thread work space, kept between lines (sized for the widest line met).
struct Scratch {
    std::vector<Block> descriptors;  // descriptor 0 is all zero: the sentinel beyond the line's ends
    std::vector<Run> runs;             // the line's runs of equal pixels, left to right
    LONG runCount = 0;
    std::vector<Block> errors;       // interleaved line errors, one entry of all inks per entry index
};
thread_local Scratch tScratch;

// Lane layout per ink set: L lanes; a quantity takes 8 bytes (4 lanes) or
// 16 (8 lanes).
template <int L>
struct Layout {
    static constexpr int kSlot = 16;                          // bytes per quantity (aligned: loads fold into the operations)
    static constexpr int kDescriptor = kSlot * kQuantities;   // bytes per descriptor
    static constexpr int kEntry = L <= 4 ? 4 : 8;             // int16 per interleaved error entry
    static __m128i load(const void* p) {
        if constexpr (L <= 4) return _mm_loadl_epi64(static_cast<const __m128i*>(p));
        else return _mm_load_si128(static_cast<const __m128i*>(p));
    }
    static void store(void* p, __m128i v) {
        if constexpr (L <= 4) _mm_storel_epi64(static_cast<__m128i*>(p), v);
        else _mm_store_si128(static_cast<__m128i*>(p), v);
    }
    static __m128i loadRandom(const int16_t* p) {
        if constexpr (L <= 4) return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
        else return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    }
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

template <int L>
inline __m128i quantity(const uint8_t* d, int q) {
    return _mm_load_si128(reinterpret_cast<const __m128i*>(d + q * Layout<L>::kSlot));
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

// The lane bytes of a finished group of pixels go into the planes.
template <int L, bool Forward>
inline void flush(Line& ln, __m128i acc, LONG stop) {
    alignas(16) uint16_t lanes[8];
    _mm_store_si128(reinterpret_cast<__m128i*>(lanes), acc);
    const Tables& t = *ln.tables;
    const LONG byte = stop >> 3;
    for (int i = 0; i < L; ++i) {
        unsigned v = lanes[i] & 0xFFu;
        v = Forward ? (v << (7 - (stop & 7))) & 0xFFu : static_cast<unsigned>(t.reversed[v]) >> (stop & 7);
        ln.plane[i][byte] = static_cast<BYTE>(ln.plane[i][byte] | v);
        ln.dots[i] += kDotsInByte.of[v];
    }
}

// State of a pass between runs.
struct PassState {
    __m128i c1;         // carry with the pixel's input added
    __m128i prevBelow;  // below share of the previous pixel of the pass
    __m128i inNext;     // input of the next pixel (level and line error)
    __m128i acc;        // dot bits of the byte being built, per lane
    __m128i lowest;
    uint32_t rnd;
    LONG groupStop;     // last pixel of the byte being built
};

// The pixels first..last (in the pass's order) of one run: the lane
// constants stay in registers for the run. Pixel x reads entry x + 1 and
// stores its below share there; its behind share goes to the previous
// pixel of the pass (entry x forward, x + 2 backward). vinAfter is the
// level input of the pixel after the run.
//
// Row is the weight row of every lane when the compiler may take the
// shares as fixed shifts (black alone), -1 for masks per lane.
template <int L, bool Forward, int K, int Row = -1>
inline void runPixels(Line& ln, PassState& st, const uint8_t* d, __m128i vinAfter, LONG first, LONG last) {
    using Lay = Layout<L>;
    const Tables& tb = *ln.tables;
    constexpr int step = Forward ? 1 : -1;
    constexpr int behindOffset = Forward ? 0 : 2;
    const LONG endPixel = Forward ? ln.last : ln.first;
    const __m128i vin = quantity<L>(d, kVin), start = quantity<L>(d, kStart);
    const __m128i m1 = quantity<L>(d, kM1), m2 = quantity<L>(d, kM2), m3 = quantity<L>(d, kM3), m4 = quantity<L>(d, kM4);
    const __m128i dotCarry = quantity<L>(d, kDotCarry), dotBelow = quantity<L>(d, kDotBelow);
    const __m128i b2 = quantity<L>(d, kB2), b3 = quantity<L>(d, kB3), b4 = quantity<L>(d, kB4);
    const __m128i k4080 = _mm_set1_epi16(4080);
    const uint32_t steps = static_cast<uint32_t>(reinterpret_cast<const int16_t*>(d + kMeta * Lay::kSlot)[1]);
    __m128i c1 = st.c1, prevBelow = st.prevBelow, acc = st.acc, lowest = st.lowest, inNext = st.inNext;
    uint32_t rnd = st.rnd;
    LONG groupStop = st.groupStop;
    for (LONG x = first;; x += step) {
        const LONG next = x + step;
        __m128i r = Lay::loadRandom(tb.rand + (rnd & 255));
        rnd += steps;
        if constexpr (K != kPlain) r = _mm_shufflelo_epi16(r, _MM_SHUFFLE(2, 1, 0, 0));
        const __m128i t = _mm_adds_epi16(start, r);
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
                _mm_or_si128(_mm_and_si128(gt, quantity<L>(d, kJointP)),
                             _mm_andnot_si128(_mm_and_si128(lt, quantity<L>(d, kJointQ)), quantity<L>(d, kJointR)));
            f = _mm_or_si128(_mm_and_si128(_mm_cmpgt_epi16(c1, t), lanes23), _mm_and_si128(fs, which));
            lowest = _mm_min_epi16(lowest, c1);
        } else {
            f = _mm_cmpgt_epi16(c1, t);
        }
        const __m128i e1 = _mm_srai_epi16(c1, 1), e2 = _mm_srai_epi16(c1, 2);
        const __m128i e3 = _mm_srai_epi16(c1, 3), e4 = _mm_srai_epi16(c1, 4);
        inNext = _mm_add_epi16(x == last ? vinAfter : vin, Lay::load(entry<L>(ln, next + 1)));
        const __m128i u = _mm_add_epi16(c1, inNext);
        __m128i t12, t34, below0;
        const __m128i even = _mm_set1_epi16(-2);
        if constexpr (Row < 0) {
            t12 = held(_mm_add_epi16(_mm_and_si128(e1, m1), _mm_and_si128(e2, m2)));
            t34 = held(_mm_add_epi16(_mm_and_si128(e3, m3), _mm_and_si128(e4, m4)));
            below0 = _mm_add_epi16(_mm_add_epi16(_mm_and_si128(e2, b2), _mm_and_si128(e3, b3)), _mm_and_si128(e4, b4));
        } else if constexpr (Row == 0) {
            t12 = _mm_and_si128(e3, even), t34 = e4, below0 = e4;
        } else if constexpr (Row == 1) {
            t12 = _mm_and_si128(e2, even), t34 = _mm_setzero_si128(), below0 = e3;
        } else if constexpr (Row == 2) {
            t12 = _mm_and_si128(e2, even), t34 = e4, below0 = e3;
        } else if constexpr (Row == 3) {
            t12 = e2, t34 = e3, below0 = e3;
        } else if constexpr (Row == 4) {
            t12 = held(_mm_add_epi16(e2, e3)), t34 = e4, below0 = e3;
        } else if constexpr (Row == 5) {
            t12 = _mm_and_si128(e1, even), t34 = _mm_setzero_si128(), below0 = e2;
        } else {
            t12 = held(_mm_add_epi16(_mm_and_si128(e1, _mm_set1_epi16(-4)), _mm_and_si128(e2, _mm_set1_epi16(1))));
            t34 = e4, below0 = _mm_add_epi16(e3, e4);
        }
        (void)m1, (void)m2, (void)m3, (void)m4, (void)b2, (void)b3, (void)b4;
        __m128i cn = held(_mm_sub_epi16(held(_mm_sub_epi16(u, _mm_and_si128(f, dotCarry))), t12));
        if constexpr (!(Row == 1 || Row == 5)) cn = _mm_sub_epi16(cn, t34);
        const __m128i below = _mm_sub_epi16(below0, _mm_and_si128(f, dotBelow));
        // u - cn is the shares plus the dot's 4080.
        const __m128i behind = _mm_sub_epi16(_mm_sub_epi16(u, cn), _mm_add_epi16(below, _mm_and_si128(f, k4080)));
        Lay::store(entry<L>(ln, x + behindOffset), _mm_add_epi16(prevBelow, behind));
        prevBelow = below;
        acc = _mm_sub_epi16(_mm_add_epi16(acc, acc), f);
        c1 = cn;
        if (x == groupStop) {
            flush<L, Forward>(ln, acc, groupStop);
            acc = _mm_setzero_si128();
            if (x != endPixel)
                groupStop = Forward ? ((next | 7) < endPixel ? (next | 7) : endPixel)
                                    : ((next & ~7) > endPixel ? (next & ~7) : endPixel);
        }
        if (x == last) break;
    }
    st.c1 = c1, st.prevBelow = prevBelow, st.acc = acc, st.lowest = lowest, st.inNext = inNext;
    st.rnd = rnd;
    st.groupStop = groupStop;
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
        const int kind = reinterpret_cast<const int16_t*>(d + kMeta * Lay::kSlot)[0];
        if (Joint && kind == kJoint) runPixels<L, Forward, kJoint>(ln, st, d, vinAfter, a, b);
        else if (Joint && kind == kJointBlank) runPixels<L, Forward, kJointBlank>(ln, st, d, vinAfter, a, b);
        else if constexpr (L == 1) {
            switch (reinterpret_cast<const int16_t*>(d + kMeta * Lay::kSlot)[2]) {
                case 0: runPixels<L, Forward, kPlain, 0>(ln, st, d, vinAfter, a, b); break;
                case 1: runPixels<L, Forward, kPlain, 1>(ln, st, d, vinAfter, a, b); break;
                case 2: runPixels<L, Forward, kPlain, 2>(ln, st, d, vinAfter, a, b); break;
                case 3: runPixels<L, Forward, kPlain, 3>(ln, st, d, vinAfter, a, b); break;
                case 4: runPixels<L, Forward, kPlain, 4>(ln, st, d, vinAfter, a, b); break;
                case 5: runPixels<L, Forward, kPlain, 5>(ln, st, d, vinAfter, a, b); break;
                default: runPixels<L, Forward, kPlain, 6>(ln, st, d, vinAfter, a, b); break;
            }
        } else
            runPixels<L, Forward, kPlain>(ln, st, d, vinAfter, a, b);
    }
    // The last pixel's below share; the carry without the sentinel's input.
    Lay::store(entry<L>(ln, endPixel + 1), st.prevBelow);
    ln.carry = _mm_sub_epi16(st.c1, st.inNext);
    ln.lowest = st.lowest;
    ln.rnd = st.rnd;
}

#if defined(__x86_64__) && defined(__GNUC__)
// Bit i set where pixel x + i differs from its left neighbour in any of the
// L inks, for 64 pixels.
template <int L>
[[gnu::target("avx512f,avx512bw")]] inline uint64_t differsFromLeft64(const BYTE* const* in, LONG x) {
    __mmask64 eq = ~__mmask64{0};
    for (int i = 0; i < L; ++i)
        eq &= _mm512_cmpeq_epi8_mask(_mm512_loadu_si512(in[i] + x), _mm512_loadu_si512(in[i] + x - 1));
    return ~static_cast<uint64_t>(eq);
}
#endif

// Descriptors of a line: one per run of equal pixels. Wide compares 64
// pixels at a time (AVX-512), else 16.
template <int L, bool Wide = false>
void buildDescriptors(Scratch& s, const BYTE* input, LONG width, LONG first, LONG last) {
    using Lay = Layout<L>;
    const Tables& tb = tables();
    const size_t perDescriptor = Lay::kDescriptor / 16;
    // Room for descriptors 0..n (0 the sentinel), grown as runs come.
    auto room = [&](size_t n) {
        const size_t blocks = (n + 1) * perDescriptor;
        if (s.descriptors.size() < blocks) s.descriptors.resize(std::max(blocks, 2 * s.descriptors.size()), Block{});
        return reinterpret_cast<uint8_t*>(s.descriptors.data());
    };
    uint8_t* base = room(64);
    uint16_t count = 0;
    if (s.runs.size() < static_cast<size_t>(last - first) + 1) s.runs.resize(static_cast<size_t>(last - first) + 1);
    Run* runs = s.runs.data();
    LONG runCount = 0;
    const BYTE* in[6];
    for (int i = 0; i < L; ++i) in[i] = input + static_cast<size_t>(i) * width;
    // A run starts at the first pixel and wherever a pixel differs from
    // its left neighbour; 16 pixels are compared at a time.
    auto sameAsLeft = [&](LONG x) {
        for (int i = 0; i < L; ++i)
            if (in[i][x] != in[i][x - 1]) return false;
        return true;
    };
    for (LONG x = first; x <= last; ++x) {
        if (x > first) {
            bool wideFound = false;
#if defined(__x86_64__) && defined(__GNUC__)
            if constexpr (Wide) {
                if (x + 63 <= last) {
                    const uint64_t differs = differsFromLeft64<L>(in, x);
                    if (!differs) {
                        x += 63;
                        continue;
                    }
                    x += __builtin_ctzll(differs);
                    wideFound = true;
                }
            }
#endif
            if (!wideFound && x + 15 <= last) {
                __m128i eq = _mm_set1_epi8(-1);
                for (int i = 0; i < L; ++i)
                    eq = _mm_and_si128(eq, _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in[i] + x)),
                                                          _mm_loadu_si128(reinterpret_cast<const __m128i*>(in[i] + x - 1))));
                const unsigned differs = ~static_cast<unsigned>(_mm_movemask_epi8(eq)) & 0xFFFFu;
                if (!differs) {
                    x += 15;
                    continue;
                }
                x += __builtin_ctz(differs);
            } else if (!wideFound && sameAsLeft(x)) {
                continue;
            }
        }
        {
            ++count;
            if (runCount) runs[runCount - 1].last = x - 1;
            runs[runCount++] = Run{x, x, static_cast<uint32_t>(count) * Lay::kDescriptor};
            base = room(count);
            uint8_t* d = base + static_cast<size_t>(count) * Lay::kDescriptor;
            int16_t* q = reinterpret_cast<int16_t*>(d);
            const int laneStride = Lay::kSlot / 2;  // int16 per quantity
            auto meta = [&](int kind, int steps) {
                q[kMeta * laneStride + 0] = static_cast<int16_t>(kind);
                q[kMeta * laneStride + 1] = static_cast<int16_t>(steps);
                int bits3 = 0, bits4 = 0;
                for (int i = 0; i < L; ++i) {
                    bits3 |= (q[kFlag3 * laneStride + i] & 1) << i;
                    bits4 |= (q[kFlag4 * laneStride + i] & 1) << i;
                }
                q[kMeta * laneStride + 4] = static_cast<int16_t>(bits3);
                q[kMeta * laneStride + 5] = static_cast<int16_t>(bits4);
                bool blank = true;
                for (int i = 0; i < L; ++i) blank = blank && q[kStart * laneStride + i] == kNever;
                q[kMeta * laneStride + 3] = static_cast<int16_t>(blank);
            };
            if constexpr (L == 4) {
                const int c = in[0][x], m = in[1][x];
                const bool joint = c < 48 && m < 48;
                const LaneRecord* r[4] = {&tb.ink[0][c], &tb.ink[0][m], &tb.ink[0][in[2][x]], &tb.ink[1][in[3][x]]};
                if (joint && c + m > 0) r[0] = r[1] = &tb.joint[c + m];
                // 4 records of 16 quantities into 16 quantities of 4 lanes.
                for (int h = 0; h < kQuantities / 8; ++h) {
                    const __m128i a0 = _mm_load_si128(reinterpret_cast<const __m128i*>(r[0]->q) + h);
                    const __m128i a1 = _mm_load_si128(reinterpret_cast<const __m128i*>(r[1]->q) + h);
                    const __m128i a2 = _mm_load_si128(reinterpret_cast<const __m128i*>(r[2]->q) + h);
                    const __m128i a3 = _mm_load_si128(reinterpret_cast<const __m128i*>(r[3]->q) + h);
                    const __m128i lo01 = _mm_unpacklo_epi16(a0, a1), lo23 = _mm_unpacklo_epi16(a2, a3);
                    const __m128i hi01 = _mm_unpackhi_epi16(a0, a1), hi23 = _mm_unpackhi_epi16(a2, a3);
                    // Each result holds two quantities: one 8-byte half per slot.
                    __m128i* out = reinterpret_cast<__m128i*>(d) + 8 * h;
                    const __m128i qs[4] = {_mm_unpacklo_epi32(lo01, lo23), _mm_unpackhi_epi32(lo01, lo23),
                                           _mm_unpacklo_epi32(hi01, hi23), _mm_unpackhi_epi32(hi01, hi23)};
                    for (int k = 0; k < 4; ++k) {
                        _mm_storel_epi64(out + 2 * k, qs[k]);
                        _mm_storel_epi64(out + 2 * k + 1, _mm_unpackhi_epi64(qs[k], qs[k]));
                    }
                }
                if (joint && c + m > 0) {
                    q[kVin * laneStride + 0] = static_cast<int16_t>(c << 1);
                    q[kVin * laneStride + 1] = static_cast<int16_t>(m << 1);
                    q[kJointP * laneStride + 0] = static_cast<int16_t>(c != 0 ? -1 : 0);
                    q[kJointQ * laneStride + 1] = static_cast<int16_t>(c != 0 ? -1 : 0);
                    q[kJointR * laneStride + 1] = static_cast<int16_t>(m != 0 ? -1 : 0);
                    const int16_t dot = q[kDotCarry * laneStride];
                    q[kAlpha * laneStride + 0] = static_cast<int16_t>(c != 0 ? dot : 0);
                    q[kAlpha * laneStride + 1] = static_cast<int16_t>(m != 0 && c == 0 ? dot : 0);
                    q[kBeta * laneStride + 0] = 0;
                    q[kBeta * laneStride + 1] = static_cast<int16_t>(m != 0 ? dot : 0);
                    q[kDotOthers * laneStride + 0] = q[kDotOthers * laneStride + 1] = 0;
                }
                meta(joint ? (c + m > 0 ? kJoint : kJointBlank) : kPlain, joint ? 3 : 4);
                q[kMeta * laneStride + 6] = static_cast<int16_t>(joint ? sizeof(tb.randPlain) : 0);
            } else {
                // Black alone, or six inks: cyan, magenta, yellow, then
                // black, light cyan and light magenta (unscaled).
                if constexpr (L == 6) {
                    // Six records of quantities into quantities of eight
                    // lanes, eight quantities at a time (the meta slot comes
                    // out 0 and is filled below).
                    for (int h = 0; h < kQuantities / 8; ++h) {
                        __m128i v[8];
                        for (int i = 0; i < 6; ++i)
                            v[i] = _mm_load_si128(reinterpret_cast<const __m128i*>(tb.ink[i >= 3 ? 1 : 0][in[i][x]].q) + h);
                        v[6] = v[7] = _mm_setzero_si128();
                        transpose8(v);
                        for (int k = 0; k < 8; ++k) _mm_store_si128(reinterpret_cast<__m128i*>(d) + 8 * h + k, v[k]);
                    }
                } else {
                    for (int i = 0; i < L; ++i) {
                        const int v = in[i][x];
                        const LaneRecord& r = tb.ink[L == 1 || i >= 3 ? 1 : 0][v];
                        for (int k = 0; k < kQuantities; ++k)
                            if (k != kMeta) q[k * laneStride + i] = r.q[k];
                    }
                }
                // Black alone: lanes 1 to 3 idle for the split converter;
                // six inks: lanes 6 and 7.
                for (int i = L; i < (L == 1 ? 4 : 8); ++i) q[kStart * laneStride + i] = kNever;
                meta(kPlain, L);
                // Black alone: the run's weight row, for the converter of that row.
                if constexpr (L == 1) q[kMeta * laneStride + 2] = static_cast<int16_t>(weightRow6(in[0][x]));
            }
        }
    }
    runs[runCount - 1].last = last;
    s.runCount = runCount;
}

#if defined(__x86_64__) && defined(__GNUC__)
// Four inks' line errors, 32 entries of each at a time from entry j on while
// they last (to is the last entry), into interleaved entries and back, by
// AVX-512 permutes: pairs of 16-bit lanes, then of 32-bit lanes. Returns
// the first entry not moved.
struct Interleave4 {
    alignas(64) int16_t pairLo[32], pairHi[32], evens16[32], odds16[32];
    alignas(64) int32_t quadLo[16], quadHi[16], evens[16], odds[16];
    Interleave4() {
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
const Interleave4 kInterleave4;

[[gnu::target("avx512f,avx512bw")]] LONG gather4Wide(const int16_t* const* row, LONG j, LONG to, int16_t* e) {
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
[[gnu::target("avx512f,avx512bw")]] LONG scatter4Wide(const int16_t* e, LONG j, LONG to, int16_t* const* row) {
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
void gatherErrors(Scratch& s, HalftoneModule* m, const int* ink, LONG from, LONG to) {
    using Lay = Layout<L>;
    int16_t* e = reinterpret_cast<int16_t*>(s.errors.data());
    LONG j = from;
    if constexpr (L == 4) {
        const int16_t *c = m->lineError[ink[0]], *mg = m->lineError[ink[1]], *y = m->lineError[ink[2]],
                      *k = m->lineError[ink[3]];
#if defined(__x86_64__) && defined(__GNUC__)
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
            for (int i = 0; i < 6; ++i) v[i] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(m->lineError[ink[i]] + j));
            v[6] = v[7] = _mm_setzero_si128();
            transpose8(v);
            for (int k = 0; k < 8; ++k) _mm_storeu_si128(reinterpret_cast<__m128i*>(e + static_cast<size_t>(j + k) * 8), v[k]);
        }
    }
    for (; j <= to; ++j)
        for (int i = 0; i < L; ++i) e[static_cast<size_t>(j) * Lay::kEntry + i] = m->lineError[ink[i]][j];
}

template <int L, bool Wide = false>
void scatterErrors(Scratch& s, HalftoneModule* m, const int* ink, LONG from, LONG to) {
    using Lay = Layout<L>;
    const int16_t* e = reinterpret_cast<const int16_t*>(s.errors.data());
    LONG j = from;
    if constexpr (L == 4) {
        int16_t *c = m->lineError[ink[0]], *mg = m->lineError[ink[1]], *y = m->lineError[ink[2]], *k = m->lineError[ink[3]];
#if defined(__x86_64__) && defined(__GNUC__)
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
            for (int i = 0; i < 6; ++i) _mm_storeu_si128(reinterpret_cast<__m128i*>(m->lineError[ink[i]] + j), v[i]);
        }
    }
    for (; j <= to; ++j)
        for (int i = 0; i < L; ++i) m->lineError[ink[i]][j] = e[static_cast<size_t>(j) * Lay::kEntry + i];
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
//   With the dot decision's move taken off the shares (see above), the next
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
#if defined(__x86_64__) && defined(__GNUC__)

struct alignas(64) Group {
    int16_t v[64];  // eight pixel slots of four lanes, or of eight (six inks)
};

struct SplitScratch {
    std::vector<Group> c1, dot, in, post, thr;
};
thread_local SplitScratch tSplit;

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

inline const int16_t* metaOf(const uint8_t* d) { return reinterpret_cast<const int16_t*>(d + kMeta * 16); }

[[gnu::target("avx2,avx512f,avx512bw,avx512vl")]] inline __m128i slotQ(const uint8_t* d, int q) {
    return _mm_load_si128(reinterpret_cast<const __m128i*>(d + q * 16));
}
[[gnu::target("avx2,avx512f,avx512bw,avx512vl")]] inline __m512i broadcastQ(const uint8_t* d, int q) {
    long long v;
    std::memcpy(&v, d + q * 16, 8);
    return _mm512_set1_epi64(v);
}

// Keeps the compiler from regrouping a sum (any vector register).
[[gnu::target("avx2,avx512f,avx512bw,avx512vl")]] inline __m128i kept(__m128i v) {
    asm("" : "+v"(v));
    return v;
}

// Slots, and each pixel's below-share counts.
[[gnu::target("avx2,avx512f,avx512bw,avx512vl")]] void splitPrepare(SplitLine& sl, Line& ln) {
    SplitScratch& sp = tSplit;
    sl.ln = &ln;
    sl.base = (ln.first & ~7) - 8;
    const size_t groups = static_cast<size_t>(ln.last - sl.base) / 8 + 4;
    if (sp.c1.size() < groups) {
        sp.c1.resize(groups), sp.dot.resize(groups), sp.in.resize(groups), sp.post.resize(groups);
        sp.thr.resize(groups);
    }
    sl.c1 = sp.c1.data()->v, sl.dot = sp.dot.data()->v, sl.in = sp.in.data()->v, sl.post = sp.post.data()->v;
    sl.thr = sp.thr.data()->v;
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
[[gnu::target("avx2,avx512f,avx512bw,avx512vl")]] uint32_t splitInputs(const SplitLine& sl, uint32_t rnd) {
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
[[gnu::target("avx2,avx512f,avx512bw,avx512vl")]] void sharesBegin(Shares<Forward>& sh, const SplitLine& sl) {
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
[[gnu::target("avx2,avx512f,avx512bw,avx512vl"), gnu::always_inline]] inline VectorShares sharesAt(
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
[[gnu::target("avx2,avx512f,avx512bw,avx512vl"), gnu::always_inline]] inline void storeEntries(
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
[[gnu::target("avx2,avx512f,avx512bw,avx512vl"), gnu::always_inline]] inline void sharesGroup(Shares<Forward>& sh,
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
[[gnu::target("avx2,avx512f,avx512bw,avx512vl"), gnu::always_inline]] inline void sharesGroupSix(Shares<Forward>& sh,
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
[[gnu::target("avx2,avx512f,avx512bw,avx512vl"), gnu::always_inline]] inline void sharesNext(Shares<Forward>& sh,
                                                                                             const SplitLine& sl) {
    if constexpr (W == 8) sharesGroupSix<Forward>(sh, sl);
    else sharesGroup<Forward>(sh, sl);
}

// The groups the chain left, then the pass's last below share and the dot
// counts.
template <bool Forward>
[[gnu::target("avx2,avx512f,avx512bw,avx512vl")]] void sharesEnd(Shares<Forward>& sh, const SplitLine& sl) {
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
[[gnu::target("avx2,avx512f,avx512bw,avx512vl"), gnu::always_inline]] inline __m128i fusedInput(const int16_t* entry,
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
[[gnu::target("avx2,avx512f,avx512bw,avx512vl"), gnu::always_inline]] inline __m128i fusedThreshold(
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
[[gnu::target("avx2,avx512f,avx512bw,avx512vl")]] inline void splitChain(const SplitLine& sl, ChainState& st,
                                                                          Shares<Forward>& sh, const uint8_t* d,
                                                                          const uint8_t* dAfter, LONG a, LONG b) {
    constexpr int step = Forward ? 1 : -1;
    const __m128i cnt1 = slotQ(d, kCnt1), cnt2 = slotQ(d, kCnt2), dotCarry = slotQ(d, kDotCarry);
    const __m128i alpha = slotQ(d, kAlpha), beta = slotQ(d, kBeta), dotOthers = slotQ(d, kDotOthers);
    const __mmask8 third = static_cast<__mmask8>(metaOf(d)[4]), fourth = static_cast<__mmask8>(metaOf(d)[5]);
    const __m128i pairSum = _mm_set_epi16(0, 0, 0, 0, 0, 0, 1, 1);
    __m128i c1 = st.c1, lowest = st.lowest;
    int countdown = st.countdown;
    int16_t* in = slotOf(sl.in, sl, a + step);
    int16_t* outC1 = slotOf(sl.c1, sl, a);
    int16_t* outDot = slotOf(sl.dot, sl, a);
    int16_t* outPost = slotOf(sl.post, sl, a);
    const __m128i post = slotQ(d, kPost);
    const LONG n = Forward ? b - a : a - b;
    // The next pixel's line error entry (pixel x reads entry x + 1), its
    // level input, and the random pattern of the run (four inks: the plain
    // one or the joint step's).
    const int16_t* entryAfter = sl.ln->errors + static_cast<ptrdiff_t>(a + step + 1) * W;
    const __m128i vin = slotQ(d, kVin), vinAfter = slotQ(dAfter, kVin), start = slotQ(d, kStart);
    const int16_t* pattern =
        W == 8 ? &sl.ln->tables->randSix[0][0]
               : reinterpret_cast<const int16_t*>(reinterpret_cast<const uint8_t*>(sl.ln->tables->randPlain) +
                                                  metaOf(d)[6]);
    const uint32_t steps = static_cast<uint32_t>(metaOf(d)[1]);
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
[[gnu::target("avx2,avx512f,avx512bw,avx512vl")]] inline void blackChain(const SplitLine& sl, ChainState& st,
                                                                          Shares<Forward>& sh, int32_t& carry,
                                                                          uint32_t& beyond, const uint8_t* d,
                                                                          LONG a, LONG b) {
    constexpr int step = Forward ? 1 : -1;
    const int32_t dotCarry = reinterpret_cast<const int16_t*>(d + kDotCarry * 16)[0];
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
[[gnu::target("avx2,avx512f,avx512bw,avx512vl")]] void splitPass(const SplitLine& sl) {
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
        const __m128i in = _mm_add_epi16(slotQ(ln.descriptors + r.descriptor, kVin),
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
        const bool three = metaOf(d)[5] == 0;
        if (W == 4 && metaOf(d)[0] == kJoint) {
            if (three) splitChain<Forward, kChainJointThree, W>(sl, st, sh, d, dAfter, a, b);
            else splitChain<Forward, kChainJoint, W>(sl, st, sh, d, dAfter, a, b);
        } else if (metaOf(d)[3]) {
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

#endif

template <int L, int Level>
bool convert(HalftoneModule* m, const BYTE* input, BYTE* output, LONG first, LONG count, uint8_t start,
             uint32_t* steps) {
    using Lay = Layout<L>;
    Scratch& s = tScratch;
    const LONG W = m->width;
    const LONG last = first + count - 1;
    // Module ink and output plane of each lane.
    static constexpr int kInk1[1] = {HT_BLACK}, kInk4[4] = {0, 1, 2, 3}, kInk6[6] = {0, 1, 2, 3, 4, 5};
    static constexpr int kOut1[1] = {0}, kOut4[4] = {0, 1, 2, 3}, kOut6[6] = {0, 1, 2, 5, 3, 4};
    const int* ink = L == 1 ? kInk1 : (L == 4 ? kInk4 : kInk6);
    const int* outPlane = L == 1 ? kOut1 : (L == 4 ? kOut4 : kOut6);
    const ULONG planeBytes = static_cast<ULONG>(W) / 8 * static_cast<ULONG>(m->levels);
    std::memset(output, 0, static_cast<size_t>(L) * planeBytes);

    buildDescriptors<L, Level == 2>(s, input, W, first, last);
    const size_t entries = static_cast<size_t>(W) + 16;  // room beyond the last for vector loads
    if (s.errors.size() * 8 < entries * Lay::kEntry) s.errors.assign((entries * Lay::kEntry + 7) / 8, Block{});
    gatherErrors<L, Level == 2>(s, m, ink, first, last + 2);

    Line ln{};
    ln.tables = &tables();
    ln.runs = s.runs.data();
    ln.runCount = s.runCount;
    ln.descriptors = reinterpret_cast<const uint8_t*>(s.descriptors.data());
    ln.errors = reinterpret_cast<int16_t*>(s.errors.data());
    ln.first = first;
    ln.last = last;
    ln.rnd = start;
    for (int i = 0; i < L; ++i) ln.plane[i] = output + static_cast<size_t>(outPlane[i]) * planeBytes;
    alignas(16) int16_t carry[8] = {};
    for (int i = 0; i < L; ++i) carry[i] = m->carry[ink[i]];
    ln.carry = _mm_load_si128(reinterpret_cast<const __m128i*>(carry));
    ln.lowest = _mm_set1_epi16(kNever);

#if defined(__x86_64__) && defined(__GNUC__)
    if constexpr (Level == 2) {
        constexpr int W = L == 6 ? 8 : 4;
        SplitLine sl;
        sl.planes = L;
        sl.width = W;
        splitPrepare(sl, ln);
        splitPass<true, W>(sl);
        fold<L>(ln, first + 1, first);
        splitPass<false, W>(sl);
        fold<L>(ln, last + 1, last + 2);
    } else
#endif
    {
        runPass<L, true, L == 4>(ln);
        fold<L>(ln, first + 1, first);
        runPass<L, false, L == 4>(ln);
        fold<L>(ln, last + 1, last + 2);
    }

    // A joint magenta dot from a carry below -28688 would wrap in the
    // plain arithmetic before the shares: leave such a line to it.
    alignas(16) int16_t lowest[8];
    _mm_store_si128(reinterpret_cast<__m128i*>(lowest), ln.lowest);
    for (int i = 0; i < L; ++i)
        if (lowest[i] < -28688) return false;
    if (ln.beyond) return false;

    scatterErrors<L, Level == 2>(s, m, ink, first, last + 2);
    _mm_store_si128(reinterpret_cast<__m128i*>(carry), ln.carry);
    for (int i = 0; i < L; ++i) {
        m->carry[ink[i]] = carry[i];
        m->dotCount[ink[i]] += ln.dots[i];
    }
    *steps += ln.rnd - start;
    return true;
}

// The same converters compiled for the processor's wider instruction sets
// (three-operand forms, and with AVX-512 sixteen more registers), chosen at
// run time; everything is inlined into each entry.
template <int L>
[[gnu::flatten]] bool convertBaseline(HalftoneModule* m, const BYTE* input, BYTE* output, LONG first, LONG count,
                                      uint8_t start, uint32_t* steps) {
    return convert<L, 0>(m, input, output, first, count, start, steps);
}
#if defined(__x86_64__) && defined(__GNUC__)
template <int L>
[[gnu::flatten, gnu::target("avx2")]] bool convertAvx2(HalftoneModule* m, const BYTE* input, BYTE* output,
                                                        LONG first, LONG count, uint8_t start, uint32_t* steps) {
    return convert<L, 1>(m, input, output, first, count, start, steps);
}
template <int L>
[[gnu::flatten, gnu::target("avx2,avx512f,avx512bw,avx512vl")]] bool convertAvx512(
    HalftoneModule* m, const BYTE* input, BYTE* output, LONG first, LONG count, uint8_t start, uint32_t* steps) {
    return convert<L, 2>(m, input, output, first, count, start, steps);
}
int supportedLevel() {
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vl")) return 2;
    if (__builtin_cpu_supports("avx2")) return 1;
    return 0;
}
#else
int supportedLevel() { return 0; }
#endif

const int kSupported = supportedLevel();
int gLevel = kSupported;

template <int L>
bool convertAt(int level, HalftoneModule* m, const BYTE* input, BYTE* output, LONG first, LONG count, uint8_t start,
               uint32_t* steps) {
#if defined(__x86_64__) && defined(__GNUC__)
    if (level >= 2) return convertAvx512<L>(m, input, output, first, count, start, steps);
    if (level == 1) return convertAvx2<L>(m, input, output, first, count, start, steps);
#endif
    (void)level;
    return convertBaseline<L>(m, input, output, first, count, start, steps);
}

}  // namespace

bool enhancedLanesAvailable() { return true; }

int enhancedLanesLevels() { return kSupported + 1; }

int setEnhancedLanesLevel(int level) {
    const int was = gLevel;
    gLevel = level < 0 ? 0 : (level > kSupported ? kSupported : level);
    return was;
}

bool enhancedLanesConvert(HalftoneModule* m, const BYTE* input, BYTE* output, LONG first, LONG count, uint8_t start,
                          uint32_t* steps) {
    const int level = gLevel;
    switch (m->inkSet) {
        case 0: return convertAt<1>(level, m, input, output, first, count, start, steps);
        case 2: return convertAt<4>(level, m, input, output, first, count, start, steps);
        case 3: return convertAt<6>(level, m, input, output, first, count, start, steps);
        default: return false;
    }
}

#else

bool enhancedLanesAvailable() { return false; }

int enhancedLanesLevels() { return 0; }

int setEnhancedLanesLevel(int) { return 0; }

bool enhancedLanesConvert(HalftoneModule*, const BYTE*, BYTE*, LONG, LONG, uint8_t, uint32_t*) { return false; }

#endif
