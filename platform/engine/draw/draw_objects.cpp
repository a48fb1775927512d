// Clip, path, transform, colour translation and string objects and their
// query functions.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "platform/engine/draw/engobjects.h"

namespace engdraw {

// Ids start at 1, leaving 0 for clips that need no id. The counter is atomic, so threads never
// receive the same id at once.
ULONG nextUniq() {
    static std::atomic<ULONG> counter{1};
    return counter++;
}

// Shares the magic check of every engine object type: a foreign object of the public type yields
// nullptr, so callers fall back to its public fields.
template <typename T, typename Base>
static T* ours(Base* p) {
    if (!p) return nullptr;
    T* t = static_cast<T*>(p);
    return t->magic == kObjectMagic ? t : nullptr;
}

// ---- Clip ---------------------------------------------------------------------
EngClip::EngClip() {
    // A new clip is trivial, so drawing through it covers the whole surface.
    iUniq = 0;
    rclBounds = {0, 0, 0, 0};
    iDComplexity = DC_TRIVIAL;
    iFComplexity = FC_RECT;
    iMode = TC_RECTANGLES;
    fjOptions = 0;
}

void EngClip::setTrivial(const RECTL& bounds) {
    rects_.assign(1, bounds);
    rclBounds = bounds;
    iDComplexity = DC_TRIVIAL;
    iFComplexity = FC_RECT;
    iUniq = 0;
}

// Empty rectangles are dropped, and the rest are sorted by top and then left, so enumeration runs
// top-down. The bounds become their union; for example, {0,0,10,10} and {20,5,30,15} give
// {0,0,30,15}. With no rectangles the bounds are all zero, so nothing passes.
void EngClip::setRects(const std::vector<RECTL>& rects) {
    rects_.clear();
    for (const RECTL& r : rects)
        if (!isEmpty(r)) rects_.push_back(r);
    std::sort(rects_.begin(), rects_.end(), [](const RECTL& a, const RECTL& b) {
        return a.top != b.top ? a.top < b.top : a.left < b.left;
    });
    if (rects_.empty()) {
        rclBounds = {0, 0, 0, 0};
    } else {
        rclBounds = rects_[0];
        for (const RECTL& r : rects_) {
            rclBounds.left = std::min(rclBounds.left, r.left);
            rclBounds.top = std::min(rclBounds.top, r.top);
            rclBounds.right = std::max(rclBounds.right, r.right);
            rclBounds.bottom = std::max(rclBounds.bottom, r.bottom);
        }
    }
    // Zero or one rectangle is reported as a single rectangle. Two to four are FC_RECT4, and more
    // are FC_COMPLEX. An id that is already assigned is kept.
    if (rects_.size() <= 1) {
        iDComplexity = DC_RECT;
        iFComplexity = FC_RECT;
        iUniq = 0;
    } else {
        iDComplexity = DC_COMPLEX;
        iFComplexity = rects_.size() <= 4 ? FC_RECT4 : FC_COMPLEX;
        if (iUniq == 0) iUniq = nextUniq();
    }
}

// Returns the clip's rectangles cut to the cx by cy surface. An empty list means nothing is drawn.
// Only a complex engine clip is split into its rectangles; any other non-trivial clip uses its
// bounds alone.
ClipRects clipRects(CLIPOBJ* pco, LONG cx, LONG cy) {
    const RECTL all{0, 0, cx, cy};
    ClipRects out;
    if (!pco || pco->iDComplexity == DC_TRIVIAL) {
        out.push_back(all);
        return out;
    }
    EngClip* c = ours<EngClip>(pco);
    if (pco->iDComplexity == DC_COMPLEX && c) {
        for (const RECTL& r : c->rects()) {
            RECTL i = intersect(r, all);
            if (!isEmpty(i)) out.push_back(i);
        }
        return out;
    }
    RECTL i = intersect(pco->rclBounds, all);
    if (!isEmpty(i)) out.push_back(i);
    return out;
}

}  // namespace engdraw

using namespace engdraw;

// Only the clip object is used; the remaining arguments are ignored. The cursor is rewound, and
// the count of rectangles is returned, or 0xFFFFFFFF for a foreign clip.
ULONG CLIPOBJ_cEnumStart(CLIPOBJ* pco, BOOL, ULONG, ULONG, ULONG) {
    EngClip* c = ours<EngClip>(pco);
    if (!c) return 0xFFFFFFFFu;
    c->enumPos = 0;
    return static_cast<ULONG>(c->rects().size());
}

BOOL CLIPOBJ_bEnum(CLIPOBJ* pco, ULONG cj, ULONG* pv) {
    if (!pco || !pv || cj < sizeof(ULONG)) return FALSE;
    EngClip* c = ours<EngClip>(pco);
    ENUMRECTS* e = reinterpret_cast<ENUMRECTS*>(pv);
    // room is how many RECTLs fit after the count field. With a 4-byte count and 16-byte RECTL, cj
    // = 36 gives room 2. Because cj is unsigned, the next line forces room to 0 when cj is too
    // small for the header.
    size_t room = (cj - offsetof(ENUMRECTS, arcl)) / sizeof(RECTL);
    if (cj < offsetof(ENUMRECTS, arcl)) room = 0;
    // A foreign clip can only offer its bounds: one rectangle, then FALSE.
    if (!c) {
        e->c = 0;
        if (room) {
            e->arcl[0] = pco->rclBounds;
            e->c = 1;
        }
        return FALSE;
    }
    const auto& rects = c->rects();
    size_t n = 0;
    while (n < room && c->enumPos < rects.size()) {
        // arcl is declared with one element; the caller's buffer holds more.
        RECTL* dst = reinterpret_cast<RECTL*>(reinterpret_cast<BYTE*>(e) + offsetof(ENUMRECTS, arcl)) + n;
        *dst = rects[c->enumPos++];
        ++n;
    }
    e->c = static_cast<ULONG>(n);
    // TRUE means more rectangles remain, so the caller keeps calling. The rectangles delivered by
    // the final FALSE call still need processing.
    return c->enumPos < rects.size() ? TRUE : FALSE;
}

// Builds each clip rectangle as a closed figure, going from left-top down the left edge to
// right-bottom and then to right-top, in 28.4 fixed point. The caller receives a new path to
// delete with EngDeletePath.
PATHOBJ* CLIPOBJ_ppoGetPath(CLIPOBJ* pco) {
    if (!pco || pco->iDComplexity == DC_TRIVIAL) return nullptr;
    std::vector<RECTL> rects;
    EngClip* c = ours<EngClip>(pco);
    if (c && pco->iDComplexity == DC_COMPLEX) rects = c->rects();
    else rects.push_back(pco->rclBounds);
    EngPath* p = new EngPath();
    for (const RECTL& r : rects) {
        p->moveTo({LTOFX(r.left), LTOFX(r.top)});
        POINTFIX pts[3] = {{LTOFX(r.left), LTOFX(r.bottom)}, {LTOFX(r.right), LTOFX(r.bottom)}, {LTOFX(r.right), LTOFX(r.top)}};
        p->lineTo(pts, 3);
        p->close();
    }
    return p;
}

// ---- Paths ----------------------------------------------------------------------
namespace engdraw {

EngPath::EngPath() {
    fl = 0;
    cCurves = 0;
}

// A move after a closed figure, or after a figure with lines, opens a new subpath.
void EngPath::moveTo(POINTFIX p) {
    if (!subs_.empty() && subs_.back().runs.empty() && !subs_.back().closed) {
        subs_.back().start = p;  // a move after a move replaces it
        return;
    }
    subs_.push_back(Subpath{p, {}, false});
}

// Drawing before any move starts a figure at (0,0).
EngPath::Subpath& EngPath::current() {
    if (subs_.empty()) subs_.push_back(Subpath{{0, 0}, {}, false});
    if (subs_.back().closed) {
        // Drawing on after a close starts a new figure at the closed one's start.
        POINTFIX s = subs_.back().start;
        subs_.push_back(Subpath{s, {}, false});
    }
    return subs_.back();
}

// Points join the last run when that run is a line run. Otherwise a new run starts, so line and
// Bézier runs alternate. cCurves counts each line point.
void EngPath::lineTo(const POINTFIX* p, size_t n) {
    if (n == 0) return;
    Subpath& s = current();
    if (s.runs.empty() || s.runs.back().bezier) s.runs.push_back(Run{false, {}});
    s.runs.back().pts.insert(s.runs.back().pts.end(), p, p + n);
    cCurves += static_cast<ULONG>(n);
}

// Extra points beyond a multiple of three are dropped; each remaining group of three is one cubic,
// counted once in cCurves.
void EngPath::bezierTo(const POINTFIX* p, size_t n) {
    n -= n % 3;
    if (n == 0) return;
    Subpath& s = current();
    if (s.runs.empty() || !s.runs.back().bezier) s.runs.push_back(Run{true, {}});
    s.runs.back().pts.insert(s.runs.back().pts.end(), p, p + n);
    cCurves += static_cast<ULONG>(n / 3);
    fl |= PO_BEZIERS;
}

void EngPath::close() {
    if (!subs_.empty()) subs_.back().closed = true;
}

// The shift is in device units and is converted to 28.4, so dx = 2 adds 32 to each fixed
// coordinate.
void EngPath::offset(LONG dx, LONG dy) {
    FIX fx = LTOFX(dx), fy = LTOFX(dy);
    for (Subpath& s : subs_) {
        s.start.x += fx;
        s.start.y += fy;
        for (Run& r : s.runs)
            for (POINTFIX& p : r.pts) {
                p.x += fx;
                p.y += fy;
            }
    }
}

// The segment count grows with the square root of the control polygon's length, clamped to 1–512.
// A length of 100 gives ceil(10 × 2) = 20 segments. Points are emitted for t = 1/n through 1; the
// start point is already in out.
static void flattenBezier(std::vector<PointD>& out, PointD p0, PointD p1, PointD p2, PointD p3) {
    double len = std::hypot(p1.x - p0.x, p1.y - p0.y) + std::hypot(p2.x - p1.x, p2.y - p1.y) + std::hypot(p3.x - p2.x, p3.y - p2.y);
    int n = std::clamp(static_cast<int>(std::ceil(std::sqrt(len) * 2.0)), 1, 512);
    for (int i = 1; i <= n; ++i) {
        double t = static_cast<double>(i) / n, u = 1 - t;
        double a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, d = t * t * t;
        out.push_back({a * p0.x + b * p1.x + c * p2.x + d * p3.x, a * p0.y + b * p1.y + c * p2.y + d * p3.y});
    }
}

// Converts 28.4 fixed point to device units: 40 becomes 2.5.
static PointD toD(POINTFIX p) { return {p.x / 16.0, p.y / 16.0}; }

std::vector<Polygon> flattenPath(PATHOBJ* ppo) {
    std::vector<Polygon> out;
    EngPath* p = ours<EngPath>(ppo);
    if (!p) return out;
    for (const EngPath::Subpath& s : p->subpaths()) {
        Polygon poly;
        poly.closed = s.closed;
        poly.pts.push_back(toD(s.start));
        for (const EngPath::Run& r : s.runs) {
            if (!r.bezier) {
                for (POINTFIX q : r.pts) poly.pts.push_back(toD(q));
                continue;
            }
            // Each cubic begins at the last point emitted, whether that came from a line, an
            // earlier curve or the subpath start.
            for (size_t i = 0; i + 2 < r.pts.size(); i += 3) {
                PointD p0 = poly.pts.back();
                flattenBezier(poly.pts, p0, toD(r.pts[i]), toD(r.pts[i + 1]), toD(r.pts[i + 2]));
            }
        }
        out.push_back(std::move(poly));
    }
    return out;
}

}  // namespace engdraw

void PATHOBJ_vEnumStart(PATHOBJ* ppo) {
    if (EngPath* p = ours<EngPath>(ppo)) {
        p->enumSub = 0;
        p->enumRun = 0;
    }
}

// Each call returns one run. The first run of a subpath is prefixed with its start point and
// flagged PD_BEGINSUBPATH, and the last run carries PD_ENDSUBPATH and any close flag. A subpath
// with no runs is returned as its start point alone. The points live in enumBuf and are replaced
// on the next call. PATHOBJ_vEnumStart must be called first.
BOOL PATHOBJ_bEnum(PATHOBJ* ppo, PATHDATA* ppd) {
    EngPath* p = ours<EngPath>(ppo);
    if (!ppd) return FALSE;
    ppd->flags = 0;
    ppd->count = 0;
    ppd->pptfx = nullptr;
    if (!p) return FALSE;
    const auto& subs = p->subpaths();
    if (p->enumSub >= subs.size()) return FALSE;
    const EngPath::Subpath& s = subs[p->enumSub];
    p->enumBuf.clear();
    FLONG flags = 0;
    bool last;
    if (s.runs.empty()) {
        flags = PD_BEGINSUBPATH | PD_ENDSUBPATH | (s.closed ? PD_CLOSEFIGURE : 0);
        p->enumBuf.push_back(s.start);
        last = true;
    } else {
        const EngPath::Run& r = s.runs[p->enumRun];
        if (p->enumRun == 0) {
            flags |= PD_BEGINSUBPATH;
            p->enumBuf.push_back(s.start);
        }
        if (r.bezier) flags |= PD_BEZIERS;
        p->enumBuf.insert(p->enumBuf.end(), r.pts.begin(), r.pts.end());
        last = p->enumRun + 1 >= s.runs.size();
        if (last) flags |= PD_ENDSUBPATH | (s.closed ? PD_CLOSEFIGURE : 0);
    }
    if (last) {
        ++p->enumSub;
        p->enumRun = 0;
    } else {
        ++p->enumRun;
    }
    ppd->flags = flags;
    ppd->count = static_cast<ULONG>(p->enumBuf.size());
    ppd->pptfx = p->enumBuf.data();
    // FALSE comes with the final batch, which the caller must still draw.
    return p->enumSub < subs.size() ? TRUE : FALSE;
}

// Bézier control points are included, so the box can be larger than the curve itself. A path with
// no points, or a foreign path, yields all zeros.
void PATHOBJ_vGetBounds(PATHOBJ* ppo, RECTFX* prectfx) {
    if (!prectfx) return;
    *prectfx = {0, 0, 0, 0};
    EngPath* p = ours<EngPath>(ppo);
    if (!p) return;
    bool first = true;
    auto addPt = [&](POINTFIX q) {
        if (first) {
            *prectfx = {q.x, q.y, q.x, q.y};
            first = false;
        }
        prectfx->xLeft = std::min(prectfx->xLeft, q.x);
        prectfx->yTop = std::min(prectfx->yTop, q.y);
        prectfx->xRight = std::max(prectfx->xRight, q.x);
        prectfx->yBottom = std::max(prectfx->yBottom, q.y);
    };
    for (const auto& s : p->subpaths()) {
        addPt(s.start);
        for (const auto& r : s.runs)
            for (POINTFIX q : r.pts) addPt(q);
    }
}

PATHOBJ* EngCreatePath() { return new EngPath(); }

void EngDeletePath(PATHOBJ* ppo) { delete ours<EngPath>(ppo); }

BOOL PATHOBJ_bMoveTo(PATHOBJ* ppo, POINTFIX ptfx) {
    EngPath* p = ours<EngPath>(ppo);
    if (!p) return FALSE;
    p->moveTo(ptfx);
    return TRUE;
}

BOOL PATHOBJ_bPolyLineTo(PATHOBJ* ppo, const POINTFIX* pptfx, ULONG cptfx) {
    EngPath* p = ours<EngPath>(ppo);
    if (!p || (!pptfx && cptfx)) return FALSE;
    p->lineTo(pptfx, cptfx);
    return TRUE;
}

BOOL PATHOBJ_bPolyBezierTo(PATHOBJ* ppo, const POINTFIX* pptfx, ULONG cptfx) {
    EngPath* p = ours<EngPath>(ppo);
    // Counts that are not a multiple of three are refused here, so bezierTo's truncation never
    // applies to this call.
    if (!p || (!pptfx && cptfx) || cptfx % 3) return FALSE;
    p->bezierTo(pptfx, cptfx);
    return TRUE;
}

BOOL PATHOBJ_bCloseFigure(PATHOBJ* ppo) {
    EngPath* p = ours<EngPath>(ppo);
    if (!p) return FALSE;
    p->close();
    return TRUE;
}

// ---- Transforms -------------------------------------------------------------------
BOOL XFORMOBJ_bApplyXform(XFORMOBJ* pxo, ULONG iMode, ULONG cPoints, PVOID pvIn, PVOID pvOut) {
    if (!pvIn || !pvOut) return FALSE;
    EngXform id;
    // A null transform acts as a default-constructed EngXform; a foreign transform is refused.
    EngXform* x = pxo ? ours<EngXform>(pxo) : &id;
    if (!x) return FALSE;
    double a = x->m11, b = x->m12, c = x->m21, d = x->m22;
    // Only the 2x2 part is inverted. A zero determinant fails; for example, a uniform scale of 2
    // inverts to 0.5.
    if (iMode == XF_INV_LTOL || iMode == XF_INV_FXTOL) {
        double det = a * d - b * c;
        if (det == 0) return FALSE;
        double ia = d / det, ib = -b / det, ic = -c / det, id2 = a / det;
        a = ia;
        b = ib;
        c = ic;
        d = id2;
    }
    const POINTL* in = static_cast<const POINTL*>(pvIn);
    POINTL* out = static_cast<POINTL*>(pvOut);
    for (ULONG i = 0; i < cPoints; ++i) {
        double px = in[i].x, py = in[i].y;
        // Inputs for XF_INV_FXTOL are 28.4, so they are divided by 16 before the transform.
        // XF_LTOFX scales the result by 16, and results are rounded to the nearest integer.
        if (iMode == XF_INV_FXTOL) {
            px /= 16.0;
            py /= 16.0;
        }
        double qx = px * a + py * c, qy = px * b + py * d;
        if (iMode == XF_LTOFX) {
            qx *= 16.0;
            qy *= 16.0;
        }
        out[i].x = static_cast<LONG>(std::lround(qx));
        out[i].y = static_cast<LONG>(std::lround(qy));
    }
    return TRUE;
}

ULONG XFORMOBJ_iGetFloatObjXform(XFORMOBJ* pxo, XFORML* pxform) {
    EngXform* x = ours<EngXform>(pxo);
    if (!x || !pxform) return 0xFFFFFFFFu;
    *pxform = {static_cast<FLOATL>(x->m11), static_cast<FLOATL>(x->m12), static_cast<FLOATL>(x->m21),
               static_cast<FLOATL>(x->m22), static_cast<FLOATL>(x->dx), static_cast<FLOATL>(x->dy)};
    // A matrix with no shear and unit diagonal is identity or offset, depending on the
    // translation. Any other diagonal counts as a scale, and shear makes it general.
    if (x->m12 == 0 && x->m21 == 0) {
        if (x->m11 == 1 && x->m22 == 1) return (x->dx == 0 && x->dy == 0) ? GX_IDENTITY : GX_OFFSET;
        return GX_SCALE;
    }
    return GX_GENERAL;
}

// ---- Colour translation -----------------------------------------------------------
namespace engdraw {

// Widens 5 bits to 8 by repeating the top bits: 31 gives 255, and 16 gives 132.
static ULONG expand5(ULONG v) { return (v << 3) | (v >> 2); }

ULONG ColourFormat::toRgb(ULONG p) const {
    switch (bpp) {
    case 1:
    case 4:
    case 8:
        // Indexed pixels beyond the palette become white for non-zero one-bit pixels and black
        // otherwise.
        if (p < palette.size()) return palette[p] & 0xFFFFFF;
        if (bpp == 1) return p ? 0xFFFFFF : 0;
        return 0;
    // Sixteen-bit pixels are read as 5-5-5 with red highest; bit 15 is ignored.
    case 16: return rgb(expand5((p >> 10) & 31), expand5((p >> 5) & 31), expand5(p & 31));
    default:
        if (rgbOrder) return p & 0xFFFFFF;
        return rgb((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
    }
}

ULONG colourToPixel(ULONG c, int bpp) {
    switch (bpp) {
    case 1: return luminance(c) >= 128 ? 1 : 0;
    case 16: return ((redOf(c) >> 3) << 10) | ((greenOf(c) >> 3) << 5) | (blueOf(c) >> 3);
    case 24:
    case 32: return c & 0xFFFFFF;
    // Other depths become grey levels. At 4 bpp, luminance 200 gives 200 × 15 / 255 = 11.
    default: return luminance(c) * ((1u << bpp) - 1) / 255;
    }
}

ULONG pixelToColour(ULONG p, int bpp) {
    switch (bpp) {
    case 1: return p ? 0xFFFFFF : 0;
    case 16: return ColourFormat{16, false, {}}.toRgb(p);
    case 24:
    case 32: return p & 0xFFFFFF;
    default: {
        // Undoes the grey scaling: at 4 bpp, 11 becomes 187.
        ULONG g = p * 255 / ((1u << bpp) - 1);
        return rgb(g, g, g);
    }
    }
}

static USHORT palType(const ColourFormat& f) {
    if (f.bpp <= 8) return PAL_INDEXED;
    if (f.bpp == 16) return PAL_BITFIELDS;
    return f.rgbOrder ? PAL_RGB : PAL_BGR;
}

EngXlate::EngXlate(const ColourFormat& s, const ColourFormat& d) : src(s), dst(d) {
    iUniq = nextUniq();
    iSrcType = palType(src);
    iDstType = palType(dst);
    flXlate = 0;
    cEntries = 0;
    pulXlate = nullptr;
    // Indexed formats must also share a palette to count as the same. Formats above 8 bpp only
    // need matching depth and byte order.
    bool same = src.bpp == dst.bpp && src.rgbOrder == dst.rgbOrder && (src.bpp > 8 || src.palette == dst.palette);
    if (same) flXlate |= XO_TRIVIAL;
    // Indexed sources get a lookup table with one entry per palette colour, or 2^bpp entries when
    // there is no palette. pulXlate points into table_, so the table lives as long as the object.
    if (src.bpp <= 8) {
        size_t n = src.palette.empty() ? (size_t{1} << src.bpp) : src.palette.size();
        table_.resize(n);
        for (size_t i = 0; i < n; ++i) table_[i] = same ? static_cast<ULONG>(i) : toDst(src.toRgb(static_cast<ULONG>(i)));
        cEntries = static_cast<ULONG>(n);
        pulXlate = table_.data();
        flXlate |= XO_TABLE;
    }
}

ULONG EngXlate::toDst(ULONG c) const {
    // Finds the nearest palette entry by squared distance weighted 30/59/11 per channel. On ties
    // the lower index wins.
    if (dst.bpp <= 8 && !dst.palette.empty()) {
        size_t best = 0;
        long bestD = -1;
        for (size_t i = 0; i < dst.palette.size(); ++i) {
            ULONG e = dst.palette[i];
            long dr = long(redOf(e)) - redOf(c), dg = long(greenOf(e)) - greenOf(c), db = long(blueOf(e)) - blueOf(c);
            long dd = dr * dr * 30 + dg * dg * 59 + db * db * 11;
            if (bestD < 0 || dd < bestD) {
                bestD = dd;
                best = i;
            }
        }
        return static_cast<ULONG>(best);
    }
    // Destinations of 24 bpp or more that are not in RGB order get red and blue swapped.
    if (dst.bpp >= 24 && !dst.rgbOrder) return rgb(blueOf(c), greenOf(c), redOf(c));
    return colourToPixel(c, dst.bpp);
}

ULONG xlateToRgb(XLATEOBJ* pxlo, ULONG pixel) {
    if (EngXlate* x = ours<EngXlate>(pxlo)) return x->src.toRgb(pixel);
    return pixel & 0xFFFFFF;
}

ULONG xlateToTarget(XLATEOBJ* pxlo, ULONG pixel) { return XLATEOBJ_iXlate(pxlo, pixel); }

}  // namespace engdraw

// Checks are made in order: trivial, then table lookup (indices beyond the table give 0), then
// conversion through RGB. A foreign object without a table passes the colour through.
ULONG XLATEOBJ_iXlate(XLATEOBJ* pxlo, ULONG iColor) {
    if (!pxlo || (pxlo->flXlate & XO_TRIVIAL)) return iColor;
    if (pxlo->pulXlate && pxlo->cEntries) return iColor < pxlo->cEntries ? pxlo->pulXlate[iColor] : 0;
    EngXlate* x = ours<EngXlate>(pxlo);
    if (!x) return iColor;
    return x->toDst(x->src.toRgb(iColor));
}

ULONG XLATEOBJ_cGetPalette(XLATEOBJ* pxlo, ULONG iPal, ULONG cPal, ULONG* pPal) {
    EngXlate* x = ours<EngXlate>(pxlo);
    if (!x) return 0;
    // Any iPal other than XO_DESTPALETTE selects the source format.
    const ColourFormat& f = iPal == XO_DESTPALETTE ? x->dst : x->src;
    std::vector<ULONG> pal = f.palette;
    // An indexed format without a palette gets one made from toRgb; at 1 bpp this is {0,
    // 0xFFFFFF}.
    if (pal.empty() && f.bpp <= 8) {
        size_t n = size_t{1} << f.bpp;
        for (size_t i = 0; i < n; ++i) pal.push_back(f.toRgb(static_cast<ULONG>(i)));
    }
    // With no buffer, only the palette size is returned. Otherwise at most cPal entries are
    // copied.
    if (!pPal) return static_cast<ULONG>(pal.size());
    ULONG n = std::min<ULONG>(cPal, static_cast<ULONG>(pal.size()));
    for (ULONG i = 0; i < n; ++i) pPal[i] = pal[i];
    return n;
}

// ---- Strings ------------------------------------------------------------------------
namespace engdraw {

EngStr::EngStr() {
    cGlyphs = 0;
    flAccel = 0;
    ulCharInc = 0;
    rclBkGround = {0, 0, 0, 0};
    pgp = nullptr;
    pwszOrg = nullptr;
}

// Must run after glyphs or text change, because growing a vector moves its storage and would leave
// pgp or pwszOrg stale.
void EngStr::sync() {
    cGlyphs = static_cast<ULONG>(glyphs.size());
    pgp = glyphs.empty() ? nullptr : glyphs.data();
    pwszOrg = text.empty() ? nullptr : text.data();
}

}  // namespace engdraw

void STROBJ_vEnumStart(STROBJ* pstro) {
    if (EngStr* s = ours<EngStr>(pstro)) s->enumPos = 0;
}

// All remaining glyphs are handed over in one batch, and FALSE is always returned. A second call
// before STROBJ_vEnumStart yields zero glyphs and a null pointer. A foreign string returns its
// whole glyph array.
BOOL STROBJ_bEnum(STROBJ* pstro, ULONG* pc, GLYPHPOS** ppgpos) {
    if (!pstro || !pc || !ppgpos) return FALSE;
    EngStr* s = ours<EngStr>(pstro);
    if (!s) {
        *pc = pstro->cGlyphs;
        *ppgpos = pstro->pgp;
        return FALSE;
    }
    *pc = static_cast<ULONG>(s->glyphs.size() - std::min(s->enumPos, s->glyphs.size()));
    *ppgpos = *pc ? s->glyphs.data() + s->enumPos : nullptr;
    s->enumPos = s->glyphs.size();
    return FALSE;
}
