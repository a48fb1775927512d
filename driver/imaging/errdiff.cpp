// Error-diffusion halftoner for print modes 2 to 4.
#include <algorithm>
#include <array>
#include <cstring>
#include <cstdint>
#include <utility>

#include "driver/imaging/errdiff.h"
#include "driver/imaging/halftone.h"
#include "driver/imaging/pixelrow.h"
#include "driver/imaging/transpose.h"
#include "platform/base/cpu.h"

#if defined(__SSE2__)
#include <tmmintrin.h>
#endif

namespace {

// Weight set of each level (A = 0 ... L = 11); v and 255 - v share one.
struct SetTable {
    uint8_t set[256];
    SetTable() {
        struct Range {
            int lo, hi, set;
        };
        static const Range kRanges[] = {
            {0, 1, 0},     {254, 255, 0}, {2, 4, 1},     {251, 253, 1}, {5, 11, 2},    {244, 250, 2},
            {12, 14, 3},   {241, 243, 3}, {15, 24, 4},   {231, 240, 4}, {25, 29, 5},   {86, 86, 5},
            {113, 116, 5}, {139, 142, 5}, {169, 169, 5}, {226, 230, 5}, {30, 32, 6},   {223, 225, 6},
            {33, 44, 7},   {61, 62, 7},   {73, 73, 7},   {182, 182, 7}, {193, 194, 7}, {211, 222, 7},
            {45, 60, 8},   {74, 84, 8},   {123, 132, 8}, {171, 181, 8}, {195, 210, 8}, {63, 72, 9},
            {183, 192, 9}, {85, 85, 10},  {117, 122, 10}, {133, 138, 10}, {170, 170, 10}, {87, 112, 11},
            {143, 168, 11}};
        for (int i = 0; i < 256; ++i) set[i] = 0xFF;
        for (const Range& r : kRanges)
            for (int v = r.lo; v <= r.hi; ++v) set[v] = static_cast<uint8_t>(r.set);
    }
};
const SetTable kSets;

// Error entries saturate at the 16-bit limits instead of wrapping: a
// wrapped entry flips sign and prints a burst of dots (or a gap) where a
// later, wider line reaches it.
// (An entry seldom reaches the limits, so the test is a branch the
// processor predicts; it costs less than clamping every value.)
inline int16_t sat16(int32_t v) {
    if (__builtin_expect(v != static_cast<int16_t>(v), 0)) return static_cast<int16_t>(v > 0 ? 32767 : -32768);
    return static_cast<int16_t>(v);
}
inline void addTo(int16_t* run, LONG i, int32_t share) { run[i] = sat16(run[i] + share); }

}  // namespace

int errorWeightSet(int level) { return kSets.set[level & 255]; }

namespace {

// The shares of each weight set as counts of the error's quarter (q2),
// eighth (q3) and sixteenth (q4): below and behind are sums of them, and
// ahead is the error less its own sum. Ahead is not always the error less
// the other two shares (sets E, H, I and J lose or gain a little under
// rounding); the counts keep that exactly.
struct Shares {
    int8_t below[3], behind[3], aheadLess[3];
};
constexpr Shares kSharesOfSet[12] = {
    {{0, 1, 0}, {0, 1, 0}, {0, 2, 0}},  // A
    {{0, 1, 0}, {0, 1, 1}, {0, 2, 1}},  // B
    {{0, 1, 0}, {1, 0, 0}, {1, 1, 0}},  // C
    {{0, 1, 0}, {1, 0, 1}, {1, 1, 1}},  // D
    {{0, 1, 1}, {1, 0, 1}, {2, 0, 0}},  // E
    {{1, 0, 0}, {1, 0, 1}, {2, 0, 1}},  // F
    {{1, 0, 0}, {1, 1, 0}, {2, 1, 0}},  // G
    {{0, 1, 1}, {1, 1, 0}, {2, 0, 1}},  // H
    {{0, 1, 1}, {1, 1, 1}, {2, 1, 0}},  // I
    {{0, 1, 0}, {1, 1, 0}, {2, 0, 0}},  // J
    {{1, 0, 1}, {1, 0, 1}, {2, 0, 2}},  // K
    {{1, 0, 0}, {1, 0, 0}, {2, 0, 0}},  // L (and any level without a set)
};

// The shares by level, so the hot loop takes them with one lookup and no
// branch on the set.
struct SharesByLevel {
    Shares of[256];
    SharesByLevel() {
        for (int v = 0; v < 256; ++v) {
            int set = kSets.set[v];
            of[v] = kSharesOfSet[set < 12 ? set : 11];
        }
    }
};
const SharesByLevel kShares;

struct Split {
    int32_t below, behind, ahead;
};

[[gnu::always_inline]] inline Split splitError(int32_t a, int level) {
    const Shares& s = kShares.of[level & 255];
    const int32_t q2 = a >> 2, q3 = a >> 3, q4 = a >> 4;
    return Split{s.below[0] * q2 + s.below[1] * q3 + s.below[2] * q4,
                 s.behind[0] * q2 + s.behind[1] * q3 + s.behind[2] * q4,
                 a - (s.aheadLess[0] * q2 + s.aheadLess[1] * q3 + s.aheadLess[2] * q4)};
}

// The ink value printed at a level with the error e gathered for it: the
// dot, half of it (two bits per pixel only) or nothing. Written with masks
// rather than conditions: the decisions follow the error and are as good
// as random, so branches on them would mostly be mispredicted.
template <int Mode>
inline int32_t inkOut(int level, int32_t e, int threshold, int dot) {
    const int32_t inked = -static_cast<int32_t>(level != 0);
    const int32_t full = -static_cast<int32_t>(e > threshold);
    if constexpr (Mode == 1) {
        return dot & full & inked;
    } else {
        const int32_t half = -static_cast<int32_t>(e > threshold - 2048) & ~full;
        return ((dot & full) | ((dot >> 1) & half)) & inked;
    }
}

// 0 no dot, 1 a dot (the small one with two bits per pixel), 2 the full
// dot with two bits per pixel.
template <int Mode>
inline int resultOf(int32_t o, int dot) {
    if constexpr (Mode == 1) return o != 0 ? 1 : 0;
    return (2 * (o == dot)) | ((o != 0) & (o != dot));
}

// One ink decision at an end pixel of the line (a neighbour missing) and
// the spreading of what is left; the same steps as applyColor. (A left-over
// of 0 spreads nothing: the entry becomes 0 and the neighbours stay as
// they are.)
template <bool Forward, int Mode>
[[gnu::always_inline]] inline int edgeStep(int level, LONG p, LONG width, int16_t* run, int threshold, int dot) {
    int32_t e = run[p] + 16 * level;
    const int32_t o = inkOut<Mode>(level, e, threshold, dot);
    e -= 16 * o;
    spreadError(sat16(e), level, ErrWalk{p, width, Forward}, run);
    return resultOf<Mode>(o, dot);
}

}  // namespace

void spreadError(int16_t error, int level, const ErrWalk& w, int16_t* run) {
    const Split s = splitError(error, level);
    const LONG p = w.p;
    const LONG prev = w.forward ? p - 1 : p + 1;
    const LONG next = w.forward ? p + 1 : p - 1;
    run[p] = sat16(s.below);
    if (prev >= 0 && prev < w.width)
        addTo(run, prev, s.behind);
    else
        addTo(run, p, s.behind);
    if (next >= 0 && next < w.width)
        addTo(run, next, s.ahead);
    else
        addTo(run, p, s.ahead);
}

int applyColor(int level, const ErrWalk& w, int16_t* run, int threshold, int dot, int mode) {
    int32_t e = run[w.p] + 16 * level;
    const int32_t o = mode == 1 ? inkOut<1>(level, e, threshold, dot) : inkOut<2>(level, e, threshold, dot);
    e -= 16 * o;
    int16_t left = sat16(e);
    if (left == 0)
        run[w.p] = 0;
    else
        spreadError(left, level, w, run);
    return mode == 1 ? resultOf<1>(o, dot) : resultOf<2>(o, dot);
}

namespace {

// One ink's walk along the interior of a line (pixels whose neighbours on
// both sides are on the line). The ahead share of a pixel and the entry
// below it stay in registers until the next pixel has added its own
// shares, so the walk never reads back an entry it has just stored: every
// pixel would otherwise wait for the store of the one before it. The
// entries come out as applyColor leaves them.
struct InkWalk {
    int16_t* run;
    int32_t ahead;  // share for the next pixel's entry, not yet added
    int16_t below;  // the previous pixel's entry, waiting for this pixel's behind share
};

template <bool Forward>
[[gnu::always_inline]] inline void beginInterior(InkWalk& w, LONG p) {
    w.ahead = 0;
    w.below = w.run[Forward ? p - 1 : p + 1];
}

template <bool Forward>
[[gnu::always_inline]] inline void endInterior(InkWalk& w, LONG p) {
    w.run[p] = w.below;
    addTo(w.run, Forward ? p + 1 : p - 1, w.ahead);
}

// Dot value and result of each decision grade of an ink (0 none, 1 the
// half dot or the one-bit dot, 2 the full dot of two bits per pixel),
// worked out once per line so that a pixel's decision is two comparisons
// and two lookups.
struct Grades {
    int32_t out[3];
    int result[3];
};

template <int Mode>
Grades gradesOf(int dot) {
    Grades g{};
    const int32_t outs[3] = {0, Mode == 1 ? dot : dot >> 1, dot};
    for (int i = 0; i < 3; ++i) {
        g.out[i] = outs[i];
        g.result[i] = resultOf<Mode>(outs[i], dot);
    }
    return g;
}

// Grade of a decision: the comparisons of inkOut counted (in two-bit mode
// e above the threshold is also above threshold - 2048), none at level 0.
template <int Mode>
[[gnu::always_inline]] inline int gradeOf(int level, int32_t e, int threshold) {
    int g = Mode == 1 ? 2 * (e > threshold) : (e > threshold) + (e > threshold - 2048);
    return level != 0 ? g : 0;
}

template <bool Forward, int Mode>
[[gnu::always_inline]] inline int interiorStep(InkWalk& w, int level, LONG p, int threshold, const Grades& grades) {
    int32_t e = sat16(w.run[p] + w.ahead) + 16 * level;
    const int g = gradeOf<Mode>(level, e, threshold);
    e -= 16 * grades.out[g];
    const Split s = splitError(sat16(e), level);
    w.run[Forward ? p - 1 : p + 1] = sat16(w.below + s.behind);
    w.below = sat16(s.below);
    w.ahead = s.ahead;
    return grades.result[g];
}

// One ink of a line: its error run, its planes, its levels in the chunk
// being walked and its dot value.
struct InkLine {
    int16_t* run;
    BYTE* plane;   // the ink's dots (cyan, magenta, yellow: result 1)
    BYTE* plane2;  // cyan, magenta, yellow: the large dots (result 2); may be null
    bool split;    // results 1 and 2 go to plane and plane2 (else both to plane)
    int row;       // the ink's row of chunk levels (the colour pixel's ink order)
    int dot;
    const BYTE* levels = nullptr;  // the ink's levels in the chunk being walked
    Grades grades{};
};

// Result r of a pixel into the ink's byte accumulator: bits 0-7 hold the
// result-1 dots of the byte, bits 8-15 the result-2 dots (r = 0 adds
// nothing), so one register per ink collects both planes without a branch.
inline uint32_t resultBits(uint32_t mask, int r) { return (mask << (8 * r)) >> 8; }

// Completed plane bytes are stored only when they hold a dot.
inline void putByte(BYTE* plane, uint32_t bits, LONG x) {
    if (bits && plane) plane[x / 8] = static_cast<BYTE>(bits);
}
inline void storeBits(const InkLine& k, uint32_t& acc, LONG x) {
    if (k.split) {
        putByte(k.plane, acc & 0xFF, x);
        putByte(k.plane2, acc >> 8, x);
    } else {
        putByte(k.plane, (acc | (acc >> 8)) & 0xFF, x);
    }
    acc = 0;
}

// The walk state that carries from one chunk of a line to the next.
template <size_t N>
struct LineState {
    InkWalk walk[N];
    uint32_t acc[N];
    bool interior;
};

// Walks the inks I... over the pixels from..to (in walking order) of a
// chunk whose levels start at pixel lo. The inks go side by side, pixel by
// pixel: each ink's error walk is a chain of dependent steps, and walking
// several at once lets the processor overlap them. The pack expands each
// step once per ink, so every ink's state stays in its own registers.
template <bool Forward, int Mode, size_t... I>
[[gnu::flatten]] void walkChunk(const InkLine* ink, LineState<sizeof...(I)>& st, std::index_sequence<I...>, LONG lo,
                                LONG from, LONG to, LONG stop, LONG width, int threshold) {
    constexpr LONG step = Forward ? 1 : -1;
    InkWalk w[] = {st.walk[I]...};
    uint32_t acc[] = {st.acc[I]...};
    bool interior = st.interior;
    for (LONG x = from;; x += step) {
        const uint32_t mask = 0x80u >> (x & 7);
        if (x > 0 && x < width - 1) {
            if (!interior) (beginInterior<Forward>(w[I], x), ...);
            interior = true;
            ((acc[I] |= resultBits(
                  mask, interiorStep<Forward, Mode>(w[I], ink[I].levels[x - lo], x, threshold, ink[I].grades))),
             ...);
        } else {
            if (interior) (endInterior<Forward>(w[I], x - step), ...);
            interior = false;
            ((acc[I] |= resultBits(
                  mask, edgeStep<Forward, Mode>(ink[I].levels[x - lo], x, width, w[I].run, threshold, ink[I].dot))),
             ...);
        }
        if ((Forward ? (x & 7) == 7 : (x & 7) == 0) || x == stop) (storeBits(ink[I], acc[I], x), ...);
        if (x == to) break;
    }
    if (to == stop && interior) {
        (endInterior<Forward>(w[I], stop), ...);
        interior = false;
    }
    ((st.walk[I] = w[I]), ...);
    ((st.acc[I] = acc[I]), ...);
    st.interior = interior;
}

// One line in one direction and bit depth, for the N inks of the
// configuration. The colour function runs once per pixel, in walking
// order, a run of pixels at a time; then the inks walk the run.
template <bool Forward, int Mode, size_t N>
void errDiffLine(const HalftoneLine& h, const std::array<InkLine, N>& inks, const ErrDiffValues& values) {
    PixelRow row = pixelRow(h.toneTable, h.identityTone, h.colorFunction, h.pixel);
    const LONG start = Forward ? h.first : h.last;
    const LONG stop = Forward ? h.last : h.first;
    constexpr LONG step = Forward ? 1 : -1;
    // Levels of the run by ink, in the order of the colour pixel's inks.
    BYTE levels[6][kLevelRun];
    InkLine ink[N];
    LineState<N> st{};
    for (size_t i = 0; i < N; ++i) {
        ink[i] = inks[i];
        st.walk[i].run = ink[i].run;
    }
    for (size_t i = 0; i < N; ++i) {
        ink[i].levels = levels[ink[i].row];
        ink[i].grades = gradesOf<Mode>(ink[i].dot);
    }
    forEachLevelRun(row, h.line, start, stop, step, [&](LONG from, LONG n, const InkLevels* walked) {
        // The run from..to in walking order, its levels indexed from lo.
        const LONG to = from + step * (n - 1);
        const LONG lo = Forward ? from : to;
        for (LONG j = 0; j < n; ++j) {
            const LONG i = Forward ? j : n - 1 - j;
            for (int k = 0; k < 6; ++k) levels[k][i] = walked[j][k];
        }
        walkChunk<Forward, Mode>(ink, st, std::make_index_sequence<N>{}, lo, from, to, stop, h.width, values.threshold);
    });
}

#if defined(__SSE2__)
// The lane walk. Each ink of a pixel is one 16-bit lane of a vector (lane
// = the ink's row in the colour pixel), so the step of all the inks is one
// chain of vector operations instead of one chain per ink. The entries
// saturate exactly as in the scalar walk: every sum the scalar walk
// saturates is a saturating 16-bit addition here, and every other value is
// known to fit 16 bits for the values lanesFit accepts.
//
// The shares come from a per-level record of 16-bit fields: below is q2
// or q3 (exactly one of them) plus perhaps q4, behind any sum of q2, q3 and
// q4 (masks: all ones where the share takes that part), and ahead the
// error less below and behind and, for sets E, H, I and J, a correction of
// bit 2 (q2 - 2 q3, set E, H, I, J) and bit 3 (q3 - 2 q4, set E, I) of the
// error: the lowest bits of q2 and q3, taken by fields of 1 or 0. A
// colour's eight records, one per lane, transposed give each field for all
// lanes.
struct LaneShares {
    enum Field { kBelowQ2 = 0, kBelowQ4, kBehindQ2, kBehindQ3, kBehindQ4, kAheadBit2, kAheadBit3, kUnused };
    alignas(16) int16_t of[256][8];
    LaneShares() {
        for (int v = 0; v < 256; ++v) {
            const Shares& s = kShares.of[v];
            int16_t* f = of[v];
            f[kBelowQ2] = static_cast<int16_t>(-s.below[0]);
            f[kBelowQ4] = static_cast<int16_t>(-s.below[2]);
            f[kBehindQ2] = static_cast<int16_t>(-s.behind[0]);
            f[kBehindQ3] = static_cast<int16_t>(-s.behind[1]);
            f[kBehindQ4] = static_cast<int16_t>(-s.behind[2]);
            f[kAheadBit2] = static_cast<int16_t>(aheadBit(s, 2));
            f[kAheadBit3] = static_cast<int16_t>(aheadBit(s, 3));
            f[kUnused] = 0;
        }
    }
    // Whether a set's ahead takes the correction of bit 2 or bit 3.
    static constexpr int aheadBit(const Shares& s, int bit) {
        return bit == 2 ? s.aheadLess[0] - s.below[0] - s.behind[0] : -(s.aheadLess[2] - s.below[2] - s.behind[2]) / 2;
    }
};
// Every level's shares are one of the weight sets, so the records hold
// them when every set's counts fit: below exactly one of q2 and q3 and at
// most one q4, behind at most one of each, and ahead's counts those of
// below and behind but for the corrections, each taken or not: bit 2 adds
// (1, -2, 0) to the counts of q2, q3 and q4, bit 3 (0, 1, -2).
constexpr bool recordsHoldEverySet() {
    for (const Shares& s : kSharesOfSet) {
        if (s.below[0] + s.below[1] != 1 || s.below[0] < 0 || s.below[1] < 0 || s.below[2] < 0 || s.below[2] > 1)
            return false;
        for (int i = 0; i < 3; ++i)
            if (s.behind[i] < 0 || s.behind[i] > 1) return false;
        const int b2 = LaneShares::aheadBit(s, 2), b3 = LaneShares::aheadBit(s, 3);
        if (b2 < 0 || b2 > 1 || b3 < 0 || b3 > 1) return false;
        const int correction[3] = {b2, b3 - 2 * b2, -2 * b3};
        for (int i = 0; i < 3; ++i)
            if (s.aheadLess[i] != s.below[i] + s.behind[i] + correction[i]) return false;
    }
    return true;
}
static_assert(recordsHoldEverySet(), "a weight set the lane records cannot hold");
const LaneShares kLaneShares;

// The same fields by weight set, for processors with a byte shuffle
// (SSSE3, in the SSE4.1 and AVX2 walks): a level's set (L for a level
// without one, as kShares takes it) is its code, and each field is a
// 16-byte table the codes of a colour's lanes look up, so that a colour's
// fields take one shuffle each instead of a transposition of records.
// A mask field's table holds the mask byte, looked up by (code, code) in
// each lane; a bit field's holds 1 or 0, looked up by (code, 15) (byte 15
// of every table is 0).
struct SetCodes {
    uint8_t of[256];
    SetCodes() {
        for (int v = 0; v < 256; ++v) of[v] = static_cast<uint8_t>(kSets.set[v] < 12 ? kSets.set[v] : 11);
    }
};
const SetCodes kSetCodes;

struct FieldTables {
    alignas(16) uint8_t of[8][16];
    FieldTables() {
        std::memset(of, 0, sizeof of);
        for (int set = 0; set < 12; ++set) {
            const Shares& s = kSharesOfSet[set];
            using F = LaneShares::Field;
            auto mask = [](int count) { return static_cast<uint8_t>(count ? 0xFF : 0); };
            of[F::kBelowQ2][set] = mask(s.below[0]);
            of[F::kBelowQ4][set] = mask(s.below[2]);
            of[F::kBehindQ2][set] = mask(s.behind[0]);
            of[F::kBehindQ3][set] = mask(s.behind[1]);
            of[F::kBehindQ4][set] = mask(s.behind[2]);
            of[F::kAheadBit2][set] = static_cast<uint8_t>(LaneShares::aheadBit(s, 2));
            of[F::kAheadBit3][set] = static_cast<uint8_t>(LaneShares::aheadBit(s, 3));
        }
    }
};
const FieldTables kFieldTables;

// The values the lane arithmetic holds exactly: thresholds whose
// comparisons against e - 16 level fit 16 bits, and dot values whose
// results follow the grade (none, the half or one-bit dot, the full dot)
// and whose 16-fold value fits 16 bits.
template <int Mode, size_t N>
bool lanesFit(const std::array<InkLine, N>& inks, const ErrDiffValues& v) {
    if (v.threshold > 32767 || v.threshold - 2048 - 16 * 255 < -32768) return false;
    for (const InkLine& k : inks)
        if (!k.run || k.dot < Mode || k.dot > 2047 || k.row < 0 || k.row > 5) return false;
    return true;
}

constexpr LONG kLaneChunk = 128;  // pixels per chunk, a multiple of 8

// putByte without a branch on the dots (they are as good as random): a
// byte without a dot is written back as it was.
inline void keepOrPut(BYTE* plane, uint32_t bits, LONG x) {
    if (!plane) return;
    BYTE& b = plane[x / 8];
    b = bits ? static_cast<BYTE>(bits) : b;
}

// Lanes of a where the mask m is set, else of b. Written as a vector
// condition, it is a blend instruction where the processor has one (see
// lanesLineBlend) and three logic operations elsewhere.
typedef int16_t LaneVector __attribute__((vector_size(16)));
[[gnu::always_inline]] inline __m128i select(__m128i m, __m128i a, __m128i b) {
    return reinterpret_cast<__m128i>(reinterpret_cast<LaneVector>(m) ? reinterpret_cast<LaneVector>(a)
                                                                     : reinterpret_cast<LaneVector>(b));
}

// Bytes of table by the low four bits of each byte of index: a byte
// shuffle where the processor has one (the SSE4.1 and AVX2 walks use it).
[[gnu::target("ssse3")]] inline __m128i lookUp(__m128i table, __m128i index) {
    return _mm_shuffle_epi8(table, _mm_and_si128(index, _mm_set1_epi8(15)));
}

inline __m128i load(const void* p) { return _mm_load_si128(static_cast<const __m128i*>(p)); }
inline __m128i loadu(const void* p) { return _mm_loadu_si128(static_cast<const __m128i*>(p)); }
inline void store(void* p, __m128i v) { _mm_store_si128(static_cast<__m128i*>(p), v); }
inline void storeu(void* p, __m128i v) { _mm_storeu_si128(static_cast<__m128i*>(p), v); }

// The values of one colour along a line, in lanes: everything a pixel's
// step needs besides its error entry. Worked out in the walk wherever the
// levels change, as the colour function is called.
struct LaneColour {
    __m128i level16;    // 16 times the level
    __m128i halfStep;   // 16 times (the level less the half dot)
    __m128i fullStep;   // 16 times (the level less the full dot)
    __m128i over;       // the full dot's comparison (32767 at level 0: never)
    __m128i overHalf;   // the half dot's comparison (two bits per pixel)
    __m128i share[8];   // the share fields (LaneShares::Field) of each lane's level
};

// Codes: the share fields by the lanes' set codes (codes: byte i lane i's),
// else by a transposition of the levels' records.
template <bool Codes>
[[gnu::always_inline]] inline void laneColour(LaneColour& c, const BYTE level[8], uint64_t codes, __m128i threshold,
                                              __m128i halfThreshold, __m128i smallDot, __m128i restDot) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i lv = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(level)), zero);
    c.level16 = _mm_slli_epi16(lv, 4);
    c.halfStep = _mm_sub_epi16(c.level16, smallDot);
    c.fullStep = _mm_sub_epi16(c.halfStep, restDot);
    // At level 0 the comparisons are with 32767 (never exceeded), else
    // with the threshold less 16 times the level: the larger of the
    // difference and 32767 at level 0, -32768 at other levels.
    const __m128i never = _mm_xor_si128(_mm_cmpeq_epi16(lv, zero), _mm_set1_epi16(-32768));
    c.over = _mm_max_epi16(_mm_subs_epi16(threshold, c.level16), never);
    c.overHalf = _mm_max_epi16(_mm_subs_epi16(halfThreshold, c.level16), never);
    if constexpr (Codes) {
        // The lanes' set codes, as FieldTables looks them up.
        const __m128i s = _mm_set_epi64x(0, static_cast<long long>(codes));
        const __m128i masks = _mm_unpacklo_epi8(s, s), bits = _mm_unpacklo_epi8(s, _mm_set1_epi8(15));
        using F = LaneShares::Field;
#pragma GCC unroll 7
        for (int k = 0; k < F::kUnused; ++k)
            c.share[k] = lookUp(load(kFieldTables.of[k]), k >= F::kAheadBit2 ? bits : masks);
    } else {
        (void)codes;
#pragma GCC unroll 8
        for (int k = 0; k < 8; ++k) c.share[k] = load(kLaneShares.of[level[k]]);
        transpose8(c.share);
    }
}

// One chunk of a line: the ink levels of its pixels in walking order; the
// error entries of its pixels and of one neighbour on each side, lanes side
// by side; and the pixels' results by plane byte: in each byte group slot
// 7 - (x & 7), low byte the lanes with a dot, high byte the lanes with the
// full dot of two bits per pixel.
struct LaneChunk {
    alignas(16) InkLevels level[kLaneChunk];
    alignas(16) int16_t run[kLaneChunk + 2][8];
    alignas(16) uint16_t result[kLaneChunk / 8][8];
};

// The inks' runs by lane (null for lanes without an ink).
struct LaneRuns {
    int16_t* lane[8] = {};
    template <size_t N>
    explicit LaneRuns(const std::array<InkLine, N>& inks) {
        for (const InkLine& k : inks) lane[k.row] = k.run;
    }
};

// The entries x0..x1 of the inks' runs into chunk entries from base on
// (lanes without an ink are left as they are), and back.
inline void gatherRuns(const LaneRuns& r, LaneChunk& c, LONG base, LONG x0, LONG x1) {
    LONG x = x0;
    for (; x + 7 <= x1; x += 8) {
        __m128i v[8];
#pragma GCC unroll 8
        for (int j = 0; j < 8; ++j) v[j] = r.lane[j] ? loadu(r.lane[j] + x) : _mm_setzero_si128();
        transpose8(v);
#pragma GCC unroll 8
        for (int i = 0; i < 8; ++i) store(c.run[x - base + i], v[i]);
    }
    for (; x <= x1; ++x)
        for (int j = 0; j < 8; ++j)
            if (r.lane[j]) c.run[x - base][j] = r.lane[j][x];
}
inline void scatterRuns(const LaneRuns& r, const LaneChunk& c, LONG base, LONG x0, LONG x1) {
    LONG x = x0;
    for (; x + 7 <= x1; x += 8) {
        __m128i v[8];
#pragma GCC unroll 8
        for (int i = 0; i < 8; ++i) v[i] = load(c.run[x - base + i]);
        transpose8(v);
#pragma GCC unroll 8
        for (int j = 0; j < 8; ++j)
            if (r.lane[j]) storeu(r.lane[j] + x, v[j]);
    }
    for (; x <= x1; ++x)
        for (int j = 0; j < 8; ++j)
            if (r.lane[j]) r.lane[j][x] = c.run[x - base][j];
}

template <bool Forward, int Mode, bool Codes, size_t N>
[[gnu::always_inline]] inline void lanesLine(const HalftoneLine& h, const std::array<InkLine, N>& inks,
                                             const ErrDiffValues& values) {
    PixelRow row = pixelRow(h.toneTable, h.identityTone, h.colorFunction, h.pixel);
    const LONG start = Forward ? h.first : h.last;
    const LONG stop = Forward ? h.last : h.first;
    const LONG width = h.width;
    constexpr LONG step = Forward ? 1 : -1;
    auto interiorPixel = [width](LONG x) { return x > 0 && x < width - 1; };

    // Per-lane values: 16 times the half dot (two bits) or the dot (one
    // bit), and 16 times the rest of the full dot (two bits).
    alignas(16) int16_t small[8] = {}, rest[8] = {};
    for (const InkLine& k : inks) {
        small[k.row] = static_cast<int16_t>(16 * (Mode == 1 ? k.dot : k.dot >> 1));
        rest[k.row] = static_cast<int16_t>(Mode == 1 ? 0 : 16 * (k.dot - (k.dot >> 1)));
    }
    const __m128i zero = _mm_setzero_si128();
    const __m128i smallDot = load(small), restDot = load(rest);
    const __m128i threshold = _mm_set1_epi16(static_cast<int16_t>(values.threshold));
    const __m128i halfThreshold = _mm_set1_epi16(static_cast<int16_t>(values.threshold - 2048));

    const LaneRuns runs(inks);
    LaneChunk c;
    std::memset(c.run, 0, sizeof c.run);
    // Each ink's row, and its byte's place in a number of eight bytes (a
    // factor: a multiplication by it needs no shift count register).
    int inkRow[N];
    uint64_t inkPlace[N];
    for (size_t k = 0; k < N; ++k) inkRow[k] = inks[k].row, inkPlace[k] = uint64_t{1} << (8 * inks[k].row);

    __m128i ahead = zero, below = zero;  // the walk's pending shares, as in InkWalk
    bool interior = false;
    // The colour of the levels last seen (real levels never have byte 7
    // set, so the first pixel always makes its colour).
    LaneColour col{};
    uint64_t colourOf = ~uint64_t{0};
    for (LONG from = start;;) {
        // The chunk from..to in walking order, ending on a plane byte.
        const LONG to = Forward ? std::min(stop, (from & ~7) + kLaneChunk - 1)
                                : std::max(stop, (from | 7) - kLaneChunk + 1);
        const LONG lo = Forward ? from : to, hi = Forward ? to : from;
        const LONG n = hi - lo + 1;
        takeLevels(row, h.line, from, n, step, c.level);
        const LONG group0 = lo >> 3;
        const LONG groups = (hi >> 3) - group0 + 1;
        std::memset(c.result, 0, sizeof(c.result[0]) * static_cast<size_t>(groups));
        // result slot of pixel x: (x - 8 group0) ^ 7
        uint16_t* const slot = &c.result[0][0] - 8 * group0;

        auto edge = [&](LONG x) {
            uint16_t bits = 0;
            for (const InkLine& k : inks) {
                const int r = edgeStep<Forward, Mode>(c.level[Forward ? x - from : from - x][k.row], x, width, k.run,
                                                      values.threshold, k.dot);
                bits |= static_cast<uint16_t>(((r >= 1) << k.row) | ((r == 2) << (8 + k.row)));
            }
            slot[x ^ 7] = bits;
        };

        LONG x = from;
        bool done = false;
        if (!interiorPixel(x)) {
            edge(x);
            done = x == to;
            x += step;
        }
        if (!done && interiorPixel(x)) {
            // The interior part of the chunk: x..e in walking order.
            const LONG e = Forward ? std::min(to, width - 2) : std::max(to, LONG{1});
            const LONG a = Forward ? x : e, b = Forward ? e : x;  // x range
            const LONG base = a - 1;                              // entry of c.run[0]
            gatherRuns(runs, c, base, a - 1, b + 1);
            if (!interior) {
                ahead = zero;
                below = load(c.run[x - step - base]);
                interior = true;
            }
            int16_t (*const run)[8] = c.run - base;  // run[x] is the entry of pixel x
            const LONG first = Forward ? x - from : from - x, last = Forward ? e - from : from - e;  // walking indices
            for (LONG i = first; i <= last; ++i) {
                uint64_t now;
                std::memcpy(&now, c.level[i], 8);
                if (now != colourOf) {
                    // The lanes' set codes, byte by byte (in a register: a
                    // load of bytes just stored would wait for them).
                    uint64_t codes = 0;
                    if constexpr (Codes)
                        for (size_t k = 0; k < N; ++k) codes |= kSetCodes.of[c.level[i][inkRow[k]]] * inkPlace[k];
                    laneColour<Codes>(col, c.level[i], codes, threshold, halfThreshold, smallDot, restDot);
                    colourOf = now;
                }
                const LONG px = from + step * i;
                const __m128i e0 = _mm_adds_epi16(load(run[px]), ahead);
                // The error left by each decision, then the decision's.
                const __m128i full = _mm_cmpgt_epi16(e0, col.over);
                const __m128i noDot = _mm_adds_epi16(e0, col.level16), fullLeft = _mm_adds_epi16(e0, col.fullStep);
                __m128i err, dots;
                if constexpr (Mode == 1) {
                    err = select(full, fullLeft, noDot);
                    dots = _mm_packs_epi16(full, zero);
                } else {
                    const __m128i half = _mm_cmpgt_epi16(e0, col.overHalf);
                    err = select(full, fullLeft, select(half, _mm_adds_epi16(e0, col.halfStep), noDot));
                    dots = _mm_packs_epi16(half, full);
                }
                const __m128i q2 = _mm_srai_epi16(err, 2), q3 = _mm_srai_epi16(err, 3), q4 = _mm_srai_epi16(err, 4);
                const __m128i* f = col.share;
                using F = LaneShares::Field;
                const __m128i sBelow = _mm_add_epi16(select(f[F::kBelowQ2], q2, q3), _mm_and_si128(f[F::kBelowQ4], q4));
                const __m128i sBehind =
                    _mm_add_epi16(_mm_add_epi16(_mm_and_si128(f[F::kBehindQ2], q2), _mm_and_si128(f[F::kBehindQ3], q3)),
                                  _mm_and_si128(f[F::kBehindQ4], q4));
                store(run[px - step], _mm_adds_epi16(below, sBehind));
                below = sBelow;
                // The error less below, behind and the corrections (16-bit
                // sums wrap, but ahead itself fits).
                ahead = _mm_sub_epi16(
                    _mm_sub_epi16(err, _mm_add_epi16(sBelow, sBehind)),
                    _mm_add_epi16(_mm_and_si128(f[F::kAheadBit2], q2), _mm_and_si128(f[F::kAheadBit3], q3)));
                slot[px ^ 7] = static_cast<uint16_t>(_mm_movemask_epi8(dots));
            }
            if (e == stop || !interiorPixel(e + step)) {
                store(run[e], below);
                store(run[e + step], _mm_adds_epi16(load(run[e + step]), ahead));
                interior = false;
            }
            scatterRuns(runs, c, base, a - 1, b + 1);
            x = e + step;
            done = e == to;
        }
        if (!done) edge(x);

        // The chunk's plane bytes; bytes without a dot are left as they are.
        const __m128i lowByte = _mm_set1_epi16(0x00FF);
        for (LONG g = 0; g < groups; ++g) {
            const __m128i r = load(c.result[g]);
            const __m128i bytes = _mm_packus_epi16(_mm_and_si128(r, lowByte), _mm_srli_epi16(r, 8));
            const LONG at = (group0 + g) * 8;
            for (const InkLine& k : inks) {
                const int m = _mm_movemask_epi8(_mm_sll_epi16(bytes, _mm_cvtsi32_si128(7 - k.row)));
                const uint32_t dot = static_cast<uint32_t>(m) & 0xFF, large = static_cast<uint32_t>(m) >> 8;
                if (k.split) {
                    keepOrPut(k.plane, dot & ~large, at);
                    keepOrPut(k.plane2, large, at);
                } else {
                    keepOrPut(k.plane, dot, at);
                }
            }
        }
        if (to == stop) break;
        from = to + step;
    }
}

// The lane walk compiled three times: for the x86-64 baseline (SSE2); for
// processors with SSE4.1, whose blend takes the decision's error in one
// instruction (two fewer steps in each pixel's chain) and whose byte
// shuffle looks up a colour's share fields; and for processors with AVX2,
// whose three-operand forms need no copies of the registers they keep.
// (Each is a template of internal linkage with its target: nothing built
// for a wider set is shared with the baseline code.)
template <bool Forward, int Mode, size_t N>
void lanesLinePlain(const HalftoneLine& h, const std::array<InkLine, N>& inks, const ErrDiffValues& values) {
    lanesLine<Forward, Mode, false>(h, inks, values);
}
template <bool Forward, int Mode, size_t N>
[[gnu::target("sse4.1")]] void lanesLineBlend(const HalftoneLine& h, const std::array<InkLine, N>& inks,
                                              const ErrDiffValues& values) {
    lanesLine<Forward, Mode, true>(h, inks, values);
}
template <bool Forward, int Mode, size_t N>
[[gnu::target("avx2")]] void lanesLineAvx2(const HalftoneLine& h, const std::array<InkLine, N>& inks,
                                           const ErrDiffValues& values) {
    lanesLine<Forward, Mode, true>(h, inks, values);
}

#endif  // __SSE2__

template <bool Forward, int Mode>
void errDiffLine(const HalftoneLine& h, int16_t* const runs[6], const ErrDiffValues& values, ErrDiffPath path) {
    const InkPlanes& pl = h.planes;
    // Inks in walking order: light cyan, light magenta, cyan, magenta,
    // yellow, black; rows in the order of the colour pixel's inks.
    const InkLine lc{runs[PLANE_LIGHT_CYAN], pl.plane[PLANE_LIGHT_CYAN], nullptr, false, 4, values.blackDot};
    const InkLine lm{runs[PLANE_LIGHT_MAGENTA], pl.plane[PLANE_LIGHT_MAGENTA], nullptr, false, 5, values.blackDot};
    const InkLine c{runs[PLANE_CYAN], pl.plane[PLANE_CYAN], pl.plane[PLANE_CYAN2], true, 0, values.colourDot};
    const InkLine m{runs[PLANE_MAGENTA], pl.plane[PLANE_MAGENTA], pl.plane[PLANE_MAGENTA2], true, 1, values.colourDot};
    const InkLine y{runs[PLANE_YELLOW], pl.plane[PLANE_YELLOW], pl.plane[PLANE_YELLOW2], true, 2, values.colourDot};
    const InkLine k{runs[PLANE_BLACK], pl.plane[PLANE_BLACK], nullptr, false, 3, values.blackDot};
    auto walk = [&](const auto& inks) {
#if defined(__SSE2__)
        // One ink alone is one chain either way: its scalar walk is as fast.
        const bool best = path == ErrDiffPath::Best && inks.size() > 1;
        if ((best || path == ErrDiffPath::Lanes) && lanesFit<Mode>(inks, values)) {
            const cpu::Features& f = cpu::features();
            if (f.avx2)
                lanesLineAvx2<Forward, Mode>(h, inks, values);
            else if (f.sse41)
                lanesLineBlend<Forward, Mode>(h, inks, values);
            else
                lanesLinePlain<Forward, Mode>(h, inks, values);
            return;
        }
#else
        (void)path;
#endif
        errDiffLine<Forward, Mode>(h, inks, values);
    };
    switch (h.configuration) {
        case 1: walk(std::array<InkLine, 1>{k}); break;
        case 3: walk(std::array<InkLine, 3>{c, m, y}); break;
        case 4: walk(std::array<InkLine, 4>{c, m, y, k}); break;
        case 6: walk(std::array<InkLine, 6>{lc, lm, c, m, y, k}); break;
        default: break;
    }
}

}  // namespace

bool errDiffLanesAvailable() {
#if defined(__SSE2__)
    return true;
#else
    return false;
#endif
}

void ErrDiffHalftonePath(ErrDiffPath path, const HalftoneLine& h, int16_t* const runs[6], const ErrDiffValues& values) {
    if (h.first > h.last) return;
    const bool forward = (h.rasterLine & 1) != 0;
    const bool two = h.bitsPerPixel != 1;
    if (forward)
        two ? errDiffLine<true, 2>(h, runs, values, path) : errDiffLine<true, 1>(h, runs, values, path);
    else
        two ? errDiffLine<false, 2>(h, runs, values, path) : errDiffLine<false, 1>(h, runs, values, path);
}

void ErrDiffHalftone(const HalftoneLine& h, int16_t* const runs[6], const ErrDiffValues& values) {
    ErrDiffHalftonePath(ErrDiffPath::Best, h, runs, values);
}
