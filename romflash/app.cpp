/*
 * Runs the firmware tool as a framework application. InitInstance shows the upgrade dialog modally
 * and keeps its result, which ExitInstance hands back as the exit code.
 */
#include "romflash/app.h"

#include "romflash/dialog_ids.h"
#include "romflash/fwdesc.h"
#include "romflash/switches.h"
#include "romflash/upgrade_dialog.h"

namespace romflash {

BOOL RomflashApp::InitInstance() {
    registerUpgradeDialog();
    RunMode mode = parseSwitches(m_lpCmdLine);
    FirmwareDescription description = readFirmwareDescription();
    UpgradeDialog dialog(mode, description);
    // The main window points at the dialog only while it is modal, and is cleared before the
    // dialog, a local, goes away.
    m_pMainWnd = &dialog;
    dialog.DoModal();
    m_pMainWnd = nullptr;
    result_ = dialog.result();
    // The dialog was the program: no message loop follows.
    return FALSE;
}

int runRomflash(const std::string& commandTail) {
    RomflashApp app;
    return app.start(commandTail);
}

}  // namespace romflash
