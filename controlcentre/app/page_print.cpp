/*
 * Runs the Print page. DoDataExchange binds the heading and the two owner-drawn buttons, and
 * OnInitDialog skins the buttons and styles the heading through the settings dialog. WindowProc
 * turns clicks on the buttons into starting the control program or opening the printer's
 * properties.
 */
#include "controlcentre/app/page_print.h"

#include "controlcentre/app/resources.h"
#include "controlcentre/app/settings_resources.h"
#include "controlcentre/app/settingsdlg.h"
#include "controlcentre/services/mfpservices.h"

namespace {
constexpr int kControlButton = 2121;
constexpr int kPropertiesButton = 2122;
}  // namespace

CPrintPage::CPrintPage(CSettingsDlg* dlg) : CSkinDialog(ccapp::IDD_PRINT_PAGE, dlg), dlg_(dlg) {}

void CPrintPage::DoDataExchange(framework::CDataExchange* dx) {
    framework::DDX_Control(dx, ccapp::IDC_PAGE_HEADING, heading);
    framework::DDX_Control(dx, kControlButton, controlButton);
    framework::DDX_Control(dx, kPropertiesButton, propertiesButton);
}

BOOL CPrintPage::OnInitDialog() {
    CSkinDialog::OnInitDialog();
    for (CSkinButton* b : {&controlButton, &propertiesButton})
        b->SetBitmaps(ccapp::IDB_BUTTON_NORMAL, ccapp::IDB_BUTTON_PRESSED, ccapp::IDB_BUTTON_FOCUSED, 0);
    dlg_->StyleHeaderLabel(heading);
    // The properties button is greyed out when the service reports no printer for the same
    // argument that OnProperties passes on.
    if (!CMFPServices::IsPrinterInstalled("")) propertiesButton.EnableWindow(FALSE);
    return TRUE;
}

void CPrintPage::OnControlProgram() { CMFPServices::StartControlProgram(); }

void CPrintPage::OnProperties() { theServices.ShowPrinterProperties(""); }

LRESULT CPrintPage::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // Clicks on the two buttons are answered here and return 0 without reaching CSkinDialog; every
    // other message goes on to it.
    if (message == WM_COMMAND && HIWORD(wParam) == BN_CLICKED) {
        if (LOWORD(wParam) == kControlButton) {
            OnControlProgram();
            return 0;
        }
        if (LOWORD(wParam) == kPropertiesButton) {
            OnProperties();
            return 0;
        }
    }
    return CSkinDialog::WindowProc(message, wParam, lParam);
}
