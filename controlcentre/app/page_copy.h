// The Copy page: the device's default copy settings, read when shown and
// applied when hidden after a change, with a picture of the copy order.
#pragma once

#include "controlcentre/app/colorlabel.h"
#include "controlcentre/app/skinbutton.h"
#include "controlcentre/app/skindialog.h"
#include "controlcentre/services/settingsrecords.h"

class CSettingsDlg;

class CCopyPage : public CSkinDialog {
public:
    enum { IDD = 535 };
    explicit CCopyPage(CSettingsDlg* dlg);

    BOOL OnInitDialog() override;
    void DoDataExchange(framework::CDataExchange* dx) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void OnOK() override {}
    void OnCancel() override {}
    void UpdateTexts();

    tvn::CopySettings settings;
    BYTE dirty = 0;
    CColorLabel heading;
    CSkinButton defaultsButton;

protected:
    CSettingsDlg* settings_;

private:
    void exchange(bool save);
    void paintOrder();
    UINT texts_[4][6] = {};
};
