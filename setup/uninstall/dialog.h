// The uninstaller's dialog: "&Uninstall" runs the script, the status text
// shows each item's name, the progress bar its place in the list.
#pragma once

#include <string>

#include "platform/framework/afx.h"

namespace tvnuninstall {

class CUninstallDlg : public framework::CDialog {
public:
    CUninstallDlg(std::string keyName, bool silent);
    BOOL OnInitDialog() override;
    void OnCancel() override;
    void runScript();
    bool complete() const { return complete_; }
    HICON icon() const { return icon_; }

    const framework::MessageMap* GetMessageMap() const override { return &map; }
    static const framework::MessageMap map;

private:
    std::string keyName_;
    bool silent_;
    bool running_ = false;
    bool complete_ = false;
    HICON icon_ = 0;
};

}  // namespace tvnuninstall
