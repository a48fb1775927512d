// Routing entries: each takes the device state from the surface it is
// given, checks it, and calls the QEMF form when the state records a QEMF
// spool stream, else the direct form. No exception leaves a hook: a fault
// that escapes a road counts as the hook's failure.
#include "driver/core/dvdata.h"
#include "driver/core/hooks.h"
#include "driver/core/roads.h"
#include <exception>

#include "platform/base/exception.h"
#include "platform/engine/surface.h"

namespace {

// A null surface gives a null device state, which is then handed to bValidatePDEV like any other.
PDEV* pdevOf(SURFOBJ* pso) { return pso ? static_cast<PDEV*>(pso->dhpdev) : nullptr; }

// The road is chosen on every call from spoolType; any value other than SPOOLTYPE_QEMF goes to the
// direct road.
bool isQemf(const PDEV* pdev) { return pdev->spoolType == SPOOLTYPE_QEMF; }

// Checks the surface's device state; sets 87 on failure when asked to.
PDEV* checked(SURFOBJ* pso, bool setError = true) {
    // With setError false a failed check returns null and leaves the last error as it was, for
    // entries that fail quietly.
    PDEV* pdev = pdevOf(pso);
    if (!bValidatePDEV(pdev)) {
        if (setError) EngSetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return pdev;
}

// Returns the call's own result, or 0 (FALSE for the BOOL hooks, a zero count for the escape) when
// a PlatformFault or std::exception leaves it; other exception types are not caught here.
template <typename F>
auto faultSafe(F&& call) -> decltype(call()) {
    try {
        return call();
    } catch (const PlatformFault&) {
        return 0;
    } catch (const std::exception&) {  // e.g. memory for a record: the hook fails
        return 0;
    }
}

}  // namespace

BOOL DrvResetPDEVStub(DHPDEV dhpdevOld, DHPDEV dhpdevNew) {
    PDEV* oldPdev = static_cast<PDEV*>(dhpdevOld);
    PDEV* newPdev = static_cast<PDEV*>(dhpdevNew);
    // Both states are checked before either is used, so a bad old or new state fails with error 87
    // and no road runs.
    if (!bValidatePDEV(oldPdev) || !bValidatePDEV(newPdev)) {
        EngSetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // A running document cannot change roads: the two keep different job state.
    if ((oldPdev->docState & DOC_OPEN) && isQemf(oldPdev) != isQemf(newPdev)) {
        EngSetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return faultSafe([&]() -> BOOL {
        // The road follows the new state; with a document open both states are on the same road,
        // as checked above.
        return isQemf(newPdev) ? DrvResetPDEVQEMF(oldPdev, newPdev) : DrvResetPDEV(oldPdev, newPdev);
    });
}

BOOL DrvBitBltStub(SURFOBJ* psoTrg, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* prclTrg,
                   POINTL* pptlSrc, POINTL* pptlMask, BRUSHOBJ* pbo, POINTL* pptlBrush, ULONG rop4) {
    // Each drawing entry checks the state of the surface being drawn on (target or destination),
    // not of any source surface.
    PDEV* pdev = checked(psoTrg);
    if (pdev == nullptr) return FALSE;
    return faultSafe([&]() -> BOOL {
        return isQemf(pdev) ? DrvBitBltQEMF(psoTrg, psoSrc, psoMask, pco, pxlo, prclTrg, pptlSrc, pptlMask, pbo, pptlBrush, rop4)
                            : DrvBitBlt(psoTrg, psoSrc, psoMask, pco, pxlo, prclTrg, pptlSrc, pptlMask, pbo, pptlBrush, rop4);
    });
}

BOOL DrvStretchBltStub(SURFOBJ* psoDest, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo,
                       COLORADJUSTMENT* pca, POINTL* pptlHTOrg, RECTL* prclDest, RECTL* prclSrc, POINTL* pptlMask,
                       ULONG iMode) {
    PDEV* pdev = checked(psoDest);
    if (pdev == nullptr) return FALSE;
    return faultSafe([&]() -> BOOL {
        return isQemf(pdev)
                   ? DrvStretchBltQEMF(psoDest, psoSrc, psoMask, pco, pxlo, pca, pptlHTOrg, prclDest, prclSrc, pptlMask, iMode)
                   : DrvStretchBlt(psoDest, psoSrc, psoMask, pco, pxlo, pca, pptlHTOrg, prclDest, prclSrc, pptlMask, iMode);
    });
}

BOOL DrvCopyBitsStub(SURFOBJ* psoDest, SURFOBJ* psoSrc, CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* prclDest,
                     POINTL* pptlSrc) {
    PDEV* pdev = checked(psoDest);
    if (pdev == nullptr) return FALSE;
    return faultSafe([&]() -> BOOL {
        return isQemf(pdev) ? DrvCopyBitsQEMF(psoDest, psoSrc, pco, pxlo, prclDest, pptlSrc)
                            : DrvCopyBits(psoDest, psoSrc, pco, pxlo, prclDest, pptlSrc);
    });
}

BOOL DrvTextOutStub(SURFOBJ* pso, STROBJ* pstro, FONTOBJ* pfo, CLIPOBJ* pco, RECTL* prclExtra, RECTL* prclOpaque,
                    BRUSHOBJ* pboFore, BRUSHOBJ* pboOpaque, POINTL* pptlOrg, ULONG mix) {
    PDEV* pdev = checked(pso);
    if (pdev == nullptr) return FALSE;
    // Both roads receive the string and font; the QEMF form reads them without its own null check,
    // so a null one is refused here first.
    if (pstro == nullptr || pfo == nullptr) {
        EngSetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return faultSafe([&]() -> BOOL {
        return isQemf(pdev) ? DrvTextOutQEMF(pso, pstro, pfo, pco, prclExtra, prclOpaque, pboFore, pboOpaque, pptlOrg, mix)
                            : DrvTextOut(pso, pstro, pfo, pco, prclExtra, prclOpaque, pboFore, pboOpaque, pptlOrg, mix);
    });
}

BOOL DrvSendPageStub(SURFOBJ* pso) {
    PDEV* pdev = checked(pso);
    if (pdev == nullptr) return FALSE;
    // The QEMF form is given the checked state, the direct form the surface itself.
    return faultSafe([&]() -> BOOL { return isQemf(pdev) ? DrvSendPageQEMF(pdev) : DrvSendPage(pso); });
}

BOOL DrvStrokePathStub(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ* pxo, BRUSHOBJ* pbo, POINTL* pptlBrushOrg,
                       LINEATTRS* plineattrs, ULONG mix) {
    PDEV* pdev = checked(pso);
    if (pdev == nullptr) return FALSE;
    return faultSafe([&]() -> BOOL {
        return isQemf(pdev) ? DrvStrokePathQEMF(pso, ppo, pco, pxo, pbo, pptlBrushOrg, plineattrs, mix)
                            : DrvStrokePath(pso, ppo, pco, pxo, pbo, pptlBrushOrg, plineattrs, mix);
    });
}

BOOL DrvFillPathStub(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, BRUSHOBJ* pbo, POINTL* pptlBrushOrg, ULONG mix,
                     FLONG flOptions) {
    PDEV* pdev = checked(pso, false);  // this entry fails without an error code
    if (pdev == nullptr) return FALSE;
    return faultSafe([&]() -> BOOL {
        return isQemf(pdev) ? DrvFillPathQEMF(pso, ppo, pco, pbo, pptlBrushOrg, mix, flOptions)
                            : DrvFillPath(pso, ppo, pco, pbo, pptlBrushOrg, mix, flOptions);
    });
}

BOOL DrvStrokeAndFillPathStub(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ* pxo, BRUSHOBJ* pboStroke,
                              LINEATTRS* plineattrs, BRUSHOBJ* pboFill, POINTL* pptlBrushOrg, ULONG mixFill,
                              FLONG flOptions) {
    PDEV* pdev = checked(pso, false);  // this entry fails without an error code
    if (pdev == nullptr) return FALSE;
    return faultSafe([&]() -> BOOL {
        return isQemf(pdev) ? DrvStrokeAndFillPathQEMF(pso, ppo, pco, pxo, pboStroke, plineattrs, pboFill, pptlBrushOrg,
                                                       mixFill, flOptions)
                            : DrvStrokeAndFillPath(pso, ppo, pco, pxo, pboStroke, plineattrs, pboFill, pptlBrushOrg,
                                                   mixFill, flOptions);
    });
}

BOOL DrvRealizeBrushStub(BRUSHOBJ* pbo, SURFOBJ* psoTarget, SURFOBJ* psoPattern, SURFOBJ* psoMask, XLATEOBJ* pxlo,
                         ULONG iHatch) {
    // The brush entry checks the target surface, not the pattern or mask.
    PDEV* pdev = checked(psoTarget);
    if (pdev == nullptr) return FALSE;
    return faultSafe([&]() -> BOOL {
        return isQemf(pdev) ? DrvRealizeBrushQEMF(pbo, psoTarget, psoPattern, psoMask, pxlo, iHatch)
                            : DrvRealizeBrush(pbo, psoTarget, psoPattern, psoMask, pxlo, iHatch);
    });
}

BOOL DrvStartPageStub(SURFOBJ* pso) {
    PDEV* pdev = checked(pso);
    if (pdev == nullptr) return FALSE;
    return faultSafe([&]() -> BOOL { return isQemf(pdev) ? DrvStartPageQEMF(pdev) : DrvStartPage(pso); });
}

BOOL DrvStartDocStub(SURFOBJ* pso, LPWSTR pwszDocName, DWORD dwJobId) {
    PDEV* pdev = checked(pso);
    if (pdev == nullptr) return FALSE;
    // The QEMF road returns its result as it is; only the direct road gets the document-state
    // check that follows.
    if (isQemf(pdev)) return faultSafe([&]() -> BOOL { return DrvStartDocQEMF(pdev, pwszDocName, dwJobId); });
    BOOL ok = faultSafe([&]() -> BOOL { return DrvStartDoc(pso, pwszDocName, dwJobId); });
    // The check runs even when the direct start failed or faulted: a page or abort recorded in the
    // state cancels the job and the call fails with ERROR_PRINT_CANCELLED.
    if (pdev->docState & DOC_PAGE_OR_ABORT) {
        EngSetLastError(ERROR_PRINT_CANCELLED);
        AbortJob(pdev);
        return FALSE;
    }
    return ok;
}

ULONG DrvEscapeStub(SURFOBJ* pso, ULONG iEsc, ULONG cjIn, PVOID pvIn, ULONG cjOut, PVOID pvOut) {
    PDEV* pdev = checked(pso);
    // A bad state gives 0, the escape's failure count, with error 87 already set by checked.
    if (pdev == nullptr) return 0;
    return faultSafe([&]() -> ULONG {
        return isQemf(pdev) ? DrvEscapeQEMF(pdev, iEsc, cjIn, pvIn, cjOut, pvOut)
                            : DrvEscape(pso, iEsc, cjIn, pvIn, cjOut, pvOut);
    });
}

BOOL DrvEndDocStub(SURFOBJ* pso, FLONG fl) {
    PDEV* pdev = checked(pso);
    if (pdev == nullptr) return FALSE;
    // The end-of-document flags reach only the direct road.
    return faultSafe([&]() -> BOOL { return isQemf(pdev) ? DrvEndDocQEMF(pdev) : DrvEndDoc(pso, fl); });
}
