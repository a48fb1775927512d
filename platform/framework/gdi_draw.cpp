// Drawing on a DC: rectangles, pixels, lines and shapes with the pen and
// brush, bit-block transfers with any ternary raster operation, stretching
// (nearest pixel) and DIBs drawn to the DC.
#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/framework/gdi_internal.h"

namespace framework::gdi {

namespace {

// A ternary raster operation on 24-bit pixels: each set bit i of the code is
// the minterm pattern (bit 2), source (bit 1), destination (bit 0).
uint32_t rop3(unsigned code, uint32_t p, uint32_t s, uint32_t d) {
    // Each set bit i of the code selects the minterm whose pattern, source and destination values
    // are the bits of i. SRCCOPY (0xCC) is answered directly. PATCOPY (0xF0) sets bits 4 to 7,
    // which all have the pattern bit, so the result is the pattern.
    if (code == 0xCC) return s;
    uint32_t r = 0;
    for (unsigned i = 0; i < 8; ++i)
        if ((code >> i) & 1) r |= ((i & 4) ? p : ~p) & ((i & 2) ? s : ~s) & ((i & 1) ? d : ~d);
    return r & 0xFFFFFF;
}

// A binary raster operation of the pen (R2_ codes 1..16; code - 1 is the
// truth table over pen (bit 1) and destination (bit 0)).
uint32_t rop2(int code, uint32_t p, uint32_t d) {
    if (code == R2_COPYPEN) return p;
    // R2_COPYPEN is 13, so code - 1 is 12 (bits 2 and 3), which gives p. R2_XORPEN is 7, so code -
    // 1 is 6 (bits 1 and 2), which gives p xor d. R2_NOT is 6, so code - 1 is 5 (bits 0 and 2),
    // which gives the inverted destination.
    unsigned table = static_cast<unsigned>(code - 1);
    uint32_t r = 0;
    for (unsigned i = 0; i < 4; ++i)
        if ((table >> i) & 1) r |= ((i & 2) ? p : ~p) & ((i & 1) ? d : ~d);
    return r & 0xFFFFFF;
}

// Compares each minterm bit with the one two places up, whose index differs only in the source
// bit. Any difference means the result depends on the source. PATCOPY (0xF0) gives 0; SRCCOPY
// (0xCC) does not.
bool usesSource(DWORD rop) {
    unsigned code = (rop >> 16) & 0xFF;
    return (((code >> 2) ^ code) & 0x33) != 0;
}

// A brush without a colour gives black as the pattern.
uint32_t patternOf(Dc& d) {
    COLORREF c = 0;
    return brushColour(d.s.brush, &c) ? toRaster(c) : 0;
}

// One pixel of the pen through the DC's ROP2.
void penPixel(Dc& d, LONG x, LONG y, uint32_t rgb) {
    // Coordinates are surface coordinates, and pixels outside the clip are skipped.
    if (x < d.s.clip.left || y < d.s.clip.top || x >= d.s.clip.right || y >= d.s.clip.bottom) return;
    d.surface->set(x, y, rop2(d.s.rop2, rgb, d.surface->pixel(x, y)));
}

struct PenInk {
    bool draws = false;
    uint32_t rgb = 0;
    int width = 1;
};
PenInk penOf(Dc& d) {
    Pen* p = objectAs<Pen>(d.s.pen);
    if (!p || p->style == PS_NULL) return {};
    // A missing or PS_NULL pen draws nothing. The width is held to 1..64.
    return {true, toRaster(p->colour), std::clamp(p->width, 1, 64)};
}

void penDot(Dc& d, const PenInk& ink, LONG x, LONG y) {
    if (ink.width == 1) {
        penPixel(d, x, y, ink.rgb);
        return;
    }
    // A wide dot is a square of width pixels around the point. Width 3 covers -1..1, and width 2
    // covers -1..0.
    LONG from = -(ink.width / 2);
    for (LONG j = from; j < from + ink.width; ++j)
        for (LONG i = from; i < from + ink.width; ++i) penPixel(d, x + i, y + j, ink.rgb);
}

// A line in surface coordinates without its last point.
void line(Dc& d, const PenInk& ink, LONG x0, LONG y0, LONG x1, LONG y1) {
    if (!ink.draws) return;
    // Walks the line step by step with an integer error term. It stops on reaching the end point
    // before plotting it, so joined segments do not draw their shared point twice. Under an
    // inverting ROP2 a second draw would cancel the first.
    LONG dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0);
    LONG stepX = x0 < x1 ? 1 : -1, stepY = y0 < y1 ? 1 : -1, err = dx + dy;
    while (x0 != x1 || y0 != y1) {
        penDot(d, ink, x0, y0);
        LONG e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x0 += stepX;
        }
        if (e2 <= dx) {
            err += dx;
            y0 += stepY;
        }
    }
}

// Maps each corner through the DC's logical-to-surface mapping.
RECT toSurface(const Dc& d, const RECT& r) { return RECT{d.sx(r.left), d.sy(r.top), d.sx(r.right), d.sy(r.bottom)}; }

// Rows of a source rectangle read out before drawing (the source may be the
// destination's own surface); pixels outside the source are marked missing.
struct Block {
    int w = 0, h = 0;
    std::vector<uint32_t> px;
    std::vector<bool> present;
};
// Pixels outside the source's bounds are marked missing, and stretchBlock leaves the destination
// unchanged there.
Block readBlock(Dc& s, int xs, int ys, int w, int h, bool monoToColours, Dc& dest) {
    Block b;
    b.w = w;
    b.h = h;
    b.px.assign(static_cast<size_t>(w) * static_cast<size_t>(h), 0);
    b.present.assign(b.px.size(), false);
    for (int j = 0; j < h; ++j)
        for (int i = 0; i < w; ++i) {
            LONG x = s.sx(xs + i), y = s.sy(ys + j);
            if (x < s.bounds.left || y < s.bounds.top || x >= s.bounds.right || y >= s.bounds.bottom) continue;
            uint32_t p = s.surface->pixel(x, y);
            // A monochrome source takes the destination's text (0) and background (1) colours.
            if (monoToColours) p = (p & 0xFFFFFF) ? toRaster(dest.s.bk) : toRaster(dest.s.text);
            size_t k = static_cast<size_t>(j) * static_cast<size_t>(w) + static_cast<size_t>(i);
            b.px[k] = p;
            b.present[k] = true;
        }
    return b;
}

// Only a memory DC with a 1-bit bitmap selected counts as monochrome.
bool isMono(Dc& s) {
    if (s.kind != Dc::Kind::Memory) return false;
    Bitmap* b = objectAs<Bitmap>(s.s.bitmap);
    return b && b->bitsPixel == 1;
}

// A negative extent moves the start to the other corner and flips the mirror flag. x=10, w=-4
// becomes x=6, w=4, mirrored.
void normalise(int& x, int& w, bool& mirror) {
    if (w < 0) {
        x += w;
        w = -w;
        mirror = !mirror;
    }
}

// The block stretched onto the destination rectangle (surface coordinates
// through the DC), nearest pixel, with the raster operation.
void stretchBlock(Dc& d, int x, int y, int w, int h, const Block& b, bool mirrorX, bool mirrorY, DWORD rop) {
    unsigned code = (rop >> 16) & 0xFF;
    uint32_t pat = patternOf(d);
    for (int j = 0; j < h; ++j) {
        LONG sy = d.sy(y + j);
        if (sy < d.s.clip.top || sy >= d.s.clip.bottom) continue;
        // Each destination pixel samples the block at its centre. With a 2-row block stretched to
        // 4 rows, rows 0 and 1 read block row 0 and rows 2 and 3 read block row 1.
        int bj = static_cast<int>((2LL * j + 1) * b.h / (2LL * h));
        if (mirrorY) bj = b.h - 1 - bj;
        for (int i = 0; i < w; ++i) {
            LONG sx = d.sx(x + i);
            if (sx < d.s.clip.left || sx >= d.s.clip.right) continue;
            int bi = static_cast<int>((2LL * i + 1) * b.w / (2LL * w));
            if (mirrorX) bi = b.w - 1 - bi;
            size_t k = static_cast<size_t>(bj) * static_cast<size_t>(b.w) + static_cast<size_t>(bi);
            // Missing source pixels leave the destination pixel as it was.
            if (!b.present[k]) continue;
            d.surface->set(sx, sy, rop3(code, pat, b.px[k], d.surface->pixel(sx, sy)));
        }
    }
}

// A memory DC over a decoded DIB, for drawing DIBs through the blits.
struct DibSource {
    Dc dc;
    // The Dc is built directly and never enters the DC table, so it cannot be reached by any
    // handle.
    explicit DibSource(std::shared_ptr<Raster> r) {
        dc.surface = std::move(r);
        dc.bounds = RECT{0, 0, dc.surface->width(), dc.surface->height()};
        dc.s.clip = dc.bounds;
    }
};

std::shared_ptr<Raster> decodeForDevice(const void* bits, const BITMAPINFO* info, UINT usage) {
    // Only DIB_RGB_COLORS is decoded. A null pointer or another usage gives nullptr, and the
    // callers then draw nothing.
    if (!bits || !info || usage != DIB_RGB_COLORS) return nullptr;
    const BITMAPINFOHEADER& h = info->bmiHeader;
    size_t colours = colourCountOf(h);
    // A colour table that is too large, or shorter than the header says, refuses the DIB.
    if (colours == SIZE_MAX || (colours && knownExtent(info->bmiColors) < colours * sizeof(RGBQUAD))) return nullptr;
    // Rows are padded to 4 bytes. Width 3 at 24 bits is 72 bits, rounded up to 96 bits, or 12
    // bytes.
    size_t stride = (static_cast<size_t>(h.biWidth > 0 ? h.biWidth : 0) * h.biBitCount + 31) / 32 * 4;
    // A negative height (top-down DIB) still gives a positive row count.
    size_t rows = static_cast<size_t>(h.biHeight < 0 ? -static_cast<int64_t>(h.biHeight) : h.biHeight);
    // The pixel data passed on is cut to the smaller of the known size of bits and the size the
    // header implies.
    return decodeDib(h, info->bmiColors, colours, static_cast<const BYTE*>(bits), std::min(knownExtent(bits), stride * rows));
}

}  // namespace

}  // namespace framework::gdi

using namespace framework::gdi;
using framework::Raster;

namespace paint {

int FillRect(HDC hdc, const RECT* r, HBRUSH brush) {
    std::lock_guard<std::recursive_mutex> hold(lock());
    Dc* d = dc(hdc);
    COLORREF c = 0;
    if (!d || !r) return 0;
    // A brush that exists but has no solid colour draws nothing and still reports success. A
    // handle that is not an object gives 0.
    if (!brushColour(brush, &c)) return object(brush) ? 1 : 0;
    fillSurface(*d, toSurface(*d, *r), toRaster(c));
    return 1;
}

int FrameRect(HDC hdc, const RECT* r, HBRUSH brush) {
    std::lock_guard<std::recursive_mutex> hold(lock());
    Dc* d = dc(hdc);
    COLORREF c = 0;
    if (!d || !r) return 0;
    if (!brushColour(brush, &c)) return object(brush) ? 1 : 0;
    RECT s = toSurface(*d, *r);
    // An empty rectangle draws nothing but still succeeds.
    if (s.right <= s.left || s.bottom <= s.top) return 1;
    uint32_t rgb = toRaster(c);
    // Four one-pixel strips along the inside of the edges; the right and bottom edges are
    // exclusive.
    fillSurface(*d, RECT{s.left, s.top, s.right, s.top + 1}, rgb);
    fillSurface(*d, RECT{s.left, s.bottom - 1, s.right, s.bottom}, rgb);
    fillSurface(*d, RECT{s.left, s.top, s.left + 1, s.bottom}, rgb);
    fillSurface(*d, RECT{s.right - 1, s.top, s.right, s.bottom}, rgb);
    return 1;
}

BOOL InvertRect(HDC hdc, const RECT* r) {
    std::lock_guard<std::recursive_mutex> hold(lock());
    Dc* d = dc(hdc);
    if (!d || !r) return FALSE;
    RECT s = intersect(toSurface(*d, *r), d->s.clip);
    for (LONG y = s.top; y < s.bottom; ++y)
        for (LONG x = s.left; x < s.right; ++x) d->surface->set(x, y, ~d->surface->pixel(x, y) & 0xFFFFFF);
    return TRUE;
}

COLORREF SetPixel(HDC hdc, int x, int y, COLORREF c) {
    std::lock_guard<std::recursive_mutex> hold(lock());
    Dc* d = dc(hdc);
    if (!d) return CLR_INVALID;
    LONG sx = d->sx(x), sy = d->sy(y);
    // Pixels outside the clip are not set, and the call returns CLR_INVALID.
    if (sx < d->s.clip.left || sy < d->s.clip.top || sx >= d->s.clip.right || sy >= d->s.clip.bottom) return CLR_INVALID;
    d->surface->set(sx, sy, toRaster(c & 0xFFFFFF));
    return c & 0xFFFFFF;
}

COLORREF GetPixel(HDC hdc, int x, int y) {
    std::lock_guard<std::recursive_mutex> hold(lock());
    Dc* d = dc(hdc);
    if (!d) return CLR_INVALID;
    LONG sx = d->sx(x), sy = d->sy(y);
    // Reading checks the bounds rather than the clip, so pixels clipped away from drawing can
    // still be read.
    if (sx < d->bounds.left || sy < d->bounds.top || sx >= d->bounds.right || sy >= d->bounds.bottom) return CLR_INVALID;
    return toColorref(d->surface->pixel(sx, sy));
}

BOOL MoveToEx(HDC hdc, int x, int y, POINT* old) {
    std::lock_guard<std::recursive_mutex> hold(lock());
    Dc* d = dc(hdc);
    if (!d) return FALSE;
    if (old) *old = d->s.cur;
    d->s.cur = POINT{x, y};
    return TRUE;
}

BOOL LineTo(HDC hdc, int x, int y) {
    std::lock_guard<std::recursive_mutex> hold(lock());
    Dc* d = dc(hdc);
    if (!d) return FALSE;
    // The line runs from the current position in surface coordinates. The position is kept in
    // logical coordinates.
    line(*d, penOf(*d), d->sx(d->s.cur.x), d->sy(d->s.cur.y), d->sx(x), d->sy(y));
    d->s.cur = POINT{x, y};
    return TRUE;
}

BOOL Polyline(HDC hdc, const POINT* pts, int n) {
    std::lock_guard<std::recursive_mutex> hold(lock());
    Dc* d = dc(hdc);
    if (!d || !pts || n < 2) return FALSE;
    PenInk ink = penOf(*d);
    // Unlike LineTo, the current position is not moved.
    for (int i = 1; i < n; ++i) line(*d, ink, d->sx(pts[i - 1].x), d->sy(pts[i - 1].y), d->sx(pts[i].x), d->sy(pts[i].y));
    return TRUE;
}

BOOL Rectangle(HDC hdc, int left, int top, int right, int bottom) {
    std::lock_guard<std::recursive_mutex> hold(lock());
    Dc* d = dc(hdc);
    if (!d) return FALSE;
    if (right < left) std::swap(left, right);
    if (bottom < top) std::swap(top, bottom);
    PenInk ink = penOf(*d);
    COLORREF c = 0;
    // Edges are exclusive: (0,0,10,5) covers columns 0 to 9 and rows 0 to 4.
    RECT s{d->sx(left), d->sy(top), d->sx(right), d->sy(bottom)};
    if (brushColour(d->s.brush, &c)) {
        // With a visible pen, the brush fills only inside the one-pixel border.
        RECT inner = ink.draws ? RECT{s.left + 1, s.top + 1, s.right - 1, s.bottom - 1} : s;
        fillSurface(*d, inner, toRaster(c));
    }
    if (ink.draws && s.right > s.left && s.bottom > s.top) {
        // Each side stops before its last point, and the next side starts there, so every corner
        // is drawn exactly once.
        line(*d, ink, s.left, s.top, s.right - 1, s.top);
        line(*d, ink, s.right - 1, s.top, s.right - 1, s.bottom - 1);
        line(*d, ink, s.right - 1, s.bottom - 1, s.left, s.bottom - 1);
        line(*d, ink, s.left, s.bottom - 1, s.left, s.top);
    }
    return TRUE;
}

BOOL Ellipse(HDC hdc, int left, int top, int right, int bottom) {
    std::lock_guard<std::recursive_mutex> hold(lock());
    Dc* d = dc(hdc);
    if (!d) return FALSE;
    if (right < left) std::swap(left, right);
    if (bottom < top) std::swap(top, bottom);
    double cx = (left + right) / 2.0, cy = (top + bottom) / 2.0, rx = (right - left) / 2.0, ry = (bottom - top) / 2.0;
    // A zero-width or zero-height box draws nothing but succeeds.
    if (rx <= 0 || ry <= 0) return TRUE;
    auto inside = [&](int x, int y) {
        // A pixel is inside when its centre lies in the ellipse.
        double u = (x + 0.5 - cx) / rx, v = (y + 0.5 - cy) / ry;
        return u * u + v * v <= 1.0;
    };
    PenInk ink = penOf(*d);
    COLORREF c = 0;
    bool fill = brushColour(d->s.brush, &c);
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x) {
            if (!inside(x, y)) continue;
            // Rim pixels are inside pixels with a 4-neighbour outside. They take the pen one pixel
            // wide, whatever the pen's width, or the brush when the pen draws nothing.
            bool rim = !inside(x - 1, y) || !inside(x + 1, y) || !inside(x, y - 1) || !inside(x, y + 1);
            if (rim && ink.draws) penPixel(*d, d->sx(x), d->sy(y), ink.rgb);
            else if (fill) plot(*d, d->sx(x), d->sy(y), toRaster(c));
        }
    return TRUE;
}

BOOL Polygon(HDC hdc, const POINT* pts, int n) {
    std::lock_guard<std::recursive_mutex> hold(lock());
    Dc* d = dc(hdc);
    if (!d || !pts || n < 2) return FALSE;
    COLORREF c = 0;
    // Filling needs at least 3 points and a brush with a colour. The outline below is drawn even
    // with just 2 points.
    if (n >= 3 && brushColour(d->s.brush, &c)) {
        // Scan lines through pixel centres, the alternate (even-odd) rule.
        LONG minY = pts[0].y, maxY = pts[0].y;
        for (int i = 1; i < n; ++i) {
            minY = std::min(minY, pts[i].y);
            maxY = std::max(maxY, pts[i].y);
        }
        std::vector<double> xs;
        // Each row is cut through its pixel centre, y + 0.5, and crossings are paired in sorted
        // order, which gives the even-odd rule.
        for (LONG y = minY; y < maxY; ++y) {
            double cy = y + 0.5;
            xs.clear();
            for (int i = 0; i < n; ++i) {
                const POINT& a = pts[i];
                const POINT& b = pts[(i + 1) % n];
                // An edge counts only when its ends lie on opposite sides of the centre line.
                // Horizontal edges are skipped, and a vertex shared by two edges is not counted
                // twice.
                if ((a.y <= cy) == (b.y <= cy)) continue;
                xs.push_back(a.x + (cy - a.y) * (b.x - a.x) / static_cast<double>(b.y - a.y));
            }
            std::sort(xs.begin(), xs.end());
            for (size_t k = 0; k + 1 < xs.size(); k += 2) {
                // A span covers the pixels whose centres fall between the crossings. Crossings at
                // 2.0 and 6.0 give pixels 2 to 5.
                LONG from = static_cast<LONG>(std::ceil(xs[k] - 0.5)), to = static_cast<LONG>(std::ceil(xs[k + 1] - 0.5));
                fillSurface(*d, RECT{d->sx(from), d->sy(y), d->sx(to), d->sy(y) + 1}, toRaster(c));
            }
        }
    }
    PenInk ink = penOf(*d);
    for (int i = 0; i < n; ++i) {
        const POINT& a = pts[i];
        const POINT& b = pts[(i + 1) % n];
        // The last edge joins the last point back to the first, closing the outline.
        line(*d, ink, d->sx(a.x), d->sy(a.y), d->sx(b.x), d->sy(b.y));
    }
    return TRUE;
}

BOOL PatBlt(HDC hdc, int x, int y, int w, int h, DWORD rop) {
    std::lock_guard<std::recursive_mutex> hold(lock());
    Dc* d = dc(hdc);
    // Only operations that do not read a source are accepted here.
    if (!d || usesSource(rop)) return FALSE;
    bool mx = false, my = false;
    normalise(x, w, mx);
    normalise(y, h, my);
    unsigned code = (rop >> 16) & 0xFF;
    uint32_t pat = patternOf(*d);
    RECT s = intersect(RECT{d->sx(x), d->sy(y), d->sx(x + w), d->sy(y + h)}, d->s.clip);
    for (LONG py = s.top; py < s.bottom; ++py)
        for (LONG px = s.left; px < s.right; ++px) d->surface->set(px, py, rop3(code, pat, 0, d->surface->pixel(px, py)));
    return TRUE;
}

BOOL StretchBlt(HDC hdc, int x, int y, int w, int h, HDC src, int xs, int ys, int ws, int hs, DWORD rop) {
    std::lock_guard<std::recursive_mutex> hold(lock());
    Dc* d = dc(hdc);
    if (!d) return FALSE;
    // An operation without a source goes to PatBlt, which takes the recursive mutex again.
    if (!usesSource(rop)) return PatBlt(hdc, x, y, w, h, rop);
    Dc* s = dc(src);
    if (!s) return FALSE;
    bool mx = false, my = false;
    // Destination and source flips toggle the same flags, so a negative width on both sides
    // cancels out and the image is not mirrored.
    normalise(x, w, mx);
    normalise(y, h, my);
    normalise(xs, ws, mx);
    normalise(ys, hs, my);
    // A zero extent draws nothing but reports success. Sources over 16384 pixels on a side are
    // skipped the same way.
    if (w == 0 || h == 0 || ws == 0 || hs == 0 || ws > 16384 || hs > 16384) return TRUE;
    // A monochrome source is turned into the destination's text and background colours, except
    // when the destination is also a monochrome memory DC.
    Block b = readBlock(*s, xs, ys, ws, hs, isMono(*s) && !(d->kind == Dc::Kind::Memory && isMono(*d)), *d);
    stretchBlock(*d, x, y, w, h, b, mx, my, rop);
    return TRUE;
}

BOOL BitBlt(HDC hdc, int x, int y, int w, int h, HDC src, int xs, int ys, DWORD rop) {
    return StretchBlt(hdc, x, y, w, h, src, xs, ys, w, h, rop);
}

int StretchDIBits(HDC hdc, int xDest, int yDest, int wDest, int hDest, int xSrc, int ySrc, int wSrc, int hSrc,
                  const void* bits, const BITMAPINFO* info, UINT usage, DWORD rop) {
    std::lock_guard<std::recursive_mutex> hold(lock());
    Dc* d = dc(hdc);
    auto pixels = d ? decodeForDevice(bits, info, usage) : nullptr;
    if (!pixels) return 0;
    // A bottom-up DIB counts its source rows from the bottom.
    int top = info->bmiHeader.biHeight > 0 ? pixels->height() - ySrc - hSrc : ySrc;
    DibSource source(pixels);
    bool mx = false, my = false;
    normalise(xDest, wDest, mx);
    normalise(yDest, hDest, my);
    normalise(xSrc, wSrc, mx);
    // The source height is not normalised, so a zero or negative source height draws nothing and
    // returns 0.
    if (wDest == 0 || hDest == 0 || wSrc == 0 || hSrc <= 0 || wSrc > 16384 || hSrc > 16384) return 0;
    Block b = readBlock(source.dc, xSrc, top, wSrc, hSrc, false, *d);
    stretchBlock(*d, xDest, yDest, wDest, hDest, b, mx, my, rop);
    // Returns the number of source rows drawn.
    return hSrc;
}

int SetDIBitsToDevice(HDC hdc, int xDest, int yDest, DWORD w, DWORD h, int xSrc, int ySrc, UINT, UINT lines,
                      const void* bits, const BITMAPINFO* info, UINT usage) {
    // Unsigned sizes above 16384 are refused before they are cast to int.
    if (w > 16384 || h > 16384) return 0;
    int drawn = StretchDIBits(hdc, xDest, yDest, static_cast<int>(w), static_cast<int>(h), xSrc, ySrc, static_cast<int>(w),
                              static_cast<int>(h), bits, info, usage, SRCCOPY);
    // Returns the smaller of lines and h when something was drawn, otherwise 0.
    return drawn ? static_cast<int>(std::min<UINT>(lines, h)) : 0;
}

BOOL DrawEdge(HDC hdc, RECT* r, UINT edge, UINT flags) {
    std::lock_guard<std::recursive_mutex> hold(lock());
    Dc* d = dc(hdc);
    if (!d || !r) return FALSE;
    RECT s = toSurface(*d, *r);
    // Draws one ring on the sides named in flags, then moves those sides inward by one pixel, so
    // the inner ring lies inside the outer one.
    auto ring = [&](uint32_t topLeft, uint32_t bottomRight) {
        if (flags & BF_TOP) fillSurface(*d, RECT{s.left, s.top, s.right, s.top + 1}, topLeft);
        if (flags & BF_LEFT) fillSurface(*d, RECT{s.left, s.top, s.left + 1, s.bottom}, topLeft);
        if (flags & BF_BOTTOM) fillSurface(*d, RECT{s.left, s.bottom - 1, s.right, s.bottom}, bottomRight);
        if (flags & BF_RIGHT) fillSurface(*d, RECT{s.right - 1, s.top, s.right, s.bottom}, bottomRight);
        if (flags & BF_TOP) ++s.top;
        if (flags & BF_LEFT) ++s.left;
        if (flags & BF_BOTTOM) --s.bottom;
        if (flags & BF_RIGHT) --s.right;
    };
    uint32_t light = toRaster(GetSysColor(COLOR_3DLIGHT)), high = toRaster(GetSysColor(COLOR_BTNHIGHLIGHT));
    uint32_t shadow = toRaster(GetSysColor(COLOR_BTNSHADOW)), dark = toRaster(GetSysColor(COLOR_3DDKSHADOW));
    // Raised and sunken are tried in that order, so when both outer bits are given the raised ring
    // is drawn.
    if (edge & BDR_RAISEDOUTER) ring(light, dark);
    else if (edge & BDR_SUNKENOUTER) ring(shadow, high);
    if (edge & BDR_RAISEDINNER) ring(high, shadow);
    else if (edge & BDR_SUNKENINNER) ring(dark, light);
    // BF_ADJUST hands back the shrunk rectangle in logical coordinates, by removing the surface
    // position of logical (0,0).
    if (flags & BF_ADJUST) *r = RECT{s.left - d->sx(0), s.top - d->sy(0), s.right - d->sx(0), s.bottom - d->sy(0)};
    return TRUE;
}

BOOL DrawFocusRect(HDC hdc, const RECT* r) {
    std::lock_guard<std::recursive_mutex> hold(lock());
    Dc* d = dc(hdc);
    if (!d || !r) return FALSE;
    RECT s = toSurface(*d, *r);
    auto flip = [&](LONG x, LONG y) {
        if (x < d->s.clip.left || y < d->s.clip.top || x >= d->s.clip.right || y >= d->s.clip.bottom) return;
        d->surface->set(x, y, ~d->surface->pixel(x, y) & 0xFFFFFF);
    };
    // Every other pixel of the top and bottom rows is inverted, so drawing the same rectangle
    // again restores the pixels.
    for (LONG x = s.left; x < s.right; x += 2) {
        flip(x, s.top);
        flip(x, s.bottom - 1);
    }
    // The sides start two rows down and stop above the bottom row, so corner pixels are not
    // inverted twice.
    for (LONG y = s.top + 2; y < s.bottom - 1; y += 2) {
        flip(s.left, y);
        flip(s.right - 1, y);
    }
    return TRUE;
}

}  // namespace paint
