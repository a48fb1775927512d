// Device state creation, completion and release; GDIINFO and DEVINFO.
#include <cstring>

#include "driver/core/dvdata.h"
#include "driver/core/escapes.h"
#include "driver/core/guard.h"
#include "driver/core/hooks.h"
#include "driver/imaging/pipeline.h"
#include "platform/base/wstr.h"
#include "platform/engine/device.h"
#include "platform/engine/loader.h"
#include "platform/engine/palette.h"
#include "platform/engine/pool.h"
#include "platform/engine/printer.h"
#include "platform/engine/surface.h"

namespace {

constexpr ULONG kPalIndexed = 0x1;
constexpr ULONG kPalRgb = 0x4;

// The driver's default halftone information (1/10,000 units).
constexpr COLORINFO DefDevHTInfo = {
    {6380, 3350, 0},  // red
    {2345, 6075, 0},  // green
    {1410, 932, 0},   // blue
    {2000, 2450, 0},  // cyan
    {5210, 2100, 0},  // magenta
    {4750, 5100, 0},  // yellow
    {3127, 3290, 0},  // alignment white
    12500, 12500, 12500,
    585, 120,         // magenta and yellow in cyan
    0, 0,             // cyan and yellow in magenta
    0, 10000,         // cyan and magenta in yellow
};

// A null source copies as an empty name, and the copy is bounded to the 32 units of the field.
void copyName(WCHAR (&dst)[32], const WCHAR* src) {
    wcsCopyBounded(dst, 32, src ? src : u"");
}

// The geometry must be printable: a positive printable area inside the
// physical page, offsets that are not negative, and a line that fits the
// line buffers, which hold 8 inches at the resolution.
bool geometryPrintable(const PDEV* pdev) {
    // The line limit depends on the resolution settled before this call: at 600 dpi a line may be
    // at most 4800 dots, at 300 dpi 2400.
    const LONG* g = pdev->pageGeometry;
    if (g[PG_PHYSICAL_WIDTH] <= 0 || g[PG_PHYSICAL_HEIGHT] <= 0) return false;
    if (g[PG_PRINTABLE_WIDTH] <= 0 || g[PG_PRINTABLE_HEIGHT] <= 0) return false;
    if (g[PG_PRINTABLE_WIDTH] > g[PG_PHYSICAL_WIDTH] || g[PG_PRINTABLE_HEIGHT] > g[PG_PHYSICAL_HEIGHT]) return false;
    if (g[PG_LEFT_OFFSET] < 0 || g[PG_TOP_OFFSET] < 0 || g[PG_LANDSCAPE_BOTTOM] < 0 || g[PG_EXTRA_LEFT] < 0)
        return false;
    LONG line = isLandscape(pdev) ? g[PG_PRINTABLE_HEIGHT] : g[PG_PRINTABLE_WIDTH];
    if (line > 8 * static_cast<LONG>(pdev->resolution)) return false;
    // The band extent and the band counters are 16-bit.
    if (g[PG_PRINTABLE_WIDTH] > 0x7FFF || g[PG_PRINTABLE_HEIGHT] > 0x7FFF) return false;
    return true;
}

// Builds the record locally and copies at most cjCaps bytes, so a smaller caller record gets only
// its leading part; a null out skips the copy.
void fillGdiInfo(const PDEV* pdev, ULONG cjCaps, GDIINFO* out) {
    GDIINFO gi{};
    const LONG* g = pdev->pageGeometry;
    LONG res = pdev->resolution;
    // Halftone mode 2 is the one-bit form: 1 bit per pixel, 2 colours and halftone format 0. Every
    // other mode reports 24 bits and 8 colours.
    bool mono = pdev->halftoneMode == 2;
    gi.ulVersion = 0x40C;
    gi.ulTechnology = DT_RASPRINTER;
    // Printable size in millimetres, rounded by EngMulDiv: 4800 dots at 600 dpi give 4800 × 254 /
    // 6000 = 203.2, so 203.
    gi.ulHorzSize = static_cast<ULONG>(EngMulDiv(g[PG_PRINTABLE_WIDTH], 254, res * 10));
    gi.ulVertSize = static_cast<ULONG>(EngMulDiv(g[PG_PRINTABLE_HEIGHT], 254, res * 10));
    gi.ulHorzRes = static_cast<ULONG>(g[PG_PRINTABLE_WIDTH]);
    gi.ulVertRes = static_cast<ULONG>(g[PG_PRINTABLE_HEIGHT]);
    gi.cBitsPixel = mono ? 1 : 24;
    gi.cPlanes = 1;
    gi.ulNumColors = mono ? 2 : 8;
    gi.ulLogPixelsX = gi.ulLogPixelsY = static_cast<ULONG>(res);
    gi.flTextCaps = 0x1809;
    gi.ulAspectX = gi.ulAspectY = static_cast<ULONG>(res);
    // The diagonal aspect is the resolution times about the square root of two, so 600 gives 848.
    gi.ulAspectXY = static_cast<ULONG>(res * 1414 / 1000);
    gi.xStyleStep = gi.yStyleStep = 1;
    gi.denStyleStep = res / 25;
    gi.ptlPhysOffset.x = isLandscape(pdev) ? g[PG_LANDSCAPE_BOTTOM] : g[PG_LEFT_OFFSET];
    gi.ptlPhysOffset.y = g[PG_TOP_OFFSET];
    gi.szlPhysSize.cx = g[PG_PHYSICAL_WIDTH];
    gi.szlPhysSize.cy = g[PG_PHYSICAL_HEIGHT];
    gi.ciDevice = DefDevHTInfo;
    gi.ulHTPatternSize = 7;
    gi.ulHTOutputFormat = mono ? 0 : 2;
    gi.flHTFlags = 2;
    if (out) std::memcpy(out, &gi, cjCaps < sizeof(gi) ? cjCaps : sizeof(gi));
}

LOGFONTW defaultFont(LONG res, const char16_t* face, BYTE pitchAndFamily) {
    LOGFONTW lf{};
    // A 10-point height in device pixels, rounded to nearest by the added 36 (half of 72): 600 dpi
    // gives (6000 + 36) / 72 = 83, and 300 dpi gives 42. The minus sign asks for character height.
    lf.lfHeight = -((res * 10 + 36) / 72);
    lf.lfWeight = 400;
    lf.lfPitchAndFamily = pitchAndFamily;
    wcsCopyBounded(lf.lfFaceName, LF_FACESIZE, face);
    return lf;
}

bool fillDevInfo(PDEV* pdev, ULONG cjDevInfo, DEVINFO* out) {
    DEVINFO di{};
    LONG res = pdev->resolution;
    bool mono = pdev->halftoneMode == 2;
    // The RAW and QEMF spool types get a capability word with one more bit set than the other
    // types.
    di.flGraphicsCaps = (pdev->spoolType == SPOOLTYPE_RAW || pdev->spoolType == SPOOLTYPE_QEMF) ? 0x2025FF : 0x2005FF;
    di.lfDefaultFont = defaultFont(res, u"Courier", 0x31);
    di.lfAnsiVarFont = defaultFont(res, u"Arial", 0x22);
    di.lfAnsiFixFont = di.lfDefaultFont;
    di.cFonts = 0xFFFFFFFFu;
    di.iDitherFormat = mono ? BMF_1BPP : BMF_24BPP;
    di.cxDither = di.cyDither = mono ? 32 : 0;
    // An earlier palette is deleted first so a repeated call does not leak it. The field is
    // cleared before the delete so it never names a deleted palette.
    if (pdev->palette) {
        HPALETTE old = pdev->palette;
        pdev->palette = 0;
        guardedVoid([old] { EngDeletePalette(old); });
    }
    ULONG mono2[2] = {0x000000, 0xFFFFFF};
    // Monochrome gets an indexed palette of black and white, and the other modes get an RGB
    // palette with no entries. A fault answers 0, which fails the creation.
    HPALETTE pal = guarded([&] { return mono ? EngCreatePalette(kPalIndexed, 2, mono2, 0, 0, 0)
                                             : EngCreatePalette(kPalRgb, 0, nullptr, 0, 0, 0); },
                           HPALETTE{0});
    if (pal == 0) return false;
    pdev->palette = pal;
    di.hpalDefault = pal;
    if (out) std::memcpy(out, &di, cjDevInfo < sizeof(di) ? cjDevInfo : sizeof(di));
    return true;
}

// freePDEV destroys the device heap, which holds pdev itself, so pdev must not be used afterwards.
// An error of 0 sets no error code.
PDEV* failCreation(PDEV* pdev, DWORD error) {
    freePDEV(pdev);
    if (error) EngSetLastError(error);
    return nullptr;
}

void* poolBuffer(ULONG size) {
    return guarded([size] { return EngAllocMem(FL_ZERO_MEMORY, size, kTagDeviceBuffer); }, nullptr);
}

}  // namespace

BOOL bValidatePDEV(const PDEV* pdev) {
    return pdev != nullptr && (pdev->signature == kSignaturePortrait || pdev->signature == kSignatureLandscape);
}

// Settles resolution and print mode together. 300 dpi forces mode 1, and 600 dpi keeps modes 2 to
// 5 and turns any other into 2. Another resolution becomes 300 for mode 1, 600 for modes 2 to 5,
// else 600 with mode 2; for example, 720 dpi with mode 3 becomes 600 dpi, mode 3.
void VerifyResAndQuality(PDEV* pdev) {
    BYTE pm = pdev->printMode;
    bool highModes = pm >= 2 && pm <= 5;
    if (pdev->resolution == 300) {
        pdev->printMode = 1;
    } else if (pdev->resolution == 600) {
        if (!highModes) pdev->printMode = 2;
    } else if (pm == 1) {
        pdev->resolution = 300;
    } else if (highModes) {
        pdev->resolution = 600;
    } else {
        pdev->resolution = 600;
        pdev->printMode = 2;
    }
}

DHPDEV DrvEnablePDEV(DEVMODEW* pdm, LPWSTR pwszLogAddress, ULONG cPat, HSURF* phsurfPatterns, ULONG cjCaps,
                     GDIINFO* pGdiInfo, ULONG cjDevInfo, DEVINFO* pdi, HDEV hdev, LPWSTR pwszDeviceName,
                     HANDLE hDriver) {
    // The record must carry the whole private part the driver reads.
    if (pdm == nullptr || pdm->dmSize != kDevmodePublicSize || pdm->dmDriverExtra < kDevmodeDriverExtra) {
        EngSetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    DriverDevmode dm;
    std::memcpy(&dm, pdm, sizeof(dm));

    // 1. Heap and state.
    DeviceHeap* heap = HEAPCREATE();
    if (heap == nullptr) return nullptr;
    auto* pdev = static_cast<PDEV*>(HEAPALLOC(heap, sizeof(PDEV)));
    if (pdev == nullptr) {
        HEAPDESTROY(heap);
        return nullptr;
    }
    // HEAPALLOC does not clear the block. Zeroing it lets freePDEV, through failCreation, release
    // only what the steps below have made.
    std::memset(static_cast<void*>(pdev), 0, sizeof(PDEV));
    pdev->deviceHeap = heap;
    pdev->printerHandle = hDriver;
    pdev->docName = nullptr;

    // 2. The driver's own image.
    LPWSTR driverName = guarded([hdev] { return EngGetDriverName(hdev); }, static_cast<LPWSTR>(nullptr));
    // From here every failure goes through failCreation, which also frees the heap made above.
    if (driverName == nullptr) return failCreation(pdev, 0);
    pdev->driverModule = guarded([driverName] { return EngLoadModule(driverName); }, HANDLE{0});
    if (pdev->driverModule == 0) return failCreation(pdev, 0);

    // 3. The formatter record.
    if (allocateDvDataRec(pdev) == nullptr) return failCreation(pdev, 0);

    // 4. Geometry and orientation.
    std::memcpy(pdev->pageGeometry, dm.dmPageGeometry, sizeof(pdev->pageGeometry));
    // The orientation is kept in the signature, which bValidatePDEV accepts in either form. The
    // band extent is the printable width in landscape and the printable height in portrait.
    if (dm.dm.dmOrientation == DMORIENT_LANDSCAPE) {
        pdev->signature = kSignatureLandscape;
        pdev->bandExtent = static_cast<SHORT>(pdev->pageGeometry[PG_PRINTABLE_WIDTH]);
    } else {
        pdev->signature = kSignaturePortrait;
        pdev->bandExtent = static_cast<SHORT>(pdev->pageGeometry[PG_PRINTABLE_HEIGHT]);
    }

    // 5. Settings.
    pdev->copies = dm.dm.dmCopies;
    pdev->collate = static_cast<BYTE>(dm.dm.dmCollate);
    pdev->paperSource = dm.dm.dmDefaultSource;
    pdev->paperSize = dm.dm.dmPaperSize;
    pdev->layoutChanged = 0;
    pdev->halftoneMode = dm.dmHalftoneMode;
    pdev->brightness = dm.dmBrightness;
    pdev->printMode = dm.dmPrintMode;

    // 6. Whether bitmap rows may be compressed.
    if (hDriver != 0) {
        WCHAR name[] = u"Compress";
        DWORD type = 0, needed = 0;
        BYTE value[4] = {};
        // A faulting query answers 1, a failure code, just like a failed one, and either leaves
        // row compression on (1). Without a printer handle, compressRows stays 0 from the
        // clearing.
        DWORD rc = guarded([&] { return EngGetPrinterData(hDriver, name, &type, value, 4, &needed); }, DWORD{1});
        pdev->compressRows = rc == 0 ? value[0] : 1;
    }

    // 7. Colour matching, media, band memory, contrast.
    pdev->colorMatching = dm.dm.dmColor == DMCOLOR_MONOCHROME ? 3 : dm.dmColorMatching;
    pdev->mediaType = dm.dm.dmMediaType;
    pdev->bandMemory = dm.dmBandMemory;
    pdev->contrast = dm.dmContrast;

    // 8. Resolution and print mode.
    SHORT quality = dm.dm.dmPrintQuality;
    // Positive qualities are dots per inch, with 1200 read as 600. The negative DMRES values pick
    // a mode and resolution, and anything else gives 600 dpi, mode 2, before VerifyResAndQuality
    // evens out the pair.
    if (quality > 0) {
        pdev->resolution = static_cast<USHORT>(quality == 1200 ? 600 : quality);
    } else if (quality == DMRES_HIGH) {
        pdev->printMode = 5;
        pdev->resolution = 600;
    } else if (quality == DMRES_MEDIUM) {
        pdev->printMode = 4;
        pdev->resolution = 600;
    } else if (quality == DMRES_DRAFT) {
        pdev->printMode = 1;
        pdev->resolution = 300;
    } else {
        pdev->printMode = 2;
        pdev->resolution = 600;
    }
    VerifyResAndQuality(pdev);
    // Print modes 3 to 5 always use halftone mode 4, whatever the settings asked for.
    if (pdev->printMode >= 3 && pdev->printMode <= 5) pdev->halftoneMode = 4;
    if (!geometryPrintable(pdev)) return failCreation(pdev, ERROR_INVALID_PARAMETER);
    // Only the four halftone modes have bands and halftoners made for them; a
    // settings record (which may come from a spool file) with another one is refused.
    if (pdev->halftoneMode < 1 || pdev->halftoneMode > 4) return failCreation(pdev, ERROR_INVALID_PARAMETER);

    // 9. Names.
    copyName(pdev->portName, pwszLogAddress ? pwszLogAddress : u"None");
    copyName(pdev->deviceName, pwszDeviceName);

    // 10. GDIINFO.
    if (!guardedVoid([&] { fillGdiInfo(pdev, cjCaps, pGdiInfo); })) return failCreation(pdev, 0);

    // 11. Spool type and the QEMF writer's buffers.
    pdev->spoolType = dm.dmSpoolType == SPOOLTYPE_PLAYBACK ? SPOOLTYPE_RAW : dm.dmSpoolType;
    if (pdev->spoolType == SPOOLTYPE_QEMF) {
        pdev->qemf.streamOffset = 0;
        pdev->qemf.pageTable = static_cast<BYTE*>(poolBuffer(kPageTableSize));
        if (pdev->qemf.pageTable == nullptr) return failCreation(pdev, 0);
        pdev->qemf.objectCache = static_cast<BYTE*>(poolBuffer(kObjectCacheSize));
        if (pdev->qemf.objectCache == nullptr) return failCreation(pdev, 0);
        pdev->qemf.objectCacheSize = kObjectCacheSize;
    }

    // 12. The settings record copy.
    pdev->devmodeCopy = static_cast<DriverDevmode*>(poolBuffer(sizeof(DriverDevmode)));
    if (pdev->devmodeCopy == nullptr) return failCreation(pdev, 0);
    std::memcpy(pdev->devmodeCopy, &dm, sizeof(dm));
    // The kept copy is normalised: an unset duplex becomes simplex, and a positive quality becomes
    // the settled resolution (1200 is kept as 600). The print mode is the settled one.
    if (pdev->devmodeCopy->dm.dmDuplex == 0) pdev->devmodeCopy->dm.dmDuplex = DMDUP_SIMPLEX;
    if (pdev->devmodeCopy->dm.dmPrintQuality > 0)
        pdev->devmodeCopy->dm.dmPrintQuality = static_cast<SHORT>(pdev->resolution);
    pdev->devmodeCopy->dmPrintMode = pdev->printMode;

    // 13. DEVINFO and the palette.
    bool devInfo = guarded([&] { return fillDevInfo(pdev, cjDevInfo, pdi); }, false);
    if (!devInfo) return failCreation(pdev, 0);

    // 14. No standard patterns.
    if (phsurfPatterns != nullptr)
        for (ULONG i = 0; i < cPat; ++i) phsurfPatterns[i] = 0;
    return pdev;
}

void DrvCompletePDEV(DHPDEV dhpdev, HDEV hdev) {
    PDEV* pdev = static_cast<PDEV*>(dhpdev);
    if (bValidatePDEV(pdev)) pdev->engineDevice = hdev;
}

void DrvDisablePDEV(DHPDEV dhpdev) {
    PDEV* pdev = static_cast<PDEV*>(dhpdev);
    if (!bValidatePDEV(pdev)) return;
    guardedVoid([pdev] {
        // A document still open is ended first: on the direct road a banner paper page is finished
        // before the pipeline's document end, while the QEMF road only clears the state. A fault
        // is swallowed, so the state is still freed.
        if (pdev->docState > 0) {
            // Only the direct road has a pipeline document to end.
            if (pdev->spoolType != SPOOLTYPE_QEMF) {
                if (isBannerPaper(pdev)) finishPipelinePage(pdev);
                FinishDoc(&pdev->imaging, pdev->dvData);
            }
            pdev->docState = 0;
        }
    });
    freePDEV(pdev);
}

// Releases in order the palette, the driver module, the pool buffers, the surfaces, and last the
// device heap, which holds pdev itself and the document name. Each handle and buffer released here
// is cleared before its release.
void freePDEV(PDEV* pdev) {
    if (pdev == nullptr) return;
    if (pdev->palette) {
        HPALETTE pal = pdev->palette;
        pdev->palette = 0;
        guardedVoid([pal] { EngDeletePalette(pal); });
    }
    if (pdev->driverModule) {
        HANDLE module = pdev->driverModule;
        pdev->driverModule = 0;
        guardedVoid([module] { EngFreeModule(module); });
    }
    auto freePool = [](auto*& block) {
        void* p = block;
        block = nullptr;
        if (p) guardedVoid([p] { EngFreeMem(p); });
    };
    freePool(pdev->devmodeCopy);
    freePool(pdev->qemf.pageTable);
    freePool(pdev->qemf.objectCache);
    pdev->qemf.objectCacheSize = 0;
    freePool(pdev->qemf.fontList);
    pdev->qemf.fontListCount = 0;
    // Surfaces and line buffers the engine did not release through
    // DrvDisableSurface (on the QEMF road wideLine holds the duplex bitmap).
    releaseSurfaces(pdev);
    HEAPDESTROY(pdev->deviceHeap);
}

// Replaces the document name with a copy on the device heap; a null name only clears it. On a
// failed allocation the answer is FALSE and no name is kept.
BOOL setDocumentName(PDEV* pdev, const WCHAR* name) {
    if (pdev->docName) {
        HEAPFREE(pdev->deviceHeap, pdev->docName);
        pdev->docName = nullptr;
    }
    if (!name) return TRUE;
    // The copy includes the terminator, so "Doc" takes 4 units, 8 bytes.
    size_t units = wcsLength(name) + 1;
    auto* copy = static_cast<WCHAR*>(HEAPALLOC(pdev->deviceHeap, static_cast<ULONG>(units * sizeof(WCHAR))));
    if (copy == nullptr) return FALSE;
    std::memcpy(copy, name, units * sizeof(WCHAR));
    pdev->docName = copy;
    return TRUE;
}
