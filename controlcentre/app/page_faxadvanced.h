// The Fax Advanced page: dial mode, volumes, redialing, discard size,
// journal and ECM switches, the device clock and fax forwarding. Read from
// the device when shown, applied when hidden; while it is shown the
// settings dialog's OK button leads back to the Fax page.
#pragma once

#include "controlcentre/app/colorlabel.h"
#include "controlcentre/app/skinbutton.h"
#include "controlcentre/app/skindialog.h"
#include "controlcentre/services/settingsrecords.h"

class CSettingsDlg;

class CFaxAdvancedPage : public CSkinDialog {
public:
    explicit CFaxAdvancedPage(CSettingsDlg* dlg);
    BOOL OnInitDialog() override;
    void DoDataExchange(framework::CDataExchange* dx) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void OnOK() override {}
    void OnCancel() override {}
    void UpdateTexts();
    void EnableForwarding(bool on);

    tvn::FaxSettings fax;
    tvn::FaxForwardSettings forward;
    tvn::ClockRecord clock;
    BYTE dirty = 0;
    BYTE clockChanged = 0;
    BYTE initialised = 0;
    // The exchange copies of the check boxes and the dial-mode radio group.
    int dialMode = 0, printId = 0, journal = 0, forcedMemory = 0, useEcm = 0;
    CColorLabel heading;
    CSkinButton defaultsButton;

private:
    void exchangeIn(framework::CDataExchange* dx);
    void exchangeOut(framework::CDataExchange* dx);
    void setForwardingPickers();
    void readForwardingPickers();
    void readClock();
    void readPhoneNumber();
    CSettingsDlg* dlg_;
    bool writing_ = false;
};
