// Hooks whose roads are not in this build yet: the direct road's band
// rendering and drawing hooks, and the QEMF road's page writer and drawing
// records. Each answers as a failed call (error 120) so that a DC on that
// road fails cleanly instead of printing wrong output.
#include "driver/core/hooks.h"
#include "driver/core/roads.h"
#include "platform/engine/device.h"
#include "platform/engine/surface.h"

namespace {
BOOL notBuilt() {
    EngSetLastError(ERROR_CALL_NOT_IMPLEMENTED);
    return FALSE;
}
}  // namespace

HSURF DrvEnableSurface(DHPDEV dhpdev) {
    PDEV* pdev = static_cast<PDEV*>(dhpdev);
    if (!bValidatePDEV(pdev)) {
        EngSetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (pdev->spoolType != SPOOLTYPE_QEMF) return static_cast<HSURF>(notBuilt());
    // The QEMF road draws nothing itself: a 24-bit device surface covering
    // the printable page, every drawing call hooked.
    SIZEL size{pdev->pageGeometry[PG_PRINTABLE_WIDTH], pdev->pageGeometry[PG_PRINTABLE_HEIGHT]};
    HSURF hsurf = EngCreateDeviceSurface(static_cast<DHSURF>(pdev), size, BMF_24BPP);
    if (hsurf == 0) return 0;
    constexpr FLONG kHooks = HOOK_BITBLT | HOOK_STRETCHBLT | HOOK_TEXTOUT | HOOK_STROKEPATH | HOOK_FILLPATH |
                             HOOK_STROKEANDFILLPATH | HOOK_COPYBITS;
    if (!EngAssociateSurface(hsurf, pdev->engineDevice, kHooks)) {
        EngDeleteSurface(hsurf);
        return 0;
    }
    pdev->deviceSurface = hsurf;
    return hsurf;
}

void DrvDisableSurface(DHPDEV dhpdev) {
    PDEV* pdev = static_cast<PDEV*>(dhpdev);
    if (!bValidatePDEV(pdev)) return;
    if (pdev->deviceSurface) {
        EngDeleteSurface(pdev->deviceSurface);
        pdev->deviceSurface = 0;
    }
}

ULONG DrvDitherColor(DHPDEV, ULONG, ULONG, ULONG*) { return DCR_HALFTONE; }
BOOL DrvStartBanding(SURFOBJ*, POINTL*) { return notBuilt(); }
BOOL DrvNextBand(SURFOBJ*, POINTL*) { return notBuilt(); }

BOOL DrvBitBlt(SURFOBJ*, SURFOBJ*, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, RECTL*, POINTL*, POINTL*, BRUSHOBJ*, POINTL*, ULONG) {
    return notBuilt();
}
BOOL DrvStretchBlt(SURFOBJ*, SURFOBJ*, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, COLORADJUSTMENT*, POINTL*, RECTL*, RECTL*,
                   POINTL*, ULONG) {
    return notBuilt();
}
BOOL DrvCopyBits(SURFOBJ*, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, RECTL*, POINTL*) { return notBuilt(); }
BOOL DrvTextOut(SURFOBJ*, STROBJ*, FONTOBJ*, CLIPOBJ*, RECTL*, RECTL*, BRUSHOBJ*, BRUSHOBJ*, POINTL*, ULONG) {
    return notBuilt();
}
BOOL DrvSendPage(SURFOBJ*) { return notBuilt(); }
BOOL DrvStrokePath(SURFOBJ*, PATHOBJ*, CLIPOBJ*, XFORMOBJ*, BRUSHOBJ*, POINTL*, LINEATTRS*, ULONG) {
    return notBuilt();
}
BOOL DrvFillPath(SURFOBJ*, PATHOBJ*, CLIPOBJ*, BRUSHOBJ*, POINTL*, ULONG, FLONG) { return notBuilt(); }
BOOL DrvStrokeAndFillPath(SURFOBJ*, PATHOBJ*, CLIPOBJ*, XFORMOBJ*, BRUSHOBJ*, LINEATTRS*, BRUSHOBJ*, POINTL*, ULONG,
                          FLONG) {
    return notBuilt();
}
BOOL DrvRealizeBrush(BRUSHOBJ*, SURFOBJ*, SURFOBJ*, SURFOBJ*, XLATEOBJ*, ULONG) { return notBuilt(); }
BOOL DrvStartPage(SURFOBJ*) { return notBuilt(); }
BOOL DrvStartDoc(SURFOBJ*, LPWSTR, DWORD) { return notBuilt(); }
BOOL DrvEndDoc(SURFOBJ*, FLONG) { return notBuilt(); }
