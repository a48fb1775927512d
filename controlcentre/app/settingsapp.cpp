#include "controlcentre/app/settingsapp.h"

#include <cctype>
#include <cstring>

#include "controlcentre/app/flatcontrols.h"
#include "controlcentre/app/messages.h"
#include "controlcentre/app/resources.h"
#include "controlcentre/app/settingsdlg.h"
#include "controlcentre/app/winextras.h"
#include "controlcentre/services/controlform.h"
#include "platform/registry/registry.h"
#include "controlcentre/services/mfpservices.h"
#include "platform/base/debug.h"
#include "platform/framework/shell.h"
#include "platform/framework/system.h"

BYTE g_settingsOpening = 0;

namespace {
CSettingsApp* g_app = nullptr;
constexpr const char* kScannerWindow = "Torvane K3820 Scanner";
}  // namespace

CSettingsApp* settingsApp() { return g_app; }

CSettingsApp::CSettingsApp() : CWinApp("Torvane K3820 Settings") {
    g_app = this;
    alertWnd_.owner = this;
}

CSettingsApp::~CSettingsApp() {
    if (g_app == this) g_app = nullptr;
}

void CSettingsApp::ParseSwitches() {
    if (!m_lpCmdLine) return;
    for (char* p = m_lpCmdLine; *p; ++p) *p = static_cast<char>(std::tolower(static_cast<unsigned char>(*p)));
    registerSwitch = std::strstr(m_lpCmdLine, "/register") != nullptr;
    shutdownSwitch = std::strstr(m_lpCmdLine, "/shutdown") != nullptr;
    setupSwitch = std::strstr(m_lpCmdLine, "/setup") != nullptr;
}

bool CSettingsApp::FindRunningInstance(HWND& window) {
    std::string title = framework::loadString(ccapp::kAppModule, ccapp::IDS_SETTINGS_TITLE);
    window = FindWindowA(nullptr, title.c_str());
    return window && IsWindow(window);
}

void CSettingsApp::BringToFront() {
    if (!m_pMainWnd || !m_pMainWnd->m_hWnd) return;
    SetForegroundWindow(m_pMainWnd->m_hWnd);
    BringWindowToTop(m_pMainWnd->m_hWnd);
}

BOOL CSettingsApp::InitInstance() {
    ccapp::registerResources();
    framework::AfxOleInit();  // a failure changes nothing
    ParseSwitches();
    // The program has no OLE class objects: registering them writes nothing.
    if (registerSwitch) return FALSE;

    HWND running = 0;
    const bool another = FindRunningInstance(running);
    if (another) {
        if (setupSwitch)
            PostMessageA(running, WM_SETTINGS_OPEN, 0, 0);
        else if (shutdownSwitch)
            SendMessageA(running, WM_SETTINGS_QUIT, 0, 0);
        return FALSE;
    }
    if (shutdownSwitch) return FALSE;

    CFlatControlsManager::Instance().Install(DWORD(-1), 1);
    theServices.InitializeServices();
    alertWnd_.Create();
    if (alertWnd_.m_hWnd) m_pMainWnd = &alertWnd_;
    alertWnd_.CreateTrayIcon();
    controlForm_ = std::make_unique<CControlForm>();

    if (HWND main = alertWnd_.m_hWnd) {
        std::string title = framework::loadString(ccapp::kAppModule, ccapp::IDS_SETTINGS_TITLE);
        SetWindowTextA(main, title.c_str());
        HICON icon = static_cast<HICON>(
            LoadImageA(ccapp::kAppModule, MAKEINTRESOURCEA(ccapp::IDI_APP), IMAGE_ICON, 16, 16, 0));
        alertWnd_.ModifyStyle(0, WS_CAPTION | WS_SYSMENU);
        SendMessageA(main, WM_SETICON, ICON_SMALL, static_cast<LPARAM>(icon));
    }
    theServices.SyncSettings();
    theServices.SetPrinterClock(nullptr);
    // A registry fault is told once the program runs (its icon shown, its
    // alerts handled), before the settings dialog of "/setup" opens.
    if (m_pMainWnd) PostMessageA(m_pMainWnd->m_hWnd, CAlertWnd::WM_TELL_REGISTRY, 0, 0);
    if (setupSwitch && m_pMainWnd) PostMessageA(m_pMainWnd->m_hWnd, WM_SETTINGS_OPEN, 0, 0);
    return TRUE;
}

void CSettingsApp::TellRegistryProblem() {
    if (registryTold) return;
    // A registry that cannot be written loses every setting the user
    // changes; one that cannot be read has none: the user is told once, in
    // a box that stays until answered, in the program's words and with its
    // title as every box of its own has; the registry file's place on the
    // host goes to the debug output only.
    const registry::StoreState state = registry::storeState();
    if (state == registry::StoreState::Usable) return;
    registryTold = 1;
    OutputDebugStringA((registry::storeProblem("Control centre", state) + "\n").c_str());
    const std::string text = framework::loadString(
        ccapp::kAppModule,
        state == registry::StoreState::ReadOnly ? ccapp::IDS_REGISTRY_READ_ONLY : ccapp::IDS_REGISTRY_DAMAGED);
    const std::string title = framework::loadString(ccapp::kAppModule, ccapp::IDS_SETTINGS_TITLE);
    MessageBoxA(0, text.c_str(), title.c_str(), MB_OK | MB_ICONEXCLAMATION);
}

int CSettingsApp::ExitInstance() {
    controlForm_.reset();
    return CWinApp::ExitInstance();
}

bool CSettingsApp::CheckFirmware() {
    if (!firmwareCheckPending) return false;
    bool result = false;
    float device = 0, file = 0;
    if (theServices.CheckFirmwareVersion(&device, &file)) {
        std::string a = framework::format("%.2f", static_cast<double>(device));
        std::string b = framework::format("%.2f", static_cast<double>(file));
        std::string text =
            framework::formatString(framework::loadString(ccapp::kAppModule, ccapp::IDS_FIRMWARE_PROMPT), a, b);
        // Only a started upgrade keeps the settings dialog closed: when
        // Romflash cannot be started the user still gets the dialog.
        if (framework::AfxMessageBox(text, MB_YESNO) == IDYES) result = theServices.StartFirmwareUpgrade();
    }
    firmwareCheckPending = 0;
    return result;
}

void CSettingsApp::OpenSettings() {
    if (FindWindowA(nullptr, kScannerWindow)) return;
    BringToFront();
    if (g_settingsOpening) return;
    g_settingsOpening = 1;
    if (m_pMainWnd && m_pMainWnd->m_hWnd && !CheckFirmware()) {
        settingsDlg_ = new CSettingsDlg(nullptr);
        ShowWindow(m_pMainWnd->m_hWnd, SW_SHOWMINIMIZED);
        settingsDlg_->DoModal();
        if (m_pMainWnd && m_pMainWnd->m_hWnd) ShowWindow(m_pMainWnd->m_hWnd, SW_HIDE);
        delete settingsDlg_;
        settingsDlg_ = nullptr;
    }
    g_settingsOpening = 0;
}

void CSettingsApp::Quit() {
    if (m_pMainWnd && m_pMainWnd->m_hWnd) PostMessageA(m_pMainWnd->m_hWnd, WM_QUIT, 0, 0);
}

namespace ccapp {
void shutdownServices() {
    theServices.ReleasePriority();
    theServices.UnregisterAlertWindow();
}

void shutdown(CSettingsApp& app) {
    shutdownServices();
    app.alertWindow().Close();
    app.m_pMainWnd = nullptr;
}
}  // namespace ccapp
