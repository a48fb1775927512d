// A drawing helper of the control centre's windows.
#pragma once

#include "platform/framework/paint.h"
#include "platform/window/window.h"

namespace ccapp {

// Invalidates a window, erases and paints it at once.
inline void redrawNow(HWND hwnd) { RedrawWindow(hwnd, nullptr, 0, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW); }

}  // namespace ccapp
