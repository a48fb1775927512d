// The settings dialog's frame: a skin dialog with its OK button.
#pragma once

#include "controlcentre/app/skinbutton.h"
#include "controlcentre/app/skindialog.h"

class CSettingsDlg : public CSkinDialog {
public:
    explicit CSettingsDlg(framework::CWnd* parent = nullptr);
    BOOL OnInitDialog() override;
    // Enter does not close the frame; the OK button does.
    void OnOK() override;

    CSkinButton okButton;
};
