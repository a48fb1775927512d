// Enhanced halftone module and its converters.
#include "driver/imaging/enhanced.h"

#include <atomic>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "driver/imaging/enhanced_lanes.h"
#include "driver/imaging/pixelrow.h"
#include "driver/imaging/tags.h"

namespace {

struct EnhancedTables {
    uint32_t rand[3][256];
    uint32_t startup6[256];
    uint32_t startup12[256];
};
// The generated data is one list of the five tables in the order above.
constexpr uint32_t kTableValues[5 * 256] = {
#include "driver/imaging/data/enhanced_tables.inc"
};
constexpr EnhancedTables splitTables() {
    EnhancedTables t{};
    for (int i = 0; i < 256; ++i) {
        for (int row = 0; row < 3; ++row) t.rand[row][i] = kTableValues[row * 256 + i];
        t.startup6[i] = kTableValues[3 * 256 + i];
        t.startup12[i] = kTableValues[4 * 256 + i];
    }
    return t;
}
const EnhancedTables kTables = splitTables();

std::atomic<uint8_t> g_randNoCount{0};
std::atomic<bool> g_lanes{enhancedLanesAvailable()};

// The lane converters when this build has them; false leaves the line to
// the plain converter below (nothing changed yet).
// The module's laneRuns are those of this input unless HalftoneConvert
// cleared them.
bool byLanes(HalftoneModule* m, const BYTE* input, BYTE* output, LONG first, LONG count) {
    uint32_t runs = m->laneRuns;
    m->laneRuns = 0;
    if (!g_lanes.load(std::memory_order_relaxed)) return false;
    uint32_t steps = 0;
    const bool converted =
        enhancedLanesConvert(m, input, output, first, count, g_randNoCount.load(std::memory_order_relaxed), &steps, &runs);
    m->laneRuns = runs;
    if (!converted) return false;
    g_randNoCount.fetch_add(static_cast<uint8_t>(steps), std::memory_order_relaxed);
    return true;
}

// Weight rows: below and behind shares of the error e.
//   0: e>>4, 2(e>>4)   1: e>>3, e>>3        2: e>>3, e>>3 + e>>4
//   3: e>>3, e>>2      4: e>>3, e>>2 + e>>4 5: e>>2, e>>2
//   6: e>>3 + e>>4, e>>2 + e>>3
// Each row as shifts: below = (e >> b1) + ((e >> b2) & mb), behind =
// (e >> h1) + ((e >> h2) & mh), so that a share costs no branch.
struct Share {
    uint8_t b1, b2, h1, h2;
    int16_t mb, mh;
};
constexpr Share kShareOfRow[7] = {{4, 4, 4, 4, 0, -1}, {3, 3, 3, 3, 0, 0},  {3, 3, 3, 4, 0, -1}, {3, 3, 2, 2, 0, 0},
                                  {3, 3, 2, 4, 0, -1}, {2, 2, 2, 2, 0, 0}, {3, 4, 2, 3, -1, -1}};

struct Rows {
    uint8_t w12[256];
    uint8_t w6[256];
    Share s12[256];
    Share s6[256];
    Rows() {
        for (int v = 0; v < 256; ++v) {
            w12[v] = v <= 4 ? 0 : v <= 11 ? 1 : v <= 20 ? 2 : v <= 42 ? 3 : v <= 114 ? 4 : (v >= 209 && v <= 217) ? 6 : 5;
            uint8_t r;
            if (v <= 8) r = 0;
            else if (v <= 22) r = 1;
            else if (v <= 40) r = 2;
            else if (v <= 84 || v == 103 || v == 121) r = 3;
            else if (v == 163 || v == 171 || v >= 229) r = 5;
            else r = 4;
            w6[v] = r;
            s12[v] = kShareOfRow[w12[v]];
            s6[v] = kShareOfRow[r];
        }
    }
};
const Rows kRows;


// One ink's error state for a pass: its buffer, carry, level scale and
// threshold and weight tables.
// (The class tables are globals, so the state per ink stays small enough
// for registers.)
struct InkState {
    int16_t* err;
    int16_t carry;
    bool colour;
    BYTE* plane;
    uint32_t dots;
    uint32_t acc;  // bits of the plane byte being built
};

// The converters' pass over one line. Inks are processed as the caller's
// step function says; carries, dots and the random index live in locals
// and are written back once per call.
struct Frame {
    HalftoneModule* m;
    LONG first, last;
    uint8_t rnd;
    uint8_t start;
};

inline uint32_t nextRandom(Frame& f) { return rand_nos[0][f.rnd++]; }

inline void accumulate(InkState& s, int v, int shift, LONG entry) {
    s.carry = static_cast<int16_t>(s.carry + (v << shift) + s.err[entry]);
}

// A dot when fire is 1, nothing when it is 0 (no branch: the decisions
// follow random thresholds and would defeat branch prediction). The dots
// are counted when their byte is stored (a pixel gets at most one dot of
// an ink per pass), which keeps a counter per ink out of the pixel step.
inline void dotIf(InkState& s, uint32_t mask, uint32_t fire) {
    s.acc |= mask & (0u - fire);
    s.carry = static_cast<int16_t>(s.carry - static_cast<int>(4080u & (0u - fire)));
}

inline void decide(InkState& s, int v, uint32_t mask, Frame& f) {
    int32_t t = static_cast<int32_t>((s.colour ? Startup12_5[v] : Startup6_25[v]) + nextRandom(f));
    dotIf(s, mask, static_cast<uint32_t>(s.carry > t) & static_cast<uint32_t>(v != 0));
}

inline void flushByte(InkState& s, LONG x) {
    s.dots += kDotsInByte.of[s.acc & 0xFF];
    s.plane[x >> 3] = static_cast<BYTE>(s.plane[x >> 3] | s.acc);
    s.acc = 0;
}

inline const Share& shareOf(const InkState& s, int level) { return s.colour ? kRows.s12[level] : kRows.s6[level]; }

inline void weigh(InkState& s, const Share& w, LONG entry, LONG behindEntry) {
    int e = s.carry;
    int16_t below = static_cast<int16_t>((e >> w.b1) + ((e >> w.b2) & w.mb));
    int16_t behind = static_cast<int16_t>((e >> w.h1) + ((e >> w.h2) & w.mh));
    s.err[entry] = below;
    s.err[behindEntry] = static_cast<int16_t>(s.err[behindEntry] + behind);
    s.carry = static_cast<int16_t>(e - below - behind);
}

void foldFirst(HalftoneModule* m, LONG first) {
    for (int16_t* e : m->lineError)
        if (e) {
            e[first + 1] = static_cast<int16_t>(e[first + 1] + e[first]);
            e[first] = 0;
        }
}
void foldLast(HalftoneModule* m, LONG last) {
    for (int16_t* e : m->lineError)
        if (e) {
            e[last + 1] = static_cast<int16_t>(e[last + 1] + e[last + 2]);
            e[last + 2] = 0;
        }
}

InkState inkState(HalftoneModule* m, int ink, BYTE* plane) {
    bool colour = ink <= HT_YELLOW;
    return InkState{m->lineError[ink], m->carry[ink], colour, plane, 0, 0};
}

void putBack(HalftoneModule* m, int ink, const InkState& s) {
    m->carry[ink] = s.carry;
    m->dotCount[ink] += s.dots;
}

Frame begin(HalftoneModule* m, LONG first, LONG count) {
    uint8_t r = g_randNoCount.load(std::memory_order_relaxed);
    return Frame{m, first, first + count - 1, r, r};
}
// The shared index advances by the steps this call took (modulo 256, as
// the byte wraps), so concurrent device states only interleave.
void end(Frame& f) {
    g_randNoCount.fetch_add(static_cast<uint8_t>(f.rnd - f.start), std::memory_order_relaxed);
}

// Runs step(x, entry, behindEntry, mask) forward, folds, backward, folds;
// flush(x) stores the bits of the byte of pixel x when it completes.
template <typename Step, typename Flush>
void twoPasses(Frame& f, Step step, Flush flush) {
    // A byte of pixels at a time, so the bit mask just shifts.
    for (LONG x = f.first; x <= f.last;) {
        const LONG stop = (x | 7) < f.last ? (x | 7) : f.last;
        for (uint32_t mask = 0x80u >> (x & 7); x <= stop; ++x, mask >>= 1) step(x, x + 1, x, mask);
        flush(stop);
    }
    foldFirst(f.m, f.first);
    for (LONG x = f.last; x >= f.first;) {
        const LONG stop = (x & ~7) > f.first ? (x & ~7) : f.first;
        for (uint32_t mask = 0x80u >> (x & 7); x >= stop; --x, mask <<= 1) step(x, x + 1, x + 2, mask);
        flush(stop);
    }
    foldLast(f.m, f.last);
}

}  // namespace

const uint32_t (&rand_nos)[3][256] = kTables.rand;
const uint32_t (&Startup6_25)[256] = kTables.startup6;
const uint32_t (&Startup12_5)[256] = kTables.startup12;

uint8_t randNoCount() { return g_randNoCount.load(std::memory_order_relaxed); }
void setRandNoCount(uint8_t value) { g_randNoCount.store(value, std::memory_order_relaxed); }
bool useEnhancedLanes(bool on) {
    const bool was = g_lanes.load(std::memory_order_relaxed);
    g_lanes.store(on && enhancedLanesAvailable(), std::memory_order_relaxed);
    return was;
}
int weightRow12(int level) { return kRows.w12[level & 255]; }
int weightRow6(int level) { return kRows.w6[level & 255]; }

void constructHalftoneModule(HalftoneModule* m, uint32_t inkSet, uint32_t mode, int16_t width, uint32_t variant,
                             uint32_t type, const void* table) {
    m->inkSet = inkSet;
    m->mode = mode;
    m->width = width;
    m->variant = variant;
    m->type = type;
    m->table = table;
    m->kind = 4;
    m->doublePass = 1;
    m->colourShift = 1;
    m->blackShift = 0;
    m->levels = 1;
    for (int i = 0; i < 6; ++i) {
        m->lineError[i] = nullptr;
        m->carry[i] = 0;
        m->dotCount[i] = 0;
    }
    m->laneRuns = 0;
}

bool HalftoneInit(HalftoneModule* m) {
    if (m->type == 1 || m->type == 2) return false;
    bool knownMode = m->mode == 0 || m->mode == 1;
    if (m->type >= 3 && m->type <= 6 && !knownMode) return false;
    if (m->inkSet == 3 && !knownMode) return false;
    if (!knownMode) return true;
    if (m->width <= 0) return false;
    ULONG bytes = (static_cast<ULONG>(m->levels) * static_cast<ULONG>(m->width) + 2) * sizeof(int16_t);
    auto take = [&](int ink) {
        m->lineError[ink] = static_cast<int16_t*>(imagingAlloc(FL_ZERO_MEMORY, bytes, kHalftonePoolTag));
        return m->lineError[ink] != nullptr;
    };
    if (m->inkSet == 0 || m->inkSet == 2 || m->inkSet == 3)
        if (!take(HT_BLACK)) return false;
    if (m->inkSet == 1 || m->inkSet == 2 || m->inkSet == 3)
        if (!take(HT_CYAN) || !take(HT_MAGENTA) || !take(HT_YELLOW)) return false;
    if (m->inkSet == 3)
        if (!take(HT_LIGHT_CYAN) || !take(HT_LIGHT_MAGENTA)) return false;
    return true;
}

void deleteHalftoneModule(HalftoneModule* m) {
    if (!m) return;
    for (int16_t*& e : m->lineError) {
        EngFreeMem(e);
        e = nullptr;
    }
}

HalftoneModule* qvHalftoneStartPage(uint32_t inkSet, uint32_t mode, int16_t width, uint32_t variant, uint32_t type,
                                    const void* table) {
    auto* m = static_cast<HalftoneModule*>(imagingAlloc(FL_ZERO_MEMORY, sizeof(HalftoneModule), kHalftonePoolTag));
    if (!m) return nullptr;
    constructHalftoneModule(m, inkSet, mode, width, variant, type, table);
    if (!HalftoneInit(m)) {
        deleteHalftoneModule(m);
        EngFreeMem(m);
        return nullptr;
    }
    return m;
}

void qvHalftoneEndPage(HalftoneModule* m) {
    if (!m) return;
    deleteHalftoneModule(m);
    EngFreeMem(m);
}

bool qvHalftoneConvert(HalftoneModule* m, const BYTE* input, BYTE* output, LONG line, LONG first, LONG count) {
    return HalftoneConvert(m, input, output, line, first, count);
}

namespace {

bool convertLine(HalftoneModule* m, const BYTE* input, BYTE* output, LONG line, LONG first, LONG count) {
    // The buffers hold width pixels: a range beyond them is cut, never run.
    if (first < 0) {
        count += first;
        first = 0;
    }
    if (first + count > m->width) count = m->width - first;
    if (count <= 0 || m->mode > 1) return true;
    switch (m->inkSet) {
        case 0: HalftoneConvertK2state(m, input, output, line, first, count); break;
        case 2: HalftoneConvertCMYK2state(m, input, output, line, first, count); break;
        case 3: HalftoneConvertCMYKcm2state(m, input, output, line, first, count); break;
        default: break;
    }
    return true;
}

}  // namespace

bool HalftoneConvert(HalftoneModule* m, const BYTE* input, BYTE* output, LONG line, LONG first, LONG count) {
    if (!m || !input || !output) return true;
    m->laneRuns = 0;  // a new input
    return convertLine(m, input, output, line, first, count);
}

bool qvHalftoneConvertAgain(HalftoneModule* m, const BYTE* input, BYTE* output, LONG line, LONG first, LONG count) {
    if (!m || !input || !output) return true;
    return convertLine(m, input, output, line, first, count);
}

// Everything of the hot loop is inlined into the converter (no call per pixel).
[[gnu::flatten]] void HalftoneConvertK2state(HalftoneModule* m, const BYTE* input, BYTE* output, LONG, LONG first, LONG count) {
    if (byLanes(m, input, output, first, count)) return;
    const ULONG planeBytes = static_cast<ULONG>(m->width) / 8 * m->levels;
    std::memset(output, 0, planeBytes);
    Frame f = begin(m, first, count);
    InkState k = inkState(m, HT_BLACK, output);
    const int blackShift = m->blackShift;
    const BYTE* in = input;
    twoPasses(
        f,
        [&](LONG x, LONG entry, LONG behind, uint32_t mask) {
            int v = in[x];
            accumulate(k, v, blackShift, entry);
            decide(k, v, mask, f);
            weigh(k, kRows.s6[v], entry, behind);
        },
        [&](LONG x) { flushByte(k, x); });
    putBack(m, HT_BLACK, k);
    end(f);
}

// Everything of the hot loop is inlined into the converter (no call per pixel).
[[gnu::flatten]] void HalftoneConvertCMYK2state(HalftoneModule* m, const BYTE* input, BYTE* output, LONG, LONG first, LONG count) {
    if (byLanes(m, input, output, first, count)) return;
    const ULONG planeBytes = static_cast<ULONG>(m->width) / 8 * m->levels;
    std::memset(output, 0, 4 * planeBytes);
    Frame f = begin(m, first, count);
    const ULONG W = static_cast<ULONG>(m->width);
    InkState c = inkState(m, HT_CYAN, output);
    InkState mg = inkState(m, HT_MAGENTA, output + planeBytes);
    InkState y = inkState(m, HT_YELLOW, output + 2 * planeBytes);
    InkState k = inkState(m, HT_BLACK, output + 3 * planeBytes);
    const int colourShift = m->colourShift, blackShift = m->blackShift;
    const BYTE *inC = input, *inM = input + W, *inY = input + 2 * W, *inK = input + 3 * W;
    twoPasses(
        f,
        [&](LONG x, LONG entry, LONG behind, uint32_t mask) {
        int vc = inC[x], vm = inM[x], vy = inY[x], vk = inK[x];
        accumulate(c, vc, colourShift, entry);
        accumulate(mg, vm, colourShift, entry);
        accumulate(y, vy, colourShift, entry);
        accumulate(k, vk, blackShift, entry);
        if (vc < 48 && vm < 48) {
            int s = vc + vm;
            int32_t t = static_cast<int32_t>(Startup12_5[s] + nextRandom(f));
            uint32_t fire = static_cast<int32_t>(c.carry) + mg.carry > t;
            uint32_t toCyan = fire & static_cast<uint32_t>(c.carry > mg.carry) & static_cast<uint32_t>(vc != 0);
            uint32_t toMagenta = fire & (toCyan ^ 1u) & static_cast<uint32_t>(vm != 0);
            dotIf(c, mask, toCyan);
            dotIf(mg, mask, toMagenta);
            weigh(c, kRows.s12[s], entry, behind);
            weigh(mg, kRows.s12[s], entry, behind);
        } else {
            decide(c, vc, mask, f);
            decide(mg, vm, mask, f);
            weigh(c, kRows.s12[vc], entry, behind);
            weigh(mg, kRows.s12[vm], entry, behind);
        }
        decide(y, vy, mask, f);
        decide(k, vk, mask, f);
        weigh(y, kRows.s12[vy], entry, behind);
        weigh(k, kRows.s6[vk], entry, behind);
        },
        [&](LONG x) {
            flushByte(c, x);
            flushByte(mg, x);
            flushByte(y, x);
            flushByte(k, x);
        });
    putBack(m, HT_CYAN, c);
    putBack(m, HT_MAGENTA, mg);
    putBack(m, HT_YELLOW, y);
    putBack(m, HT_BLACK, k);
    end(f);
}

// Everything of the hot loop is inlined into the converter (no call per pixel).
[[gnu::flatten]] void HalftoneConvertCMYKcm2state(HalftoneModule* m, const BYTE* input, BYTE* output, LONG, LONG first, LONG count) {
    if (byLanes(m, input, output, first, count)) return;
    const ULONG planeBytes = static_cast<ULONG>(m->width) / 8 * m->levels;
    std::memset(output, 0, 6 * planeBytes);
    Frame f = begin(m, first, count);
    const ULONG W = static_cast<ULONG>(m->width);
    // Output planes: C M Y LC LM K.
    InkState s[6] = {inkState(m, HT_CYAN, output),
                     inkState(m, HT_MAGENTA, output + planeBytes),
                     inkState(m, HT_YELLOW, output + 2 * planeBytes),
                     inkState(m, HT_BLACK, output + 5 * planeBytes),
                     inkState(m, HT_LIGHT_CYAN, output + 3 * planeBytes),
                     inkState(m, HT_LIGHT_MAGENTA, output + 4 * planeBytes)};
    const int shift[6] = {m->colourShift, m->colourShift, m->colourShift, m->blackShift, m->blackShift, m->blackShift};
    twoPasses(
        f,
        [&](LONG x, LONG entry, LONG behind, uint32_t mask) {
            int v[6];
            for (int i = 0; i < 6; ++i) {
                v[i] = input[i * W + x];
                accumulate(s[i], v[i], shift[i], entry);
            }
            for (int i = 0; i < 6; ++i) decide(s[i], v[i], mask, f);
            for (int i = 0; i < 6; ++i) weigh(s[i], shareOf(s[i], v[i]), entry, behind);
        },
        [&](LONG x) {
            for (int i = 0; i < 6; ++i) flushByte(s[i], x);
        });
    for (int i = 0; i < 6; ++i) putBack(m, i, s[i]);
    end(f);
}

namespace {

// The ink of the levels (pixelrow.h's order) that scratch plane i takes.
template <int Inks>
constexpr int levelOfPlane(int i) {
    return Inks == 1 ? 3 : i;
}

#if defined(__SSE2__)
// The levels of 16 pixels (128 bytes) as 8 rows of 16 bytes: row i holds
// level i of pixels 0..15. Four rounds of byte interleaves: each takes a
// byte's place bits (pixel 4 bits, level 3) one rotation on, and four
// rotations bring the level bits to the top.
inline void levelRows(const InkLevels* levels, __m128i x[8]) {
    for (int k = 0; k < 8; ++k) x[k] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(levels + 2 * k));
    for (int round = 0; round < 4; ++round) {
        __m128i y[8];
        for (int j = 0; j < 4; ++j) {
            y[2 * j] = _mm_unpacklo_epi8(x[j], x[j + 4]);
            y[2 * j + 1] = _mm_unpackhi_epi8(x[j], x[j + 4]);
        }
        for (int k = 0; k < 8; ++k) x[k] = y[k];
    }
}
#endif

// The levels of n pixels into the planes, pixel j at plane[i][j]. The
// plane pointers are locals: a byte store cannot change them, so nothing
// is loaded again after one.
template <int Inks>
inline void layOutRun(const InkLevels* levels, LONG n, BYTE* const* plane) {
    BYTE* p[Inks];
    for (int i = 0; i < Inks; ++i) p[i] = plane[i];
    LONG j = 0;
#if defined(__SSE2__)
    for (; j + 16 <= n; j += 16) {
        __m128i rows[8];
        levelRows(levels + j, rows);
        for (int i = 0; i < Inks; ++i)
            _mm_storeu_si128(reinterpret_cast<__m128i*>(p[i] + j), rows[levelOfPlane<Inks>(i)]);
    }
#endif
    for (; j < n; ++j)
        for (int i = 0; i < Inks; ++i) p[i][j] = levels[j][levelOfPlane<Inks>(i)];
}

// Print mode 5 widens each line four times before its levels are taken:
// each pixel comes four times (bandlines.cpp, quadrupleInputLine).
constexpr LONG kRepeats = 4;
constexpr LONG kRunHeads = kLevelRun / kRepeats;

#if defined(__SSE2__)
// The bits of 16 byte places from o on that fall inside a group of four
// pixels (12 bytes) with a place three bytes on: (o + b) % 12 < 9.
constexpr int groupBits(int o) {
    int bits = 0;
    for (int b = 0; b < 16; ++b)
        if ((o + b) % 12 < 9) bits |= 1 << b;
    return bits;
}
#endif

// True when the n pixels at p come in groups of four equal pixels from p on
// (the last group may be shorter): each byte equals the one three bytes
// on wherever both lie in one group.
inline bool inFours(const BYTE* p, LONG n) {
    const LONG bytes = 3 * n;
    LONG j = 0;
#if defined(__SSE2__)
    // 48 bytes (four groups) at a time, compared at places 0..15, 16..31
    // and 29..44, each with the byte three on; the reads end at byte 47.
    constexpr int kBits0 = groupBits(0), kBits1 = groupBits(16), kBits2 = groupBits(29);
    auto same = [](const BYTE* a) {
        return _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a)),
                                                _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + 3))));
    };
    for (; j + 48 <= bytes; j += 48) {
        const BYTE* a = p + j;
        if ((same(a) & kBits0) != kBits0 || (same(a + 16) & kBits1) != kBits1 || (same(a + 29) & kBits2) != kBits2)
            return false;
    }
#endif
    for (; j + 3 < bytes; ++j)
        if (j % 12 < 9 && p[j] != p[j + 3]) return false;
    return true;
}

// The levels of the first pixel of each group of four into the planes,
// four times: pixel j at plane[i][j] gets the levels of head j / 4, for n
// pixels (heads (n + 3) / 4).
template <int Inks>
inline void layOutFours(const InkLevels* levels, LONG n, BYTE* const* plane) {
    BYTE* p[Inks];
    for (int i = 0; i < Inks; ++i) p[i] = plane[i];
    LONG j = 0;
#if defined(__SSE2__)
    for (; j + 16 * kRepeats <= n; j += 16 * kRepeats) {
        __m128i rows[8];
        levelRows(levels + j / kRepeats, rows);
        for (int i = 0; i < Inks; ++i) {
            const __m128i r = rows[levelOfPlane<Inks>(i)];
            const __m128i lo = _mm_unpacklo_epi8(r, r), hi = _mm_unpackhi_epi8(r, r);
            __m128i* o = reinterpret_cast<__m128i*>(p[i] + j);
            _mm_storeu_si128(o, _mm_unpacklo_epi16(lo, lo));
            _mm_storeu_si128(o + 1, _mm_unpackhi_epi16(lo, lo));
            _mm_storeu_si128(o + 2, _mm_unpacklo_epi16(hi, hi));
            _mm_storeu_si128(o + 3, _mm_unpackhi_epi16(hi, hi));
        }
    }
#endif
    for (; j < n; ++j)
        for (int i = 0; i < Inks; ++i) p[i][j] = levels[j / kRepeats][levelOfPlane<Inks>(i)];
}

// The line's ink levels into the scratch planes, for one configuration
// kind: 1 black only, 4 cyan magenta yellow black, 6 those and the light
// inks (chosen once per line, not per pixel), a run of kLevelRun pixels at
// a time.
// A run whose pixels come in groups of four equal ones (a widened line)
// has its levels taken for the first pixel of each group only, the heads
// copied out as a line of their own, and laid out four times. That is the
// pixel loop's result exactly: the other three of a group repeat the
// pixel before them, so they take its levels and call nothing, and the
// heads are the pixels it converts, in the same order and runs (each
// run's heads are the pixels of that run), so the colour cache sees the
// same look-ups and stores.
template <int Inks>
void layOutLevels(PixelRow& row, const BYTE* line, LONG first, LONG last, LONG stride, BYTE* scratch) {
    InkLevels levels[kLevelRun];
    BYTE heads[3 * kRunHeads];
    const LONG count = last - first + 1;
    for (LONG done = 0; done < count; done += kLevelRun) {
        const LONG n = count - done < kLevelRun ? count - done : kLevelRun;
        const LONG from = first + done;
        BYTE* plane[Inks];
        for (int i = 0; i < Inks; ++i) plane[i] = scratch + i * stride + from;
        const BYTE* p = line + 3 * from;
        if (inFours(p, n)) {
            const LONG h = (n + kRepeats - 1) / kRepeats;
            for (LONG g = 0; g < h; ++g) std::memcpy(heads + 3 * g, p + 3 * kRepeats * g, 3);
            takeLevels(row, heads, 0, h, 1, levels);
            layOutFours<Inks>(levels, n, plane);
        } else {
            takeLevels(row, line, from, n, 1, levels);
            layOutRun<Inks>(levels, n, plane);
        }
    }
}

}  // namespace

void EnErrDiffLevels(const BYTE* line, LONG first, LONG last, LONG stride, int configuration, BYTE* scratch,
                     const BYTE* toneTable, PixelFunction colorFunction, ColorPixel* pixel, bool identityTone) {
    if (first > last) return;
    PixelRow row = pixelRow(toneTable, identityTone, colorFunction, pixel);
    if (configuration == 1)
        layOutLevels<1>(row, line, first, last, stride, scratch);
    else if (configuration == 6)
        layOutLevels<6>(row, line, first, last, stride, scratch);
    else
        layOutLevels<4>(row, line, first, last, stride, scratch);
}

void EnErrDiffHalftone(HalftoneModule* module, const BYTE* line, BYTE* planeBuffer, LONG rasterLine, LONG first,
                       LONG last, LONG stride, int configuration, BYTE* scratch, const BYTE* toneTable,
                       PixelFunction colorFunction, ColorPixel* pixel, bool identityTone) {
    if (first > last) return;
    EnErrDiffLevels(line, first, last, stride, configuration, scratch, toneTable, colorFunction, pixel, identityTone);
    qvHalftoneConvert(module, scratch, planeBuffer, rasterLine, first, last - first + 1);
}
