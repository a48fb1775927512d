// The control centre's application object: start-up, the command-line
// switches, one instance at a time, the firmware check of the first
// settings opening, the settings dialog, and the shut-down.
#pragma once

#include <memory>

#include "controlcentre/app/alertwnd.h"
#include "platform/framework/afx.h"

class CControlForm;
class CSettingsDlg;

class CSettingsApp : public framework::CWinApp {
public:
    CSettingsApp();
    ~CSettingsApp() override;

    BOOL InitInstance() override;
    int ExitInstance() override;
    void ParseSwitches();
    bool FindRunningInstance(HWND& window);
    void BringToFront();
    bool CheckFirmware();
    void OpenSettings();
    void Quit();
    // Tells a read-only or unusable registry in a box, once in the run.
    void TellRegistryProblem();

    // State, for the alert window and tests.
    CSettingsDlg* settingsDialog() const { return settingsDlg_; }
    CAlertWnd& alertWindow() { return alertWnd_; }
    CControlForm* controlForm() const { return controlForm_.get(); }
    BYTE registerSwitch = 0, shutdownSwitch = 0, setupSwitch = 0;
    BYTE firmwareCheckPending = 1;
    BYTE registryTold = 0;

private:
    CSettingsDlg* settingsDlg_ = nullptr;
    CAlertWnd alertWnd_;
    std::unique_ptr<CControlForm> controlForm_;
};

// The running application object (null before one is built).
CSettingsApp* settingsApp();

// Set while OpenSettings runs (the modal dialog included).
extern BYTE g_settingsOpening;

namespace ccapp {
// The services' part of the shut-down, before the application object goes:
// the port priority released and the alert window unregistered from
// Portshare while the window still exists.
void shutdownServices();
// The program's end after its message loop: the services' part, then the
// alert window with its icon, in this order and before static objects go.
void shutdown(CSettingsApp& app);
}  // namespace ccapp
