// Enhanced converters on SSE2 lanes.
//
// Each ink's error chain is serial (a pixel's carry feeds the next pixel),
// but the inks are independent of each other, so the inks of a pixel run
// side by side in the 16-bit lanes of one register: lane i holds ink i's
// carry. Per pixel the lanes take the same operations; what differs per
// ink (level, threshold, weight row) comes from a per-pixel descriptor of
// lane constants built once per line:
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

#if defined(__SSE2__)

#include <emmintrin.h>

#include <cstring>
#include <vector>

namespace {

// Lane constants of a descriptor, in this order.
enum Quantity { kVin, kStart, kM1, kM2, kM3, kM4, kDotCarry, kB2, kB3, kB4, kDotBelow, kJointP, kJointQ, kJointR, kMeta };
constexpr int kQuantities = 16;
// Meta lanes: kind (0 plain, 1 cyan and magenta both 0 in the four-ink
// converter: the joint step's random use without a possible dot, 2 joint
// step) and random steps of the pixel.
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

void fillRow(LaneRecord& r, int row) {
    const RowConstants& k = kRowConstants[row];
    r.q[kM1] = k.m1, r.q[kM2] = k.m2, r.q[kM3] = k.m3, r.q[kM4] = k.m4, r.q[kDotCarry] = k.dotCarry;
    r.q[kB2] = k.b2, r.q[kB3] = k.b3, r.q[kB4] = k.b4, r.q[kDotBelow] = k.dotBelow;
}

struct Tables {
    LaneRecord ink[2][256];  // [0 cyan/magenta/yellow, 1 black/light inks][level]
    LaneRecord joint[96];    // cyan and magenta in the joint step, by the sum of levels (vin 0)
    alignas(16) int16_t rand[256 + 16];
    uint8_t reversed[256];
    uint8_t bits[256];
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
        for (int i = 0; i < 256 + 16; ++i) rand[i] = static_cast<int16_t>(rand_nos[0][i & 255]);
        for (int v = 0; v < 256; ++v) {
            int r = 0, n = 0;
            for (int b = 0; b < 8; ++b) {
                if (v & (1 << b)) r |= 0x80 >> b, ++n;
            }
            reversed[v] = static_cast<uint8_t>(r);
            bits[v] = static_cast<uint8_t>(n);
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

// Per-thread work space, kept between lines (sized for the widest line met).
struct Scratch {
    std::vector<Block> descriptors;  // descriptor 0 is all zero: the sentinel beyond the line's ends
    std::vector<uint16_t> index;       // descriptor of pixel x at x + 1
    std::vector<Block> errors;       // interleaved line errors, one entry of all inks per entry index
};
thread_local Scratch tScratch;

// Lane layout per ink set: L lanes; a quantity takes 8 bytes (4 lanes) or
// 16 (8 lanes).
template <int L>
struct Layout {
    static constexpr int kSlot = L <= 4 ? 8 : 16;             // bytes per quantity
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
    const uint8_t* descriptors;
    const uint16_t* index;
    int16_t* errors;
    LONG first, last;
    uint32_t rnd;
    BYTE* plane[6];
    uint32_t dots[6];
    __m128i carry;
    __m128i lowest;  // smallest carry that entered a joint step
};

template <int L>
inline const uint8_t* descriptorOf(const Line& ln, LONG x) {
    return ln.descriptors + static_cast<size_t>(ln.index[x + 1]) * Layout<L>::kDescriptor;
}
template <int L>
inline __m128i quantity(const uint8_t* d, int q) {
    return Layout<L>::load(d + q * Layout<L>::kSlot);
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
    const Tables& t = tables();
    const LONG byte = stop >> 3;
    for (int i = 0; i < L; ++i) {
        unsigned v = lanes[i] & 0xFFu;
        v = Forward ? (v << (7 - (stop & 7))) & 0xFFu : static_cast<unsigned>(t.reversed[v]) >> (stop & 7);
        ln.plane[i][byte] = static_cast<BYTE>(ln.plane[i][byte] | v);
        ln.dots[i] += t.bits[v];
    }
}

// One pass over the line. Pixel x reads entry x + 1 and stores its
// below share there; its behind share goes to the previous pixel of the
// pass (entry x forward, x + 2 backward).
template <int L, bool Forward, bool Joint>
void runPass(Line& ln) {
    using Lay = Layout<L>;
    const Tables& tb = tables();
    const int step = Forward ? 1 : -1;
    const LONG begin = Forward ? ln.first : ln.last;
    const LONG endPixel = Forward ? ln.last : ln.first;
    const int behindOffset = Forward ? 0 : 2;
    const __m128i lanes23 = _mm_set_epi16(0, 0, 0, 0, -1, -1, 0, 0);

    __m128i c1 = _mm_add_epi16(
        ln.carry, _mm_add_epi16(quantity<L>(descriptorOf<L>(ln, begin), kVin), Lay::load(entry<L>(ln, begin + 1))));
    __m128i prevBelow = Lay::load(entry<L>(ln, begin + behindOffset));
    __m128i inNext = _mm_setzero_si128();
    __m128i lowest = ln.lowest;
    uint32_t rnd = ln.rnd;
    LONG x = begin;
    for (;;) {
        const LONG stop = Forward ? ((x | 7) < endPixel ? (x | 7) : endPixel)
                                  : ((x & ~7) > endPixel ? (x & ~7) : endPixel);
        __m128i acc = _mm_setzero_si128();
        for (;; x += step) {
            const uint8_t* d = descriptorOf<L>(ln, x);
            const int16_t* meta = reinterpret_cast<const int16_t*>(d + kMeta * Lay::kSlot);
            const LONG next = x + step;
            __m128i r = Lay::loadRandom(tb.rand + (rnd & 255));
            rnd += static_cast<uint32_t>(meta[1]);
            if (Joint && meta[0] != kPlain) r = _mm_shufflelo_epi16(r, _MM_SHUFFLE(2, 1, 0, 0));
            const __m128i t = _mm_adds_epi16(quantity<L>(d, kStart), r);
            __m128i f;
            if (Joint && meta[0] == kJoint) {
                // Cyan (lane 0) and magenta (lane 1) decided together: the
                // sum of both carries against one threshold, the dot to the
                // larger carry (magenta on a tie), only to an ink whose
                // level is not 0.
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
            inNext = _mm_add_epi16(quantity<L>(descriptorOf<L>(ln, next), kVin), Lay::load(entry<L>(ln, next + 1)));
            const __m128i u = _mm_add_epi16(c1, inNext);
            const __m128i t12 = _mm_add_epi16(_mm_and_si128(e1, quantity<L>(d, kM1)), _mm_and_si128(e2, quantity<L>(d, kM2)));
            const __m128i t34 = _mm_add_epi16(_mm_and_si128(e3, quantity<L>(d, kM3)), _mm_and_si128(e4, quantity<L>(d, kM4)));
            const __m128i cn =
                _mm_sub_epi16(_mm_sub_epi16(_mm_sub_epi16(u, _mm_and_si128(f, quantity<L>(d, kDotCarry))), t12), t34);
            const __m128i below = _mm_sub_epi16(
                _mm_add_epi16(_mm_add_epi16(_mm_and_si128(e2, quantity<L>(d, kB2)), _mm_and_si128(e3, quantity<L>(d, kB3))),
                              _mm_and_si128(e4, quantity<L>(d, kB4))),
                _mm_and_si128(f, quantity<L>(d, kDotBelow)));
            // u - cn is the shares plus the dot's 4080.
            const __m128i behind =
                _mm_sub_epi16(_mm_sub_epi16(u, cn), _mm_add_epi16(below, _mm_and_si128(f, _mm_set1_epi16(4080))));
            Lay::store(entry<L>(ln, x + behindOffset), _mm_add_epi16(prevBelow, behind));
            prevBelow = below;
            acc = _mm_sub_epi16(_mm_add_epi16(acc, acc), f);
            c1 = cn;
            if (x == stop) break;
        }
        flush<L, Forward>(ln, acc, stop);
        if (x == endPixel) break;
        x += step;
    }
    // The last pixel's below share; the carry without the sentinel's input.
    Lay::store(entry<L>(ln, endPixel + 1), prevBelow);
    ln.carry = _mm_sub_epi16(c1, inNext);
    ln.lowest = lowest;
    ln.rnd = rnd;
}

// Descriptors of a line: one per run of equal pixels.
template <int L>
void buildDescriptors(Scratch& s, const BYTE* input, LONG width, LONG first, LONG last) {
    using Lay = Layout<L>;
    const Tables& tb = tables();
    const size_t perDescriptor = Lay::kDescriptor / 16;
    if (s.index.size() < static_cast<size_t>(width) + 2) s.index.assign(static_cast<size_t>(width) + 2, 0);
    // Worst case: every pixel its own descriptor, plus the sentinel.
    const size_t need = (static_cast<size_t>(last - first) + 2) * perDescriptor;
    if (s.descriptors.size() < need) s.descriptors.assign(need, Block{});
    uint8_t* base = reinterpret_cast<uint8_t*>(s.descriptors.data());
    uint16_t* index = s.index.data();
    index[first] = 0;
    index[last + 2] = 0;
    uint64_t previous = ~0ull;
    uint16_t count = 0;
    const BYTE* in[6];
    for (int i = 0; i < L; ++i) in[i] = input + static_cast<size_t>(i) * width;
    for (LONG x = first; x <= last; ++x) {
        uint64_t key = 0;
        for (int i = 0; i < L; ++i) key |= static_cast<uint64_t>(in[i][x]) << (8 * i);
        if (key != previous) {
            previous = key;
            ++count;
            uint8_t* d = base + static_cast<size_t>(count) * Lay::kDescriptor;
            int16_t* q = reinterpret_cast<int16_t*>(d);
            const int laneStride = Lay::kSlot / 2;  // int16 per quantity
            auto meta = [&](int kind, int steps) {
                q[kMeta * laneStride + 0] = static_cast<int16_t>(kind);
                q[kMeta * laneStride + 1] = static_cast<int16_t>(steps);
            };
            if constexpr (L == 4) {
                const int c = in[0][x], m = in[1][x];
                const bool joint = c < 48 && m < 48;
                const LaneRecord* r[4] = {&tb.ink[0][c], &tb.ink[0][m], &tb.ink[0][in[2][x]], &tb.ink[1][in[3][x]]};
                if (joint && c + m > 0) r[0] = r[1] = &tb.joint[c + m];
                // 4 records of 16 quantities into 16 quantities of 4 lanes.
                for (int h = 0; h < 2; ++h) {
                    const __m128i a0 = _mm_load_si128(reinterpret_cast<const __m128i*>(r[0]->q) + h);
                    const __m128i a1 = _mm_load_si128(reinterpret_cast<const __m128i*>(r[1]->q) + h);
                    const __m128i a2 = _mm_load_si128(reinterpret_cast<const __m128i*>(r[2]->q) + h);
                    const __m128i a3 = _mm_load_si128(reinterpret_cast<const __m128i*>(r[3]->q) + h);
                    const __m128i lo01 = _mm_unpacklo_epi16(a0, a1), lo23 = _mm_unpacklo_epi16(a2, a3);
                    const __m128i hi01 = _mm_unpackhi_epi16(a0, a1), hi23 = _mm_unpackhi_epi16(a2, a3);
                    __m128i* out = reinterpret_cast<__m128i*>(d) + 4 * h;
                    _mm_store_si128(out + 0, _mm_unpacklo_epi32(lo01, lo23));
                    _mm_store_si128(out + 1, _mm_unpackhi_epi32(lo01, lo23));
                    _mm_store_si128(out + 2, _mm_unpacklo_epi32(hi01, hi23));
                    _mm_store_si128(out + 3, _mm_unpackhi_epi32(hi01, hi23));
                }
                if (joint && c + m > 0) {
                    q[kVin * laneStride + 0] = static_cast<int16_t>(c << 1);
                    q[kVin * laneStride + 1] = static_cast<int16_t>(m << 1);
                    q[kJointP * laneStride + 0] = static_cast<int16_t>(c != 0 ? -1 : 0);
                    q[kJointQ * laneStride + 1] = static_cast<int16_t>(c != 0 ? -1 : 0);
                    q[kJointR * laneStride + 1] = static_cast<int16_t>(m != 0 ? -1 : 0);
                }
                meta(joint ? (c + m > 0 ? kJoint : kJointBlank) : kPlain, joint ? 3 : 4);
            } else {
                // Black alone, or six inks: cyan, magenta, yellow, then
                // black, light cyan and light magenta (unscaled).
                for (int i = 0; i < L; ++i) {
                    const int v = in[i][x];
                    const LaneRecord& r = tb.ink[L == 1 || i >= 3 ? 1 : 0][v];
                    for (int k = 0; k < kMeta; ++k) q[k * laneStride + i] = r.q[k];
                }
                meta(kPlain, L);
            }
        }
        index[x + 1] = count;
    }
}

template <int L>
void gatherErrors(Scratch& s, HalftoneModule* m, const int* ink, LONG from, LONG to) {
    using Lay = Layout<L>;
    int16_t* e = reinterpret_cast<int16_t*>(s.errors.data());
    LONG j = from;
    if constexpr (L == 4) {
        const int16_t *c = m->lineError[ink[0]], *mg = m->lineError[ink[1]], *y = m->lineError[ink[2]],
                      *k = m->lineError[ink[3]];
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
    }
    for (; j <= to; ++j)
        for (int i = 0; i < L; ++i) e[static_cast<size_t>(j) * Lay::kEntry + i] = m->lineError[ink[i]][j];
}

template <int L>
void scatterErrors(Scratch& s, HalftoneModule* m, const int* ink, LONG from, LONG to) {
    using Lay = Layout<L>;
    const int16_t* e = reinterpret_cast<const int16_t*>(s.errors.data());
    LONG j = from;
    if constexpr (L == 4) {
        int16_t *c = m->lineError[ink[0]], *mg = m->lineError[ink[1]], *y = m->lineError[ink[2]], *k = m->lineError[ink[3]];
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

template <int L>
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

    buildDescriptors<L>(s, input, W, first, last);
    const size_t entries = static_cast<size_t>(W) + 2;
    if (s.errors.size() * 8 < entries * Lay::kEntry) s.errors.assign((entries * Lay::kEntry + 7) / 8, Block{});
    gatherErrors<L>(s, m, ink, first, last + 2);

    Line ln{};
    ln.descriptors = reinterpret_cast<const uint8_t*>(s.descriptors.data());
    ln.index = s.index.data();
    ln.errors = reinterpret_cast<int16_t*>(s.errors.data());
    ln.first = first;
    ln.last = last;
    ln.rnd = start;
    for (int i = 0; i < L; ++i) ln.plane[i] = output + static_cast<size_t>(outPlane[i]) * planeBytes;
    alignas(16) int16_t carry[8] = {};
    for (int i = 0; i < L; ++i) carry[i] = m->carry[ink[i]];
    ln.carry = _mm_load_si128(reinterpret_cast<const __m128i*>(carry));
    ln.lowest = _mm_set1_epi16(kNever);

    runPass<L, true, L == 4>(ln);
    fold<L>(ln, first + 1, first);
    runPass<L, false, L == 4>(ln);
    fold<L>(ln, last + 1, last + 2);

    // A joint magenta dot from a carry below -28688 would wrap in the
    // plain arithmetic before the shares: leave such a line to it.
    alignas(16) int16_t lowest[8];
    _mm_store_si128(reinterpret_cast<__m128i*>(lowest), ln.lowest);
    for (int i = 0; i < 8; ++i)
        if (lowest[i] < -28688) return false;

    scatterErrors<L>(s, m, ink, first, last + 2);
    _mm_store_si128(reinterpret_cast<__m128i*>(carry), ln.carry);
    for (int i = 0; i < L; ++i) {
        m->carry[ink[i]] = carry[i];
        m->dotCount[ink[i]] += ln.dots[i];
    }
    *steps += ln.rnd - start;
    return true;
}

}  // namespace

bool enhancedLanesAvailable() { return true; }

bool enhancedLanesConvert(HalftoneModule* m, const BYTE* input, BYTE* output, LONG first, LONG count, uint8_t start,
                          uint32_t* steps) {
    switch (m->inkSet) {
        case 0: return convert<1>(m, input, output, first, count, start, steps);
        case 2: return convert<4>(m, input, output, first, count, start, steps);
        case 3: return convert<6>(m, input, output, first, count, start, steps);
        default: return false;
    }
}

#else

bool enhancedLanesAvailable() { return false; }

bool enhancedLanesConvert(HalftoneModule*, const BYTE*, BYTE*, LONG, LONG, uint8_t, uint32_t*) { return false; }

#endif
