// The two roads of the routed hooks: the direct forms render into bands
// for the imaging pipeline, the QEMF forms record the job as a QEMF spool
// stream. The routing entries (hooks.h) check the device state and call
// one or the other by its spoolType.
#pragma once

#include "driver/core/pdev.h"
#include "platform/engine/hooks.h"

// ---- Direct road -------------------------------------------------------------
BOOL DrvResetPDEV(PDEV* oldPdev, PDEV* newPdev);
// The direct forms take the engine's surface and find the device state in it themselves; their
// routing entries have already checked that state.
BOOL DrvBitBlt(SURFOBJ* psoTrg, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* prclTrg,
               POINTL* pptlSrc, POINTL* pptlMask, BRUSHOBJ* pbo, POINTL* pptlBrush, ULONG rop4);
BOOL DrvStretchBlt(SURFOBJ* psoDest, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo,
                   COLORADJUSTMENT* pca, POINTL* pptlHTOrg, RECTL* prclDest, RECTL* prclSrc, POINTL* pptlMask,
                   ULONG iMode);
BOOL DrvCopyBits(SURFOBJ* psoDest, SURFOBJ* psoSrc, CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* prclDest, POINTL* pptlSrc);
BOOL DrvTextOut(SURFOBJ* pso, STROBJ* pstro, FONTOBJ* pfo, CLIPOBJ* pco, RECTL* prclExtra, RECTL* prclOpaque,
                BRUSHOBJ* pboFore, BRUSHOBJ* pboOpaque, POINTL* pptlOrg, ULONG mix);
// The direct page, document and escape forms take the surface, while the matching QEMF forms take
// the checked device state instead.
BOOL DrvSendPage(SURFOBJ* pso);
BOOL DrvStrokePath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ* pxo, BRUSHOBJ* pbo, POINTL* pptlBrushOrg,
                   LINEATTRS* plineattrs, ULONG mix);
BOOL DrvFillPath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, BRUSHOBJ* pbo, POINTL* pptlBrushOrg, ULONG mix,
                 FLONG flOptions);
BOOL DrvStrokeAndFillPath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ* pxo, BRUSHOBJ* pboStroke,
                          LINEATTRS* plineattrs, BRUSHOBJ* pboFill, POINTL* pptlBrushOrg, ULONG mixFill,
                          FLONG flOptions);
// In this build the direct form always fails with ERROR_CALL_NOT_IMPLEMENTED, leaving the brush to
// the engine.
BOOL DrvRealizeBrush(BRUSHOBJ* pbo, SURFOBJ* psoTarget, SURFOBJ* psoPattern, SURFOBJ* psoMask, XLATEOBJ* pxlo,
                     ULONG iHatch);
BOOL DrvStartPage(SURFOBJ* pso);
// After this form returns, its routing entry checks the document state and aborts the job when it
// shows a page or an abort.
BOOL DrvStartDoc(SURFOBJ* pso, LPWSTR pwszDocName, DWORD dwJobId);
// Returns a count, with 0 standing for failure as in the routing entry's fault handling.
ULONG DrvEscape(SURFOBJ* pso, ULONG iEsc, ULONG cjIn, PVOID pvIn, ULONG cjOut, PVOID pvOut);
BOOL DrvEndDoc(SURFOBJ* pso, FLONG fl);

// ---- QEMF road ---------------------------------------------------------------
BOOL DrvResetPDEVQEMF(PDEV* oldPdev, PDEV* newPdev);
// The QEMF drawing forms keep the engine's hook signatures, so the text form can call this one
// directly to fill its opaque and extra rectangles.
BOOL DrvBitBltQEMF(SURFOBJ* psoTrg, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo,
                   RECTL* prclTrg, POINTL* pptlSrc, POINTL* pptlMask, BRUSHOBJ* pbo, POINTL* pptlBrush, ULONG rop4);
BOOL DrvStretchBltQEMF(SURFOBJ* psoDest, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo,
                       COLORADJUSTMENT* pca, POINTL* pptlHTOrg, RECTL* prclDest, RECTL* prclSrc, POINTL* pptlMask,
                       ULONG iMode);
BOOL DrvCopyBitsQEMF(SURFOBJ* psoDest, SURFOBJ* psoSrc, CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* prclDest,
                     POINTL* pptlSrc);
// The text form ignores the brush origin: solid colours and selected brushes do not use it.
BOOL DrvTextOutQEMF(SURFOBJ* pso, STROBJ* pstro, FONTOBJ* pfo, CLIPOBJ* pco, RECTL* prclExtra, RECTL* prclOpaque,
                    BRUSHOBJ* pboFore, BRUSHOBJ* pboOpaque, POINTL* pptlOrg, ULONG mix);
// The QEMF page, document and escape forms take the device state already checked by the routing
// entry.
BOOL DrvSendPageQEMF(PDEV* pdev);
BOOL DrvStrokePathQEMF(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ* pxo, BRUSHOBJ* pbo, POINTL* pptlBrushOrg,
                       LINEATTRS* plineattrs, ULONG mix);
BOOL DrvFillPathQEMF(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, BRUSHOBJ* pbo, POINTL* pptlBrushOrg, ULONG mix,
                     FLONG flOptions);
BOOL DrvStrokeAndFillPathQEMF(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ* pxo, BRUSHOBJ* pboStroke,
                              LINEATTRS* plineattrs, BRUSHOBJ* pboFill, POINTL* pptlBrushOrg, ULONG mixFill,
                              FLONG flOptions);
BOOL DrvRealizeBrushQEMF(BRUSHOBJ* pbo, SURFOBJ* psoTarget, SURFOBJ* psoPattern, SURFOBJ* psoMask, XLATEOBJ* pxlo,
                         ULONG iHatch);
BOOL DrvStartPageQEMF(PDEV* pdev);
BOOL DrvStartDocQEMF(PDEV* pdev, LPWSTR pwszDocName, DWORD dwJobId);
ULONG DrvEscapeQEMF(PDEV* pdev, ULONG iEsc, ULONG cjIn, PVOID pvIn, ULONG cjOut, PVOID pvOut);
// Unlike the direct form, the QEMF end of document takes no flags; the routing entry drops fl for
// it.
BOOL DrvEndDocQEMF(PDEV* pdev);
