// Enhanced halftone module and its converters.
#include "driver/imaging/enhanced.h"

#include <atomic>
#include <cstring>

#include "driver/imaging/pixelloop.h"
#include "driver/imaging/tags.h"

namespace {

struct EnhancedTables {
    uint32_t rand[3][256];
    uint32_t startup6[256];
    uint32_t startup12[256];
};
const EnhancedTables kTables = {
#include "driver/imaging/data/enhanced_tables.inc"
};

std::atomic<uint8_t> gRandNoCount{0};

// Weight rows: below and behind shares of the error e.
//   0: e>>4, 2(e>>4)   1: e>>3, e>>3        2: e>>3, e>>3 + e>>4
//   3: e>>3, e>>2      4: e>>3, e>>2 + e>>4 5: e>>2, e>>2
//   6: e>>3 + e>>4, e>>2 + e>>3
struct Rows {
    uint8_t w12[256];
    uint8_t w6[256];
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
        }
    }
};
const Rows kRows;

inline void shares(int row, int16_t e, int16_t& below, int16_t& behind) {
    int q2 = e >> 2, q3 = e >> 3, q4 = e >> 4;
    switch (row) {
        case 0: below = static_cast<int16_t>(q4); behind = static_cast<int16_t>(2 * q4); break;
        case 1: below = static_cast<int16_t>(q3); behind = static_cast<int16_t>(q3); break;
        case 2: below = static_cast<int16_t>(q3); behind = static_cast<int16_t>(q3 + q4); break;
        case 3: below = static_cast<int16_t>(q3); behind = static_cast<int16_t>(q2); break;
        case 4: below = static_cast<int16_t>(q3); behind = static_cast<int16_t>(q2 + q4); break;
        case 5: below = static_cast<int16_t>(q2); behind = static_cast<int16_t>(q2); break;
        default: below = static_cast<int16_t>(q3 + q4); behind = static_cast<int16_t>(q2 + q3); break;
    }
}

// One ink's error state for a pass: its buffer, carry, level scale and
// threshold and weight tables.
struct InkState {
    int16_t* err;
    int16_t carry;
    int shift;
    const uint32_t* startup;
    const uint8_t* rows;
    BYTE* plane;
    uint32_t dots;
};

// The converters' pass over one line. Inks are processed as the caller's
// step function says; carries, dots and the random index live in locals
// and are written back once per call.
struct Frame {
    HalftoneModule* m;
    LONG first, last;
    uint8_t rnd;
    unsigned steps;
};

inline uint32_t nextRandom(Frame& f) {
    ++f.steps;
    return rand_nos[0][f.rnd++];
}

inline void accumulate(InkState& s, int v, LONG entry) {
    s.carry = static_cast<int16_t>(s.carry + (v << s.shift) + s.err[entry]);
}

inline void decide(InkState& s, int v, LONG x, Frame& f) {
    int32_t t = static_cast<int32_t>(s.startup[v] + nextRandom(f));
    if (s.carry > t && v != 0) {
        s.plane[x >> 3] |= static_cast<BYTE>(0x80 >> (x & 7));
        ++s.dots;
        s.carry = static_cast<int16_t>(s.carry - 4080);
    }
}

inline void weigh(InkState& s, int row, LONG entry, LONG behindEntry) {
    int16_t below, behind, e = s.carry;
    shares(row, e, below, behind);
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
    return InkState{m->lineError[ink],
                    m->carry[ink],
                    colour ? m->colourShift : m->blackShift,
                    colour ? Startup12_5 : Startup6_25,
                    colour ? kRows.w12 : kRows.w6,
                    plane,
                    0};
}

void putBack(HalftoneModule* m, int ink, const InkState& s) {
    m->carry[ink] = s.carry;
    m->dotCount[ink] += s.dots;
}

Frame begin(HalftoneModule* m, LONG first, LONG count) {
    return Frame{m, first, first + count - 1, gRandNoCount.load(std::memory_order_relaxed), 0};
}
void end(Frame& f) { gRandNoCount.fetch_add(static_cast<uint8_t>(f.steps), std::memory_order_relaxed); }

// Runs step(x, entry, behindEntry) forward, folds, backward, folds.
template <typename Step>
void twoPasses(Frame& f, Step step) {
    for (LONG x = f.first; x <= f.last; ++x) step(x, x + 1, x);
    foldFirst(f.m, f.first);
    for (LONG x = f.last; x >= f.first; --x) step(x, x + 1, x + 2);
    foldLast(f.m, f.last);
}

}  // namespace

const uint32_t (&rand_nos)[3][256] = kTables.rand;
const uint32_t (&Startup6_25)[256] = kTables.startup6;
const uint32_t (&Startup12_5)[256] = kTables.startup12;

uint8_t randNoCount() { return gRandNoCount.load(std::memory_order_relaxed); }
void setRandNoCount(uint8_t value) { gRandNoCount.store(value, std::memory_order_relaxed); }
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
        m->lineError[ink] = static_cast<int16_t*>(EngAllocMem(FL_ZERO_MEMORY, bytes, kHalftonePoolTag));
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
    auto* m = static_cast<HalftoneModule*>(EngAllocMem(FL_ZERO_MEMORY, sizeof(HalftoneModule), kHalftonePoolTag));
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

bool HalftoneConvert(HalftoneModule* m, const BYTE* input, BYTE* output, LONG line, LONG first, LONG count) {
    if (!m || !input || !output) return true;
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

void HalftoneConvertK2state(HalftoneModule* m, const BYTE* input, BYTE* output, LONG, LONG first, LONG count) {
    const ULONG planeBytes = static_cast<ULONG>(m->width) / 8 * m->levels;
    std::memset(output, 0, planeBytes);
    Frame f = begin(m, first, count);
    InkState k = inkState(m, HT_BLACK, output);
    const BYTE* in = input;
    twoPasses(f, [&](LONG x, LONG entry, LONG behind) {
        int v = in[x];
        accumulate(k, v, entry);
        decide(k, v, x, f);
        weigh(k, k.rows[v], entry, behind);
    });
    putBack(m, HT_BLACK, k);
    end(f);
}

void HalftoneConvertCMYK2state(HalftoneModule* m, const BYTE* input, BYTE* output, LONG, LONG first, LONG count) {
    const ULONG planeBytes = static_cast<ULONG>(m->width) / 8 * m->levels;
    std::memset(output, 0, 4 * planeBytes);
    Frame f = begin(m, first, count);
    const ULONG W = static_cast<ULONG>(m->width);
    InkState c = inkState(m, HT_CYAN, output);
    InkState mg = inkState(m, HT_MAGENTA, output + planeBytes);
    InkState y = inkState(m, HT_YELLOW, output + 2 * planeBytes);
    InkState k = inkState(m, HT_BLACK, output + 3 * planeBytes);
    const BYTE *inC = input, *inM = input + W, *inY = input + 2 * W, *inK = input + 3 * W;
    twoPasses(f, [&](LONG x, LONG entry, LONG behind) {
        int vc = inC[x], vm = inM[x], vy = inY[x], vk = inK[x];
        accumulate(c, vc, entry);
        accumulate(mg, vm, entry);
        accumulate(y, vy, entry);
        accumulate(k, vk, entry);
        if (vc < 48 && vm < 48) {
            int s = vc + vm;
            int32_t t = static_cast<int32_t>(Startup12_5[s] + nextRandom(f));
            if (static_cast<int32_t>(c.carry) + mg.carry > t) {
                if (c.carry > mg.carry && vc != 0) {
                    output[x >> 3] |= static_cast<BYTE>(0x80 >> (x & 7));
                    ++c.dots;
                    c.carry = static_cast<int16_t>(c.carry - 4080);
                } else if (vm != 0) {
                    mg.plane[x >> 3] |= static_cast<BYTE>(0x80 >> (x & 7));
                    ++mg.dots;
                    mg.carry = static_cast<int16_t>(mg.carry - 4080);
                }
            }
            weigh(c, c.rows[s], entry, behind);
            weigh(mg, mg.rows[s], entry, behind);
        } else {
            decide(c, vc, x, f);
            decide(mg, vm, x, f);
            weigh(c, c.rows[vc], entry, behind);
            weigh(mg, mg.rows[vm], entry, behind);
        }
        decide(y, vy, x, f);
        decide(k, vk, x, f);
        weigh(y, y.rows[vy], entry, behind);
        weigh(k, k.rows[vk], entry, behind);
    });
    putBack(m, HT_CYAN, c);
    putBack(m, HT_MAGENTA, mg);
    putBack(m, HT_YELLOW, y);
    putBack(m, HT_BLACK, k);
    end(f);
}

void HalftoneConvertCMYKcm2state(HalftoneModule* m, const BYTE* input, BYTE* output, LONG, LONG first, LONG count) {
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
    twoPasses(f, [&](LONG x, LONG entry, LONG behind) {
        int v[6];
        for (int i = 0; i < 6; ++i) {
            v[i] = input[i * W + x];
            accumulate(s[i], v[i], entry);
        }
        for (int i = 0; i < 6; ++i) decide(s[i], v[i], x, f);
        for (int i = 0; i < 6; ++i) weigh(s[i], s[i].rows[v[i]], entry, behind);
    });
    for (int i = 0; i < 6; ++i) putBack(m, i, s[i]);
    end(f);
}

void EnErrDiffHalftone(HalftoneModule* module, const BYTE* line, BYTE* planeBuffer, LONG rasterLine, LONG first,
                       LONG last, LONG stride, int configuration, BYTE* scratch, const BYTE* toneTable,
                       PixelFunction colorFunction, ColorPixel* pixel, bool identityTone) {
    if (first > last) return;
    PixelLoop loop{0xFFFFFF, toneTable, identityTone, colorFunction, pixel};
    BYTE* s0 = scratch;
    BYTE* s1 = scratch + stride;
    BYTE* s2 = scratch + 2 * stride;
    BYTE* s3 = scratch + 3 * stride;
    BYTE* s4 = scratch + 4 * stride;
    BYTE* s5 = scratch + 5 * stride;
    for (LONG x = first; x <= last; ++x) {
        loop.take(line + 3 * x);
        if (configuration == 1) {
            s0[x] = pixel->black;
            continue;
        }
        s0[x] = pixel->cyan;
        s1[x] = pixel->magenta;
        s2[x] = pixel->yellow;
        s3[x] = pixel->black;
        if (configuration == 6) {
            s4[x] = pixel->lightCyan;
            s5[x] = pixel->lightMagenta;
        }
    }
    qvHalftoneConvert(module, scratch, planeBuffer, rasterLine, first, last - first + 1);
}
