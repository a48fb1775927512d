// Scroll information of windows and scroll-bar controls.
#include "platform/framework/scrollbar.h"

#include <algorithm>
#include <map>
#include <mutex>

#include "platform/framework/control_state.h"
#include "platform/framework/listview.h"

namespace {

// Holds one bar's state. The range min..max is inclusive, and page is the number of units visible
// at once. Scroll-bar controls keep the 0..100 default, and barOf narrows a window's own bars to
// 0..0.
struct Bar {
    int min = 0, max = 100;
    UINT page = 0;
    int pos = 0;
    int track = 0;
};

// Guards the map from bars(). barOf, clamp, setInfo and getInfo do not lock, so every caller takes
// this mutex before using them.
std::mutex g_mutex;
// Keyed by window and bar kind (SB_HORZ, SB_VERT or SB_CTL), so one window can hold a horizontal
// and a vertical bar side by side.
std::map<std::pair<HWND, int>, Bar>& bars() {
    static std::map<std::pair<HWND, int>, Bar> m;
    return m;
}

DWORD styleOf(HWND h) { return static_cast<DWORD>(GetWindowLongA(h, GWL_STYLE)); }

// The bar of a window (made on first use); dead windows' bars are dropped.
Bar& barOf(HWND h, int which) {
    auto& all = bars();
    // The sweep runs only once more than 64 bars are stored, so the cost of checking every window
    // is paid only after the map has grown.
    if (all.size() > 64)
        for (auto it = all.begin(); it != all.end();) it = IsWindow(it->first.first) ? std::next(it) : all.erase(it);
    auto [it, fresh] = all.try_emplace({h, which});
    if (fresh && which != SB_CTL) it->second.max = 0;  // a window's own bars start empty
    return it->second;
}

void clamp(Bar& b) {
    // The highest position leaves one full page in view. Example: min 0, max 99, page 10 gives top
    // 90, so a position of 120 becomes 90. A page of 0 or 1 gives top = max, and a page wider than
    // the range gives top = min.
    int top = b.max - std::max(static_cast<int>(b.page) - 1, 0);
    if (top < b.min) top = b.min;
    b.pos = std::clamp(b.pos, b.min, top);
}

int setInfo(Bar& b, const SCROLLINFO& in) {
    if (in.fMask & SIF_RANGE) {
        b.min = in.nMin;
        b.max = in.nMax;
    }
    // The range is applied first, so the page is capped by the new range's size. Example: range
    // 0..9 with nPage 15 stores a page of 10. An inverted range gives a page of 0.
    if (in.fMask & SIF_PAGE) b.page = std::min<UINT>(in.nPage, static_cast<UINT>(std::max(b.max - b.min + 1, 0)));
    if (in.fMask & SIF_POS) b.pos = in.nPos;
    // Clamping after every change means a narrowed range alone pulls the position back inside it.
    // The clamped position is returned.
    clamp(b);
    return b.pos;
}

// Only the fields whose bits the caller set in fMask are written; the rest of the caller's record
// is left as it was.
void getInfo(const Bar& b, SCROLLINFO* out) {
    if (out->fMask & SIF_RANGE) {
        out->nMin = b.min;
        out->nMax = b.max;
    }
    if (out->fMask & SIF_PAGE) out->nPage = b.page;
    if (out->fMask & SIF_POS) out->nPos = b.pos;
    if (out->fMask & SIF_TRACKPOS) out->nTrackPos = b.track;
}

bool isControl(HWND h) {
    // A longer class name is cut to 15 characters, so it can never equal "ScrollBar".
    char cls[16] = "";
    GetClassNameA(h, cls, sizeof cls);
    return std::string(cls) == "ScrollBar";
}

}  // namespace

namespace framework::detail {

LRESULT scrollBarProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    switch (m) {
    case WM_NCDESTROY: {
        std::lock_guard<std::mutex> hold(g_mutex);
        // The control's record is dropped with its window, so a later window reusing the handle
        // starts fresh.
        bars().erase({h, SB_CTL});
        break;
    }
    // Returns the position before the change. A nonzero lParam asks for a repaint.
    case SBM_SETPOS: {
        std::lock_guard<std::mutex> hold(g_mutex);
        Bar& b = barOf(h, SB_CTL);
        int old = b.pos;
        b.pos = static_cast<int>(w);
        clamp(b);
        if (l) InvalidateRect(h, nullptr, TRUE);
        return old;
    }
    case SBM_GETPOS: {
        std::lock_guard<std::mutex> hold(g_mutex);
        return barOf(h, SB_CTL).pos;
    }
    // Both messages return the old position, but only SBM_SETRANGEREDRAW repaints.
    case SBM_SETRANGE:
    case SBM_SETRANGEREDRAW: {
        std::lock_guard<std::mutex> hold(g_mutex);
        Bar& b = barOf(h, SB_CTL);
        int old = b.pos;
        b.min = static_cast<int>(w);
        b.max = static_cast<int>(l);
        clamp(b);
        if (m == SBM_SETRANGEREDRAW) InvalidateRect(h, nullptr, TRUE);
        return old;
    }
    case SBM_GETRANGE: {
        std::lock_guard<std::mutex> hold(g_mutex);
        Bar& b = barOf(h, SB_CTL);
        if (w) *reinterpret_cast<int*>(w) = b.min;
        if (l) *reinterpret_cast<int*>(l) = b.max;
        return 0;
    }
    case SBM_SETSCROLLINFO: {
        // Returning before barOf means a call with no record creates no bar.
        if (!l) return 0;
        std::lock_guard<std::mutex> hold(g_mutex);
        int pos = setInfo(barOf(h, SB_CTL), *reinterpret_cast<const SCROLLINFO*>(l));
        if (w) InvalidateRect(h, nullptr, TRUE);
        return pos;
    }
    case SBM_GETSCROLLINFO: {
        if (!l) return FALSE;
        std::lock_guard<std::mutex> hold(g_mutex);
        getInfo(barOf(h, SB_CTL), reinterpret_cast<SCROLLINFO*>(l));
        return TRUE;
    }
    case SBM_ENABLE_ARROWS: return TRUE;
    default: break;
    }
    return DefWindowProcA(h, m, w, l);
}

}  // namespace framework::detail

// SB_CTL goes through the control's own procedure, so the message and function paths share one
// record. Any bar value outside SB_HORZ..SB_CTL gives 0.
int SetScrollInfo(HWND hwnd, int bar, const SCROLLINFO* info, BOOL redraw) {
    if (!info || !IsWindow(hwnd) || bar < SB_HORZ || bar > SB_CTL) return 0;
    if (bar == SB_CTL) return static_cast<int>(SendMessageA(hwnd, SBM_SETSCROLLINFO, static_cast<WPARAM>(redraw), reinterpret_cast<LPARAM>(info)));
    std::lock_guard<std::mutex> hold(g_mutex);
    return setInfo(barOf(hwnd, bar), *info);
}

BOOL GetScrollInfo(HWND hwnd, int bar, SCROLLINFO* info) {
    if (!info || !IsWindow(hwnd) || bar < SB_HORZ || bar > SB_CTL) return FALSE;
    if (bar == SB_CTL) return static_cast<BOOL>(SendMessageA(hwnd, SBM_GETSCROLLINFO, 0, reinterpret_cast<LPARAM>(info)));
    std::lock_guard<std::mutex> hold(g_mutex);
    auto it = bars().find({hwnd, bar});
    // A window without that bar has no information to give.
    DWORD need = bar == SB_HORZ ? WS_HSCROLL : WS_VSCROLL;
    // A window bar answers only if it has a stored record or the matching style bit. With the bit
    // but no record, barOf creates one covering 0..0.
    if (it == bars().end() && !(styleOf(hwnd) & need)) return FALSE;
    getInfo(barOf(hwnd, bar), info);
    return TRUE;
}

int SetScrollPos(HWND hwnd, int bar, int pos, BOOL redraw) {
    SCROLLINFO si{sizeof si, SIF_POS, 0, 0, 0, 0, 0};
    // The old position is read before the set, so the caller gets the value before clamping.
    int old = GetScrollPos(hwnd, bar);
    si.nPos = pos;
    SetScrollInfo(hwnd, bar, &si, redraw);
    return old;
}

int GetScrollPos(HWND hwnd, int bar) {
    SCROLLINFO si{sizeof si, SIF_POS, 0, 0, 0, 0, 0};
    return GetScrollInfo(hwnd, bar, &si) ? si.nPos : 0;
}

BOOL SetScrollRange(HWND hwnd, int bar, int min, int max, BOOL redraw) {
    if (!IsWindow(hwnd)) return FALSE;
    SCROLLINFO si{sizeof si, SIF_RANGE, min, max, 0, 0, 0};
    SetScrollInfo(hwnd, bar, &si, redraw);
    return TRUE;
}

BOOL GetScrollRange(HWND hwnd, int bar, int* min, int* max) {
    SCROLLINFO si{sizeof si, SIF_RANGE, 0, 0, 0, 0, 0};
    if (!GetScrollInfo(hwnd, bar, &si)) return FALSE;
    if (min) *min = si.nMin;
    if (max) *max = si.nMax;
    return TRUE;
}

BOOL ShowScrollBar(HWND hwnd, int bar, BOOL show) {
    if (!IsWindow(hwnd)) return FALSE;
    // A scroll-bar control is shown or hidden as a window whatever bar is given. Other windows
    // only toggle style bits, and any bar value other than SB_HORZ or SB_VERT toggles both. Stored
    // ranges stay untouched.
    if (bar == SB_CTL || isControl(hwnd)) {
        ShowWindow(hwnd, show ? SW_SHOW : SW_HIDE);
        return TRUE;
    }
    DWORD bits = bar == SB_HORZ ? WS_HSCROLL : bar == SB_VERT ? WS_VSCROLL : WS_HSCROLL | WS_VSCROLL;
    DWORD style = styleOf(hwnd);
    SetWindowLongA(hwnd, GWL_STYLE, static_cast<LONG>(show ? style | bits : style & ~bits));
    return TRUE;
}

namespace framework::ui {

// Sends what a real bar sends: the code with the current position, then SB_ENDSCROLL. The position
// travels as a 16-bit word, and the bar itself does not move until the parent sets it.
void scroll(HWND bar, WORD code) {
    HWND parent = GetParent(bar);
    if (!parent || !IsWindowEnabled(bar)) return;
    UINT m = (styleOf(bar) & SBS_VERT) ? WM_VSCROLL : WM_HSCROLL;
    int pos = GetScrollPos(bar, SB_CTL);
    SendMessageA(parent, m, MAKEWPARAM(code, static_cast<WORD>(pos)), static_cast<LPARAM>(bar));
    SendMessageA(parent, m, MAKEWPARAM(SB_ENDSCROLL, 0), static_cast<LPARAM>(bar));
}

}  // namespace framework::ui

namespace framework::detail {

namespace {

// A list's vertical bar: one unit a row, a page of the rows that fit.
void syncRows(HWND h, LRESULT rows, int rowHeight, int top) {
    RECT client{};
    GetClientRect(h, &client);
    // One unit per row, giving a range of 0..rows-1 (0..0 when empty). Example: 100 rows, a client
    // bottom of 154, top 4 and rows of 15 give a page of 10 and a maximum position of 90.
    SCROLLINFO si{sizeof si, SIF_RANGE | SIF_PAGE, 0, static_cast<int>(rows > 0 ? rows - 1 : 0), 0, 0, 0};
    si.nPage = static_cast<UINT>(std::max<LONG>((client.bottom - top) / rowHeight, 1));
    std::lock_guard<std::mutex> hold(g_mutex);
    setInfo(barOf(h, SB_VERT), si);
}

}  // namespace

LRESULT listBoxWithScrollProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    LRESULT r = listBoxProc(h, m, w, l);
    // Resyncs after the list has handled any message that changes its row count. Rows are 15
    // pixels high below a 4-pixel margin.
    if (m == WM_CREATE || m == LB_ADDSTRING || m == LB_INSERTSTRING || m == LB_DELETESTRING || m == LB_RESETCONTENT)
        syncRows(h, listBoxProc(h, LB_GETCOUNT, 0, 0), 15, 4);
    // Both window bars are dropped on destruction. A list box has only its vertical bar set, but a
    // horizontal one may have been made through SetScrollInfo.
    if (m == WM_NCDESTROY) {
        std::lock_guard<std::mutex> hold(g_mutex);
        bars().erase({h, SB_VERT});
        bars().erase({h, SB_HORZ});
    }
    return r;
}

// Works like the list-box version, except that rows start 24 pixels down and `inner` is the list
// view's own procedure.
LRESULT listViewWithScrollProc(HWND h, UINT m, WPARAM w, LPARAM l, WNDPROC inner) {
    LRESULT r = inner(h, m, w, l);
    if (m == WM_CREATE || m == LVM_INSERTITEMA || m == LVM_DELETEITEM || m == LVM_DELETEALLITEMS)
        syncRows(h, inner(h, LVM_GETITEMCOUNT, 0, 0), 15, 24);
    if (m == WM_NCDESTROY) {
        std::lock_guard<std::mutex> hold(g_mutex);
        bars().erase({h, SB_VERT});
        bars().erase({h, SB_HORZ});
    }
    return r;
}

}  // namespace framework::detail
