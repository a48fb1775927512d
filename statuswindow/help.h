// Pop-up help for the pages' controls: F1 (WM_HELP) shows the control's
// topic, the right button (WM_CONTEXTMENU) offers what's-this help.
#pragma once

#include "platform/base/wintypes.h"

namespace sw {

enum class HelpPage { Status, Cartridge, Options };

// The page's answer to WM_HELP and WM_CONTEXTMENU: true when handled.
bool onPageHelp(HelpPage page, UINT message, WPARAM wParam, LPARAM lParam);

}  // namespace sw
