// Property sheets: lazy pages, switching, OK / Cancel / Apply / Help
// notifications and their answers.
#include <gtest/gtest.h>

#include "platform/framework/picture.h"
#include "platform/framework/propsheet.h"
#include "platform/framework/tab.h"
#include "tests/platform/framework/fixture.h"

using namespace fwtest;
using framework::Modal;

namespace {

// Module handle under which SetUp registers the page templates 101 and 102; the pages and the
// sheet header both name it, so the sheet can find each page's template.
constexpr HINSTANCE kModule = 0x5200;
// Answers pageProc gives to PSN_KILLACTIVE, PSN_APPLY and PSN_QUERYCANCEL. SetUp sets all three to
// 0, and tests set one just before the action it should steer and clear it after, so later steps
// get the default answer.
LRESULT g_keepOnKill = 0, g_applyAnswer = 0, g_queryCancel = 0;

// The sheet is the page's parent; PSM_CHANGED from a page is what the first test checks turns the
// Apply button on.
void PropSheet_Changed(HWND page) { SendMessageA(GetParent(page), PSM_CHANGED, static_cast<WPARAM>(page), 0); }

// Reads back the PROPSHEETPAGEA pointer that WM_INITDIALOG stored and names the page by its
// lParam, so SetUp's pages log as 10, 11 and 12; before that pointer is stored the slot is empty
// and the name is "?".
std::string pageName(HWND h) {
    auto* p = reinterpret_cast<const PROPSHEETPAGEA*>(GetWindowLongPtrA(h, DWLP_USER));
    return p ? std::to_string(p->lParam) : "?";
}

// Logs each page event as "<name> <event>" so tests can compare the exact order in which the sheet
// creates, shows, notifies and destroys pages.
INT_PTR pageProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    switch (m) {
    case WM_INITDIALOG:
        // Here l is the page's PROPSHEETPAGEA; keeping it lets pageName name the page for every
        // later message, including WM_DESTROY.
        SetWindowLongPtrA(h, DWLP_USER, l);
        log().push_back(pageName(h) + " init");
        return TRUE;
    case WM_SHOWWINDOW: log().push_back(pageName(h) + (w ? " show" : " hide")); return FALSE;
    case WM_DESTROY: log().push_back(pageName(h) + " destroy"); return FALSE;
    case WM_NOTIFY: {
        auto* n = reinterpret_cast<PSHNOTIFY*>(l);
        LRESULT answer = 0;
        switch (n->hdr.code) {
        case PSN_SETACTIVE: log().push_back(pageName(h) + " setactive"); break;
        case PSN_KILLACTIVE: log().push_back(pageName(h) + " killactive"); answer = g_keepOnKill; break;
        case PSN_APPLY: log().push_back(pageName(h) + " apply"); answer = g_applyAnswer; break;
        case PSN_RESET: log().push_back(pageName(h) + " reset"); break;
        case PSN_HELP: log().push_back(pageName(h) + " help"); break;
        case PSN_QUERYCANCEL: log().push_back(pageName(h) + " querycancel"); answer = g_queryCancel; break;
        // Codes not listed fall through unanswered, leaving the sheet's default in place.
        default: return FALSE;
        }
        // A dialog procedure answers a notification through DWLP_MSGRESULT and returns TRUE so
        // that value is used; for example g_keepOnKill = TRUE here makes PSN_KILLACTIVE refuse to
        // let the page go.
        SetWindowLongPtrA(h, DWLP_MSGRESULT, answer);
        return TRUE;
    }
    case WM_COMMAND:
        // Only a change in the edit with id 300 marks the page changed; SetUp gives every page
        // that edit.
        if (LOWORD(w) == 300 && HIWORD(w) == EN_CHANGE) PropSheet_Changed(h);
        return TRUE;
    default: return FALSE;
    }
}

class Sheets : public Framework {
protected:
    void SetUp() override {
        Framework::SetUp();
        // The answers are globals, so they are reset here or a value left by one test would steer
        // the next.
        g_keepOnKill = g_applyAnswer = g_queryCancel = 0;
        framework::DialogTemplate t;
        t.cx = 150;
        t.cy = 100;
        t.items = {{"Edit", "", 300, WS_TABSTOP, 0, 5, 5, 50, 12}};
        framework::registerDialog(kModule, 101, t);
        framework::registerDialog(kModule, 102, t);
        // Page index 1 uses template 102 and the others 101; lParam 10 + i gives the log names,
        // and PSP_HASHELP gives each page a Help button.
        for (int i = 0; i < 3; ++i)
            pages[i] = {sizeof(PROPSHEETPAGEA), PSP_USETITLE | PSP_HASHELP, kModule, MAKEINTRESOURCEA(i == 1 ? 102 : 101), 0,
                        "Page", pageProc, 10 + i};
        // PSH_PROPTITLE turns the caption into "K3820 Properties", the caption every test's script
        // waits for; three pages, starting at index 0.
        header = {sizeof header, PSH_PROPSHEETPAGE | PSH_HASHELP | PSH_PROPTITLE, 0, kModule, nullptr, "K3820", 3, 0, pages};
    }
    PROPSHEETPAGEA pages[3];
    PROPSHEETHEADERA header;
};

// Page 11 is never shown, so it is never initialised, applied or destroyed; OK first asks the
// current page to let go, then applies every page that was made, in page order.
TEST_F(Sheets, PagesAreMadeWhenFirstShownAndAppliedOnOk) {
    framework::script().onDialogCaption("K3820 Properties", [](Modal& m) {
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(m.window, IDAPPLY)));
        // Switching asks page 10 to let go, creates page 12 on first show, hides 10, then
        // activates and shows 12.
        EXPECT_EQ(SendMessageA(m.window, PSM_SETCURSEL, 2, 0), TRUE);
        HWND page = static_cast<HWND>(SendMessageA(m.window, PSM_GETCURRENTPAGEHWND, 0, 0));
        framework::ui::type(GetDlgItem(page, 300), "x");
        EXPECT_TRUE(IsWindowEnabled(GetDlgItem(m.window, IDAPPLY)));
        framework::ui::click(GetDlgItem(m.window, IDHELP));
        framework::ui::click(GetDlgItem(m.window, IDOK));
    });
    // The expected list shows OK's second killactive-free path: one killactive from leaving page
    // 12, then apply to 10 and 12 before both are destroyed.
    EXPECT_EQ(PropertySheetA(&header), 1);
    std::vector<std::string> want{"10 init", "10 setactive", "10 show", "10 killactive", "12 init", "10 hide",
                                  "12 setactive", "12 show", "12 help", "12 killactive", "10 apply", "12 apply",
                                  "10 destroy", "12 destroy"};
    EXPECT_EQ(log(), want);
}

// A refused PSN_KILLACTIVE keeps the page and makes PSM_SETCURSEL return FALSE;
// PSNRET_INVALID_NOCHANGEPAGE keeps the sheet open after OK; a TRUE answer to PSN_QUERYCANCEL
// keeps it open after Escape.
TEST_F(Sheets, PagesMayRefuseToLeaveToApplyOrToCancel) {
    framework::script().onDialogCaption("K3820 Properties", [](Modal& m) {
        g_keepOnKill = TRUE;
        EXPECT_EQ(SendMessageA(m.window, PSM_SETCURSEL, 1, 0), FALSE);
        g_keepOnKill = FALSE;
        g_applyAnswer = PSNRET_INVALID_NOCHANGEPAGE;
        framework::ui::click(GetDlgItem(m.window, IDOK));
        g_applyAnswer = 0;
        g_queryCancel = TRUE;
        framework::ui::pressKey(m.window, VK_ESCAPE);
        g_queryCancel = FALSE;
        // WM_CLOSE asks once more, gets FALSE, and cancels: page 10 is reset and destroyed and the
        // sheet returns 0.
        SendMessageA(m.window, WM_CLOSE, 0, 0);
    });
    EXPECT_EQ(PropertySheetA(&header), 0);
    std::vector<std::string> want{"10 init", "10 setactive", "10 show", "10 killactive", "10 killactive", "10 apply",
                                  "10 querycancel", "10 querycancel", "10 reset", "10 destroy"};
    EXPECT_EQ(log(), want);
}

TEST_F(Sheets, QuitEndsTheSheetAndIsPostedAgain) {
    framework::script().onDialogCaption("K3820 Properties", [](Modal& m) {
        // The sheet must survive a posted WM_DESTROY and still end only on WM_QUIT.
        PostMessageA(m.window, WM_DESTROY, 0, 0);  // a stray posted destroy breaks nothing
        PostQuitMessage(0);
    });
    EXPECT_EQ(PropertySheetA(&header), 0);
    MSG msg;
    // The sheet ends its loop on WM_QUIT, returns 0 and posts the quit again so the caller's own
    // loop still sees it.
    ASSERT_TRUE(PeekMessageA(&msg, 0, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_QUIT);
    // With no pages the sheet is not shown and PropertySheetA returns -1.
    header.nPages = 0;
    EXPECT_EQ(PropertySheetA(&header), -1);
}

}  // namespace

// ---- The common property-sheet interface ----

#include "platform/framework/compstui.h"

namespace {

// Each reason sheetProc receives, as a number; the destroy entry gets "ok" or "cancel" appended.
std::vector<std::string> g_reasons;

// The page carries the PROPSHEETUI_INFO pointer in its lParam; on apply it reports result 1 back
// through the interface, which calls sheetProc with the set-result reason.
INT_PTR cpsPageProc(HWND h, UINT m, WPARAM, LPARAM l) {
    if (m == WM_INITDIALOG) {
        auto* page = reinterpret_cast<const PROPSHEETPAGEW*>(l);
        SetWindowLongPtrA(h, DWLP_USER, page->lParam);
        return TRUE;
    }
    if (m == WM_NOTIFY && reinterpret_cast<NMHDR*>(l)->code == PSN_APPLY) {
        auto* info = reinterpret_cast<PROPSHEETUI_INFO*>(GetWindowLongPtrA(h, DWLP_USER));
        info->pfnComPropSheet(info->hComPropSheet, CPSFUNC_SET_RESULT, 1, 1);
        return TRUE;
    }
    return FALSE;
}

LONG sheetProc(PROPSHEETUI_INFO* info, LPARAM l) {
    g_reasons.push_back(std::to_string(info->Reason));
    switch (info->Reason) {
    case PROPSHEETUI_REASON_INIT:
        for (int i = 0; i < 2; ++i) {
            PROPSHEETPAGEW p{40, PSP_USETITLE | PSP_HASHELP, kModule, MAKEINTRESOURCEW(101), 0, nullptr, cpsPageProc,
                             reinterpret_cast<LPARAM>(info), nullptr, nullptr};
            // A non-positive answer means the page was not added; returning -1 makes INIT fail.
            if (info->pfnComPropSheet(info->hComPropSheet, CPSFUNC_ADD_PROPSHEETPAGEW, reinterpret_cast<LPARAM>(&p), 0) <= 0)
                return -1;
        }
        return 1;
    case PROPSHEETUI_REASON_GET_INFO_HEADER: {
        auto* h = reinterpret_cast<PROPSHEETUI_INFO_HEADER*>(l);
        h->Flags = PSUIHDRF_PROPTITLE;
        h->pTitle = u"K3820";
        h->hInst = kModule;
        h->IconID = IDI_CPSUI_PRINTER;
        return 1;
    }
    case PROPSHEETUI_REASON_SET_RESULT:
        // info->Result is what CommonPropertySheetUIW hands back through its last argument, so the
        // test sees 1 after one apply.
        info->Result = static_cast<ULONG_PTR>(reinterpret_cast<SETRESULT_INFO*>(l)->Result);
        return 1;
    // A nonzero lParam means the sheet ended with OK; the suffix goes on the entry just pushed for
    // this reason.
    case PROPSHEETUI_REASON_DESTROY: g_reasons.back() += l ? "ok" : "cancel"; return 1;
    default: return -1;
    }
}

TEST_F(Sheets, CommonSheetInterfaceRunsTheReasonsAroundTheSheet) {
    g_reasons.clear();
    framework::script().onDialogCaption("K3820 Properties", [](Modal& m) { framework::ui::click(GetDlgItem(m.window, IDOK)); });
    DWORD result = 0;
    EXPECT_EQ(CommonPropertySheetUIW(0, sheetProc, 0, &result), CPSUI_OK);
    EXPECT_EQ(result, 1u);
    std::vector<std::string> want{"0", "1", "3", "2ok"};  // only the page made was applied
    EXPECT_EQ(g_reasons, want);

    g_reasons.clear();
    // The expected reasons show INIT failing: the sheet is never shown, no header is asked for,
    // and DESTROY follows with lParam 0.
    framework::failPageAddAfter(1);
    EXPECT_EQ(CommonPropertySheetUIW(0, sheetProc, 0, &result), ERR_CPSUI_GETLASTERROR);
    EXPECT_EQ(g_reasons, (std::vector<std::string>{"0", "2cancel"}));
}

}  // namespace

namespace {

// The tab of each page shows its title; a click on a tab, Left and Right on
// the focused tabs and Ctrl+Tab / Ctrl+Shift+Tab in a page switch pages with
// the same notifications as PSM_SETCURSEL, and a page that refuses to go
// keeps its tab.
TEST_F(Sheets, TabsSwitchPagesByClickAndByKeyboard) {
    // PSP_USETITLE makes the tab of page 11 show this title instead of "Page".
    pages[1].pszTitle = "Second page";
    framework::script().onDialogCaption("K3820 Properties", [](Modal& m) {
        HWND tabs = GetDlgItem(m.window, framework::kTabId);
        ASSERT_NE(tabs, 0u);
        ASSERT_EQ(SendMessageA(tabs, TCM_GETITEMCOUNT, 0, 0), 3);
        char title[64] = "";
        TCITEMA item{TCIF_TEXT, 0, 0, title, sizeof title, 0, 0};
        SendMessageA(tabs, TCM_GETITEMA, 1, reinterpret_cast<LPARAM>(&item));
        EXPECT_STREQ(title, "Second page");
        auto current = [&] { return pageName(static_cast<HWND>(SendMessageA(m.window, PSM_GETCURRENTPAGEHWND, 0, 0))); };
        log().clear();
        // A tab click produces the same sequence as PSM_SETCURSEL: the old page lets go, the new
        // one is made, the old is hidden, the new activated and shown.
        framework::ui::clickTab(tabs, 1);
        EXPECT_EQ(current(), "11");
        EXPECT_EQ(log(), (std::vector<std::string>{"10 killactive", "11 init", "10 hide", "11 setactive", "11 show"}));
        framework::ui::pressKey(tabs, VK_RIGHT);
        EXPECT_EQ(current(), "12");
        framework::ui::pressKey(tabs, VK_LEFT);
        EXPECT_EQ(current(), "11");
        HWND edit = GetDlgItem(static_cast<HWND>(SendMessageA(m.window, PSM_GETCURRENTPAGEHWND, 0, 0)), 300);
        framework::ui::pressControlKey(edit, VK_TAB);
        EXPECT_EQ(current(), "12");
        framework::ui::pressControlKey(edit, VK_TAB);  // round past the last page
        EXPECT_EQ(current(), "10");
        // The last argument adds Shift, stepping backwards and wrapping from the first page to the
        // last.
        framework::ui::pressControlKey(edit, VK_TAB, true);
        EXPECT_EQ(current(), "12");
        EXPECT_EQ(SendMessageA(tabs, TCM_GETCURSEL, 0, 0), 2);
        SendMessageA(m.window, PSM_SETCURSEL, 0, 0);  // the tab follows the page
        EXPECT_EQ(SendMessageA(tabs, TCM_GETCURSEL, 0, 0), 0);
        // With the current page refusing to go, the click leaves both the page and the selected
        // tab at index 0.
        g_keepOnKill = TRUE;
        framework::ui::clickTab(tabs, 2);
        EXPECT_EQ(current(), "10");
        EXPECT_EQ(SendMessageA(tabs, TCM_GETCURSEL, 0, 0), 0);
        g_keepOnKill = FALSE;
        // The tabs are drawn with their titles, the pages below them, the buttons below both.
        RECT tab{}, page{}, ok{};
        GetWindowRect(tabs, &tab);
        GetWindowRect(static_cast<HWND>(SendMessageA(m.window, PSM_GETCURRENTPAGEHWND, 0, 0)), &page);
        GetWindowRect(GetDlgItem(m.window, IDOK), &ok);
        // The page lies below the tab strip, at least 20 pixels under its top, and inside the tab
        // control; the buttons lie below it.
        EXPECT_GE(page.top, tab.top + 20);
        EXPECT_LE(page.bottom, tab.bottom);
        EXPECT_GE(ok.top, tab.bottom);
        framework::drawWindow(m.window);
        EXPECT_FALSE(framework::textCutOff(tabs));
        framework::ui::click(GetDlgItem(m.window, IDCANCEL));
    });
    // Cancel ends the sheet with 0.
    EXPECT_EQ(PropertySheetA(&header), 0);
}

}  // namespace
