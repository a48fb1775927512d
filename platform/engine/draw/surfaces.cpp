/*
 * Builds a Raster view from a surface's scan pointer, stride, size and format bits, rejecting
 * device surfaces, missing pixels, zero-bit formats and empty sizes.
 */
#include "platform/engine/draw/surfaces.h"

namespace engdraw {

bool surfaceRaster(SURFOBJ* pso, Raster& out) {
    if (!pso || pso->iType == STYPE_DEVICE || !pso->pvScan0) return false;
    int bpp = static_cast<int>(formatBits(pso->iBitmapFormat));
    if (bpp == 0 || pso->sizlBitmap.cx <= 0 || pso->sizlBitmap.cy <= 0) return false;
    out.scan0 = static_cast<BYTE*>(pso->pvScan0);
    out.delta = pso->lDelta;
    out.cx = pso->sizlBitmap.cx;
    out.cy = pso->sizlBitmap.cy;
    out.bpp = bpp;
    return true;
}

}  // namespace engdraw
