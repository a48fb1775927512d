// Error-diffusion halftoner for print modes 2 to 4.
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
inline int16_t sat16(int32_t v) {
    return static_cast<int16_t>(v > 32767 ? 32767 : (v < -32768 ? -32768 : v));
}
inline void addTo(int16_t* run, LONG i, int32_t share) { run[i] = sat16(run[i] + share); }

}  // namespace

int errorWeightSet(int level) { return kSets.set[level & 255]; }

void spreadError(int16_t error, int level, const ErrWalk& w, int16_t* run) {
    const int32_t a = error, q2 = a >> 2, q3 = a >> 3, q4 = a >> 4;
    int32_t below, behind, ahead;
    switch (kSets.set[level & 255]) {
        case 0: below = q3; behind = q3; ahead = a - 2 * q3; break;
        case 1: below = q3; behind = q3 + q4; ahead = a - q4 - 2 * q3; break;
        case 2: below = q3; behind = q2; ahead = a - q3 - q2; break;
        case 3: below = q3; behind = q2 + q4; ahead = a - q4 - q3 - q2; break;
        case 4: below = q3 + q4; behind = q2 + q4; ahead = a - 2 * q2; break;
        case 5: below = q2; behind = q2 + q4; ahead = a - 2 * q2 - q4; break;
        case 6: below = q2; behind = q2 + q3; ahead = a - 2 * q2 - q3; break;
        case 7: below = q3 + q4; behind = q2 + q3; ahead = a - 2 * q2 - q4; break;
        case 8: below = q3 + q4; behind = q2 + q3 + q4; ahead = a - 2 * q2 - q3; break;
        case 9: below = q3; behind = q2 + q3; ahead = a - 2 * q2; break;
        case 10: below = q2 + q4; behind = q2 + q4; ahead = a - 2 * q2 - 2 * q4; break;
        default: below = q2; behind = q2; ahead = a - 2 * q2; break;
    }
    const LONG p = w.p;
    const LONG prev = w.forward ? p - 1 : p + 1;
    const LONG next = w.forward ? p + 1 : p - 1;
    run[p] = sat16(below);
    if (prev >= 0 && prev < w.width)
        addTo(run, prev, behind);
    else
        addTo(run, p, behind);
    if (next >= 0 && next < w.width)
        addTo(run, next, ahead);
    else
        addTo(run, p, ahead);
}

int applyColor(int level, const ErrWalk& w, int16_t* run, int threshold, int dot, int mode) {
    int32_t e = run[w.p] + 16 * level;
    int32_t o;
    if (mode == 1) {
        o = (level != 0 && e > threshold) ? dot : 0;
    } else if (level == 0) {
        o = 0;
    } else if (e > threshold) {
        o = dot;
    } else if (e > threshold - 2048) {
        o = dot >> 1;
    } else {
        o = 0;
    }
    e -= 16 * o;
    int16_t left = sat16(e);
    if (left == 0)
        run[w.p] = 0;
    else
        spreadError(left, level, w, run);
    if (mode == 1) return o != 0 ? 1 : 0;
    return o == dot ? 2 : (o != 0 ? 1 : 0);
}

void ErrDiffHalftone(const HalftoneLine& h, int16_t* const runs[6], const ErrDiffValues& values) {
    if (h.first > h.last) return;
    PixelLoop loop{0xFFFFFF, h.toneTable, h.identityTone, h.colorFunction, h.pixel};
    const int config = h.configuration;
    const bool forward = (h.rasterLine & 1) != 0;
    const LONG start = forward ? h.first : h.last;
    const LONG stop = forward ? h.last : h.first;
    const LONG step = forward ? 1 : -1;
    const bool hasCMY = config == 3 || config == 4 || config == 6;
    const bool hasK = config == 1 || config == 4 || config == 6;
    const bool hasLight = config == 6;
    const int mode = h.bitsPerPixel;
    int16_t* runC = runs[PLANE_CYAN];
    int16_t* runM = runs[PLANE_MAGENTA];
    int16_t* runY = runs[PLANE_YELLOW];
    int16_t* runK = runs[PLANE_BLACK];
    int16_t* runLC = runs[PLANE_LIGHT_CYAN];
    int16_t* runLM = runs[PLANE_LIGHT_MAGENTA];
    BYTE acc[PLANE_INK_COUNT] = {};
    const ColorPixel* px = h.pixel;
    BYTE mask = static_cast<BYTE>(0x80 >> (start & 7));
    auto store = [&](LONG index) {
        for (int i = 0; i < PLANE_INK_COUNT; ++i)
            if (acc[i] && h.planes.plane[i]) {
                h.planes.plane[i][index / 8] = acc[i];
                acc[i] = 0;
            }
    };
    auto colour = [&](int v, int16_t* run, const ErrWalk& w, PlaneInk first, PlaneInk second) {
        int r = applyColor(v, w, run, values.threshold, values.colourDot, mode);
        if (r == 1)
            acc[first] |= mask;
        else if (r == 2)
            acc[second] |= mask;
    };
    for (LONG x = start;; x += step) {
        loop.take(h.line + 3 * x);
        ErrWalk w{x, h.width, forward};
        if (hasLight) {
            if (applyColor(px->lightCyan, w, runLC, values.threshold, values.blackDot, mode)) acc[PLANE_LIGHT_CYAN] |= mask;
            if (applyColor(px->lightMagenta, w, runLM, values.threshold, values.blackDot, mode))
                acc[PLANE_LIGHT_MAGENTA] |= mask;
        }
        if (hasCMY) {
            colour(px->cyan, runC, w, PLANE_CYAN, PLANE_CYAN2);
            colour(px->magenta, runM, w, PLANE_MAGENTA, PLANE_MAGENTA2);
            colour(px->yellow, runY, w, PLANE_YELLOW, PLANE_YELLOW2);
        }
        if (hasK && applyColor(px->black, w, runK, values.threshold, values.blackDot, mode)) acc[PLANE_BLACK] |= mask;
        bool completes = forward ? (x & 7) == 7 : (x & 7) == 0;
        if (completes) store(x);
        if (x == stop) {
            if (!completes) store(x);
            break;
        }
        if (forward)
            mask = mask == 1 ? 0x80 : static_cast<BYTE>(mask >> 1);
        else
            mask = mask == 0x80 ? 1 : static_cast<BYTE>(mask << 1);
    }
}
