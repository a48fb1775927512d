// Tab controls ("SysTabControl32"): a row of tabs 20 pixels high, each as
// wide as its title (at least 40 pixels, starting 2 pixels in), above the
// display area. A user's click on a tab, Left or Right on the focused
// control, or Ctrl+Tab / Ctrl+Page Down (with Shift or Page Up: back) in
// its dialog sends TCN_SELCHANGING (a nonzero answer keeps the old tab),
// then TCN_SELCHANGE; TCM_SETCURSEL changes quietly.
#pragma once

#include "platform/framework/controls.h"

constexpr DWORD TCS_BUTTONS = 0x100;
constexpr DWORD TCS_MULTILINE = 0x200;
constexpr UINT TCM_FIRST = 0x1300;
constexpr UINT TCM_GETITEMCOUNT = TCM_FIRST + 4;
constexpr UINT TCM_GETITEMA = TCM_FIRST + 5;
constexpr UINT TCM_INSERTITEMA = TCM_FIRST + 7;
constexpr UINT TCM_DELETEITEM = TCM_FIRST + 8;
constexpr UINT TCM_DELETEALLITEMS = TCM_FIRST + 9;
constexpr UINT TCM_GETITEMRECT = TCM_FIRST + 10;
constexpr UINT TCM_GETCURSEL = TCM_FIRST + 11;
constexpr UINT TCM_SETCURSEL = TCM_FIRST + 12;
constexpr UINT TCM_ADJUSTRECT = TCM_FIRST + 40;
constexpr UINT TCIF_TEXT = 0x1;
constexpr UINT TCIF_PARAM = 0x8;
constexpr UINT TCN_SELCHANGE = static_cast<UINT>(-551);
constexpr UINT TCN_SELCHANGING = static_cast<UINT>(-552);

struct TCITEMA {
    UINT mask;
    DWORD dwState;
    DWORD dwStateMask;
    LPSTR pszText;
    int cchTextMax;
    int iImage;
    LPARAM lParam;
};

namespace framework::ui {
void clickTab(HWND tab, int index);
}  // namespace framework::ui
