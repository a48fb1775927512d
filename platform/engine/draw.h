// The graphics engine's own drawing functions. A driver hands a drawing
// back to the engine with these, aimed at a bitmap surface it owns (its
// band); each answers TRUE when the drawing was done. They draw into
// bitmaps of 1 and 24 bits per pixel (and read sources of 1, 4, 8, 16, 24
// and 32 bits); a device surface without pixels cannot be drawn on.
//
// The same argument lists are the driver's drawing hooks
// (platform/engine/hooks.h).
#pragma once

#include "platform/engine/ddi.h"
#include "platform/engine/objects.h"
#include "platform/engine/surface.h"

// ROP4: low byte the foreground ROP3 (mask bit set), second byte the
// background ROP3.
BOOL EngBitBlt(SURFOBJ* psoTrg, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* prclTrg,
               POINTL* pptlSrc, POINTL* pptlMask, BRUSHOBJ* pbo, POINTL* pptlBrush, ROP4 rop4);
BOOL EngCopyBits(SURFOBJ* psoDest, SURFOBJ* psoSrc, CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* prclDest, POINTL* pptlSrc);
// iMode BLACKONWHITE, WHITEONBLACK, COLORONCOLOR (nearest pixel) or
// HALFTONE (area average, then an ordered dither on one-bit bitmaps from
// the halftone origin). An inverted rectangle mirrors the picture.
BOOL EngStretchBlt(SURFOBJ* psoDest, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo,
                   COLORADJUSTMENT* pca, POINTL* pptlHTOrg, RECTL* prclDest, RECTL* prclSrc, POINTL* pptlMask,
                   ULONG iMode);
// Fills the rectangle with the colour index iColor (0xFFFFFF is white on
// either format).
BOOL EngEraseSurface(SURFOBJ* pso, RECTL* prcl, ULONG iColor);
// MIX: low byte the foreground ROP2, second byte the background ROP2 (for
// the gaps of hatched brushes).
BOOL EngStrokePath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ* pxo, BRUSHOBJ* pbo, POINTL* pptlBrushOrg,
                   LINEATTRS* plineattrs, MIX mix);
// flOptions FP_ALTERNATEMODE or FP_WINDINGMODE.
BOOL EngFillPath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, BRUSHOBJ* pbo, POINTL* pptlBrushOrg, MIX mix,
                 FLONG flOptions);
BOOL EngStrokeAndFillPath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ* pxo, BRUSHOBJ* pboStroke,
                          LINEATTRS* plineattrs, BRUSHOBJ* pboFill, POINTL* pptlBrushOrg, MIX mixFill,
                          FLONG flOptions);
// prclExtra: rectangles (underline, strike-out) ending with an all-zero one.
BOOL EngTextOut(SURFOBJ* pso, STROBJ* pstro, FONTOBJ* pfo, CLIPOBJ* pco, RECTL* prclExtra, RECTL* prclOpaque,
                BRUSHOBJ* pboFore, BRUSHOBJ* pboOpaque, POINTL* pptlOrg, MIX mix);

