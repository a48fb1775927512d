// Tab controls.
#include "platform/framework/tab.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/framework/control_state.h"
#include "platform/framework/gdi_internal.h"

namespace {

// Pixel sizes: the tab row's height, where the first tab starts, what is added to a title's width,
// and the narrowest a tab may be.
constexpr int kTabHeight = 20, kTabLeft = 2, kTabPadding = 12, kTabMinWidth = 40;

struct Tab {
    std::string text;
    LPARAM param = 0;
};
// cur is the selected tab's index, or -1 when none is selected: before the first insert, after
// TCM_DELETEALLITEMS, or after the selected tab is deleted.
struct Tabs {
    std::vector<Tab> items;
    int cur = -1;
};

std::mutex g_mutex;
// One map serves every tab window, keyed by handle and guarded by g_mutex; it is built on first
// use.
std::map<HWND, Tabs>& all() {
    static std::map<HWND, Tabs> m;
    return m;
}
// operator[] makes an empty entry for a window not seen before. The lock covers only the lookup. A
// std::map reference stays valid while other entries are added, and this entry is erased only at
// WM_NCDESTROY.
Tabs& tabs(HWND h) {
    std::lock_guard<std::mutex> lock(g_mutex);
    return all()[h];
}

// Sends a bare NMHDR to the parent and returns its answer; with no parent the answer is 0, which
// pick takes as consent.
LRESULT notify(HWND h, UINT code) {
    NMHDR hdr{h, static_cast<UINT_PTR>(GetDlgCtrlID(h)), code};
    HWND parent = GetParent(h);
    return parent ? SendMessageA(parent, WM_NOTIFY, hdr.idFrom, reinterpret_cast<LPARAM>(&hdr)) : 0;
}

// Each tab is as wide as its title in the dialog face, and a little more.
RECT itemRect(const Tabs& t, size_t index) {
    // Widths are added from the left until the loop reaches `index`. The loop has no other end, so
    // callers must pass index < items.size(). For titles measuring 30 and 50: tab 0 spans 2..44
    // (max(40, 42)), and tab 1 spans 44..106.
    LONG x = kTabLeft;
    HFONT face = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
    for (size_t i = 0;; ++i) {
        LONG w = std::max(kTabMinWidth, framework::gdi::measure(face, t.items[i].text).width + kTabPadding);
        if (i == index) return RECT{x, 0, x + w, kTabHeight};
        x += w;
    }
}

// A user's choice of tab `index`: TCN_SELCHANGING may keep the old one.
void pick(HWND h, Tabs& t, int index) {
    // An index that is out of range or already current does nothing and sends no notification.
    if (index < 0 || static_cast<size_t>(index) >= t.items.size() || index == t.cur) return;
    if (notify(h, TCN_SELCHANGING)) return;
    // cur changes before TCN_SELCHANGE, so a parent asking TCM_GETCURSEL in its handler sees the
    // new tab.
    t.cur = index;
    InvalidateRect(h, nullptr, TRUE);
    notify(h, TCN_SELCHANGE);
}

LRESULT tabProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    // This is handled before tabs(h), which would otherwise create the entry again for a window
    // being destroyed.
    if (m == WM_NCDESTROY) {
        std::lock_guard<std::mutex> lock(g_mutex);
        all().erase(h);
        return DefWindowProcA(h, m, w, l);
    }
    Tabs& t = tabs(h);
    switch (m) {
    case TCM_GETITEMCOUNT: return static_cast<LRESULT>(t.items.size());
    case TCM_INSERTITEMA: {
        auto* it = reinterpret_cast<const TCITEMA*>(l);
        if (!it) return -1;
        Tab tab;
        if ((it->mask & TCIF_TEXT) && it->pszText) tab.text = it->pszText;
        if (it->mask & TCIF_PARAM) tab.param = it->lParam;
        // A wParam past the end appends: with 3 tabs, w = 10 gives at = 3.
        size_t at = std::min(static_cast<size_t>(w), t.items.size());
        t.items.insert(t.items.begin() + static_cast<long>(at), tab);
        // The first tab inserted becomes selected. An insert at or before the selection shifts
        // cur, so the same tab stays selected: with cur 1, an insert at 1 makes cur 2.
        if (t.cur < 0) t.cur = 0;
        else if (t.cur >= static_cast<int>(at)) ++t.cur;
        return static_cast<LRESULT>(at);
    }
    case TCM_GETITEMA: {
        auto* it = reinterpret_cast<TCITEMA*>(l);
        if (!it || w >= t.items.size()) return FALSE;
        if ((it->mask & TCIF_TEXT) && it->pszText && it->cchTextMax > 0) {
            // The title is cut to cchTextMax - 1 characters and always terminated.
            size_t n = std::min(t.items[w].text.size(), static_cast<size_t>(it->cchTextMax - 1));
            std::memcpy(it->pszText, t.items[w].text.data(), n);
            it->pszText[n] = '\0';
        }
        if (it->mask & TCIF_PARAM) it->lParam = t.items[w].param;
        return TRUE;
    }
    case TCM_DELETEITEM:
        if (w >= t.items.size()) return FALSE;
        t.items.erase(t.items.begin() + static_cast<long>(w));
        if (t.cur == static_cast<int>(w)) t.cur = -1;
        else if (t.cur > static_cast<int>(w)) --t.cur;
        return TRUE;
    case TCM_DELETEALLITEMS: t.items.clear(); t.cur = -1; return TRUE;
    case TCM_GETITEMRECT: {
        auto* r = reinterpret_cast<RECT*>(l);
        if (!r || w >= t.items.size()) return FALSE;
        *r = itemRect(t, w);
        return TRUE;
    }
    case TCM_GETCURSEL: return t.cur;
    case TCM_SETCURSEL: {
        int old = t.cur;
        // Returns the previous index, or -1 for an out-of-range one, and sends no notification.
        if (w >= t.items.size()) return -1;
        t.cur = static_cast<int>(w);
        InvalidateRect(h, nullptr, TRUE);
        return old;
    }
    case TCM_ADJUSTRECT: {
        auto* r = reinterpret_cast<RECT*>(l);
        if (!r) return 0;
        // For the sign s = 1, the rectangle shrinks by 4 on the left, right and bottom and by 22
        // at the top: (0,0,200,100) becomes (4,22,196,96). A nonzero wParam reverses this.
        int s = w ? -1 : 1;  // TRUE: from a display area to the window
        r->left += 4 * s;
        r->top += (kTabHeight + 2) * s;
        r->right -= 4 * s;
        r->bottom -= 4 * s;
        return 0;
    }
    // This arrives from clickTab. The control takes focus only when the tab actually differs.
    case framework::detail::kPickRow:
        if (w >= t.items.size() || static_cast<int>(w) == t.cur) return 0;
        SetFocus(h);
        pick(h, t, static_cast<int>(w));
        return 0;
    case WM_KEYDOWN:
        // Left and right step to the neighbouring tab.
        if (w == VK_LEFT) pick(h, t, t.cur - 1);
        else if (w == VK_RIGHT) pick(h, t, t.cur + 1);
        return 0;
    case framework::detail::kStepTab: {
        // Ctrl+Tab and Ctrl+Page Down step forward, with Shift or Page Up back, round the ends.
        int n = static_cast<int>(t.items.size());
        // Adding n - 1 modulo n steps back. With n = 3 and cur 0, back gives (0 + 2) % 3 = 2. With
        // no selection, stepping starts from tab 0.
        if (n > 1) pick(h, t, ((t.cur < 0 ? 0 : t.cur) + (w ? 1 : n - 1)) % n);
        return 0;
    }
    default: break;
    }
    return DefWindowProcA(h, m, w, l);
}

}  // namespace

namespace framework::detail {
void registerTabClass() {
    WNDCLASSEXA probe{};
    // The class is registered only once.
    if (GetClassInfoExA(0, "SysTabControl32", &probe)) return;
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = painted<tabProc>;
    wc.lpszClassName = "SysTabControl32";
    RegisterClassExA(&wc);
}
}  // namespace framework::detail

namespace framework::ui {
void clickTab(HWND tab, int index) {
    // A disabled control ignores the click.
    if (IsWindowEnabled(tab)) SendMessageA(tab, detail::kPickRow, static_cast<WPARAM>(index), 0);
}
}  // namespace framework::ui
