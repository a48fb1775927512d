// The caption bar of a drawn top-level window (WS_CAPTION): its text in
// bold, and with WS_SYSMENU the close box at the bar's right end. A text
// longer than its place is drawn ending in "...".
#pragma once

#include <string>

#include "platform/window/window.h"

namespace framework {

// The width a window of `style` needs to show its caption `caption` whole.
int captionWidthFor(const std::string& caption, DWORD style);
// Whether top-level window h's caption did not fit its bar the last time
// the window was drawn.
bool captionCutOff(HWND h);

}  // namespace framework
