/*
 * The uninstall dialog shows the key name and, when Uninstall is clicked, runs runUninstallScript
 * synchronously on the dialog's thread. A ScriptView of callbacks lets the script move the
 * progress bar, set the status text and pump the dialog's messages while it works. running_ blocks
 * Cancel and a second run during the script, and complete_ turns Cancel into OK afterwards. The
 * message map draws the icon while the dialog is minimized and routes the Uninstall button to
 * runScript.
 */
#include "setup/uninstall/dialog.h"

#include "platform/framework/afxgdi.h"
#include "platform/framework/controls.h"
#include "platform/framework/shell.h"
#include "platform/framework/system.h"
#include "setup/uninstall/ids.h"
#include "setup/uninstall/script.h"

namespace tvnuninstall {

CUninstallDlg::CUninstallDlg(std::string keyName, bool silent)
    : CDialog(IDD_UNINSTALL), keyName_(std::move(keyName)), silent_(silent) {}

BOOL CUninstallDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    // The program's icon, big and small (the banner static across the top shows bitmap 131 by itself).
    icon_ = LoadIconA(0, MAKEINTRESOURCEA(IDI_MAIN));
    SendMessage(WM_SETICON, ICON_BIG, LPARAM(icon_));
    SendMessage(WM_SETICON, ICON_SMALL, LPARAM(icon_));
    GetDlgItem(IDC_STATUS)->SetWindowText(keyName_);
    return TRUE;
}

void CUninstallDlg::OnCancel() {
    // While the script runs the dialog stays: its items still report to it.
    if (running_) return;
    // Closing before completion first shows the "not completed" message.
    if (!complete_) framework::AfxMessageBox(framework::loadString(0, IDS_NOT_COMPLETED));
    CDialog::OnCancel();
}

void CUninstallDlg::runScript() {
    // A click dispatched by the pump during a run, or after completion, is ignored.
    if (running_ || complete_) return;
    HWND self = m_hWnd;
    ScriptView view;
    view.progress = [self](int percent) { SendMessageA(::GetDlgItem(self, IDC_PROGRESS), PBM_SETPOS, percent, 0); };
    view.status = [self](const std::string& name) { SetWindowTextA(::GetDlgItem(self, IDC_STATUS), name.c_str()); };
    // Each call handles at most one message addressed to the dialog, with ids up to WM_APP.
    view.pump = [self] {
        MSG msg;
        if (PeekMessageA(&msg, self, 0, WM_APP, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
    };
    // Both buttons stay disabled while the script runs, and only Cancel comes back afterwards.
    running_ = true;
    ::EnableWindow(::GetDlgItem(self, IDC_UNINSTALL), FALSE);
    ::EnableWindow(::GetDlgItem(self, IDCANCEL), FALSE);
    RunResult r = runUninstallScript(framework::loadString(0, IDS_UNINSTALL_KEY), keyName_, silent_, view);
    running_ = false;
    ::EnableWindow(::GetDlgItem(self, IDCANCEL), TRUE);
    // Without a script, Uninstall is enabled again so it can be retried. Any other result that is
    // not Complete leaves it disabled.
    if (r == RunResult::NoScript) {
        ::EnableWindow(::GetDlgItem(self, IDC_UNINSTALL), TRUE);  // nothing happened
        return;
    }
    if (r != RunResult::Complete) return;
    // On completion, Cancel becomes OK and the reboot note appears; OnCancel then closes without
    // the "not completed" message.
    SetWindowTextA(::GetDlgItem(self, IDCANCEL), "&OK");
    SetWindowTextA(::GetDlgItem(self, IDC_STATUS), "Uninstallation Complete");
    ::ShowWindow(::GetDlgItem(self, IDC_REBOOT_NOTE), SW_SHOW);
    complete_ = true;
}

// The map chains to CDialog's, so any message not listed here is handled there.
const framework::MessageMap CUninstallDlg::map{
    &framework::CDialog::map,
    {
        // Minimized: the program's icon centred in the client area.
        framework::onMessage(WM_PAINT,
                             [](framework::CWnd& w, WPARAM, LPARAM) {
                                 // When the dialog is not minimized, normal painting applies.
                                 if (!(GetWindowLongA(w.m_hWnd, GWL_STYLE) & WS_MINIMIZE)) return w.Default();
                                 framework::CPaintDC dc(&w);
                                 RECT client{};
                                 GetClientRect(w.m_hWnd, &client);
                                 // The icon is centred in the client area; for example, a
                                 // 160-pixel client width and a 32-pixel icon give x = (160 - 32 +
                                 // 1) / 2 = 64.
                                 int x = (client.right - GetSystemMetrics(SM_CXICON) + 1) / 2;
                                 int y = (client.bottom - GetSystemMetrics(SM_CYICON) + 1) / 2;
                                 DrawIcon(dc, x, y, static_cast<CUninstallDlg&>(w).icon());
                                 return LRESULT{0};
                             }),
        // Dragged while minimized: the program's icon.
        framework::onMessage(WM_QUERYDRAGICON,
                             [](framework::CWnd& w, WPARAM, LPARAM) {
                                 // The icon handle is returned as the cursor shown while dragging.
                                 return LRESULT(static_cast<CUninstallDlg&>(w).icon());
                             }),
        framework::onCommand(IDC_UNINSTALL, BN_CLICKED,
                             [](framework::CWnd& w, WPARAM, LPARAM) {
                                 static_cast<CUninstallDlg&>(w).runScript();
                                 return LRESULT{0};
                             }),
    }};

}  // namespace tvnuninstall
