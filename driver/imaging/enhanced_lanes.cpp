// Enhanced converters with the inks of a pixel side by side in vector lanes:
// the tables, each thread's work space, and the choice of the converters
// built for this processor's widest instruction set. The converters
// themselves are in enhanced_lanes_sse2.cpp, _avx2.cpp and _avx512.cpp,
// each built with its own instruction set's flags; this file is built for
// the baseline processor and holds everything that uses the standard
// library, so that no code built for a wider instruction set is shared with
// it (see enhanced_lanes_job.h).
#include "driver/imaging/enhanced_lanes.h"

#if defined(K3820_ENHANCED_LANES)

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>
#include <vector>

#include "driver/imaging/enhanced.h"
#include "driver/imaging/enhanced_lanes_job.h"
#include "platform/base/cpu.h"

namespace enhanced_lanes {

namespace {

struct RowConstants {
    int16_t h2, h3, h4, dotCarry, b2, b3, b4, dotBelow;
};
// Rows 0..6 of the weight tables (see enhanced.cpp): below / behind as
// masked shifts qk = c >> k.
constexpr int16_t kAll = -1, kEven = -2;
constexpr RowConstants kRowConstants[7] = {
    {0, kEven, 0, 255 * 13, 0, 0, kAll, 255},        // q4 / 2 q4
    {0, kAll, 0, 255 * 12, 0, kAll, 0, 510},         // q3 / q3
    {0, kAll, kAll, 255 * 11, 0, kAll, 0, 510},      // q3 / q3 + q4
    {kAll, 0, 0, 255 * 10, 0, kAll, 0, 510},         // q3 / q2
    {kAll, 0, kAll, 255 * 9, 0, kAll, 0, 510},       // q3 / q2 + q4
    {kAll, 0, 0, 255 * 8, kAll, 0, 0, 1020},         // q2 / q2
    {kAll, kAll, 0, 255 * 7, 0, kAll, kAll, 765},    // q3 + q4 / q2 + q3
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
    r.q[kH2] = k.h2, r.q[kH3] = k.h3, r.q[kH4] = k.h4, r.q[kDotCarry] = k.dotCarry;
    r.q[kB2] = k.b2, r.q[kB3] = k.b3, r.q[kB4] = k.b4, r.q[kDotBelow] = k.dotBelow;
    // A dot takes 4080 from the carry: dotCarry of it from the carry's own
    // part, dotBelow from below, and the rest from behind.
    r.q[kDotBehind] = static_cast<int16_t>(k.dotCarry + k.dotBelow - 4080);
    const RowShifts& h = kRowShifts[row];
    r.q[kCnt1] = h.cnt1, r.q[kCnt2] = h.cnt2, r.q[kFlag3] = h.third, r.q[kFlag4] = h.fourth, r.q[kPost] = h.post;
    r.q[kDotOthers] = k.dotCarry;
}

// Per-thread work space, kept between lines (sized for the widest line met).
struct Scratch {
    std::vector<Block> descriptors;  // descriptor 0 is all zero: the sentinel beyond the line's ends
    std::vector<Run> runs;           // the line's runs of equal pixels, left to right
    std::vector<Block> errors;       // interleaved line errors, one entry of all inks per entry index
    std::vector<Group> c1, dot, in, post, thr;  // the split converters' slot arrays
    std::vector<Block> records;      // the AVX2 split converter's per-run records
    std::vector<Block> wide;         // and its thresholds, a block per pixel slot
    // What the runs and descriptors were built from: an id (0 none), the
    // input, its range, ink count and instruction-set level.
    uint32_t runsId = 0;
    LONG runCount = 0;
    const BYTE* input = nullptr;
    LONG first = 0, last = 0;
    int lanes = 0, level = 0;
};
thread_local Scratch t_scratch;

// Run ids are drawn from one count for the whole program, so an id handed
// out on one thread can never match the runs another thread built.
std::atomic<uint32_t> g_runIds{0};
uint32_t nextRunsId() {
    uint32_t id = ++g_runIds;
    return id ? id : ++g_runIds;
}

const Tables& tables() {
    static const Tables t;
    return t;
}

}  // namespace

Tables::Tables() {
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
    // Each record's summary for the descriptor's meta lanes.
    auto summarise = [](LaneRecord& r) {
        r.q[kMeta] = static_cast<int16_t>((r.q[kFlag3] & 1) | (r.q[kFlag4] & 1) << 1 | (r.q[kStart] == kNever) << 2);
    };
    for (auto& cls : ink)
        for (LaneRecord& r : cls) summarise(r);
    for (LaneRecord& r : joint) summarise(r);
    for (int s = 0; s < 96; ++s)
        for (int k = 0; k < 4; ++k) {
            const bool cyan = k & 1, magenta = k & 2;
            LaneRecord c = s ? joint[s] : ink[0][0], m = c;
            if (s) {
                const int16_t dot = joint[s].q[kDotCarry];
                c.q[kJointP] = static_cast<int16_t>(cyan ? -1 : 0);
                c.q[kAlpha] = cyan ? dot : 0;
                c.q[kBeta] = 0;
                c.q[kDotOthers] = 0;
                m.q[kJointQ] = static_cast<int16_t>(cyan ? -1 : 0);
                m.q[kJointR] = static_cast<int16_t>(magenta ? -1 : 0);
                m.q[kAlpha] = magenta && !cyan ? dot : 0;
                m.q[kBeta] = magenta ? dot : 0;
                m.q[kDotOthers] = 0;
            }
            if (k < 2) jointCyan[s][k] = c;
            jointMagenta[s][k] = m;
        }
    for (int i = 0; i < 256 + 64; ++i) rand[i] = static_cast<int16_t>(rand_nos[0][i & 255]);
    // rand repeats after 256 entries, and so do the rows beyond 255.
    for (int i = 0; i < kRandomRows; ++i) {
        for (int k = 0; k < 4; ++k) randPlain[i][k] = rand[i + k];
        randJoint[i][0] = rand[i], randJoint[i][1] = rand[i], randJoint[i][2] = rand[i + 1], randJoint[i][3] = rand[i + 2];
    }
    for (int i = 0; i < 256; ++i)
        for (int k = 0; k < 8; ++k) randSix[i][k] = rand[k < 6 ? i + k : i];
    for (int v = 0; v < 256; ++v) blackRow[v] = static_cast<uint8_t>(weightRow6(v));
}

Block* growDescriptors(size_t blocks, size_t* have) noexcept {
    std::vector<Block>& d = t_scratch.descriptors;
    try {
        if (d.size() < blocks) d.resize(std::max(blocks, 2 * d.size()), Block{});
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    *have = d.size();
    return d.data();
}

namespace {

// The converters' level: 0 SSE2, 1 AVX2, 2 AVX-512 (the widest usable).
int convertersLevel() {
    const cpu::Features& f = cpu::features();
    if (f.avx512f && f.avx512bw && f.avx512vl) return 2;
    return f.avx2 ? 1 : 0;
}

const Converters* const kConverters[3] = {&kSse2Converters, &kAvx2Converters, &kAvx512Converters};

// The thread's work space sized for a line of the job (the descriptors grow
// as the converter finds runs); false when memory runs out.
bool prepareScratch(LaneJob& job, int level) noexcept {
    Scratch& s = t_scratch;
    const size_t entryLanes = job.lanes <= 4 ? 4 : 8;
    const size_t entries = static_cast<size_t>(job.width) + 16;  // room beyond the last for vector loads
    const size_t runs = static_cast<size_t>(job.last - job.first) + 1;
    try {
        if (s.runs.size() < runs) s.runs.resize(runs);
        if (s.errors.size() * 8 < entries * entryLanes) s.errors.assign((entries * entryLanes + 7) / 8, Block{});
        // The split converters: AVX-512's, and AVX2's of four inks; their
        // slot arrays hold groups of eight pixel slots.
        const size_t groups = static_cast<size_t>(job.last - ((job.first & ~7) - 8)) / 8 + 4;
        if (level >= 2 || (level == 1 && job.lanes == 4)) {
            if (s.c1.size() < groups) {
                s.c1.resize(groups), s.dot.resize(groups), s.in.resize(groups), s.post.resize(groups);
                s.thr.resize(groups);
            }
            job.c1 = s.c1.data(), job.dot = s.dot.data(), job.in = s.in.data(), job.post = s.post.data();
            job.thr = s.thr.data();
        }
        if (level == 1 && job.lanes == 4) {
            const size_t blocks = runs * (kChainRecordBytes / sizeof(Block));
            if (s.records.size() < blocks) s.records.resize(blocks);
            if (s.wide.size() < groups * 8) s.wide.resize(groups * 8);
            job.records = s.records.data();
            job.wide = s.wide.data();
        }
    } catch (const std::bad_alloc&) {
        return false;
    }
    job.runs = s.runs.data();
    job.errors = s.errors.data();
    job.descriptors = s.descriptors.data();
    job.descriptorBlocks = s.descriptors.size();
    return true;
}

}  // namespace
}  // namespace enhanced_lanes

using namespace enhanced_lanes;

bool enhancedLanesAvailable() { return true; }

bool enhancedLanesConvert(HalftoneModule* m, const BYTE* input, BYTE* output, LONG first, LONG count, uint8_t start,
                          uint32_t* steps, uint32_t* runs) {
    const int level = convertersLevel();
    const Converters& converters = *kConverters[level];
    bool (*convert)(LaneJob&) = nullptr;
    int lanes = 0;
    switch (m->inkSet) {
        case 0: convert = converters.black, lanes = 1; break;
        case 2: convert = converters.fourInks, lanes = 4; break;
        case 3: convert = converters.sixInks, lanes = 6; break;
        default: return false;
    }
    // Module ink and output plane of each lane.
    static constexpr int kInk1[1] = {HT_BLACK}, kInk4[4] = {0, 1, 2, 3}, kInk6[6] = {0, 1, 2, 3, 4, 5};
    static constexpr int kOut1[1] = {0}, kOut4[4] = {0, 1, 2, 3}, kOut6[6] = {0, 1, 2, 5, 3, 4};
    const int* ink = lanes == 1 ? kInk1 : (lanes == 4 ? kInk4 : kInk6);
    const int* outPlane = lanes == 1 ? kOut1 : (lanes == 4 ? kOut4 : kOut6);
    const LONG W = m->width;
    const ULONG planeBytes = static_cast<ULONG>(W) / 8 * static_cast<ULONG>(m->levels);
    std::memset(output, 0, static_cast<size_t>(lanes) * planeBytes);

    LaneJob job{};
    job.lanes = lanes;
    job.tables = &tables();
    job.input = input;
    job.width = W;
    job.first = first;
    job.last = first + count - 1;
    job.start = start;
    for (int i = 0; i < lanes; ++i) {
        job.plane[i] = output + static_cast<size_t>(outPlane[i]) * planeBytes;
        job.lineError[i] = m->lineError[ink[i]];
        job.carry[i] = m->carry[ink[i]];
    }
    // The runs of the same input, when this thread's last line built them.
    Scratch& s = t_scratch;
    const bool reuse = *runs != 0 && *runs == s.runsId && s.input == input && s.first == job.first &&
                       s.last == job.last && s.lanes == lanes && s.level == level;
    job.runCount = reuse ? s.runCount : -1;
    if (!reuse) s.runsId = 0;
    *runs = 0;
    if (!prepareScratch(job, level)) return false;
    const bool converted = convert(job);
    // The runs depend on the input alone, so they stand even when the line
    // is left to the plain converter.
    if (job.runCount >= 0) {
        if (!reuse) {
            s.runsId = nextRunsId();
            s.runCount = job.runCount, s.input = input, s.first = job.first, s.last = job.last;
            s.lanes = lanes, s.level = level;
        }
        *runs = s.runsId;
    }
    if (!converted) return false;
    for (int i = 0; i < lanes; ++i) {
        m->carry[ink[i]] = job.carry[i];
        m->dotCount[ink[i]] += job.dots[i];
    }
    *steps += job.rnd - start;
    return true;
}

#else

bool enhancedLanesAvailable() { return false; }

bool enhancedLanesConvert(HalftoneModule*, const BYTE*, BYTE*, LONG, LONG, uint8_t, uint32_t*, uint32_t* runs) {
    *runs = 0;
    return false;
}

#endif
