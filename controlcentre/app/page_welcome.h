// The settings dialog's first page: six picture buttons choosing a page (or
// closing the dialog), each explaining itself in the help label on hover.
#pragma once

#include "controlcentre/app/colorlabel.h"
#include "controlcentre/app/skinbutton.h"
#include "controlcentre/app/skindialog.h"

class CSettingsDlg;

class CWelcomePage : public CSkinDialog {
public:
    explicit CWelcomePage(CSettingsDlg* dlg);
    BOOL OnInitDialog() override;
    void DoDataExchange(framework::CDataExchange* dx) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    // Enter on the page does not close anything.
    void OnOK() override {}
    void OnCancel() override {}

    CColorLabel helpLabel;
    CSkinButton buttons[6];  // controls 2123 to 2128

private:
    CSettingsDlg* dlg_;
};
