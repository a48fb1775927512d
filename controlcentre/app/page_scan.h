#pragma once

#include "controlcentre/app/skindialog.h"

class CSettingsDlg;

class CScanPage : public CSkinDialog {
public:
    enum { IDD = 536 };
    explicit CScanPage(CSettingsDlg* dlg);

protected:
    CSettingsDlg* settings_;
};
