// Cursor, capture and hit testing.
#include "platform/framework/mouse.h"

#include <mutex>
#include <vector>

namespace {

// One mutex guards the cursor position, the capture and the cursor shape. SetCapture and
// ReleaseCapture release it before sending WM_CAPTURECHANGED, so a handler that calls GetCapture
// does not block on the non-recursive lock.
std::mutex g_mutex;
POINT g_cursor{0, 0};
HWND g_capture = 0;
HCURSOR g_shape = 0;

// The rectangle is half-open. A window at {0,0,100,50} holds (99,49) but not (100,10). A failed
// GetWindowRect counts as a miss.
bool contains(HWND h, POINT p) {
    RECT r{};
    return GetWindowRect(h, &r) && p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}

bool usable(HWND h) {
    DWORD style = static_cast<DWORD>(GetWindowLongA(h, GWL_STYLE));
    return (style & WS_VISIBLE) && !(style & WS_DISABLED);
}

// EnumWindows callback that keeps only this process's windows. It returns TRUE so that enumeration
// runs to the end.
BOOL collect(HWND h, LPARAM l) {
    DWORD pid = 0;
    GetWindowThreadProcessId(h, &pid);
    if (pid == GetCurrentProcessId()) reinterpret_cast<std::vector<HWND>*>(l)->push_back(h);
    return TRUE;
}

// Siblings are walked from the last in the GW_HWNDNEXT chain back to the first. The search
// descends into the first visible, enabled child that holds the point. When no child qualifies,
// the parent itself is the answer.
HWND childAt(HWND parent, POINT p) {
    std::vector<HWND> children;
    for (HWND c = GetWindow(parent, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) children.push_back(c);
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
        HWND c = *it;
        if (!usable(c) || !contains(c, p)) continue;
        // The screen point is packed as two 16-bit words, so negative coordinates wrap.
        if (SendMessageA(c, WM_NCHITTEST, 0, MAKELPARAM(static_cast<WORD>(p.x), static_cast<WORD>(p.y))) == HTTRANSPARENT)
            continue;
        return childAt(c, p);
    }
    return parent;
}

}  // namespace

BOOL GetCursorPos(POINT* point) {
    if (!point) return FALSE;
    std::lock_guard<std::mutex> lock(g_mutex);
    *point = g_cursor;
    return TRUE;
}

BOOL SetCursorPos(int x, int y) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_cursor = {x, y};
    return TRUE;
}

HWND WindowFromPoint(POINT p) {
    std::vector<HWND> tops;
    EnumWindows(collect, reinterpret_cast<LPARAM>(&tops));
    // The newest enumerated window is checked first. Top-level windows need only WS_VISIBLE; the
    // enabled test applies to children alone.
    for (auto it = tops.rbegin(); it != tops.rend(); ++it) {
        HWND h = *it;
        if (!(static_cast<DWORD>(GetWindowLongA(h, GWL_STYLE)) & WS_VISIBLE) || !contains(h, p)) continue;
        return childAt(h, p);
    }
    return 0;
}

HWND SetCapture(HWND hwnd) {
    HWND old;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        old = g_capture;
        // A handle that is not a window clears the capture, yet the previous holder is still
        // returned.
        g_capture = IsWindow(hwnd) ? hwnd : 0;
    }
    // A window that captures again gets no notice. The lParam names the new holder, or 0 when it
    // was cleared.
    if (old && old != hwnd && IsWindow(old)) SendMessageA(old, WM_CAPTURECHANGED, 0, static_cast<LPARAM>(hwnd));
    return old;
}

HWND GetCapture() {
    std::lock_guard<std::mutex> lock(g_mutex);
    // The capture of a destroyed window is dropped lazily, here on the first query.
    if (g_capture && !IsWindow(g_capture)) g_capture = 0;
    return g_capture;
}

BOOL ReleaseCapture() {
    HWND old;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        old = g_capture;
        g_capture = 0;
    }
    if (old && IsWindow(old)) SendMessageA(old, WM_CAPTURECHANGED, 0, 0);
    return TRUE;
}

HCURSOR SetCursor(HCURSOR cursor) {
    std::lock_guard<std::mutex> lock(g_mutex);
    HCURSOR old = g_shape;
    g_shape = cursor;
    return old;
}

HCURSOR GetCursor() {
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_shape;
}

// Client origin is taken as the window rectangle's origin: a window at (100,40) maps screen
// (130,60) to (30,20).
BOOL ScreenToClient(HWND hwnd, POINT* p) {
    RECT r{};
    if (!p || !GetWindowRect(hwnd, &r)) return FALSE;
    p->x -= r.left;
    p->y -= r.top;
    return TRUE;
}

BOOL ClientToScreen(HWND hwnd, POINT* p) {
    RECT r{};
    if (!p || !GetWindowRect(hwnd, &r)) return FALSE;
    p->x += r.left;
    p->y += r.top;
    return TRUE;
}

namespace framework::ui {

HWND moveMouse(int x, int y) {
    SetCursorPos(x, y);
    POINT p{x, y};
    HWND under = WindowFromPoint(p);
    HWND target = GetCapture();
    // With a capture, WM_SETCURSOR is skipped and the move goes to the capturing window even over
    // empty screen. Without one and nothing under the point, only the position changes.
    if (!target) {
        if (!under) return 0;
        SendMessageA(under, WM_SETCURSOR, static_cast<WPARAM>(under), MAKELPARAM(static_cast<WORD>(HTCLIENT), static_cast<WORD>(WM_MOUSEMOVE)));
        target = under;
    }
    POINT c = p;
    ScreenToClient(target, &c);
    SendMessageA(target, WM_MOUSEMOVE, 0, MAKELPARAM(static_cast<WORD>(c.x), static_cast<WORD>(c.y)));
    return target;
}

}  // namespace framework::ui
