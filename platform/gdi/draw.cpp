// Drawing calls: the DC's state, its clip, shapes and path brackets, bit
// blocks and text, each turned into one device call.
#include <algorithm>
#include <cmath>

#include "platform/base/lasterror.h"
#include "platform/engine/draw/shapes.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/spoolerlink.h"

using namespace gdi;

namespace {

// Returns the DC only when it has a device surface. Memory DCs and unknown handles both fail with
// ERROR_INVALID_HANDLE, so every drawing call that goes through here refuses a memory DC. The
// state setters and text measuring use dc() directly and still accept one.
Dc* drawable(HDC hdc) {
    Dc* d = dc(hdc);
    if (!d || d->memory) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return d;
}

// Whole pixels become the engine's FIX coordinates through LTOFX, with four fraction bits, so
// pixel 3 becomes 48. Ellipse builds its FIX points by hand with the same factor of 16.
POINTFIX fixOf(LONG x, LONG y) { return {LTOFX(x), LTOFX(y)}; }

// The call carries its own copy of the DC's clip. A call held in the page journal therefore keeps
// the clip it was made with, even if the DC's clip changes before the page ends.
void setClip(Call& c, const Dc& d) {
    c.clipped = d.hasClip;
    c.clip = d.clip;
}

// The foreground ROP2 goes in the low byte and the background ROP2 in the next byte. In
// transparent mode the background is R2_NOP, so the gaps of a styled line leave the surface alone.
// For example, R2_COPYPEN (13) gives 0x0D0D in opaque mode and 0x0B0D in transparent mode.
MIX mixOf(const Dc& d) {
    ULONG fg = static_cast<ULONG>(d.rop2);
    ULONG bg = d.bkMode == TRANSPARENT ? R2_NOP : fg;
    return fg | (bg << 8);
}

// The pen's line attributes and brush; false for a null pen.
bool penOf(const Dc& d, Call& c) {
    // There is no stroke when the handle is not a pen, when its style is PS_NULL, or when its
    // brush is BS_NULL. In each case c.brush is left untouched, which shape relies on when it
    // fills without a pen.
    auto* p = objectAs<PenObj>(d.pen);
    if (!p || (p->style & PS_STYLE_MASK) == PS_NULL || p->brushStyle == BS_NULL) return false;
    c.brush = BrushDesc{p->brushStyle, p->colour, p->hatch, d.bkColour, p->dib};
    LINEATTRS& la = c.la;
    la = LINEATTRS{};
    DWORD kind = p->style & PS_STYLE_MASK;
    // A geometric pen's dash lengths grow with its width, which counts as at least 1. A cosmetic
    // pen's lengths are used unscaled.
    double unit = p->geometric ? std::max(1.0, p->width) : 1.0;
    std::vector<double> dashes;
    switch (kind) {
    // The built-in patterns are given in steps. A cosmetic pen hands them over as they are. A
    // geometric pen divides each one by 3 and multiplies by unit: a width-4 PS_DASH becomes a
    // 24-long dash and an 8-long gap.
    case PS_DASH: dashes = {18, 6}; break;
    case PS_DOT: dashes = {3, 3}; break;
    case PS_DASHDOT: dashes = {9, 6, 3, 6}; break;
    case PS_DASHDOTDOT: dashes = {9, 3, 3, 3, 3, 3}; break;
    // User style lengths are taken exactly as given, with no scaling for either pen kind.
    case PS_USERSTYLE:
        for (DWORD v : p->userStyle) dashes.push_back(v);
        unit = 1;
        break;
    default: break;
    }
    // A geometric pen's width is passed as a float. A join or cap other than bevel/miter or
    // square/flat falls back to round.
    if (p->geometric) {
        la.fl = LA_GEOMETRIC;
        la.elWidth.e = static_cast<FLOATL>(p->width);
        DWORD join = p->style & PS_JOIN_MASK, cap = p->style & PS_ENDCAP_MASK;
        la.iJoin = join == PS_JOIN_BEVEL ? JOIN_BEVEL : join == PS_JOIN_MITER ? JOIN_MITER : JOIN_ROUND;
        la.iEndCap = cap == PS_ENDCAP_SQUARE ? ENDCAP_SQUARE : cap == PS_ENDCAP_FLAT ? ENDCAP_BUTT : ENDCAP_ROUND;
        la.eMiterLimit = d.miterLimit;
        for (double v : dashes) {
            FLOAT_LONG f;
            f.e = static_cast<FLOATL>(kind == PS_USERSTYLE ? v : v / 3 * unit);
            c.style.push_back(f);
        }
    } else {
        // A cosmetic pen is always one pixel wide with round joins and caps. PS_ALTERNATE is
        // expressed only through LA_ALTERNATE and has no dash array.
        la.elWidth.l = 1;
        la.iJoin = JOIN_ROUND;
        la.iEndCap = ENDCAP_ROUND;
        if (kind == PS_ALTERNATE) la.fl = LA_ALTERNATE;
        for (double v : dashes) {
            FLOAT_LONG f;
            f.l = static_cast<LONG>(v);
            c.style.push_back(f);
        }
    }
    // LA_STYLED is set, and cstyle counted, only when there are dash lengths. The lengths
    // themselves stay in c.style.
    if (!c.style.empty()) {
        la.fl |= LA_STYLED;
        la.cstyle = static_cast<ULONG>(c.style.size());
    }
    return true;
}

// Fails for a handle that is not a brush, and for a BS_NULL brush. The DC's background colour goes
// into the descriptor and so into its key, so the same brush over two background colours counts as
// two realised brushes.
bool brushOf(const Dc& d, HBRUSH h, BrushDesc& out) {
    auto* b = objectAs<BrushObj>(h);
    if (!b || b->style == BS_NULL) return false;
    out = BrushDesc{b->style, b->colour, b->hatch, d.bkColour, b->dib};
    return true;
}

// Strokes and fills a figure with the DC's pen and brush, or adds it to
// the open path bracket.
BOOL shape(Dc& d, engdraw::EngPath&& figure, bool fill) {
    // Inside a path bracket the figure's subpaths are only appended to the DC's path. Nothing
    // reaches the device, and the result is TRUE.
    if (d.inPath) {
        for (auto& s : figure.subpaths()) d.path.subpaths().push_back(s);
        return TRUE;
    }
    Call c;
    setClip(c, d);
    c.mix = mixOf(d);
    c.brushOrg = {d.brushOrg.x, d.brushOrg.y};
    c.fillMode = d.fillMode == WINDING ? FP_WINDINGMODE : FP_ALTERNATEMODE;
    c.path = std::make_shared<engdraw::EngPath>(std::move(figure));
    BrushDesc fillBrush;
    // The fill brush is looked up before penOf runs. penOf then puts the pen's brush into c.brush
    // when a pen exists.
    bool hasFill = fill && brushOf(d, d.brush, fillBrush);
    bool hasPen = penOf(d, c);
    // With neither a pen nor a fill there is nothing to draw, and the call still succeeds.
    if (!hasFill && !hasPen) return TRUE;
    // For stroke and fill, brush keeps the pen's brush and brush2 takes the fill brush. For a fill
    // alone, brush is overwritten with the fill brush.
    if (hasFill && hasPen) {
        c.kind = Call::Kind::StrokeFill;
        c.brush2 = fillBrush;
    } else if (hasFill) {
        c.kind = Call::Kind::Fill;
        c.brush = fillBrush;
    } else {
        c.kind = Call::Kind::Stroke;
    }
    return submit(d, std::move(c));
}

// The first point opens the figure and the rest are added as lines. An empty list gives an empty
// path, and a single point gives a figure with no segments.
engdraw::EngPath polyline(const POINT* pts, size_t n, bool close) {
    engdraw::EngPath p;
    if (n == 0) return p;
    p.moveTo(fixOf(pts[0].x, pts[0].y));
    std::vector<POINTFIX> rest;
    for (size_t i = 1; i < n; ++i) rest.push_back(fixOf(pts[i].x, pts[i].y));
    p.lineTo(rest.data(), rest.size());
    if (close) p.close();
    return p;
}

// Coordinates and extents beyond 2^27 pixels are refused, so that sums
// of a position and a size never overflow.
bool inRange(std::initializer_list<int64_t> values) {
    // The bound is 2^27 = 134217728. A position and a size at that bound sum to 2^28, well inside
    // a LONG. The first value out of range sets ERROR_INVALID_PARAMETER.
    for (int64_t v : values)
        if (v < -(int64_t{1} << 27) || v > (int64_t{1} << 27)) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return false;
        }
    return true;
}

BOOL blit(Dc& d, RECTL dest, std::shared_ptr<Dib> src, RECTL srcRect, DWORD rop) {
    Call c;
    setClip(c, d);
    c.dest = dest;
    c.src = srcRect;
    c.source = std::move(src);
    // The ternary raster operation sits in bits 16 to 23 of the DWORD code. It is copied into both
    // bytes of rop4 so that foreground and background use the same operation. For example, SRCCOPY
    // 0x00CC0020 gives 0xCCCC.
    BYTE rop3 = static_cast<BYTE>((rop >> 16) & 0xFF);
    c.rop4 = rop3 | (rop3 << 8);
    c.brushOrg = {d.brushOrg.x, d.brushOrg.y};
    c.stretchMode = static_cast<ULONG>(d.stretchMode);
    c.colourAdjustment = d.colourAdjustment;
    // A raster operation that needs a pattern, while the DC holds a null or missing brush, draws
    // nothing but still reports success.
    if (engdraw::ropUsesPattern(rop3) && !brushOf(d, d.brush, c.brush)) return TRUE;
    // Without a source, as with PatBlt, the call stays a Blt with an empty source rectangle.
    if (c.source) {
        LONG dw = dest.right - dest.left, dh = dest.bottom - dest.top;
        LONG sw = srcRect.right - srcRect.left, sh = srcRect.bottom - srcRect.top;
        // A size mismatch, or HALFTONE mode, asks for a stretch. Only SRCCOPY (0xCC) is sent as a
        // Stretch call.
        bool stretch = dw != sw || dh != sh || d.stretchMode == static_cast<int>(HALFTONE);
        c.kind = stretch && rop3 == 0xCC ? Call::Kind::Stretch : Call::Kind::Blt;
        // For example, a 100-wide destination with a 50-wide source and rop 0x66 gets dest.right =
        // left + 50, or left - 50 when the destination was mirrored.
        if (c.kind == Call::Kind::Blt && (dw != sw || dh != sh)) {
            // Other raster operations are not stretched: the source's size is used.
            c.dest.right = c.dest.left + (dw < 0 ? -std::abs(sw) : std::abs(sw));
            c.dest.bottom = c.dest.top + (dh < 0 ? -std::abs(sh) : std::abs(sh));
        }
    }
    return submit(d, std::move(c));
}

// Only a memory DC whose selected bitmap has a DIB can act as a source. The snapshot means later
// drawing into that bitmap cannot change a call already held in the journal.
std::shared_ptr<Dib> memorySource(HDC src) {
    Dc* s = dc(src);
    if (!s || !s->memory) return nullptr;
    auto* b = objectAs<BitmapObj>(s->bitmap);
    return b && b->dib ? b->dib->snapshot() : nullptr;
}

// Accepts a value only within lo..hi inclusive and returns the previous value. It returns 0 for an
// unknown DC or a value out of range, so 0 doubles as failure. It works on memory DCs too.
int setInt(HDC hdc, int Dc::*field, int value, int lo, int hi) {
    std::lock_guard<std::recursive_mutex> hold(lock());
    Dc* d = dc(hdc);
    if (!d || value < lo || value > hi) return 0;
    int old = d->*field;
    d->*field = value;
    return old;
}

}  // namespace

// ---- State --------------------------------------------------------------------------
COLORREF gdi::SetTextColor(HDC hdc, COLORREF c) {
    // Only the low 24 bits of the colour are kept. 0xFFFFFFFF signals an unknown DC.
    std::lock_guard<std::recursive_mutex> hold(lock());
    Dc* d = dc(hdc);
    if (!d) return 0xFFFFFFFF;
    COLORREF old = d->textColour;
    d->textColour = c & 0xFFFFFF;
    return old;
}

COLORREF gdi::SetBkColor(HDC hdc, COLORREF c) {
    std::lock_guard<std::recursive_mutex> hold(lock());
    Dc* d = dc(hdc);
    if (!d) return 0xFFFFFFFF;
    COLORREF old = d->bkColour;
    d->bkColour = c & 0xFFFFFF;
    return old;
}

// A structure whose caSize does not match is refused, leaving the DC's adjustment unchanged.
BOOL gdi::SetColorAdjustment(HDC hdc, const COLORADJUSTMENT* ca) {
    std::lock_guard<std::recursive_mutex> hold(lock());
    Dc* d = dc(hdc);
    if (!d || !ca || ca->caSize != sizeof(COLORADJUSTMENT)) return FALSE;
    d->colourAdjustment = *ca;
    return TRUE;
}

// The allowed ranges are TRANSPARENT..OPAQUE for the background mode, 1..16 for ROP2 codes,
// ALTERNATE..WINDING for the fill mode, and 1..4 for stretch modes (up to HALFTONE).
int gdi::SetBkMode(HDC hdc, int mode) { return setInt(hdc, &Dc::bkMode, mode, TRANSPARENT, OPAQUE); }
int gdi::SetROP2(HDC hdc, int rop2) { return setInt(hdc, &Dc::rop2, rop2, 1, 16); }
int gdi::SetPolyFillMode(HDC hdc, int mode) { return setInt(hdc, &Dc::fillMode, mode, ALTERNATE, WINDING); }
int gdi::SetStretchBltMode(HDC hdc, int mode) { return setInt(hdc, &Dc::stretchMode, mode, 1, 4); }

// Any value is stored without a check. ExtTextOutW reads only its TA_BASELINE and TA_CENTER bits.
UINT gdi::SetTextAlign(HDC hdc, UINT align) {
    std::lock_guard<std::recursive_mutex> hold(lock());
    Dc* d = dc(hdc);
    if (!d) return GDI_ERROR;
    UINT old = d->align;
    d->align = align;
    return old;
}

BOOL gdi::SetBrushOrgEx(HDC hdc, int x, int y, POINT* old) {
    std::lock_guard<std::recursive_mutex> hold(lock());
    Dc* d = dc(hdc);
    if (!d) return FALSE;
    if (old) *old = d->brushOrg;
    d->brushOrg = {x, y};
    return TRUE;
}

BOOL gdi::SetMiterLimit(HDC hdc, float limit, float* old) {
    std::lock_guard<std::recursive_mutex> hold(lock());
    Dc* d = dc(hdc);
    // Written as !(limit >= 1), so a NaN limit is refused as well as one below 1.
    if (!d || !(limit >= 1)) return FALSE;
    if (old) *old = d->miterLimit;
    d->miterLimit = limit;
    return TRUE;
}

// A pen, brush or font is swapped in and the previous handle returned, which is 0 if none was
// selected before. A bitmap can only go into a memory DC.
HGDIOBJ gdi::SelectObject(HDC hdc, HGDIOBJ obj) {
    std::lock_guard<std::recursive_mutex> hold(lock());
    Dc* d = dc(hdc);
    Object* o = object(obj);
    if (!d || !o) return 0;
    HGDIOBJ old = 0;
    if (std::holds_alternative<PenObj>(*o)) {
        old = d->pen;
        d->pen = obj;
    } else if (std::holds_alternative<BrushObj>(*o)) {
        old = d->brush;
        d->brush = obj;
    } else if (std::holds_alternative<FontObj>(*o)) {
        old = d->font;
        d->font = obj;
    } else if (std::holds_alternative<BitmapObj>(*o)) {
        if (!d->memory) return 0;
        old = d->bitmap;
        d->bitmap = obj;
    } else if (auto* r = std::get_if<RegionObj>(o)) {
        d->hasClip = true;
        d->clip = r->rects;
        return static_cast<HGDIOBJ>(r->rects.empty() ? NULLREGION : r->rects.size() == 1 ? SIMPLEREGION : COMPLEXREGION);
    }
    return old;
}

int gdi::ExtSelectClipRgn(HDC hdc, HRGN rgn, int mode) {
    std::lock_guard<std::recursive_mutex> hold(lock());
    Dc* d = dc(hdc);
    if (!d) return ERROR_REGION;
    // A null region is accepted only with RGN_COPY, and it removes the clip.
    if (!rgn) {
        if (mode != RGN_COPY) return ERROR_REGION;
        d->hasClip = false;
        d->clip.clear();
        return SIMPLEREGION;
    }
    auto* r = objectAs<RegionObj>(rgn);
    if (!r || mode < RGN_AND || mode > RGN_COPY) return ERROR_REGION;
    std::vector<RECTL> current = d->clip;
    // With no clip, the current clip counts as one huge rectangle. RGN_AND then yields the region
    // itself, and RGN_DIFF subtracts the region from everything.
    if (!d->hasClip) current = {RECTL{0, 0, 0x3FFFFFFF, 0x3FFFFFFF}};
    d->clip = mode == RGN_COPY ? r->rects : combineRects(current, r->rects, mode);
    d->hasClip = true;
    return d->clip.empty() ? NULLREGION : d->clip.size() == 1 ? SIMPLEREGION : COMPLEXREGION;
}

int gdi::SelectClipRgn(HDC hdc, HRGN rgn) { return ExtSelectClipRgn(hdc, rgn, RGN_COPY); }

// The temporary region is deleted once it has been combined, since ExtSelectClipRgn copies its
// rectangles. If creating it fails, the null handle with RGN_AND gives ERROR_REGION.
int gdi::IntersectClipRect(HDC hdc, int left, int top, int right, int bottom) {
    HRGN r = CreateRectRgn(left, top, right, bottom);
    int out = ExtSelectClipRgn(hdc, r, RGN_AND);
    DeleteObject(r);
    return out;
}

int gdi::ExcludeClipRect(HDC hdc, int left, int top, int right, int bottom) {
    HRGN r = CreateRectRgn(left, top, right, bottom);
    int out = ExtSelectClipRgn(hdc, r, RGN_DIFF);
    DeleteObject(r);
    return out;
}

// Unlike GetTextExtentPoint32W, this needs a DC with a surface. The height is the rounded ascent
// plus the rounded descent, and the internal leading is whatever exceeds the em height.
BOOL gdi::GetTextMetricsW(HDC hdc, TEXTMETRICW* tm) {
    std::lock_guard<std::recursive_mutex> hold(lock());
    Dc* d = drawable(hdc);
    if (!d || !tm) return FALSE;
    auto f = realiseFont(*d, d->font);
    if (!f) return FALSE;
    *tm = TEXTMETRICW{};
    tm->tmAscent = static_cast<LONG>(std::lround(f->ascentPixels()));
    tm->tmDescent = static_cast<LONG>(std::lround(f->descentPixels()));
    tm->tmHeight = tm->tmAscent + tm->tmDescent;
    tm->tmInternalLeading = tm->tmHeight - static_cast<LONG>(std::lround(f->emPixels));
    IFIMETRICS* ifi = FONTOBJ_pifi(f.get());
    // The average width is converted from font units. For example, 500 units out of 1000 per em at
    // a 20-pixel em with a width scale of 1 gives 10.
    tm->tmAveCharWidth = static_cast<LONG>(std::lround(ifi->fwdAveCharWidth * f->emPixels * f->widthScale / ifi->fwdUnitsPerEm));
    tm->tmWeight = ifi->usWinWeight;
    tm->tmPitchAndFamily = ifi->jWinPitchAndFamily;
    return TRUE;
}

BOOL gdi::GetTextExtentPoint32W(HDC hdc, LPCWSTR str, int count, SIZE* size) {
    std::lock_guard<std::recursive_mutex> hold(lock());
    Dc* d = dc(hdc);  // measuring needs no surface: memory DCs measure too
    if (!d || !size || count < 0 || (count > 0 && !str)) return FALSE;
    auto f = realiseFont(*d, d->font);
    if (!f) return FALSE;
    double total = 0;
    // Each UTF-16 unit is looked up as its own glyph. The length of each advance vector is summed,
    // so rotated text is measured along its baseline.
    for (int i = 0; i < count; ++i) {
        engdraw::PointD adv = f->advance(f->glyphIndex(static_cast<char32_t>(str[i])));
        total += std::hypot(adv.x, adv.y);
    }
    size->cx = static_cast<LONG>(std::lround(total));
    size->cy = static_cast<LONG>(std::lround(f->ascentPixels()) + std::lround(f->descentPixels()));
    return TRUE;
}

// ---- Shapes ----------------------------------------------------------------------------
BOOL gdi::MoveToEx(HDC hdc, int x, int y, POINT* old) {
    std::lock_guard<std::recursive_mutex> hold(lock());
    Dc* d = drawable(hdc);
    if (!d) return FALSE;
    if (old) *old = d->cur;
    d->cur = {x, y};
    // In a path bracket, moving the current point also starts a new figure.
    if (d->inPath) d->path.moveTo(fixOf(x, y));
    return TRUE;
}

// Goes through PolylineTo, which takes the lock itself.
BOOL gdi::LineTo(HDC hdc, int x, int y) {
    POINT p{x, y};
    return PolylineTo(hdc, &p, 1);
}

BOOL gdi::PolylineTo(HDC hdc, const POINT* pts, DWORD n) {
    std::lock_guard<std::recursive_mutex> hold(lock());
    Dc* d = drawable(hdc);
    if (!d || !pts) return FALSE;
    if (n == 0) return TRUE;
    // In a path, the lines are added to the open figure. An empty path first gets a figure
    // starting at the current point.
    if (d->inPath) {
        std::vector<POINTFIX> q;
        for (DWORD i = 0; i < n; ++i) q.push_back(fixOf(pts[i].x, pts[i].y));
        if (d->path.subpaths().empty()) d->path.moveTo(fixOf(d->cur.x, d->cur.y));
        d->path.lineTo(q.data(), q.size());
        d->cur = pts[n - 1];
        return TRUE;
    }
    // Outside a path, the current point is prepended as the line's start. The current point moves
    // to the last point before drawing, whether or not the drawing succeeds.
    std::vector<POINT> all{d->cur};
    all.insert(all.end(), pts, pts + n);
    d->cur = pts[n - 1];
    return shape(*d, polyline(all.data(), all.size(), false), false);
}

BOOL gdi::Polyline(HDC hdc, const POINT* pts, int n) {
    std::lock_guard<std::recursive_mutex> hold(lock());
    Dc* d = drawable(hdc);
    // Polyline does not use or move the current point, and it needs at least two points.
    if (!d || !pts || n < 2) return FALSE;
    return shape(*d, polyline(pts, static_cast<size_t>(n), false), false);
}

BOOL gdi::Polygon(HDC hdc, const POINT* pts, int n) {
    std::lock_guard<std::recursive_mutex> hold(lock());
    Dc* d = drawable(hdc);
    if (!d || !pts || n < 2) return FALSE;
    return shape(*d, polyline(pts, static_cast<size_t>(n), true), true);
}

// All polygons are merged into one path, so a single call fills them together under the DC's fill
// mode. Any count below 2 fails the whole call before anything is drawn.
BOOL gdi::PolyPolygon(HDC hdc, const POINT* pts, const INT* counts, int polys) {
    std::lock_guard<std::recursive_mutex> hold(lock());
    Dc* d = drawable(hdc);
    if (!d || !pts || !counts || polys < 1) return FALSE;
    engdraw::EngPath all;
    size_t at = 0;
    for (int i = 0; i < polys; ++i) {
        if (counts[i] < 2) return FALSE;
        engdraw::EngPath one = polyline(pts + at, static_cast<size_t>(counts[i]), true);
        for (auto& s : one.subpaths()) all.subpaths().push_back(s);
        at += static_cast<size_t>(counts[i]);
    }
    return shape(*d, std::move(all), true);
}

static BOOL bezier(HDC hdc, const POINT* pts, DWORD n, bool fromCurrent) {
    std::lock_guard<std::recursive_mutex> hold(lock());
    Dc* d = drawable(hdc);
    // PolyBezier needs 1 + 3k points and PolyBezierTo needs 3k; for example, 7 points make two
    // curves. Only PolyBezierTo moves the current point, to its last point.
    if (!d || !pts || (fromCurrent ? n % 3 != 0 : (n < 1 || (n - 1) % 3 != 0))) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    engdraw::EngPath p;
    POINT start = fromCurrent ? d->cur : pts[0];
    const POINT* ctl = fromCurrent ? pts : pts + 1;
    DWORD nc = fromCurrent ? n : n - 1;
    std::vector<POINTFIX> q;
    for (DWORD i = 0; i < nc; ++i) q.push_back(fixOf(ctl[i].x, ctl[i].y));
    if (fromCurrent && nc) d->cur = ctl[nc - 1];
    if (d->inPath) {
        // PolyBezier always starts a new figure at its first point. PolyBezierTo continues the
        // open figure unless the path is still empty.
        if (!fromCurrent || d->path.subpaths().empty()) d->path.moveTo(fixOf(start.x, start.y));
        d->path.bezierTo(q.data(), q.size());
        return TRUE;
    }
    p.moveTo(fixOf(start.x, start.y));
    p.bezierTo(q.data(), q.size());
    return shape(*d, std::move(p), false);
}

BOOL gdi::PolyBezier(HDC hdc, const POINT* pts, DWORD n) { return bezier(hdc, pts, n, false); }
BOOL gdi::PolyBezierTo(HDC hdc, const POINT* pts, DWORD n) { return bezier(hdc, pts, n, true); }

BOOL gdi::Rectangle(HDC hdc, int left, int top, int right, int bottom) {
    std::lock_guard<std::recursive_mutex> hold(lock());
    Dc* d = drawable(hdc);
    if (!d) return FALSE;
    // The rectangle is ordered before use. For example, (10,10,20,15) gives outline corners
    // (10,10), (19,10), (19,14) and (10,14), and the same closed figure is filled.
    RECTL r = engdraw::ordered(RECTL{left, top, right, bottom});
    // The outline runs on the rectangle's last row and column.
    POINT pts[4] = {{r.left, r.top}, {r.right - 1, r.top}, {r.right - 1, r.bottom - 1}, {r.left, r.bottom - 1}};
    return shape(*d, polyline(pts, 4, true), true);
}

BOOL gdi::Ellipse(HDC hdc, int left, int top, int right, int bottom) {
    std::lock_guard<std::recursive_mutex> hold(lock());
    Dc* d = drawable(hdc);
    if (!d) return FALSE;
    RECTL r = engdraw::ordered(RECTL{left, top, right, bottom});
    // Centre and radii come from the inclusive pixel box, so they may fall on half pixels. For
    // example, (0,0,10,6) gives a centre of (4.5,2.5) and radii of 4.5 and 2.5.
    double cx = (r.left + r.right - 1) / 2.0, cy = (r.top + r.bottom - 1) / 2.0;
    double rx = (r.right - r.left - 1) / 2.0, ry = (r.bottom - r.top - 1) / 2.0, k = 0.5522847498;
    // Doubles become FIX by multiplying by 16 and rounding, which keeps half-pixel positions
    // exact.
    auto f = [](double x, double y) { return POINTFIX{static_cast<FIX>(std::lround(x * 16)), static_cast<FIX>(std::lround(y * 16))}; };
    engdraw::EngPath p;
    p.moveTo(f(cx + rx, cy));
    // The ellipse is four cubic Béziers, each quarter bent by the usual factor k. They run from
    // the right point through the bottom, the left and the top, and back to the start.
    POINTFIX q[12] = {f(cx + rx, cy + k * ry), f(cx + k * rx, cy + ry), f(cx, cy + ry), f(cx - k * rx, cy + ry),
                      f(cx - rx, cy + k * ry), f(cx - rx, cy),      f(cx - rx, cy - k * ry), f(cx - k * rx, cy - ry),
                      f(cx, cy - ry),         f(cx + k * rx, cy - ry), f(cx + rx, cy - k * ry), f(cx + rx, cy)};
    p.bezierTo(q, 12);
    p.close();
    return shape(*d, std::move(p), true);
}

// Uses the brush it is given, not the DC's, and has no pen. The fill is sent as PATCOPY (0xF0F0)
// even inside a path bracket. A null brush draws nothing and still succeeds.
BOOL gdi::FillRect(HDC hdc, const RECT* r, HBRUSH brush) {
    std::lock_guard<std::recursive_mutex> hold(lock());
    Dc* d = drawable(hdc);
    if (!d || !r) return FALSE;
    Call c;
    setClip(c, *d);
    if (!brushOf(*d, brush, c.brush)) return TRUE;
    c.dest = engdraw::ordered(*r);
    c.rop4 = 0xF0F0;
    c.brushOrg = {d->brushOrg.x, d->brushOrg.y};
    return submit(*d, std::move(c));
}

// ---- Path brackets -------------------------------------------------------------------
BOOL gdi::BeginPath(HDC hdc) {
    std::lock_guard<std::recursive_mutex> hold(lock());
    Dc* d = drawable(hdc);
    if (!d) return FALSE;
    // Any earlier path is discarded, even a finished one that has not been used yet.
    d->path = engdraw::EngPath();
    d->inPath = true;
    d->pathReady = false;
    return TRUE;
}

BOOL gdi::EndPath(HDC hdc) {
    std::lock_guard<std::recursive_mutex> hold(lock());
    Dc* d = drawable(hdc);
    // Fails when no bracket is open. Otherwise the path becomes ready for one use by the path
    // calls.
    if (!d || !d->inPath) return FALSE;
    d->inPath = false;
    d->pathReady = true;
    return TRUE;
}

BOOL gdi::CloseFigure(HDC hdc) {
    std::lock_guard<std::recursive_mutex> hold(lock());
    Dc* d = drawable(hdc);
    if (!d || !d->inPath) return FALSE;
    d->path.close();
    return TRUE;
}

BOOL gdi::AbortPath(HDC hdc) {
    std::lock_guard<std::recursive_mutex> hold(lock());
    Dc* d = drawable(hdc);
    if (!d) return FALSE;
    // Clears both an open bracket and a finished path.
    d->inPath = d->pathReady = false;
    d->path = engdraw::EngPath();
    return TRUE;
}

static BOOL usePath(HDC hdc, bool stroke, bool fill) {
    std::lock_guard<std::recursive_mutex> hold(lock());
    Dc* d = drawable(hdc);
    if (!d || !d->pathReady) return FALSE;
    // The path is taken and cleared before drawing, so a second use fails until a new path is
    // made.
    engdraw::EngPath p = std::move(d->path);
    d->path = engdraw::EngPath();
    d->pathReady = false;
    if (!stroke) {
        // A fill alone: no pen.
        HPEN pen = d->pen;
        d->pen = GetStockObject(NULL_PEN);
        for (auto& s : p.subpaths()) s.closed = true;
        BOOL ok = shape(*d, std::move(p), true);
        d->pen = pen;
        return ok;
    }
    if (fill)
        for (auto& s : p.subpaths()) s.closed = true;
    // A stroke alone leaves open figures open.
    return shape(*d, std::move(p), fill);
}

BOOL gdi::FillPath(HDC hdc) { return usePath(hdc, false, true); }

// The inside of the DC's finished path as disjoint rectangles: one per run
// of pixels, runs of equal rows joined.
static bool pathRects(Dc& d, std::vector<RECTL>& out) {
    // Fails without a finished path, and consumes the path on success. At most 65536 rows from the
    // figure's top are scanned.
    if (!d.pathReady) return false;
    std::vector<engdraw::Polygon> polys = engdraw::flattenPath(&d.path);
    d.path = engdraw::EngPath();
    d.pathReady = false;
    LONG top, bottom;
    engdraw::figureRows(polys, 0, 0x3FFFFFFF, top, bottom);
    engdraw::SpanSet spans(top, std::min<LONG>(bottom, top + 65536));
    engdraw::fillPolygons(polys, d.fillMode == WINDING, spans);
    spans.normalise();
    out.clear();
    std::vector<RECTL> open;
    for (LONG y = spans.top(); y < spans.bottom(); ++y) {
        std::vector<RECTL> next;
        for (const engdraw::Span& s : spans.row(y)) {
            bool joined = false;
            // A span joins an open rectangle with the same left and right edges that ended on this
            // row. For example, [2,5) on rows 0 to 2 becomes {2,0,5,3}. A rectangle that has been
            // taken is marked with bottom -1, and those left unmarked are finished.
            for (RECTL& r : open)
                if (r.left == s.x0 && r.right == s.x1 && r.bottom == y) {
                    r.bottom = y + 1;
                    next.push_back(r);
                    r.bottom = -1;  // taken
                    joined = true;
                    break;
                }
            if (!joined) next.push_back(RECTL{s.x0, y, s.x1, y + 1});
        }
        for (const RECTL& r : open)
            if (r.bottom != -1) out.push_back(r);
        open.swap(next);
    }
    out.insert(out.end(), open.begin(), open.end());
    return true;
}

BOOL gdi::SelectClipPath(HDC hdc, int mode) {
    std::lock_guard<std::recursive_mutex> hold(lock());
    Dc* d = drawable(hdc);
    std::vector<RECTL> rects;
    // The path's rectangles go into a temporary region so that ExtSelectClipRgn does the combining
    // in the given mode.
    if (!d || mode < RGN_AND || mode > RGN_COPY || !pathRects(*d, rects)) return FALSE;
    HRGN r = CreateRectRgn(0, 0, 0, 0);
    objectAs<RegionObj>(r)->rects = rects;
    int out = ExtSelectClipRgn(hdc, r, mode);
    DeleteObject(r);
    return out != ERROR_REGION;
}

HRGN gdi::PathToRegion(HDC hdc) {
    std::lock_guard<std::recursive_mutex> hold(lock());
    Dc* d = drawable(hdc);
    std::vector<RECTL> rects;
    // The caller owns the returned region.
    if (!d || !pathRects(*d, rects)) return 0;
    HRGN r = CreateRectRgn(0, 0, 0, 0);
    objectAs<RegionObj>(r)->rects = rects;
    return r;
}
BOOL gdi::StrokePath(HDC hdc) { return usePath(hdc, true, false); }
BOOL gdi::StrokeAndFillPath(HDC hdc) { return usePath(hdc, true, true); }

// ---- Bit blocks ------------------------------------------------------------------------
BOOL gdi::PatBlt(HDC hdc, int x, int y, int w, int h, DWORD rop) {
    std::lock_guard<std::recursive_mutex> hold(lock());
    Dc* d = drawable(hdc);
    if (!d) return FALSE;
    BYTE rop3 = static_cast<BYTE>((rop >> 16) & 0xFF);
    // A raster operation that reads a source is refused here, as are out-of-range values. The
    // destination is ordered, so negative sizes do not mirror.
    if (engdraw::ropUsesSource(rop3) || !inRange({x, y, w, h})) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return blit(*d, engdraw::ordered(RECTL{x, y, x + w, y + h}), nullptr, RECTL{}, rop);
}

// A copy from a printer DC into a memory DC's bitmap reads the device
// surface back through the driver's DrvCopyBits.
static BOOL readBack(Dc& mem, Dc& printer, int x, int y, int w, int h, int xs, int ys) {
    auto* b = objectAs<BitmapObj>(mem.bitmap);
    // The memory bitmap is wrapped in an engine surface whose orientation follows the DIB. Colours
    // are translated from the device's format to the DIB's, with no clip.
    if (!b || !b->dib || !printer.pso || !inRange({x, y, w, h, xs, ys})) return FALSE;
    Dib& dib = *b->dib;
    BitmapSurface surface;
    if (!makeSurface(dib, surface, !dib.bottomUp)) return FALSE;
    engdraw::ColourFormat to = dib.format();
    engdraw::EngXlate xlate(deviceFormat(printer), to);
    RECTL dest = engdraw::ordered(RECTL{x, y, x + w, y + h});
    POINTL srcPt{xs, ys};
    BOOL ok = FALSE;
    // The driver's DrvCopyBits is used when it hooked copy bits. Otherwise the engine copies only
    // when the device surface has addressable bits, and if not the call fails.
    auto copy = (printer.flHooks & HOOK_COPYBITS) ? hook<PFN_DrvCopyBits>(printer, INDEX_DrvCopyBits) : nullptr;
    if (copy) ok = copy(surface.so, printer.pso, nullptr, &xlate, &dest, &srcPt);
    else if (printer.pso->pvScan0) ok = EngCopyBits(surface.so, printer.pso, nullptr, &xlate, &dest, &srcPt);
    return ok;
}

BOOL gdi::BitBlt(HDC hdc, int x, int y, int w, int h, HDC src, int xs, int ys, DWORD rop) {
    {
        std::lock_guard<std::recursive_mutex> hold(lock());
        Dc* d = dc(hdc);
        Dc* s = dc(src);
        // Only a copy from a printer DC into a memory DC reads back, and then only with SRCCOPY.
        // Every other pairing becomes a same-size StretchBlt, run after this lock scope ends.
        if (d && s && d->memory && !s->memory) {
            if (rop != SRCCOPY) {
                SetLastError(ERROR_INVALID_PARAMETER);
                return FALSE;
            }
            return readBack(*d, *s, x, y, w, h, xs, ys);
        }
    }
    return StretchBlt(hdc, x, y, w, h, src, xs, ys, w, h, rop);
}

BOOL gdi::StretchBlt(HDC hdc, int x, int y, int w, int h, HDC src, int xs, int ys, int ws, int hs, DWORD rop) {
    std::lock_guard<std::recursive_mutex> hold(lock());
    Dc* d = drawable(hdc);
    if (!d || !inRange({x, y, w, h, xs, ys, ws, hs})) return FALSE;
    BYTE rop3 = static_cast<BYTE>((rop >> 16) & 0xFF);
    std::shared_ptr<Dib> source;
    // The source DC is only looked at when the raster operation reads it. It must be a memory DC
    // with a DIB.
    if (engdraw::ropUsesSource(rop3)) {
        source = memorySource(src);
        if (!source) {
            SetLastError(ERROR_INVALID_HANDLE);
            return FALSE;
        }
    }
    // The destination is not ordered, so negative widths or heights reach blit as they are.
    return blit(*d, RECTL{x, y, x + w, y + h}, source, RECTL{xs, ys, xs + ws, ys + hs}, rop);
}

int gdi::StretchDIBits(HDC hdc, int xDest, int yDest, int wDest, int hDest, int xSrc, int ySrc, int wSrc, int hSrc,
                  const void* bits, const BITMAPINFO* pbmi, UINT, DWORD rop) {
    std::lock_guard<std::recursive_mutex> hold(lock());
    Dc* d = drawable(hdc);
    if (!d || !bits || !pbmi || !inRange({xDest, yDest, wDest, hDest, xSrc, ySrc, wSrc, hSrc})) return 0;
    // A call handed to the driver at once, or journalled for an application
    // that keeps its bits until the page ends, reads the caller's rows; a
    // journal otherwise keeps its own copy.
    auto dib = dibFrom(pbmi, bits, !d->banding || d->dibBitsKept);
    if (!dib) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // The source rectangle of a bottom-up DIB counts its rows from the bottom.
    LONG top = pbmi->bmiHeader.biHeight > 0 ? dib->cy - ySrc - hSrc : ySrc;
    RECTL srcRect{xSrc, top, xSrc + wSrc, top + hSrc};
    if (!blit(*d, RECTL{xDest, yDest, xDest + wDest, yDest + hDest}, dib, srcRect, rop)) return 0;
    // The usage argument is ignored. Success returns the absolute source height as the count of
    // lines drawn.
    return std::abs(hSrc);
}

int gdi::stretchDibRows(HDC hdc, int xDest, int yDest, int wDest, int hDest, int xSrc, int ySrc, int wSrc, int hSrc,
                        const BITMAPINFO* pbmi, DibRows rows, DWORD rop) {
    std::lock_guard<std::recursive_mutex> hold(lock());
    Dc* d = drawable(hdc);
    if (!d || !rows || !pbmi || !inRange({xDest, yDest, wDest, hDest, xSrc, ySrc, wSrc, hSrc})) return 0;
    // Only a top-down DIB, with a negative height, is accepted. Its header is taken without bits,
    // and its rows are read through rows when the call is issued.
    auto dib = pbmi->bmiHeader.biHeight < 0 ? dibHeaderFrom(pbmi) : nullptr;
    if (!dib) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    dib->rowSource = std::move(rows);
    if (!blit(*d, RECTL{xDest, yDest, xDest + wDest, yDest + hDest}, dib, RECTL{xSrc, ySrc, xSrc + wSrc, ySrc + hSrc}, rop))
        return 0;
    return std::abs(hSrc);
}

int gdi::SetDIBitsToDevice(HDC hdc, int xDest, int yDest, DWORD w, DWORD h, int xSrc, int ySrc, UINT startScan, UINT lines,
                      const void* bits, const BITMAPINFO* pbmi, UINT usage) {
    // Bands of a DIB given scan by scan are not taken: the whole DIB only.
    if (startScan != 0 || !pbmi || lines < static_cast<UINT>(std::abs(pbmi->bmiHeader.biHeight))) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    return StretchDIBits(hdc, xDest, yDest, static_cast<int>(w), static_cast<int>(h), xSrc, ySrc, static_cast<int>(w),
                         static_cast<int>(h), bits, pbmi, usage, SRCCOPY);
}

// ---- Text ------------------------------------------------------------------------------
BOOL gdi::ExtTextOutW(HDC hdc, int x, int y, UINT options, const RECT* prc, LPCWSTR str, UINT count, const INT* dx) {
    std::lock_guard<std::recursive_mutex> hold(lock());
    Dc* d = drawable(hdc);
    if (!d || (count && !str)) return FALSE;
    auto font = realiseFont(*d, d->font);
    if (!font) return FALSE;
    Call c;
    c.kind = Call::Kind::Text;
    setClip(c, *d);
    // With ETO_CLIPPED the rectangle narrows the DC's clip, or becomes the clip when the DC has
    // none.
    if ((options & ETO_CLIPPED) && prc) {
        std::vector<RECTL> r{engdraw::ordered(*prc)};
        c.clip = c.clipped ? combineRects(c.clip, r, RGN_AND) : r;
        c.clipped = true;
    }
    c.font = font;
    c.text.assign(str ? str : u"", count);
    // The text brush uses the text colour and the opaque brush uses the background colour. The
    // foreground mix is always copy, whatever the DC's ROP2.
    c.brush = BrushDesc{BS_SOLID, d->textColour, 0, d->bkColour, nullptr};
    c.brush2 = BrushDesc{BS_SOLID, d->bkColour, 0, d->bkColour, nullptr};
    c.mix = R2_COPYPEN | ((d->bkMode == TRANSPARENT ? R2_NOP : R2_COPYPEN) << 8);

    // Glyph positions along the baseline from the reference point.
    std::vector<engdraw::PointD> steps;
    double total = 0;
    for (UINT i = 0; i < count; ++i) {
        HGLYPH g = font->glyphIndex(static_cast<char32_t>(c.text[i]));
        engdraw::PointD adv = font->advance(g);
        // dx replaces each advance's length and keeps its direction. For example, an advance of
        // (10,0) with dx 12 becomes (12,0). A glyph with no advance uses the baseline direction.
        if (dx) {
            double len = std::hypot(adv.x, adv.y);
            engdraw::PointD dir = len > 0 ? engdraw::PointD{adv.x / len, adv.y / len} : font->toDevice(1, 0);
            double dl = std::hypot(dir.x, dir.y);
            adv = {dir.x / dl * dx[i], dir.y / dl * dx[i]};
        }
        c.glyphs.push_back(GLYPHPOS{g, nullptr, POINTL{0, 0}});
        steps.push_back(adv);
        total += std::hypot(adv.x, adv.y);
    }
    // These are unit vectors along the baseline and toward the descent in device space. They move
    // the origin for the alignment.
    engdraw::PointD base = font->toDevice(1, 0), down = font->toDevice(0, -1);
    double bl = std::hypot(base.x, base.y), dl = std::hypot(down.x, down.y);
    base = {base.x / bl, base.y / bl};
    down = {down.x / dl, down.y / dl};
    double ox = x, oy = y;
    UINT vert = d->align & TA_BASELINE;
    // TA_TOP is zero, so with no vertical bits the reference point is the top and the baseline is
    // one ascent below it. TA_BOTTOM lifts the baseline by the descent.
    if (vert == TA_TOP) {
        ox += down.x * font->ascentPixels();
        oy += down.y * font->ascentPixels();
    } else if (vert == TA_BOTTOM) {
        ox -= down.x * font->descentPixels();
        oy -= down.y * font->descentPixels();
    }
    UINT horz = d->align & TA_CENTER;
    // For example, text 40 pixels long that is centred starts 20 pixels before x along the
    // baseline.
    double shift = horz == TA_CENTER ? total / 2 : horz == TA_RIGHT ? total : 0;
    ox -= base.x * shift;
    oy -= base.y * shift;
    double px = ox, py = oy;
    // Each position is rounded from the running double sum, so rounding errors do not add up from
    // glyph to glyph.
    for (size_t i = 0; i < c.glyphs.size(); ++i) {
        c.glyphs[i].ptl = {static_cast<LONG>(std::lround(px)), static_cast<LONG>(std::lround(py))};
        px += steps[i].x;
        py += steps[i].y;
    }
    // Background box of the text, and its underline and strike-out bars
    // (horizontal text).
    double asc = font->ascentPixels(), desc = font->descentPixels();
    c.bkGround = engdraw::ordered(RECTL{static_cast<LONG>(std::floor(std::min(ox, px))), static_cast<LONG>(std::floor(oy - asc)),
                                        static_cast<LONG>(std::ceil(std::max(ox, px))), static_cast<LONG>(std::ceil(oy + desc))});
    IFIMETRICS* ifi = FONTOBJ_pifi(font.get());
    // scale turns font units into pixels, and bar positions are measured upward from the baseline.
    // For example, 2048 units per em at 32 pixels gives 1/64, so an underline at -128 lies two
    // rows below the baseline, and its size of 64 gives a height of 1.
    double scale = font->emPixels / ifi->fwdUnitsPerEm;
    auto bar = [&](double pos, double size) {
        LONG h = std::max<LONG>(1, static_cast<LONG>(std::lround(size * scale)));
        LONG t = static_cast<LONG>(std::lround(oy - pos * scale));
        c.extra.push_back(RECTL{c.bkGround.left, t, c.bkGround.right, t + h});
    };
    if (font->underline) bar(ifi->fwdUnderscorePosition, ifi->fwdUnderscoreSize);
    if (font->strikeOut) bar(ifi->fwdStrikeoutPosition, ifi->fwdStrikeoutSize);
    // An ETO_OPAQUE rectangle takes priority. Otherwise opaque mode fills the text's background
    // box, but only when there is text.
    if ((options & ETO_OPAQUE) && prc) {
        c.opaque = true;
        c.opaqueRect = engdraw::ordered(*prc);
    } else if (d->bkMode == OPAQUE && count) {
        c.opaque = true;
        c.opaqueRect = c.bkGround;
    }
    // Outside a path the current point moves to the reference point. Text is submitted to the
    // device either way.
    if (!d->inPath) {
        d->cur = {x, y};
    }
    return submit(*d, std::move(c));
}

BOOL gdi::TextOutW(HDC hdc, int x, int y, LPCWSTR str, int count) {
    // A negative count is refused. Otherwise the text is drawn with no options, no rectangle and
    // no spacing array.
    if (count < 0) return FALSE;
    return ExtTextOutW(hdc, x, y, 0, nullptr, str, static_cast<UINT>(count), nullptr);
}
