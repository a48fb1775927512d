/*
 * Creates the application object for one run. Its InitInstance registers resources, parses the
 * command tail, then shows the uninstall dialog modally when a key name is given, or a usage
 * warning otherwise.
 */
#include "setup/uninstall/uninstall.h"

#include "platform/framework/afx.h"
#include "setup/uninstall/cmdline.h"
#include "setup/uninstall/dialog.h"
#include "setup/uninstall/ids.h"

namespace tvnuninstall {

namespace {

class CUninstallApp : public framework::CWinApp {
public:
    CUninstallApp() : CWinApp("TVNUninstall") {}
    BOOL InitInstance() override {
        registerResources();
        Options o = parseCommandLine(m_lpCmdLine ? m_lpCmdLine : "");
        if (o.keyName.empty()) {
            MessageBoxA(0, kUsageText, m_pszAppName.c_str(), MB_OK | MB_ICONWARNING);
            return FALSE;
        }
        CUninstallDlg dlg(o.keyName, o.silent);
        // The dialog lives on this stack frame, so the main-window pointer is cleared once DoModal
        // returns.
        m_pMainWnd = &dlg;
        dlg.DoModal();
        m_pMainWnd = nullptr;
        return FALSE;
    }
};

}  // namespace

int runUninstaller(const std::string& commandTail) {
    CUninstallApp app;
    return app.start(commandTail);
}

}  // namespace tvnuninstall
