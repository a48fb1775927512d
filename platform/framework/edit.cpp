// Single-line edits: the text is the window's text; typed characters
// (WM_CHAR) replace the selection and honour the length limit (which only
// limits typing: WM_SETTEXT may go beyond it), read-only and number-only
// styles. Every change, typed or set with WM_SETTEXT, sends EN_CHANGE.
// Focus sends EN_SETFOCUS / EN_KILLFOCUS.
#include <cctype>

#include "platform/framework/control_state.h"

namespace framework::detail {

namespace {

DWORD styleOf(HWND h) { return static_cast<DWORD>(GetWindowLongA(h, GWL_STYLE)); }

// Keeps the selection inside text that may have shrunk since it was set, then orders the ends.
// With a 3-character text and a selection of 5..1, the ends become 3..1 and then swap to 1..3.
void clampSelection(ControlState& s, size_t len) {
    if (s.selStart > len) s.selStart = static_cast<DWORD>(len);
    if (s.selEnd > len) s.selEnd = static_cast<DWORD>(len);
    if (s.selStart > s.selEnd) std::swap(s.selStart, s.selEnd);
}

// Replaces the selection by `insert`; false when nothing changed.
bool replaceSelection(HWND h, const std::string& insert, bool typed) {
    std::string text = windowText(h);
    ControlState& s = state(h);
    clampSelection(s, text.size());
    std::string add = insert;
    if (typed) {
        // room is the length left once the selection is removed. With the text "abcd", an empty
        // selection and a limit of 4, room is 4, so the typed character is dropped.
        size_t room = text.size() - (s.selEnd - s.selStart);
        if (room >= s.limit) add.clear();
        else if (add.size() > s.limit - room) add.resize(s.limit - room);
        // Only typed input is limited. When nothing of a non-empty insert fits, the parent gets
        // EN_MAXTEXT and the text stays as it is.
        if (add.empty() && !insert.empty()) {
            notifyParent(h, EN_MAXTEXT);
            return false;
        }
    }
    std::string next = text.substr(0, s.selStart) + add + text.substr(s.selEnd);
    DWORD caret = s.selStart + static_cast<DWORD>(add.size());
    // Goes to DefWindowProcA directly rather than through this procedure, so the WM_SETTEXT case
    // below does not reset the caret or the modified flag it is about to set.
    DefWindowProcA(h, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(next.c_str()));
    // The caret lands just after the inserted text, with no selection left.
    s.selStart = s.selEnd = caret;
    s.modified = true;
    InvalidateRect(h, nullptr, TRUE);
    // The notifications come after the text and the state are updated, so a parent reading the
    // edit sees the new text.
    notifyParent(h, EN_UPDATE);
    notifyParent(h, EN_CHANGE);
    return true;
}

}  // namespace

LRESULT editProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    switch (m) {
    // A set text ignores the limit, puts the caret at 0 and clears the modified flag.
    case WM_SETTEXT: {
        LRESULT r = DefWindowProcA(h, m, w, l);
        ControlState& s = state(h);
        s.selStart = s.selEnd = 0;
        s.modified = false;
        InvalidateRect(h, nullptr, TRUE);
        notifyParent(h, EN_UPDATE);
        notifyParent(h, EN_CHANGE);
        return r;
    }
    case WM_CHAR: {
        DWORD style = styleOf(h);
        if (style & ES_READONLY) return 0;
        char c = static_cast<char>(w);
        // Backspace with no selection widens it one character to the left and deletes that. At
        // position 0 nothing happens, and no notification is sent.
        if (w == VK_BACK) {
            ControlState& s = state(h);
            clampSelection(s, windowText(h).size());
            if (s.selStart == s.selEnd) {
                if (s.selStart == 0) return 0;
                --s.selStart;
            }
            replaceSelection(h, "", false);
            return 0;
        }
        // Other control characters are ignored, after backspace has been handled.
        if (w < 0x20) return 0;
        if ((style & ES_NUMBER) && !std::isdigit(static_cast<unsigned char>(c))) return 0;
        replaceSelection(h, std::string(1, c), true);
        return 0;
    }
    case EM_REPLACESEL:
        // A null lParam deletes the selection. Replacements made here are not limited and not
        // filtered by ES_NUMBER.
        replaceSelection(h, l ? reinterpret_cast<LPCSTR>(l) : "", false);
        return 0;
    // A limit of 0 means the largest limit, 0x7FFFFFFE.
    case EM_LIMITTEXT: state(h).limit = w ? static_cast<UINT>(w) : 0x7FFFFFFE; return 0;
    case EM_GETLIMITTEXT: return state(h).limit;
    case EM_SETSEL: {
        ControlState& s = state(h);
        size_t len = windowText(h).size();
        // Both ends are read as signed ints, so -1 arrives as a negative value.
        long a = static_cast<long>(static_cast<int>(w)), b = static_cast<long>(static_cast<int>(l));
        if (a < 0) {
            s.selStart = s.selEnd = static_cast<DWORD>(len);  // -1 removes the selection
            return 0;
        }
        // A negative or too large end means the text's end, and the ends are then ordered. With a
        // length of 5, (3, -1) selects 3..5 and (4, 2) selects 2..4.
        if (b < 0 || static_cast<size_t>(b) > len) b = static_cast<long>(len);
        if (static_cast<size_t>(a) > len) a = static_cast<long>(len);
        s.selStart = static_cast<DWORD>(std::min(a, b));
        s.selEnd = static_cast<DWORD>(std::max(a, b));
        return 0;
    }
    case EM_GETSEL: {
        ControlState& s = state(h);
        if (w) *reinterpret_cast<DWORD*>(w) = s.selStart;
        if (l) *reinterpret_cast<DWORD*>(l) = s.selEnd;
        // The return value keeps only 16 bits of each end; the DWORD pointers get the full values.
        return static_cast<LRESULT>(MAKELPARAM(static_cast<WORD>(s.selStart), static_cast<WORD>(s.selEnd)));
    }
    case EM_SCROLLCARET: return TRUE;
    case EM_GETMODIFY: return state(h).modified ? TRUE : FALSE;
    case EM_SETMODIFY: state(h).modified = w != 0; return 0;
    case EM_SETREADONLY: {
        DWORD style = styleOf(h);
        SetWindowLongA(h, GWL_STYLE, static_cast<LONG>(w ? (style | ES_READONLY) : (style & ~ES_READONLY)));
        return TRUE;
    }
    case WM_SETFOCUS: notifyParent(h, EN_SETFOCUS); return 0;
    case WM_KILLFOCUS: notifyParent(h, EN_KILLFOCUS); return 0;
    case WM_LBUTTONDOWN:
        // Only an enabled edit takes focus from a click.
        if (IsWindowEnabled(h)) SetFocus(h);
        return 0;
    // Drops the state, then falls through to DefWindowProcA.
    case WM_NCDESTROY: dropState(h); break;
    default: break;
    }
    return DefWindowProcA(h, m, w, l);
}

}  // namespace framework::detail
