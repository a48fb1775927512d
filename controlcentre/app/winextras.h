// Window-manager numbers the control centre uses that the platform headers
// do not name yet.
#pragma once

#include "platform/framework/paint.h"
#include "platform/window/window.h"

namespace ccapp {

constexpr UINT kWmSysColorChange = 0x0015;
constexpr UINT kWmSetIcon = 0x0080;
constexpr WPARAM kIconSmall = 0;
constexpr UINT kSwpNoRedraw = 0x0008;

// Puts a window on top of its siblings' z-order.
inline BOOL BringWindowToTop(HWND hwnd) {
    return SetWindowPos(hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

// Invalidates a window, erases and paints it at once.
inline void redrawNow(HWND hwnd) { RedrawWindow(hwnd, nullptr, 0, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW); }

}  // namespace ccapp
