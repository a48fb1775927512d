// Pop-up help for the pages' controls: F1 (WM_HELP) shows the control's
// topic, the right button (WM_CONTEXTMENU) offers what's-this help.
#pragma once

#include "platform/base/wintypes.h"

namespace sw {

// What WM_HELP carries in lParam.
struct HelpInfo {
    UINT cbSize;
    int iContextType;
    int iCtrlId;
    HANDLE hItemHandle;
    ULONG_PTR dwContextId;
    LONG mouseX;
    LONG mouseY;
};
static_assert(sizeof(HelpInfo) == 32);

enum class HelpPage { Status, Cartridge, Options };

// The page's answer to WM_HELP and WM_CONTEXTMENU: true when handled.
bool onPageHelp(HelpPage page, UINT message, WPARAM wParam, LPARAM lParam);

}  // namespace sw
