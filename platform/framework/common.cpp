// Trackbars, up-down controls and progress bars.
#include <algorithm>
#include <cstdlib>
#include <string>

#include "platform/framework/control_state.h"
#include "platform/framework/trackbar_geometry.h"

namespace framework::detail {

namespace {

// The style is read again on every call, so a style changed after creation takes effect at the
// next message.
DWORD styleOf(HWND h) { return static_cast<DWORD>(GetWindowLongA(h, GWL_STYLE)); }

// The bounds may come in either order, because a range can be set reversed. clampTo(150, 100, 0)
// orders them as 0..100 and gives 100, and clampTo(-5, 0, 100) gives 0.
int clampTo(int v, int a, int b) {
    int lo = a < b ? a : b, hi = a < b ? b : a;
    return v < lo ? lo : (v > hi ? hi : v);
}

// Sends WM_VSCROLL or WM_HSCROLL with the code in the low word and the position, cut to 16 bits,
// in the high word. The control's own handle goes in lParam so the parent can tell which control
// moved. A control without a parent notifies nobody.
void scrollParent(HWND h, bool vertical, WORD code, int pos) {
    HWND parent = GetParent(h);
    if (!parent) return;
    SendMessageA(parent, vertical ? WM_VSCROLL : WM_HSCROLL, MAKEWPARAM(code, static_cast<WORD>(pos)),
                 static_cast<LPARAM>(h));
}

}  // namespace

LRESULT trackbarProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    // The state is dropped here, before state(h) below. state() makes a fresh entry for a window
    // it does not know, so calling it would leave an entry behind for a destroyed window.
    if (m == WM_NCDESTROY) {
        dropState(h);
        return DefWindowProcA(h, m, w, l);
    }
    ControlState& s = state(h);
    bool vertical = (styleOf(h) & TBS_VERT) != 0;
    switch (m) {
    // Creation resets the control to a 0..100 range with a page of 20 and a line of 1.
    case WM_CREATE: s.minPos = 0; s.maxPos = 100; s.pos = 0; s.page = 20; s.line = 1; return 0;
    case TBM_GETPOS: return s.pos;
    case TBM_GETRANGEMIN: return s.minPos;
    case TBM_GETRANGEMAX: return s.maxPos;
    case TBM_SETPOS:
        // A nonzero wParam asks for a repaint; the position is clamped either way.
        s.pos = clampTo(static_cast<int>(l), s.minPos, s.maxPos);
        if (w) InvalidateRect(h, nullptr, TRUE);
        return 0;
    case TBM_SETRANGE:
        // Each half of lParam is sign-extended from 16 bits, the low word giving the minimum and
        // the high word the maximum, so a high word of 0xFFFF gives a maximum of -1. The current
        // position is then pulled into the new range.
        s.minPos = static_cast<SHORT>(LOWORD(static_cast<uintptr_t>(l)));
        s.maxPos = static_cast<SHORT>(HIWORD(static_cast<uintptr_t>(l)));
        s.pos = clampTo(s.pos, s.minPos, s.maxPos);
        return 0;
    case TBM_SETRANGEMIN: s.minPos = static_cast<int>(l); s.pos = clampTo(s.pos, s.minPos, s.maxPos); return 0;
    case TBM_SETRANGEMAX: s.maxPos = static_cast<int>(l); s.pos = clampTo(s.pos, s.minPos, s.maxPos); return 0;
    // Both size setters return the previous size.
    case TBM_SETPAGESIZE: { int old = s.page; s.page = static_cast<int>(l); return old; }
    case TBM_GETPAGESIZE: return s.page;
    case TBM_SETLINESIZE: { int old = s.line; s.line = static_cast<int>(l); return old; }
    case TBM_GETLINESIZE: return s.line;
    case TBM_SETTIC: {
        int t = static_cast<int>(l);
        // A tic outside the range, whichever way round the range was set, is refused with FALSE. A
        // tic already present is not added twice, but it still repaints and returns TRUE.
        if (t < std::min(s.minPos, s.maxPos) || t > std::max(s.minPos, s.maxPos)) return FALSE;
        if (std::find(s.tics.begin(), s.tics.end(), t) == s.tics.end()) s.tics.push_back(t);
        InvalidateRect(h, nullptr, TRUE);
        return TRUE;
    }
    case TBM_SETTICFREQ:
        // A frequency of zero or less becomes 1.
        s.ticFreq = static_cast<int>(w) > 0 ? static_cast<int>(w) : 1;
        InvalidateRect(h, nullptr, TRUE);
        return 0;
    case TBM_CLEARTICS:
        s.tics.clear();
        if (w) InvalidateRect(h, nullptr, TRUE);
        return 0;
    case TBM_GETNUMTICS:
        if (styleOf(h) & TBS_NOTICKS) return 0;
        // With TBS_NOTICKS the count is 0; otherwise it is two more than the count trackbarTicks
        // gives.
        return static_cast<LRESULT>(trackbarTicks(h).count()) + 2;
    case TBM_GETTIC: {
        int64_t tick = 0;
        // An index too large for int64_t is refused before the cast, so it cannot turn negative.
        // An index that trackbarTicks has no tick for also gives -1.
        if (w > static_cast<WPARAM>(INT64_MAX) || !trackbarTicks(h).at(static_cast<int64_t>(w), &tick)) return -1;
        return static_cast<LRESULT>(tick);
    }
    case WM_KEYDOWN: {
        int step = 0;
        WORD code = TB_LINEDOWN;
        // Up and left step back by a line (TB_LINEUP), down and right forward (the TB_LINEDOWN
        // default), and the page keys by a page. Any other key returns at once, leaving the
        // position alone. With a range of 0..100 at position 0, up clamps back to 0, yet both
        // notifications still go out.
        if (w == VK_UP || w == 0x25 /*left*/) { step = -s.line; code = TB_LINEUP; }
        else if (w == VK_DOWN || w == 0x27 /*right*/) step = s.line;
        else if (w == 0x21 /*page up*/) { step = -s.page; code = TB_PAGEUP; }
        else if (w == 0x22 /*page down*/) { step = s.page; code = TB_PAGEDOWN; }
        else return 0;
        s.pos = clampTo(s.pos + step, s.minPos, s.maxPos);
        InvalidateRect(h, nullptr, TRUE);
        // The step's code is followed by TB_ENDTRACK, each carrying the clamped position.
        scrollParent(h, vertical, code, s.pos);
        scrollParent(h, vertical, TB_ENDTRACK, s.pos);
        return 0;
    }
    // A drag by the scripted user. The control takes the focus first, then the parent sees the
    // whole drag as TB_THUMBTRACK, TB_THUMBPOSITION and TB_ENDTRACK, all at the clamped target.
    case kUserTrack: {
        SetFocus(h);
        int target = clampTo(static_cast<int>(l), s.minPos, s.maxPos);
        s.pos = target;
        InvalidateRect(h, nullptr, TRUE);
        scrollParent(h, vertical, TB_THUMBTRACK, target);
        scrollParent(h, vertical, TB_THUMBPOSITION, target);
        scrollParent(h, vertical, TB_ENDTRACK, target);
        return 0;
    }
    default: break;
    }
    return DefWindowProcA(h, m, w, l);
}

namespace {

// The buddy's text is written only when there is a buddy and UDS_SETBUDDYINT is set. Values of
// four or more digits are grouped by threes unless UDS_NOTHOUSANDS is set: -1234567 gives the
// digits "1234567", then "1,234,567", then "-1,234,567".
void writeBuddy(HWND h, const ControlState& s) {
    if (!s.buddy || !(styleOf(h) & UDS_SETBUDDYINT)) return;
    std::string text = std::to_string(s.pos);
    if (!(styleOf(h) & UDS_NOTHOUSANDS) && (s.pos >= 1000 || s.pos <= -1000)) {
        // The magnitude is taken through long long, so negating the lowest int cannot overflow.
        std::string digits = std::to_string(s.pos < 0 ? -static_cast<long long>(s.pos) : s.pos), grouped;
        for (size_t i = 0; i < digits.size(); ++i) {
            if (i && (digits.size() - i) % 3 == 0) grouped += ',';
            grouped += digits[i];
        }
        text = (s.pos < 0 ? "-" : "") + grouped;
    }
    // Unchanged text is not set again.
    if (windowText(s.buddy) != text) setText(s.buddy, text);
}

// Reads the position back from the buddy's number, as the control does before a step.
void readBuddy(HWND h, ControlState& s) {
    if (!s.buddy || !(styleOf(h) & UDS_SETBUDDYINT)) return;
    // Commas are stripped so that text writeBuddy grouped reads back, e.g. "1,234" parses as 1234.
    // Empty text, or anything left after the number, keeps the old position; a number that is read
    // is clamped to the range.
    std::string t, raw = windowText(s.buddy);
    for (char c : raw)
        if (c != ',') t += c;
    char* end = nullptr;
    long v = std::strtol(t.c_str(), &end, 10);
    if (!t.empty() && end && *end == '\0') s.pos = clampTo(static_cast<int>(v), s.minPos, s.maxPos);
}

}  // namespace

LRESULT upDownProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    if (m == WM_NCDESTROY) {
        dropState(h);
        return DefWindowProcA(h, m, w, l);
    }
    ControlState& s = state(h);
    bool horizontal = (styleOf(h) & UDS_HORZ) != 0;
    switch (m) {
    case WM_CREATE:
        // The platform's default range runs from 100 down to 0.
        s.minPos = 100;
        s.maxPos = 0;
        s.pos = 0;
        // With UDS_AUTOBUDDY, the window made just before this one becomes the buddy.
        if (styleOf(h) & UDS_AUTOBUDDY) s.buddy = GetWindow(h, GW_HWNDPREV);
        return 0;
    case UDM_SETRANGE:
        // The 16-bit form packs the maximum in the low word and the minimum in the high word, each
        // sign-extended. UDM_GETRANGE packs them back the same way.
        s.maxPos = static_cast<SHORT>(LOWORD(static_cast<uintptr_t>(l)));
        s.minPos = static_cast<SHORT>(HIWORD(static_cast<uintptr_t>(l)));
        return 0;
    case UDM_GETRANGE:
        return static_cast<LRESULT>(MAKELPARAM(static_cast<WORD>(s.maxPos), static_cast<WORD>(s.minPos)));
    // The 32-bit range takes the minimum from wParam and the maximum from lParam. Like the 16-bit
    // form, it leaves the position unclamped.
    case UDM_SETRANGE32: s.minPos = static_cast<int>(w); s.maxPos = static_cast<int>(l); return 0;
    case UDM_GETRANGE32:
        // Either pointer may be null, and a null one is skipped.
        if (w) *reinterpret_cast<int*>(w) = s.minPos;
        if (l) *reinterpret_cast<int*>(l) = s.maxPos;
        return 0;
    case UDM_SETPOS:
    case UDM_SETPOS32: {
        int old = s.pos;
        // UDM_SETPOS takes the sign-extended low word of lParam, and UDM_SETPOS32 takes the whole
        // int. The clamped position is written to the buddy, and the old position is returned.
        s.pos = clampTo(m == UDM_SETPOS ? static_cast<SHORT>(LOWORD(static_cast<uintptr_t>(l))) : static_cast<int>(l),
                        s.minPos, s.maxPos);
        writeBuddy(h, s);
        return old;
    }
    case UDM_GETPOS:
        // The buddy's text is read back first, so text typed into it counts. The 16-bit answer is
        // the position cut to a WORD.
        readBuddy(h, s);
        return static_cast<LRESULT>(static_cast<WORD>(s.pos));
    case UDM_GETPOS32: readBuddy(h, s); return s.pos;
    case UDM_SETBUDDY: { HWND old = s.buddy; s.buddy = static_cast<HWND>(w); return static_cast<LRESULT>(old); }
    case UDM_GETBUDDY: return static_cast<LRESULT>(s.buddy);
    case kUserSpin: {
        readBuddy(h, s);
        // The sign of lParam picks the direction of an arrow click, and the delta is reversed when
        // the range runs downward. With the default range (minPos 100, maxPos 0), an up click with
        // lParam >= 0 gives a delta of -1.
        int direction = static_cast<int>(l) >= 0 ? 1 : -1;
        int delta = s.maxPos >= s.minPos ? direction : -direction;
        NMUPDOWN nm{};
        nm.hdr.hwndFrom = h;
        nm.hdr.idFrom = static_cast<UINT_PTR>(GetDlgCtrlID(h));
        nm.hdr.code = UDN_DELTAPOS;
        nm.iPos = s.pos;
        nm.iDelta = delta;
        HWND parent = GetParent(h);
        // The parent sees UDN_DELTAPOS first. A nonzero answer cancels the step, and the parent
        // may rewrite nm.iDelta, which is then the step taken.
        if (parent && SendMessageA(parent, WM_NOTIFY, nm.hdr.idFrom, reinterpret_cast<LPARAM>(&nm))) return 0;
        int next = s.pos + nm.iDelta;
        int lo = s.minPos < s.maxPos ? s.minPos : s.maxPos, hi = s.minPos < s.maxPos ? s.maxPos : s.minPos;
        // Out of range, UDS_WRAP jumps to the opposite end; otherwise the value is clamped. With a
        // range of 0..10, position 10 and delta +1, next is 11, which wraps to 0 or clamps to 10.
        if (next < lo || next > hi) next = (styleOf(h) & UDS_WRAP) ? (next < lo ? hi : lo) : clampTo(next, lo, hi);
        s.pos = next;
        writeBuddy(h, s);
        // An up-down without UDS_HORZ reports through WM_VSCROLL, and a horizontal one through
        // WM_HSCROLL.
        scrollParent(h, !horizontal, SB_THUMBPOSITION, s.pos);
        scrollParent(h, !horizontal, SB_ENDSCROLL, s.pos);
        return 0;
    }
    default: break;
    }
    return DefWindowProcA(h, m, w, l);
}

LRESULT progressProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    if (m == WM_NCDESTROY) {
        dropState(h);
        return DefWindowProcA(h, m, w, l);
    }
    ControlState& s = state(h);
    auto range = [&] {
        // The previous range, with the minimum in the low word and the maximum in the high word,
        // each cut to 16 bits; both set-range messages return it.
        return static_cast<LRESULT>(MAKELPARAM(static_cast<WORD>(s.minPos), static_cast<WORD>(s.maxPos)));
    };
    switch (m) {
    case WM_CREATE: s.minPos = 0; s.maxPos = 100; s.pos = 0; s.step = 10; return 0;
    case PBM_SETRANGE: {
        LRESULT old = range();
        // The 16-bit range is not sign-extended, so each bound lands in 0..65535.
        s.minPos = LOWORD(static_cast<uintptr_t>(l));
        s.maxPos = HIWORD(static_cast<uintptr_t>(l));
        s.pos = clampTo(s.pos, s.minPos, s.maxPos);
        return old;
    }
    case PBM_SETRANGE32: {
        LRESULT old = range();
        s.minPos = static_cast<int>(w);
        s.maxPos = static_cast<int>(l);
        s.pos = clampTo(s.pos, s.minPos, s.maxPos);
        return old;
    }
    // A nonzero wParam asks for the minimum, and zero asks for the maximum.
    case PBM_GETRANGE: return w ? s.minPos : s.maxPos;
    case PBM_SETPOS: { int old = s.pos; s.pos = clampTo(static_cast<int>(w), s.minPos, s.maxPos); InvalidateRect(h, nullptr, TRUE); return old; }
    // Moves by wParam from the current position, clamped, and returns the old position.
    case PBM_DELTAPOS: { int old = s.pos; s.pos = clampTo(s.pos + static_cast<int>(w), s.minPos, s.maxPos); InvalidateRect(h, nullptr, TRUE); return old; }
    case PBM_SETSTEP: { int old = s.step; s.step = static_cast<int>(w); return old; }
    case PBM_STEPIT: {
        int old = s.pos;
        // The overshoot past the maximum is carried over from the minimum: with a range of 0..100,
        // position 95 and step 10, 105 becomes 0 + 5 = 5.
        s.pos += s.step;
        if (s.pos > s.maxPos) s.pos = s.minPos + (s.pos - s.maxPos);  // the bar wraps round
        InvalidateRect(h, nullptr, TRUE);
        return old;
    }
    case PBM_GETPOS: return s.pos;
    default: break;
    }
    return DefWindowProcA(h, m, w, l);
}

}  // namespace framework::detail
