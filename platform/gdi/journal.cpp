// Device calls: kept in the page journal of a banding surface and replayed
// band by band, or handed to the driver at once. Each call is rebuilt for
// the driver with its objects: the clip limited to the band, the brushes
// realised for the device state, source bitmaps as bitmap surfaces with
// their colour translation, paths and glyph positions moved into the band.
#include <algorithm>
#include <cstring>

#include "platform/base/exception.h"
#include "platform/engine/surface.h"
#include "platform/gdi/dc.h"

namespace gdi {

namespace {

// A stable id for each distinct set of clip rectangles.
ULONG clipUniq(const std::vector<RECTL>& rects) {
    static std::map<std::vector<std::tuple<LONG, LONG, LONG, LONG>>, ULONG>* ids =
        new std::map<std::vector<std::tuple<LONG, LONG, LONG, LONG>>, ULONG>;
    std::vector<std::tuple<LONG, LONG, LONG, LONG>> key;
    for (const RECTL& r : rects) key.emplace_back(r.left, r.top, r.right, r.bottom);
    auto it = ids->find(key);
    if (it != ids->end()) return it->second;
    ULONG id = engdraw::nextUniq();
    (*ids)[key] = id;
    return id;
}


}  // namespace

bool makeSurface(Dib& dib, BitmapSurface& out, bool topDown) {
    // The graphics system's own engine calls fail quietly under fault
    // injection; the fault is the driver's to meet, not the application's.
    try {
        out.h = EngCreateBitmap(SIZEL{dib.cx, dib.cy}, dib.stride, engineFormat(dib.bpp), topDown ? BMF_TOPDOWN : 0,
                                dib.rows());
        out.so = out.h ? EngLockSurface(out.h) : nullptr;
    } catch (const PlatformFault&) {
        out.so = nullptr;
    }
    return out.so != nullptr;
}

namespace {

// The DC's realisation of a brush for the current device state.
engdraw::EngBrush* realiseBrush(Dc& d, const BrushDesc& b) {
    if (b.style == BS_NULL) return nullptr;
    auto key = b.key();
    auto it = d.brushes.find(key);
    if (it != d.brushes.end()) return it->second.get();
    auto eb = std::make_unique<engdraw::EngBrush>();
    const bool mono = deviceBits(d) == 1;
    eb->target = d.pso;
    eb->realize = hook<PFN_DrvRealizeBrush>(d, INDEX_DrvRealizeBrush);
    if (mono) eb->dither = hook<PFN_DrvDitherColor>(d, INDEX_DrvDitherColor);
    eb->ditherPdev = d.pdev;
    const engdraw::ColourFormat dev = deviceFormat(d);
    if (b.style == BS_SOLID) {
        eb->kind = engdraw::BrushKind::Solid;
        eb->colour = b.colour;
        if (!mono) eb->iSolidColor = b.colour & 0xFFFFFF;
        else if ((b.colour & 0xFFFFFF) == 0) eb->iSolidColor = 0;
        else if ((b.colour & 0xFFFFFF) == 0xFFFFFF) eb->iSolidColor = 1;
        else eb->iSolidColor = BRUSH_NOT_SOLID;  // dithered by the driver when realised
        eb->realizeHatch = RB_DITHERCOLOR | (b.colour & 0xFFFFFF);
    } else if (b.style == BS_HATCHED) {
        eb->kind = engdraw::BrushKind::Hatch;
        eb->colour = b.colour;
        eb->background = b.background;
        eb->hatch = b.hatch;
        eb->iSolidColor = BRUSH_NOT_SOLID;
        eb->realizeHatch = b.hatch;
        // The hatch as an 8x8 one-bit pattern: index 1 the lines
        // (foreground), index 0 the gaps (background).
        auto dib = std::make_shared<Dib>();
        dib->cx = dib->cy = 8;
        dib->bpp = 1;
        dib->stride = 4;
        dib->bits.assign(32, 0);
        dib->palette = {b.background & 0xFFFFFF, b.colour & 0xFFFFFF};
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                if (engdraw::hatchDot(b.hatch, x, y)) dib->bits[y * 4] |= static_cast<BYTE>(0x80 >> x);
        BitmapSurface s;
        if (makeSurface(*dib, s, true)) {
            eb->patternSurface = s.so;
            d.patternSurfaces.push_back(s.so);
            d.patternBitmaps.push_back(s.h);
            d.patternDibs.push_back(dib);
            s.so = nullptr;
            s.h = 0;
        }
        d.xlates.push_back(std::make_unique<engdraw::EngXlate>(dib->format(), dev));
        eb->patternXlate = d.xlates.back().get();
    } else if (b.style == BS_DIBPATTERNPT && b.dib) {
        eb->kind = engdraw::BrushKind::Pattern;
        eb->iSolidColor = BRUSH_NOT_SOLID;
        eb->realizeHatch = HS_DDI_MAX;
        const Dib& p = *b.dib;
        // The cache is keyed by the pattern's address: keep it alive with the entry.
        d.patternDibs.push_back(b.dib);
        eb->patCx = p.cx;
        eb->patCy = p.cy;
        engdraw::Raster r{const_cast<BYTE*>(p.bits.data()), p.stride, p.cx, p.cy, p.bpp};
        engdraw::ColourFormat f = p.format();
        for (LONG y = 0; y < p.cy; ++y)
            for (LONG x = 0; x < p.cx; ++x) eb->patRgb.push_back(f.toRgb(r.get(x, y)));
        auto dib = std::make_shared<Dib>(p);
        BitmapSurface s;
        if (makeSurface(*dib, s, true)) {
            eb->patternSurface = s.so;
            d.patternSurfaces.push_back(s.so);
            d.patternBitmaps.push_back(s.h);
            d.patternDibs.push_back(dib);
            s.so = nullptr;
            s.h = 0;
        }
        d.xlates.push_back(std::make_unique<engdraw::EngXlate>(f, dev));
        eb->patternXlate = d.xlates.back().get();
    } else {
        return nullptr;
    }
    engdraw::EngBrush* out = eb.get();
    d.brushes[key] = std::move(eb);
    return out;
}

RECTL moved(const RECTL& r, POINTL o) { return RECTL{r.left - o.x, r.top - o.y, r.right - o.x, r.bottom - o.y}; }

// Prefers the driver's hook; a surface with pixels and no hook is drawn by
// the engine itself.
template <typename Fn>
Fn pick(const Dc& d, ULONG index, FLONG hookBit, Fn engineFn) {
    if (d.memory) return engineFn;
    if (d.flHooks & hookBit)
        if (Fn f = hook<Fn>(d, index)) return f;
    return d.pso && d.pso->pvScan0 ? engineFn : nullptr;
}

// The source rows [first, last) a stretch reads for the destination rows
// inside the band: a destination row maps to the source rows of its share
// of the stretch, at most one row either side of them, and to no others.
void bandSourceRows(const Call& c, const RECTL& dest, const RECTL& band, LONG sourceRows, LONG& first, LONG& last) {
    const RECTL D = engdraw::ordered(dest), S = engdraw::ordered(c.src);
    const int64_t dh = D.bottom - D.top, sh = S.bottom - S.top;
    const LONG y0 = std::max(D.top, band.top), y1 = std::min(D.bottom, band.bottom);
    first = last = 0;
    if (dh <= 0 || sh <= 0 || y0 >= y1) return;
    int64_t v0 = y0 - D.top, v1 = y1 - D.top;
    if ((dest.bottom < dest.top) != (c.src.bottom < c.src.top)) {
        // Turned over: the band's lowest rows come from the source's top.
        const int64_t t = dh - v1;
        v1 = dh - v0;
        v0 = t;
    }
    const int64_t lo = S.top + v0 * sh / dh - 1, hi = S.top + (v1 * sh + dh - 1) / dh + 1;
    first = static_cast<LONG>(std::clamp<int64_t>(lo, 0, sourceRows));
    last = static_cast<LONG>(std::clamp<int64_t>(hi, 0, sourceRows));
}

// A DIB of the source's rows [first, last) read from its row source into
// the DC's row buffer; false when the source fails.
bool readSourceRows(Dc& d, const Dib& source, LONG first, LONG last, Dib& window) {
    window.cx = source.cx;
    window.cy = last - first;
    window.bpp = source.bpp;
    window.stride = source.stride;
    window.palette = source.palette;
    // The buffer only grows, its old rows dropped when it does, and a
    // quarter more than asked for: bands of a page differ by a row or two,
    // and pages never written are never touched.
    const size_t bytes = static_cast<size_t>(source.stride) * static_cast<size_t>(window.cy);
    if (bytes > d.sourceRowsSize) {
        // The old buffer goes first (the new one may be large), and the size
        // is noted only once the new buffer is there.
        d.sourceRows.reset();
        d.sourceRowsSize = 0;
        const size_t size = bytes + bytes / 4;
        d.sourceRows.reset(new BYTE[size]);
        d.sourceRowsSize = size;
    }
    window.callerBits = d.sourceRows.get();
    if (source.rowSource(first, window.cy, d.sourceRows.get())) return true;
    d.sourceRowsFailed = true;
    return false;
}

}  // namespace

// The pixels a call may touch, generously.
RECTL callBounds(const Call& c) {
    RECTL b{0, 0, 0, 0};
    switch (c.kind) {
    case Call::Kind::Blt:
    case Call::Kind::Stretch: return engdraw::ordered(c.dest);
    case Call::Kind::Text: {
        double em = c.font ? c.font->emPixels : 0;
        LONG m = static_cast<LONG>(em) + 2;
        b = RECTL{c.bkGround.left - m, c.bkGround.top - m, c.bkGround.right + m, c.bkGround.bottom + m};
        auto grow = [&](const RECTL& r) {
            b.left = std::min(b.left, r.left);
            b.top = std::min(b.top, r.top);
            b.right = std::max(b.right, r.right);
            b.bottom = std::max(b.bottom, r.bottom);
        };
        for (const GLYPHPOS& g : c.glyphs) grow(RECTL{g.ptl.x - m, g.ptl.y - m, g.ptl.x + m, g.ptl.y + m});
        if (c.opaque) grow(engdraw::ordered(c.opaqueRect));
        for (const RECTL& r : c.extra) grow(engdraw::ordered(r));
        return b;
    }
    default: {
        RECTFX fx;
        PATHOBJ_vGetBounds(c.path.get(), &fx);
        double w = 2;
        if (c.kind != Call::Kind::Fill && (c.la.fl & LA_GEOMETRIC))
            w += c.la.elWidth.e * std::max(1.0f, c.la.eMiterLimit);
        LONG m = static_cast<LONG>(w) + 1;
        return RECTL{(fx.xLeft >> 4) - m, (fx.yTop >> 4) - m, (fx.xRight >> 4) + m, (fx.yBottom >> 4) + m};
    }
    }
}

BOOL submit(Dc& d, Call&& c) {
    c.bounds = callBounds(c);
    if (!d.pso || !d.inPage) {
        // Drawing outside a page has nowhere to go.
        return d.pso ? TRUE : FALSE;
    }
    if (d.banding) {
        d.journal.push_back(std::move(c));
        return TRUE;
    }
    return issue(d, c, POINTL{0, 0});
}

BOOL issue(Dc& d, const Call& c, POINTL o) {
    SURFOBJ* pso = d.pso;
    if (!pso) return FALSE;
    const RECTL band{0, 0, pso->sizlBitmap.cx, pso->sizlBitmap.cy};
    engdraw::EngClip clip;
    const RECTL bounds = moved(c.bounds, o);
    if (!d.banding && !c.clipped) {
        clip.setTrivial(band);
    } else if (engdraw::isEmpty(engdraw::intersect(bounds, band))) {
        return TRUE;  // the call draws nothing in this band
    } else if (!c.clipped && engdraw::intersect(bounds, band).left == bounds.left &&
               engdraw::intersect(bounds, band).top == bounds.top && engdraw::intersect(bounds, band).right == bounds.right &&
               engdraw::intersect(bounds, band).bottom == bounds.bottom) {
        clip.setTrivial(band);  // wholly inside the band
    } else {
        std::vector<RECTL> rects;
        if (!c.clipped) rects.push_back(band);
        for (const RECTL& r : c.clip) {
            RECTL m = engdraw::intersect(moved(r, o), band);
            if (!engdraw::isEmpty(m)) rects.push_back(m);
        }
        if (rects.empty()) return TRUE;  // nothing of the call falls in this band
        clip.setRects(rects);
        if (clip.iDComplexity == DC_COMPLEX) clip.iUniq = clipUniq(clip.rects());
    }
    POINTL brushOrg{c.brushOrg.x - o.x, c.brushOrg.y - o.y};
    engdraw::EngXform identity;

    switch (c.kind) {
    case Call::Kind::Blt:
    case Call::Kind::Stretch: {
        RECTL dest = moved(c.dest, o);
        engdraw::EngBrush* brush = c.brush.style != BS_NULL ? realiseBrush(d, c.brush) : nullptr;
        BitmapSurface src;
        std::unique_ptr<engdraw::EngXlate> xlate;
        Dib* dib = c.source.get();
        RECTL srcRect = c.src;
        Dib window;
        if (dib && dib->rowSource) {
            // Rows the application hands over: on a banding surface only
            // those this band needs, as a DIB of those rows with the source
            // rectangle moved onto it (the stretch maps every pixel as it
            // would on the whole DIB); otherwise every row.
            LONG first = 0, last = dib->cy;
            if (d.banding && c.kind == Call::Kind::Stretch) bandSourceRows(c, dest, band, dib->cy, first, last);
            if (first >= last) return TRUE;
            if (!readSourceRows(d, *dib, first, last, window)) return FALSE;
            srcRect.top -= first;
            srcRect.bottom -= first;
            dib = &window;
        }
        if (dib) {
            if (!makeSurface(*dib, src, true)) return FALSE;
            xlate = std::make_unique<engdraw::EngXlate>(dib->format(), deviceFormat(d));
        }
        if (c.kind == Call::Kind::Stretch) {
            auto fn = pick<PFN_DrvStretchBlt>(d, INDEX_DrvStretchBlt, HOOK_STRETCHBLT, &EngStretchBlt);
            if (!fn) return FALSE;
            COLORADJUSTMENT ca = c.colourAdjustment;
            return fn(pso, src.so, nullptr, &clip, xlate.get(), &ca, &brushOrg, &dest, &srcRect, nullptr, c.stretchMode);
        }
        auto fn = pick<PFN_DrvBitBlt>(d, INDEX_DrvBitBlt, HOOK_BITBLT, &EngBitBlt);
        if (!fn) return FALSE;
        POINTL srcPt{srcRect.left, srcRect.top};
        return fn(pso, src.so, nullptr, &clip, xlate.get(), &dest, dib ? &srcPt : nullptr, nullptr, brush, &brushOrg, c.rop4);
    }
    case Call::Kind::Stroke:
    case Call::Kind::Fill:
    case Call::Kind::StrokeFill: {
        engdraw::EngPath path = *c.path;
        path.offset(-o.x, -o.y);
        LINEATTRS la = c.la;
        std::vector<FLOAT_LONG> style = c.style;
        la.pstyle = style.empty() ? nullptr : style.data();
        engdraw::EngBrush* brush = realiseBrush(d, c.brush);
        if (c.kind == Call::Kind::Stroke) {
            auto fn = pick<PFN_DrvStrokePath>(d, INDEX_DrvStrokePath, HOOK_STROKEPATH, &EngStrokePath);
            return fn ? fn(pso, &path, &clip, &identity, brush, &brushOrg, &la, c.mix) : FALSE;
        }
        if (c.kind == Call::Kind::Fill) {
            auto fn = pick<PFN_DrvFillPath>(d, INDEX_DrvFillPath, HOOK_FILLPATH, &EngFillPath);
            return fn ? fn(pso, &path, &clip, brush, &brushOrg, c.mix, c.fillMode) : FALSE;
        }
        engdraw::EngBrush* fill = realiseBrush(d, c.brush2);
        auto fn = pick<PFN_DrvStrokeAndFillPath>(d, INDEX_DrvStrokeAndFillPath, HOOK_STROKEANDFILLPATH, &EngStrokeAndFillPath);
        return fn ? fn(pso, &path, &clip, &identity, brush, &la, fill, &brushOrg, c.mix, c.fillMode) : FALSE;
    }
    case Call::Kind::Text: {
        engdraw::EngStr str;
        str.text = c.text;
        str.glyphs = c.glyphs;
        for (GLYPHPOS& g : str.glyphs) {
            g.ptl.x -= o.x;
            g.ptl.y -= o.y;
        }
        str.rclBkGround = moved(c.bkGround, o);
        str.sync();
        RECTL opaque = moved(c.opaqueRect, o);
        std::vector<RECTL> extra;
        for (const RECTL& r : c.extra) extra.push_back(moved(r, o));
        if (!extra.empty()) extra.push_back(RECTL{0, 0, 0, 0});
        engdraw::EngBrush* fore = realiseBrush(d, c.brush);
        engdraw::EngBrush* back = c.opaque ? realiseBrush(d, c.brush2) : nullptr;
        auto fn = pick<PFN_DrvTextOut>(d, INDEX_DrvTextOut, HOOK_TEXTOUT, &EngTextOut);
        return fn ? fn(pso, &str, c.font.get(), &clip, extra.empty() ? nullptr : extra.data(), c.opaque ? &opaque : nullptr,
                       fore, back, &brushOrg, c.mix)
                  : FALSE;
    }
    }
    return FALSE;
}

}  // namespace gdi
