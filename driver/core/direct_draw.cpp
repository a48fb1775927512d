// The direct road's drawing hooks: each drawing call is handed back to the
// engine, aimed at the band bitmap the driver owns.
#include "driver/core/guard.h"
#include "driver/core/roads.h"
#include "platform/engine/draw.h"

namespace {
PDEV* pdevOf(SURFOBJ* pso) { return static_cast<PDEV*>(pso->dhpdev); }
// Every hook draws on this driver-owned band surface, not on the surface the engine passed in.
SURFOBJ* band(SURFOBJ* pso) { return pdevOf(pso)->bandSurface; }

// Passes FALSE to guarded as the result when the engine call does not complete.
template <typename F>
BOOL engineCall(F&& call) {
    return guarded([&] { return call(); }, FALSE);
}
}  // namespace

// As in each hook here, no band surface means FALSE, and nothing is drawn.
BOOL DrvBitBlt(SURFOBJ* psoTrg, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* prclTrg,
               POINTL* pptlSrc, POINTL* pptlMask, BRUSHOBJ* pbo, POINTL* pptlBrush, ULONG rop4) {
    SURFOBJ* b = band(psoTrg);
    if (b == nullptr) return FALSE;
    return engineCall([&] { return EngBitBlt(b, psoSrc, psoMask, pco, pxlo, prclTrg, pptlSrc, pptlMask, pbo, pptlBrush, rop4); });
}

BOOL DrvStretchBlt(SURFOBJ* psoDest, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo,
                   COLORADJUSTMENT* pca, POINTL* pptlHTOrg, RECTL* prclDest, RECTL* prclSrc, POINTL* pptlMask,
                   ULONG iMode) {
    // When halftoneMode is 2 the caller's iMode is replaced by HALFTONE.
    PDEV* pdev = pdevOf(psoDest);
    SURFOBJ* b = pdev->bandSurface;
    if (b == nullptr) return FALSE;
    // The one-bit band is halftoned by the engine.
    ULONG mode = pdev->halftoneMode == 2 ? HALFTONE : iMode;
    return engineCall(
        [&] { return EngStretchBlt(b, psoSrc, psoMask, pco, pxlo, pca, pptlHTOrg, prclDest, prclSrc, pptlMask, mode); });
}

BOOL DrvCopyBits(SURFOBJ* psoDest, SURFOBJ* psoSrc, CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* prclDest, POINTL* pptlSrc) {
    PDEV* pdev = pdevOf(psoDest);
    SURFOBJ* b = pdev->bandSurface;
    if (b == nullptr || psoSrc == nullptr || prclDest == nullptr) return FALSE;
    // A source that is not a plain bitmap is not copied: the target rectangle of the band is
    // erased to white instead.
    if (psoSrc->iType != STYPE_BITMAP) return engineCall([&] { return EngEraseSurface(b, prclDest, 0xFFFFFF); });
    // Only copies aimed at the device surface are drawn.
    if (psoDest->hsurf != pdev->deviceSurface) return FALSE;
    if (pdev->halftoneMode == 2) {
        POINTL src = pptlSrc ? *pptlSrc : POINTL{0, 0};
        // A copy becomes a stretch of equal size, so that HALFTONE can apply. Example: source (10,
        // 20) with a 100 x 50 target gives the source rectangle (10, 20, 110, 70); a null source
        // point means the origin.
        RECTL srcRect{src.x, src.y, src.x + (prclDest->right - prclDest->left), src.y + (prclDest->bottom - prclDest->top)};
        return engineCall([&] {
            return EngStretchBlt(b, psoSrc, nullptr, pco, pxlo, nullptr, nullptr, prclDest, &srcRect, nullptr, HALFTONE);
        });
    }
    // Without halftoning, the copy goes straight to the band.
    return engineCall([&] { return EngCopyBits(b, psoSrc, pco, pxlo, prclDest, pptlSrc); });
}

BOOL DrvTextOut(SURFOBJ* pso, STROBJ* pstro, FONTOBJ* pfo, CLIPOBJ* pco, RECTL* prclExtra, RECTL* prclOpaque,
                BRUSHOBJ* pboFore, BRUSHOBJ* pboOpaque, POINTL* pptlOrg, ULONG mix) {
    SURFOBJ* b = band(pso);
    if (b == nullptr) return FALSE;
    return engineCall(
        [&] { return EngTextOut(b, pstro, pfo, pco, prclExtra, prclOpaque, pboFore, pboOpaque, pptlOrg, mix); });
}

BOOL DrvStrokePath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ* pxo, BRUSHOBJ* pbo, POINTL* pptlBrushOrg,
                   LINEATTRS* plineattrs, ULONG mix) {
    SURFOBJ* b = band(pso);
    if (b == nullptr) return FALSE;
    return engineCall([&] { return EngStrokePath(b, ppo, pco, pxo, pbo, pptlBrushOrg, plineattrs, mix); });
}

BOOL DrvFillPath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, BRUSHOBJ* pbo, POINTL* pptlBrushOrg, ULONG mix,
                 FLONG flOptions) {
    SURFOBJ* b = band(pso);
    if (b == nullptr) return FALSE;
    return engineCall([&] { return EngFillPath(b, ppo, pco, pbo, pptlBrushOrg, mix, flOptions); });
}

BOOL DrvStrokeAndFillPath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ* pxo, BRUSHOBJ* pboStroke,
                          LINEATTRS* plineattrs, BRUSHOBJ* pboFill, POINTL* pptlBrushOrg, ULONG mixFill,
                          FLONG flOptions) {
    SURFOBJ* b = band(pso);
    if (b == nullptr) return FALSE;
    return engineCall([&] {
        return EngStrokeAndFillPath(b, ppo, pco, pxo, pboStroke, plineattrs, pboFill, pptlBrushOrg, mixFill, flOptions);
    });
}
