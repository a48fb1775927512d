// The raster, its text and PNG output, and the default look of the controls.
#include "platform/framework/picture.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include <png.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <mutex>

#include "platform/framework/control_state.h"
#include "platform/framework/gdi_internal.h"
#include "platform/framework/listview.h"
#include "platform/framework/othercontrols.h"
#include "platform/framework/scrollbar.h"
#include "platform/framework/static_image.h"
#include "platform/framework/trackbar_geometry.h"
#include "platform/framework/treeview.h"

namespace framework {

namespace {

struct Fonts {
    FT_Library library = nullptr;
    FT_Face regular = nullptr, bold = nullptr;
    Fonts() {
        if (FT_Init_FreeType(&library)) return;
        const char* regulars[] = {"/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf",
                                  "/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf",
                                  "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"};
        const char* bolds[] = {"/usr/share/fonts/truetype/liberation2/LiberationSans-Bold.ttf",
                               "/usr/share/fonts/truetype/liberation/LiberationSans-Bold.ttf",
                               "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"};
        for (const char* p : regulars)
            if (std::filesystem::exists(p) && !FT_New_Face(library, p, 0, &regular)) break;
        for (const char* p : bolds)
            if (std::filesystem::exists(p) && !FT_New_Face(library, p, 0, &bold)) break;
        if (!bold) bold = regular;
    }
    ~Fonts() {
        if (bold && bold != regular) FT_Done_Face(bold);
        if (regular) FT_Done_Face(regular);
        if (library) FT_Done_FreeType(library);
    }
};

std::mutex g_fontMutex;
Fonts& fonts() {
    static Fonts f;
    return f;
}

}  // namespace

Raster::Raster(int width, int height, uint32_t colour)
    : width_(std::max(width, 1)), height_(std::max(height, 1)),
      pixels_(static_cast<size_t>(width_) * static_cast<size_t>(height_), colour) {}

uint32_t Raster::pixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return 0;
    return pixels_[static_cast<size_t>(y) * static_cast<size_t>(width_) + static_cast<size_t>(x)];
}

void Raster::set(int x, int y, uint32_t colour) {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
    pixels_[static_cast<size_t>(y) * static_cast<size_t>(width_) + static_cast<size_t>(x)] = colour;
}

void Raster::fill(const RECT& r, uint32_t colour) {
    int l = std::max<int>(r.left, 0), t = std::max<int>(r.top, 0);
    int rr = std::min<int>(r.right, width_), b = std::min<int>(r.bottom, height_);
    for (int y = t; y < b; ++y)
        for (int x = l; x < rr; ++x) pixels_[static_cast<size_t>(y) * static_cast<size_t>(width_) + static_cast<size_t>(x)] = colour;
}

void Raster::frame(const RECT& r, uint32_t colour) {
    fill({r.left, r.top, r.right, r.top + 1}, colour);
    fill({r.left, r.bottom - 1, r.right, r.bottom}, colour);
    fill({r.left, r.top, r.left + 1, r.bottom}, colour);
    fill({r.right - 1, r.top, r.right, r.bottom}, colour);
}

void Raster::edge(const RECT& r, bool raised) {
    uint32_t light = raised ? kHighlight : kShadow, dark = raised ? kDarkShadow : kHighlight;
    fill({r.left, r.top, r.right, r.top + 1}, light);
    fill({r.left, r.top, r.left + 1, r.bottom}, light);
    fill({r.left, r.bottom - 1, r.right, r.bottom}, dark);
    fill({r.right - 1, r.top, r.right, r.bottom}, dark);
}

void Raster::blend(int x, int y, uint32_t colour, int alpha) {
    if (x < 0 || y < 0 || x >= width_ || y >= height_ || alpha <= 0) return;
    uint32_t& p = pixels_[static_cast<size_t>(y) * static_cast<size_t>(width_) + static_cast<size_t>(x)];
    auto mix = [&](int shift) {
        int a = static_cast<int>((colour >> shift) & 0xFF), b = static_cast<int>((p >> shift) & 0xFF);
        return static_cast<uint32_t>((a * alpha + b * (255 - alpha)) / 255) << shift;
    };
    p = mix(16) | mix(8) | mix(0);
}

bool Raster::text(int x, int y, const std::string& s, uint32_t colour, int size, bool bold) {
    std::lock_guard<std::mutex> lock(g_fontMutex);
    FT_Face face = bold ? fonts().bold : fonts().regular;
    if (!face) return false;
    FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(size));
    int pen = x;
    int baseline = y + static_cast<int>(face->size->metrics.ascender >> 6);
    for (unsigned char c : s) {
        if (c == '&') continue;  // mnemonic marks are not drawn
        if (FT_Load_Char(face, c, FT_LOAD_RENDER)) continue;
        FT_GlyphSlot g = face->glyph;
        for (unsigned row = 0; row < g->bitmap.rows; ++row)
            for (unsigned col = 0; col < g->bitmap.width; ++col)
                blend(pen + g->bitmap_left + static_cast<int>(col), baseline - g->bitmap_top + static_cast<int>(row), colour,
                      g->bitmap.buffer[row * static_cast<unsigned>(g->bitmap.pitch) + col]);
        pen += static_cast<int>(g->advance.x >> 6);
    }
    return true;
}

int Raster::textWidth(const std::string& s, int size, bool bold) {
    std::lock_guard<std::mutex> lock(g_fontMutex);
    FT_Face face = bold ? fonts().bold : fonts().regular;
    if (!face) return 0;
    FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(size));
    int w = 0;
    for (unsigned char c : s)
        if (c != '&' && !FT_Load_Char(face, c, FT_LOAD_DEFAULT)) w += static_cast<int>(face->glyph->advance.x >> 6);
    return w;
}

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

std::string className(HWND h) {
    char cls[64] = "";
    GetClassNameA(h, cls, sizeof cls);
    return cls;
}

DWORD styleOf(HWND h) { return static_cast<DWORD>(GetWindowLongA(h, GWL_STYLE)); }

void drawText(Raster& r, const RECT& box, const std::string& s, uint32_t colour, bool centre) {
    int w = r.textWidth(s);
    int x = centre ? box.left + (box.right - box.left - w) / 2 : box.left;
    int y = box.top + (box.bottom - box.top - 13) / 2;
    r.text(x, y, s, colour);
}

// How a control's parent wants it coloured (its WM_CTLCOLOR answer).
struct Look {
    uint32_t ink = kText;
    bool fill = false;
    uint32_t background = kFace;
};

void drawControl(Raster& r, HWND h, RECT box, const Look& look) {
    std::string cls = className(h);
    DWORD style = styleOf(h);
    bool enabled = IsWindowEnabled(h) != FALSE;
    uint32_t ink = enabled ? look.ink : kShadow;
    std::string text = detail::windowText(h);
    if (cls == "Button") {
        DWORD type = style & BS_TYPEMASK;
        LRESULT check = SendMessageA(h, BM_GETCHECK, 0, 0);
        if (look.fill && type != BS_PUSHBUTTON && type != BS_DEFPUSHBUTTON) r.fill(box, look.background);
        if (type == BS_GROUPBOX) {
            r.frame({box.left, box.top + 6, box.right, box.bottom}, kShadow);
            RECT label{box.left + 8, box.top, box.left + 12 + r.textWidth(text), box.top + 13};
            r.fill(label, look.fill ? look.background : kFace);
            r.text(label.left + 2, box.top, text, ink);
        } else if (type == BS_CHECKBOX || type == BS_AUTOCHECKBOX || type == BS_3STATE || type == BS_AUTO3STATE ||
                   type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON) {
            int cy = (box.top + box.bottom) / 2;
            RECT mark{box.left, cy - 6, box.left + 13, cy + 7};
            r.fill(mark, kWindow);
            r.edge(mark, false);
            if (check == BST_CHECKED) r.fill({mark.left + 3, mark.top + 3, mark.right - 3, mark.bottom - 3}, kText);
            if (check == BST_INDETERMINATE) r.fill({mark.left + 3, mark.top + 3, mark.right - 3, mark.bottom - 3}, kShadow);
            drawText(r, {box.left + 18, box.top, box.right, box.bottom}, text, ink, false);
        } else {
            bool pushed = (SendMessageA(h, BM_GETSTATE, 0, 0) & BST_PUSHED) != 0;
            r.fill(box, kFace);
            r.edge(box, !pushed);
            if (type == BS_DEFPUSHBUTTON) r.frame(box, kText);
            drawText(r, box, text, ink, true);
        }
    } else if (cls == "Static") {
        if (look.fill) r.fill(box, look.background);
        if ((style & SS_TYPEMASK) != SS_ICON && (style & SS_TYPEMASK) != SS_BITMAP)
            drawText(r, box, text, ink, (style & 0x3) == SS_CENTER);
        else
            detail::drawStaticImage(r, h, box);
    } else if (cls == "Edit" || cls.rfind("RichEdit", 0) == 0 || cls == "SysIPAddress32" || cls == "msctls_hotkey32") {
        r.fill(box, look.fill ? look.background : (style & ES_READONLY) || !enabled ? kFace : kWindow);
        r.edge(box, false);
        drawText(r, {box.left + 3, box.top, box.right - 2, box.bottom}, text, ink, false);
    } else if (cls == "ListBox") {
        r.fill(box, look.fill ? look.background : kWindow);
        r.edge(box, false);
        LRESULT n = SendMessageA(h, LB_GETCOUNT, 0, 0), cur = SendMessageA(h, LB_GETCURSEL, 0, 0);
        char buf[256];
        for (LRESULT i = 0; i < n && box.top + 2 + 15 * (i + 1) <= box.bottom; ++i) {
            RECT row{box.left + 2, static_cast<LONG>(box.top + 2 + 15 * i), box.right - 2, static_cast<LONG>(box.top + 2 + 15 * (i + 1))};
            if (SendMessageA(h, LB_GETTEXTLEN, static_cast<WPARAM>(i), 0) >= static_cast<LRESULT>(sizeof buf)) continue;
            SendMessageA(h, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(buf));
            if (i == cur) r.fill(row, kSelection);
            drawText(r, {row.left + 2, row.top, row.right, row.bottom}, buf, i == cur ? kHighlight : ink, false);
        }
    } else if (cls == "ComboBox") {
        RECT field{box.left, box.top, box.right, std::min<LONG>(box.bottom, box.top + 21)};
        r.fill(field, kWindow);
        r.edge(field, false);
        RECT arrow{field.right - 17, field.top + 2, field.right - 2, field.bottom - 2};
        r.fill(arrow, kFace);
        r.edge(arrow, true);
        if (!GetDlgItem(h, kComboEditId)) drawText(r, {field.left + 3, field.top, arrow.left, field.bottom}, text, ink, false);
        return;  // the edit child draws its own text
    } else if (cls == "msctls_progress32") {
        r.fill(box, kFace);
        r.edge(box, false);
        LRESULT lo = SendMessageA(h, PBM_GETRANGE, TRUE, 0), hi = SendMessageA(h, PBM_GETRANGE, FALSE, 0);
        LRESULT pos = SendMessageA(h, PBM_GETPOS, 0, 0);
        if (hi > lo) {
            LONG inner = box.right - box.left - 2;
            LONG done = static_cast<LONG>((pos - lo) * inner / (hi - lo));
            r.fill({box.left + 1, box.top + 1, box.left + 1 + done, box.bottom - 1}, kSelection);
        }
    } else if (cls == "msctls_trackbar32") {
        detail::paintTrackbar(r, h, box, look.fill ? look.background : kFace);
    } else if (cls == "msctls_updown32") {
        int mid = (box.top + box.bottom) / 2;
        r.fill(box, kFace);
        r.edge({box.left, box.top, box.right, mid}, true);
        r.edge({box.left, mid, box.right, box.bottom}, true);
    } else if (cls == "SysListView32") {
        r.fill(box, kWindow);
        r.edge(box, false);
        LRESULT n = SendMessageA(h, LVM_GETITEMCOUNT, 0, 0);
        char buf[256];
        for (LRESULT i = 0; i < n && box.top + 22 + 15 * (i + 1) <= box.bottom; ++i) {
            LVITEMA it{};
            it.iSubItem = 0;
            it.pszText = buf;
            it.cchTextMax = sizeof buf;
            SendMessageA(h, LVM_GETITEMTEXTA, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&it));
            bool selected = SendMessageA(h, LVM_GETITEMSTATE, static_cast<WPARAM>(i), LVIS_SELECTED) != 0;
            RECT row{box.left + 2, static_cast<LONG>(box.top + 22 + 15 * i), box.right - 2, static_cast<LONG>(box.top + 22 + 15 * (i + 1))};
            if (selected) r.fill(row, kSelection);
            drawText(r, {row.left + 2, row.top, row.right, row.bottom}, buf, selected ? kHighlight : ink, false);
        }
    } else if (cls == "ScrollBar") {
        if (style & (SBS_SIZEBOX | SBS_SIZEGRIP)) {
            r.fill(box, kFace);
            return;
        }
        bool vertical = (style & SBS_VERT) != 0;
        r.fill(box, look.fill ? look.background : kFace);
        LONG len = vertical ? box.bottom - box.top : box.right - box.left;
        LONG arrow = std::min<LONG>(16, len / 2);
        RECT first = vertical ? RECT{box.left, box.top, box.right, box.top + arrow} : RECT{box.left, box.top, box.left + arrow, box.bottom};
        RECT last = vertical ? RECT{box.left, box.bottom - arrow, box.right, box.bottom} : RECT{box.right - arrow, box.top, box.right, box.bottom};
        for (const RECT& a : {first, last}) {
            r.fill(a, kFace);
            r.edge(a, true);
        }
        SCROLLINFO si{sizeof si, SIF_ALL, 0, 0, 0, 0, 0};
        SendMessageA(h, SBM_GETSCROLLINFO, 0, reinterpret_cast<LPARAM>(&si));
        LONG track = len - 2 * arrow;
        LONG span = si.nMax - si.nMin + 1;
        if (enabled && track > 8 && span > 0) {
            LONG thumb = si.nPage ? std::max<LONG>(8, static_cast<LONG>(track * static_cast<int64_t>(si.nPage) / span)) : 16;
            thumb = std::min(thumb, track);
            LONG range = span - std::max<LONG>(static_cast<LONG>(si.nPage), 1);
            LONG at = arrow + (range > 0 ? static_cast<LONG>((track - thumb) * static_cast<int64_t>(si.nPos - si.nMin) / range) : 0);
            RECT t = vertical ? RECT{box.left, box.top + at, box.right, box.top + at + thumb}
                              : RECT{box.left + at, box.top, box.left + at + thumb, box.bottom};
            r.fill(t, kFace);
            r.edge(t, true);
        }
    } else if (cls == "SysTreeView32") {
        r.fill(box, kWindow);
        r.edge(box, false);
        // Shown items in order: each one's children follow it when it is expanded.
        std::vector<std::pair<HTREEITEM, int>> stack;
        for (HTREEITEM i = static_cast<HTREEITEM>(SendMessageA(h, TVM_GETNEXTITEM, TVGN_ROOT, 0)); i;
             i = static_cast<HTREEITEM>(SendMessageA(h, TVM_GETNEXTITEM, TVGN_NEXT, static_cast<LPARAM>(i))))
            stack.emplace_back(i, 0);
        std::reverse(stack.begin(), stack.end());
        LONG y = box.top + 2;
        char buf[256];
        while (!stack.empty() && y + 16 <= box.bottom) {
            auto [item, depth] = stack.back();
            stack.pop_back();
            TVITEMA it{};
            it.mask = TVIF_TEXT | TVIF_STATE;
            it.hItem = item;
            it.pszText = buf;
            it.cchTextMax = sizeof buf;
            buf[0] = '\0';
            SendMessageA(h, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&it));
            LONG x = box.left + 4 + 19 * depth;
            bool selected = (it.state & TVIS_SELECTED) != 0;
            if (selected) r.fill({x + 14, y, std::min<LONG>(box.right - 2, x + 18 + r.textWidth(buf)), y + 16}, kSelection);
            drawText(r, {x + 16, y, box.right - 2, y + 16}, buf, selected ? kHighlight : ink, false);
            y += 16;
            if (it.state & TVIS_EXPANDED) {
                std::vector<std::pair<HTREEITEM, int>> kids;
                for (HTREEITEM k = static_cast<HTREEITEM>(SendMessageA(h, TVM_GETNEXTITEM, TVGN_CHILD, static_cast<LPARAM>(item))); k;
                     k = static_cast<HTREEITEM>(SendMessageA(h, TVM_GETNEXTITEM, TVGN_NEXT, static_cast<LPARAM>(k))))
                    kids.emplace_back(k, depth + 1);
                stack.insert(stack.end(), kids.rbegin(), kids.rend());
            }
        }
    } else if (cls == "ToolbarWindow32") {
        LRESULT n = SendMessageA(h, TB_BUTTONCOUNT, 0, 0);
        for (LRESULT i = 0; i < n; ++i) {
            TBBUTTON b{};
            RECT br{};
            SendMessageA(h, TB_GETBUTTON, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&b));
            SendMessageA(h, TB_GETITEMRECT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&br));
            if (b.fsState & TBSTATE_HIDDEN) continue;
            RECT at{box.left + br.left, box.top + br.top, box.left + br.right, box.top + br.bottom};
            if (b.fsStyle & TBSTYLE_SEP) {
                LONG mid = (at.left + at.right) / 2;
                r.fill({mid, at.top, mid + 1, at.bottom}, kShadow);
            } else if ((b.fsState & (TBSTATE_CHECKED | TBSTATE_PRESSED)) || !(style & TBSTYLE_FLAT)) {
                r.edge(at, !(b.fsState & (TBSTATE_CHECKED | TBSTATE_PRESSED)));
            }
        }
    } else if (cls == "SysMonthCal32") {
        r.fill(box, kWindow);
        r.edge(box, false);
        SYSTEMTIME st{};
        if (SendMessageA(h, MCM_GETCURSEL, 0, reinterpret_cast<LPARAM>(&st))) {
            char buf[32];
            std::snprintf(buf, sizeof buf, "%02u/%04u", st.wMonth, st.wYear);
            drawText(r, {box.left, box.top + 2, box.right, box.top + 18}, buf, ink, true);
        }
    } else if (cls == "SysHeader32") {
        r.fill(box, kFace);
        r.edge(box, true);
    } else if (cls == "SysDateTimePick32") {
        r.fill(box, kWindow);
        r.edge(box, false);
        SYSTEMTIME st{};
        if (SendMessageA(h, DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&st)) == static_cast<LRESULT>(GDT_VALID)) {
            char buf[32];
            if ((style & DTS_TIMEFORMAT) == DTS_TIMEFORMAT)
                std::snprintf(buf, sizeof buf, "%02u:%02u:%02u", st.wHour, st.wMinute, st.wSecond);
            else
                std::snprintf(buf, sizeof buf, "%02u/%02u/%04u", st.wMonth, st.wDay, st.wYear);
            drawText(r, {box.left + 3, box.top, box.right, box.bottom}, buf, ink, false);
        }
    }
}

// The colour message a control sends its parent before painting.
UINT colourMessage(const std::string& cls, DWORD style, bool enabled) {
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
    if (depth > 64 || !IsWindow(h)) return;
    SendMessageA(h, WM_NCPAINT, 1, 0);
    InvalidateRect(h, nullptr, TRUE);
    unsigned before = gdi::beginCount(h);
    SendMessageA(h, WM_PAINT, 0, 0);
    if (IsWindow(h) && gdi::beginCount(h) == before) {
        ValidateRect(h, nullptr);
        HDC dc = paint::GetDC(h);
        gdi::eraseBackground(h, dc);
        paint::ReleaseDC(h, dc);
    }
    if (styleOf(h) & WS_MINIMIZE) return;  // a minimized window shows none of its children
    for (HWND c = GetWindow(h, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
        if (styleOf(c) & WS_VISIBLE) paintTree(c, depth + 1);
}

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
    if (state(h).noRedraw) {
        ValidateRect(h, nullptr);
        return 0;
    }
    PAINTSTRUCT ps;
    HDC hdc = paint::BeginPaint(h, &ps);
    if (!hdc) return 0;
    std::string cls = className(h);
    DWORD style = styleOf(h);
    bool enabled = IsWindowEnabled(h) != FALSE;
    HWND parent = GetParent(h);
    RECT client{};
    GetClientRect(h, &client);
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
    if (UINT m = colourMessage(cls, style, enabled); m && parent) {
        auto brush = static_cast<HBRUSH>(SendMessageA(parent, m, static_cast<WPARAM>(hdc), static_cast<LPARAM>(h)));
        COLORREF c = 0;
        if (brush && gdi::brushColour(brush, &c)) {
            look.fill = true;
            look.background = gdi::toRaster(c);
        }
        look.ink = gdi::toRaster(paint::GetTextColor(hdc));
    }
    {
        std::lock_guard<std::recursive_mutex> hold(gdi::lock());
        gdi::Dc* d = gdi::dc(hdc);
        if (d && client.right > 0 && client.bottom > 0) {
            // Drawn on a copy of the control's part of the framebuffer, then put back through the clip.
            Raster part(client.right, client.bottom);
            for (LONG y = 0; y < client.bottom; ++y)
                for (LONG x = 0; x < client.right; ++x) part.set(x, y, d->surface->pixel(d->sx(x), d->sy(y)));
            drawControl(part, h, client, look);
            for (LONG y = 0; y < client.bottom; ++y)
                for (LONG x = 0; x < client.right; ++x) gdi::plot(*d, d->sx(x), d->sy(y), part.pixel(x, y));
        }
    }
    paint::EndPaint(h, &ps);
    return 0;
}

}  // namespace detail

Raster currentPicture(HWND hwnd) {
    if (!IsWindow(hwnd)) return Raster(1, 1);
    HWND top = gdi::topLevelOf(hwnd);
    auto fb = gdi::framebuffer(top);
    std::lock_guard<std::recursive_mutex> hold(gdi::lock());
    return crop(*fb, hwnd == top ? RECT{0, 0, fb->width(), fb->height()} : gdi::placeOf(hwnd));
}

Raster drawWindow(HWND hwnd) {
    if (!IsWindow(hwnd)) return Raster(1, 1);
    HWND top = gdi::topLevelOf(hwnd);
    auto fb = gdi::framebuffer(top);
    if (int caption = gdi::captionOf(top)) {
        std::lock_guard<std::recursive_mutex> hold(gdi::lock());
        fb->fill({0, 0, fb->width(), caption}, kCaption);
        fb->text(4, 3, detail::windowText(top), kHighlight, 12, true);
    }
    paintTree(top, 0);
    return currentPicture(hwnd);
}

bool drawWindowToPng(HWND hwnd, const std::string& path) {
    if (!IsWindow(hwnd)) return false;
    return drawWindow(hwnd).writePng(path);
}

}  // namespace framework
