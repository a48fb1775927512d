// List boxes and combo boxes. Sorted boxes insert new rows in
// case-insensitive order; finding a string matches a case-insensitive
// prefix (the exact forms the whole text), searching on after `start`
// (-1: from the top) and wrapping round.
#include "platform/framework/control_state.h"

#include <algorithm>

namespace framework::detail {

namespace {

// Read on each message, so a style changed after creation takes effect on the next call.
DWORD styleOf(HWND h) { return static_cast<DWORD>(GetWindowLongA(h, GWL_STYLE)); }

// Sorted boxes insert after every row that compares less or equal ignoring case, so equal strings
// keep insertion order: rows "a","b","b" take "B" at index 3. Unsorted boxes append. Returns the
// new row's index.
LRESULT addString(ControlState& s, const std::string& text, bool sorted) {
    size_t at = s.items.size();
    if (sorted) {
        at = 0;
        while (at < s.items.size() && compareNoCase(s.items[at].text, text) <= 0) ++at;
    }
    s.items.insert(s.items.begin() + static_cast<long>(at), ListItem{text, 0, false});
    // Keeps s.cur on the same row when a row is inserted at or before it.
    if (s.cur >= static_cast<int>(at)) ++s.cur;
    return static_cast<LRESULT>(at);
}

LRESULT insertString(ControlState& s, int index, const std::string& text) {
    // An out-of-range index, including -1, appends.
    if (index < 0 || static_cast<size_t>(index) > s.items.size()) index = static_cast<int>(s.items.size());
    s.items.insert(s.items.begin() + index, ListItem{text, 0, false});
    if (s.cur >= index) ++s.cur;
    return index;
}

LRESULT deleteString(ControlState& s, WPARAM w) {
    if (w >= s.items.size()) return LB_ERR;
    s.items.erase(s.items.begin() + static_cast<long>(w));
    // Deleting the current row clears the selection, and rows after it shift down by one; the
    // result is the remaining count.
    if (s.cur == static_cast<int>(w)) s.cur = -1;
    else if (s.cur > static_cast<int>(w)) --s.cur;
    return static_cast<LRESULT>(s.items.size());
}

LRESULT findString(const ControlState& s, WPARAM start, const char* text, bool exact) {
    if (!text) return LB_ERR;
    std::string want = text;
    size_t n = s.items.size();
    if (n == 0) return LB_ERR;
    int first = static_cast<int>(start);
    // The search begins at the row after start; -1 or an index past the end begins at row 0. It
    // wraps and visits each row once, so with 5 rows and start 3 it checks 4, 0, 1, 2, 3.
    size_t from = (first < 0 || static_cast<size_t>(first) >= n) ? 0 : static_cast<size_t>(first) + 1;
    for (size_t k = 0; k < n; ++k) {
        size_t i = (from + k) % n;
        const std::string& t = s.items[i].text;
        bool hit = exact ? compareNoCase(t, want) == 0
                         : t.size() >= want.size() && compareNoCase(t.substr(0, want.size()), want) == 0;
        if (hit) return static_cast<LRESULT>(i);
    }
    return LB_ERR;
}

LRESULT copyText(const ControlState& s, WPARAM w, LPARAM l) {
    if (w >= s.items.size()) return LB_ERR;
    const std::string& t = s.items[w].text;
    // Copies the text plus a terminator into the caller's buffer; with l zero it only reports the
    // length, which excludes the terminator.
    if (l) {
        std::copy(t.begin(), t.end(), reinterpret_cast<char*>(l));
        reinterpret_cast<char*>(l)[t.size()] = '\0';
    }
    return static_cast<LRESULT>(t.size());
}

}  // namespace

LRESULT listBoxProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    ControlState& s = state(h);
    // Multiple- and extended-selection boxes keep a selected flag per row; single-selection boxes
    // answer from s.cur.
    bool multi = (styleOf(h) & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL)) != 0;
    switch (m) {
    // A zero lParam adds an empty string.
    case LB_ADDSTRING: return addString(s, l ? reinterpret_cast<LPCSTR>(l) : "", (styleOf(h) & LBS_SORT) != 0);
    case LB_INSERTSTRING: return insertString(s, static_cast<int>(w), l ? reinterpret_cast<LPCSTR>(l) : "");
    case LB_DELETESTRING: return deleteString(s, w);
    case LB_RESETCONTENT: s.items.clear(); s.cur = -1; return 0;
    case LB_GETCOUNT: return static_cast<LRESULT>(s.items.size());
    case LB_GETCURSEL: return s.cur;
    case LB_SETCURSEL: {
        int i = static_cast<int>(w);
        // An index past the end sets s.cur to -1 but leaves the row flags and the painting
        // untouched.
        if (i < -1 || i >= static_cast<int>(s.items.size())) {
            s.cur = -1;
            return LB_ERR;
        }
        // -1 reaches here too: it clears every flag and repaints, but still returns LB_ERR.
        s.cur = i;
        for (size_t k = 0; k < s.items.size(); ++k) s.items[k].selected = static_cast<int>(k) == i;
        InvalidateRect(h, nullptr, TRUE);
        return i < 0 ? LB_ERR : i;
    }
    case LB_SETSEL: {
        if (!multi) return LB_ERR;
        // lParam -1 applies wParam (nonzero selects) to every row.
        int i = static_cast<int>(l);
        for (size_t k = 0; k < s.items.size(); ++k)
            if (i == -1 || static_cast<int>(k) == i) s.items[k].selected = w != 0;
        return 0;
    }
    case LB_GETSEL:
        if (w >= s.items.size()) return LB_ERR;
        return multi ? (s.items[w].selected ? 1 : 0) : (static_cast<int>(w) == s.cur ? 1 : 0);
    case LB_GETSELCOUNT: {
        if (!multi) return LB_ERR;
        LRESULT n = 0;
        for (const ListItem& it : s.items) n += it.selected ? 1 : 0;
        return n;
    }
    case LB_GETTEXT: return copyText(s, w, l);
    case LB_GETTEXTLEN: return w < s.items.size() ? static_cast<LRESULT>(s.items[w].text.size()) : LB_ERR;
    case LB_GETITEMDATA: return w < s.items.size() ? s.items[w].data : LB_ERR;
    case LB_SETITEMDATA:
        if (w >= s.items.size()) return LB_ERR;
        s.items[w].data = l;
        return TRUE;
    case LB_FINDSTRING: return findString(s, w, reinterpret_cast<LPCSTR>(l), false);
    case LB_FINDSTRINGEXACT: return findString(s, w, reinterpret_cast<LPCSTR>(l), true);
    case LB_SELECTSTRING: {
        LRESULT i = findString(s, w, reinterpret_cast<LPCSTR>(l), false);
        if (i != LB_ERR) SendMessageA(h, LB_SETCURSEL, static_cast<WPARAM>(i), 0);
        return i;
    }
    // The horizontal extent is kept in s.page and only read back.
    case LB_SETHORIZONTALEXTENT: s.page = static_cast<int>(w); return 0;
    case LB_GETHORIZONTALEXTENT: return s.page;
    // w is the row clicked. Focus moves first; a multi box toggles that row, and a single box
    // makes it the only selected row. LBN_SELCHANGE is sent for any multi toggle or a change of
    // current row, and a double click adds LBN_DBLCLK after it.
    case kPickRow:
    case kDoubleRow: {
        if (w >= s.items.size()) return 0;
        SetFocus(h);
        bool changed = s.cur != static_cast<int>(w);
        if (multi) s.items[w].selected = !s.items[w].selected;
        s.cur = static_cast<int>(w);
        if (!multi)
            for (size_t k = 0; k < s.items.size(); ++k) s.items[k].selected = k == w;
        bool notify = (styleOf(h) & LBS_NOTIFY) != 0;
        if (notify && (changed || multi)) notifyParent(h, LBN_SELCHANGE);
        if (notify && m == kDoubleRow) notifyParent(h, LBN_DBLCLK);
        InvalidateRect(h, nullptr, TRUE);
        return 0;
    }
    case WM_SETFOCUS: if (styleOf(h) & LBS_NOTIFY) notifyParent(h, LBN_SETFOCUS); return 0;
    case WM_KILLFOCUS: if (styleOf(h) & LBS_NOTIFY) notifyParent(h, LBN_KILLFOCUS); return 0;
    // Drops the state, then falls through to DefWindowProcA.
    case WM_NCDESTROY: dropState(h); break;
    default: break;
    }
    return DefWindowProcA(h, m, w, l);
}

namespace {

// The low two style bits hold the combo kind; only the drop-down list has no edit child.
bool hasEdit(HWND h) { return (styleOf(h) & 3) != CBS_DROPDOWNLIST; }

// The box shows `text`: in its edit (quietly) or as its own text.
void showText(HWND h, ControlState& s, const std::string& text) {
    if (s.edit) {
        if (windowText(s.edit) == text) return;
        s.quiet = true;
        setText(s.edit, text);
        s.quiet = false;
    } else {
        DefWindowProcA(h, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
        InvalidateRect(h, nullptr, TRUE);
    }
}

}  // namespace

LRESULT comboBoxProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    switch (m) {
    case WM_CREATE: {
        DWORD style = styleOf(h);
        RECT made{};
        GetWindowRect(h, &made);
        // The height the box was created with is kept as the dropped list height.
        state(h).droppedHeight = made.bottom - made.top;
        if (style & (WS_VSCROLL | WS_HSCROLL))
            SetWindowLongA(h, GWL_STYLE, static_cast<LONG>(style & ~(WS_VSCROLL | WS_HSCROLL)));
        // Drop-down kinds (CBS_DROPDOWN and above) shrink the window to the field height, keeping
        // its width.
        if ((style & 3) >= CBS_DROPDOWN)
            SetWindowPos(h, 0, 0, 0, made.right - made.left, kComboFieldHeight,
                         SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        if (hasEdit(h)) {
            RECT r{};
            GetClientRect(h, &r);
            // The edit fills the client height of 20 pixels and stops 16 pixels short of the right
            // edge; if it cannot be made, returning -1 fails creation.
            HWND edit = CreateWindowExA(0, "Edit", "", WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL, 0, 0, r.right - 16, 20, h,
                                        static_cast<HMENU>(kComboEditId), 0, nullptr);
            if (!edit) return -1;
            state(h).edit = edit;
        }
        return 0;
    }
    // Handled before the state lookup below, then passed to DefWindowProcA.
    case WM_NCDESTROY: dropState(h); return DefWindowProcA(h, m, w, l);
    default: break;
    }
    ControlState& s = state(h);
    switch (m) {
    case CB_ADDSTRING: return addString(s, l ? reinterpret_cast<LPCSTR>(l) : "", (styleOf(h) & CBS_SORT) != 0);
    case CB_INSERTSTRING: return insertString(s, static_cast<int>(w), l ? reinterpret_cast<LPCSTR>(l) : "");
    case CB_DELETESTRING: return deleteString(s, w);
    case CB_RESETCONTENT:
        s.items.clear();
        s.cur = -1;
        // With an edit, resetting the list leaves the typed text as it is.
        if (!s.edit) showText(h, s, "");
        return 0;
    case CB_GETCOUNT: return static_cast<LRESULT>(s.items.size());
    case CB_GETCURSEL: return s.cur;
    case CB_SETCURSEL: {
        int i = static_cast<int>(w);
        // Any out-of-range index, -1 included, clears the selection and the shown text and returns
        // CB_ERR.
        if (i < 0 || i >= static_cast<int>(s.items.size())) {
            s.cur = -1;
            showText(h, s, "");
            return CB_ERR;
        }
        s.cur = i;
        showText(h, s, s.items[static_cast<size_t>(i)].text);
        return i;
    }
    case CB_GETLBTEXT: return copyText(s, w, l);
    case CB_GETLBTEXTLEN: return w < s.items.size() ? static_cast<LRESULT>(s.items[w].text.size()) : CB_ERR;
    case CB_GETITEMDATA: return w < s.items.size() ? s.items[w].data : CB_ERR;
    case CB_SETITEMDATA:
        if (w >= s.items.size()) return CB_ERR;
        s.items[w].data = l;
        return TRUE;
    case CB_FINDSTRING: return findString(s, w, reinterpret_cast<LPCSTR>(l), false);
    case CB_FINDSTRINGEXACT: return findString(s, w, reinterpret_cast<LPCSTR>(l), true);
    case CB_SELECTSTRING: {
        LRESULT i = findString(s, w, reinterpret_cast<LPCSTR>(l), false);
        if (i != CB_ERR) SendMessageA(h, CB_SETCURSEL, static_cast<WPARAM>(i), 0);
        return i;
    }
    case CB_LIMITTEXT:
        // Returns TRUE even when there is no edit to limit.
        if (s.edit) SendMessageA(s.edit, EM_LIMITTEXT, w, 0);
        return TRUE;
    case CB_SHOWDROPDOWN:
        // Notifies only when the dropped state actually changes.
        if ((w != 0) != s.dropped) {
            s.dropped = w != 0;
            notifyParent(h, s.dropped ? CBN_DROPDOWN : CBN_CLOSEUP);
        }
        return TRUE;
    case CB_GETDROPPEDSTATE: return s.dropped ? TRUE : FALSE;
    case CB_GETDROPPEDCONTROLRECT: {
        if (!l) return CB_ERR;
        auto* r = reinterpret_cast<RECT*>(l);
        GetWindowRect(h, r);
        // For drop-down kinds the rectangle reaches at least the height recorded at creation.
        if ((styleOf(h) & 3) >= CBS_DROPDOWN) r->bottom = r->top + std::max<LONG>(s.droppedHeight, r->bottom - r->top);
        return TRUE;
    }
    case WM_SETTEXT:
        // With an edit, text messages are answered by it; otherwise they fall to DefWindowProcA
        // and the box's own text.
        if (s.edit) return SendMessageA(s.edit, WM_SETTEXT, w, l);
        break;
    case WM_GETTEXT:
        if (s.edit) return SendMessageA(s.edit, WM_GETTEXT, w, l);
        break;
    case WM_GETTEXTLENGTH:
        if (s.edit) return SendMessageA(s.edit, WM_GETTEXTLENGTH, w, l);
        break;
    case WM_COMMAND:
        // The edit child's notifications, passed on as the box's.
        if (s.edit && static_cast<HWND>(l) == s.edit) {
            switch (HIWORD(w)) {
            case EN_SETFOCUS: notifyParent(h, CBN_SETFOCUS); break;
            case EN_KILLFOCUS: notifyParent(h, CBN_KILLFOCUS); break;
            case EN_UPDATE: if (!s.quiet) notifyParent(h, CBN_EDITUPDATE); break;
            case EN_CHANGE:
                if (!s.quiet) {
                    // Typing selects the row that matches the whole text, ignoring case, or -1
                    // when none does.
                    LRESULT i = findString(s, static_cast<WPARAM>(-1), windowText(s.edit).c_str(), true);
                    s.cur = static_cast<int>(i);
                    notifyParent(h, CBN_EDITCHANGE);
                }
                break;
            default: break;
            }
            return 0;
        }
        break;
    case WM_SETFOCUS:
        // With an edit, focus moves to it, and CBN_SETFOCUS comes through the edit's EN_SETFOCUS
        // instead.
        if (s.edit) SetFocus(s.edit);
        else notifyParent(h, CBN_SETFOCUS);
        return 0;
    case WM_KILLFOCUS:
        if (!s.edit) notifyParent(h, CBN_KILLFOCUS);
        return 0;
    case kPickRow: {
        if (w >= s.items.size()) return 0;
        SetFocus(h);
        // The notification order is CBN_DROPDOWN (when a drop-down box is closed), CBN_SELENDOK,
        // CBN_CLOSEUP, then CBN_SELCHANGE, and only then the new text; CBS_SIMPLE boxes skip the
        // drop and close.
        bool dropDown = (styleOf(h) & 3) != CBS_SIMPLE;
        if (dropDown && !s.dropped) {
            s.dropped = true;
            notifyParent(h, CBN_DROPDOWN);
        }
        if (w >= s.items.size()) return 0;  // the list may have been rebuilt
        s.cur = static_cast<int>(w);
        notifyParent(h, CBN_SELENDOK);
        if (dropDown) {
            s.dropped = false;
            notifyParent(h, CBN_CLOSEUP);
        }
        // The text changes after the notification: a handler still reads the old one.
        notifyParent(h, CBN_SELCHANGE);
        // s.cur is checked again because the handlers run before this point.
        if (s.cur >= 0 && static_cast<size_t>(s.cur) < s.items.size())
            showText(h, s, s.items[static_cast<size_t>(s.cur)].text);
        return 0;
    }
    default: break;
    }
    return DefWindowProcA(h, m, w, l);
}

}  // namespace framework::detail
