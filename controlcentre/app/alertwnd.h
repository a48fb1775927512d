// The program's hidden main window "MFPAlert": registered with Portshare
// for the device's alerts (front-panel requests become jobs of the services
// or of the Control Form processor, one at a time, with the tray icon
// animated meanwhile), the target of the settings messages of other
// instances and of Romflash, and the owner of the notification-area icon
// and its menu.
#pragma once

#include <memory>

#include "controlcentre/app/trayicon.h"
#include "platform/framework/afx.h"

class CSettingsApp;

class CAlertWnd : public framework::CWnd {
public:
    // Makes the process's auto-reset event "AnimTray".
    CAlertWnd();
    ~CAlertWnd() override;

    // Creates the hidden window, registers it for alerts and probes the port once.
    BOOL Create();
    // The notification-area icon (id 129) with icon 200, its callback routed here.
    BOOL CreateTrayIcon();
    // Starts the icon's animation thread, or tells it to stop.
    void AnimateTray(bool start);
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    // Stops the animation, removes the icon from the notification area and
    // destroys the window (the destructor does it when nobody did before).
    void Close();

    bool busy() const { return busy_ != 0; }
    CTrayIcon* trayIcon() const { return tray_.get(); }

    CSettingsApp* owner = nullptr;  // the application the window belongs to
    static constexpr UINT kTrayId = 129;
    static constexpr UINT WM_TRAY_NOTIFY = WM_USER + 1000;
    static constexpr UINT kIconNormal = 200;
    static constexpr UINT kIconFirstFrame = 201;
    static constexpr UINT kIconLastFrame = 238;
    static constexpr UINT kIconUnreachable = 549;
    // Menu commands of the tray menu.
    static constexpr UINT ID_SETTINGS = 3001;
    static constexpr UINT ID_SHUTDOWN = 3002;
    static constexpr UINT ID_CONTROL_PROGRAM = 3003;
    static constexpr UINT ID_PROPERTIES = 3004;

private:
    LRESULT OnPortAlert(WPARAM wParam, LPARAM lParam);
    void OnPanelEvent();
    void OnPanelCopy();
    void OnPanelScan();
    void OnPanelSpeedSend();
    void OnControlFormEvent(bool printNewForm);
    void OnCommState(bool available);
    void OnSettings();
    int formBox(UINT stringId, UINT flags);

    BYTE busy_ = 0;
    std::unique_ptr<CTrayIcon> tray_;
    framework::CWinThread* animation_ = nullptr;
    HANDLE animEvent_ = 0;
};
