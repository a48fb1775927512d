// The formatter's entry points: job and page lifecycle and the drop counters.
#include <cstring>

#include "driver/formatter/fcintfc.h"
#include "driver/formatter/fcmemory.h"
#include "driver/formatter/fcstore.h"

// Module texts of the formatter (data nothing reads).
extern const char kFcIntfcVersion[32] = "fcintfc: FC 6.31 08-Mar-00";
extern const char kFcProductVersion[32] = "product: FC 6.31 08-Mar-00";

namespace {

// Clamps out-of-range values in the record itself: alignB above 15 becomes 8, the others above 30
// become 15. For configurations 4 and 6, alignB's distance from 8 becomes a row shift. Below 8 it
// shifts planes 0..2; above 8 it shifts the planes from 3 up. Example: alignB 5 gives colourShift
// 3, and alignB 12 gives blackShift 4.
void setAlignment(DvDataRec* rec, FormatterStore* st) {
    if (rec->alignB > 15) rec->alignB = 8;
    if (rec->alignA > 30) rec->alignA = 15;
    if (rec->alignC > 30) rec->alignC = 15;
    if (rec->alignD > 30) rec->alignD = 15;
    st->colourShift = 0;
    st->blackShift = 0;
    if (st->config == 4 || st->config == 6) {
        if (rec->alignB < 8) st->colourShift = uint16_t(8 - rec->alignB);
        if (rec->alignB > 8) st->blackShift = uint16_t(rec->alignB - 8);
    }
}

// Left margin gains 12 per hFactor step, floored at zero. The top margin gains 9 and loses 20
// outside configuration 1, is floored at zero, then scaled by vFactor. Example: top 30,
// configuration 4, vFactor 2 gives (30 + 9 - 20) * 2 = 38.
void setMargins(DvDataRec* rec, FormatterStore* st) {
    int32_t left = int32_t(rec->leftMargin) + 12 * st->hFactor;
    st->leftMargin = uint16_t(left < 0 ? 0 : left);
    st->envelopeMargin = rec->paperCode == 253 ? 1 : 0;
    int32_t top = int32_t(rec->topMargin) + 9 - (st->config != 1 ? 20 : 0);
    if (top < 0) top = 0;
    st->topMargin = uint16_t(top * st->vFactor);
}

// True when buffers were never sized, or when mode, configuration, bit depth or width differ from
// those FCInitStore last used.
bool sizingChanged(DvDataRec* rec, FormatterStore* st) {
    return !st->sizedValid || st->sizedMode != st->resolutionMode || st->sizedConfig != st->config ||
           st->sizedBpp != st->bpp || st->sizedWidth != rec->widthLimit;
}

}  // namespace

int FCStartDoc(DvDataRec* rec) {
    if (!rec) return 0;
    // Closes any document still attached to the record, sending its end command and freeing its
    // store, before building a new one.
    FCEndDoc(rec);
    // fcAlloc zeroes the block, so every store field starts at zero or false.
    auto* st = static_cast<FormatterStore*>(fcAlloc(sizeof(FormatterStore)));
    if (!st) return 0;
    GetResolution(rec, st);
    FCSetPlaneBits(st);
    // FCInitStore has already freed its own buffers on failure. rec->store is not set, so
    // FCStartPage later finds no store.
    if (!FCInitStore(rec, st)) {
        fcFree(st);
        return 0;
    }
    setAlignment(rec, st);
    std::memset(st->dotCounters, 0, sizeof st->dotCounters);
    // The control string carries the margins of the job's settings.
    setMargins(rec, st);
    st->layoutCode = 0;
    // The store is attached before HwStartPrintJob, which reads it through fcStore(rec).
    rec->store = st;
    HwStartPrintJob(rec);
    return 1;
}

int FCStartPage(DvDataRec* rec) {
    FormatterStore* st = fcStore(rec);
    if (!st) return 0;
    st->pageStartMove = true;
    st->lineSeen = 0;
    st->pageOpen = false;
    // The plane count, plus 3 for a two-bit page with more than one plane; example: 4 planes at 2
    // bits give 7.
    st->layoutCode = uint8_t(rec->numPlanes + ((rec->bitsPerPixel == 2 && rec->numPlanes > 1) ? 3 : 0));
    GetResolution(rec, st);
    // A sizing failure returns 0 with pageOpen still false and hasBuffers false, so FCEndPage then
    // does nothing.
    if (sizingChanged(rec, st)) {
        FCFreeBuffers(st);
        FCSetPlaneBits(st);
        if (!FCInitStore(rec, st)) return 0;
    }
    st->lastLine = -1;
    st->printModeCode = rec->printModeCode;
    st->heldSwath = false;
    setMargins(rec, st);
    st->pendingMove = st->topMargin;
    st->pendingAdvance = 0;
    st->shingleMode = GetShingleMode(rec);
    st->altState = 1;
    st->colourState = 2;
    st->lastDir = 2;
    st->colourAltFlag = st->blackAltFlag = false;
    for (FcPlane& pl : st->plane) {
        pl.extraNozzles = 0;
        pl.penType = 0;
    }
    if (st->config == 3 || st->config == 6) {
        st->swathHeight = 64;
    } else if (st->config == 4) {
        st->swathHeight = 64;
        st->plane[3].extraNozzles = 128;
        st->plane[3].penType = 2;
    } else if (st->resolutionMode >= 3) {
        st->swathHeight = 192;
        st->plane[0].penType = 2;
    } else {
        st->swathHeight = 208;
        st->plane[0].penType = 1;
    }
    // Start slices are prepared only for resolution modes 4 and 5.
    if (st->resolutionMode >= 4) fcInitStartSlices(rec, st);
    FCSetPaperSource(rec);
    LoadShingleMasks(st);
    // Rows 184, 92 and 0 stagger each trio of planes, plus the alignment shifts from setAlignment.
    // Any other configuration has one plane at row 0.
    switch (st->config) {
    case 3:
        st->plane[0].rowOffset = 184;
        st->plane[1].rowOffset = 92;
        st->plane[2].rowOffset = 0;
        st->firstPlane = 0;
        st->planesHandled = 3;
        break;
    case 4:
        st->plane[0].rowOffset = st->colourShift + 184;
        st->plane[1].rowOffset = st->colourShift + 92;
        st->plane[2].rowOffset = st->colourShift;
        st->plane[3].rowOffset = st->blackShift + 34;
        st->firstPlane = 0;
        st->planesHandled = 4;
        break;
    case 6:
        st->plane[0].rowOffset = st->colourShift + 184;
        st->plane[1].rowOffset = st->colourShift + 92;
        st->plane[2].rowOffset = st->colourShift;
        st->plane[3].rowOffset = st->blackShift + 184;
        st->plane[4].rowOffset = st->blackShift + 92;
        st->plane[5].rowOffset = st->blackShift;
        st->firstPlane = 0;
        st->planesHandled = 6;
        break;
    default:
        st->plane[0].rowOffset = 0;
        st->firstPlane = 0;
        st->planesHandled = 1;
        break;
    }
    ResetBuffers(0, rec);
    // Masks for the 16 bit positions of a word read low byte first: bit 0 is the first byte's top
    // bit, bit 8 the second byte's top bit. Both tables are the same.
    static const uint16_t kBitMask[16] = {0x80,   0x40,   0x20,   0x10,   0x08,   0x04,   0x02,   0x01,
                                          0x8000, 0x4000, 0x2000, 0x1000, 0x0800, 0x0400, 0x0200, 0x0100};
    for (int t = 0; t < 2; ++t)
        for (int i = 0; i < 16; ++i) st->bitMask[t][i] = kBitMask[i];
    // HwStartPage runs last and leaves the paper load pending for the first swath.
    HwStartPage(rec);
    st->pageOpen = true;
    return 1;
}

void FCEndPage(DvDataRec* rec) {
    FormatterStore* st = fcStore(rec);
    // Only a page that FCStartPage fully opened is flushed and ended.
    if (!st || !st->hasBuffers || !st->pageOpen) return;
    FlushBuffers(rec, true);
    HwEndPage(rec);
    st->pageOpen = false;
}

void FCEndDoc(DvDataRec* rec) {
    FormatterStore* st = fcStore(rec);
    if (!st) return;
    // The end command goes out while the store still exists; the store is freed and detached after
    // it.
    HwEndJob(rec);
    FCFreeBuffers(st);
    fcFree(st);
    rec->store = nullptr;
}

void FCGetInkUsage(DvDataRec* rec, uint32_t counts[6]) {
    for (int i = 0; i < 6; ++i) counts[i] = 0;
    FormatterStore* st = fcStore(rec);
    if (!st) return;
    int n = 0;
    // Only plane counts 1, 3, 4 and 6 report; any other count leaves all six at zero.
    switch (rec->numPlanes) {
    case 1: n = 1; break;
    case 3: n = 3; break;
    case 4: n = 4; break;
    case 6: n = 6; break;
    default: n = 0; break;
    }
    // In the order of the planes the caller hands in.
    for (int i = 0; i < n; ++i) counts[fcCallerPlane(n, false, i)] = st->dotCounters[i];
    // Reading resets the counters, so each call reports dots since the previous one.
    std::memset(st->dotCounters, 0, sizeof st->dotCounters);
}

int FCGetResolution(DvDataRec* rec, uint8_t* mode, int16_t* dpi) {
    FormatterStore* st = fcStore(rec);
    if (!st) {
        if (mode) *mode = 0;
        if (dpi) *dpi = 0;
        return 0;
    }
    if (mode) *mode = st->resolutionMode;
    // 300 per horizontal factor; example: hFactor 4 reports 1200.
    if (dpi) *dpi = int16_t(300 * st->hFactor);
    return 1;
}
