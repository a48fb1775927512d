// Sending a swath: paper load, vertical move, the 34-byte header, the split
// of a too-dense black swath, and the choice of raw or compressed columns.
#include <cstring>

#include "driver/formatter/fcstore.h"
#include "platform/base/byteorder.h"
#include "platform/base/cpu.h"

namespace {

constexpr int32_t kMaxMove = 65532;  // largest multiple of 4 in a 16-bit count

// Splits a move into big-endian commands of at most 65532 units; example: 70000 units go as 65532,
// then 4468.
void sendMove(DvDataRec* rec, int32_t units) {
    while (units > 0) {
        int32_t piece = units > kMaxMove ? kMaxMove : units;
        BYTE cmd[5] = {0x1B, 0x2A, 0x03, BYTE(piece >> 8), BYTE(piece)};
        fcSend(rec, cmd, sizeof cmd);
        units -= piece;
    }
}

// Drop counts go in units of 64, saturating at 0xFFFF; example: 1000000 dots give 15625.
void putDrops(BYTE* p, uint32_t drops) {
    uint32_t v = drops / 64;
    putBE16(p, v > 0xFFFF ? 0xFFFF : v);
}

// Fills the header fields describing the following swath and the advance before it. For the first
// half of a split (splitFirst), they repeat this swath's own pen, direction, group and column
// range with no advance, since the second half prints at the same place.
void SetNextSwathInfo(DvDataRec* rec, BYTE* h, bool splitFirst) {
    FormatterStore* st = fcStore(rec);
    if (splitFirst) {
        putBE16(h + 19, 0);
        h[27] = h[7];
        h[28] = h[8];
        h[29] = h[9];
        std::memcpy(h + 30, h + 15, 4);
        return;
    }
    int g = st->nextGroup;
    // Mode 4 with configuration 4 gives non-colour swaths pen code 4, whatever fcPenCode says.
    h[27] = (st->resolutionMode == 4 && st->config == 4 && g != kGroupColour) ? 4 : fcPenCode(st, g);
    uint8_t nextDir;
    if (st->nextFixedDir) {
        nextDir = st->nextFixedDir;
    } else {
        // After a fixed-direction swath, alternation restarts opposite lastDir.
        if (st->swFixedDir) st->altState = st->lastDir == 1 ? 2 : 1;
        nextDir = st->altState;
    }
    h[28] = nextDir;
    h[29] = g != kGroupColour ? 1 : 0;
    if (st->nextFirstByte >= st->nextEndByte) {
        // No next swath: its position and the advance after this one stay
        // zero; the advance waits for the next swath's vertical move.
        putBE16(h + 19, 0);
        std::memset(h + 30, 0, 4);
        return;
    }
    // Vertical unit: 2 per line at vFactor 1, 1 at vFactor 2.
    uint32_t unit = 3u - st->vFactor;
    int32_t lines = st->pendingAdvance;
    int32_t fit = int32_t(0xFFFF / unit);
    if (lines > fit) {
        // Too far for the header's field: the rest travels as a vertical
        // move before the next swath, in whole multiples of 4 units so that
        // the move is not cut.
        int32_t quantum = int32_t(4 / unit);
        // Example at unit 2: fit is 32767 and quantum 2, so 40000 lines leave 7234 for the move
        // and 32766 for the header (65532 units).
        int32_t rest = (lines - fit + quantum - 1) / quantum * quantum;
        st->pendingMove += rest;
        lines -= rest;
    }
    if (lines < 0) lines = 0;
    putBE16(h + 19, uint32_t(lines) * unit);
    st->pendingAdvance = 0;
    uint32_t hF = st->hFactor;
    // Column positions: 8 per byte plus the margin, scaled by 8 / hFactor, with the end rounded up
    // over a whole byte. Example: hFactor 2, margin 0, nextFirstByte 10 gives 80 * 8 / 2 = 320.
    uint32_t nf = (st->leftMargin + 8u * uint32_t(st->nextFirstByte)) * 8 / hF;
    uint32_t nl = (8 / hF) * (st->leftMargin + 8u * uint32_t(st->nextEndByte) + 8 * hF - 1);
    // The same offset OutputSwath gives direction-1 colour swaths on media code 2.
    if (h[29] == 0 && !st->swFixedDir && h[28] == 1 && rec->mediaCode == 2) {
        nf += 6;
        nl += 6;
    }
    putBE16(h + 30, nf);
    putBE16(h + 32, nl);
}

// Compressed bytes go only when the record asks and Compress returns a nonzero length; otherwise
// the raw swath goes whole.
void sendSwath(DvDataRec* rec, BYTE* swath) {
    uint32_t total = getBE32(swath + 3);
    if (rec->compressSwaths == 1) {
        uint32_t n = Compress(rec, swath);
        if (n) {
            fcSend(rec, fcStore(rec)->compress[0], n);
            return;
        }
    }
    fcSend(rec, swath, total);
}

// Counts set bits in windows of 600 columns (1200 above mode 2). True as soon as one window passes
// limit percent of nozzles times window width. Example: mode 2, black: 50 * 208 * 600 / 100 =
// 62400 bits.
bool CheckSwathDensity(DvDataRec* rec) {
    FormatterStore* st = fcStore(rec);
    int32_t width = st->resolutionMode <= 2 ? 600 : 1200;
    uint32_t limit = st->resolutionMode <= 2 ? 50 : 25;
    uint32_t nozzles = st->swGroup == kGroupBlack ? 208 : 192;
    uint32_t bpc = st->swBytesPerColumn;
    uint64_t threshold = uint64_t(limit) * nozzles * uint32_t(width) / 100;
    const BYTE* cols = st->swathOut + kFcHeaderSize;
    for (int32_t c0 = 0; c0 < st->swColumns; c0 += width) {
        int32_t c1 = c0 + width < st->swColumns ? c0 + width : st->swColumns;
        uint64_t bits = 0;
        const size_t from = size_t(c0) * bpc, to = size_t(c1) * bpc;
        bits += fcPackedBitCounts() ? fcCountBits(cols + from, to - from)
                                    : fcCountBitsPlain(st->bitCount, cols + from, to - from);
        if (bits > threshold) return true;
    }
    return false;
}

// Halves the density byte and the three drop fields in bytes 21..26.
void halve(BYTE* h) {
    h[11] = BYTE(h[11] / 2);
    for (int i = 21; i < 27; i += 2) putBE16(h + i, getBE16(h + i) / 2);
}

// Even-indexed columns move into compress[1] and are zeroed in swathOut, so each half has every
// other column. Both headers get halved densities, and the copy's advance is zero.
BYTE* CreateTwoSwaths(DvDataRec* rec) {
    FormatterStore* st = fcStore(rec);
    BYTE* copy = st->compress[1];
    uint32_t bpc = st->swBytesPerColumn;
    size_t total = getBE32(st->swathOut + 3);
    std::memcpy(copy, st->swathOut, kFcHeaderSize);
    std::memset(copy + kFcHeaderSize, 0, total - kFcHeaderSize);
    halve(st->swathOut);
    halve(copy);
    putBE16(copy + 19, 0);
    for (int32_t c = 0; c < st->swColumns; c += 2) {
        BYTE* from = st->swathOut + kFcHeaderSize + size_t(c) * bpc;
        std::memcpy(copy + kFcHeaderSize + size_t(c) * bpc, from, bpc);
        std::memset(from, 0, bpc);
    }
    return copy;
}

// Nothing to gather when there is one slice and it lies inside swathOut. Otherwise slices are
// copied into swathOut from slice 1 on, or from slice 0 if it was allocated, up to the swath's
// last column.
void gatherSlices(FormatterStore* st) {
    if (st->sliceCount <= 1 && !st->firstSliceOwn) return;
    uint32_t bpc = st->swBytesPerColumn;
    int32_t left = st->swColumns;
    for (int s = st->firstSliceOwn ? 0 : 1; s < st->sliceCount && s * kFcSliceColumns < left; ++s) {
        int32_t cols = left - s * kFcSliceColumns;
        if (cols > kFcSliceColumns) cols = kFcSliceColumns;
        std::memcpy(st->swathOut + kFcHeaderSize + size_t(s) * kFcSliceColumns * bpc, st->slice[s],
                    size_t(cols) * bpc);
    }
}

}  // namespace

// Mode 1 always uses pen code 1. Colour uses 5. Otherwise mode 2 uses 3, and higher modes use 3 or
// 4 depending on fcInterlaced.
uint8_t fcPenCode(FormatterStore* st, int group) {
    if (st->resolutionMode == 1) return 1;
    if (group == kGroupColour) return 5;
    if (st->resolutionMode == 2) return 3;
    return fcInterlaced(st, group) ? 3 : 4;
}

// Sends the pending move in units of 3 - vFactor. At page start, or beyond 212 lines, it is
// rounded down to a multiple of 4 units. Example: 107 lines at unit 2 is 214 units, below 424, so
// it goes as 214, or as 212 at page start.
void LineFeed(DvDataRec* rec) {
    FormatterStore* st = fcStore(rec);
    uint32_t unit = 3u - st->vFactor;
    int32_t units = int32_t(unit) * st->pendingMove;
    if (units > 0) {
        if (st->pageStartMove || units > int32_t(unit) * 212) units &= ~3;
        sendMove(rec, units);
    }
    st->pageStartMove = false;
    st->pendingMove = 0;
}

// Paper load and vertical move go first and are sent even for a swath without columns; the header
// and columns follow.
void OutputSwath(DvDataRec* rec) {
    FormatterStore* st = fcStore(rec);
    if (st->paperLoadPending) HwPaperLoad(rec);
    LineFeed(rec);
    st->heldSwath = false;
    if (st->swColumns <= 0) return;
    gatherSlices(st);
    BYTE* h = st->swathOut;
    uint32_t bpc = st->swBytesPerColumn;
    uint32_t hF = st->hFactor;
    h[0] = 0x1B, h[1] = 0x2A, h[2] = 0x24;
    putBE32(h + 3, kFcHeaderSize + uint32_t(st->swColumns) * bpc);
    h[7] = fcPenCode(st, st->swGroup);
    h[8] = st->swDir;
    h[9] = st->swGroup != kGroupColour ? 1 : 0;
    h[10] = BYTE(bpc);
    uint32_t nozzles = st->swGroup == kGroupBlack ? 208 : 192;
    // Dots per column and nozzle, scaled by 64. Example: 1000000 dots over 2000 columns of 208
    // nozzles give 64000000 / 416000 = 153.
    h[11] = BYTE(uint64_t(st->swathTotal) * 64 / (uint64_t(st->swColumns) * nozzles));
    h[12] = 0;
    putBE16(h + 13, uint32_t(st->swColumns));
    uint32_t fc = uint32_t(st->swFirstColumn) * 8 / hF;
    uint32_t lc = uint32_t(st->swLastColumn) * 8 / hF;
    // Colour swaths moving in direction 1 without a fixed direction shift by 6 on media code 2 and
    // by 4 on media code 1.
    if (h[9] == 0 && !st->swFixedDir && h[8] == 1) {
        if (rec->mediaCode == 2) fc += 6, lc += 6;
        else if (rec->mediaCode == 1) fc += 4, lc += 4;
    }
    putBE16(h + 15, fc);
    putBE16(h + 17, lc);
    putBE16(h + 19, 0);
    if (st->swGroup == kGroupBlack) {
        putDrops(h + 21, st->swathDots[0]);
        putBE16(h + 23, 0);
        putBE16(h + 25, 0);
    } else {
        putDrops(h + 21, st->swathDots[0]);
        putDrops(h + 23, st->swathDots[1]);
        putDrops(h + 25, st->swathDots[2]);
    }
    // Only black swaths in print mode code 2, on media code 0, outside page class 2, are checked.
    // A dense one goes as two passes, the copy first.
    if (st->printModeCode == 2 && rec->mediaCode == 0 && rec->pageClass != 2 && st->swGroup == kGroupBlack &&
        CheckSwathDensity(rec)) {
        BYTE* copy = CreateTwoSwaths(rec);
        SetNextSwathInfo(rec, copy, true);
        sendSwath(rec, copy);
    }
    SetNextSwathInfo(rec, h, false);
    sendSwath(rec, h);
}

// One table lookup per byte; the table is the store's bitCount built in FCInitStore.
uint64_t fcCountBitsPlain(const BYTE* table, const BYTE* bytes, size_t count) {
    uint64_t bits = 0;
    for (size_t i = 0; i < count; ++i) bits += table[bytes[i]];
    return bits;
}

#if defined(__x86_64__)
// Eight bytes at a time with the processor's population count.
[[gnu::target("popcnt")]] uint64_t fcCountBits(const BYTE* bytes, size_t count) {
    uint64_t bits = 0;
    size_t i = 0;
    for (; i + 8 <= count; i += 8) {
        uint64_t v;
        std::memcpy(&v, bytes + i, 8);
        bits += uint64_t(__builtin_popcountll(v));
    }
    for (; i < count; ++i) bits += uint64_t(__builtin_popcount(bytes[i]));
    return bits;
}

// Chosen at run time, so fcCountBits runs only on processors reporting popcnt.
bool fcPackedBitCounts() { return cpu::features().popcnt; }
#else
uint64_t fcCountBits(const BYTE* bytes, size_t count) {
    uint64_t bits = 0;
    for (size_t i = 0; i < count; ++i)
        for (BYTE b = bytes[i]; b; b = BYTE(b & (b - 1))) ++bits;
    return bits;
}

bool fcPackedBitCounts() { return false; }
#endif
