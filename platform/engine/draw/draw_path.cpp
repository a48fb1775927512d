// Path fill and stroke onto bitmaps.
#include <cmath>

#include "platform/engine/draw.h"
#include "platform/engine/draw/shapes.h"
#include "platform/engine/draw/surfaces.h"

using namespace engdraw;

namespace {

// The low byte of the mix is the foreground ROP2 code and the next byte the background one; a zero
// background byte reuses the foreground code, so mix 0x000D and 0x0D0D give the same op.
void mixOp(MIX mix, PaintOp& op) {
    op.fg = rop2ToRop3(mix & 0xFF);
    ULONG back = (mix >> 8) & 0xFF;
    op.bg = back ? rop2ToRop3(back) : op.fg;
}

// Device length of a length given before the transform.
double scaled(XFORMOBJ* pxo, double v) {
    auto* x = static_cast<EngXform*>(pxo);
    if (!x || x->magic != kObjectMagic) return v;
    // Scales by the square root of the absolute determinant, the factor by which areas grow: with
    // m11 = 2, m22 = 3 and no shear, a length of 1 becomes about 2.45. Without an engine transform
    // (null or wrong magic) the length stays as given.
    return v * std::sqrt(std::fabs(x->m11 * x->m22 - x->m12 * x->m21));
}

bool paintShape(SURFOBJ* pso, const SpanSet& spans, CLIPOBJ* pco, BRUSHOBJ* pbo, POINTL* org, MIX mix, Raster& dst) {
    PaintOp op;
    mixOp(mix, op);
    Pattern pattern;
    // The brush is turned into a pattern only when one of the two ROP3 codes reads the pattern. If
    // that fails, only a null pointer fails the call; a brush that yields no pattern is reported
    // as done.
    if (ropUsesPattern(op.fg) || ropUsesPattern(op.bg)) {
        if (!brushPattern(pbo, dst.bpp, org, pattern)) return pbo != nullptr;  // a null brush paints nothing
        op.pattern = &pattern;
    }
    (void)pso;
    paintSpans(dst, spans, clipRects(pco, dst.cx, dst.cy), op);
    return true;
}

}  // namespace

BOOL EngFillPath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, BRUSHOBJ* pbo, POINTL* pptlBrushOrg, MIX mix, FLONG flOptions) {
    Raster dst;
    if (!surfaceRaster(pso, dst) || !ppo) return FALSE;
    std::vector<Polygon> polys = flattenPath(ppo);
    LONG top, bottom;
    figureRows(polys, 0, dst.cy, top, bottom);
    SpanSet spans(top, bottom);
    // Winding fill when FP_WINDINGMODE is set, the other fill rule otherwise.
    fillPolygons(polys, (flOptions & FP_WINDINGMODE) != 0, spans);
    spans.normalise();
    return paintShape(pso, spans, pco, pbo, pptlBrushOrg, mix, dst) ? TRUE : FALSE;
}

BOOL EngStrokePath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ* pxo, BRUSHOBJ* pbo, POINTL* pptlBrushOrg,
                   LINEATTRS* pla, MIX mix) {
    Raster dst;
    if (!surfaceRaster(pso, dst) || !ppo) return FALSE;
    std::vector<Polygon> polys = flattenPath(ppo);
    LINEATTRS none{};
    // Missing line attributes act as all-zero ones, which gives a cosmetic, unstyled line.
    if (!pla) pla = &none;
    SpanSet spans;
    if (pla->fl & LA_GEOMETRIC) {
        GeometricPen pen;
        pen.width = scaled(pxo, pla->elWidth.e);
        // The test is written as !(width > 0) so that a zero, negative or NaN width becomes one
        // pixel.
        if (!(pen.width > 0)) pen.width = 1;
        pen.join = pla->iJoin;
        pen.endCap = pla->iEndCap;
        pen.miterLimit = pla->eMiterLimit > 0 ? pla->eMiterLimit : 10;
        pen.startGap = (pla->fl & LA_STARTGAP) != 0;
        if ((pla->fl & LA_STYLED) && pla->pstyle)
            for (ULONG i = 0; i < pla->cstyle; ++i) pen.style.push_back(std::max(scaled(pxo, pla->pstyle[i].e), 0.0));
        LONG top, bottom;
        // Rows are reserved width × max(1, miter limit) beyond the figures, e.g. 40 for width 4
        // and the default limit of 10, so mitred corners fit.
        figureRows(polys, pen.width * std::max(1.0, pen.miterLimit), dst.cy, top, bottom);
        spans = SpanSet(top, bottom);
        strokeGeometric(polys, pen, spans);
    } else {
        std::vector<double> style;
        // LA_ALTERNATE wins over a style array: one pixel on, one off. Cosmetic style entries are
        // whole pixels, with negatives taken as 0.
        if (pla->fl & LA_ALTERNATE) style = {1, 1};
        else if ((pla->fl & LA_STYLED) && pla->pstyle)
            for (ULONG i = 0; i < pla->cstyle; ++i) style.push_back(pla->pstyle[i].l > 0 ? pla->pstyle[i].l : 0);
        LONG top, bottom;
        figureRows(polys, 1, dst.cy, top, bottom);
        spans = SpanSet(top, bottom);
        strokeCosmetic(polys, style, (pla->fl & LA_STARTGAP) != 0, dst.cx, spans);
    }
    spans.normalise();
    return paintShape(pso, spans, pco, pbo, pptlBrushOrg, mix, dst) ? TRUE : FALSE;
}

BOOL EngStrokeAndFillPath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ* pxo, BRUSHOBJ* pboStroke,
                          LINEATTRS* plineattrs, BRUSHOBJ* pboFill, POINTL* pptlBrushOrg, MIX mixFill,
                          FLONG flOptions) {
    BOOL ok = TRUE;
    if (pboFill) ok = EngFillPath(pso, ppo, pco, pboFill, pptlBrushOrg, mixFill, flOptions);
    // The stroke goes over the finished fill, is skipped when the fill fails, and uses the fill's
    // mix.
    if (ok && pboStroke) ok = EngStrokePath(pso, ppo, pco, pxo, pboStroke, pptlBrushOrg, plineattrs, mixFill);
    return ok;
}
