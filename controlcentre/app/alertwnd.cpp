#include "controlcentre/app/alertwnd.h"

#include <cstdio>

#include "controlcentre/app/messages.h"
#include "controlcentre/app/resources.h"
#include "controlcentre/app/settingsapp.h"
#include "controlcentre/services/mfpservices.h"
#include "platform/framework/shell.h"
#include "platform/framework/system.h"

namespace {
constexpr const char* kClass = "TVNK3820AlertWnd";
}

CAlertWnd::~CAlertWnd() { Close(); }

void CAlertWnd::Close() {
    if (trayIcon_) {
        trayIcon_ = false;
        NOTIFYICONDATAA nid{};
        nid.cbSize = sizeof nid;
        nid.hWnd = m_hWnd;
        nid.uID = kTrayId;
        Shell_NotifyIconA(NIM_DELETE, &nid);
    }
    HWND h = m_hWnd;
    if (h && IsWindow(h) && GetWindowThreadProcessId(h, nullptr) == GetCurrentThreadId()) ::DestroyWindow(h);
}

BOOL CAlertWnd::Create() {
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = DefWindowProcA;
    wc.hInstance = ccapp::kAppModule;
    wc.lpszClassName = kClass;
    WNDCLASSEXA existing{};
    if (!GetClassInfoExA(ccapp::kAppModule, kClass, &existing)) RegisterClassExA(&wc);
    HWND h = CreateWindowExA(0, kClass, "MFPAlert", WS_POPUP, 0, 0, 0, 0, 0, 0, ccapp::kAppModule, nullptr);
    if (!h || !SubclassWindow(h)) return FALSE;
    theServices.RegisterAlertWindow(h);
    // One probe: the link state reaches this window as ALERT_PORT_STATUS.
    if (theServices.RequestPriority()) theServices.ReleasePriority();
    return TRUE;
}

BOOL CAlertWnd::CreateTrayIcon() {
    NOTIFYICONDATAA nid{};
    nid.cbSize = sizeof nid;
    nid.hWnd = m_hWnd;
    nid.uID = kTrayId;
    nid.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    nid.uCallbackMessage = kTrayMessage;
    nid.hIcon = LoadIconA(ccapp::kAppModule, MAKEINTRESOURCEA(kTrayIcon));
    std::snprintf(nid.szTip, sizeof nid.szTip, "%s",
                  framework::loadString(ccapp::kAppModule, ccapp::IDS_SETTINGS_TITLE).c_str());
    trayIcon_ = Shell_NotifyIconA(NIM_ADD, &nid) != 0;
    return trayIcon_;
}

LRESULT CAlertWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    CSettingsApp* app = owner;
    if (message == WM_SETTINGS_OPEN) {
        if (app) app->OpenSettings();
        return 0;
    }
    if (message == WM_SETTINGS_QUIT) {
        if (app) app->Quit();
        return 0;
    }
    return CWnd::WindowProc(message, wParam, lParam);
}
