// Toolbars, IP-address and hot-key fields, month calendars, extended combo
// boxes and rich edits; the registration of these and of scroll bars and
// tree views.
#include "platform/framework/othercontrols.h"

#include <cstdio>
#include <ctime>
#include <map>
#include <mutex>
#include <vector>

#include "platform/framework/control_state.h"

namespace framework::detail {
// Window procedures for scroll bars and tree views, listed with these classes in
// registerOtherClasses.
LRESULT scrollBarProc(HWND, UINT, WPARAM, LPARAM);
LRESULT treeViewProc(HWND, UINT, WPARAM, LPARAM);
}  // namespace framework::detail

namespace {

using namespace framework::detail;

// Buttons in display order. cx and cy are the size of each non-separator button, set by
// TB_SETBUTTONSIZE.
struct Toolbar {
    std::vector<TBBUTTON> buttons;
    int cx = 23, cy = 22;
};
// Shared by IP-address fields (value and blank) and hot-key fields (value only).
struct Field {
    DWORD value = 0;
    bool blank = true;
};

// One mutex covers all three per-window maps. The maps are function-local statics created on first
// use and keyed by handle. Each is erased on WM_NCDESTROY.
std::mutex g_mutex;
std::map<HWND, Toolbar>& toolbars() {
    static std::map<HWND, Toolbar> m;
    return m;
}
std::map<HWND, Field>& fields() {
    static std::map<HWND, Field> m;
    return m;
}
std::map<HWND, SYSTEMTIME>& calendars() {
    static std::map<HWND, SYSTEMTIME> m;
    return m;
}

// Linear search by command ID. The first match wins, and -1 means none.
int indexOf(const Toolbar& t, int command) {
    for (size_t i = 0; i < t.buttons.size(); ++i)
        if (t.buttons[i].idCommand == command) return static_cast<int>(i);
    return -1;
}

LRESULT toolbarProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    std::lock_guard<std::mutex> hold(g_mutex);
    if (m == WM_NCDESTROY) {
        toolbars().erase(h);
        return DefWindowProcA(h, m, w, l);
    }
    // Any message but WM_NCDESTROY creates the entry, so a toolbar gets default state on its first
    // message.
    Toolbar& t = toolbars()[h];
    switch (m) {
    case TB_BUTTONSTRUCTSIZE: return 0;
    // Width in the low word and height in the high word: MAKELPARAM(30,28) gives 30 x 28.
    case TB_SETBUTTONSIZE:
        t.cx = LOWORD(static_cast<uintptr_t>(l));
        t.cy = HIWORD(static_cast<uintptr_t>(l));
        return TRUE;
    case TB_ADDBUTTONSA:
    case TB_INSERTBUTTONA: {
        if (!l) return FALSE;
        const auto* b = reinterpret_cast<const TBBUTTON*>(l);
        if (m == TB_ADDBUTTONSA) {
            // w is the number of TBBUTTONs copied from the array at l.
            t.buttons.insert(t.buttons.end(), b, b + w);
        } else {
            // The position is clamped: inserting at 9 into three buttons appends.
            size_t at = std::min<size_t>(w, t.buttons.size());
            t.buttons.insert(t.buttons.begin() + static_cast<std::ptrdiff_t>(at), *b);
        }
        InvalidateRect(h, nullptr, TRUE);
        return TRUE;
    }
    case TB_DELETEBUTTON:
        // This uses a position, not a command ID, and does not repaint.
        if (w >= t.buttons.size()) return FALSE;
        t.buttons.erase(t.buttons.begin() + static_cast<std::ptrdiff_t>(w));
        return TRUE;
    case TB_BUTTONCOUNT: return static_cast<LRESULT>(t.buttons.size());
    case TB_GETBUTTON:
        if (w >= t.buttons.size() || !l) return FALSE;
        *reinterpret_cast<TBBUTTON*>(l) = t.buttons[w];
        return TRUE;
    case TB_COMMANDTOINDEX: return indexOf(t, static_cast<int>(w));
    case TB_GETITEMRECT: {
        if (w >= t.buttons.size() || !l) return FALSE;
        // x sums the widths of visible buttons before w, with separators 8 wide. With cx 23 and
        // [button, separator, button], index 2 gives {31,2,54,24}. A hidden button still gets a
        // width of its own.
        LONG x = 0;
        for (size_t i = 0; i < w; ++i)
            if (!(t.buttons[i].fsState & TBSTATE_HIDDEN)) x += (t.buttons[i].fsStyle & TBSTYLE_SEP) ? 8 : t.cx;
        LONG width = (t.buttons[w].fsStyle & TBSTYLE_SEP) ? 8 : t.cx;
        *reinterpret_cast<RECT*>(l) = RECT{x, 2, x + width, 2 + t.cy};
        return TRUE;
    }
    case TB_ENABLEBUTTON:
    case TB_CHECKBUTTON: {
        int i = indexOf(t, static_cast<int>(w));
        if (i < 0) return FALSE;
        BYTE bit = m == TB_ENABLEBUTTON ? TBSTATE_ENABLED : TBSTATE_CHECKED;
        BYTE& s = t.buttons[static_cast<size_t>(i)].fsState;
        // A nonzero low word sets the bit, and zero clears it.
        s = LOWORD(static_cast<uintptr_t>(l)) ? static_cast<BYTE>(s | bit) : static_cast<BYTE>(s & ~bit);
        InvalidateRect(h, nullptr, TRUE);
        return TRUE;
    }
    case TB_ISBUTTONENABLED:
    case TB_ISBUTTONCHECKED: {
        int i = indexOf(t, static_cast<int>(w));
        BYTE bit = m == TB_ISBUTTONENABLED ? TBSTATE_ENABLED : TBSTATE_CHECKED;
        return i >= 0 && (t.buttons[static_cast<size_t>(i)].fsState & bit) ? TRUE : FALSE;
    }
    case TB_GETSTATE: {
        int i = indexOf(t, static_cast<int>(w));
        // -1 for an unknown command, which clickToolbarButton uses to ignore the click.
        return i < 0 ? -1 : t.buttons[static_cast<size_t>(i)].fsState;
    }
    case TB_SETSTATE: {
        int i = indexOf(t, static_cast<int>(w));
        if (i < 0) return FALSE;
        t.buttons[static_cast<size_t>(i)].fsState = static_cast<BYTE>(LOWORD(static_cast<uintptr_t>(l)));
        return TRUE;
    }
    default: break;
    }
    return DefWindowProcA(h, m, w, l);
}

LRESULT ipAddressProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    Field f;
    {
        std::lock_guard<std::mutex> hold(g_mutex);
        if (m == WM_NCDESTROY) {
            fields().erase(h);
            return DefWindowProcA(h, m, w, l);
        }
        // Only IPM_CLEARADDRESS and IPM_SETADDRESS leave the switch. The text is then rebuilt from
        // a copy after the lock is released.
        Field& s = fields()[h];
        switch (m) {
        case IPM_CLEARADDRESS: s = Field{}; break;
        case IPM_SETADDRESS: s.value = static_cast<DWORD>(l); s.blank = false; break;
        case IPM_GETADDRESS:
            if (l) *reinterpret_cast<DWORD*>(l) = s.value;
            // 4 fields filled once an address is set, else 0.
            return s.blank ? 0 : 4;
        case IPM_ISBLANK: return s.blank ? TRUE : FALSE;
        default: return DefWindowProcA(h, m, w, l);
        }
        f = s;
    }
    char text[20] = "";
    if (!f.blank)
        std::snprintf(text, sizeof text, "%u.%u.%u.%u", f.value >> 24, (f.value >> 16) & 0xFF, (f.value >> 8) & 0xFF, f.value & 0xFF);
    DefWindowProcA(h, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text));
    InvalidateRect(h, nullptr, TRUE);
    return 0;
}

// Only the low 16 bits are kept: the virtual key and its modifiers. Reading an unseen field
// creates it and returns 0.
LRESULT hotKeyProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    std::lock_guard<std::mutex> hold(g_mutex);
    switch (m) {
    case WM_NCDESTROY: fields().erase(h); break;
    case HKM_SETHOTKEY: fields()[h].value = static_cast<DWORD>(w & 0xFFFF); return 0;
    case HKM_GETHOTKEY: return static_cast<LRESULT>(fields()[h].value);
    default: break;
    }
    return DefWindowProcA(h, m, w, l);
}

LRESULT monthCalProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    std::lock_guard<std::mutex> hold(g_mutex);
    switch (m) {
    case WM_NCDESTROY: calendars().erase(h); break;
    // The selection starts at today's local date, with its time fields zero.
    case WM_CREATE: {
        std::time_t now = std::time(nullptr);
        std::tm local{};
        localtime_r(&now, &local);
        SYSTEMTIME st{};
        st.wYear = static_cast<WORD>(local.tm_year + 1900);
        st.wMonth = static_cast<WORD>(local.tm_mon + 1);
        st.wDay = static_cast<WORD>(local.tm_mday);
        st.wDayOfWeek = static_cast<WORD>(local.tm_wday);
        calendars()[h] = st;
        return 0;
    }
    case MCM_GETCURSEL:
        if (!l) return FALSE;
        *reinterpret_cast<SYSTEMTIME*>(l) = calendars()[h];
        return TRUE;
    case MCM_SETCURSEL: {
        if (!l) return FALSE;
        const auto* st = reinterpret_cast<const SYSTEMTIME*>(l);
        // Only month 1..12 and day 1..31 are checked; year and weekday are stored as given.
        if (st->wMonth < 1 || st->wMonth > 12 || st->wDay < 1 || st->wDay > 31) return FALSE;
        calendars()[h] = *st;
        return TRUE;
    }
    default: break;
    }
    return DefWindowProcA(h, m, w, l);
}

LRESULT comboExProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    // The child combo box is found by the extended box's own control ID on every message. It is
    // null until WM_CREATE has made it.
    HWND combo = GetDlgItem(h, GetDlgCtrlID(h));
    if (m == WM_CREATE) {
        RECT r{};
        GetClientRect(h, &r);
        DWORD style = static_cast<DWORD>(GetWindowLongA(h, GWL_STYLE));
        // The child fills the client area and copies the combo type (low two style bits) and
        // CBS_SORT.
        CreateWindowExA(0, "ComboBox", "", WS_CHILD | WS_VISIBLE | WS_VSCROLL | (style & 0x3) | (style & CBS_SORT), 0, 0, r.right,
                        r.bottom, h, static_cast<HMENU>(GetDlgCtrlID(h)), 0, nullptr);
        return 0;
    }
    // The CB_ message range is forwarded to the child; without one the answer is CB_ERR.
    if (m >= 0x0140 && m <= 0x0165) return combo ? SendMessageA(combo, m, w, l) : CB_ERR;
    switch (m) {
    case CBEM_GETCOMBOCONTROL: return static_cast<LRESULT>(combo);
    case CBEM_GETEDITCONTROL: return combo ? static_cast<LRESULT>(GetDlgItem(combo, kComboEditId)) : 0;
    case CBEM_INSERTITEMA: {
        if (!l || !combo) return -1;
        const auto* it = reinterpret_cast<const COMBOBOXEXITEMA*>(l);
        const char* text = (it->mask & CBEIF_TEXT) && it->pszText ? it->pszText : "";
        LRESULT at = SendMessageA(combo, CB_INSERTSTRING, static_cast<WPARAM>(it->iItem), reinterpret_cast<LPARAM>(text));
        // Item data is stored only when the insert returned a valid index.
        if (at >= 0 && (it->mask & CBEIF_LPARAM)) SendMessageA(combo, CB_SETITEMDATA, static_cast<WPARAM>(at), it->lParam);
        return at;
    }
    case WM_COMMAND:
        // The combo box's notifications reach the parent as the extended box's.
        if (HWND parent = GetParent(h))
            return SendMessageA(parent, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(GetDlgCtrlID(h)), HIWORD(w)), static_cast<LPARAM>(h));
        return 0;
    default: break;
    }
    return DefWindowProcA(h, m, w, l);
}

}  // namespace

namespace framework::detail {

void registerOtherClasses() {
    // Each class is wrapped in painted<>. The three rich-edit names share the plain edit
    // procedure.
    static const ControlClass entries[] = {
        {"ScrollBar", painted<scrollBarProc>},        {"SysTreeView32", painted<treeViewProc>},
        {"ToolbarWindow32", painted<toolbarProc>},    {"SysIPAddress32", painted<ipAddressProc>},
        {"msctls_hotkey32", painted<hotKeyProc>},     {"SysMonthCal32", painted<monthCalProc>},
        {"ComboBoxEx32", painted<comboExProc>},       {"RichEdit20A", painted<editProc>},
        {"RichEdit20W", painted<editProc>},           {"RichEdit", painted<editProc>},
    };
    registerControlClasses(entries);
}

}  // namespace framework::detail

namespace framework::ui {

void clickToolbarButton(HWND toolbar, int command) {
    if (!IsWindowEnabled(toolbar)) return;
    // Nothing happens when the toolbar is disabled, the command is unknown, or the button lacks
    // TBSTATE_ENABLED. A button added without that bit cannot be clicked.
    LRESULT state = SendMessageA(toolbar, TB_GETSTATE, static_cast<WPARAM>(command), 0);
    if (state < 0 || !(state & TBSTATE_ENABLED)) return;
    if (HWND parent = GetParent(toolbar))
        SendMessageA(parent, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(command), BN_CLICKED), static_cast<LPARAM>(toolbar));
}

}  // namespace framework::ui
