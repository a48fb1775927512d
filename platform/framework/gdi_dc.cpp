// DCs of windows, the screen and memory; the framebuffers of top-level
// windows; painting (BeginPaint/EndPaint, RedrawWindow) and the DC state.
#include <algorithm>
#include <map>
#include <set>

#include "platform/base/lasterror.h"
#include "platform/framework/gdi_internal.h"

namespace framework::gdi {

namespace {

// The table of live DCs. live owns each Dc by handle, so erasing an entry frees the Dc. newDc
// takes next and increments it.
struct Dcs {
    std::map<HDC, std::unique_ptr<Dc>> live;
    // Above the printer graphics system's DC handles, which start low.
    HDC next = 0x60000000;
};
Dcs& dcs() {
    static Dcs d;
    return d;
}

// Framebuffers of top-level windows by handle. Because they are held by shared_ptr, a DC obtained
// before a resize keeps drawing on the old raster after framebuffer has stored a new one.
std::map<HWND, std::shared_ptr<Raster>>& frames() {
    static std::map<HWND, std::shared_ptr<Raster>> f;
    return f;
}

// How many times BeginPaint has run for each window. Only BeginPaint increments it; EndPaint
// leaves it as it is.
std::map<HWND, unsigned>& beginCounts() {
    static std::map<HWND, unsigned> m;
    return m;
}

DWORD styleOf(HWND h) { return static_cast<DWORD>(GetWindowLongA(h, GWL_STYLE)); }

// The window locked by LockWindowUpdate, or 0 when no window is locked; only one at a time.
HWND g_locked = 0;

// Whether the window or one of its ancestors is locked against drawing.
bool drawingLocked(HWND h) {
    // The walk up the parents stops after 64 levels.
    if (!g_locked) return false;
    for (int depth = 0; h && depth < 64; ++depth, h = GetParent(h))
        if (h == g_locked) return true;
    return false;
}

// A window's client area in framebuffer coordinates. A child's client area is its whole place. A
// top-level window's client area starts below its caption, which occupies the top of the
// framebuffer.
RECT clientPlace(HWND h) {
    HWND top = topLevelOf(h);
    if (h != top) return placeOf(h);
    RECT r = placeOf(h);
    r.top += captionOf(top);
    return r;
}

// The background brush of the window's class, looked up by class name. It is 0 when the name or
// the class information cannot be read.
HBRUSH classBrush(HWND h) {
    char cls[128] = "";
    if (GetClassNameA(h, cls, sizeof cls) <= 0) return 0;
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof wc;
    return GetClassInfoExA(0, cls, &wc) ? wc.hbrBackground : 0;
}

}  // namespace

// nullptr for handles never issued or already deleted.
Dc* dc(HDC h) {
    std::lock_guard<std::recursive_mutex> hold(lock());
    auto it = dcs().live.find(h);
    return it == dcs().live.end() ? nullptr : it->second.get();
}

// A new DC with the stock pen, brush, font and palette selected. The caller sets its surface,
// bounds and clip. The reference stays valid until dropDc erases the handle.
Dc& newDc(Dc::Kind kind) {
    std::lock_guard<std::recursive_mutex> hold(lock());
    auto d = std::make_unique<Dc>();
    d->kind = kind;
    d->handle = dcs().next++;
    d->s.pen = paint::GetStockObject(BLACK_PEN);
    d->s.brush = paint::GetStockObject(WHITE_BRUSH);
    d->s.font = paint::GetStockObject(SYSTEM_FONT);
    d->s.palette = paint::GetStockObject(DEFAULT_PALETTE);
    Dc& out = *d;
    dcs().live[out.handle] = std::move(d);
    return out;
}

void dropDc(HDC h) {
    std::lock_guard<std::recursive_mutex> hold(lock());
    dcs().live.erase(h);
}

// A handle that is not a bitmap falls back to the default bitmap. Selecting a bitmap resets the
// bounds and the clip to the whole bitmap, so earlier clipping is lost.
void attachBitmap(Dc& d, HBITMAP bitmap) {
    Bitmap* b = objectAs<Bitmap>(bitmap);
    if (!b) {
        bitmap = defaultBitmap();
        b = objectAs<Bitmap>(bitmap);
    }
    d.s.bitmap = bitmap;
    d.surface = b->pixels;
    d.bounds = RECT{0, 0, b->pixels->width(), b->pixels->height()};
    d.s.clip = d.bounds;
}

// Scans every live DC, so the cost grows with the number of open DCs.
bool selectedAnywhere(HGDIOBJ h) {
    std::lock_guard<std::recursive_mutex> hold(lock());
    for (auto& [handle, d] : dcs().live) {
        const DcState& s = d->s;
        if (s.pen == h || s.brush == h || s.font == h || s.bitmap == h || s.palette == h) return true;
    }
    return false;
}

// A rectangle that would come out empty collapses to zero width or height at its left or top edge
// instead of turning negative. {0,0,10,10} and {20,0,30,10} give {20,0,20,10}.
RECT intersect(const RECT& a, const RECT& b) {
    RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
    if (r.right < r.left) r.right = r.left;
    if (r.bottom < r.top) r.bottom = r.top;
    return r;
}

// r is in surface coordinates. It is cut to the clip, and its right and bottom edges are
// exclusive.
void fillSurface(Dc& d, RECT r, uint32_t rgb) {
    r = intersect(r, d.s.clip);
    for (LONG y = r.top; y < r.bottom; ++y) {
        uint32_t* row = d.surface->row(y);
        std::fill(row + r.left, row + r.right, rgb);
    }
}

// Climbs while the window has WS_CHILD and a parent, for at most 64 levels. A window without
// WS_CHILD is its own top level, even if it has a parent.
HWND topLevelOf(HWND h) {
    for (int depth = 0; depth < 64 && (styleOf(h) & WS_CHILD); ++depth) {
        HWND p = GetParent(h);
        if (!p) break;
        h = p;
    }
    return h;
}

// The caption counts only when every bit of WS_CAPTION is set.
int captionOf(HWND top) { return (styleOf(top) & WS_CAPTION) == WS_CAPTION ? kCaptionHeight : 0; }

// Places a window in its top-level window's framebuffer. The top-level window gets the height of
// its window rect plus the caption height c. A child is offset from the top-level's window rect
// and moved down by c. With the top at screen (100,50) and a child at (110,60)-(160,80), the
// child's place is (10, 10+c, 60, 30+c).
RECT placeOf(HWND h) {
    HWND top = topLevelOf(h);
    RECT tr{}, wr{};
    GetWindowRect(top, &tr);
    GetWindowRect(h, &wr);
    if (h == top) return RECT{0, 0, wr.right - wr.left, wr.bottom - wr.top + captionOf(top)};
    int cap = captionOf(top);
    return RECT{wr.left - tr.left, wr.top - tr.top + cap, wr.right - tr.left, wr.bottom - tr.top + cap};
}

// The window's place cut by the client place of each ancestor up to the top-level window, so parts
// outside a parent cannot be drawn.
RECT visiblePart(HWND h) {
    RECT r = placeOf(h);
    HWND top = topLevelOf(h);
    for (HWND p = h; p != top;) {
        p = GetParent(p);
        if (!p) break;
        r = intersect(r, clientPlace(p));
    }
    return r;
}

std::shared_ptr<Raster> framebuffer(HWND top) {
    std::lock_guard<std::recursive_mutex> hold(lock());
    auto& f = frames();
    // Framebuffers of destroyed windows are freed on every call.
    for (auto it = f.begin(); it != f.end();) it = IsWindow(it->first) ? std::next(it) : f.erase(it);
    RECT place = placeOf(top);
    // Sizes are held to 1..8192 pixels, so a zero-sized or huge window still gets a usable raster.
    int w = std::clamp<int>(place.right, 1, 8192), h = std::clamp<int>(place.bottom, 1, 8192);
    auto& slot = f[top];
    // On a size change, the overlapping part of the old contents is copied and any new area starts
    // in kFace. An unchanged size returns the same raster.
    if (!slot || slot->width() != w || slot->height() != h) {
        auto fresh = std::make_shared<Raster>(w, h, kFace);
        if (slot)
            for (int y = 0; y < std::min(h, slot->height()); ++y)
                for (int x = 0; x < std::min(w, slot->width()); ++x) fresh->set(x, y, slot->pixel(x, y));
        slot = fresh;
    }
    return slot;
}

// operator[] adds a zero count for a window not seen before.
unsigned beginCount(HWND h) {
    std::lock_guard<std::recursive_mutex> hold(lock());
    return beginCounts()[h];
}

// The class brush is painted over the client area first, and then the window gets WM_ERASEBKGND,
// so a handler draws over the class colour. Returns true when the handler answered nonzero.
bool eraseBackground(HWND h, HDC hdc) {
    COLORREF c = 0;
    if (HBRUSH b = classBrush(h); b && brushColour(b, &c)) {
        RECT client{};
        GetClientRect(h, &client);
        paint::FillRect(hdc, &client, b);
    }
    return SendMessageA(h, WM_ERASEBKGND, static_cast<WPARAM>(hdc), 0) != 0;
}

}  // namespace framework::gdi

using namespace framework::gdi;

namespace paint {

// Each call makes a new DC, which must be released with ReleaseDC.
HDC GetDC(HWND hwnd) {
    std::lock_guard<std::recursive_mutex> hold(lock());
    if (hwnd == 0) {
        // The screen raster is made on the first call, white, at the screen size reported then,
        // and is shared by every screen DC.
        static std::shared_ptr<framework::Raster> screen =
            std::make_shared<framework::Raster>(GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN), 0xFFFFFF);
        Dc& d = newDc(Dc::Kind::Screen);
        d.surface = screen;
        d.bounds = RECT{0, 0, screen->width(), screen->height()};
        d.s.clip = d.bounds;
        return d.handle;
    }
    if (!IsWindow(hwnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    Dc& d = newDc(Dc::Kind::Client);
    d.hwnd = hwnd;
    d.surface = framebuffer(topLevelOf(hwnd));
    RECT place = clientPlace(hwnd);
    // The origin puts logical (0,0) at the client area's top-left corner in the framebuffer.
    d.origin = POINT{place.left, place.top};
    d.bounds = intersect(visiblePart(hwnd), place);
    // A locked window or descendant gets empty bounds, so nothing it draws reaches the
    // framebuffer.
    if (drawingLocked(hwnd)) d.bounds = RECT{d.bounds.left, d.bounds.top, d.bounds.left, d.bounds.top};
    d.s.clip = d.bounds;
    return d.handle;
}

HDC GetWindowDC(HWND hwnd) {
    std::lock_guard<std::recursive_mutex> hold(lock());
    if (hwnd == 0) return GetDC(0);
    if (!IsWindow(hwnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    // Unlike GetDC, the origin and bounds cover the whole window place. For a top-level window
    // that includes the caption rows.
    Dc& d = newDc(Dc::Kind::Window);
    d.hwnd = hwnd;
    d.surface = framebuffer(topLevelOf(hwnd));
    RECT place = placeOf(hwnd);
    d.origin = POINT{place.left, place.top};
    d.bounds = visiblePart(hwnd);
    if (drawingLocked(hwnd)) d.bounds = RECT{d.bounds.left, d.bounds.top, d.bounds.left, d.bounds.top};
    d.s.clip = d.bounds;
    return d.handle;
}

int ReleaseDC(HWND, HDC hdc) {
    std::lock_guard<std::recursive_mutex> hold(lock());
    Dc* d = dc(hdc);
    // Memory DCs are not released here and stay live until DeleteDC; ReleaseDC returns 0 for them.
    if (!d || d->kind == Dc::Kind::Memory) return 0;
    dropDc(hdc);
    return 1;
}

HWND WindowFromDC(HDC hdc) {
    Dc* d = dc(hdc);
    return d ? d->hwnd : 0;
}

HDC BeginPaint(HWND hwnd, PAINTSTRUCT* ps) {
    if (!ps || !IsWindow(hwnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    RECT update{};
    // The update rectangle is read before ValidateRect below clears it.
    bool invalid = GetUpdateRect(hwnd, &update, FALSE) != FALSE;
    HDC hdc = GetDC(hwnd);
    *ps = PAINTSTRUCT{};
    ps->hdc = hdc;
    RECT client{};
    GetClientRect(hwnd, &client);
    // With nothing invalid, the paint rectangle is the whole client area and the clip stays at the
    // DC's bounds.
    ps->rcPaint = invalid ? intersect(update, client) : client;
    {
        std::lock_guard<std::recursive_mutex> hold(lock());
        ++beginCounts()[hwnd];
        // The paint rectangle is turned into surface coordinates and narrows the clip, so drawing
        // outside the invalid part is dropped.
        if (Dc* d = dc(hdc); d && invalid)
            d->s.clip = intersect(d->s.clip, RECT{d->sx(ps->rcPaint.left), d->sy(ps->rcPaint.top),
                                                  d->sx(ps->rcPaint.right), d->sy(ps->rcPaint.bottom)});
    }
    // Validating before the erase means an invalidation made by the WM_ERASEBKGND handler stays
    // pending. fErase is TRUE when the handler did not erase.
    ValidateRect(hwnd, nullptr);
    // The update state does not keep the erase flag: an invalid window is erased.
    if (invalid) ps->fErase = eraseBackground(hwnd, hdc) ? FALSE : TRUE;
    return hdc;
}

BOOL EndPaint(HWND hwnd, const PAINTSTRUCT* ps) {
    if (!ps) return FALSE;
    // Only the DC is released; the begin count stays as it is.
    ReleaseDC(hwnd, ps->hdc);
    return TRUE;
}

BOOL RedrawWindow(HWND hwnd, const RECT* rect, HRGN, UINT flags) {
    if (!IsWindow(hwnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    // Children are included when RDW_ALLCHILDREN is given, or when RDW_NOCHILDREN is absent and
    // the window lacks WS_CLIPCHILDREN.
    bool children = (flags & RDW_ALLCHILDREN) ||
                    (!(flags & RDW_NOCHILDREN) && !(static_cast<DWORD>(GetWindowLongA(hwnd, GWL_STYLE)) & WS_CLIPCHILDREN));
    if (flags & RDW_INVALIDATE) InvalidateRect(hwnd, rect, (flags & RDW_ERASE) ? TRUE : FALSE);
    // RDW_VALIDATE validates the whole window and ignores rect.
    if (flags & RDW_VALIDATE) ValidateRect(hwnd, nullptr);
    if (flags & (RDW_UPDATENOW | RDW_ERASENOW)) UpdateWindow(hwnd);
    // Each child is redrawn with RDW_ALLCHILDREN forced, so the whole subtree follows whatever the
    // top window's style is. The parent is updated before its children.
    if (children && (flags & (RDW_INVALIDATE | RDW_VALIDATE | RDW_UPDATENOW | RDW_ERASENOW)))
        for (HWND c = GetWindow(hwnd, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
            RedrawWindow(c, nullptr, 0, (flags | RDW_ALLCHILDREN) & ~RDW_NOCHILDREN);
    return TRUE;
}

BOOL LockWindowUpdate(HWND hwnd) {
    HWND unlocked = 0;
    {
        std::lock_guard<std::recursive_mutex> hold(lock());
        // A lock held by a destroyed window is dropped first, so a new lock can succeed.
        if (g_locked && !IsWindow(g_locked)) g_locked = 0;
        if (hwnd) {
            // Locking fails while another window holds the lock.
            if (g_locked || !IsWindow(hwnd)) return FALSE;
            g_locked = hwnd;
            return TRUE;
        }
        unlocked = g_locked;
        g_locked = 0;
    }
    // The redraw of the unlocked window and all its children runs after the mutex is released.
    if (unlocked) RedrawWindow(unlocked, nullptr, 0, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
    return TRUE;
}

// The given DC is ignored. The new DC starts on the default bitmap, and ReleaseDC does not free
// it.
HDC CreateCompatibleDC(HDC) {
    std::lock_guard<std::recursive_mutex> hold(lock());
    Dc& d = newDc(Dc::Kind::Memory);
    attachBitmap(d, defaultBitmap());
    return d.handle;
}

BOOL DeleteDC(HDC hdc) {
    std::lock_guard<std::recursive_mutex> hold(lock());
    Dc* d = dc(hdc);
    if (!d) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    dropDc(hdc);
    return TRUE;
}

// Returns the new save depth, counted from 1.
int SaveDC(HDC hdc) {
    std::lock_guard<std::recursive_mutex> hold(lock());
    Dc* d = dc(hdc);
    if (!d) return 0;
    d->saved.push_back(d->s);
    return static_cast<int>(d->saved.size());
}

BOOL RestoreDC(HDC hdc, int level) {
    std::lock_guard<std::recursive_mutex> hold(lock());
    Dc* d = dc(hdc);
    if (!d || level == 0) return FALSE;
    int n = static_cast<int>(d->saved.size());
    // A positive level is an absolute depth and a negative one counts back from the newest save.
    // With 3 saves, -1 restores save 3 and 2 restores save 2. Either way, the restored save and
    // every later one are dropped.
    int index = level > 0 ? level - 1 : n + level;
    if (index < 0 || index >= n) return FALSE;
    DcState s = d->saved[static_cast<size_t>(index)];
    d->saved.resize(static_cast<size_t>(index));
    HBITMAP bitmap = s.bitmap;
    RECT clip = s.clip;
    d->s = s;
    // A memory DC attaches the saved bitmap again, which resets its surface and bounds. The saved
    // clip is then cut to the new bounds.
    if (d->kind == Dc::Kind::Memory) {
        attachBitmap(*d, bitmap);
        d->s.clip = intersect(clip, d->bounds);
    }
    // Objects deleted since the save are replaced by the stock ones.
    if (!object(d->s.pen)) d->s.pen = GetStockObject(BLACK_PEN);
    if (!object(d->s.brush)) d->s.brush = GetStockObject(WHITE_BRUSH);
    if (!object(d->s.font)) d->s.font = GetStockObject(SYSTEM_FONT);
    if (!object(d->s.palette)) d->s.palette = GetStockObject(DEFAULT_PALETTE);
    return TRUE;
}

// The values are fixed for any valid DC. An unknown DC gives 0.
int GetDeviceCaps(HDC hdc, int index) {
    if (!dc(hdc)) return 0;
    switch (index) {
    case TECHNOLOGY: return DT_RASDISPLAY;
    case HORZRES: return GetSystemMetrics(SM_CXSCREEN);
    case VERTRES: return GetSystemMetrics(SM_CYSCREEN);
    case BITSPIXEL: return 32;
    case PLANES: return 1;
    case NUMCOLORS: return -1;
    case RASTERCAPS: return 0x0001 | 0x0008 | 0x0080 | 0x0800;  // bit blocks, bitmaps over 64K, DIBs, stretching
    case LOGPIXELSX:
    case LOGPIXELSY: return 96;
    case SIZEPALETTE: return 0;
    default: return 0;
    }
}

COLORREF SetTextColor(HDC hdc, COLORREF c) {
    std::lock_guard<std::recursive_mutex> hold(lock());
    Dc* d = dc(hdc);
    if (!d) return CLR_INVALID;
    COLORREF old = d->s.text;
    // Only the 24 colour bits are kept.
    d->s.text = c & 0xFFFFFF;
    return old;
}
COLORREF GetTextColor(HDC hdc) {
    Dc* d = dc(hdc);
    return d ? d->s.text : CLR_INVALID;
}
COLORREF SetBkColor(HDC hdc, COLORREF c) {
    std::lock_guard<std::recursive_mutex> hold(lock());
    Dc* d = dc(hdc);
    if (!d) return CLR_INVALID;
    COLORREF old = d->s.bk;
    d->s.bk = c & 0xFFFFFF;
    return old;
}
COLORREF GetBkColor(HDC hdc) {
    Dc* d = dc(hdc);
    return d ? d->s.bk : CLR_INVALID;
}
int SetBkMode(HDC hdc, int mode) {
    std::lock_guard<std::recursive_mutex> hold(lock());
    Dc* d = dc(hdc);
    // Any mode other than TRANSPARENT or OPAQUE is refused with 0, and the DC is left unchanged.
    if (!d || (mode != TRANSPARENT && mode != OPAQUE)) return 0;
    int old = d->s.bkMode;
    d->s.bkMode = mode;
    return old;
}
int GetBkMode(HDC hdc) {
    Dc* d = dc(hdc);
    return d ? d->s.bkMode : 0;
}
UINT SetTextAlign(HDC hdc, UINT align) {
    std::lock_guard<std::recursive_mutex> hold(lock());
    Dc* d = dc(hdc);
    if (!d) return static_cast<UINT>(-1);
    UINT old = d->s.align;
    d->s.align = align;
    return old;
}
UINT GetTextAlign(HDC hdc) {
    Dc* d = dc(hdc);
    return d ? d->s.align : static_cast<UINT>(-1);
}
int SetROP2(HDC hdc, int rop2) {
    std::lock_guard<std::recursive_mutex> hold(lock());
    Dc* d = dc(hdc);
    // Only the 16 R2_ codes are accepted.
    if (!d || rop2 < 1 || rop2 > 16) return 0;
    int old = d->s.rop2;
    d->s.rop2 = rop2;
    return old;
}
int SetStretchBltMode(HDC hdc, int mode) {
    std::lock_guard<std::recursive_mutex> hold(lock());
    Dc* d = dc(hdc);
    if (!d) return 0;
    int old = d->s.stretchMode;
    d->s.stretchMode = mode;
    return old;
}
BOOL SetBrushOrgEx(HDC hdc, int x, int y, POINT* old) {
    std::lock_guard<std::recursive_mutex> hold(lock());
    Dc* d = dc(hdc);
    if (!d) return FALSE;
    if (old) *old = d->s.brushOrg;
    d->s.brushOrg = POINT{x, y};
    return TRUE;
}
int IntersectClipRect(HDC hdc, int left, int top, int right, int bottom) {
    std::lock_guard<std::recursive_mutex> hold(lock());
    Dc* d = dc(hdc);
    if (!d) return 0;
    // The rectangle is turned into surface coordinates. The clip can only shrink; nothing here
    // widens it again except RestoreDC and selecting a bitmap.
    d->s.clip = intersect(d->s.clip, RECT{d->sx(left), d->sy(top), d->sx(right), d->sy(bottom)});
    return d->s.clip.right > d->s.clip.left && d->s.clip.bottom > d->s.clip.top ? 2 /*SIMPLEREGION*/ : 1 /*NULLREGION*/;
}
BOOL SetViewportOrgEx(HDC hdc, int x, int y, POINT* old) {
    std::lock_guard<std::recursive_mutex> hold(lock());
    Dc* d = dc(hdc);
    if (!d) return FALSE;
    if (old) *old = d->s.viewport;
    d->s.viewport = POINT{x, y};
    return TRUE;
}
BOOL GetViewportOrgEx(HDC hdc, POINT* out) {
    Dc* d = dc(hdc);
    if (!d || !out) return FALSE;
    *out = d->s.viewport;
    return TRUE;
}

}  // namespace paint
