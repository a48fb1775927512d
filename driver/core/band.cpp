// The direct road: surfaces, band set-up, document and page hooks, banding
// and the band dumps that hand raster lines to the imaging pipeline.
#include <algorithm>
#include <cstring>

#include "driver/core/bandlines.h"
#include "driver/core/dvdata.h"
#include "driver/core/escapes.h"
#include "driver/core/guard.h"
#include "driver/core/heap.h"
#include "driver/core/hooks.h"
#include "driver/core/roads.h"
#include "driver/imaging/pipeline.h"
#include "platform/base/wstr.h"
#include "platform/engine/pool.h"
#include "platform/engine/printer.h"
#include "platform/engine/surface.h"

namespace {

// The band budget is the device's band memory less this reserve, raised to kBandMinimum and capped
// at kBandLargest: 4,000,000 bytes of band memory give 3,672,320, and 500,000 give 1,000,000.
constexpr ULONG kBandReserve = 327680;
constexpr ULONG kBandMinimum = 1000000;
// The most of a budget a band takes: what an 8,000,000-byte budget leaves.
// A larger band prints the same lines but is drawn, dumped and erased far
// beyond the processor's caches, so it only costs time and memory. A line
// is at most 8 inches, so this still gives bands of more than 500 lines.
constexpr ULONG kBandLargest = 8000000 - kBandReserve;
// These are the drawing calls routed to the driver for the device surface. The band bitmap is
// associated with no hooks.
constexpr FLONG kDeviceHooks = HOOK_BITBLT | HOOK_STRETCHBLT | HOOK_TEXTOUT | HOOK_STROKEPATH | HOOK_FILLPATH |
                               HOOK_STROKEANDFILLPATH | HOOK_COPYBITS;

// One-bit rows are padded to whole 32-bit words, so 100 pixels take 16 bytes. 24-bit rows take
// three bytes a pixel with the pixel count rounded up to four, so 5 pixels take 24 bytes.
LONG rowBytes1BPP(LONG w) { return ((w + 31) / 32) * 4; }
LONG rowBytes24BPP(LONG w) { return 12 * ((w + 3) / 4); }

// Halftone mode 2 selects the one-bit band and every one-bit line path below; all other modes draw
// 24-bit bands.
bool mono(const PDEV* pdev) { return pdev->halftoneMode == 2; }
LONG rowBytes(const PDEV* pdev, LONG w) { return mono(pdev) ? rowBytes1BPP(w) : rowBytes24BPP(w); }
LONG printableWidth(const PDEV* pdev) { return pdev->pageGeometry[PG_PRINTABLE_WIDTH]; }
LONG printableHeight(const PDEV* pdev) { return pdev->pageGeometry[PG_PRINTABLE_HEIGHT]; }
bool envelope(const PDEV* pdev) { return pdev->pageGeometry[PG_ENVELOPE] != 0; }
// Landscape pages band from their right edge, except mirrored media,
// envelopes and banners.
bool rightToLeft(const PDEV* pdev) {
    return isLandscape(pdev) && pdev->mediaType != kMediaMirrored && !envelope(pdev) && !isBannerPaper(pdev);
}
bool aborted(const PDEV* pdev) { return (pdev->docState & DOC_PAGE_OR_ABORT) != 0; }

PDEV* pdevOf(SURFOBJ* pso) { return pso ? static_cast<PDEV*>(pso->dhpdev) : nullptr; }

// What the imaging pipeline reads of the page, taken from the device state
// for each band (settings and buffers change with a reset and a page, never
// within a band).
ImagingPage imagingPage(const PDEV* pdev) {
    ImagingPage page{};
    // Unless the signature is the portrait one, a line runs down the printable height, since such
    // pages are sent column by column.
    page.lineWidth = pdev->signature == kSignaturePortrait ? printableWidth(pdev) : printableHeight(pdev);
    page.resolution = pdev->resolution;
    page.printMode = pdev->printMode;
    page.halftoneMode = pdev->halftoneMode;
    page.configuration = pdev->numPlanes;
    page.colorMatching = pdev->colorMatching;
    page.mediaType = pdev->mediaType;
    page.docName = pdev->docName;
    page.brightness = pdev->brightness;
    page.contrast = pdev->contrast;
    page.planeBuffer = pdev->planeBuffer;
    page.planeBufferSize = pdev->planeBufferSize;
    page.errorBuffer = pdev->errorBuffer;
    page.errorBufferSize = pdev->errorBufferSize;
    page.formatter = pdev->dvData;
    return page;
}

// The pointer and size are cleared before the free, so a later release of the same field finds
// nothing to free.
template <typename T>
void freePool(T*& block, ULONG& size) {
    void* p = block;
    block = nullptr;
    size = 0;
    if (p) guardedVoid([p] { EngFreeMem(p); });
}

BYTE* poolLine(ULONG size) {
    return static_cast<BYTE*>(guarded([size] { return EngAllocMem(FL_ZERO_MEMORY, size, kTagBand); }, nullptr));
}

// A band's zeroed scratch row for mirroring, from the engine pool and
// freed with the band's dump; without one (size 0, or the pool has none)
// the rows are sent unmirrored.
struct ScratchRow {
    BYTE* row = nullptr;
    explicit ScratchRow(ULONG size) : row(size ? poolLine(size) : nullptr) {}
    ~ScratchRow() {
        // ScratchRow keeps no size, so freePool's size argument is a throwaway.
        ULONG none = 0;
        freePool(row, none);
    }
    ScratchRow(const ScratchRow&) = delete;
    ScratchRow& operator=(const ScratchRow&) = delete;
};

// Splits the page's lines into evenly sized bands that fit the budget, then allocates the band
// bits and the per-line buffers. For a portrait 24-bit page with pw 4800 and ph 6600 on a
// 3,672,320 budget, rows of 14,400 bytes give fit 255, count 26 and extent 254. A false return
// leaves whatever was allocated for releaseSurfaces.
bool allocBandBuffers(PDEV* pdev) {
    ULONG budget = pdev->bandMemory > kBandReserve ? pdev->bandMemory - kBandReserve : 0;
    budget = std::min(std::max(budget, kBandMinimum), kBandLargest);
    LONG pw = printableWidth(pdev), ph = printableHeight(pdev);
    LONG lines, fit;
    if (!isLandscape(pdev)) {
        lines = ph;
        fit = static_cast<LONG>(budget / static_cast<ULONG>(rowBytes(pdev, pw)));
    } else {
        lines = pw;
        // perColumn is the bytes one band row may take when the band has ph rows. fit turns this
        // into columns with room for row padding: eight a byte less 32 in one-bit, or three bytes
        // a column after twelve bytes in 24-bit.
        LONG perColumn = static_cast<LONG>(budget / static_cast<ULONG>(ph));
        fit = mono(pdev) ? perColumn * 8 - 32 : (perColumn - 12) / 3;
    }
    if (fit <= 0) return false;
    LONG count = (lines + fit - 1) / fit;
    // Refused when bands would average under about 128 lines; 6,600 lines allow at most 52 bands.
    if (count > lines / 128 + 1) return false;
    // The lines are spread evenly, giving 26 bands of 254 rather than 25 of 255 and a short last
    // one.
    LONG extent = (lines + count - 1) / count;
    pdev->bandCount = static_cast<SHORT>(count);
    pdev->bandExtent = static_cast<SHORT>(extent);
    // Sized to the bitmap DrvEnableSurface builds over these bits, with the same row bytes.
    // Landscape bands are extent columns by ph rows, and portrait bands are pw by extent rows.
    size_t bits = isLandscape(pdev) ? static_cast<size_t>(rowBytes(pdev, extent)) * static_cast<size_t>(ph)
                                    : static_cast<size_t>(extent) * static_cast<size_t>(rowBytes(pdev, pw));
    pdev->bandBits = static_cast<BYTE*>(guarded([bits] { return EngAllocUserMem(bits, kTagBand); }, nullptr));
    if (pdev->bandBits == nullptr) return false;

    ULONG r = pdev->resolution;
    // Print modes 4 and 5 widen each pixel two or four times, so the plane, error and wide line
    // buffers grow with the widening as well as the resolution.
    ULONG widen = pdev->printMode == 4 ? 2 : pdev->printMode == 5 ? 4 : 1;
    pdev->planeBufferSize = 9 * r * widen;
    pdev->planeBuffer = poolLine(pdev->planeBufferSize);
    if (pdev->planeBuffer == nullptr) return false;
    if (pdev->halftoneMode == 1 || pdev->halftoneMode == 4) {
        pdev->errorBufferSize = 96 * r * widen;
        pdev->errorBuffer = poolLine(pdev->errorBufferSize);
        if (pdev->errorBuffer == nullptr) return false;
        // Each byte pair of the error rows gets a signed seed from hotBits, and values of 128 and
        // up are negated, so 200 becomes -200. memcpy stores it without assuming alignment.
        for (ULONG i = 0; i < pdev->errorBufferSize / 2; ++i) {
            BYTE h = hotBits[i % 256];
            auto v = static_cast<int16_t>(h >= 128 ? -h : h);
            std::memcpy(pdev->errorBuffer + 2 * i, &v, 2);
        }
    }
    if (isLandscape(pdev)) {
        pdev->landscapeLineSize = mono(pdev) ? r : 24 * r;
        pdev->landscapeLine = poolLine(pdev->landscapeLineSize);
        if (pdev->landscapeLine == nullptr) return false;
    }
    if (widen > 1) {
        pdev->wideLineSize = 24 * r * widen;
        pdev->wideLine = poolLine(pdev->wideLineSize);
        if (pdev->wideLine == nullptr) return false;
    }
    return true;
}

// Erases the whole bitmap in either scan direction, which is why the stride is taken absolute.
void eraseBand(PDEV* pdev) {
    if (pdev->bandSurface == nullptr) return;
    SURFOBJ* so = pdev->bandSurface;
    size_t bytes = static_cast<size_t>(std::abs(so->lDelta)) * static_cast<size_t>(so->sizlBitmap.cy);
    std::memset(so->pvBits, 0xFF, bytes);  // white in both formats
}

void sendRgb(PDEV* pdev, const ImagingPage& page, BYTE* row, LONG first, LONG last) {
    if (pdev->printMode == 4 || pdev->printMode == 5) {
        LONG k = pdev->printMode == 4 ? 2 : 4;
        LONG pixels = last + 1;
        if (static_cast<ULONG>(3 * k * pixels) > pdev->wideLineSize) return;
        if (k == 2) doubleInputLine(pdev->wideLine, row, pixels);
        else quadrupleInputLine(pdev->wideLine, row, pixels);
        LONG f = k * first, l = k * last + k - 1;
        if (isReallyHighQuality(pdev)) {
            SendLine(&page, &pdev->imaging, pdev->wideLine, f, l, 2 * pdev->rasterLine);
            // The enhanced halftoner's scratch still holds this line's ink
            // levels from the first send: converted again, not laid out again.
            SendLine(&page, &pdev->imaging, pdev->wideLine, f, l, 2 * pdev->rasterLine + 1, true);
        } else {
            SendLine(&page, &pdev->imaging, pdev->wideLine, f, l, pdev->rasterLine);
        }
    } else {
        SendLine(&page, &pdev->imaging, row, first, last, pdev->rasterLine);
    }
}

void sendMono(PDEV* pdev, const ImagingPage& page, BYTE* line, LONG count, LONG first, LONG last) {
    BYTE* planes = line;
    if (pdev->numPlanes == CONFIG_PHOTO_COLOR) {
        ULONG r = pdev->resolution;
        // Photo colour sends the same bits as three planes, r bytes apart in planeBuffer. A line
        // wider than r, or a buffer too small for three planes, is not sent.
        if (static_cast<ULONG>(count) > r || 3 * r > pdev->planeBufferSize) return;
        for (int p = 0; p < 3; ++p)
            if (pdev->planeBuffer + p * r != line) std::memcpy(pdev->planeBuffer + p * r, line, static_cast<size_t>(count));
        planes = pdev->planeBuffer;
    }
    SendLineDirect(&page, planes, first, last, pdev->rasterLine);
}

// Sends a portrait band row by row. linesDumped counts rows across all bands, so rows of the last
// band beyond the printable height are dropped: 26 bands of 254 rows cover 6,604 rows, and the
// last four never go out.
void dump(PDEV* pdev) {
    SURFOBJ* so = pdev->bandSurface;
    LONG pw = printableWidth(pdev), ph = printableHeight(pdev);
    LONG monoBytes = (pw + 7) / 8;
    // Mirrored media needs a scratch row as wide as the line, monoBytes or three bytes a pixel.
    ScratchRow scratch(pdev->mediaType == kMediaMirrored ? static_cast<ULONG>(mono(pdev) ? monoBytes : 3 * pw) : 0);
    const bool mirror = scratch.row != nullptr;
    const ImagingPage page = imagingPage(pdev);
    for (LONG y = 0; y < so->sizlBitmap.cy && pdev->linesDumped < ph && !aborted(pdev); ++y) {
        BYTE* row = static_cast<BYTE*>(so->pvScan0) + static_cast<ptrdiff_t>(y) * so->lDelta;
        LONG first = 0, last = 0;
        if (mono(pdev)) {
            // The erased band is all ones, so inverting leaves ink as set bits, which is what the
            // blank test and sendMono take.
            reverseBytes(row, monoBytes);
            if (findFirstAndLast1BPP(row, monoBytes, &first, &last)) {
                BYTE* line = row;
                if (mirror) {
                    mirrorBitOrder(row, scratch.row, monoBytes, first, last);
                    line = scratch.row;
                    mirrorSpan(monoBytes, &first, &last);
                }
                sendMono(pdev, page, line, monoBytes, first, last);
            }
        } else if (findFirstAndLast24BPP(row, pw, &first, &last)) {
            BYTE* line = row;
            if (mirror) {
                mirrorPixelOrder(row, scratch.row, pw, first, last);
                line = scratch.row;
                mirrorSpan(pw, &first, &last);
            }
            sendRgb(pdev, page, line, first, last);
        }
        // Blank rows still advance both counters, keeping each raster line at its page position.
        ++pdev->linesDumped;
        ++pdev->rasterLine;
    }
}

// Sends a landscape band column by column. Band k starts at origin, counted from the right on
// right-to-left pages: with pw 6600 and extent 254, band 2 starts at 6092. Columns are chosen from
// linesDumped, so when the last band is clamped to origin 0, columns an earlier band already sent
// are not sent again.
void landump(PDEV* pdev) {
    LONG pw = printableWidth(pdev), ph = printableHeight(pdev);
    LONG extent = pdev->bandExtent;
    LONG k = std::max<LONG>(pdev->bandIndex, 1);
    bool rtl = rightToLeft(pdev);
    bool reversed = envelope(pdev) || isBannerPaper(pdev);
    LONG origin = rtl ? std::max<LONG>(pw - extent * k, 0) : extent * (k - 1);
    LONG bytes = (ph + 7) / 8;
    if (mono(pdev) && reversed && static_cast<ULONG>(bytes) > pdev->landscapeLineSize) return;
    ScratchRow scratch(mono(pdev) && reversed ? static_cast<ULONG>(bytes) : 0);
    const ImagingPage page = imagingPage(pdev);
    while (pdev->linesDumped < pw && !aborted(pdev)) {
        LONG pageColumn = rtl ? pw - 1 - pdev->linesDumped : pdev->linesDumped;
        LONG x = pageColumn - origin;
        if (x < 0 || x >= extent) break;  // the rest lies in another band
        LONG first = 0, last = 0;
        if (mono(pdev)) {
            if (getmonoscanline(x, pdev, pdev->planeBuffer, &first, &last)) {
                if (scratch.row) {
                    mirrorBitOrder(pdev->planeBuffer, scratch.row, bytes, first, last);
                    // The mirrored column goes back into planeBuffer, where sendMono's
                    // photo-colour planes start.
                    std::memcpy(pdev->planeBuffer, scratch.row, static_cast<size_t>(bytes));
                    mirrorSpan(bytes, &first, &last);
                }
                sendMono(pdev, page, pdev->planeBuffer, bytes, first, last);
            }
        } else {
            // Envelopes and banners read the column bottom to top into landscapeLine.
            BOOL inked = reversed ? getReversedScanline(x, pdev, &first, &last) : getscanline(x, pdev, &first, &last);
            if (inked) sendRgb(pdev, page, pdev->landscapeLine, first, last);
        }
        ++pdev->rasterLine;
        ++pdev->linesDumped;
    }
}

void flushBand(PDEV* pdev) {
    // An index past the last band is brought back to it before landump computes its origin.
    if (pdev->bandCount > 1 && pdev->bandIndex > pdev->bandCount) pdev->bandIndex = pdev->bandCount;
    // With no planes configured nothing is sent, but the band is still erased for the next
    // drawing.
    if (pdev->numPlanes != 0 && pdev->bandSurface) {
        if (isLandscape(pdev)) landump(pdev);
        else dump(pdev);
    }
    eraseBand(pdev);
}

// A cancel seen by the engine aborts the job and sets ERROR_PRINT_CANCELLED.
BOOL abortedByEngine(PDEV* pdev, SURFOBJ* pso) {
    if (!EngCheckAbort(pso)) return FALSE;
    EngSetLastError(ERROR_PRINT_CANCELLED);
    AbortJob(pdev);
    return TRUE;
}

// Same outcome as abortedByEngine, but judged only from the device's docState, as set by a failed
// write.
BOOL failedWrite(PDEV* pdev) {
    if (!aborted(pdev)) return FALSE;
    EngSetLastError(ERROR_PRINT_CANCELLED);
    AbortJob(pdev);
    return TRUE;
}

// Unlocks the surface and deletes the bitmap built over bandBits, and only then frees the bits.
// Each field is cleared first, so a second call does nothing.
void releaseBand(PDEV* pdev) {
    if (pdev->bandSurface) {
        SURFOBJ* so = pdev->bandSurface;
        pdev->bandSurface = nullptr;
        guardedVoid([so] { EngUnlockSurface(so); });
    }
    if (pdev->bandBitmap) {
        HBITMAP bmp = pdev->bandBitmap;
        pdev->bandBitmap = 0;
        guardedVoid([bmp] { EngDeleteSurface(bmp); });
    }
    if (pdev->bandBits) {
        void* bits = pdev->bandBits;
        pdev->bandBits = nullptr;
        guardedVoid([bits] { EngFreeUserMem(bits); });
    }
}

}  // namespace

void releaseSurfaces(PDEV* pdev) {
    releaseBand(pdev);
    freePool(pdev->planeBuffer, pdev->planeBufferSize);
    freePool(pdev->errorBuffer, pdev->errorBufferSize);
    freePool(pdev->landscapeLine, pdev->landscapeLineSize);
    freePool(pdev->wideLine, pdev->wideLineSize);
    if (pdev->deviceSurface) {
        HSURF hsurf = pdev->deviceSurface;
        pdev->deviceSurface = 0;
        guardedVoid([hsurf] { EngDeleteSurface(hsurf); });
    }
}

// Builds a band-sized device surface. Except under QEMF spooling, it also builds a locked band
// bitmap over bandBits that the dumps read. Any failure releases everything and returns 0.
HSURF DrvEnableSurface(DHPDEV dhpdev) {
    PDEV* pdev = static_cast<PDEV*>(dhpdev);
    if (!bValidatePDEV(pdev)) {
        EngSetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    bool qemf = pdev->spoolType == SPOOLTYPE_QEMF;
    // Band bits left from an earlier enable are kept, along with their band count and extent.
    if (!qemf && pdev->bandBits == nullptr && !guarded([pdev] { return allocBandBuffers(pdev); }, false)) {
        releaseSurfaces(pdev);
        return 0;
    }
    SIZEL size = isLandscape(pdev) ? SIZEL{pdev->bandExtent, printableHeight(pdev)}
                                   : SIZEL{printableWidth(pdev), pdev->bandExtent};
    ULONG format = qemf || !mono(pdev) ? BMF_24BPP : BMF_1BPP;
    if (!qemf) {
        pdev->bandBitmap = guarded([&] {
            return EngCreateBitmap(size, rowBytes(pdev, size.cx), format, BMF_TOPDOWN, pdev->bandBits);
        }, HBITMAP{0});
        bool ok = pdev->bandBitmap != 0 &&
                  guarded([&] { return EngAssociateSurface(pdev->bandBitmap, pdev->engineDevice, 0); }, FALSE);
        if (ok) pdev->bandSurface = guarded([&] { return EngLockSurface(pdev->bandBitmap); }, static_cast<SURFOBJ*>(nullptr));
        if (pdev->bandSurface == nullptr) {
            releaseSurfaces(pdev);
            return 0;
        }
        // The first band starts white, as flushBand leaves every later one.
        eraseBand(pdev);
    }
    HSURF hsurf = guarded([&] { return EngCreateDeviceSurface(static_cast<DHSURF>(pdev), size, format); }, HSURF{0});
    if (hsurf == 0) {
        releaseSurfaces(pdev);
        return 0;
    }
    pdev->deviceSurface = hsurf;
    // Only a page split into more than one band is marked for banding.
    if (!qemf && pdev->bandCount > 1 && !guarded([hsurf] { return EngMarkBandingSurface(hsurf); }, FALSE)) {
        releaseSurfaces(pdev);
        return 0;
    }
    if (!guarded([&] { return EngAssociateSurface(hsurf, pdev->engineDevice, kDeviceHooks); }, FALSE)) {
        releaseSurfaces(pdev);
        return 0;
    }
    return hsurf;
}

void DrvDisableSurface(DHPDEV dhpdev) {
    PDEV* pdev = static_cast<PDEV*>(dhpdev);
    if (bValidatePDEV(pdev)) releaseSurfaces(pdev);
}

BOOL DrvStartDoc(SURFOBJ* pso, LPWSTR pwszDocName, DWORD) {
    PDEV* pdev = pdevOf(pso);
    if (!setDocumentName(pdev, pwszDocName)) return FALSE;
    pdev->pageCount = 0;
    pdev->docState = DOC_OPEN;
    initDvDataRec(pdev);
    if (pdev->numPlanes == CONFIG_NONE) return FALSE;
    ImagingPage page = imagingPage(pdev);
    return NewDoc(&page, &pdev->imaging) ? TRUE : FALSE;
}

BOOL DrvStartPage(SURFOBJ* pso) {
    PDEV* pdev = pdevOf(pso);
    if (abortedByEngine(pdev, pso)) return FALSE;
    eraseBand(pdev);
    ++pdev->pageCount;
    pdev->linesDumped = 0;
    // Banner paper prints as one long page: later pages only count, and its pipeline page ends in
    // DrvEndDoc.
    if (isBannerPaper(pdev) && pdev->pageCount > 1) return TRUE;
    initDvDataRec(pdev);
    // The page's raster lines count from its first; without a formatter
    // record the page never starts.
    if (pdev->dvData) pdev->rasterLine = 0;
    ImagingPage page = imagingPage(pdev);
    return NewPage(&page, &pdev->imaging) ? TRUE : FALSE;
}

// The first band sits at the left or top. On right-to-left pages it sits at pw - extent instead
// (6600 - 254 gives 6346), and bandIndex restarts at 1.
BOOL DrvStartBanding(SURFOBJ* pso, POINTL* pptl) {
    PDEV* pdev = pdevOf(pso);
    if (!bValidatePDEV(pdev) || pptl == nullptr) {
        EngSetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *pptl = rightToLeft(pdev) ? POINTL{printableWidth(pdev) - pdev->bandExtent, 0} : POINTL{0, 0};
    pdev->bandIndex = 1;
    return TRUE;
}

BOOL DrvNextBand(SURFOBJ* pso, POINTL* pptl) {
    PDEV* pdev = pdevOf(pso);
    if (pdev && abortedByEngine(pdev, pso)) return FALSE;
    if (!bValidatePDEV(pdev) || pptl == nullptr) {
        EngSetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    flushBand(pdev);
    if (failedWrite(pdev)) return FALSE;
    ++pdev->bandIndex;
    // Past the last band, (-1, -1) tells the engine the page is done.
    if (pdev->bandIndex > pdev->bandCount) {
        *pptl = POINTL{-1, -1};
        if (pdev->pageCount != 0 && !isBannerPaper(pdev)) finishPipelinePage(pdev);
        return TRUE;
    }
    if (!isLandscape(pdev)) {
        *pptl = POINTL{0, pdev->bandExtent * (pdev->bandIndex - 1)};
    } else if (rightToLeft(pdev)) {
        // The leftmost band is clamped to 0 and overlaps its neighbour: band 26 gives 6600 - 6604
        // = -4, so 0.
        LONG x = printableWidth(pdev) - pdev->bandExtent * pdev->bandIndex;
        *pptl = POINTL{x > 0 ? x : 0, 0};
    } else {
        *pptl = POINTL{pdev->bandExtent * (pdev->bandIndex - 1), 0};
    }
    return TRUE;
}

BOOL DrvSendPage(SURFOBJ* pso) {
    PDEV* pdev = pdevOf(pso);
    flushBand(pdev);
    if (failedWrite(pdev)) return FALSE;
    if (pdev->pageCount != 0 && !isBannerPaper(pdev)) finishPipelinePage(pdev);
    return TRUE;
}

BOOL DrvEndDoc(SURFOBJ* pso, FLONG fl) {
    PDEV* pdev = pdevOf(pso);
    if (fl & ED_ABORTDOC) {
        EngSetLastError(ERROR_PRINT_CANCELLED);
        AbortJob(pdev);
        return FALSE;
    }
    // Banner pages never end their pipeline page earlier, so it ends with the document.
    if (isBannerPaper(pdev)) finishPipelinePage(pdev);
    FinishDoc(&pdev->imaging, pdev->dvData);
    // The last page's end and the end of the job go out here: a write that
    // failed on the way is reported, as it is during the bands.
    bool failed = aborted(pdev);
    // The document state is cleared whether or not a failure is reported.
    pdev->docState = 0;
    if (failed) {
        EngSetLastError(ERROR_PRINT_CANCELLED);
        return FALSE;
    }
    return TRUE;
}
