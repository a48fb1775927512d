// Imaging pipeline: document, page and line.
#include "driver/imaging/pipeline.h"

#include <cstring>

#include "driver/core/pdev.h"
#include "driver/formatter/fcintfc.h"
#include "driver/imaging/colorcache.h"
#include "driver/imaging/colorfunc.h"
#include "driver/imaging/enhanced.h"
#include "driver/imaging/halftone.h"
#include "driver/imaging/tonecurve.h"

namespace {

constexpr int16_t kEnhancedWidth = 19200;

int widen(const PDEV* pdev) { return pdev->printMode == 4 ? 2 : (pdev->printMode == 5 ? 4 : 1); }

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

void setErrDiffValues(PDEV* pdev, const DvDataRec* rec) {
    int code = rec ? rec->printModeCode : 0;
    USHORT* v = pdev->errDiffValues;
    if (code == 5) {
        v[0] = 8192, v[1] = 1023, v[2] = 2047;
    } else if (code == 4) {
        v[0] = 4096, v[1] = 511, v[2] = 1023;
    } else {
        v[0] = 2048, v[1] = 255, v[2] = 512;
    }
}

LONG imagingLineWidth(const PDEV* pdev) {
    LONG w = pdev->signature == kSignaturePortrait ? pdev->pageGeometry[PG_PRINTABLE_WIDTH]
                                                   : pdev->pageGeometry[PG_PRINTABLE_HEIGHT];
    return w * widen(pdev);
}

ULONG imagingPlaneBytes(const PDEV* pdev) { return static_cast<ULONG>(pdev->resolution) * widen(pdev); }

void releasePageImaging(PDEV* pdev) {
    qvHalftoneEndPage(pdev->halftoneModule);
    pdev->halftoneModule = nullptr;
    DestroyColorCache(pdev->colorCache);
    pdev->colorCache = nullptr;
}

int NewDoc(PDEV* pdev) {
    if (!pdev) return 0;
    makeContrastConversion(-static_cast<LONG>(pdev->brightness), pdev->contrast, pdev->toneTable, 256);
    pdev->identityTone = (pdev->brightness == 0 && pdev->contrast == 0) ? 1 : 0;
    if (!pdev->dvData) return 0;
    if (!pdev->dvData->store) return FCStartDoc(pdev->dvData);
    return 1;
}

int NewPage(PDEV* pdev) {
    if (!pdev || !pdev->dvData) return 0;
    // Whatever an earlier page left (a page that never ended) goes first.
    releasePageImaging(pdev);
    Halftoner ht = chooseHalftoner(pdev->halftoneMode, pdev->printMode);
    setColorFunction(pdev);
    if (ht == Halftoner::ErrDiff) setErrDiffValues(pdev, pdev->dvData);
    pdev->rasterLine = 0;
    if (pdev->printMode == 5) {
        pdev->halftoneModule =
            qvHalftoneStartPage(enhancedInkSet(imagingGreyConfiguration(pdev)), 0, kEnhancedWidth, 1, 4, nullptr);
        if (!pdev->halftoneModule) {
            releasePageImaging(pdev);
            return 0;
        }
    }
    int ok = FCStartPage(pdev->dvData);
    if (!ok) releasePageImaging(pdev);
    return ok;
}

int SendLine(PDEV* pdev, BYTE* rgbRow, LONG firstPixel, LONG lastPixel, LONG rasterLine) {
    if (!pdev || !rgbRow || !pdev->dvData || !pdev->planeBuffer || firstPixel < 0 || firstPixel > lastPixel) return 0;
    const int config = imagingGreyConfiguration(pdev);
    const int bpp = pdev->dvData->bitsPerPixel == 2 ? 2 : 1;
    const Halftoner ht = chooseHalftoner(pdev->halftoneMode, pdev->printMode);
    const ULONG P = imagingPlaneBytes(pdev);
    const int planes = ht == Halftoner::Enhanced ? (config == 1 ? 1 : (config == 6 ? 6 : 4)) : planeCount(config, bpp);
    if (planes == 0 || P == 0 || static_cast<uint64_t>(planes) * P > pdev->planeBufferSize) return 0;

    // The buffers are sized for the device's line: pixels beyond what they
    // hold are never converted (the geometry comes from settings and spool
    // bytes).
    int64_t limit = imagingLineWidth(pdev);
    if (limit > static_cast<int64_t>(P) * 8) limit = static_cast<int64_t>(P) * 8;
    const int runs = errorRunCount(config);
    if (ht == Halftoner::ErrDiff) {
        int64_t rows = runs ? pdev->errorBufferSize / (2 * runs) : 0;
        if (!pdev->errorBuffer || limit > rows) limit = pdev->errorBuffer ? rows : 0;
    }
    if (ht == Halftoner::Enhanced) {
        if (!pdev->halftoneModule || P * 8 != static_cast<ULONG>(pdev->halftoneModule->width) || !pdev->errorBuffer ||
            pdev->errorBufferSize < (config == 6 ? 6u : 4u) * P * 8)
            return 0;
        if (limit > kEnhancedWidth) limit = kEnhancedWidth;
    }
    LONG last = lastPixel;
    if (last >= limit) last = static_cast<LONG>(limit - 1);
    if (firstPixel > last) return 0;

    std::memset(pdev->planeBuffer, 0, pdev->planeBufferSize);
    ColorPixel pixel{};
    pixel.cache = pdev->colorCache;
    InkPlanes inkPlanes = planePointers(pdev->planeBuffer, P, config, bpp);
    HalftoneLine h{rgbRow,
                   inkPlanes,
                   rasterLine,
                   firstPixel,
                   last,
                   static_cast<LONG>(limit),
                   config,
                   pdev->toneTable,
                   reinterpret_cast<PixelFunction>(pdev->colorFunction),
                   &pixel,
                   pdev->identityTone != 0,
                   pdev->dvData->printModeCode,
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
            auto* base = reinterpret_cast<int16_t*>(pdev->errorBuffer);
            for (int ink = 0; ink < 6; ++ink) {
                int pos = errorRunPosition(config, static_cast<PlaneInk>(ink));
                if (pos >= 0) errorRuns[ink] = base + static_cast<size_t>(pos) * static_cast<size_t>(limit);
            }
            ErrDiffValues v{pdev->errDiffValues[0], pdev->errDiffValues[1], pdev->errDiffValues[2]};
            ErrDiffHalftone(h, errorRuns, v);
            break;
        }
        case Halftoner::Enhanced:
            if (!h.colorFunction) break;
            // The same widened line sent again: its levels are still in the
            // scratch (nothing else writes it between the two sends), and
            // the converter's runs of them too.
            if (pdev->sameLineAgain)
                qvHalftoneConvertAgain(pdev->halftoneModule, pdev->errorBuffer, pdev->planeBuffer, rasterLine,
                                       firstPixel, last - firstPixel + 1);
            else
                EnErrDiffHalftone(pdev->halftoneModule, rgbRow, pdev->planeBuffer, rasterLine, firstPixel, last,
                                  static_cast<LONG>(P * 8), config, pdev->errorBuffer, pdev->toneTable, h.colorFunction,
                                  &pixel, h.identityTone);
            break;
    }
    return SendLineDirect(pdev, pdev->planeBuffer, firstPixel / 8, last / 8, rasterLine);
}

int SendLineDirect(PDEV* pdev, BYTE* planes, LONG firstByte, LONG lastByte, LONG rasterLine) {
    if (!pdev || !pdev->dvData) return 0;
    FCOutputStrip(pdev->dvData, planes, rasterLine, firstByte, lastByte + 1);
    return 0;
}

int FinishPage(PDEV* pdev) {
    if (!pdev) return 0;
    // Released and cleared: a second page end, or a later page without a
    // cache, finds nothing to free again.
    releasePageImaging(pdev);
    if (pdev->dvData) FCEndPage(pdev->dvData);
    return 0;
}

int FinishDoc(PDEV* pdev) {
    if (!pdev) return 0;
    // An aborted job ends here without its page end.
    releasePageImaging(pdev);
    if (pdev->dvData) FCEndDoc(pdev->dvData);
    return 0;
}
