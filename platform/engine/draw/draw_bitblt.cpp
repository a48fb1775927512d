// Bit-block transfers: ROP4 blits with pattern, source and mask, copies
// with colour translation, stretches (nearest pixel or halftone) and erase.
#include <algorithm>
#include <cstring>

#include "platform/engine/draw.h"
#include "platform/engine/draw/engobjects.h"
#include "platform/engine/draw/surfaces.h"

using namespace engdraw;

namespace {

// Target value of a source pixel.
ULONG translate(XLATEOBJ* pxlo, ULONG v, int srcBpp, int dstBpp) {
    if (pxlo && !(pxlo->flXlate & XO_TRIVIAL)) return XLATEOBJ_iXlate(pxlo, v);
    if (srcBpp == dstBpp) return v;
    return colourToPixel(pixelToColour(v, srcBpp), dstBpp);
}

// RGB colour of a source pixel.
ULONG sourceColour(XLATEOBJ* pxlo, ULONG v, int srcBpp) {
    auto* x = static_cast<EngXlate*>(pxlo);
    if (x && x->magic == kObjectMagic) return x->src.toRgb(v);
    return pixelToColour(v, srcBpp);
}

class BltSource : public SourceFn {
public:
    BltSource(const Raster& src, LONG dx, LONG dy, XLATEOBJ* pxlo, int dstBpp)
        : src_(src), dx_(dx), dy_(dy), pxlo_(pxlo), dstBpp_(dstBpp) {
        if (src.bpp <= 8) {
            // Indexed sources translate through a table made once.
            table_.resize(size_t{1} << src.bpp);
            for (size_t i = 0; i < table_.size(); ++i) table_[i] = translate(pxlo, static_cast<ULONG>(i), src.bpp, dstBpp);
        }
    }
    ULONG at(LONG x, LONG y) const override {
        ULONG v = src_.get(x + dx_, y + dy_);
        if (!table_.empty()) return table_[v & (table_.size() - 1)];
        return translate(pxlo_, v, src_.bpp, dstBpp_);
    }

private:
    const Raster& src_;
    LONG dx_, dy_;
    XLATEOBJ* pxlo_;
    int dstBpp_;
    std::vector<ULONG> table_;
};

bool trivialXlate(XLATEOBJ* pxlo) { return !pxlo || (pxlo->flXlate & XO_TRIVIAL); }

}  // namespace

BOOL EngBitBlt(SURFOBJ* psoTrg, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* prclTrg,
               POINTL* pptlSrc, POINTL* pptlMask, BRUSHOBJ* pbo, POINTL* pptlBrush, ROP4 rop4) {
    Raster dst;
    if (!surfaceRaster(psoTrg, dst) || !prclTrg) return FALSE;
    PaintOp op;
    op.fg = static_cast<BYTE>(rop4 & 0xFF);
    op.bg = static_cast<BYTE>((rop4 >> 8) & 0xFF);
    bool useMask = op.fg != op.bg;
    const RECTL base = ordered(*prclTrg);
    RECTL rect = intersect(base, RECTL{0, 0, dst.cx, dst.cy});

    // Source and mask pixels of destination (x, y) are (x + dx, y + dy).
    Raster src;
    std::unique_ptr<BltSource> source;
    LONG dx = 0, dy = 0;
    bool needSource = ropUsesSource(op.fg) || (useMask && ropUsesSource(op.bg));
    if (needSource) {
        if (!surfaceRaster(psoSrc, src)) return FALSE;
        POINTL sp = pptlSrc ? *pptlSrc : POINTL{0, 0};
        dx = sp.x - base.left;
        dy = sp.y - base.top;
        // Only where the source has pixels.
        rect = intersect(rect, RECTL{-dx, -dy, src.cx - dx, src.cy - dy});
        source = std::make_unique<BltSource>(src, dx, dy, pxlo, dst.bpp);
        op.source = source.get();
    }
    Pattern pattern;
    bool needPattern = ropUsesPattern(op.fg) || (useMask && ropUsesPattern(op.bg));
    if (needPattern) {
        if (!pbo || !brushPattern(pbo, dst.bpp, pptlBrush, pattern)) return FALSE;
        op.pattern = &pattern;
    }
    Raster mask;
    if (useMask && psoMask) {
        if (!surfaceRaster(psoMask, mask) || mask.bpp != 1) return FALSE;
        POINTL mp = pptlMask ? *pptlMask : POINTL{0, 0};
        op.mask = &mask;
        op.maskOffset = {mp.x - base.left, mp.y - base.top};
    }
    if (isEmpty(rect)) return TRUE;
    ClipRects clip = clipRects(pco, dst.cx, dst.cy);

    // Straight copies of the same format move whole rows.
    if (op.fg == 0xCC && !useMask && trivialXlate(pxlo) && src.bpp == dst.bpp && dst.bpp >= 8) {
        const LONG bytes = dst.bpp / 8;
        for (const RECTL& c : clip) {
            RECTL i = intersect(rect, c);
            if (isEmpty(i)) continue;
            for (LONG y = i.top; y < i.bottom; ++y)
                std::memmove(dst.row(y) + i.left * bytes, src.row(y + dy) + (i.left + dx) * bytes,
                             static_cast<size_t>(i.right - i.left) * bytes);
        }
        return TRUE;
    }
    paintRect(dst, rect, clip, op);
    return TRUE;
}

BOOL EngCopyBits(SURFOBJ* psoDest, SURFOBJ* psoSrc, CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* prclDest, POINTL* pptlSrc) {
    return EngBitBlt(psoDest, psoSrc, nullptr, pco, pxlo, prclDest, pptlSrc, nullptr, nullptr, nullptr, 0xCCCC);
}

BOOL EngEraseSurface(SURFOBJ* pso, RECTL* prcl, ULONG iColor) {
    Raster dst;
    if (!surfaceRaster(pso, dst)) return FALSE;
    RECTL r = prcl ? ordered(*prcl) : RECTL{0, 0, dst.cx, dst.cy};
    r = intersect(r, RECTL{0, 0, dst.cx, dst.cy});
    Pattern solid = Pattern::solid(iColor & dst.whiteValue());
    PaintOp op;
    op.pattern = &solid;
    for (LONG y = r.top; y < r.bottom; ++y) paintSpan(dst, y, r.left, r.right, op);
    return TRUE;
}

BOOL EngStretchBlt(SURFOBJ* psoDest, SURFOBJ* psoSrc, SURFOBJ*, CLIPOBJ* pco, XLATEOBJ* pxlo, COLORADJUSTMENT*,
                   POINTL* pptlHTOrg, RECTL* prclDest, RECTL* prclSrc, POINTL*, ULONG iMode) {
    Raster dst, src;
    if (!surfaceRaster(psoDest, dst) || !surfaceRaster(psoSrc, src) || !prclDest) return FALSE;
    RECTL sr = prclSrc ? *prclSrc : RECTL{0, 0, src.cx, src.cy};
    const bool mirrorX = (prclDest->right < prclDest->left) != (sr.right < sr.left);
    const bool mirrorY = (prclDest->bottom < prclDest->top) != (sr.bottom < sr.top);
    RECTL D = ordered(*prclDest), S = ordered(sr);
    const LONG dw = D.right - D.left, dh = D.bottom - D.top, sw = S.right - S.left, sh = S.bottom - S.top;
    if (dw <= 0 || dh <= 0 || sw <= 0 || sh <= 0) return TRUE;
    const POINTL ht = pptlHTOrg ? *pptlHTOrg : POINTL{0, 0};
    const bool halftone = iMode == HALFTONE;
    ClipRects clip = clipRects(pco, dst.cx, dst.cy);
    BltSource direct(src, 0, 0, pxlo, dst.bpp);
    std::vector<LONG> colMap(static_cast<size_t>(dw));
    for (LONG u = 0; u < dw; ++u) {
        LONG uu = mirrorX ? dw - 1 - u : u;
        colMap[u] = S.left + static_cast<LONG>((2 * int64_t{uu} + 1) * sw / (2 * int64_t{dw}));
    }
    for (const RECTL& c : clip) {
        RECTL i = intersect(D, c);
        for (LONG y = i.top; y < i.bottom; ++y) {
            LONG v = y - D.top;
            LONG vv = mirrorY ? dh - 1 - v : v;
            LONG sy = S.top + static_cast<LONG>((2 * int64_t{vv} + 1) * sh / (2 * int64_t{dh}));
            LONG sy0 = S.top + static_cast<LONG>(int64_t{vv} * sh / dh);
            LONG sy1 = std::max(sy0 + 1, S.top + static_cast<LONG>((int64_t{vv + 1} * sh + dh - 1) / dh));
            for (LONG x = i.left; x < i.right; ++x) {
                LONG u = x - D.left;
                LONG sx = colMap[u];
                if (!halftone) {
                    if (sx < 0 || sy < 0 || sx >= src.cx || sy >= src.cy) continue;
                    dst.set(x, y, direct.at(sx, sy) & dst.whiteValue());
                    continue;
                }
                LONG uu = mirrorX ? dw - 1 - u : u;
                LONG sx0 = S.left + static_cast<LONG>(int64_t{uu} * sw / dw);
                LONG sx1 = std::max(sx0 + 1, S.left + static_cast<LONG>((int64_t{uu + 1} * sw + dw - 1) / dw));
                uint64_t r = 0, g = 0, b = 0, n = 0;
                for (LONG yy = std::max<LONG>(sy0, 0); yy < std::min<LONG>(sy1, src.cy); ++yy)
                    for (LONG xx = std::max<LONG>(sx0, 0); xx < std::min<LONG>(sx1, src.cx); ++xx) {
                        ULONG col = sourceColour(pxlo, src.get(xx, yy), src.bpp);
                        r += redOf(col);
                        g += greenOf(col);
                        b += blueOf(col);
                        ++n;
                    }
                if (n == 0) continue;
                ULONG avg = rgb(static_cast<ULONG>((r + n / 2) / n), static_cast<ULONG>((g + n / 2) / n),
                                static_cast<ULONG>((b + n / 2) / n));
                if (dst.bpp == 1) dst.set(x, y, luminance(avg) >= ditherThreshold(x - ht.x, y - ht.y) ? 1 : 0);
                else dst.set(x, y, colourToPixel(avg, dst.bpp));
            }
        }
    }
    return TRUE;
}
