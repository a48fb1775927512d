// The mouse for tests: one cursor position per process (screen
// coordinates), mouse capture, the window under a point, and the cursor.
// WindowFromPoint returns the topmost visible, enabled window of this
// process that holds the point, going down through children; a child whose
// WM_NCHITTEST answers HTTRANSPARENT (statics and group boxes) lets the
// point through to what lies below it.
#pragma once

#include "platform/framework/controls.h"

BOOL GetCursorPos(POINT* point);
BOOL SetCursorPos(int x, int y);
HWND WindowFromPoint(POINT point);
// WM_CAPTURECHANGED to the window losing the capture.
HWND SetCapture(HWND hwnd);
HWND GetCapture();
BOOL ReleaseCapture();
HCURSOR SetCursor(HCURSOR cursor);
HCURSOR GetCursor();
BOOL ScreenToClient(HWND hwnd, POINT* point);
BOOL ClientToScreen(HWND hwnd, POINT* point);

namespace framework::ui {
// Moves the cursor: WM_SETCURSOR to the window under it, then WM_MOUSEMOVE
// (client coordinates) to the capturing window or that window. Returns the
// window that got the move.
HWND moveMouse(int x, int y);
}  // namespace framework::ui
