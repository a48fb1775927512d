// The About dialog of the settings dialog's system menu: the program's file
// version and the device's firmware version.
#pragma once

#include <string>

#include "controlcentre/app/colorlabel.h"
#include "controlcentre/app/skinbutton.h"
#include "controlcentre/app/skindialog.h"

class CAboutDlg : public CSkinDialog {
public:
    explicit CAboutDlg(framework::CWnd* parent = nullptr);
    BOOL OnInitDialog() override;
    void DoDataExchange(framework::CDataExchange* dx) override;

    CSkinButton okButton;
    CColorLabel title;
    std::string firmwareText;
    std::string versionText;
};
