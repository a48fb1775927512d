// Inside window drawing: the object table, DC records and the framebuffers
// of top-level windows.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <variant>
#include <vector>

#include "platform/framework/paint.h"
#include "platform/framework/picture.h"

namespace framework::gdi {

std::recursive_mutex& lock();

// The largest bitmap or DIB taken (pixels), so a picture's header cannot
// ask for memory beyond reason.
constexpr int64_t kMaxPixels = int64_t{1} << 24;

// 0x00BBGGRR <-> the raster's 0x00RRGGBB.
inline uint32_t toRaster(COLORREF c) { return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF); }
inline COLORREF toColorref(uint32_t p) { return ((p & 0xFF) << 16) | (p & 0xFF00) | ((p >> 16) & 0xFF); }

struct Pen {
    int style = PS_SOLID;
    int width = 1;
    COLORREF colour = 0;
};
struct Brush {
    UINT style = BS_SOLID;
    COLORREF colour = 0;
};
struct Font {
    LOGFONTA lf{};
};
struct Bitmap {
    std::shared_ptr<Raster> pixels;
    int bitsPixel = 32;
};
struct Palette {
    std::vector<PALETTEENTRY> entries;
};
using Object = std::variant<Pen, Brush, Font, Bitmap, Palette>;

// The object of a handle (stock objects included); null for an unknown one.
Object* object(HGDIOBJ h);
template <typename T>
T* objectAs(HGDIOBJ h) {
    Object* o = object(h);
    return o ? std::get_if<T>(o) : nullptr;
}
bool isStock(HGDIOBJ h);
// A new object of the process.
HGDIOBJ addObject(Object o);
// The 1 x 1 bitmap a memory DC starts with.
HBITMAP defaultBitmap();
// Whether a DC of the process has the object selected now.
bool selectedAnywhere(HGDIOBJ h);
// A brush's colour; false for a null brush or an unknown handle. Handles
// 1..31 are the system colours COLOR_ index + 1.
bool brushColour(HBRUSH h, COLORREF* out);

struct DcState {
    HPEN pen = 0;
    HBRUSH brush = 0;
    HFONT font = 0;
    HBITMAP bitmap = 0;
    HPALETTE palette = 0;
    COLORREF text = 0;
    COLORREF bk = 0xFFFFFF;
    int bkMode = OPAQUE;
    UINT align = TA_LEFT | TA_TOP;
    int rop2 = R2_COPYPEN;
    int stretchMode = BLACKONWHITE;
    POINT cur{0, 0};
    POINT viewport{0, 0};
    POINT brushOrg{0, 0};
    RECT clip{};  // in surface pixels
};

struct Dc {
    enum class Kind { Window, Client, Screen, Memory } kind = Kind::Memory;
    HDC handle = 0;
    HWND hwnd = 0;
    POINT origin{0, 0};  // where (0, 0) of the DC lies on the surface
    RECT bounds{};       // the part of the surface the DC may touch
    std::shared_ptr<Raster> surface;
    DcState s;
    std::vector<DcState> saved;
    // Surface pixel of a logical point.
    LONG sx(int x) const { return origin.x + s.viewport.x + x; }
    LONG sy(int y) const { return origin.y + s.viewport.y + y; }
};
Dc* dc(HDC h);
// A new DC record with the stock objects selected.
Dc& newDc(Dc::Kind kind);
void dropDc(HDC h);
// The surface and bounds of a memory DC from the bitmap selected into it.
void attachBitmap(Dc& d, HBITMAP bitmap);

// One pixel through the DC's clip (surface coordinates).
inline void plot(Dc& d, LONG x, LONG y, uint32_t rgb) {
    if (x < d.s.clip.left || y < d.s.clip.top || x >= d.s.clip.right || y >= d.s.clip.bottom) return;
    d.surface->set(x, y, rgb);
}
// A filled rectangle in surface coordinates, clipped.
void fillSurface(Dc& d, RECT r, uint32_t rgb);
RECT intersect(const RECT& a, const RECT& b);

// The framebuffer of a top-level window (made or resized on use), the
// window's top-level ancestor, the caption height drawn above its client
// area and where a window lies on its top-level framebuffer.
std::shared_ptr<Raster> framebuffer(HWND top);
HWND topLevelOf(HWND h);
int captionOf(HWND top);
RECT placeOf(HWND h);      // the window's rectangle on the framebuffer
RECT visiblePart(HWND h);  // the same, clipped to every ancestor's

// How many times BeginPaint ran for the window; its background fill with
// the class brush, then WM_ERASEBKGND (true when the window erased it).
unsigned beginCount(HWND h);
bool eraseBackground(HWND h, HDC hdc);

// Text through FreeType in the DC's font and colours.
struct TextSize {
    int width = 0;
    int height = 0;
    int ascent = 0;
};
TextSize measure(HFONT font, const std::string& text);
// Glyphs with the baseline-left at the surface point (x, baseline).
void drawGlyphs(Dc& d, LONG x, LONG baseline, HFONT font, const std::string& text, uint32_t rgb);

// A text laid out in a box as DrawText lays it out for its format
// (DT_WORDBREAK breaks between words, a line break always breaks,
// DT_SINGLELINE joins the lines; DT_CENTER / DT_RIGHT, DT_VCENTER / DT_BOTTOM
// place the lines; "&x" shows x unless DT_NOPREFIX). `cut` when the widest
// line is wider or the lines are taller than the box.
struct LaidLine {
    std::string text;
    int x = 0, y = 0;  // the line's top-left
    TextSize size;
};
struct TextLayout {
    std::vector<LaidLine> lines;
    int width = 0, height = 0;
    bool cut = false;
};
// A layout flag of our own: DT_VCENTER and DT_BOTTOM place several lines
// too (DrawText places only a single line; buttons centre wrapped labels).
constexpr UINT kPlaceAllLines = 0x80000000u;
TextLayout layoutText(HFONT font, const std::string& text, const RECT& box, UINT format);
// The lines of a text: broken at line breaks, and with `wordBreak` between
// words so that each fits `width` (a word wider than that stands alone).
std::vector<std::string> breakLines(HFONT font, const std::string& text, LONG width, bool wordBreak);
// The text laid out in `box` and drawn on a raster, clipped to the box;
// false when it does not fit.
bool drawTextIn(Raster& surface, const RECT& box, const std::string& text, HFONT font, uint32_t rgb, UINT format);

}  // namespace framework::gdi

namespace framework::gdi {

// The pixels of a DIB (1, 4, 8, 16, 24 or 32 bits a pixel, BI_RGB); null
// for another format, a size out of bounds or bits shorter than its rows.
std::shared_ptr<Raster> decodeDib(const BITMAPINFOHEADER& header, const RGBQUAD* colours, size_t colourCount,
                                  const BYTE* bits, size_t bitsSize);
// The same from a packed DIB of `size` bytes (header, colours, rows).
std::shared_ptr<Raster> decodePackedDib(const BYTE* data, size_t size);
// The colour-table length a header implies; SIZE_MAX when out of bounds.
size_t colourCountOf(const BITMAPINFOHEADER& header);
// The bytes from p to the end of the registered resource it lies in;
// SIZE_MAX when it lies in none.
size_t knownExtent(const void* p);
// A resource id from MAKEINTRESOURCEA or "#<id>"; -1 for another name
// (not null).
int resourceIdOf(LPCSTR name);

}  // namespace framework::gdi
