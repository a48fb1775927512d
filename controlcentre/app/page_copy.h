#pragma once

#include "controlcentre/app/skindialog.h"

class CSettingsDlg;

class CCopyPage : public CSkinDialog {
public:
    enum { IDD = 535 };
    explicit CCopyPage(CSettingsDlg* dlg);

protected:
    CSettingsDlg* settings_;
};
