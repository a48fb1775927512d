// The smaller common controls: toolbars (buttons laid out left to right,
// 23 x 22 pixels, separators 8 wide), IP-address fields, hot-key fields,
// month calendars, extended combo boxes (a "ComboBox" child doing the work)
// and rich edits (plain edits here). Header items of a header control not
// owned by a list view are in listview.h's HDM_ messages.
#pragma once

#include "platform/framework/dialog.h"
#include "platform/framework/listview.h"

// Toolbars ("ToolbarWindow32").
constexpr DWORD TBSTYLE_BUTTON = 0x0;
constexpr DWORD TBSTYLE_SEP = 0x1;
constexpr DWORD TBSTYLE_CHECK = 0x2;
constexpr DWORD TBSTYLE_TOOLTIPS = 0x100;
constexpr DWORD TBSTYLE_FLAT = 0x800;
constexpr BYTE TBSTATE_CHECKED = 0x1;
constexpr BYTE TBSTATE_PRESSED = 0x2;
constexpr BYTE TBSTATE_ENABLED = 0x4;
constexpr BYTE TBSTATE_HIDDEN = 0x8;
constexpr UINT TB_ENABLEBUTTON = WM_USER + 1;
constexpr UINT TB_CHECKBUTTON = WM_USER + 2;
constexpr UINT TB_ISBUTTONENABLED = WM_USER + 9;
constexpr UINT TB_ISBUTTONCHECKED = WM_USER + 10;
constexpr UINT TB_SETSTATE = WM_USER + 17;
constexpr UINT TB_GETSTATE = WM_USER + 18;
constexpr UINT TB_ADDBUTTONSA = WM_USER + 20;
constexpr UINT TB_INSERTBUTTONA = WM_USER + 21;
constexpr UINT TB_DELETEBUTTON = WM_USER + 22;
constexpr UINT TB_GETBUTTON = WM_USER + 23;
constexpr UINT TB_BUTTONCOUNT = WM_USER + 24;
constexpr UINT TB_COMMANDTOINDEX = WM_USER + 25;
constexpr UINT TB_GETITEMRECT = WM_USER + 29;
constexpr UINT TB_BUTTONSTRUCTSIZE = WM_USER + 30;
constexpr UINT TB_SETBUTTONSIZE = WM_USER + 31;
struct TBBUTTON {
    int iBitmap;
    int idCommand;
    BYTE fsState;
    BYTE fsStyle;
    BYTE bReserved[6];
    DWORD_PTR dwData;
    INT_PTR iString;
};

// IP-address fields ("SysIPAddress32"): the address as one DWORD, first field highest.
constexpr UINT IPM_CLEARADDRESS = WM_USER + 100;
constexpr UINT IPM_SETADDRESS = WM_USER + 101;
constexpr UINT IPM_GETADDRESS = WM_USER + 102;  // the number of fields filled in
constexpr UINT IPM_ISBLANK = WM_USER + 105;
inline constexpr LPARAM MAKEIPADDRESS(BYTE a, BYTE b, BYTE c, BYTE d) {
    return static_cast<LPARAM>((static_cast<DWORD>(a) << 24) | (static_cast<DWORD>(b) << 16) | (static_cast<DWORD>(c) << 8) | d);
}

// Hot-key fields ("msctls_hotkey32"): virtual key in the low byte, modifiers in the next.
constexpr UINT HKM_SETHOTKEY = WM_USER + 1;
constexpr UINT HKM_GETHOTKEY = WM_USER + 2;

// Month calendars ("SysMonthCal32").
constexpr UINT MCM_FIRST = 0x1000;
constexpr UINT MCM_GETCURSEL = MCM_FIRST + 1;
constexpr UINT MCM_SETCURSEL = MCM_FIRST + 2;

// Extended combo boxes ("ComboBoxEx32"): CB_ messages go to the combo box child.
constexpr UINT CBEM_INSERTITEMA = WM_USER + 1;
constexpr UINT CBEM_GETCOMBOCONTROL = WM_USER + 6;
constexpr UINT CBEM_GETEDITCONTROL = WM_USER + 7;
constexpr UINT CBEIF_TEXT = 0x1;
constexpr UINT CBEIF_LPARAM = 0x20;
struct COMBOBOXEXITEMA {
    UINT mask;
    INT_PTR iItem;
    LPSTR pszText;
    int cchTextMax;
    int iImage;
    int iSelectedImage;
    int iOverlay;
    int iIndent;
    LPARAM lParam;
};

// Header controls ("SysHeader32") with their own items.
constexpr DWORD HDS_BUTTONS = 0x2;
constexpr UINT HDM_INSERTITEMA = 0x1201;
constexpr UINT HDM_GETITEMRECT = 0x1207;
constexpr UINT HDI_WIDTH = 0x1;
constexpr UINT HDI_TEXT = 0x2;
struct HDITEMA {
    UINT mask;
    int cxy;
    LPSTR pszText;
    uint32_t hbm;
    int cchTextMax;
    int fmt;
    LPARAM lParam;
    int iImage;
    int iOrder;
};

namespace framework::ui {
// A user's click on an enabled toolbar button: WM_COMMAND (id, BN_CLICKED, toolbar) to the parent.
void clickToolbarButton(HWND toolbar, int command);
}  // namespace framework::ui
