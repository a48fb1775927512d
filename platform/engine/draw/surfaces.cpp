#include "platform/engine/draw/surfaces.h"

namespace engdraw {

int formatBits(ULONG f) {
    switch (f) {
    case BMF_1BPP: return 1;
    case BMF_4BPP: return 4;
    case BMF_8BPP: return 8;
    case BMF_16BPP: return 16;
    case BMF_24BPP: return 24;
    case BMF_32BPP: return 32;
    default: return 0;
    }
}

bool surfaceRaster(SURFOBJ* pso, Raster& out) {
    if (!pso || pso->iType == STYPE_DEVICE || !pso->pvScan0) return false;
    int bpp = formatBits(pso->iBitmapFormat);
    if (bpp == 0 || pso->sizlBitmap.cx <= 0 || pso->sizlBitmap.cy <= 0) return false;
    out.scan0 = static_cast<BYTE*>(pso->pvScan0);
    out.delta = pso->lDelta;
    out.cx = pso->sizlBitmap.cx;
    out.cy = pso->sizlBitmap.cy;
    out.bpp = bpp;
    return true;
}

}  // namespace engdraw
