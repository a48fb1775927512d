/*
 * Gives standard child controls a flat two-tone look by subclassing them and drawing their borders
 * over their own painting. CFlatControlsManager is one process-wide instance: Install hooks a
 * thread's window procedure calls, and the hook either subclasses each dialog's children at
 * WM_INITDIALOG (mode 1, with later children caught through the dialog's parent notifications) or
 * subclasses each child window at WM_CREATE. Subclass picks a handler class by window class and
 * style and keeps it in a map keyed by window. FlatControlProc routes each subclassed window's
 * messages to its handler, whose Redraw refreshes the focus and size state and calls Draw on a
 * window DC. A 100 ms timer moves the Hot state to the control under the cursor.
 */
#include "controlcentre/app/flatcontrols.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <strings.h>

#include "platform/framework/controls.h"
#include "platform/framework/mouse.h"
#include "platform/framework/othercontrols.h"
#include "platform/framework/scrollbar.h"
#include "platform/framework/tab.h"
#include "platform/framework/trackbar_geometry.h"

namespace {

// System colours are read at each call, so a change of the system colours shows at the next draw.
COLORREF face() { return GetSysColor(COLOR_BTNFACE); }
COLORREF shadow() { return GetSysColor(COLOR_BTNSHADOW); }
COLORREF light() { return GetSysColor(COLOR_3DLIGHT); }
COLORREF highlight() { return GetSysColor(COLOR_BTNHIGHLIGHT); }
COLORREF dark() { return GetSysColor(COLOR_3DDKSHADOW); }
COLORREF windowColour() { return GetSysColor(COLOR_WINDOW); }

// A brush is made and deleted for each fill; a zero or negative width or height draws nothing, so
// callers may pass empty rectangles.
void fill(HDC dc, LONG x, LONG y, LONG w, LONG h, COLORREF c) {
    if (w <= 0 || h <= 0) return;
    HBRUSH b = CreateSolidBrush(c);
    RECT r{x, y, x + w, y + h};
    FillRect(dc, &r, b);
    DeleteObject(b);
}

// A one-pixel outline: top and left in a, right and bottom in b.
void frame(HDC dc, const RECT& r, COLORREF a, COLORREF b) {
    // For r = {0,0,10,5}: the top row is 9 wide and the left column 4 tall in a, the right column
    // 5 tall and the bottom row 10 wide in b, so b owns the bottom-right corner.
    LONG w = r.right - r.left, h = r.bottom - r.top;
    if (w <= 0 || h <= 0) return;
    fill(dc, r.left, r.top, w - 1, 1, a);
    fill(dc, r.left, r.top, 1, h - 1, a);
    fill(dc, r.right - 1, r.top, 1, h, b);
    fill(dc, r.left, r.bottom - 1, w, 1, b);
}

// No check for an inverted result; frame then draws nothing.
RECT inset(const RECT& r, LONG n) { return RECT{r.left + n, r.top + n, r.right - n, r.bottom - n}; }

// The outer ring in a and b, the ring one pixel inside it in c and d.
void doubleFrame(HDC dc, const RECT& r, COLORREF a, COLORREF b, COLORREF c, COLORREF d) {
    frame(dc, r, a, b);
    frame(dc, inset(r, 1), c, d);
}

// Arrow and thumb boxes: active (face, dark, highlight, shadow), else (highlight, shadow, face, face).
void scrollBox(HDC dc, const RECT& r, bool active) {
    if (active)
        doubleFrame(dc, r, face(), dark(), highlight(), shadow());
    else
        doubleFrame(dc, r, highlight(), shadow(), face(), face());
}

// A class name longer than 63 characters is cut; on failure the name stays empty.
std::string className(HWND h) {
    char name[64] = {};
    GetClassNameA(h, name, sizeof name);
    return name;
}

// Class names are compared without case, so "button" matches "Button".
bool same(const std::string& a, const char* b) { return strcasecmp(a.c_str(), b) == 0; }

DWORD styleOf(HWND h) { return static_cast<DWORD>(GetWindowLongA(h, GWL_STYLE)); }
DWORD exStyleOf(HWND h) { return static_cast<DWORD>(GetWindowLongA(h, GWL_EXSTYLE)); }

// The arrows and thumb of one scroll bar lying in `bar`.
void drawScrollBar(HDC dc, const RECT& bar, bool vertical, bool active, HWND hwnd, int which, bool control,
                   bool controlEnabled) {
    // Both directions use SM_CXHSCROLL for the arrow size.
    LONG length = vertical ? bar.bottom - bar.top : bar.right - bar.left;
    LONG s = GetSystemMetrics(SM_CXHSCROLL);
    if (length <= 0 || s <= 0) return;
    // Each arrow box is one scroll width long, or half the bar when two would not fit: length 30
    // with s 17 gives a = 15.
    LONG a = length < 2 * s ? length / 2 : s;
    auto box = [&](LONG from, LONG len) {
        RECT r = bar;
        if (vertical) {
            r.top = bar.top + from;
            r.bottom = r.top + len;
        } else {
            r.left = bar.left + from;
            r.right = r.left + len;
        }
        scrollBox(dc, r, active);
    };
    box(0, a);
    box(length - a, a);
    // A disabled scroll-bar control gets its arrows but no thumb.
    if (control && !controlEnabled) return;
    SCROLLINFO si{};
    si.cbSize = sizeof si;
    si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
    if (!GetScrollInfo(hwnd, which, &si)) return;
    // Worked in 64 bits so the full int range cannot overflow; nMin 0 and nMax 99 give a range of
    // 100.
    int64_t range = static_cast<int64_t>(si.nMax) - si.nMin + 1;
    if (range <= 0) return;
    LONG track = length - 2 * a;
    if (track <= 0) return;
    LONG minimum = 8;
    // The thumb takes the page's share of the track, at least 8 pixels: track 100, page 10, range
    // 100 gives 10; page 2 gives 2, raised to 8. With no page the system thumb size is used.
    LONG thumb = si.nPage ? std::max<LONG>(minimum, static_cast<LONG>(int64_t{si.nPage} * track / range))
                          : GetSystemMetrics(SM_CXHTHUMB);
    // A thumb that fills the track is not drawn on a window's own bars; a scroll-bar control draws
    // it as long as the track.
    if (thumb >= track) {
        if (!control) return;
        thumb = track;
    }
    LONG position = 0;
    // A page covering the whole range leaves the thumb at the start, one pixel shorter.
    if (static_cast<int64_t>(si.nPage) >= range) {
        thumb -= 1;
    } else {
        int64_t span = range - si.nPage;
        // Position scales the offset into the free track: nMin 0, range 100, page 10 gives span
        // 90; nPos 45 with track 100 and thumb 10 gives 45 * 90 / 90 = 45, then clamped to 0..90.
        position = span > 0 ? static_cast<LONG>((int64_t{si.nPos} - si.nMin) * (track - thumb) / span) : 0;
        position = std::clamp<LONG>(position, 0, track - thumb);
    }
    // The thumb box starts after the first arrow.
    box(a + position, thumb);
}

// ---- Handlers -----------------------------------------------------------------

class PlainFrame : public CFlatControl {
public:
    // The outer ring is always sunken; the inner ring shows the state: dark and light while
    // active(), all face when disabled or read-only, highlight and light when Small, else light.
    void Draw(HDC dc, const RECT& r) override {
        frame(dc, r, shadow(), highlight());
        RECT in = inset(r, 1);
        if (active())
            frame(dc, in, dark(), light());
        else if (!enabled() || (state & ReadOnly))
            frame(dc, in, face(), face());
        else if (state & Small)
            frame(dc, in, highlight(), light());
        else
            frame(dc, in, light(), light());
        drawScrollBars(dc, r);
    }
    // A window's own bars lie inside its edge, SM_CXEDGE in from the frame; with both bars shown
    // each stops one scroll width short of the corner.
    void drawScrollBars(HDC dc, const RECT& frameRect) {
        DWORD style = styleOf(hwnd);
        bool h = style & WS_HSCROLL, v = style & WS_VSCROLL;
        if (!h && !v) return;
        LONG e = GetSystemMetrics(SM_CXEDGE), s = GetSystemMetrics(SM_CXHSCROLL);
        const RECT& R = frameRect;
        if (h) {
            RECT bar{R.left + e, R.bottom - s - e, (v ? R.right - s - e : R.right - e), R.bottom - e};
            drawScrollBar(dc, bar, false, active(), hwnd, SB_HORZ, false, true);
        }
        if (v) {
            RECT bar{R.right - s - e, R.top + e, R.right - e, (h ? R.bottom - s - e : R.bottom - e)};
            drawScrollBar(dc, bar, true, active(), hwnd, SB_VERT, false, true);
        }
    }
};

// The up-down control that follows `edit` as its buddy, when there is one.
HWND buddyUpDown(HWND edit) {
    // Only the next window in z-order is tried, and only when it is an up-down whose buddy is this
    // edit.
    HWND next = GetWindow(edit, GW_HWNDNEXT);
    if (next && same(className(next), "msctls_updown32") &&
        static_cast<HWND>(SendMessageA(next, UDM_GETBUDDY, 0, 0)) == edit)
        return next;
    return 0;
}

// An up-down placed at its buddy's right or left side.
bool alignedUpDown(HWND spin) { return spin && (styleOf(spin) & (UDS_ALIGNRIGHT | UDS_ALIGNLEFT)); }

// `inner` moved from `from`'s window coordinates into `to`'s.
RECT between(HWND from, HWND to, const RECT& inner) {
    // The shift is the difference of the two screen origins: an edit at screen x 100 and an
    // up-down at x 180 give dx -80, so the edit's x 0 is the up-down's x -80.
    RECT a{}, b{};
    GetWindowRect(from, &a);
    GetWindowRect(to, &b);
    LONG dx = a.left - b.left, dy = a.top - b.top;
    return RECT{inner.left + dx, inner.top + dy, inner.right + dx, inner.bottom + dy};
}

class FlatEdit : public PlainFrame {
public:
    // Enabling or disabling also repaints the up-down, whose side of the shared frame follows the
    // edit's state.
    LRESULT WindowProc(UINT m, WPARAM w, LPARAM l) override {
        if (m == WM_ENABLE) {
            callPrevious(m, w, l);
            Redraw();
            if (HWND spin = buddyUpDown(hwnd)) SendMessageA(spin, WM_PAINT, 0, 0);
            return 0;
        }
        return PlainFrame::WindowProc(m, w, l);
    }
    void Draw(HDC dc, const RECT& r) override {
        // Read-only is taken from the style at each draw, so a style change shows without any
        // other notice.
        if (styleOf(hwnd) & ES_READONLY)
            state |= ReadOnly;
        else
            state &= static_cast<WORD>(~ReadOnly);
        HWND spin = buddyUpDown(hwnd);
        // Without a side-aligned up-down the plain frame is drawn alone.
        if (!alignedUpDown(spin)) return PlainFrame::Draw(dc, r);
        // One frame round the edit and its up-down together.
        lastRect_ = withSpin(spin, r);
        // Drawn on the edit's DC in the widened rectangle; drawOverSpin then draws the same frame
        // on the up-down's own DC.
        PlainFrame::Draw(dc, lastRect_);
        drawOverSpin(spin);
    }
    // The shared frame's part over the up-down: the outer frame, and the
    // one-pixel line along the up-down's top (and its left side when it
    // sits at the left) between the frame and the up-down's buttons.
    void drawOverSpin(HWND spin) {
        // Does nothing until a Draw with an aligned up-down has stored the shared rectangle.
        if (lastRect_.right <= lastRect_.left) return;
        HDC sdc = GetWindowDC(spin);
        if (!sdc) return;
        RECT f = between(hwnd, spin, lastRect_);
        frame(sdc, f, shadow(), highlight());
        // The line's colour: dark while active(), face when disabled, highlight otherwise.
        COLORREF line = active() ? dark() : !enabled() ? face() : highlight();
        RECT sr{};
        GetWindowRect(spin, &sr);
        LONG w = sr.right - sr.left;
        // The line runs the up-down's full width, one pixel below the shared frame's top.
        fill(sdc, 0, f.top + 1, w, 1, line);
        if (styleOf(spin) & UDS_ALIGNLEFT) fill(sdc, f.left + 1, f.top + 1, 1, f.bottom - f.top - 2, line);
        ReleaseDC(spin, sdc);
    }
    // The colours the shared frame's inner lines have while the edit is not active.
    COLORREF innerTop() const {
        // The same colours PlainFrame::Draw gives its inner ring when not active(); FlatUpDown
        // paints the 2-pixel strip beside the edit with them.
        return (!enabled() || (state & ReadOnly)) ? face() : (state & Small) ? highlight() : light();
    }
    COLORREF innerBottom() const { return (!enabled() || (state & ReadOnly)) ? face() : light(); }

private:
    // The drawing rectangle grown over the up-down's side.
    RECT withSpin(HWND spin, const RECT& r) {
        // Offsets are from the edit's left: an edit at screen x 100..180 with a right-aligned
        // up-down at 180..196 gives out.right 96; a left-aligned one at 84..100 gives out.left
        // -16.
        RECT sr{}, er{};
        GetWindowRect(spin, &sr);
        GetWindowRect(hwnd, &er);
        RECT out = r;
        if (styleOf(spin) & UDS_ALIGNLEFT)
            out.left = std::min(out.left, sr.left - er.left);
        else
            out.right = std::max(out.right, sr.right - er.left);
        return out;
    }
    RECT lastRect_{};
};

class SimpleComboEdit : public FlatEdit {
public:
    HWND parentDc = 0;
    // The edit of a combo that Subclass leaves unframed draws on the combo's window DC; parentDc
    // keeps that window for the release. The rectangle is the edit's in the combo's window
    // coordinates, 3 pixels wider on each side: an edit at offset (5,5), 100 by 20, gives
    // (2,2,108,28).
    void GetDrawContext(HDC* dc, RECT* rect) override {
        HWND parent = GetParent(hwnd);
        parentDc = parent;
        *dc = GetWindowDC(parent);
        RECT wr{}, pr{};
        GetWindowRect(hwnd, &wr);
        GetWindowRect(parent, &pr);
        *rect = RECT{wr.left - pr.left - 3, wr.top - pr.top - 3, wr.right - pr.left + 3, wr.bottom - pr.top + 3};
    }

protected:
    void releaseDrawContext(HDC dc) override { ReleaseDC(parentDc, dc); }
};

class FlatCombo : public PlainFrame {
public:
    LRESULT WindowProc(UINT m, WPARAM w, LPARAM l) override {
        // A WM_COMMAND with notification code 256, or WM_LBUTTONUP with lParam -1, redraws first
        // and then returns the previous procedure's result.
        if ((m == WM_COMMAND && HIWORD(w) == 256) || (m == WM_LBUTTONUP && l == -1)) {
            Redraw();
            return callPrevious(m, w, l);
        }
        return PlainFrame::WindowProc(m, w, l);
    }
    bool HasFocus() override {
        // With 2 in the style's low two bits the combo counts as focused when its first child has
        // the focus.
        if ((styleOf(hwnd) & 3) == 2) {
            HWND child = GetWindow(hwnd, GW_CHILD);
            return child && GetFocus() == child;
        }
        return PlainFrame::HasFocus();
    }
    void Draw(HDC dc, const RECT& r) override {
        PlainFrame::Draw(dc, r);
        LONG w = GetSystemMetrics(SM_CXHSCROLL);
        // The drop button is a scroll-width box at the right, inside the 2-pixel frame; disabled
        // it is all face.
        RECT button{r.right - 2 - w, r.top + 2, r.right - 2, r.bottom - 2};
        if (!enabled())
            doubleFrame(dc, button, face(), face(), face(), face());
        else
            scrollBox(dc, button, active());
    }
};

class FlatDateTime : public FlatCombo {
public:
    void Draw(HDC dc, const RECT& r) override {
        // With style bit 1 there is no drop button; Subclass also gives such a picker's first
        // child a handler.
        if (styleOf(hwnd) & 1)
            PlainFrame::Draw(dc, r);
        else
            FlatCombo::Draw(dc, r);
    }
};

// Colours c, d and e deepen while the button is active.
void drawPushFrame(HDC dc, const RECT& r, DWORD style, bool checked, bool enabledNow, bool isActive) {
    COLORREF c = isActive ? dark() : shadow(), d = isActive ? light() : face(), e = isActive ? shadow() : face();
    // Enabled with (style & 0xB) == 1 gets a dark ring round the raised rings; checked gets two
    // sunken rings; any other gets two raised rings and a face ring inside.
    if (enabledNow && (style & 0xB) == 1) {
        frame(dc, r, dark(), dark());
        frame(dc, inset(r, 1), highlight(), c);
        frame(dc, inset(r, 2), d, e);
    } else if (checked) {
        frame(dc, r, c, highlight());
        frame(dc, inset(r, 1), e, d);
    } else {
        frame(dc, r, highlight(), c);
        frame(dc, inset(r, 1), d, e);
        frame(dc, inset(r, 2), face(), face());
    }
}

class FlatButtonBase : public CFlatControl {
public:
    LRESULT WindowProc(UINT m, WPARAM w, LPARAM l) override {
        // Setting the text or check repaints the flat frame after the control's own painting.
        if (m == WM_SETTEXT || m == BM_SETCHECK) {
            callPrevious(m, w, l);
            Redraw();
            return 0;
        }
        return CFlatControl::WindowProc(m, w, l);
    }
    bool checked() { return SendMessageA(hwnd, BM_GETCHECK, 0, 0) == static_cast<LRESULT>(BST_CHECKED); }
    // The 13-pixel mark's box by the alignment styles.
    RECT markBox(const RECT& r, LONG size, LONG fromLeft, LONG fromRight) {
        // Centred by default: a height of 20 with size 13 gives r.top + 3. Style 0x400 in bits
        // 0xC00 moves it to r.top + 1, 0x800 to 15 above the bottom; bit 0x20 puts it fromRight
        // from the right edge, else fromLeft from the left.
        DWORD style = styleOf(hwnd);
        LONG top = r.top + (r.bottom - r.top - size) / 2;
        DWORD v = style & 0xC00;
        if (v == 0x400) top = r.top + 1;
        if (v == 0x800) top = r.bottom - 15;
        LONG left = (style & 0x20) ? r.right - fromRight : r.left + fromLeft;
        return RECT{left, top, left + size, top + size};
    }
};

class FlatPushButton : public FlatButtonBase {
public:
    void Draw(HDC dc, const RECT& r) override { drawPushFrame(dc, r, styleOf(hwnd), checked(), enabled(), active()); }
};

class FlatCheckBox : public FlatButtonBase {
public:
    // Focus never counts, so the Focused state never holds back a redraw.
    bool HasFocus() override { return false; }
    void Draw(HDC dc, const RECT& r) override {
        DWORD style = styleOf(hwnd);
        // Style bit 0x1000 draws the button as a push button.
        if (style & 0x1000) return drawPushFrame(dc, r, style, checked(), enabled(), active());
        RECT box = markBox(r, 13, 0, 13);
        if (active())
            doubleFrame(dc, box, dark(), highlight(), shadow(), face());
        else if (!enabled())
            doubleFrame(dc, box, shadow(), highlight(), face(), face());
        else {
            // An indeterminate mark's inside is highlight, any other window colour.
            COLORREF m = SendMessageA(hwnd, BM_GETCHECK, 0, 0) == static_cast<LRESULT>(BST_INDETERMINATE) ? highlight() : windowColour();
            doubleFrame(dc, box, shadow(), highlight(), m, m);
        }
    }
};

class FlatRadio : public FlatButtonBase {
public:
    bool HasFocus() override { return false; }
    void Draw(HDC dc, const RECT& r) override {
        DWORD style = styleOf(hwnd);
        if (style & 0x1000) return drawPushFrame(dc, r, style, checked(), enabled(), active());
        // A 12-pixel box, 1 pixel in from the left or 12 in from the right.
        RECT box = markBox(r, 12, 1, 12);
        // A round mark from four rings of pixel offsets (12 pixels across):
        // outer upper-left arc, inner upper-left arc, inner lower-right arc,
        // outer lower-right arc.
        static const POINT outerUL[] = {{4, 0}, {5, 0}, {6, 0}, {7, 0}, {2, 1}, {3, 1}, {8, 1}, {9, 1}, {1, 2},
                                        {1, 3}, {0, 4}, {0, 5}, {0, 6}, {0, 7}, {1, 8}, {1, 9}};
        static const POINT innerUL[] = {{4, 1}, {5, 1}, {6, 1}, {7, 1}, {2, 2}, {3, 2}, {8, 2}, {9, 2},
                                        {2, 3}, {1, 4}, {1, 5}, {1, 6}, {1, 7}, {2, 8}};
        static const POINT innerLR[] = {{9, 3}, {10, 4}, {10, 5}, {10, 6}, {10, 7}, {9, 8}, {9, 9}, {8, 9},
                                        {3, 9}, {2, 9}, {4, 10}, {5, 10}, {6, 10}, {7, 10}};
        static const POINT outerLR[] = {{10, 2}, {10, 3}, {11, 4}, {11, 5}, {11, 6}, {11, 7}, {10, 8}, {10, 9},
                                        {2, 10}, {3, 10}, {8, 10}, {9, 10}, {4, 11}, {5, 11}, {6, 11}, {7, 11}};
        // Each offset is set as one pixel from the box's top-left corner.
        auto ring = [&](const POINT* pts, size_t n, COLORREF c) {
            for (size_t i = 0; i < n; ++i) SetPixel(dc, box.left + pts[i].x, box.top + pts[i].y, c);
        };
        ring(outerUL, std::size(outerUL), shadow());
        // Inner upper-left arc: dark while active(), window colour when enabled, face when
        // disabled.
        ring(innerUL, std::size(innerUL), active() ? dark() : enabled() ? windowColour() : face());
        ring(innerLR, std::size(innerLR), face());
        ring(outerLR, std::size(outerLR), (active() || enabled()) ? windowColour() : highlight());
    }
};

class FlatUpDown : public CFlatControl {
public:
    void Draw(HDC dc, const RECT& r) override {
        DWORD style = styleOf(hwnd);
        // The buddy's handler is used only when it is a FlatEdit that takes this up-down for its
        // own buddy, so both sides agree on the shared frame.
        HWND buddy = static_cast<HWND>(SendMessageA(hwnd, UDM_GETBUDDY, 0, 0));
        bool aligned = buddy && (style & (UDS_ALIGNRIGHT | UDS_ALIGNLEFT));
        CFlatControlsManager& m = CFlatControlsManager::Instance();
        auto* edit = aligned ? dynamic_cast<FlatEdit*>(m.control(buddy)) : nullptr;
        if (edit && buddyUpDown(buddy) != hwnd) edit = nullptr;
        RECT rc = r;
        if (aligned) {
            // The 2 pixels on the buddy's side continue the buddy's frame.
            RECT strip = r;
            if (style & UDS_ALIGNRIGHT) {
                rc.left += 2;
                strip.right = rc.left;
            } else {
                rc.right -= 2;
                strip.left = rc.right;
            }
            // The strip is painted in the edit's frame rows while the edit is neither Hot nor
            // Focused: face, then the shadow top row, the inner top, the inner bottom and the
            // highlight bottom row.
            if (edit && !(edit->state & (Hot | Focused))) {
                LONG w = strip.right - strip.left, h = strip.bottom - strip.top;
                fill(dc, strip.left, strip.top, w, h, face());
                fill(dc, strip.left, strip.top, w, 1, shadow());
                fill(dc, strip.left, strip.top + 1, w, 1, edit->innerTop());
                fill(dc, strip.left, strip.bottom - 2, w, 1, edit->innerBottom());
                fill(dc, strip.left, strip.bottom - 1, w, 1, highlight());
            }
        }
        if (edit) {
            // Inside the shared frame: below its top and the buddy line, and
            // off its bottom and far side.
            rc.top += 2;
            rc.bottom -= 1;
            if (style & UDS_ALIGNRIGHT)
                rc.right -= 1;
            else
                rc.left += 1;
        }
        // The raised active look needs both active() and enabled.
        bool on = active() && enabled();
        auto half = [&](const RECT& h) {
            if (on)
                doubleFrame(dc, h, face(), dark(), highlight(), shadow());
            else
                doubleFrame(dc, h, highlight(), shadow(), face(), face());
        };
        // Style bit 0x40 splits side by side, else one above the other: top 0 and bottom 20 give
        // halves 0..10 and 10..20.
        if (style & 0x40) {
            LONG mid = (rc.left + rc.right) / 2;
            half(RECT{rc.left, rc.top, mid, rc.bottom});
            half(RECT{mid, rc.top, rc.right, rc.bottom});
        } else {
            LONG mid = (rc.top + rc.bottom) / 2;
            half(RECT{rc.left, rc.top, rc.right, mid});
            half(RECT{rc.left, mid, rc.right, rc.bottom});
        }
        // Redraws the shared frame's part on this up-down after its buttons, which would otherwise
        // cover it.
        if (edit) edit->drawOverSpin(hwnd);
        // The spin shares its state with its buddy (or its parent).
        HWND partner = aligned ? buddy : GetParent(hwnd);
        CFlatControl* other = partner ? m.control(partner) : nullptr;
        if (!other && aligned) {
            partner = GetParent(hwnd);
            other = m.control(partner);
        }
        if (other && IsWindowEnabled(partner)) {
            WORD next = active() ? static_cast<WORD>(other->state | Hot) : static_cast<WORD>(other->state & ~Hot);
            if (next != other->state) {
                other->state = next;
                other->Redraw();
            }
        }
    }
};

class FlatScrollBar : public CFlatControl {
public:
    LRESULT WindowProc(UINT m, WPARAM w, LPARAM l) override {
        // Matching calls run the previous procedure first and then draw over its result.
        // SBM_SETPOS counts only with both parameters nonzero, SBM_SETSCROLLINFO only with a
        // nonzero wParam.
        bool redraw = (m == SBM_SETPOS && w != 0 && l != 0) || m == SBM_SETRANGEREDRAW || (m == SBM_SETSCROLLINFO && w);
        if (redraw) {
            callPrevious(m, w, l);
            Redraw();
            return 0;
        }
        return CFlatControl::WindowProc(m, w, l);
    }
    void Draw(HDC dc, const RECT& r) override {
        // Style bit 1 makes the bar vertical; a disabled control gets no thumb.
        drawScrollBar(dc, r, styleOf(hwnd) & 1, active(), hwnd, SB_CTL, true, enabled());
    }
};

// The pointed thumb's outline: two rings, u along the channel and v across
// it from the flat side to the point. `colour` gets the ring (0 outer, 1
// inner) and whether the pixel lies on the light (upper-left) side.
template <typename Put>
void pointedThumbOutline(const RECT& t, bool vertical, bool towardsTop, Put put) {
    // u runs along the channel, v from the flat side towards the point.
    LONG along = vertical ? t.bottom - t.top : t.right - t.left;
    LONG across = vertical ? t.right - t.left : t.bottom - t.top;
    if (along <= 0 || across <= 0) return;
    auto at = [&](LONG u, LONG v, int ring, bool lightSide) {
        // Vertical: u runs down and v from the right edge when pointing towards the top, else from
        // the left. Horizontal: u runs right and v up from the bottom when pointing towards the
        // top, else down from the top.
        LONG x = vertical ? (towardsTop ? t.right - 1 - v : t.left + v) : t.left + u;
        LONG y = vertical ? t.top + u : (towardsTop ? t.bottom - 1 - v : t.top + v);
        put(x, y, ring, lightSide);
    };
    // The straight part before the 45-degree taper: along 11 and across 20 give body 15.
    LONG body = std::max<LONG>(across - along / 2, 1);
    // The flat edge faces up or left (light) unless the thumb points that way.
    bool flatLight = !towardsTop;
    // Ring 0 there: flat edge at v 0, u 0..10; sides at u 0 and 10 for v 1..14; taper pairs (1,9)
    // at v 15 down to the single point u 5 at v 19. Ring 1 sits one pixel inside and stops at v
    // 18.
    for (int ring = 0; ring < 2; ++ring) {
        LONG k = ring;
        // The flat edge is light except its far pixel, or all dark when the thumb points up or
        // left.
        for (LONG u = k; u <= along - 1 - k; ++u) at(u, k, ring, flatLight && u < along - 1 - k);
        for (LONG v = k + 1; v < body; ++v) {
            at(k, v, ring, true);
            at(along - 1 - k, v, ring, false);
        }
        for (LONG i = 0;; ++i) {
            LONG v = body + i, lo = k + i + 1, hi = along - 2 - k - i;
            if (v >= across || lo > hi) break;
            at(hi, v, ring, false);
            if (lo < hi) at(lo, v, ring, true);
        }
    }
}

class FlatTrackbar : public CFlatControl {
public:
    void Draw(HDC dc, const RECT& r) override {
        DWORD style = styleOf(hwnd);
        bool vertical = style & TBS_VERT;
        // The control reports client coordinates; the drawing rectangle is the window's.
        RECT wr{};
        GetWindowRect(hwnd, &wr);
        POINT origin{0, 0};
        ClientToScreen(hwnd, &origin);
        // Client coordinates become drawing ones: a 2-pixel border and r.left 0 give dx 2.
        LONG dx = r.left + origin.x - wr.left, dy = r.top + origin.y - wr.top;
        auto moved = [&](RECT a) { return RECT{a.left + dx, a.top + dy, a.right + dx, a.bottom + dy}; };
        RECT channel{}, thumb{};
        SendMessageA(hwnd, TBM_GETCHANNELRECT, 0, reinterpret_cast<LPARAM>(&channel));
        SendMessageA(hwnd, TBM_GETTHUMBRECT, 0, reinterpret_cast<LPARAM>(&thumb));
        if (vertical) {
            // Reported as if lying horizontally: turned a quarter and laid
            // across the thumb's centre line, a pixel towards the flat side
            // of a pointed thumb.
            LONG width = channel.bottom - channel.top;
            // Channel {8,20,200,24} with thumb left 10 and right 30 gives width 4, centre 20 and
            // left 18; 19 with TBS_TOP, 17 without TBS_BOTH, so {17,8,21,200} by default.
            LONG centre = (thumb.left + thumb.right) / 2;
            LONG left = centre - width / 2;
            if (style & TBS_TOP)
                left += 1;
            else if (!(style & TBS_BOTH))
                left -= 1;
            channel = RECT{left, channel.left, left + width, channel.right};
        }
        channel = moved(channel);
        thumb = moved(thumb);
        if (active())
            doubleFrame(dc, channel, shadow(), highlight(), dark(), light());
        else
            doubleFrame(dc, channel, shadow(), highlight(), face(), face());
        if (style & TBS_NOTHUMB) return;
        // A both-sided thumb is a raised filled box; the others get the pointed outline.
        if (style & TBS_BOTH) {
            fill(dc, thumb.left, thumb.top, thumb.right - thumb.left, thumb.bottom - thumb.top, face());
            if (active())
                doubleFrame(dc, thumb, highlight(), dark(), light(), shadow());
            else
                doubleFrame(dc, thumb, highlight(), shadow(), face(), face());
            return;
        }
        // Both arrays are indexed by ring: 0 outer, 1 inner.
        const COLORREF lightSide[2] = {highlight(), active() ? light() : face()};
        const COLORREF darkSide[2] = {active() ? dark() : shadow(), active() ? shadow() : face()};
        pointedThumbOutline(thumb, vertical, style & TBS_TOP, [&](LONG x, LONG y, int ring, bool isLight) {
            SetPixel(dc, x, y, isLight ? lightSide[ring] : darkSide[ring]);
        });
    }
};

class FlatIpAddress : public PlainFrame {
public:
    LRESULT WindowProc(UINT m, WPARAM w, LPARAM l) override {
        // Notification codes 256 and 512 redraw before the previous procedure runs.
        if (m == WM_COMMAND && (HIWORD(w) == 256 || HIWORD(w) == 512)) {
            Redraw();
            return callPrevious(m, w, l);
        }
        return PlainFrame::WindowProc(m, w, l);
    }
    bool HasFocus() override {
        // IsChild holds for any descendant, so focus on any field counts.
        HWND f = GetFocus();
        return f && IsChild(hwnd, f);
    }
};

// Header, toolbar and tab: items of their own, each drawn by its state,
// the one under the cursor hot while the control is.
class ItemControl : public CFlatControl {
public:
    // -1 marks no hot item.
    int hotItem = -1;
    LRESULT WindowProc(UINT m, WPARAM w, LPARAM l) override {
        // The control's own painting covers the item look: the next tick finds a new hot item.
        if (m == WM_PAINT || m == WM_NCPAINT) hotItem = -1;
        return CFlatControl::WindowProc(m, w, l);
    }
    // A move to another item counts as new, so the timer redraws item changes within one control.
    bool IsNewHot(POINT cursor) override { return CFlatControl::IsNewHot(cursor) || itemAt(cursor) != hotItem; }
    void Draw(HDC dc, const RECT& r) override {
        POINT cursor{};
        GetCursorPos(&cursor);
        // An item is hot only while the whole control is Hot.
        hotItem = (state & Hot) ? itemAt(cursor) : -1;
        drawItems(dc, r);
    }

protected:
    virtual int itemCount() = 0;
    // Item `i` in client coordinates; false for none.
    virtual bool itemRect(int i, RECT* out) = 0;
    virtual void drawItems(HDC dc, const RECT& r) = 0;
    // The item whose rectangle holds the cursor (screen coordinates), or -1.
    virtual int itemAt(POINT cursor) {
        // The first item whose rectangle holds the point, tested in item order.
        POINT p = cursor;
        ScreenToClient(hwnd, &p);
        int n = itemCount();
        for (int i = 0; i < n; ++i) {
            RECT ir{};
            if (itemRect(i, &ir) && p.x >= ir.left && p.x < ir.right && p.y >= ir.top && p.y < ir.bottom) return i;
        }
        return -1;
    }
    // Client rectangles into the window-based drawing rectangle.
    RECT toDraw(const RECT& r, const RECT& client) {
        // The same shift FlatTrackbar uses, from the client origin into the window-based drawing
        // rectangle.
        RECT wr{};
        GetWindowRect(hwnd, &wr);
        POINT origin{0, 0};
        ClientToScreen(hwnd, &origin);
        LONG dx = r.left + origin.x - wr.left, dy = r.top + origin.y - wr.top;
        return RECT{client.left + dx, client.top + dy, client.right + dx, client.bottom + dy};
    }
};

class FlatHeader : public ItemControl {
public:
    // A header keeps its hot item through its own painting.
    LRESULT WindowProc(UINT m, WPARAM w, LPARAM l) override { return CFlatControl::WindowProc(m, w, l); }

protected:
    // HDM_GETITEMCOUNT returns -1 on failure, which leaves the loops empty.
    int itemCount() override { return static_cast<int>(SendMessageA(hwnd, HDM_GETITEMCOUNT, 0, 0)); }
    bool itemRect(int i, RECT* out) override {
        return SendMessageA(hwnd, HDM_GETITEMRECT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(out)) != 0;
    }
    // Only while the cursor is inside the header's parent; the column under it.
    int itemAt(POINT cursor) override {
        // The cursor must be inside the parent's window; from there only x chooses the column, so
        // any height inside the parent counts.
        HWND parent = GetParent(hwnd);
        RECT pr{};
        if (parent && GetWindowRect(parent, &pr) &&
            (cursor.x < pr.left || cursor.x >= pr.right || cursor.y < pr.top || cursor.y >= pr.bottom))
            return -1;
        POINT p = cursor;
        ScreenToClient(hwnd, &p);
        int n = itemCount();
        for (int i = 0; i < n; ++i) {
            RECT ir{};
            if (itemRect(i, &ir) && p.x >= ir.left && p.x < ir.right) return i;
        }
        return -1;
    }
    void drawItems(HDC dc, const RECT& r) override {
        RECT client{};
        GetClientRect(hwnd, &client);
        // end follows the right edge of the rightmost item.
        LONG end = client.left;
        int n = itemCount();
        for (int i = 0; i < n; ++i) {
            RECT ir{};
            if (!itemRect(i, &ir)) continue;
            end = std::max(end, ir.right);
            RECT at = toDraw(r, ir);
            if (i == hotItem)
                doubleFrame(dc, at, highlight(), dark(), light(), shadow());
            else
                doubleFrame(dc, at, highlight(), shadow(), face(), face());
        }
        // The space after the last item, as an item that is not hot.
        if (end < client.right)
            doubleFrame(dc, toDraw(r, RECT{end, client.top, client.right, client.bottom}), highlight(), shadow(), face(),
                        face());
        // A hot item makes the header's parent hot with it.
        HWND parent = GetParent(hwnd);
        // The parent's Hot follows the hot column; it is redrawn only when that changes.
        if (CFlatControl* p = parent ? CFlatControlsManager::Instance().control(parent) : nullptr) {
            WORD next = hotItem >= 0 ? static_cast<WORD>(p->state | Hot) : static_cast<WORD>(p->state & ~Hot);
            if (next != p->state) {
                p->state = next;
                p->Redraw();
            }
        }
    }
};

class FlatToolbar : public ItemControl {
protected:
    int itemCount() override { return static_cast<int>(SendMessageA(hwnd, TB_BUTTONCOUNT, 0, 0)); }
    bool itemRect(int i, RECT* out) override {
        return SendMessageA(hwnd, TB_GETITEMRECT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(out)) != 0;
    }
    void drawItems(HDC dc, const RECT& r) override {
        int n = itemCount();
        for (int i = 0; i < n; ++i) {
            TBBUTTON b{};
            RECT ir{};
            // Buttons whose data or rectangle cannot be read are skipped.
            if (!SendMessageA(hwnd, TB_GETBUTTON, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&b)) ||
                !itemRect(i, &ir))
                continue;
            if ((b.fsStyle & TBSTYLE_SEP) || (b.fsState & TBSTATE_HIDDEN)) continue;
            bool checked = b.fsState & TBSTATE_CHECKED;
            // A disabled button never looks hot.
            bool hot = i == hotItem && (b.fsState & TBSTATE_ENABLED);
            RECT at = toDraw(r, ir);
            // Checked and hot is sunken dark, checked alone sunken, hot alone raised dark, else
            // raised.
            if (checked && hot)
                doubleFrame(dc, at, dark(), highlight(), shadow(), shadow());
            else if (checked)
                doubleFrame(dc, at, shadow(), highlight(), face(), face());
            else if (hot)
                doubleFrame(dc, at, highlight(), dark(), light(), shadow());
            else
                doubleFrame(dc, at, highlight(), shadow(), face(), face());
        }
    }
};

class FlatTab : public ItemControl {
public:
    // Focus never counts for a tab, so Focused never holds back a redraw.
    bool HasFocus() override { return false; }

protected:
    int itemCount() override { return static_cast<int>(SendMessageA(hwnd, TCM_GETITEMCOUNT, 0, 0)); }
    bool itemRect(int i, RECT* out) override {
        return SendMessageA(hwnd, TCM_GETITEMRECT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(out)) != 0;
    }
    void drawItems(HDC dc, const RECT& r) override {
        DWORD style = styleOf(hwnd);
        // TCS_BUTTONS gets no drawing.
        if (style & TCS_BUTTONS) return;
        enum Side { Top, Bottom, Left, Right };
        // Bit 0x80 puts the tabs on the left or right and bit 2 then picks right or bottom;
        // without 0x80, bit 2 picks bottom over top.
        Side side = (style & 0x80) ? ((style & 2) ? Right : Left) : ((style & 2) ? Bottom : Top);
        RECT client{};
        GetClientRect(hwnd, &client);
        // The display area's border runs along the tabs' inner edge.
        RECT area = client;
        int n = itemCount();
        for (int i = 0; i < n; ++i) {
            RECT ir{};
            if (!itemRect(i, &ir)) continue;
            // The area stops at the tabs' inner edge: top tabs with bottoms at 20 and 22 give
            // area.top 22.
            if (side == Top) area.top = std::max(area.top, ir.bottom);
            if (side == Bottom) area.bottom = std::min(area.bottom, ir.top);
            if (side == Left) area.left = std::max(area.left, ir.right);
            if (side == Right) area.right = std::min(area.right, ir.left);
        }
        frame(dc, toDraw(r, area), face(), shadow());
        // Each tab's outline, open towards the display area.
        for (int i = 0; i < n; ++i) {
            // The side facing the display area is left out, so each tab opens into it.
            RECT ir{};
            if (!itemRect(i, &ir)) continue;
            RECT t = toDraw(r, ir);
            LONG w = t.right - t.left, h = t.bottom - t.top;
            if (w <= 0 || h <= 0) continue;
            bool hot = i == hotItem;
            COLORREF lit = hot ? highlight() : face(), shade = hot ? dark() : shadow();
            if (side != Bottom) fill(dc, t.left, t.top, w - 1, 1, lit);
            if (side != Right) fill(dc, t.left, t.top, 1, h - (side == Bottom ? 1 : 0), lit);
            if (side != Left) fill(dc, t.right - 1, t.top, 1, h, shade);
            if (side != Top) fill(dc, t.left, t.bottom - 1, w, 1, shade);
        }
    }
};

}  // namespace

// ---- CFlatControl ---------------------------------------------------------------

LRESULT CFlatControl::callPrevious(UINT m, WPARAM w, LPARAM l) {
    // Without a previous procedure the default one handles the message.
    return previous ? CallWindowProcA(previous, hwnd, m, w, l) : DefWindowProcA(hwnd, m, w, l);
}

// Focus changes redraw before the previous procedure; enabling and painting redraw after it, so
// the flat frame lies over the control's own painting.
LRESULT CFlatControl::WindowProc(UINT m, WPARAM w, LPARAM l) {
    switch (m) {
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
        Redraw();
        return callPrevious(m, w, l);
    case WM_ENABLE:
    case WM_PAINT:
    case WM_NCPAINT:
        callPrevious(m, w, l);
        Redraw();
        return 0;
    case WM_NCDESTROY: {
        // Copied because Unsubclass deletes this handler; nothing of the object may be used
        // afterwards.
        HWND h = hwnd;
        callPrevious(m, w, l);
        CFlatControlsManager::Instance().Unsubclass(h);  // deletes this
        return 0;
    }
    default:
        return callPrevious(m, w, l);
    }
}

// Any window other than the manager's hot window counts as a new hot one.
bool CFlatControl::IsNewHot(POINT) { return CFlatControlsManager::Instance().hotWindow() != hwnd; }

// The whole window rectangle in window coordinates, from origin 0.
void CFlatControl::GetDrawContext(HDC* dc, RECT* rect) {
    *dc = GetWindowDC(hwnd);
    RECT wr{};
    GetWindowRect(hwnd, &wr);
    *rect = RECT{0, 0, wr.right - wr.left, wr.bottom - wr.top};
}

void CFlatControl::releaseDrawContext(HDC dc) { ReleaseDC(hwnd, dc); }

bool CFlatControl::HasFocus() { return GetFocus() == hwnd; }

void CFlatControl::Redraw() {
    if (!hwnd || !IsWindow(hwnd)) return;
    HDC dc = 0;
    RECT r{};
    GetDrawContext(&dc, &r);
    if (!dc) return;
    // A client edge with a 3-pixel gap between the window and client left draws one pixel further
    // in.
    if (exStyleOf(hwnd) & WS_EX_CLIENTEDGE) {
        RECT wr{};
        GetWindowRect(hwnd, &wr);
        POINT origin{0, 0};
        ClientToScreen(hwnd, &origin);
        if (origin.x - wr.left == 3) r = inset(r, 1);
    }
    if (HasFocus())
        state |= Focused;
    else
        state &= static_cast<WORD>(~Focused);
    // Under 30 pixels high counts as Small.
    if (r.bottom - r.top < 30)
        state |= Small;
    else
        state &= static_cast<WORD>(~Small);
    // Draw is skipped when Hot, or Focused, held at both the last redraw and this one;
    // previousState is updated either way.
    bool stayedHot = (previousState & Hot) && (state & Hot);
    bool stayedFocused = (previousState & Focused) && (state & Focused);
    if (!stayedHot && !stayedFocused) Draw(dc, r);
    previousState = state;
    releaseDrawContext(dc);
}

void CFlatControl::Attach(HWND window) {
    hwnd = window;
    // Keeps the procedure being replaced, so callPrevious and Detach can chain to it.
    previous = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&CFlatControlsManager::FlatControlProc)));
}

void CFlatControl::Detach() {
    // Gives the previous procedure back only while ours is still on top, so
    // a procedure put over ours later keeps its chain.
    if (hwnd && IsWindow(hwnd) &&
        GetWindowLongPtrA(hwnd, GWLP_WNDPROC) == reinterpret_cast<LONG_PTR>(&CFlatControlsManager::FlatControlProc))
        SetWindowLongPtrA(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previous));
    hwnd = 0;
}

// ---- Manager ----------------------------------------------------------------------

CFlatControlsManager& CFlatControlsManager::Instance() {
    // Built on first use and destroyed at process exit.
    static CFlatControlsManager manager;
    return manager;
}

CFlatControlsManager::~CFlatControlsManager() {
    // Hooks go first so no new window is subclassed, then the timer, then each handler is detached
    // and deleted, and dialogs get their own procedure back while FlatDialogProc is still on top.
    for (auto& [thread, hook] : hooks_) UnhookWindowsHookEx(hook);
    hooks_.clear();
    stopTimer();
    for (auto& [h, c] : controls_) {
        c->Detach();
        delete c;
    }
    controls_.clear();
    for (auto& [h, d] : dialogs_)
        if (IsWindow(h) && GetWindowLongPtrA(h, GWLP_WNDPROC) == reinterpret_cast<LONG_PTR>(&FlatDialogProc))
            SetWindowLongPtrA(h, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(d.previous));
    dialogs_.clear();
}

void CFlatControlsManager::Install(DWORD threadId, DWORD mode) {
    // -1 means the calling thread.
    if (threadId == DWORD(-1)) threadId = GetCurrentThreadId();
    mode_ = mode;
    // mode_ is shared by every thread: a repeat Install on a hooked thread only changes the mode.
    if (hooks_.count(threadId)) return;
    HHOOK h = SetWindowsHookExA(WH_CALLWNDPROC, &FlatHookProc, 0, threadId);
    if (h) hooks_[threadId] = h;
}

void CFlatControlsManager::Uninstall(DWORD threadId) {
    if (threadId == DWORD(-1)) threadId = GetCurrentThreadId();
    auto it = hooks_.find(threadId);
    if (it != hooks_.end()) {
        UnhookWindowsHookEx(it->second);
        hooks_.erase(it);
    }
    // The timer stops with the last hook; handlers already attached stay.
    if (hooks_.empty()) stopTimer();
}

void CFlatControlsManager::startTimer() {
    // A thread timer without a window, every 100 ms, with FlatTimerProc calling OnTimer.
    if (!timer_) timer_ = SetTimer(0, 0, 100, &FlatTimerProc);
}

void CFlatControlsManager::stopTimer() {
    if (timer_) KillTimer(0, timer_);
    timer_ = 0;
}

CFlatControl* CFlatControlsManager::control(HWND window) const {
    auto it = controls_.find(window);
    return it == controls_.end() ? nullptr : it->second;
}

void CFlatControlsManager::forget(HWND window) {
    // Only the hot window is cleared; the handler map is left alone.
    if (hot_ == window) hot_ = 0;
}

LRESULT CFlatControlsManager::FlatHookProc(int code, WPARAM wParam, LPARAM lParam) {
    CFlatControlsManager& m = Instance();
    // Without a hook for the calling thread the hook returns 0 without chaining.
    auto it = m.hooks_.find(GetCurrentThreadId());
    if (it == m.hooks_.end()) return 0;
    HHOOK hook = it->second;
    if (code == HC_ACTION && lParam) {
        const auto* cwp = reinterpret_cast<const CWPSTRUCT*>(lParam);
        if (m.mode_ == 1) {
            if (cwp->message == WM_INITDIALOG) m.AttachDialog(cwp->hwnd);
        } else if (cwp->message == WM_CREATE && (styleOf(cwp->hwnd) & WS_CHILD) &&
                   !same(className(cwp->hwnd), "ScrollBar")) {
            m.Subclass(cwp->hwnd, nullptr);
        }
    }
    return CallNextHookEx(hook, code, wParam, lParam);
}

void CFlatControlsManager::AttachDialog(HWND dialog) {
    // Only direct children are walked; nested dialog windows are skipped.
    if (!dialog || dialogs_.count(dialog)) return;
    for (HWND c = GetWindow(dialog, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
        if ((styleOf(c) & WS_CHILD) && !same(className(c), "#32770")) Subclass(c, nullptr);
    // Children are subclassed before the dialog, then each one that got a handler is redrawn so
    // the flat look shows at once.
    SubclassDialog(dialog);
    for (HWND c = GetWindow(dialog, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
        if (CFlatControl* fc = control(c)) fc->Redraw();
}

bool CFlatControlsManager::Subclass(HWND window, const char* givenClass) {
    // true only when a handler was attached to this window; a window seen before is left as it is.
    if (!window || !IsWindow(window) || controls_.count(window)) return false;
    std::string cls = givenClass ? givenClass : className(window);
    DWORD style = styleOf(window);
    bool edge = exStyleOf(window) & WS_EX_CLIENTEDGE;
    HWND first = GetWindow(window, GW_CHILD);
    CFlatControl* handler = nullptr;
    if (same(cls, "Button")) {
        // Button styles that pass these bit tests get no handler; the rest become check boxes,
        // radios or push buttons by the following tests, tried in that order.
        if ((style & 0xB) == 0xB || (style & 7) == 7 || (style & 0x8000)) return false;
        if ((style & 3) == 3 || (style & 2) || (style & 5) == 5)
            handler = new FlatCheckBox;
        else if ((style & 9) == 9 || (style & 4))
            handler = new FlatRadio;
        else
            handler = new FlatPushButton;
    } else if (same(cls, "ComboBox")) {
        // A combo with 1 in its low two bits gets no frame itself; its children are subclassed and
        // its edit becomes a SimpleComboEdit drawing on the combo.
        if ((style & 3) == 1) {
            for (HWND c = first; c; c = GetWindow(c, GW_HWNDNEXT)) Subclass(c, nullptr);
            return false;
        }
        handler = new FlatCombo;
    } else if (same(cls, "Edit")) {
        HWND parent = GetParent(window);
        // Other edits are framed only with a client edge.
        if (parent && same(className(parent), "ComboBox") && (styleOf(parent) & 3) == 1)
            handler = new SimpleComboEdit;
        else if (edge)
            handler = new FlatEdit;
    } else if (same(cls, "ListBox") || same(cls, "SysTreeView32") || same(cls, "ComboLBox") ||
               same(cls, "msctls_hotkey32") || same(cls, "RichEdit") || same(cls, "RichEdit20W")) {
        // These classes get the plain frame only with a client edge.
        if (edge) handler = new PlainFrame;
    } else if (same(cls, "SysListView32")) {
        if (edge) {
            handler = new PlainFrame;
            // A framed list view's first child is subclassed too.
            if (first) Subclass(first, nullptr);
        }
    } else if (same(cls, "SHELLDLL_DefView")) {
        if (first) Subclass(first, nullptr);
        return false;
    } else if (same(cls, "SysDateTimePick32")) {
        if (edge) {
            handler = new FlatDateTime;
            if ((style & 1) && first) Subclass(first, nullptr);
        }
    } else if (same(cls, "SysMonthCal32")) {
        handler = new PlainFrame;
    } else if (same(cls, "msctls_updown32")) {
        handler = new FlatUpDown;
    } else if (same(cls, "ScrollBar")) {
        // Scroll bars with any of bits 0x18 set are left alone.
        if (!(style & 0x18)) handler = new FlatScrollBar;
    } else if (same(cls, "ComboBoxEx32")) {
        if (first) Subclass(first, nullptr);
        return false;
    } else if (same(cls, "SysIPAddress32")) {
        if (edge) handler = new FlatIpAddress;
    } else if (same(cls, "msctls_trackbar32")) {
        handler = new FlatTrackbar;
    } else if (same(cls, "SysHeader32")) {
        // A header is framed only with style bit 2.
        if (style & 2) handler = new FlatHeader;
    } else if (same(cls, "ToolbarWindow32")) {
        // Toolbar style 0x800 is left alone; otherwise the toolbar's children are subclassed
        // before the toolbar.
        if (style & 0x800) return false;
        for (HWND c = first; c; c = GetWindow(c, GW_HWNDNEXT)) Subclass(c, nullptr);
        handler = new FlatToolbar;
    } else if (same(cls, "SysTabControl32")) {
        // A tab is registered before its first child is subclassed.
        handler = new FlatTab;
        handler->Attach(window);
        controls_[window] = handler;
        startTimer();
        if (first) Subclass(first, nullptr);
        return true;
    }
    // No handler leaves the window unchanged.
    if (!handler) return false;
    handler->Attach(window);
    controls_[window] = handler;
    startTimer();
    return true;
}

bool CFlatControlsManager::Unsubclass(HWND window) {
    auto it = controls_.find(window);
    if (it == controls_.end()) return false;
    // Removed from the map before deletion, so FlatControlProc stops finding it; the timer stops
    // with the last handler.
    CFlatControl* c = it->second;
    controls_.erase(it);
    forget(window);
    c->Detach();
    delete c;
    if (controls_.empty()) stopTimer();
    return true;
}

void CFlatControlsManager::SubclassDialog(HWND dialog) {
    if (!dialog || dialogs_.count(dialog)) return;
    // The dialog's previous procedure is kept for FlatDialogProc and UnsubclassDialog.
    WNDPROC previous = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(dialog, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&FlatDialogProc)));
    dialogs_[dialog] = DialogRecord{dialog, previous};
}

void CFlatControlsManager::UnsubclassDialog(HWND dialog) {
    auto it = dialogs_.find(dialog);
    if (it == dialogs_.end()) return;
    // The old procedure goes back only while ours is still on top.
    if (IsWindow(dialog) && GetWindowLongPtrA(dialog, GWLP_WNDPROC) == reinterpret_cast<LONG_PTR>(&FlatDialogProc))
        SetWindowLongPtrA(dialog, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(it->second.previous));
    dialogs_.erase(it);
}

LRESULT CFlatControlsManager::FlatControlProc(HWND hwnd, UINT m, WPARAM w, LPARAM l) {
    CFlatControl* c = Instance().control(hwnd);
    // A window that has left the map falls to the default procedure.
    return c ? c->WindowProc(m, w, l) : DefWindowProcA(hwnd, m, w, l);
}

LRESULT CFlatControlsManager::FlatDialogProc(HWND hwnd, UINT m, WPARAM w, LPARAM l) {
    CFlatControlsManager& mgr = Instance();
    auto it = mgr.dialogs_.find(hwnd);
    if (it == mgr.dialogs_.end()) return DefWindowProcA(hwnd, m, w, l);
    WNDPROC previous = it->second.previous;
    auto callPrevious = [&] { return previous ? CallWindowProcA(previous, hwnd, m, w, l) : DefWindowProcA(hwnd, m, w, l); };
    // The previous procedure handles destruction before the record is dropped.
    if (m == WM_NCDESTROY) {
        callPrevious();
        mgr.UnsubclassDialog(hwnd);
        return 0;
    }
    // A child created later is subclassed through its parent notification, whose lParam holds the
    // child.
    if (m == WM_PARENTNOTIFY && LOWORD(w) == WM_CREATE) mgr.Subclass(static_cast<HWND>(l), nullptr);
    return callPrevious();
}

void CFlatControlsManager::FlatTimerProc(HWND, UINT, UINT_PTR, DWORD) { Instance().OnTimer(); }

void CFlatControlsManager::OnTimer() {
    // Nothing moves while there are no handlers or while the mouse is captured.
    if (controls_.empty() || GetCapture()) return;
    POINT cursor{};
    GetCursorPos(&cursor);
    HWND under = WindowFromPoint(cursor);
    CFlatControl* c = control(under);
    // A window without a handler counts as its parent's, one level up only.
    if (!c && under) c = control(GetParent(under));
    CFlatControl* hot = control(hot_);
    if (c) {
        // Over the same control with the same item nothing changes.
        if (!c->IsNewHot(cursor)) return;
        if (hot) {
            hot->state &= static_cast<WORD>(~CFlatControl::Hot);
            hot->Redraw();
        }
        c->state |= CFlatControl::Hot;
        c->Redraw();
        hot_ = c->hwnd;
        return;
    }
    // Over no handled window the hot control loses Hot and none takes it.
    if (hot) {
        hot->state &= static_cast<WORD>(~CFlatControl::Hot);
        hot->Redraw();
    }
    hot_ = 0;
}
