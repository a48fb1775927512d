// The program's hidden main window "MFPAlert": registered with Portshare
// for the device's alerts (front-panel requests become jobs of the services
// or of the Control Form processor, one at a time, with the tray icon
// animated meanwhile), the target of the settings messages of other
// instances and of Romflash, and the owner of the notification-area icon
// and its menu.
#pragma once

#include <memory>

#include "controlcentre/app/resources.h"
#include "controlcentre/app/trayicon.h"
#include "controlcentre/services/devicecommands.h"
#include "platform/framework/afx.h"

class CControlForm;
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
    // Whether an animation thread of the icon has not yet ended.
    static bool animating();
    CTrayIcon* trayIcon() const { return tray_.get(); }

    CSettingsApp* owner = nullptr;  // the application the window belongs to
    static constexpr UINT kTrayId = 129;
    static constexpr UINT WM_TRAY_NOTIFY = WM_USER + 1000;
    // Posted by the start-up to itself: tell a registry fault once running.
    static constexpr UINT WM_TELL_REGISTRY = WM_USER + 1001;
    static constexpr UINT kIconNormal = ccapp::IDI_TRAY;
    static constexpr UINT kIconFirstFrame = ccapp::IDI_TRAY_FIRST_FRAME;
    static constexpr UINT kIconLastFrame = ccapp::IDI_TRAY_LAST_FRAME;
    static constexpr UINT kIconUnreachable = ccapp::IDI_TRAY_UNREACHABLE;
    // Menu commands of the tray menu.
    static constexpr UINT ID_SETTINGS = 3001;
    static constexpr UINT ID_SHUTDOWN = 3002;
    static constexpr UINT ID_CONTROL_PROGRAM = 3003;
    static constexpr UINT ID_PROPERTIES = 3004;

private:
    LRESULT OnPortAlert(WPARAM wParam, LPARAM lParam);
    void OnPanelEvent();
    // The device hands each panel event out once: the handlers run with the
    // event already read, and ignore one whose fields are out of range. A
    // job that fails is reported in a box titled with the program's name:
    // a copy with the Copy message, a Speed Send with the Fax message, a
    // Scan To with the Scan message (a mail not sent has been reported by
    // the mail client already); a Scan To or Speed Send that found the
    // feeder empty says so.
    void OnPanelCopy(const tvn::PanelEvent& e);
    void OnPanelScan(const tvn::PanelEvent& e);
    void OnPanelSpeedSend(const tvn::PanelEvent& e);
    // Reads the waiting event (one CMD_GET_EVENT); false when that failed.
    bool readPanelEvent(tvn::PanelEvent& e);
    void OnControlFormEvent(bool printNewForm);
    // Prints a new form; a print that fails is reported.
    void printForm(CControlForm& form);
    void OnCommState(bool available);
    void OnSettings();
    int formBox(UINT stringId, UINT flags);
    void jobFailedBox(UINT stringId);

    BYTE busy_ = 0;
    // A link-state alert that came while busy: shown when the handling ends.
    enum : BYTE { kLinkNone, kLinkUp, kLinkDown };
    BYTE linkPending_ = kLinkNone;
    std::unique_ptr<CTrayIcon> tray_;
    framework::CWinThread* animation_ = nullptr;
    HANDLE animEvent_ = 0;
};
