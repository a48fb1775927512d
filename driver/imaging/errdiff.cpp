// Error-diffusion halftoner for print modes 2 to 4.
#include <algorithm>
#include <cstdint>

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
// (Written as min and max, which compile to conditional moves: the pixel
// loop would otherwise branch on every entry.)
inline int16_t sat16(int32_t v) { return static_cast<int16_t>(std::min<int32_t>(std::max<int32_t>(v, -32768), 32767)); }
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

// Spreads the error of pixel p whose neighbours prev and next are both on
// the line (the common case: only the two end pixels need the checks of
// spreadError).
[[gnu::always_inline]] inline void spreadInside(int32_t error, int level, LONG p, LONG prev, LONG next, int16_t* run) {
    const Split s = splitError(error, level);
    run[p] = sat16(s.below);
    addTo(run, prev, s.behind);
    addTo(run, next, s.ahead);
}

// The ink value printed at a level with the error e gathered for it: the
// dot, half of it (two bits per pixel only) or nothing.
template <int Mode>
inline int32_t inkOut(int level, int32_t e, int threshold, int dot) {
    if constexpr (Mode == 1) {
        return (level != 0 && e > threshold) ? dot : 0;
    } else {
        const int32_t o = e > threshold ? dot : (e > threshold - 2048 ? dot >> 1 : 0);
        return level == 0 ? 0 : o;
    }
}

template <int Mode>
inline int resultOf(int32_t o, int dot) {
    if constexpr (Mode == 1) return o != 0 ? 1 : 0;
    return o == dot ? 2 : (o != 0 ? 1 : 0);
}

// One ink decision and the spreading of what is left; the same steps as
// applyColor, with the walk's direction fixed at compile time.
template <bool Forward, int Mode>
[[gnu::always_inline]] inline int stepInk(int level, LONG p, bool inside, LONG width, int16_t* run, int threshold, int dot) {
    int32_t e = run[p] + 16 * level;
    const int32_t o = inkOut<Mode>(level, e, threshold, dot);
    e -= 16 * o;
    const int16_t left = sat16(e);
    // A left-over of 0 spreads nothing: the entry becomes 0 and the
    // neighbours stay as they are, so it needs no branch of its own.
    if (inside)
        spreadInside(left, level, p, Forward ? p - 1 : p + 1, Forward ? p + 1 : p - 1, run);
    else
        spreadError(left, level, ErrWalk{p, width, Forward}, run);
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

template <bool Forward, int Mode>
[[gnu::always_inline]] inline int interiorStep(InkWalk& w, int level, LONG p, int threshold, int dot) {
    int32_t e = sat16(w.run[p] + w.ahead) + 16 * level;
    const int32_t o = inkOut<Mode>(level, e, threshold, dot);
    e -= 16 * o;
    const Split s = splitError(sat16(e), level);
    w.run[Forward ? p - 1 : p + 1] = sat16(w.below + s.behind);
    w.below = sat16(s.below);
    w.ahead = s.ahead;
    return resultOf<Mode>(o, dot);
}

// One line in one direction and bit depth. Direction and depth are
// template arguments so that the pixel loop has no branch on them and the
// ink steps inline.
template <bool Forward, int Mode>
[[gnu::flatten]] void errDiffLine(const HalftoneLine& h, int16_t* const runs[6], const ErrDiffValues& values) {
    PixelLoop loop{0xFFFFFF, h.toneTable, h.identityTone, h.colorFunction, h.pixel};
    const int config = h.configuration;
    const LONG start = Forward ? h.first : h.last;
    const LONG stop = Forward ? h.last : h.first;
    constexpr LONG step = Forward ? 1 : -1;
    const bool hasCMY = config == 3 || config == 4 || config == 6;
    const bool hasK = config == 1 || config == 4 || config == 6;
    const bool hasLight = config == 6;
    const LONG width = h.width;
    const int threshold = values.threshold, colourDot = values.colourDot, blackDot = values.blackDot;
    // Walk order of the inks: light cyan, light magenta, cyan, magenta,
    // yellow, black.
    enum { LC = 0, LM, C, M, Y, K };
    InkWalk ink[6] = {{runs[PLANE_LIGHT_CYAN], 0, 0}, {runs[PLANE_LIGHT_MAGENTA], 0, 0}, {runs[PLANE_CYAN], 0, 0},
                      {runs[PLANE_MAGENTA], 0, 0},    {runs[PLANE_YELLOW], 0, 0},        {runs[PLANE_BLACK], 0, 0}};
    const bool present[6] = {hasLight, hasLight, hasCMY, hasCMY, hasCMY, hasK};
    BYTE acc[PLANE_INK_COUNT] = {};
    const ColorPixel* px = h.pixel;
    auto store = [&](LONG index) {
        for (int i = 0; i < PLANE_INK_COUNT; ++i)
            if (acc[i] && h.planes.plane[i]) {
                h.planes.plane[i][index / 8] = acc[i];
                acc[i] = 0;
            }
    };
    // A result of 1 marks the first plane of the ink, 2 its second (the
    // large dot of two bits per pixel).
    auto colour = [&](int r, BYTE mask, PlaneInk first, PlaneInk second) {
        acc[first] = static_cast<BYTE>(acc[first] | (r == 1 ? mask : 0));
        acc[second] = static_cast<BYTE>(acc[second] | (r == 2 ? mask : 0));
    };
    // The inks of pixel x, each through inkStep(walk, level, dot).
    auto pixel = [&](LONG x, auto inkStep) {
        loop.take(h.line + 3 * x);
        const BYTE mask = static_cast<BYTE>(0x80 >> (x & 7));
        if (hasLight) {
            if (inkStep(ink[LC], px->lightCyan, blackDot)) acc[PLANE_LIGHT_CYAN] |= mask;
            if (inkStep(ink[LM], px->lightMagenta, blackDot)) acc[PLANE_LIGHT_MAGENTA] |= mask;
        }
        if (hasCMY) {
            colour(inkStep(ink[C], px->cyan, colourDot), mask, PLANE_CYAN, PLANE_CYAN2);
            colour(inkStep(ink[M], px->magenta, colourDot), mask, PLANE_MAGENTA, PLANE_MAGENTA2);
            colour(inkStep(ink[Y], px->yellow, colourDot), mask, PLANE_YELLOW, PLANE_YELLOW2);
        }
        if (hasK && inkStep(ink[K], px->black, blackDot)) acc[PLANE_BLACK] |= mask;
    };
    bool interior = false;
    for (LONG x = start;; x += step) {
        const bool inside = x > 0 && x < width - 1;
        if (inside) {
            if (!interior)
                for (int i = 0; i < 6; ++i)
                    if (present[i]) beginInterior<Forward>(ink[i], x);
            interior = true;
            pixel(x, [&](InkWalk& w, int level, int dot) {
                return interiorStep<Forward, Mode>(w, level, x, threshold, dot);
            });
        } else {
            if (interior)
                for (int i = 0; i < 6; ++i)
                    if (present[i]) endInterior<Forward>(ink[i], x - step);
            interior = false;
            pixel(x, [&](InkWalk& w, int level, int dot) {
                return stepInk<Forward, Mode>(level, x, false, width, w.run, threshold, dot);
            });
        }
        const bool completes = Forward ? (x & 7) == 7 : (x & 7) == 0;
        if (completes) store(x);
        if (x == stop) {
            if (!completes) store(x);
            break;
        }
    }
    if (interior)
        for (int i = 0; i < 6; ++i)
            if (present[i]) endInterior<Forward>(ink[i], stop);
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
