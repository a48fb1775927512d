// Records shared by the lane converters' dispatch (enhanced_lanes.cpp,
// built for the baseline processor) and the converters themselves, built
// once per instruction set (enhanced_lanes_sse2.cpp, _avx2.cpp,
// _avx512.cpp) with that set's compiler flags.
//
// This header holds plain records, constants and declarations only, on
// purpose: an inline function or a standard-library template used by a
// converter file would be emitted there as a weak symbol compiled for that
// file's instruction set, and the linker could keep that copy for the
// baseline code too, which would then stop on an illegal instruction on a
// processor without the set. Everything that allocates or touches the
// halftone module stays in the dispatch; a converter works on a LaneJob
// over raw buffers.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/base/wintypes.h"

namespace enhanced_lanes {

// Lane constants of a descriptor, in this order. A converter's road reads
// 16 of them, and its descriptors hold only those: a photo's line has a
// descriptor every few pixels, and the smaller they are, the more of the
// line's stay in the cache between the passes. The split converters read
// the first kSplitQuantities, the unsplit lanes (enhanced_lanes_kernels.h)
// the last kUnsplitQuantities, from kUnsplitFirst on; the eight in both
// ranges are in either road's descriptors (the level input, threshold, dot
// and meta lanes, which both read, and kH2 to kH4).
//
// Split only: the counts of the two shifted terms every row has (kCnt1,
// kCnt2), the below share's count (kPost, with 0x100 where below also takes
// c >> 4), for the joint step the dot of cyan and magenta when cyan's carry
// is the larger (kAlpha) or not (kBeta) and the other lanes' dots
// (kDotOthers), and the lanes whose row has a third (c >> 4) and a fourth
// (c >> 3) term (kFlag3, kFlag4). Unsplit only: the masks of the shifted
// carries in behind (kH2 to kH4) and in below (kB2 to kB4), the dot's
// parts of behind and below (kDotBehind, kDotBelow) and the joint step's
// choice of the dot (kJointP, kJointQ, kJointR). The meta quantity takes two slots
// (kMetaMore): its lanes 4 to 7 where a slot has four lanes.
enum Quantity {
    kCnt1, kCnt2, kPost, kAlpha, kBeta, kDotOthers, kFlag3, kFlag4,
    kVin, kStart, kDotCarry, kMeta, kMetaMore, kH2, kH3, kH4,
    kDotBehind, kB2, kB3, kB4, kDotBelow, kJointP, kJointQ, kJointR
};
constexpr int kQuantities = 24;
constexpr int kSplitQuantities = 16;
constexpr int kUnsplitFirst = 8;
constexpr int kUnsplitQuantities = kQuantities - kUnsplitFirst;
static_assert(kSplitQuantities == kUnsplitQuantities, "both roads' descriptors have one size");
static_assert(kDotOthers < kUnsplitFirst && kFlag4 < kUnsplitFirst && kMetaMore < kSplitQuantities &&
                  kH2 >= kUnsplitFirst && kVin >= kUnsplitFirst,
              "each road's quantities are in its range");
static_assert(kMetaMore == kMeta + 1, "the meta lanes are one run of lanes");
// Meta lanes: kind (0 plain, also where cyan and magenta are both 0 in
// the four-ink converter's joint step: its random use without a possible
// dot is then the steps and pattern below; 2 joint step) and random steps
// of the pixel; lane 2 the weight row (black alone);
// lane 3 1 where no lane can take a dot (every level 0); lanes 4 and 5 the
// lane bits of kFlag3 and kFlag4; lane 6 the byte offset of the pixel's
// random table (the plain pattern or the joint step's).
enum Kind { kPlain = 0, kJoint = 2 };

constexpr int16_t kNever = 32767;  // a threshold no 16-bit carry exceeds

// A lane's quantities. A record's meta quantity holds what the descriptor's
// meta lanes sum up over the lanes (the descriptor's are written over):
// bit 0 its kFlag3, bit 1 its kFlag4, bit 2 a start of kNever (no dot).
struct alignas(16) LaneRecord {
    int16_t q[kQuantities];
};

// Rows of the four-lane random tables: three steps of four beyond index 255.
constexpr int kRandomRows = 256 + 3 * 4;

// The converters' tables, made once by the dispatch.
struct Tables {
    LaneRecord ink[2][256];  // [0 cyan/magenta/yellow, 1 black/light inks][level]
    LaneRecord joint[96];    // cyan and magenta in the joint step, by the sum of levels (vin 0)
    // The joint step's cyan lane by the sum s of the levels and whether cyan
    // is not 0, and its magenta lane by s and (cyan not 0) | (magenta not
    // 0) << 1: joint[s] with the lane's own joint quantities, so that a
    // descriptor is built from records alone. At s = 0 the plain records.
    LaneRecord jointCyan[96][2];
    LaneRecord jointMagenta[96][4];
    alignas(16) int16_t rand[256 + 64];
    // Thresholds' random entries of four lanes from index i: the plain
    // pattern i, i+1, i+2, i+3 and the joint step's i, i, i+1, i+2. Rows
    // 256 on repeat rows 0 on, so that the rows of four pixels of a run
    // follow the first's without the index wrapping (see runFour).
    alignas(16) int16_t randPlain[kRandomRows][4];
    alignas(16) int16_t randJoint[kRandomRows][4];
    // Six inks' eight lanes from index i: i to i + 5, and i in the idle lanes.
    alignas(16) int16_t randSix[256][8];
    uint8_t blackRow[256];   // the weight row of black alone by level
    Tables();
};

// 16 bytes, aligned for vector loads.
struct alignas(16) Block {
    int16_t v[8];
};

// Pixels first..last share the descriptor at byte offset descriptor.
struct Run {
    LONG first, last;
    uint32_t descriptor;
};

// Eight pixel slots of four lanes, or of eight (six inks): the split
// converters' per-pixel arrays.
struct alignas(64) Group {
    int16_t v[64];
};

// Bytes of the AVX2 split converter's per-run record (its carry chain's
// constants in 32-bit lanes).
constexpr size_t kChainRecordBytes = 192;

// More room for a line's descriptors: at least `blocks` blocks, the ones
// there kept. Returns null when memory runs out (the line is then left to
// the plain converter). Defined by the dispatch.
Block* growDescriptors(size_t blocks, size_t* have) noexcept;

// One line for a converter: pixels first..last of `lanes` inks.
struct LaneJob {
    int lanes;  // 1 black alone, 4 four inks, 6 six inks
    const Tables* tables;
    const BYTE* input;    // one run of width bytes per ink, in lane order
    LONG width, first, last;
    uint32_t start;       // random index of the first pixel
    BYTE* plane[6];       // output plane of each lane (cleared)
    int16_t* lineError[6];  // the module's line errors of each lane
    int16_t carry[8];     // the lanes' carries: in, and out on success
    // Work space of the calling thread, sized by the dispatch.
    Run* runs;            // last - first + 1
    Block* descriptors;   // descriptorBlocks, grown through growDescriptors
    size_t descriptorBlocks;
    // The line's runs and descriptors: runCount of them already there (the
    // same input as the thread's last line), or -1 to build them; after the
    // converter, the number built.
    LONG runCount;
    Block* errors;        // (width + 16) entries of 4 or 8 lanes
    // Split converters only: (last - ((first & ~7) - 8)) / 8 + 4 groups each.
    Group *c1, *dot, *in, *post, *thr;
    // The AVX2 split converter of four inks: kChainRecordBytes for each run
    // of the line (last - first + 1 of them), made with the descriptors and
    // kept with them.
    Block* records;
    // and per pixel slot (as the groups above) a block: its thresholds.
    Block* wide;
    // Results, on success.
    uint32_t dots[6];     // dots set per lane
    uint32_t rnd;         // random index after the line
};

// A converter per ink count; false leaves the line (module, steps and
// planes) to the plain converter.
struct Converters {
    bool (*black)(LaneJob& job);
    bool (*fourInks)(LaneJob& job);
    bool (*sixInks)(LaneJob& job);
};
extern const Converters kSse2Converters;
extern const Converters kAvx2Converters;
extern const Converters kAvx512Converters;

}  // namespace enhanced_lanes
