// Job settings derived from the input record, and the sizing of the store's
// buffers.
#include <cstring>

#include "driver/formatter/fcmemory.h"
#include "driver/formatter/fcstore.h"
#include "formats/printer_flush.h"

namespace {

// Any configuration other than 3, 4 or 6 counts as one plane.
int configPlanes(uint8_t config) {
    switch (config) {
    case 3: return 3;
    case 4: return 4;
    case 6: return 6;
    default: return 1;
    }
}

// Ring lines per plane before scaling by vFactor. Planes 3..5 repeat the sizes of planes 0..2.
const int kRingBase[kFcPlanes] = {257, 165, 73, 257, 165, 73};

}  // namespace

// Print mode codes 0 and 1 both give mode 1. Any unlisted code, 2 among them, gives mode 2 at 2x1.
// Paper code 253 with one plane is forced to configuration 4 at one bit unless envelopeOption is
// 1. planeCount follows the final configuration.
void GetResolution(DvDataRec* rec, FormatterStore* st) {
    st->config = rec->numPlanes;
    st->bpp = rec->bitsPerPixel == 2 ? 2 : 1;
    switch (rec->printModeCode) {
    case 0:
    case 1: st->resolutionMode = 1; st->hFactor = 1; st->vFactor = 1; break;
    case 3: st->resolutionMode = 3; st->hFactor = 4; st->vFactor = 1; break;
    case 4: st->resolutionMode = 4; st->hFactor = 4; st->vFactor = 2; break;
    case 5: st->resolutionMode = 5; st->hFactor = 8; st->vFactor = 2; break;
    default: st->resolutionMode = 2; st->hFactor = 2; st->vFactor = 1; break;
    }
    if (rec->paperCode == 253 && rec->numPlanes == 1 && rec->envelopeOption != 1) {
        st->config = 4;
        st->bpp = 1;
    }
    st->planeCount = configPlanes(st->config);
}

// A plane gets two bits per dot only in a two-bit job. Single-bit exceptions: plane 0 of
// configuration 1, plane 3 of configuration 4, planes 3..5 of configuration 6, and every plane of
// an unknown configuration. A second bit plane of ring buffers is needed only for two-bit planes
// outside resolution mode 1.
void FCSetPlaneBits(FormatterStore* st) {
    for (int p = 0; p < kFcPlanes; ++p) {
        FcPlane& pl = st->plane[p];
        bool single = st->bpp != 2;
        if ((st->config == 1 || st->config == 4) && p == (st->config == 4 ? 3 : 0)) single = true;
        if (st->config == 6 && p >= 3) single = true;
        if (st->config != 1 && st->config != 3 && st->config != 4 && st->config != 6) single = true;
        pl.bits = single ? 1 : 2;
        pl.bitPlanes = (single || st->resolutionMode == 1) ? 1 : 2;
    }
}

// Works from the pointers alone, so it also undoes an FCInitStore that stopped partway.
void FCFreeBuffers(FormatterStore* st) {
    for (int p = 0; p < kFcPlanes; ++p) {
        FcPlane& pl = st->plane[p];
        for (int b = 0; b < 2; ++b)
            for (int c = 0; c < kFcMaxChunks; ++c) {
                fcFree(pl.chunk[b][c]);
                pl.chunk[b][c] = nullptr;
            }
        pl.firstByte = pl.endByte = pl.linePhase = nullptr;
        pl.lineCode = nullptr;
    }
    for (int s = 0; s < kFcMaxSlices; ++s) {
        // Slice 0 points into swathOut unless firstSliceOwn is set, so only then is it freed.
        if (s > 0 || st->firstSliceOwn) fcFree(st->slice[s]);
        st->slice[s] = nullptr;
    }
    st->sliceCount = 0;
    st->firstSliceOwn = false;
    fcFree(st->swathOut);
    st->swathOut = nullptr;
    st->swathOutSize = 0;
    for (BYTE*& c : st->compress) {
        fcFree(c);
        c = nullptr;
    }
    fcFree(st->bitCount);
    // All planes' line arrays live in the one lineArrays block, so the per-plane pointers above
    // were only cleared.
    fcFree(st->lineArrays);
    fcFree(st->envelopeLine);
    fcFree(st->workLine);
    st->bitCount = st->lineArrays = st->envelopeLine = st->workLine = nullptr;
    st->hasBuffers = false;
    // sizedValid 0 makes the next FCStartPage rebuild the buffers.
    st->sizedValid = 0;
}

// Sizes all buffers from the store's current mode, configuration and factors. Returns false, with
// everything freed, if a check or an allocation fails.
bool FCInitStore(DvDataRec* rec, FormatterStore* st) {
    uint32_t width = rec->widthLimit;
    if (width == 0 || width % 16 != 0) return false;
    // Line arrays hold byte positions in 16 bits.
    if (uint32_t(st->hFactor) * width / 8 > 0x7FFF) return false;
    st->sizedConfig = st->config;
    st->sizedBpp = st->bpp;
    st->sizedMode = st->resolutionMode;
    st->sizedWidth = uint16_t(width);

    uint32_t hF = st->hFactor, vF = st->vFactor;
    // Mode 5 example (hFactor 8, width 2400): 1200 words, 2400 bytes, and 19200 columns cut to
    // 4800.
    st->wordsPerLine = uint16_t(hF * width / 16);
    st->bytesPerLine = uint16_t(st->wordsPerLine * 2);
    uint32_t capacity = uint32_t(st->bytesPerLine) * 8;
    if (st->resolutionMode == 5) capacity /= 4;
    st->columnCapacity = uint16_t(capacity);
    st->ringLines = int32_t(257 * vF);
    uint32_t bpl = st->bytesPerLine;

    bool ok = true;
    for (int p = 0; p < st->planeCount && ok; ++p) {
        FcPlane& pl = st->plane[p];
        pl.ringSize = int32_t(kRingBase[p] * vF);
        // Each ring is split into chunks of whole lines, each at most kFcChunkLimit bytes. A ring
        // needing more than kFcMaxChunks chunks fails the setup.
        pl.linesPerChunk = int32_t(kFcChunkLimit / bpl);
        for (uint32_t b = 0; b < pl.bitPlanes && ok; ++b) {
            int32_t left = pl.ringSize;
            for (int c = 0; left > 0 && ok; ++c) {
                int32_t lines = left < pl.linesPerChunk ? left : pl.linesPerChunk;
                if (c >= kFcMaxChunks) { ok = false; break; }
                pl.chunk[b][c] = static_cast<BYTE*>(fcAlloc(size_t(lines) * bpl));
                if (!pl.chunk[b][c]) ok = false;
                left -= lines;
            }
        }
    }
    // No swath is longer than its buffer: the printer flush's zeros complete
    // any command a cut leaves open.
    static_assert(52 * kDvWidthLimit + 450 <= flush::kLongestCommand);
    static_assert(4 * (kDvWidthLimit + 8) * 26 + 34 <= flush::kLongestCommand);
    if (ok) {
        // Outside mode 5, 26 bytes per column over hFactor * (width + 8) columns, plus the header.
        // Example: width 2400 at hFactor 2 gives 2 * 2408 * 26 + 34 = 125250 bytes.
        st->swathOutSize = st->resolutionMode == 5 ? 52 * width + 450 : hF * (width + 8) * 26 + 34;
        st->swathOut = static_cast<BYTE*>(fcAlloc(st->swathOutSize));
        ok = st->swathOut != nullptr;
    }
    if (ok) {
        st->sliceCount = int((capacity + kFcSliceColumns - 1) / kFcSliceColumns);
        if (st->sliceCount < 1) st->sliceCount = 1;
        if (st->sliceCount > kFcMaxSlices) ok = false;
    }
    for (int s = 0; ok && s < st->sliceCount; ++s) {
        // A swathOut under ten million bytes holds slice 0 just past its header, so those columns
        // need no gathering. Otherwise slice 0 is allocated and firstSliceOwn records that it must
        // be freed.
        if (s == 0 && st->swathOutSize < 10000000) {
            st->slice[0] = st->swathOut + kFcHeaderSize;
            st->firstSliceOwn = false;
            continue;
        }
        if (s == 0) st->firstSliceOwn = true;
        st->slice[s] = static_cast<BYTE*>(fcAlloc(kFcSliceBytes));
        ok = st->slice[s] != nullptr;
    }
    for (int c = 0; ok && c < 2; ++c) {
        // Two swath-sized buffers: index 0 receives compressed output, index 1 the copy made when
        // a dense swath is split.
        st->compress[c] = static_cast<BYTE*>(fcAlloc(st->swathOutSize));
        ok = st->compress[c] != nullptr;
    }
    if (ok) {
        st->bitCount = static_cast<BYTE*>(fcAlloc(256));
        ok = st->bitCount != nullptr;
        // Byte bit-count table for fcCountBitsPlain.
        for (int n = 0; ok && n < 256; ++n) st->bitCount[n] = BYTE(__builtin_popcount(unsigned(n)));
    }
    if (ok) {
        // Per plane: seven bytes per ring line (three 16-bit arrays plus one byte code), rounded
        // up to even so the next plane's 16-bit arrays stay 2-aligned. Example: 257 lines give
        // 1799, rounded to 1800.
        size_t per = (size_t(st->ringLines) * 7 + 1) & ~size_t(1);
        st->lineArrays = static_cast<BYTE*>(fcAlloc(per * size_t(st->planeCount) + 16));
        ok = st->lineArrays != nullptr;
        for (int p = 0; ok && p < st->planeCount; ++p) {
            BYTE* base = st->lineArrays + per * size_t(p);
            FcPlane& pl = st->plane[p];
            size_t r = size_t(st->ringLines);
            pl.firstByte = reinterpret_cast<int16_t*>(base);
            pl.endByte = reinterpret_cast<int16_t*>(base + 2 * r);
            pl.linePhase = reinterpret_cast<int16_t*>(base + 4 * r);
            pl.lineCode = base + 6 * r;
        }
    }
    if (ok && rec->paperCode == 253) {
        // Only paper code 253 gets the four-line envelope buffer.
        st->envelopeLine = static_cast<BYTE*>(fcAlloc(4 * size_t(bpl)));
        ok = st->envelopeLine != nullptr;
    }
    if (ok) {
        // The work area holds two lines for each of the six planes.
        st->workLine = static_cast<BYTE*>(fcAlloc(2 * kFcPlanes * size_t(bpl)));
        ok = st->workLine != nullptr;
    }
    if (!ok) {
        FCFreeBuffers(st);
        return false;
    }
    st->hasBuffers = true;
    st->sizedValid = 1;
    return true;
}
