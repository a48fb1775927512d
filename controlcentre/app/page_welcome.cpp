/*
 * Builds the settings dialog's opening page: six skinned buttons (controls 2123 to 2128) and a
 * help label (2201), bound in DoDataExchange. OnInitDialog gives each button its three pictures
 * and its help text from the kRoles row of the same index, and hands it the label's window. A
 * one-shot half-second timer then writes the welcome text into the label. A click on one of the
 * six buttons is looked up in kRoles and either shows that page of the settings dialog or closes
 * the dialog.
 */
#include "controlcentre/app/page_welcome.h"

#include "controlcentre/app/settings_resources.h"
#include "controlcentre/app/settingsdlg.h"
#include "platform/framework/shell.h"

namespace {
// Ids of the six buttons run on from this one, so a button's index in kRoles and buttons[] is its
// id minus 2123.
constexpr int kFirstButton = 2123;
constexpr int kHelpLabel = 2201;
constexpr UINT_PTR kWelcomeTimer = 1;

// Picture ids for the button's three states, the string id of its hover help, and the settings
// page the click shows.
struct ButtonRole {
    int normal, pressed, focused;
    UINT help;
    int page;  // -1: close the settings dialog
};
// Row i belongs to control 2123 + i; for example row 3 (control 2126) opens Scan and row 5 (2128)
// closes the dialog. The picture ids match the faces table registerPictures draws, row for row.
const ButtonRole kRoles[6] = {
    {513, 521, 520, 5526, CSettingsDlg::Print},  {516, 526, 527, 5525, CSettingsDlg::Fax},
    {515, 524, 525, 5524, CSettingsDlg::Copy},   {514, 530, 522, 5527, CSettingsDlg::Scan},
    {517, 528, 529, 5523, CSettingsDlg::ControlForm}, {518, 531, 523, 5522, -1},
};
}  // namespace

CWelcomePage::CWelcomePage(CSettingsDlg* dlg) : CSkinDialog(ccapp::IDD_WELCOME_PAGE, dlg), dlg_(dlg) {}

void CWelcomePage::DoDataExchange(framework::CDataExchange* dx) {
    framework::DDX_Control(dx, kHelpLabel, helpLabel);
    for (int i = 0; i < 6; ++i) framework::DDX_Control(dx, kFirstButton + i, buttons[i]);
}

BOOL CWelcomePage::OnInitDialog() {
    CSkinDialog::OnInitDialog();
    for (int i = 0; i < 6; ++i) {
        buttons[i].SetBitmaps(kRoles[i].normal, kRoles[i].pressed, kRoles[i].focused, 0);
        buttons[i].helpText = framework::loadString(module, kRoles[i].help);
        // The button gets the label's window handle so it can put its own helpText there.
        buttons[i].helpLabel = helpLabel.m_hWnd;
    }
    SetBackgroundBitmap(ccapp::IDB_WELCOME_BACKGROUND, false);
    colourStatics = 0;
    helpLabel.SetFontName("Arial").SetFontSize(14).SetTextColor(RGB(255, 255, 255)).SetBackground(RGB(0, 0, 0));
    // The label starts blank; the welcome text arrives only when the timer fires.
    helpLabel.SetWindowText("");
    // Fires after 500 ms; the WM_TIMER branch kills it, so it runs only once.
    SetTimer(m_hWnd, kWelcomeTimer, 500, nullptr);
    return TRUE;
}

LRESULT CWelcomePage::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_TIMER && wParam == kWelcomeTimer) {
        helpLabel.SetWindowText(framework::loadString(module, ccapp::IDS_WELCOME));
        KillTimer(m_hWnd, kWelcomeTimer);
    } else if (message == WM_COMMAND && HIWORD(wParam) == BN_CLICKED) {
        int id = LOWORD(wParam);
        // Clicks on any other control fall through to the base class.
        if (id >= kFirstButton && id < kFirstButton + 6) {
            int page = kRoles[id - kFirstButton].page;
            // A page of -1 closes the dialog; returning 0 keeps the click from reaching the base
            // class.
            if (page < 0) dlg_->SendMessage(WM_CLOSE);
            else dlg_->ShowPage(page);
            return 0;
        }
    }
    return CSkinDialog::WindowProc(message, wParam, lParam);
}
