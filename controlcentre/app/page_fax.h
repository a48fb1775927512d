// The Fax page: the everyday fax settings, read from the device (or the
// registry) whenever the page is shown and written to the registry and the
// device when it is hidden after a change.
#pragma once

#include "controlcentre/app/colorlabel.h"
#include "controlcentre/app/skinbutton.h"
#include "controlcentre/app/skindialog.h"
#include "controlcentre/services/settingsrecords.h"

class CSettingsDlg;

class CFaxPage : public CSkinDialog {
public:
    explicit CFaxPage(CSettingsDlg* dlg);
    BOOL OnInitDialog() override;
    void DoDataExchange(framework::CDataExchange* dx) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void OnOK() override {}
    void OnCancel() override {}
    void UpdateTexts();

    tvn::FaxSettings fax;
    BYTE dirty = 0;
    CColorLabel heading;
    CSkinButton defaultsButton, setupButton, advancedButton;

private:
    void exchangeIn();
    void exchangeOut();
    CSettingsDlg* dlg_;
    // Set while the page writes its controls, whose notifications are then
    // no change by the user.
    bool writing_ = false;
};
