// Text onto bitmaps: the opaque rectangle, each glyph's outline filled in
// winding mode at its position, then the extra (underline and strike-out)
// rectangles.
#include <cmath>

#include "platform/engine/draw.h"
#include "platform/engine/draw/shapes.h"
#include "platform/engine/draw/surfaces.h"

using namespace engdraw;

namespace {

// Orders the rectangle's corners and limits it to the bitmap before painting; a brush with no
// pattern paints nothing. The same ROP3 serves as both foreground and background.
void fillRect(Raster& dst, const RECTL& r, const ClipRects& clip, BRUSHOBJ* pbo, POINTL* org, BYTE rop) {
    Pattern pattern;
    if (!brushPattern(pbo, dst.bpp, org, pattern)) return;
    PaintOp op;
    op.fg = op.bg = rop;
    op.pattern = &pattern;
    paintRect(dst, intersect(ordered(r), RECTL{0, 0, dst.cx, dst.cy}), clip, op);
}

}  // namespace

BOOL EngTextOut(SURFOBJ* pso, STROBJ* pstro, FONTOBJ* pfo, CLIPOBJ* pco, RECTL* prclExtra, RECTL* prclOpaque,
                BRUSHOBJ* pboFore, BRUSHOBJ* pboOpaque, POINTL* pptlOrg, MIX mix) {
    Raster dst;
    if (!surfaceRaster(pso, dst) || !pstro || !pfo) return FALSE;
    ClipRects clip = clipRects(pco, dst.cx, dst.cy);
    // ROP3 0xF0 copies the brush pattern, so the opaque rectangle is painted first, under the
    // glyphs.
    if (prclOpaque && pboOpaque) fillRect(dst, *prclOpaque, clip, pboOpaque, pptlOrg, 0xF0);

    // Only the mix's foreground byte is used, both for glyphs and for extra rectangles.
    BYTE fg = rop2ToRop3(mix & 0xFF);
    std::vector<Polygon> figures;
    STROBJ_vEnumStart(pstro);
    ULONG count = 0;
    GLYPHPOS* pos = nullptr;
    BOOL more;
    // A do-while loop, so the batch returned together with FALSE, the last one, is still drawn.
    do {
        more = STROBJ_bEnum(pstro, &count, &pos);
        for (ULONG i = 0; i < count; ++i) {
            HGLYPH hg = pos[i].hg;
            PVOID pv = nullptr;
            // A glyph without a path fails the whole call, even though the opaque rectangle may
            // already be painted. The returned path must be read before the next
            // FONTOBJ_cGetGlyphs call replaces it.
            if (FONTOBJ_cGetGlyphs(pfo, FO_PATHOBJ, 1, &hg, &pv) != 1 || !pv) return FALSE;
            PATHOBJ* ppo = static_cast<GLYPHDATA*>(pv)->gdf.ppo;
            for (Polygon& p : flattenPath(ppo)) {
                for (PointD& q : p.pts) {
                    q.x += pos[i].ptl.x;
                    q.y += pos[i].ptl.y;
                }
                figures.push_back(std::move(p));
            }
        }
    } while (more);
    // All glyph figures are gathered into one span set and painted in one pass.
    if (!figures.empty() && pboFore) {
        LONG top, bottom;
        figureRows(figures, 0, dst.cy, top, bottom);
        SpanSet spans(top, bottom);
        fillPolygons(figures, true, spans);
        spans.normalise();
        Pattern pattern;
        if (brushPattern(pboFore, dst.bpp, pptlOrg, pattern)) {
            PaintOp op;
            op.fg = op.bg = fg;
            op.pattern = &pattern;
            paintSpans(dst, spans, clip, op);
        }
    }
    if (prclExtra && pboFore) {
        // The rectangle list ends at an all-zero rectangle.
        for (const RECTL* r = prclExtra; r->left || r->top || r->right || r->bottom; ++r)
            fillRect(dst, *r, clip, pboFore, pptlOrg, fg);
    }
    return TRUE;
}
