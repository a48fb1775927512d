/*
 * The frame builds its eight pages in OnInitDialog, keeps them in a fixed table and shows one at a
 * time through ShowPage, which creates a page's window from pageTemplate(index) the first time
 * that page is shown. Each showing of the frame opens the Welcome page. A click on OK goes to
 * returnPage, which ShowPage resets to 0 on every call. The system menu gains an About entry that
 * opens a modal box. The pages' windows are destroyed before the frame's, and the dialog object
 * deletes the page objects it owns.
 */
#include "controlcentre/app/settingsdlg.h"

#include "controlcentre/app/about_dialog.h"
#include "controlcentre/app/page_controlform.h"
#include "controlcentre/app/page_copy.h"
#include "controlcentre/app/page_fax.h"
#include "controlcentre/app/page_faxadvanced.h"
#include "controlcentre/app/page_print.h"
#include "controlcentre/app/page_scan.h"
#include "controlcentre/app/page_speedsend.h"
#include "controlcentre/app/page_welcome.h"
#include "controlcentre/app/resources.h"
#include "controlcentre/app/settings_resources.h"
#include "controlcentre/app/winextras.h"
#include "platform/framework/menu.h"
#include "platform/framework/shell.h"
#include "platform/framework/system.h"

using namespace ccapp;

CSettingsDlg::CSettingsDlg(framework::CWnd* parent) : CSkinDialog(IDD_SETTINGS_FRAME, parent) {
    // The resources must be registered before DoModal creates the window from IDD_SETTINGS_FRAME;
    // the registration itself runs once per process, so each new dialog object may call it again.
    registerSettingsResources();
}

CSettingsDlg::~CSettingsDlg() {
    // Only the first pageCount slots are filled, and the dialog owns what they hold.
    for (int i = 0; i < pageCount; ++i) delete pages[i];
}

void CSettingsDlg::AddPage(CSkinDialog* page) {
    // A page beyond the eight slots is deleted at once, so AddPage always takes ownership of the
    // object it is given.
    if (pageCount < kMaxPages) pages[pageCount++] = page;
    else delete page;
}

BOOL CSettingsDlg::OnInitDialog() {
    CSkinDialog::OnInitDialog();
    if (HMENU menu = GetSystemMenu(m_hWnd, FALSE)) {
        char text[128] = {};
        // The buffer starts zeroed, so a missing or empty About text leaves text[0] at 0 and the
        // system menu unchanged.
        LoadStringA(module, IDS_ABOUT_MENU, text, sizeof text);
        if (text[0]) {
            AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
            // IDM_ABOUT is 16, whose low four bits are clear, so it still matches after WindowProc
            // masks wParam with 0xFFF0.
            AppendMenuA(menu, MF_STRING, IDM_ABOUT, text);
        }
    }
    HANDLE icon = LoadImageA(module, MAKEINTRESOURCEA(IDI_APP), IMAGE_ICON, 16, 16, 0);
    SendMessage(WM_SETICON, ICON_SMALL, static_cast<LPARAM>(icon));
    // With no disabled picture (0), a disabled button falls back to its normal picture.
    okButton.SetBitmaps(IDB_BUTTON_NORMAL, IDB_BUTTON_PRESSED, IDB_BUTTON_FOCUSED, 0);
    // The pages in display order; their windows are made on first showing.
    AddPage(new CWelcomePage(this));
    AddPage(new CPrintPage(this));
    AddPage(new CFaxPage(this));
    AddPage(new CFaxAdvancedPage(this));
    AddPage(new CSpeedSendPage(this));
    AddPage(new CCopyPage(this));
    AddPage(new CScanPage(this));
    AddPage(new CControlFormPage(this));
    // This replaces the IDB_BACKGROUND picture set by CSkinDialog's creation step; it is
    // stretched, not tiled.
    SetBackgroundBitmap(IDB_FRAME_BACKGROUND, false);
    return TRUE;
}

void CSettingsDlg::DoDataExchange(framework::CDataExchange* dx) {
    framework::DDX_Control(dx, IDC_SETTINGS_OK, okButton);
}

void CSettingsDlg::OnOK() {}

void CSettingsDlg::ShowPage(int index) {
    if (currentPage >= 0 && currentPage < pageCount && pages[currentPage] && pages[currentPage]->m_hWnd &&
        IsWindow(pages[currentPage]->m_hWnd))
        pages[currentPage]->ShowWindow(SW_HIDE);
    // OK is hidden on Welcome and shown for every other index, including one outside the table.
    if (okButton.m_hWnd) okButton.ShowWindow(index == Welcome ? SW_HIDE : SW_SHOW);
    // Because of this reset, OK on any page leads back to page 0. Example: ShowPage(Fax) leaves
    // returnPage at 0, and a click on OK then calls ShowPage(0).
    returnPage = 0;
    // With an index outside the table, currentPage keeps pointing at the page just hidden, so the
    // next call only hides it again.
    if (index < 0 || index >= pageCount) return;
    currentPage = index;
    CSkinDialog* page = pages[index];
    if (!page) return;  // a page this build does not hold
    // If Create fails, m_hWnd stays null and the page stays hidden; the next ShowPage of this
    // index tries again.
    if (!page->m_hWnd) page->Create(pageTemplate(index), this);
    if (page->m_hWnd) page->ShowWindow(SW_SHOW);
}

void CSettingsDlg::StyleHeaderLabel(CColorLabel& label) {
    label.SetFontName("Arial").SetBold(true).SetItalic(true).SetFontSize(18).SetTextColor(RGB(100, 101, 111));
}

BOOL CSettingsDlg::DestroyWindow() {
    // The IsWindow test keeps a page from being destroyed twice when both this override and the
    // WM_DESTROY case run.
    for (int i = 0; i < pageCount; ++i)
        if (pages[i] && pages[i]->m_hWnd && IsWindow(pages[i]->m_hWnd)) pages[i]->DestroyWindow();
    return CSkinDialog::DestroyWindow();
}

LRESULT CSettingsDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_SHOWWINDOW: {
        LRESULT r = CSkinDialog::WindowProc(message, wParam, lParam);
        if (wParam) {
            SetForegroundWindow(m_hWnd);
            BringWindowToTop(m_hWnd);
            ShowPage(Welcome);
        }
        return r;
    }
    case WM_SYSCOMMAND:
        // The system uses the low four bits of wParam, so they are masked off before the id is
        // compared.
        if ((wParam & 0xFFF0) == IDM_ABOUT) {
            CAboutDlg about(this);
            about.DoModal();
            return 0;
        }
        break;
    case WM_COMMAND:
        if (LOWORD(wParam) == IDC_SETTINGS_OK && HIWORD(wParam) == BN_CLICKED) {
            ShowPage(returnPage);
            return 0;
        }
        break;
    case WM_DESTROY:
        // The modal loop's end destroys the window directly: the pages'
        // windows go first so the current page applies its edits.
        for (int i = 0; i < pageCount; ++i)
            if (pages[i] && pages[i]->m_hWnd && IsWindow(pages[i]->m_hWnd)) pages[i]->DestroyWindow();
        break;
    }
    return CSkinDialog::WindowProc(message, wParam, lParam);
}
