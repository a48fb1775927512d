/*
 * Registers, under module 0, the two strings, the dialog template and the uninstaller's pictures,
 * so the dialog and its code can load them by the ids in ids.h.
 */
#include "platform/framework/controls.h"
#include "platform/framework/dialog.h"
#include "platform/framework/shell.h"
#include "setup/uninstall/ids.h"
#include "setup/uninstall/picture.h"

namespace tvnuninstall {

void registerResources() {
    // The path ends in a backslash so a script's key name can be appended directly, as
    // runUninstallScript does with listKey plus keyName.
    framework::registerString(0, IDS_UNINSTALL_KEY, "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\");
    framework::registerString(0, IDS_NOT_COMPLETED,
                              "Uninstallation was not properly completed!\n\nYour printer and/or applications may no "
                              "longer function properly.");
    framework::DialogTemplate t;
    t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | DS_MODALFRAME | DS_CENTER;
    t.cx = 250;
    t.cy = 150;
    t.caption = "Torvane Uninstaller";
    // Positions and sizes are in dialog units inside the 250 by 150 template; the picture static
    // names its bitmap as "#131", which registerPictures supplies.
    t.items = {
        {"Static", "#131", IDC_PICTURE, SS_BITMAP, 0, 0, 0, 250, 40},  // shows bitmap 131
        {"Static", "", IDC_STATUS, SS_LEFT, 0, 10, 48, 230, 10},
        {"msctls_progress32", "", IDC_PROGRESS, 0, 0, 10, 62, 230, 10},
        {"Static",
         "Please re-boot to make sure that any files that may have been in use during the uninstallation process will "
         "be properly removed from you computer.",
         IDC_REBOOT_NOTE, SS_LEFT, 0, 10, 78, 230, 30, true},
        {"Button", "&Uninstall", IDC_UNINSTALL, BS_DEFPUSHBUTTON | WS_TABSTOP, 0, 60, 125, 60, 16},
        {"Button", "&Cancel", IDCANCEL, BS_PUSHBUTTON | WS_TABSTOP, 0, 130, 125, 60, 16},
    };
    framework::registerDialog(0, IDD_UNINSTALL, t);
    registerPictures();
}

}  // namespace tvnuninstall
