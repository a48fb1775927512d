#include "controlcentre/app/settingsdlg.h"

#include "controlcentre/app/resources.h"

CSettingsDlg::CSettingsDlg(framework::CWnd* parent) : CSkinDialog(ccapp::IDD_SETTINGS, parent) {}

BOOL CSettingsDlg::OnInitDialog() {
    BOOL r = CSkinDialog::OnInitDialog();
    okButton.SubclassDlgItem(IDOK, this);
    okButton.SetBitmaps(ccapp::IDB_BUTTON_NORMAL, ccapp::IDB_BUTTON_PRESSED, ccapp::IDB_BUTTON_FOCUSED, 0);
    return r;
}

void CSettingsDlg::OnOK() { EndDialog(IDOK); }
