// Graphics objects: the handle table, pens, brushes, fonts, regions and DIB
// sections, and the region algebra.
#include <algorithm>
#include <cstring>

#include "platform/base/lasterror.h"
#include "platform/gdi/dc.h"

namespace gdi {

// The mutex is allocated once and never destroyed, so code run during program exit can still lock
// it. It is recursive because holders such as GetStockObject call add, which locks it again.
std::recursive_mutex& lock() {
    static std::recursive_mutex* m = new std::recursive_mutex;
    return *m;
}

namespace {

// objects maps each live handle to its object. stock maps a stock index to the handle
// GetStockObject made for it, and those handles are also in objects. next is the handle the next
// add hands out.
struct Table {
    std::map<HGDIOBJ, Object> objects;
    std::map<int, HGDIOBJ> stock;
    HGDIOBJ next = 0x10000;
};
Table& table() {
    static Table* t = new Table;
    return *t;
}

// Each call takes next and increments it, so handles rise from 0x10000 and this code never hands
// the same value out twice.
HGDIOBJ add(Object o) {
    std::lock_guard<std::recursive_mutex> hold(lock());
    HGDIOBJ h = table().next++;
    table().objects.emplace(h, std::move(o));
    return h;
}

// A linear search over the stock handles. Callers hold lock(), as DeleteObject does.
bool isStock(HGDIOBJ h) {
    for (const auto& [i, s] : table().stock)
        if (s == h) return true;
    return false;
}

}  // namespace

// Null for an unknown or deleted handle. Map nodes do not move, so the pointer stays valid until
// the handle is erased. The lock is dropped on return, though, so code using the pointer while
// other threads run holds lock() itself, as CombineRgn does.
Object* object(HGDIOBJ h) {
    std::lock_guard<std::recursive_mutex> hold(lock());
    auto it = table().objects.find(h);
    return it == table().objects.end() ? nullptr : &it->second;
}

engdraw::ColourFormat Dib::format() const {
    engdraw::ColourFormat f;
    f.bpp = bpp;
    f.rgbOrder = false;
    f.palette = palette;
    return f;
}

// The copy is always top-down. For a bottom-up source, row y of the copy takes row cy-1-y: with cy
// = 4, copy row 0 is source row 3.
std::shared_ptr<Dib> Dib::snapshot() const {
    auto d = std::make_shared<Dib>(*this);
    d->bottomUp = false;
    if (bottomUp)
        for (LONG y = 0; y < cy; ++y)
            std::memcpy(d->bits.data() + static_cast<size_t>(y) * stride,
                        bits.data() + static_cast<size_t>(cy - 1 - y) * stride, static_cast<size_t>(stride));
    return d;
}

// Zero marks a depth with no engine format; dibHeaderFrom refuses those depths.
ULONG engineFormat(int bpp) {
    switch (bpp) {
    case 1: return BMF_1BPP;
    case 4: return BMF_4BPP;
    case 8: return BMF_8BPP;
    case 16: return BMF_16BPP;
    case 24: return BMF_24BPP;
    case 32: return BMF_32BPP;
    default: return 0;
    }
}

// Builds a Dib with its size, depth, stride and palette but no bits. Returns null for a missing
// header, compression other than BI_RGB, an unsupported depth, a width outside 1..65535, or a
// height of 0 or beyond ±65535.
std::shared_ptr<Dib> dibHeaderFrom(const BITMAPINFO* pbmi) {
    if (!pbmi) return nullptr;
    const BITMAPINFOHEADER& h = pbmi->bmiHeader;
    int bpp = h.biBitCount;
    if (h.biSize < sizeof(BITMAPINFOHEADER) || h.biCompression != BI_RGB || engineFormat(bpp) == 0) return nullptr;
    if (h.biWidth <= 0 || h.biHeight == 0 || h.biWidth > 65535 || h.biHeight > 65535 || h.biHeight < -65535) return nullptr;
    auto d = std::make_shared<Dib>();
    d->cx = h.biWidth;
    d->cy = h.biHeight < 0 ? -h.biHeight : h.biHeight;
    d->bpp = bpp;
    // Rows are padded to 4 bytes: cx = 10 at 24 bpp gives (240 + 31) / 32 = 8 words, a stride of
    // 32 bytes. The 64-bit product keeps cx * bpp from overflowing.
    d->stride = static_cast<LONG>(((static_cast<uint64_t>(d->cx) * bpp + 31) / 32) * 4);
    if (bpp <= 8) {
        // The table length is biClrUsed capped at 2^bpp, or 2^bpp when biClrUsed is 0. At 8 bpp
        // with biClrUsed 300, 256 entries are read.
        size_t n = h.biClrUsed ? std::min<size_t>(h.biClrUsed, size_t{1} << bpp) : (size_t{1} << bpp);
        const BYTE* q = reinterpret_cast<const BYTE*>(pbmi) + h.biSize;
        // Table entries are stored blue, green, red, reserved; each is packed with red in the low
        // byte and blue in bits 16 to 23.
        for (size_t i = 0; i < n; ++i) d->palette.push_back(q[4 * i + 2] | (q[4 * i + 1] << 8) | (ULONG(q[4 * i]) << 16));
    }
    return d;
}

// With null bits, every byte starts as 0xFF. Top-down bits are copied as they are, or only
// referred to when referToBits is set. Bottom-up bits are copied with their rows turned over, so
// the stored bits are top-down in each copying case.
std::shared_ptr<Dib> dibFrom(const BITMAPINFO* pbmi, const void* bits, bool referToBits) {
    auto d = dibHeaderFrom(pbmi);
    if (!d) return nullptr;
    const BITMAPINFOHEADER& h = pbmi->bmiHeader;
    const size_t size = static_cast<size_t>(d->stride) * static_cast<size_t>(d->cy);
    const BYTE* src = static_cast<const BYTE*>(bits);
    if (!src) {
        d->bits.assign(size, 0xFF);
    } else if (h.biHeight < 0 && referToBits) {
        // The Dib keeps only the caller's pointer, so those bits must stay valid for as long as
        // the Dib is used.
        d->callerBits = src;
    } else if (h.biHeight < 0) {
        d->bits.assign(src, src + size);
    } else {
        // Bottom row first in the caller's bits: turned over as they are copied.
        d->bits.reserve(size);
        // With cy = 3, the caller's rows 2, 1 and 0 are appended in that order.
        for (LONG y = d->cy - 1; y >= 0; --y) {
            const BYTE* row = src + static_cast<size_t>(y) * static_cast<size_t>(d->stride);
            d->bits.insert(d->bits.end(), row, row + d->stride);
        }
    }
    return d;
}

// ---- Region algebra ---------------------------------------------------------------
std::vector<RECTL> combineRects(const std::vector<RECTL>& a, const std::vector<RECTL>& b, int mode) {
    // RGN_COPY returns a unchanged, without splitting it into bands.
    if (mode == RGN_COPY) return a;
    // The distinct top and bottom edges of all rectangles; each consecutive pair bounds a band in
    // which no rectangle starts or ends.
    std::vector<LONG> ys;
    for (const auto* v : {&a, &b})
        for (const RECTL& r : *v) {
            ys.push_back(r.top);
            ys.push_back(r.bottom);
        }
    std::sort(ys.begin(), ys.end());
    ys.erase(std::unique(ys.begin(), ys.end()), ys.end());
    auto inside = [](const std::vector<RECTL>& v, LONG x, LONG y) {
        for (const RECTL& r : v)
            if (x >= r.left && x < r.right && y >= r.top && y < r.bottom) return true;
        return false;
    };
    std::vector<RECTL> out;
    // Edges of the rectangles crossing a band cut it into cells that no edge crosses, so one
    // corner decides each cell. For a={0,0,10,10}, b={5,5,15,15} and RGN_OR, the bands are 0–5,
    // 5–10 and 10–15. The middle band's three cells are all inside and join into {0,5,15,10},
    // giving three rectangles.
    for (size_t i = 0; i + 1 < ys.size(); ++i) {
        LONG y0 = ys[i], y1 = ys[i + 1];
        std::vector<LONG> xs;
        for (const auto* v : {&a, &b})
            for (const RECTL& r : *v)
                if (r.top < y1 && r.bottom > y0) {
                    xs.push_back(r.left);
                    xs.push_back(r.right);
                }
        std::sort(xs.begin(), xs.end());
        xs.erase(std::unique(xs.begin(), xs.end()), xs.end());
        for (size_t j = 0; j + 1 < xs.size(); ++j) {
            LONG x0 = xs[j], x1 = xs[j + 1];
            bool ia = inside(a, x0, y0), ib = inside(b, x0, y0);
            // The last case, reached by RGN_DIFF, keeps what lies in a and not in b.
            bool in = mode == RGN_AND ? (ia && ib) : mode == RGN_OR ? (ia || ib) : mode == RGN_XOR ? (ia != ib) : (ia && !ib);
            if (!in) continue;
            // Cells come left to right, so a cell touching the previous one in the same band
            // widens it instead of starting a rectangle.
            if (!out.empty() && out.back().top == y0 && out.back().right == x0) out.back().right = x1;
            else out.push_back({x0, y0, x1, y1});
        }
    }
    // Join bands whose rectangles line up.
    std::vector<RECTL> merged;
    // A rectangle with the same left and right as an earlier one whose bottom is its top is folded
    // into that one. In the example above, no pair lines up, so all three rectangles stay.
    for (const RECTL& r : out) {
        bool joined = false;
        for (RECTL& m : merged)
            if (m.left == r.left && m.right == r.right && m.bottom == r.top) {
                m.bottom = r.bottom;
                joined = true;
                break;
            }
        if (!joined) merged.push_back(r);
    }
    return merged;
}

}  // namespace gdi

using namespace gdi;

// Style bits outside PS_STYLE_MASK are dropped, a negative width becomes 0, and the colour keeps
// only its low 24 bits.
HPEN gdi::CreatePen(int style, int width, COLORREF colour) {
    PenObj p;
    p.style = static_cast<DWORD>(style) & PS_STYLE_MASK;
    p.width = width < 0 ? 0 : width;
    p.colour = colour & 0xFFFFFF;
    // Wide pens are geometric with round ends and joins.
    if (p.width > 1 && p.style != PS_NULL) {
        p.geometric = true;
        p.style = PS_SOLID | PS_GEOMETRIC;
    }
    return add(p);
}

// The width is kept only for PS_GEOMETRIC pens; cosmetic pens get 1. Brush styles other than
// solid, hatched, null and DIB pattern fail with ERROR_INVALID_PARAMETER.
HPEN gdi::ExtCreatePen(DWORD style, DWORD width, const LOGBRUSH* plb, DWORD cStyle, const DWORD* pstyle) {
    if (!plb) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    PenObj p;
    p.style = style;
    p.geometric = (style & PS_GEOMETRIC) != 0;
    p.width = p.geometric ? width : 1;
    p.brushStyle = plb->lbStyle;
    p.colour = plb->lbColor & 0xFFFFFF;
    p.hatch = static_cast<ULONG>(plb->lbHatch);
    if (p.brushStyle == BS_DIBPATTERNPT) {
        // lbHatch holds the packed DIB of the pattern.
        auto* bmi = reinterpret_cast<const BITMAPINFO*>(plb->lbHatch);
        if (!bmi) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return 0;
        }
        const BITMAPINFOHEADER& h = bmi->bmiHeader;
        // The bits follow the header and a colour table of biClrUsed entries, or 2^biBitCount when
        // it is 0. Depths above 8 have no table.
        size_t colours = h.biBitCount <= 8 ? (h.biClrUsed ? h.biClrUsed : (size_t{1} << h.biBitCount)) : 0;
        p.dib = dibFrom(bmi, reinterpret_cast<const BYTE*>(bmi) + h.biSize + 4 * colours);
        if (!p.dib) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return 0;
        }
        // The pattern now lives in p.dib, so the hatch field no longer carries the pointer.
        p.hatch = 0;
    } else if (p.brushStyle != BS_SOLID && p.brushStyle != BS_HATCHED && p.brushStyle != BS_NULL) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // A user style takes 1 to 16 dash lengths, which are copied.
    if ((style & PS_STYLE_MASK) == PS_USERSTYLE) {
        if (!pstyle || cStyle == 0 || cStyle > 16) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return 0;
        }
        p.userStyle.assign(pstyle, pstyle + cStyle);
    }
    return add(p);
}

HBRUSH gdi::CreateSolidBrush(COLORREF colour) { return add(BrushObj{BS_SOLID, colour & 0xFFFFFF, 0, nullptr}); }

HBRUSH gdi::CreateHatchBrush(int hatch, COLORREF colour) {
    // Valid hatch indices run from 0 up to, but not including, HS_DDI_MAX.
    if (hatch < 0 || hatch >= static_cast<int>(HS_DDI_MAX)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    return add(BrushObj{BS_HATCHED, colour & 0xFFFFFF, static_cast<ULONG>(hatch), nullptr});
}

// The bits are found as in ExtCreatePen: after the header and its colour table. The second
// argument is not used.
HBRUSH gdi::CreateDIBPatternBrushPt(const void* packedDib, UINT) {
    auto* bmi = static_cast<const BITMAPINFO*>(packedDib);
    if (!bmi) return 0;
    const BITMAPINFOHEADER& h = bmi->bmiHeader;
    size_t colours = h.biBitCount <= 8 ? (h.biClrUsed ? h.biClrUsed : (size_t{1} << h.biBitCount)) : 0;
    const BYTE* bits = static_cast<const BYTE*>(packedDib) + h.biSize + 4 * colours;
    auto d = dibFrom(bmi, bits);
    if (!d) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    return add(BrushObj{BS_DIBPATTERNPT, 0, 0, d});
}

HFONT gdi::CreateFontIndirectW(const LOGFONTW* plf) {
    if (!plf) return 0;
    return add(FontObj{*plf});
}

HRGN gdi::CreateRectRgn(int left, int top, int right, int bottom) {
    RECTL r = engdraw::ordered(RECTL{left, top, right, bottom});
    RegionObj o;
    // An empty rectangle gives a region with no rectangles, which CombineRgn reports as
    // NULLREGION.
    if (!engdraw::isEmpty(r)) o.rects.push_back(r);
    return add(o);
}

// src2 is not looked up for RGN_COPY. mode must lie in RGN_AND..RGN_COPY, whose values run 1 to 5.
// dst may be a source, since the new list is built before it replaces d->rects.
int gdi::CombineRgn(HRGN dst, HRGN src1, HRGN src2, int mode) {
    std::lock_guard<std::recursive_mutex> hold(lock());
    auto* d = objectAs<RegionObj>(dst);
    auto* a = objectAs<RegionObj>(src1);
    auto* b = mode == RGN_COPY ? a : objectAs<RegionObj>(src2);
    if (!d || !a || !b || mode < RGN_AND || mode > RGN_COPY) return ERROR_REGION;
    d->rects = combineRects(a->rects, b->rects, mode);
    return d->rects.empty() ? NULLREGION : d->rects.size() == 1 ? SIMPLEREGION : COMPLEXREGION;
}

// The bits start with every byte 0xFF. *ppvBits points into the vector's storage, which stays in
// place as long as the vector is not resized.
HBITMAP gdi::CreateDIBSection(HDC, const BITMAPINFO* pbmi, UINT, void** ppvBits, HANDLE, DWORD) {
    auto d = dibFrom(pbmi, nullptr);
    if (!d) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // The application writes its rows in the DIB's own order; bottom-up
    // sections are read turned over when they are used.
    d->bottomUp = pbmi->bmiHeader.biHeight > 0;
    if (ppvBits) *ppvBits = d->bits.data();
    return add(BitmapObj{d});
}

// A stock object is made on its first request and cached, so later calls return the same handle.
// An unknown index gives 0 and is not cached. Creating one calls add under the lock already held.
HGDIOBJ gdi::GetStockObject(int index) {
    std::lock_guard<std::recursive_mutex> hold(lock());
    auto it = table().stock.find(index);
    if (it != table().stock.end()) return it->second;
    HGDIOBJ h = 0;
    switch (index) {
    case WHITE_BRUSH: h = CreateSolidBrush(0xFFFFFF); break;
    case LTGRAY_BRUSH: h = CreateSolidBrush(0xC0C0C0); break;
    case GRAY_BRUSH: h = CreateSolidBrush(0x808080); break;
    case DKGRAY_BRUSH: h = CreateSolidBrush(0x404040); break;
    case BLACK_BRUSH: h = CreateSolidBrush(0); break;
    case NULL_BRUSH: h = add(BrushObj{BS_NULL, 0, 0, nullptr}); break;
    case WHITE_PEN: h = CreatePen(PS_SOLID, 0, 0xFFFFFF); break;
    case BLACK_PEN: h = CreatePen(PS_SOLID, 0, 0); break;
    case NULL_PEN: h = CreatePen(PS_NULL, 0, 0); break;
    case SYSTEM_FONT:
    case DEVICE_DEFAULT_FONT: {
        LOGFONTW lf{};
        std::u16string name = u"Arial";
        std::copy(name.begin(), name.end(), lf.lfFaceName);
        lf.lfWeight = 400;
        h = CreateFontIndirectW(&lf);
        break;
    }
    default: return 0;
    }
    table().stock[index] = h;
    return h;
}

BOOL gdi::DeleteObject(HGDIOBJ obj) {
    std::lock_guard<std::recursive_mutex> hold(lock());
    // Stock handles report success but stay in the table, so GetStockObject's cache keeps working.
    if (isStock(obj)) return TRUE;
    return table().objects.erase(obj) ? TRUE : FALSE;
}

size_t gdi::gdiObjectCount() {
    std::lock_guard<std::recursive_mutex> hold(lock());
    // Stock objects live in objects too, so they are subtracted to count only the objects an
    // application created.
    return table().objects.size() - table().stock.size();
}
