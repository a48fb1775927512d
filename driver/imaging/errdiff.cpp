// Error-diffusion halftoner for print modes 2 to 4.
#include <algorithm>
#include <cstdint>
#include <utility>

#include "driver/imaging/halftone.h"
#include "driver/imaging/pixelloop.h"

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

// Pixels per chunk: a chunk's ink levels stay in the first-level cache.
constexpr LONG kChunkPixels = 1024;

// One line in one direction and bit depth, for the N inks of the
// configuration. The colour function runs once per pixel, in walking
// order, filling a chunk's ink levels; then the inks walk the chunk.
template <bool Forward, int Mode, size_t N>
void errDiffLine(const HalftoneLine& h, const InkLine (&inks)[N], const ErrDiffValues& values) {
    PixelLoop loop{0xFFFFFF, h.toneTable, h.identityTone, h.colorFunction, h.pixel};
    const LONG start = Forward ? h.first : h.last;
    const LONG stop = Forward ? h.last : h.first;
    constexpr LONG step = Forward ? 1 : -1;
    // Levels of the chunk, in the order of the colour pixel's inks.
    enum { C = 0, M, Y, K, LC, LM };
    BYTE levels[6][kChunkPixels];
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
    const ColorPixel* px = h.pixel;
    for (LONG from = start;;) {
        // The chunk from..to in walking order, its levels indexed from lo.
        const LONG left = Forward ? stop - from : from - stop;
        const LONG n = left + 1 < kChunkPixels ? left + 1 : kChunkPixels;
        const LONG to = from + step * (n - 1);
        const LONG lo = Forward ? from : to;
        for (LONG x = from;; x += step) {
            loop.take(h.line + 3 * x);
            const LONG i = x - lo;
            levels[C][i] = px->cyan;
            levels[M][i] = px->magenta;
            levels[Y][i] = px->yellow;
            levels[K][i] = px->black;
            levels[LC][i] = px->lightCyan;
            levels[LM][i] = px->lightMagenta;
            if (x == to) break;
        }
        walkChunk<Forward, Mode>(ink, st, std::make_index_sequence<N>{}, lo, from, to, stop, h.width, values.threshold);
        if (to == stop) break;
        from = to + step;
    }
}

template <bool Forward, int Mode>
void errDiffLine(const HalftoneLine& h, int16_t* const runs[6], const ErrDiffValues& values) {
    const InkPlanes& pl = h.planes;
    // Inks in walking order: light cyan, light magenta, cyan, magenta,
    // yellow, black; rows in the order of the colour pixel's inks.
    const InkLine lc{runs[PLANE_LIGHT_CYAN], pl.plane[PLANE_LIGHT_CYAN], nullptr, false, 4, values.blackDot};
    const InkLine lm{runs[PLANE_LIGHT_MAGENTA], pl.plane[PLANE_LIGHT_MAGENTA], nullptr, false, 5, values.blackDot};
    const InkLine c{runs[PLANE_CYAN], pl.plane[PLANE_CYAN], pl.plane[PLANE_CYAN2], true, 0, values.colourDot};
    const InkLine m{runs[PLANE_MAGENTA], pl.plane[PLANE_MAGENTA], pl.plane[PLANE_MAGENTA2], true, 1, values.colourDot};
    const InkLine y{runs[PLANE_YELLOW], pl.plane[PLANE_YELLOW], pl.plane[PLANE_YELLOW2], true, 2, values.colourDot};
    const InkLine k{runs[PLANE_BLACK], pl.plane[PLANE_BLACK], nullptr, false, 3, values.blackDot};
    switch (h.configuration) {
        case 1: errDiffLine<Forward, Mode>(h, {k}, values); break;
        case 3: errDiffLine<Forward, Mode>(h, {c, m, y}, values); break;
        case 4: errDiffLine<Forward, Mode>(h, {c, m, y, k}, values); break;
        case 6: errDiffLine<Forward, Mode>(h, {lc, lm, c, m, y, k}, values); break;
        default: break;
    }
}

}  // namespace

void ErrDiffHalftone(const HalftoneLine& h, int16_t* const runs[6], const ErrDiffValues& values) {
    if (h.first > h.last) return;
    const bool forward = (h.rasterLine & 1) != 0;
    const bool two = h.bitsPerPixel != 1;
    if (forward)
        two ? errDiffLine<true, 2>(h, runs, values) : errDiffLine<true, 1>(h, runs, values);
    else
        two ? errDiffLine<false, 2>(h, runs, values) : errDiffLine<false, 1>(h, runs, values);
}
