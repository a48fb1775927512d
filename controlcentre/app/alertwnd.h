// The program's hidden main window "MFPAlert": registered with Portshare
// for the device's alerts, the target of the settings messages of other
// instances and of Romflash, and the owner of the notification-area icon.
#pragma once

#include "platform/framework/afx.h"

class CSettingsApp;

class CAlertWnd : public framework::CWnd {
public:
    CAlertWnd() = default;
    ~CAlertWnd() override;

    // Creates the hidden window, registers it for alerts and probes the port once.
    BOOL Create();
    // The notification-area icon 200 with its tip.
    BOOL CreateTrayIcon();
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    // Removes the icon from the notification area and destroys the window
    // (the destructor does it when nobody did before).
    void Close();

    CSettingsApp* owner = nullptr;  // the application the window belongs to
    static constexpr UINT kTrayId = 200;
    static constexpr UINT kTrayMessage = WM_USER + 1;
    static constexpr int kTrayIcon = 200;

private:
    bool trayIcon_ = false;
};
