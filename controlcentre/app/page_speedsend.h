#pragma once

#include "controlcentre/app/skindialog.h"

class CSettingsDlg;

class CSpeedSendPage : public CSkinDialog {
public:
    enum { IDD = 547 };
    explicit CSpeedSendPage(CSettingsDlg* dlg);

protected:
    CSettingsDlg* settings_;
};
