// The status window as it opens for the printer: each of its four pages,
// the cartridge change and alignment it leads through, and the dialogs a
// print job raises (Move Duplex Output for both sides, the dry time).
#include "formats/job_notification.h"
#include "platform/framework/propsheet.h"
#include "platform/registry/registry.h"
#include "platform/framework/script.h"
#include "platform/framework/ui.h"
#include "statuswindow/job_dialogs.h"
#include "statuswindow/pages.h"
#include "statuswindow/program.h"
#include "statuswindow/state.h"
#include "tools/gallery/roads.h"

namespace gallery {

namespace {

constexpr const char* kProgram = "statuswindow";

void onSheet(Camera& camera, HWND sheet) {
    camera.shootSheet(sheet, kProgram, {2000, 2003, 2001, 2002});
    HWND cartridges = sw::g().cartridgePage;
    SendMessageA(sheet, PSM_SETCURSEL, 1, 0);
    framework::ui::click(GetDlgItem(cartridges, sw::ID_INSTALL));
    framework::ui::click(GetDlgItem(cartridges, sw::ID_ALIGN));
    HWND status = sw::g().statusPage;
    sw::runMoveDuplexDialog(status, sw::SM_FLIPDUPLEXSHORT);
    sw::runMoveDuplexDialog(status, sw::SM_FLIPDUPLEXSHORT2);
    sw::runDryTimeDialog(status, 30);
}

// The installation's restart has happened: its RunOnce entry goes.
void restartDone() {
    HKEY k = 0;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunOnce", 0, KEY_ALL_ACCESS,
                      &k) != ERROR_SUCCESS)
        return;
    RegDeleteValueA(k, "QrvInstall");
    RegCloseKey(k);
}

}  // namespace

void runStatusWindow(Camera& camera, SimulatedMachine&) {
    framework::script().reset();
    camera.watchMessageBoxes(kProgram);
    // Started before the restart the installation asks for: its box.
    sw::StatusWindowMain("", 1);
    restartDone();
    camera.watchDialogs(kProgram, {102, 103, 221, 2004, 2004, 2005});
    framework::script().onDialogCaption("Control Program - ", [&camera](framework::Modal& m) { onSheet(camera, m.window); });
    sw::StatusWindowMain("", 1);
    framework::script().reset();
}

}  // namespace gallery
