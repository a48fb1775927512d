// The Print page: starts the printer's control program or opens the
// printer's document properties.
#pragma once

#include "controlcentre/app/colorlabel.h"
#include "controlcentre/app/skinbutton.h"
#include "controlcentre/app/skindialog.h"

class CSettingsDlg;

class CPrintPage : public CSkinDialog {
public:
    explicit CPrintPage(CSettingsDlg* dlg);
    BOOL OnInitDialog() override;
    void DoDataExchange(framework::CDataExchange* dx) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void OnOK() override {}
    void OnCancel() override {}
    void OnControlProgram();
    void OnProperties();

    CColorLabel heading;
    CSkinButton controlButton;
    CSkinButton propertiesButton;

private:
    CSettingsDlg* dlg_;
};
