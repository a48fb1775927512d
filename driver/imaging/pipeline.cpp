// Imaging pipeline: document, page and line.
#include "driver/imaging/pipeline.h"

#include <cstring>

#include "driver/formatter/fcintfc.h"
#include "driver/imaging/colorcache.h"
#include "driver/imaging/colorfunc.h"
#include "driver/imaging/enhanced.h"
#include "driver/imaging/halftone.h"
#include "driver/imaging/tonecurve.h"

namespace {

constexpr int16_t kEnhancedWidth = 19200;

int widen(const ImagingPage* page) { return page->printMode == 4 ? 2 : (page->printMode == 5 ? 4 : 1); }

}  // namespace

Halftoner chooseHalftoner(int halftoneMode, int printMode) {
    switch (halftoneMode) {
        case 1:
            if (printMode >= 2 && printMode <= 4) return Halftoner::ErrDiff;
            return printMode == 5 ? Halftoner::Enhanced : Halftoner::Matrix;
        case 2: return Halftoner::Mono;
        case 3: return Halftoner::Matrix;
        case 4: return printMode == 5 ? Halftoner::Enhanced : Halftoner::ErrDiff;
        default: return Halftoner::Mono;
    }
}

uint32_t enhancedInkSet(int configuration) {
    switch (configuration) {
        case 1: return 0;
        case 6: return 3;
        default: return 2;
    }
}

void setErrDiffValues(ImagingState* state, const DvDataRec* rec) {
    int code = rec ? rec->printModeCode : 0;
    USHORT* v = state->errDiffValues;
    if (code == 5) {
        v[0] = 8192, v[1] = 1023, v[2] = 2047;
    } else if (code == 4) {
        v[0] = 4096, v[1] = 511, v[2] = 1023;
    } else if (code == 0 || code == 1) {
        // Draft: every pen's drop covers one pixel's cell, as the matrix
        // halftoner lays them, so a black or light-ink dot takes one full
        // pixel's ink like a colour dot (twice that would print black at
        // half strength).
        v[0] = 2048, v[1] = 255, v[2] = 255;
    } else {
        // The 600-dpi codes: the black and photo pens' drops carry two
        // colour drops' ink.
        v[0] = 2048, v[1] = 255, v[2] = 512;
    }
}

LONG imagingLineWidth(const ImagingPage* page) { return page->lineWidth * widen(page); }

ULONG imagingPlaneBytes(const ImagingPage* page) { return static_cast<ULONG>(page->resolution) * widen(page); }

void releasePageImaging(ImagingState* state) {
    qvHalftoneEndPage(state->halftoneModule);
    state->halftoneModule = nullptr;
    DestroyColorCache(state->colorCache);
    state->colorCache = nullptr;
}

int NewDoc(const ImagingPage* page, ImagingState* state) {
    if (!page || !state) return 0;
    makeContrastConversion(-static_cast<LONG>(page->brightness), page->contrast, state->toneTable, 256);
    state->identityTone = (page->brightness == 0 && page->contrast == 0) ? 1 : 0;
    if (!page->formatter) return 0;
    if (!page->formatter->store) return FCStartDoc(page->formatter);
    return 1;
}

int NewPage(const ImagingPage* page, ImagingState* state) {
    if (!page || !state || !page->formatter) return 0;
    // Whatever an earlier page left (a page that never ended) goes first.
    releasePageImaging(state);
    Halftoner ht = chooseHalftoner(page->halftoneMode, page->printMode);
    setColorFunction(page, state);
    if (ht == Halftoner::ErrDiff) setErrDiffValues(state, page->formatter);
    if (page->printMode == 5) {
        state->halftoneModule = qvHalftoneStartPage(
            enhancedInkSet(imagingGreyConfiguration(page->configuration, page->colorMatching)), 0, kEnhancedWidth, 1,
            4, nullptr);
        if (!state->halftoneModule) {
            releasePageImaging(state);
            return 0;
        }
    }
    int ok = FCStartPage(page->formatter);
    if (!ok) releasePageImaging(state);
    return ok;
}

int SendLine(const ImagingPage* page, ImagingState* state, BYTE* rgbRow, LONG firstPixel, LONG lastPixel,
             LONG rasterLine, bool sameLineAgain) {
    if (!page || !state || !rgbRow || !page->formatter || !page->planeBuffer || firstPixel < 0 ||
        firstPixel > lastPixel)
        return 0;
    const int config = imagingGreyConfiguration(page->configuration, page->colorMatching);
    const int bpp = page->formatter->bitsPerPixel == 2 ? 2 : 1;
    const Halftoner ht = chooseHalftoner(page->halftoneMode, page->printMode);
    const ULONG P = imagingPlaneBytes(page);
    const int planes = ht == Halftoner::Enhanced ? (config == 1 ? 1 : (config == 6 ? 6 : 4)) : planeCount(config, bpp);
    if (planes == 0 || P == 0 || static_cast<uint64_t>(planes) * P > page->planeBufferSize) return 0;

    // The buffers are sized for the device's line: pixels beyond what they
    // hold are never converted (the geometry comes from settings and spool
    // bytes).
    int64_t limit = imagingLineWidth(page);
    if (limit > static_cast<int64_t>(P) * 8) limit = static_cast<int64_t>(P) * 8;
    const int runs = errorRunCount(config);
    if (ht == Halftoner::ErrDiff) {
        int64_t rows = runs ? page->errorBufferSize / (2 * runs) : 0;
        if (!page->errorBuffer || limit > rows) limit = page->errorBuffer ? rows : 0;
    }
    if (ht == Halftoner::Enhanced) {
        if (!state->halftoneModule || P * 8 != static_cast<ULONG>(state->halftoneModule->width) ||
            !page->errorBuffer || page->errorBufferSize < (config == 6 ? 6u : 4u) * P * 8)
            return 0;
        if (limit > kEnhancedWidth) limit = kEnhancedWidth;
    }
    LONG last = lastPixel;
    if (last >= limit) last = static_cast<LONG>(limit - 1);
    if (firstPixel > last) return 0;

    std::memset(page->planeBuffer, 0, page->planeBufferSize);
    ColorPixel pixel{};
    pixel.cache = state->colorCache;
    InkPlanes inkPlanes = planePointers(page->planeBuffer, P, config, bpp);
    HalftoneLine h{rgbRow,
                   inkPlanes,
                   rasterLine,
                   firstPixel,
                   last,
                   static_cast<LONG>(limit),
                   config,
                   state->toneTable,
                   state->colorFunction,
                   &pixel,
                   state->identityTone != 0,
                   page->formatter->printModeCode,
                   bpp};
    switch (ht) {
        case Halftoner::Mono:
            // A configuration without a black plane gets no dots from here.
            if (inkPlanes.plane[PLANE_BLACK])
                MonoNoHalftone(rgbRow, inkPlanes.plane[PLANE_BLACK], rasterLine, firstPixel, last, h.width);
            break;
        case Halftoner::Matrix:
            if (h.colorFunction) MatrixHalftone(h);
            break;
        case Halftoner::ErrDiff: {
            if (!h.colorFunction) break;
            int16_t* errorRuns[6] = {};
            auto* base = reinterpret_cast<int16_t*>(page->errorBuffer);
            for (int ink = 0; ink < 6; ++ink) {
                int pos = errorRunPosition(config, static_cast<PlaneInk>(ink));
                if (pos >= 0) errorRuns[ink] = base + static_cast<size_t>(pos) * static_cast<size_t>(limit);
            }
            ErrDiffValues v{state->errDiffValues[0], state->errDiffValues[1], state->errDiffValues[2]};
            ErrDiffHalftone(h, errorRuns, v);
            break;
        }
        case Halftoner::Enhanced:
            if (!h.colorFunction) break;
            // The same widened line sent again: its levels are still in the
            // scratch (nothing else writes it between the two sends), and
            // the converter's runs of them too.
            if (sameLineAgain)
                qvHalftoneConvertAgain(state->halftoneModule, page->errorBuffer, page->planeBuffer, rasterLine,
                                       firstPixel, last - firstPixel + 1);
            else
                EnErrDiffHalftone(state->halftoneModule, rgbRow, page->planeBuffer, rasterLine, firstPixel, last,
                                  static_cast<LONG>(P * 8), config, page->errorBuffer, state->toneTable,
                                  h.colorFunction, &pixel, h.identityTone);
            break;
    }
    return SendLineDirect(page, page->planeBuffer, firstPixel / 8, last / 8, rasterLine);
}

int SendLineDirect(const ImagingPage* page, BYTE* planes, LONG firstByte, LONG lastByte, LONG rasterLine) {
    if (!page || !page->formatter) return 0;
    FCOutputStrip(page->formatter, planes, rasterLine, firstByte, lastByte + 1);
    return 0;
}

int FinishPage(ImagingState* state, DvDataRec* formatter) {
    if (!state) return 0;
    // Released and cleared: a second page end, or a later page without a
    // cache, finds nothing to free again.
    releasePageImaging(state);
    if (formatter) FCEndPage(formatter);
    return 0;
}

int FinishDoc(ImagingState* state, DvDataRec* formatter) {
    if (!state) return 0;
    // An aborted job ends here without its page end.
    releasePageImaging(state);
    if (formatter) FCEndDoc(formatter);
    return 0;
}
