// Property sheets: a frame dialog with OK, Cancel, Apply (unless
// PSH_NOAPPLYNOW) and Help (PSH_HASHELP) buttons, whose pages are child
// dialogs made when first shown (WM_INITDIALOG with the page record as
// lParam, then PSN_SETACTIVE, then WM_SHOWWINDOW). Pages are switched with
// PSM_SETCURSEL (PSN_KILLACTIVE to the old page may refuse). OK sends
// PSN_KILLACTIVE to the current page and PSN_APPLY to every page made (an
// answer of PSNRET_INVALID keeps the sheet open) and returns 1; Cancel, the
// close box and Esc send PSN_QUERYCANCEL to the current page (TRUE keeps it
// open), then PSN_RESET to every page made, and return 0. Help sends
// PSN_HELP to the current page. WM_QUIT ends the sheet (0) and is posted
// again. Pages answer through DWLP_MSGRESULT. A tab control (id kTabId)
// above the pages shows each page's title (PSP_USETITLE's text or string,
// else the page template's caption); choosing a tab by click or keyboard
// switches pages as PSM_SETCURSEL does. The sheet runs the modal loop of
// framework/dialog.h, so the test script drives it (caption = the sheet's).
#pragma once

#include <string>
#include <vector>

#include "platform/framework/dialog.h"

using HPROPSHEETPAGE = uint32_t;

constexpr DWORD PSP_DEFAULT = 0x0;
constexpr DWORD PSP_DLGINDIRECT = 0x1;
constexpr DWORD PSP_USETITLE = 0x8;
constexpr DWORD PSP_HASHELP = 0x20;
constexpr DWORD PSH_PROPTITLE = 0x1;
constexpr DWORD PSH_USEICONID = 0x4;
constexpr DWORD PSH_PROPSHEETPAGE = 0x8;
constexpr DWORD PSH_NOAPPLYNOW = 0x80;
constexpr DWORD PSH_HASHELP = 0x200;
constexpr DWORD PSH_MODELESS = 0x400;

constexpr UINT PSN_FIRST = static_cast<UINT>(-200);
constexpr UINT PSN_SETACTIVE = PSN_FIRST - 0;
constexpr UINT PSN_KILLACTIVE = PSN_FIRST - 1;
constexpr UINT PSN_APPLY = PSN_FIRST - 2;
constexpr UINT PSN_RESET = PSN_FIRST - 3;
constexpr UINT PSN_HELP = PSN_FIRST - 5;
constexpr UINT PSN_QUERYCANCEL = PSN_FIRST - 9;
constexpr LRESULT PSNRET_NOERROR = 0;
constexpr LRESULT PSNRET_INVALID = 1;
constexpr LRESULT PSNRET_INVALID_NOCHANGEPAGE = 2;

constexpr UINT PSM_SETCURSEL = WM_USER + 101;
constexpr UINT PSM_CHANGED = WM_USER + 104;
constexpr UINT PSM_UNCHANGED = WM_USER + 109;
constexpr UINT PSM_PRESSBUTTON = WM_USER + 111;
constexpr UINT PSM_GETCURRENTPAGEHWND = WM_USER + 118;
constexpr WPARAM PSBTN_OK = 3;
constexpr WPARAM PSBTN_APPLYNOW = 4;
constexpr WPARAM PSBTN_CANCEL = 5;
constexpr WPARAM PSBTN_HELP = 6;
constexpr int IDAPPLY = 0x3021;

struct PSHNOTIFY {
    NMHDR hdr;
    LPARAM lParam;
};

struct PROPSHEETPAGEA {
    DWORD dwSize;
    DWORD dwFlags;
    HINSTANCE hInstance;
    LPCSTR pszTemplate;  // MAKEINTRESOURCEA(id), or with PSP_DLGINDIRECT a framework::DialogTemplate*
    HICON hIcon;
    LPCSTR pszTitle;  // text, or MAKEINTRESOURCEA(string id) (framework/resources.h)
    DLGPROC pfnDlgProc;
    LPARAM lParam;
};

struct PROPSHEETHEADERA {
    DWORD dwSize;
    DWORD dwFlags;
    HWND hwndParent;
    HINSTANCE hInstance;
    LPCSTR pszIcon;
    LPCSTR pszCaption;
    UINT nPages;
    UINT nStartPage;
    const PROPSHEETPAGEA* ppsp;
};

// Modal: 1 after OK, 0 after Cancel or WM_QUIT, -1 when the sheet cannot be made.
INT_PTR PropertySheetA(const PROPSHEETHEADERA* header);

namespace framework {

// The sheet's frame of a page (its parent), or 0.
HWND sheetOfPage(HWND page);

// A sheet described without the platform's records: each page's template,
// procedure and the lParam its WM_INITDIALOG gets.
struct SheetPage {
    HINSTANCE module = 0;
    const DialogTemplate* dialog = nullptr;
    DLGPROC proc = nullptr;
    LPARAM initParam = 0;
    std::string title;  // empty: the template's caption
};
// The sheet's tab control.
constexpr int kTabId = 0x3020;
// A page title given as text or MAKEINTRESOURCEA(string id) of the module.
std::string pageTitleText(HINSTANCE module, LPCSTR title);
struct SheetSpec {
    HWND owner = 0;
    HINSTANCE module = 0;
    std::string caption;
    bool applyButton = true;
    bool helpButton = false;
    UINT startPage = 0;
    std::vector<SheetPage> pages;
};
INT_PTR runPropertySheet(const SheetSpec& spec);

}  // namespace framework
