// Graphics objects of window drawing: pens, brushes, fonts, bitmaps and
// palettes, stock objects, selection and deletion.
#include <algorithm>
#include <cstring>
#include <map>

#include "platform/base/lasterror.h"
#include "platform/framework/gdi_internal.h"

namespace framework::gdi {

namespace {

// Handles of created objects count up from this value, and stock objects sit in their own block at
// kStockBase, so the two kinds are told apart by value alone.
constexpr HGDIOBJ kFirstObject = 0x61000000;
constexpr HGDIOBJ kStockBase = 0x61FF0000;
// Bounds the indices GetStockObject accepts; the default bitmap at index 30 lies beyond it and is
// reachable only through defaultBitmap.
constexpr int kStockCount = 20;

// The process's object table: `live` holds created objects by handle and `stock` the fixed objects
// built once by the constructor; object() searches `live` first, then `stock`.
struct Objects {
    std::map<HGDIOBJ, Object> live;
    HGDIOBJ next = kFirstObject;
    std::map<HGDIOBJ, Object> stock;
    Objects() {
        // Each stock object is keyed by kStockBase plus its stock index, e.g. BLACK_BRUSH at
        // kStockBase + BLACK_BRUSH, the same sum GetStockObject returns.
        auto brush = [&](int i, COLORREF c, UINT style = BS_SOLID) { stock[kStockBase + i] = Brush{style, c}; };
        brush(WHITE_BRUSH, 0xFFFFFF);
        brush(LTGRAY_BRUSH, 0xC0C0C0);
        brush(GRAY_BRUSH, 0x808080);
        brush(DKGRAY_BRUSH, 0x404040);
        brush(BLACK_BRUSH, 0);
        // BS_NULL makes brushColour report no colour for this brush.
        brush(NULL_BRUSH, 0, BS_NULL);
        brush(DC_BRUSH, 0xFFFFFF);
        stock[kStockBase + WHITE_PEN] = Pen{PS_SOLID, 1, 0xFFFFFF};
        stock[kStockBase + BLACK_PEN] = Pen{PS_SOLID, 1, 0};
        stock[kStockBase + NULL_PEN] = Pen{PS_NULL, 1, 0};
        stock[kStockBase + DC_PEN] = Pen{PS_SOLID, 1, 0};
        auto font = [&](int i, LONG height, LONG weight, const char* face) {
            Font f;
            f.lf.lfHeight = height;
            f.lf.lfWeight = weight;
            // Copying at most LF_FACESIZE - 1 bytes leaves the last byte as the zero from the
            // value-initialised LOGFONTA, so a cut face name stays terminated.
            std::strncpy(f.lf.lfFaceName, face, LF_FACESIZE - 1);
            stock[kStockBase + i] = f;
        };
        font(OEM_FIXED_FONT, 12, FW_NORMAL, "Courier New");
        font(ANSI_FIXED_FONT, 13, FW_NORMAL, "Courier New");
        font(ANSI_VAR_FONT, 13, FW_NORMAL, "MS Sans Serif");
        font(SYSTEM_FONT, 16, FW_BOLD, "System");
        font(DEVICE_DEFAULT_FONT, 16, FW_BOLD, "System");
        font(SYSTEM_FIXED_FONT, 16, FW_NORMAL, "Courier New");
        font(DEFAULT_GUI_FONT, -11, FW_NORMAL, "MS Shell Dlg");
        stock[kStockBase + DEFAULT_PALETTE] = Palette{};
        // The 1 x 1 bitmap every memory DC starts with.
        stock[kStockBase + 30] = Bitmap{std::make_shared<Raster>(1, 1, 0xFFFFFF), 1};
    }
};

Objects& objects() {
    // A function-local static, so the table and its stock objects are built on first use, before
    // any lookup, and the language makes that construction happen once across threads.
    static Objects o;
    return o;
}

// Handles only grow and are never reused, because `next` is only incremented; holding the lock
// makes the increment and the insertion one step for other threads.
HGDIOBJ add(Object o) {
    std::lock_guard<std::recursive_mutex> hold(lock());
    HGDIOBJ h = objects().next++;
    objects().live.emplace(h, std::move(o));
    return h;
}

}  // namespace

// One recursive mutex guards the object table and the DC records; it is recursive so a function
// holding it can call object(), add() or dc(), which take it again.
std::recursive_mutex& lock() {
    static std::recursive_mutex m;
    return m;
}

// Returns a pointer into a std::map, whose nodes stay put when other keys are added, so it stays
// valid until DeleteObject erases that handle; hold lock() while using it.
Object* object(HGDIOBJ h) {
    std::lock_guard<std::recursive_mutex> hold(lock());
    auto& o = objects();
    if (auto it = o.live.find(h); it != o.live.end()) return &it->second;
    if (auto it = o.stock.find(h); it != o.stock.end()) return &it->second;
    return nullptr;
}

HGDIOBJ addObject(Object o) { return add(std::move(o)); }

// The test is by range only, so a handle in the 64-handle window that has no stock object also
// passes; DeleteObject therefore checks object() as well.
bool isStock(HGDIOBJ h) { return h >= kStockBase && h < kStockBase + 64; }
HBITMAP defaultBitmap() { return kStockBase + 30; }

bool brushColour(HBRUSH h, COLORREF* out) {
    // Small values are read as a system colour index plus one before the table is consulted, e.g.
    // handle 6 gives GetSysColor(5); table handles start at kFirstObject and never fall in this
    // range.
    if (h >= 1 && h <= 31) {
        *out = GetSysColor(static_cast<int>(h) - 1);
        return true;
    }
    Brush* b = objectAs<Brush>(h);
    if (!b || b->style == BS_NULL) return false;
    *out = b->colour;
    return true;
}

size_t colourCountOf(const BITMAPINFOHEADER& h) {
    // Above 8 bits a table is optional: biClrUsed entries, 0 meaning none. At 1, 4 or 8 bits, 0
    // means the full table, e.g. 16 entries at 4 bits; a count beyond what the depth allows gives
    // SIZE_MAX, which callers take as an error.
    if (h.biBitCount > 8) return h.biClrUsed <= 256 ? h.biClrUsed : SIZE_MAX;
    size_t full = size_t{1} << h.biBitCount;
    if (h.biClrUsed == 0) return full;
    return h.biClrUsed <= full ? h.biClrUsed : SIZE_MAX;
}

std::shared_ptr<Raster> decodeDib(const BITMAPINFOHEADER& h, const RGBQUAD* colours, size_t colourCount,
                                  const BYTE* bits, size_t bitsSize) {
    int bpp = h.biBitCount;
    // biSize below 40 rejects headers shorter than BITMAPINFOHEADER.
    if (h.biSize < 40 || h.biCompression != BI_RGB || !bits) return nullptr;
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) return nullptr;
    // Width must be positive; a negative height marks rows stored top-down and a positive one
    // bottom-up, and each side is capped at 16384.
    if (h.biWidth <= 0 || h.biHeight == 0 || h.biWidth > 16384 || h.biHeight > 16384 || h.biHeight < -16384)
        return nullptr;
    size_t w = static_cast<size_t>(h.biWidth);
    size_t rows = static_cast<size_t>(h.biHeight < 0 ? -static_cast<int64_t>(h.biHeight) : h.biHeight);
    if (static_cast<int64_t>(w) * static_cast<int64_t>(rows) > kMaxPixels) return nullptr;
    // Rows are padded to 32 bits: 10 pixels at 24 bits is 240 bits, (240 + 31) / 32 * 4 = 32
    // bytes.
    size_t stride = (w * static_cast<size_t>(bpp) + 31) / 32 * 4;
    // The whole image must lie within bitsSize before any read, so the loops below need no bounds
    // checks of their own.
    if (stride * rows > bitsSize) return nullptr;
    auto r = std::make_shared<Raster>(static_cast<int>(w), static_cast<int>(rows), 0);
    auto colourAt = [&](size_t i) -> uint32_t {
        // An index past the table, or a missing table, reads as black instead of past the array.
        if (i >= colourCount || !colours) return 0;
        const RGBQUAD& q = colours[i];
        return (static_cast<uint32_t>(q.rgbRed) << 16) | (static_cast<uint32_t>(q.rgbGreen) << 8) | q.rgbBlue;
    };
    for (size_t row = 0; row < rows; ++row) {
        const BYTE* src = bits + row * stride;
        // A bottom-up DIB stores its last row first, so source row 0 lands at y = rows - 1.
        size_t y = h.biHeight > 0 ? rows - 1 - row : row;
        uint32_t* out = r->row(static_cast<int>(y));
        for (size_t x = 0; x < w; ++x) {
            switch (bpp) {
            // The most significant bit is the leftmost pixel: x = 0 reads bit 7 of byte 0.
            case 1: out[x] = colourAt((src[x / 8] >> (7 - x % 8)) & 1); break;
            // The high nibble holds the even pixel, the low nibble the odd one.
            case 4: out[x] = colourAt((src[x / 2] >> (x % 2 ? 0 : 4)) & 0xF); break;
            case 8: out[x] = colourAt(src[x]); break;
            case 16: {
                // A little-endian 5-5-5 word whose top bit is ignored; c5 widens 5 bits to 8 by
                // repeating the top bits, e.g. 31 gives 255 and 16 gives 132.
                unsigned v = src[2 * x] | (static_cast<unsigned>(src[2 * x + 1]) << 8);
                auto c5 = [](unsigned c) { return (c << 3) | (c >> 2); };
                out[x] = (c5((v >> 10) & 31) << 16) | (c5((v >> 5) & 31) << 8) | c5(v & 31);
                break;
            }
            // Stored bytes run blue, green, red; at 32 bits the fourth byte is skipped.
            case 24: out[x] = (static_cast<uint32_t>(src[3 * x + 2]) << 16) | (static_cast<uint32_t>(src[3 * x + 1]) << 8) | src[3 * x]; break;
            default: out[x] = (static_cast<uint32_t>(src[4 * x + 2]) << 16) | (static_cast<uint32_t>(src[4 * x + 1]) << 8) | src[4 * x]; break;
            }
        }
    }
    return r;
}

std::shared_ptr<Raster> decodePackedDib(const BYTE* p, size_t size) {
    if (!p || size < 40) return nullptr;
    // The header is read byte by byte as little-endian, so `data` need not be aligned; only the
    // fields decodeDib and colourCountOf read are filled.
    auto u32 = [&](size_t o) { return p[o] | (p[o + 1] << 8) | (p[o + 2] << 16) | (static_cast<uint32_t>(p[o + 3]) << 24); };
    auto u16 = [&](size_t o) { return static_cast<WORD>(p[o] | (p[o + 1] << 8)); };
    BITMAPINFOHEADER h{};
    h.biSize = u32(0);
    h.biWidth = static_cast<LONG>(u32(4));
    h.biHeight = static_cast<LONG>(u32(8));
    h.biPlanes = u16(12);
    h.biBitCount = u16(14);
    h.biCompression = u32(16);
    h.biClrUsed = u32(32);
    // The colour table follows the header at biSize, which may exceed 40 for longer headers, so
    // biSize must fit within `size`.
    if (h.biSize < 40 || h.biSize > size) return nullptr;
    size_t colours = colourCountOf(h);
    // The subtraction cannot wrap since biSize <= size was checked just above.
    if (colours == SIZE_MAX || colours * 4 > size - h.biSize) return nullptr;
    std::vector<RGBQUAD> table(colours);
    for (size_t i = 0; i < colours; ++i) {
        const BYTE* q = p + h.biSize + 4 * i;
        // RGBQUAD fields run blue, green, red, reserved, the same order as the stored bytes.
        table[i] = RGBQUAD{q[0], q[1], q[2], q[3]};
    }
    size_t offset = h.biSize + colours * 4;
    // The bytes left after the table become bitsSize, so decodeDib rejects rows that would run
    // past the end of the data.
    return decodeDib(h, table.data(), colours, p + offset, size - offset);
}

}  // namespace framework::gdi

using namespace framework::gdi;
using framework::Raster;

namespace paint {

HPEN CreatePen(int style, int width, COLORREF colour) {
    // A width below 1 becomes 1, e.g. 0 gives a one-pixel pen; the colour's top byte is cleared.
    return add(Pen{style, std::max(width, 1), colour & 0xFFFFFF});
}

HBRUSH CreateSolidBrush(COLORREF colour) { return add(Brush{BS_SOLID, colour & 0xFFFFFF}); }

// Cached per index, so every call with one index returns the same live handle; the index goes to
// GetSysColor unchecked.
HBRUSH GetSysColorBrush(int index) {
    // One brush per system colour, kept for the process like the platform's.
    static std::map<int, HBRUSH> brushes;
    // The lock also guards the cache map.
    std::lock_guard<std::recursive_mutex> hold(lock());
    auto it = brushes.find(index);
    if (it != brushes.end()) return it->second;
    HBRUSH b = add(Brush{BS_SOLID, GetSysColor(index)});
    brushes[index] = b;
    return b;
}

HFONT CreateFontIndirectA(const LOGFONTA* lf) {
    if (!lf) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    Font f;
    f.lf = *lf;
    // Forces the face name to end within the array whatever the caller left there.
    f.lf.lfFaceName[LF_FACESIZE - 1] = '\0';
    return add(f);
}

HFONT CreateFontA(int height, int width, int escapement, int orientation, int weight, DWORD italic, DWORD underline,
                  DWORD strikeOut, DWORD charSet, DWORD outPrecision, DWORD clipPrecision, DWORD quality,
                  DWORD pitchAndFamily, LPCSTR face) {
    LOGFONTA lf{};
    lf.lfHeight = height;
    lf.lfWidth = width;
    lf.lfEscapement = escapement;
    lf.lfOrientation = orientation;
    lf.lfWeight = weight;
    // Any nonzero flag becomes 1.
    lf.lfItalic = static_cast<BYTE>(italic != 0);
    lf.lfUnderline = static_cast<BYTE>(underline != 0);
    lf.lfStrikeOut = static_cast<BYTE>(strikeOut != 0);
    lf.lfCharSet = static_cast<BYTE>(charSet);
    lf.lfOutPrecision = static_cast<BYTE>(outPrecision);
    lf.lfClipPrecision = static_cast<BYTE>(clipPrecision);
    lf.lfQuality = static_cast<BYTE>(quality);
    lf.lfPitchAndFamily = static_cast<BYTE>(pitchAndFamily);
    // A null face leaves the name empty.
    if (face) std::strncpy(lf.lfFaceName, face, LF_FACESIZE - 1);
    return CreateFontIndirectA(&lf);
}

// The DC is not consulted: the bitmap is always 32 bits and starts black.
HBITMAP CreateCompatibleBitmap(HDC, int width, int height) {
    if (width <= 0 || height <= 0 || width > 16384 || height > 16384 || int64_t{width} * height > kMaxPixels) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    return add(Bitmap{std::make_shared<Raster>(width, height, 0), 32});
}

HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel, const void* bits) {
    if (width <= 0 || height <= 0 || width > 16384 || height > 16384 || int64_t{width} * height > kMaxPixels || planes != 1 ||
        (bitsPerPixel != 1 && bitsPerPixel != 32)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    auto r = std::make_shared<Raster>(width, height, 0);
    if (bits) {
        const BYTE* p = static_cast<const BYTE*>(bits);
        // Device-dependent rows: padded to 2 bytes; 1 is white for a monochrome bitmap.
        size_t stride = bitsPerPixel == 1 ? (static_cast<size_t>(width) + 15) / 16 * 2 : static_cast<size_t>(width) * 4;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const BYTE* row = p + static_cast<size_t>(y) * stride;
                uint32_t c = bitsPerPixel == 1 ? (((row[x / 8] >> (7 - x % 8)) & 1) ? 0xFFFFFF : 0)
                                               : (static_cast<uint32_t>(row[4 * x + 2]) << 16) |
                                                     (static_cast<uint32_t>(row[4 * x + 1]) << 8) | row[4 * x];
                r->set(x, y, c);
            }
    }
    // The depth asked for is kept so GetObjectA and GetDIBits report it, though the raster itself
    // holds 32-bit pixels.
    return add(Bitmap{r, static_cast<int>(bitsPerPixel)});
}

HBITMAP CreateDIBitmap(HDC, const BITMAPINFOHEADER* header, DWORD init, const void* bits, const BITMAPINFO* info,
                       UINT usage) {
    // The bitmap's size comes from `header`; the bits are described by `info`, which may give
    // another size, and only the overlap is copied.
    if (!header || header->biWidth <= 0 || header->biHeight == 0 || header->biWidth > 16384 ||
        header->biHeight > 16384 || header->biHeight < -16384 ||
        int64_t{header->biWidth} * (header->biHeight < 0 ? -int64_t{header->biHeight} : header->biHeight) > kMaxPixels) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    int rows = header->biHeight < 0 ? -header->biHeight : header->biHeight;
    auto r = std::make_shared<Raster>(header->biWidth, rows, 0);
    if (init & CBM_INIT) {
        // Without CBM_INIT the bitmap stays black; with it, info, bits and DIB_RGB_COLORS are all
        // required.
        if (!info || !bits || usage != DIB_RGB_COLORS) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return 0;
        }
        size_t colours = colourCountOf(info->bmiHeader);
        if (colours == SIZE_MAX) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return 0;
        }
        // The rows are bounded by the resource they come from when that is known.
        size_t stride = (static_cast<size_t>(info->bmiHeader.biWidth > 0 ? info->bmiHeader.biWidth : 0) *
                             info->bmiHeader.biBitCount + 31) / 32 * 4;
        size_t rowsIn = static_cast<size_t>(info->bmiHeader.biHeight < 0 ? -static_cast<int64_t>(info->bmiHeader.biHeight)
                                                                         : info->bmiHeader.biHeight);
        // knownExtent gives SIZE_MAX for memory outside registered resources, so the size the
        // header claims is used; inside a resource, rows claimed past its end leave the extent
        // short and decodeDib refuses.
        size_t extent = std::min(knownExtent(bits), stride * rowsIn);
        // The colour table is checked against its resource the same way; outside any resource the
        // check passes.
        if (colours && knownExtent(info->bmiColors) < colours * sizeof(RGBQUAD)) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return 0;
        }
        auto decoded = decodeDib(info->bmiHeader, info->bmiColors, colours, static_cast<const BYTE*>(bits), extent);
        if (!decoded) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return 0;
        }
        // decodeDib already turned bottom-up rows upright, so pixels copy straight across.
        for (int y = 0; y < std::min(rows, decoded->height()); ++y)
            for (int x = 0; x < std::min<int>(header->biWidth, decoded->width()); ++x) r->set(x, y, decoded->pixel(x, y));
    }
    return add(Bitmap{r, 32});
}

// With bits null it fills in the header from the bitmap and returns its height; otherwise it
// copies scan lines out as 24- or 32-bit DIB rows.
int GetDIBits(HDC hdc, HBITMAP bitmap, UINT startScan, UINT lines, void* bits, BITMAPINFO* info, UINT usage) {
    std::lock_guard<std::recursive_mutex> hold(lock());
    Bitmap* b = objectAs<Bitmap>(bitmap);
    if (!dc(hdc) || !b) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    if (!info || usage != DIB_RGB_COLORS || info->bmiHeader.biSize < sizeof(BITMAPINFOHEADER)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    BITMAPINFOHEADER& h = info->bmiHeader;
    Raster& r = *b->pixels;
    auto strideOf = [](int64_t width, int bitsPixel) { return static_cast<size_t>((width * bitsPixel + 31) / 32 * 4); };
    if (!bits) {
        h.biWidth = r.width();
        // The sign of the caller's biHeight is kept, so the reply is top-down or bottom-up as
        // asked.
        h.biHeight = h.biHeight < 0 ? -r.height() : r.height();
        h.biPlanes = 1;
        // A biBitCount of 0 asks for the bitmap's own depth.
        if (h.biBitCount == 0) h.biBitCount = static_cast<WORD>(b->bitsPixel);
        h.biCompression = BI_RGB;
        h.biSizeImage = static_cast<DWORD>(strideOf(r.width(), h.biBitCount) * static_cast<size_t>(r.height()));
        return r.height();
    }
    const int bitsPixel = h.biBitCount;
    if ((bitsPixel != 24 && bitsPixel != 32) || h.biCompression != BI_RGB || h.biWidth <= 0 || h.biWidth > 16384 ||
        h.biHeight == 0 || h.biHeight > 16384 || h.biHeight < -16384) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const bool topDown = h.biHeight < 0;
    const int64_t rows = topDown ? -int64_t{h.biHeight} : int64_t{h.biHeight};
    const size_t stride = strideOf(h.biWidth, bitsPixel);
    // biSizeImage reports the whole image the caller's header describes, not only the lines
    // written.
    h.biSizeImage = static_cast<DWORD>(stride * static_cast<size_t>(rows));
    // The scan lines both the DIB and the bitmap have, from startScan on.
    const int64_t end = std::min({int64_t{startScan} + int64_t{lines}, rows, int64_t{r.height()}});
    if (int64_t{startScan} >= end) return 0;
    const int columns = std::min<int>(h.biWidth, r.width());
    const size_t pixelBytes = static_cast<size_t>(bitsPixel / 8);
    BYTE* out = static_cast<BYTE*>(bits);
    for (int64_t scan = startScan; scan < end; ++scan) {
        // `bits` receives the first requested scan line, so rows are offset from startScan.
        BYTE* row = out + static_cast<size_t>(scan - startScan) * stride;
        // Zeroing covers row padding, the fourth byte of 32-bit pixels and any columns past the
        // bitmap's width.
        std::memset(row, 0, stride);
        // For a bottom-up DIB scan 0 is the bitmap's bottom row.
        const int y = topDown ? static_cast<int>(scan) : r.height() - 1 - static_cast<int>(scan);
        const uint32_t* src = r.row(y);
        for (int x = 0; x < columns; ++x) {
            BYTE* p = row + static_cast<size_t>(x) * pixelBytes;
            p[0] = static_cast<BYTE>(src[x]);        // blue
            p[1] = static_cast<BYTE>(src[x] >> 8);   // green
            p[2] = static_cast<BYTE>(src[x] >> 16);  // red
        }
    }
    return static_cast<int>(end - int64_t{startScan});
}

HPALETTE CreatePalette(const LOGPALETTE* p) {
    // Entries are copied, so the caller's LOGPALETTE need not outlive the call.
    if (!p || p->palVersion != 0x300 || p->palNumEntries == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    Palette pal;
    pal.entries.assign(p->palPalEntry, p->palPalEntry + p->palNumEntries);
    return add(pal);
}

HPALETTE SelectPalette(HDC hdc, HPALETTE palette, BOOL) {
    std::lock_guard<std::recursive_mutex> hold(lock());
    Dc* d = dc(hdc);
    // Only the handle is recorded; the BOOL is ignored, and failure returns 0 without setting the
    // last error.
    if (!d || !objectAs<Palette>(palette)) return 0;
    HPALETTE old = d->s.palette;
    d->s.palette = palette;
    return old;
}

// A true-colour raster maps every entry as it is: nothing to realise.
UINT RealizePalette(HDC hdc) { return dc(hdc) ? 0 : static_cast<UINT>(-1); }

HGDIOBJ GetStockObject(int index) {
    // Indices inside the range that have no stock object also give 0.
    if (index < 0 || index >= kStockCount || !object(kStockBase + static_cast<HGDIOBJ>(index))) return 0;
    return kStockBase + static_cast<HGDIOBJ>(index);
}

HGDIOBJ SelectObject(HDC hdc, HGDIOBJ h) {
    std::lock_guard<std::recursive_mutex> hold(lock());
    Dc* d = dc(hdc);
    Object* o = object(h);
    if (!d || !o) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    // Returns the handle of the same kind selected before; failing on a bad DC or object sets
    // ERROR_INVALID_HANDLE, but the bitmap and palette refusals below set nothing.
    HGDIOBJ old = 0;
    if (std::holds_alternative<Pen>(*o)) {
        old = d->s.pen;
        d->s.pen = h;
    } else if (std::holds_alternative<Brush>(*o)) {
        old = d->s.brush;
        d->s.brush = h;
    } else if (std::holds_alternative<Font>(*o)) {
        old = d->s.font;
        d->s.font = h;
    } else if (std::holds_alternative<Bitmap>(*o)) {
        if (d->kind != Dc::Kind::Memory) return 0;  // only memory DCs take bitmaps
        old = d->s.bitmap;
        attachBitmap(*d, h);
    } else {
        return 0;  // palettes go through SelectPalette
    }
    return old;
}

HGDIOBJ GetCurrentObject(HDC hdc, UINT type) {
    std::lock_guard<std::recursive_mutex> hold(lock());
    Dc* d = dc(hdc);
    if (!d) return 0;
    switch (type) {
    case OBJ_PEN: return d->s.pen;
    case OBJ_BRUSH: return d->s.brush;
    case OBJ_FONT: return d->s.font;
    case OBJ_BITMAP: return d->s.bitmap;
    case OBJ_PAL: return d->s.palette;
    default: return 0;
    }
}

DWORD GetObjectType(HGDIOBJ h) {
    // DC handles are looked up first; an object that is none of the first four alternatives can
    // only be a palette, the variant's fifth.
    if (Dc* d = dc(h)) return d->kind == Dc::Kind::Memory ? OBJ_MEMDC : OBJ_DC;
    Object* o = object(h);
    if (!o) return 0;
    if (std::holds_alternative<Pen>(*o)) return OBJ_PEN;
    if (std::holds_alternative<Brush>(*o)) return OBJ_BRUSH;
    if (std::holds_alternative<Font>(*o)) return OBJ_FONT;
    if (std::holds_alternative<Bitmap>(*o)) return OBJ_BITMAP;
    return OBJ_PAL;
}

BOOL DeleteObject(HGDIOBJ h) {
    std::lock_guard<std::recursive_mutex> hold(lock());
    // Stock objects report success and stay; only `live` is searched after this, so a stock handle
    // without an object falls through to ERROR_INVALID_HANDLE.
    if (isStock(h) && object(h)) return TRUE;  // stock objects stay
    auto& live = objects().live;
    auto it = live.find(h);
    if (it == live.end()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // A selected object is kept and FALSE returned with no error set; select another object first.
    if (selectedAnywhere(h)) return FALSE;  // still selected into a DC
    live.erase(it);
    return TRUE;
}

int GetObjectA(HGDIOBJ h, int size, void* out) {
    std::lock_guard<std::recursive_mutex> hold(lock());
    Object* o = object(h);
    if (!o) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    // With `out` null it returns the size needed; with `size` too small it copies nothing and
    // returns 0.
    auto give = [&](const auto& record) -> int {
        if (!out) return static_cast<int>(sizeof record);
        if (size < static_cast<int>(sizeof record)) return 0;
        std::memcpy(out, &record, sizeof record);
        return static_cast<int>(sizeof record);
    };
    if (auto* b = std::get_if<Bitmap>(o)) {
        BITMAP bm{};
        bm.bmWidth = b->pixels->width();
        bm.bmHeight = b->pixels->height();
        bm.bmBitsPixel = static_cast<WORD>(b->bitsPixel);
        bm.bmPlanes = 1;
        // Row bytes are padded to 16 bits, e.g. width 10 at 1 bit gives (10 + 15) / 16 * 2 = 2.
        bm.bmWidthBytes = (bm.bmWidth * b->bitsPixel + 15) / 16 * 2;
        return give(bm);
    }
    // The pen's width goes in lopnWidth.x, with y left 0.
    if (auto* p = std::get_if<Pen>(o)) return give(LOGPEN{static_cast<UINT>(p->style), POINT{p->width, 0}, p->colour});
    if (auto* b = std::get_if<Brush>(o)) return give(LOGBRUSH{b->style, b->colour, 0});
    if (auto* f = std::get_if<Font>(o)) return give(f->lf);
    // The only alternative left is Palette, for which the reply is its entry count as a WORD.
    auto* pal = std::get_if<Palette>(o);
    WORD count = static_cast<WORD>(pal->entries.size());
    return give(count);
}

}  // namespace paint
