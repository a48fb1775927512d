// The raster, its text and PNG output, and the default look of the controls.
#include "platform/framework/picture.h"

#include <png.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <mutex>

#include "platform/framework/control_state.h"
#include "platform/framework/gdi_internal.h"
#include "platform/framework/looks.h"
#include "platform/framework/trackbar_geometry.h"

namespace framework {

namespace {

// The face of Raster::text: Liberation Sans at `size` pixels (bold or not).
HFONT faceOf(int size, bool bold) {
    // One font object per (size, bold) pair is made on first use and reused after; none is deleted
    // here. The mutex guards the map, since any thread may draw text.
    static std::mutex m;
    static std::map<std::pair<int, bool>, HFONT> made;
    std::lock_guard<std::mutex> hold(m);
    // operator[] inserts a null handle for a new key, so the test below decides whether to create.
    // The reference is then filled in place: the first faceOf(11, false) makes the font, and every
    // later call returns that same handle.
    HFONT& f = made[{size, bold}];
    if (!f) {
        LOGFONTA lf{};
        // A negative lfHeight asks for the character height rather than the cell height, so `size`
        // is the glyph height in pixels.
        lf.lfHeight = -size;
        lf.lfWeight = bold ? FW_BOLD : FW_NORMAL;
        // "Arial" is drawn as Liberation Sans (framework/paint.h); snprintf truncates to the
        // buffer and always terminates it.
        std::snprintf(lf.lfFaceName, sizeof lf.lfFaceName, "%s", "Arial");
        f = static_cast<HFONT>(gdi::addObject(gdi::Font{lf}));
    }
    return f;
}

}  // namespace

// Width and height are raised to at least 1, so the pixel vector is never empty: Raster(0, 0) is a
// 1 x 1 raster of `colour`.
Raster::Raster(int width, int height, uint32_t colour)
    : width_(std::max(width, 1)), height_(std::max(height, 1)),
      pixels_(static_cast<size_t>(width_) * static_cast<size_t>(height_), colour) {}

// Rows are stored top first, row-major: in a 10-pixel-wide raster, (3, 2) is element 23. Reads
// outside the raster give 0 (black) rather than failing.
uint32_t Raster::pixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return 0;
    return pixels_[static_cast<size_t>(y) * static_cast<size_t>(width_) + static_cast<size_t>(x)];
}

void Raster::set(int x, int y, uint32_t colour) {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
    pixels_[static_cast<size_t>(y) * static_cast<size_t>(width_) + static_cast<size_t>(x)] = colour;
}

// The rectangle is clipped to the raster, with its right and bottom edges exclusive. A rectangle
// with right <= left or bottom <= top fills nothing.
void Raster::fill(const RECT& r, uint32_t colour) {
    int l = std::max<int>(r.left, 0), t = std::max<int>(r.top, 0);
    int rr = std::min<int>(r.right, width_), b = std::min<int>(r.bottom, height_);
    for (int y = t; y < b; ++y)
        for (int x = l; x < rr; ++x) pixels_[static_cast<size_t>(y) * static_cast<size_t>(width_) + static_cast<size_t>(x)] = colour;
}

// Four one-pixel fills along the edges, so the corners are painted twice. In a rectangle one pixel
// wide or high, the opposite edges land on the same pixels.
void Raster::frame(const RECT& r, uint32_t colour) {
    fill({r.left, r.top, r.right, r.top + 1}, colour);
    fill({r.left, r.bottom - 1, r.right, r.bottom}, colour);
    fill({r.left, r.top, r.left + 1, r.bottom}, colour);
    fill({r.right - 1, r.top, r.right, r.bottom}, colour);
}

// Raised: highlight on the top and left, dark shadow on the bottom and right. Sunken: shadow on
// the top and left, highlight on the bottom and right. The bottom and right are filled last, so
// they own the top-right and bottom-left corners.
void Raster::edge(const RECT& r, bool raised) {
    uint32_t light = raised ? kHighlight : kShadow, dark = raised ? kDarkShadow : kHighlight;
    fill({r.left, r.top, r.right, r.top + 1}, light);
    fill({r.left, r.top, r.left + 1, r.bottom}, light);
    fill({r.left, r.bottom - 1, r.right, r.bottom}, dark);
    fill({r.right - 1, r.top, r.right, r.bottom}, dark);
}

// Each channel is mixed linearly with weight alpha/255. For example, 0xFF over 0x00 at alpha 128
// gives (255*128)/255 = 128. The top byte of the result is always zero.
void Raster::blend(int x, int y, uint32_t colour, int alpha) {
    if (x < 0 || y < 0 || x >= width_ || y >= height_ || alpha <= 0) return;
    uint32_t& p = pixels_[static_cast<size_t>(y) * static_cast<size_t>(width_) + static_cast<size_t>(x)];
    auto mix = [&](int shift) {
        int a = static_cast<int>((colour >> shift) & 0xFF), b = static_cast<int>((p >> shift) & 0xFF);
        return static_cast<uint32_t>((a * alpha + b * (255 - alpha)) / 255) << shift;
    };
    p = mix(16) | mix(8) | mix(0);
}

// A measured height of 0 means no font could be loaded, and nothing is drawn. The text is drawn
// single-line into a box of its measured size plus one column. Drawing happens under gdi's lock
// (measuring does not), and the `|| true` makes the answer true whenever measuring succeeded.
bool Raster::text(int x, int y, const std::string& s, uint32_t colour, int size, bool bold) {
    HFONT face = faceOf(size, bold);
    gdi::TextSize t = gdi::measure(face, s);
    if (t.height == 0) return false;
    std::lock_guard<std::recursive_mutex> hold(gdi::lock());
    return gdi::drawTextIn(*this, RECT{x, y, x + t.width + 1, y + t.height}, s, face, colour, DT_SINGLELINE) || true;
}

// Uses the same cached face as text, so the width matches what text draws.
int Raster::textWidth(const std::string& s, int size, bool bold) { return gdi::measure(faceOf(size, bold), s).width; }

// libpng reports errors by longjmp back to the setjmp below. There the structs (null ones
// included) and the file are released, and false is returned. Each 0x00RRGGBB pixel becomes three
// bytes: 0x0A246A gives 0x0A, 0x24, 0x6A. The answer is fclose's, so a failed final flush also
// gives false.
bool Raster::writePng(const std::string& path) const {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(f);
        return false;
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width_), static_cast<png_uint_32>(height_), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // One row buffer, refilled for each scan line.
    std::vector<png_byte> row(static_cast<size_t>(width_) * 3);
    for (int y = 0; y < height_; ++y) {
        for (int x = 0; x < width_; ++x) {
            uint32_t p = pixel(x, y);
            row[static_cast<size_t>(x) * 3] = static_cast<png_byte>(p >> 16);
            row[static_cast<size_t>(x) * 3 + 1] = static_cast<png_byte>(p >> 8);
            row[static_cast<size_t>(x) * 3 + 2] = static_cast<png_byte>(p);
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return std::fclose(f) == 0;
}

namespace {

using detail::className;
using detail::Look;
using detail::styleOf;

// Adapts the trackbar painter to the LookFunction shape. The background is the parent's brush
// colour when it gave one, otherwise kFace.
void drawTrackbar(Raster& r, HWND h, const RECT& box, Look& look) {
    detail::paintTrackbar(r, h, box, look.fill ? look.background : kFace);
}

// The look of a class, drawn by its own function (framework/looks.h).
using LookFunction = void (*)(Raster&, HWND, const RECT&, Look&);
// Exact class names are matched first; any other name beginning with "RichEdit" also gets the edit
// look. Unknown classes get null, and paintControl then draws no default look over what the erase
// left.
LookFunction lookOf(const std::string& cls) {
    static const std::map<std::string, LookFunction> looks = {
        {"Button", detail::drawButton},
        {"Static", detail::drawStatic},
        {"Edit", detail::drawEdit},
        {"RichEdit20A", detail::drawEdit},
        {"RichEdit", detail::drawEdit},
        {"SysIPAddress32", detail::drawEdit},
        {"msctls_hotkey32", detail::drawEdit},
        {"ListBox", detail::drawListBox},
        {"ComboBox", detail::drawComboBox},
        {"msctls_progress32", detail::drawProgress},
        {"msctls_updown32", detail::drawUpDown},
        {"SysListView32", detail::drawListView},
        {"SysHeader32", detail::drawHeader},
        {"ScrollBar", detail::drawScrollBar},
        {"SysTreeView32", detail::drawTreeView},
        {"ToolbarWindow32", detail::drawToolbar},
        {"SysMonthCal32", detail::drawMonthCalendar},
        {"SysDateTimePick32", detail::drawDateTimePicker},
        {"SysTabControl32", detail::drawTab},
        {"msctls_trackbar32", drawTrackbar},
    };
    auto it = looks.find(cls);
    if (it != looks.end()) return it->second;
    if (cls.rfind("RichEdit", 0) == 0) return detail::drawEdit;
    return nullptr;
}

// The colour message a control sends its parent before painting.
UINT colourMessage(const std::string& cls, DWORD style, bool enabled) {
    // Push buttons ask for WM_CTLCOLORBTN and every other button type for WM_CTLCOLORSTATIC. A
    // read-only or disabled edit asks for WM_CTLCOLORSTATIC. A 0 answer means no colour message is
    // sent.
    if (cls == "Static") return WM_CTLCOLORSTATIC;
    if (cls == "Button") {
        DWORD type = style & BS_TYPEMASK;
        return type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON ? WM_CTLCOLORBTN : WM_CTLCOLORSTATIC;
    }
    if (cls == "Edit") return (style & ES_READONLY) || !enabled ? WM_CTLCOLORSTATIC : WM_CTLCOLOREDIT;
    if (cls == "ListBox") return WM_CTLCOLORLISTBOX;
    if (cls == "ScrollBar") return WM_CTLCOLORSCROLLBAR;
    if (cls == "msctls_trackbar32") return WM_CTLCOLORSTATIC;
    return 0;
}

// One window painted, then its visible children (none while it is
// minimized): WM_NCPAINT, then the
// update through WM_PAINT (whose BeginPaint erases); a window that paints
// without BeginPaint is erased afterwards.
void paintTree(HWND h, int depth) {
    // The depth limit bounds the recursion.
    if (depth > 64 || !IsWindow(h)) return;
    // Clears the window's cut-text note, so after this painting it reflects this painting only.
    detail::noteTextFit(h, false);
    SendMessageA(h, WM_NCPAINT, 1, 0);
    // The whole window is made invalid with erasing, so WM_PAINT's BeginPaint has an update region
    // and sends WM_ERASEBKGND.
    InvalidateRect(h, nullptr, TRUE);
    // If WM_PAINT never called BeginPaint, the count is unchanged. The window is then validated
    // and its background erased through a DC, which lands over anything it drew.
    unsigned before = gdi::beginCount(h);
    SendMessageA(h, WM_PAINT, 0, 0);
    // IsWindow is asked again because the window may destroy itself while handling WM_PAINT.
    if (IsWindow(h) && gdi::beginCount(h) == before) {
        ValidateRect(h, nullptr);
        HDC dc = paint::GetDC(h);
        gdi::eraseBackground(h, dc);
        paint::ReleaseDC(h, dc);
    }
    if (styleOf(h) & WS_MINIMIZE) return;  // a minimized window shows none of its children
    // Children go in GW_CHILD / GW_HWNDNEXT order; a hidden child is skipped together with all of
    // its descendants.
    for (HWND c = GetWindow(h, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
        if (styleOf(c) & WS_VISIBLE) paintTree(c, depth + 1);
}

// The rectangle is clipped to the source first. For a 100 x 50 source, {90, 40, 120, 60} becomes
// {90, 40, 100, 50}, a 10 x 10 result. An empty overlap gives a 1 x 1 kFace raster through the
// constructor's clamp.
Raster crop(const Raster& from, RECT r) {
    r = gdi::intersect(r, RECT{0, 0, from.width(), from.height()});
    Raster out(r.right - r.left, r.bottom - r.top);
    for (LONG y = r.top; y < r.bottom; ++y)
        for (LONG x = r.left; x < r.right; ++x) out.set(x - r.left, y - r.top, from.pixel(x, y));
    return out;
}

}  // namespace

namespace detail {

LRESULT paintControl(HWND h) {
    // With redrawing turned off, the update region is cleared without drawing anything.
    if (state(h).noRedraw) {
        ValidateRect(h, nullptr);
        return 0;
    }
    PAINTSTRUCT ps;
    HDC hdc = paint::BeginPaint(h, &ps);
    // When BeginPaint fails, nothing is drawn and EndPaint is not called.
    if (!hdc) return 0;
    std::string cls = className(h);
    DWORD style = styleOf(h);
    bool enabled = IsWindowEnabled(h) != FALSE;
    HWND parent = GetParent(h);
    RECT client{};
    GetClientRect(h, &client);
    // The state bits come from BM_GETSTATE, the focus and the enabled flag. The paint DC is handed
    // to the parent, and no default look is drawn.
    if (cls == "Button" && (style & BS_TYPEMASK) == BS_OWNERDRAW) {
        // The parent draws the whole button.
        DRAWITEMSTRUCT dis{};
        dis.CtlType = ODT_BUTTON;
        dis.CtlID = static_cast<UINT>(GetDlgCtrlID(h));
        dis.itemAction = ODA_DRAWENTIRE;
        if (SendMessageA(h, BM_GETSTATE, 0, 0) & BST_PUSHED) dis.itemState |= ODS_SELECTED;
        if (GetFocus() == h) dis.itemState |= ODS_FOCUS;
        if (!enabled) dis.itemState |= ODS_DISABLED;
        dis.hwndItem = h;
        dis.hDC = hdc;
        dis.rcItem = client;
        if (parent) SendMessageA(parent, WM_DRAWITEM, dis.CtlID, reinterpret_cast<LPARAM>(&dis));
        paint::EndPaint(h, &ps);
        return 0;
    }
    Look look;
    look.enabled = enabled;
    // The control's font is selected before its parent is asked for colours,
    // so that a parent may select another one, as the platform lets it.
    HFONT own = state(h).font ? static_cast<HFONT>(state(h).font) : static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
    paint::SelectObject(hdc, own);
    // The parent's brush changes the background only when its colour can be read. The ink is read
    // after the message, so a SetTextColor by the parent applies. Without a colour message or a
    // parent, the look keeps its defaults.
    if (UINT m = colourMessage(cls, style, enabled); m && parent) {
        auto brush = static_cast<HBRUSH>(SendMessageA(parent, m, static_cast<WPARAM>(hdc), static_cast<LPARAM>(h)));
        COLORREF c = 0;
        if (brush && gdi::brushColour(brush, &c)) {
            look.fill = true;
            look.background = gdi::toRaster(c);
        }
        look.ink = gdi::toRaster(paint::GetTextColor(hdc));
    }
    look.font = static_cast<HFONT>(paint::GetCurrentObject(hdc, OBJ_FONT));
    LookFunction draw = lookOf(cls);
    {
        std::lock_guard<std::recursive_mutex> hold(gdi::lock());
        gdi::Dc* d = gdi::dc(hdc);
        // Pixels are read through the DC's sx/sy mapping, so the look draws over what the erase
        // left. With no look function, they are written back unchanged. A client area of zero
        // width or height is skipped.
        if (d && client.right > 0 && client.bottom > 0) {
            // Drawn on a copy of the control's part of the framebuffer, then put back through the clip.
            Raster part(client.right, client.bottom);
            for (LONG y = 0; y < client.bottom; ++y)
                for (LONG x = 0; x < client.right; ++x) part.set(x, y, d->surface->pixel(d->sx(x), d->sy(y)));
            if (draw) draw(part, h, client, look);
            for (LONG y = 0; y < client.bottom; ++y)
                for (LONG x = 0; x < client.right; ++x) gdi::plot(*d, d->sx(x), d->sy(y), part.pixel(x, y));
        }
    }
    // Records whether the look reported its text cut off.
    noteTextFit(h, look.cut);
    paint::EndPaint(h, &ps);
    return 0;
}

namespace {
// The map holds only windows whose text was cut. Its mutex is separate from gdi's lock.
std::mutex g_fitMutex;
std::map<HWND, bool>& cutTexts() {
    static std::map<HWND, bool> m;
    return m;
}
}  // namespace

// A cut sets the entry and a fit erases it, so the map never holds a false value.
void noteTextFit(HWND h, bool cut) {
    std::lock_guard<std::mutex> hold(g_fitMutex);
    if (cut) cutTexts()[h] = true;
    else cutTexts().erase(h);
}

}  // namespace detail

// A window with no entry counts as fitting.
bool textCutOff(HWND h) {
    std::lock_guard<std::mutex> hold(detail::g_fitMutex);
    auto it = detail::cutTexts().find(h);
    return it != detail::cutTexts().end() && it->second;
}

// A top-level window gets the whole framebuffer (caption strip included); a child gets only its
// place in it. The copy is made under gdi's lock.
Raster currentPicture(HWND hwnd) {
    if (!IsWindow(hwnd)) return Raster(1, 1);
    HWND top = gdi::topLevelOf(hwnd);
    auto fb = gdi::framebuffer(top);
    std::lock_guard<std::recursive_mutex> hold(gdi::lock());
    return crop(*fb, hwnd == top ? RECT{0, 0, fb->width(), fb->height()} : gdi::placeOf(hwnd));
}

// The caption is drawn into the framebuffer first, then the whole tree from the top-level window
// repaints over the client parts, and finally the window's part is copied out.
Raster drawWindow(HWND hwnd) {
    if (!IsWindow(hwnd)) return Raster(1, 1);
    HWND top = gdi::topLevelOf(hwnd);
    auto fb = gdi::framebuffer(top);
    if (gdi::captionOf(top)) {
        std::lock_guard<std::recursive_mutex> hold(gdi::lock());
        detail::drawCaption(*fb, top);
    }
    paintTree(top, 0);
    return currentPicture(hwnd);
}

// The dead-window check comes first; otherwise drawWindow's 1 x 1 raster would be written as a
// picture.
bool drawWindowToPng(HWND hwnd, const std::string& path) {
    if (!IsWindow(hwnd)) return false;
    return drawWindow(hwnd).writePng(path);
}

}  // namespace framework
