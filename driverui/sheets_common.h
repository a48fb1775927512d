// What every property-sheet page shares: its state, the apply and change
// notices, permission, the summary list and resource strings.
#pragma once

#include <cstddef>
#include <string>

#include "driverui/sheet_state.h"
#include "platform/framework/dialog.h"

// The state a page got at WM_INITDIALOG (its PROPSHEETPAGEW's lParam).
SheetState* pageState(HWND page);
void attachPageState(HWND page, LPARAM initParam);

// A string of the resource library (empty when missing).
std::string resourceText(UINT id);

// PSN_APPLY: the common UI's result set to success, the changed flag set.
void applyPage(SheetState* s, HWND page);
// A control changed: the sheet's changed notice.
void pageChanged(HWND page);
// PSN_SETACTIVE without permission: every control disabled (and OK, on
// the first page).
void applyPermission(SheetState* s, HWND page, bool firstPage);

// The fifteen rows of a page's summary list (two columns), from the record.
void initSummary(HWND list);
void fillSummary(HWND list, const DriverDevmode& dm);

// Whether paper id is banner paper (copies, collation, reverse order and
// duplex do not apply).
inline bool bannerPaper(int paperId) { return paperId == 261 || paperId == 262; }

// Sets a dialog answer for a notification.
INT_PTR answer(HWND page, LONG_PTR result);

// The help file: the driver directory + "\2\KT38NTUI.HLP".
std::string sheetHelpFile();
// The page's Help button: the help file at the page's context.
void sheetHelp(HWND page, DWORD context);

// A control's help: its popup context, the description shown while the
// pointer is over it, and its picture (bitmap id; 0 none).
struct ControlHelp {
    int id;
    DWORD popup;  // 0: none
    UINT description;
    UINT bitmap;
};
struct PageHelp {
    const ControlHelp* controls;
    size_t count;
};
// The pointer over a control of the table shows its description in the
// page's text field and its picture in the picture field; the control's
// context menu and F1 open its help popup.
void installControlHelp(HWND page, const PageHelp& help);
// The page's answer to WM_CONTEXTMENU (control in wParam).
bool contextHelp(HWND page, HWND control, const PageHelp& help);

// The page's answer to WM_HELP (F1): the control's popup, when it has one.
bool controlHelp(HWND page, const HELPINFO* info, const PageHelp& help);
// The message a control sends its page when the pointer comes over it (wParam: its id).
constexpr UINT WM_KT38_POINTER_OVER = WM_APP + 0x38;
void showDescription(HWND page, int id, const PageHelp& help);
