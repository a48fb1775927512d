// Buttons: push, default push, owner-draw, check boxes (two and three
// states, automatic or not), radio buttons (automatic ones clear the others
// of their group, which runs from a WS_GROUP control to the next) and group
// boxes. A click (mouse down and up on the button, or BM_CLICK) checks an
// automatic button first, then sends BN_CLICKED.
#include "platform/framework/control_state.h"
#include "platform/framework/static_image.h"

namespace framework::detail {

namespace {

// The button kind is the low style bits selected by BS_TYPEMASK.
DWORD type(HWND h) { return static_cast<DWORD>(GetWindowLongA(h, GWL_STYLE)) & BS_TYPEMASK; }

// Requires the exact class name "Button", so controls of other classes with the same style bits
// are not touched.
bool isAutoRadio(HWND h) {
    char cls[16];
    return GetClassNameA(h, cls, sizeof cls) > 0 && std::string(cls) == "Button" && type(h) == BS_AUTORADIOBUTTON;
}

void clearGroupOf(HWND h) {
    // Walk back to the group's first control, then forward to the next group.
    HWND first = h;
    // Stops at a WS_GROUP control, or at the first sibling when none before it has the style.
    while (!(GetWindowLongA(first, GWL_STYLE) & WS_GROUP)) {
        HWND prev = GetWindow(first, GW_HWNDPREV);
        if (!prev) break;
        first = prev;
    }
    for (HWND w = first; w; w = GetWindow(w, GW_HWNDNEXT)) {
        // The first control may carry WS_GROUP itself; only a later one ends the group.
        if (w != first && (GetWindowLongA(w, GWL_STYLE) & WS_GROUP)) break;
        // Only automatic radio buttons other than h are unchecked, each through BM_SETCHECK so it
        // repaints; other controls in the group are passed over.
        if (w != h && isAutoRadio(w)) SendMessageA(w, BM_SETCHECK, BST_UNCHECKED, 0);
    }
}

// A disabled button does nothing and notifies nobody.
void click(HWND h) {
    if (!IsWindowEnabled(h)) return;
    ControlState& s = state(h);
    switch (type(h)) {
    case BS_AUTOCHECKBOX: SendMessageA(h, BM_SETCHECK, s.check == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED, 0); break;
    // Cycles unchecked, checked, indeterminate: 2 goes to (2 + 1) % 3 = 0.
    case BS_AUTO3STATE: SendMessageA(h, BM_SETCHECK, (s.check + 1) % 3, 0); break;
    case BS_AUTORADIOBUTTON:
        // h is checked before the others are cleared; clearGroupOf leaves h out.
        SendMessageA(h, BM_SETCHECK, BST_CHECKED, 0);
        clearGroupOf(h);
        break;
    // A group box sends no BN_CLICKED.
    case BS_GROUPBOX: return;
    default: break;
    }
    notifyParent(h, BN_CLICKED);
}

}  // namespace

LRESULT buttonProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    switch (m) {
    case BM_GETCHECK: {
        DWORD t = type(h);
        // These kinds have no check state, so they report 0 whatever is stored.
        if (t == BS_PUSHBUTTON || t == BS_DEFPUSHBUTTON || t == BS_OWNERDRAW || t == BS_GROUPBOX) return 0;
        return state(h).check;
    }
    case BM_SETCHECK: {
        DWORD t = type(h);
        bool three = t == BS_3STATE || t == BS_AUTO3STATE;
        int v = static_cast<int>(w);
        // An indeterminate value on a two-state button becomes checked, and anything outside 0 to
        // 2 becomes unchecked, so 5 stores 0.
        if (v == BST_INDETERMINATE && !three) v = BST_CHECKED;
        if (v < 0 || v > 2) v = BST_UNCHECKED;
        // The button repaints only when the value changes.
        if (state(h).check != v) {
            state(h).check = v;
            InvalidateRect(h, nullptr, TRUE);
        }
        return 0;
    }
    case BM_GETSTATE: {
        const ControlState& s = state(h);
        LRESULT r = s.check;
        if (s.pushed) r |= BST_PUSHED;
        if (GetFocus() == h) r |= BST_FOCUS;
        return r;
    }
    case BM_SETSTATE:
        state(h).pushed = w != 0;
        InvalidateRect(h, nullptr, TRUE);
        return 0;
    case BM_SETSTYLE: {
        DWORD style = static_cast<DWORD>(GetWindowLongA(h, GWL_STYLE));
        // The low 16 bits, where the button style lives, are replaced by w's and the window style
        // bits above are kept: 0x50000003 with w = 1 gives 0x50000001.
        SetWindowLongA(h, GWL_STYLE, static_cast<LONG>((style & ~0xFFFFu) | (static_cast<DWORD>(w) & 0xFFFF)));
        if (l) InvalidateRect(h, nullptr, TRUE);
        return 0;
    }
    case BM_CLICK:
        click(h);
        return 0;
    case WM_LBUTTONDOWN:
        if (!IsWindowEnabled(h)) return 0;
        if (type(h) != BS_GROUPBOX) SetFocus(h);
        state(h).pushed = true;
        return 0;
    case WM_LBUTTONUP:
        // A click needs the press to have begun on this button; an up alone, or one after
        // BM_SETSTATE cleared pushed, does nothing.
        if (state(h).pushed) {
            state(h).pushed = false;
            click(h);
        }
        return 0;
    case WM_NCHITTEST:
        // HTTRANSPARENT on a group box lets the hit go to the controls it surrounds.
        return type(h) == BS_GROUPBOX ? HTTRANSPARENT : HTCLIENT;
    case WM_NCDESTROY:
        dropState(h);
        break;
    default: break;
    }
    return DefWindowProcA(h, m, w, l);
}

LRESULT staticProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    // staticImageMessage gets first pick, and when it handles a message its result is returned.
    if (LRESULT r = 0; staticImageMessage(h, m, w, l, &r)) return r;
    switch (m) {
    case WM_NCHITTEST:
        // Only a static with SS_NOTIFY takes mouse hits.
        return (GetWindowLongA(h, GWL_STYLE) & SS_NOTIFY) ? HTCLIENT : HTTRANSPARENT;
    case WM_NCDESTROY:
        dropState(h);
        break;
    default: break;
    }
    return DefWindowProcA(h, m, w, l);
}

}  // namespace framework::detail
