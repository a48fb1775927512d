#pragma once

#include "controlcentre/app/skindialog.h"

class CSettingsDlg;

class CControlFormPage : public CSkinDialog {
public:
    enum { IDD = 537 };
    explicit CControlFormPage(CSettingsDlg* dlg);

protected:
    CSettingsDlg* settings_;
};
