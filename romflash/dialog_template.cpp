/*
 * Builds the upgrade dialog template in code and registers it under IDD_UPGRADE with module 0. The
 * dialog is a centred modal popup holding model, file and version rows, a status line, a progress
 * bar and three buttons.
 */
#include "platform/framework/dialog.h"
#include "romflash/dialog_ids.h"

namespace romflash {

void registerUpgradeDialog() {
    framework::DialogTemplate t;
    t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER;
    t.cx = 260;
    t.cy = 130;
    t.caption = "F/W Upgrade Utility";
    // Each item gives class, text, id, style, a 0, then x, y, width and height in dialog units.
    // Labels sit at x 10 (60 wide) and their value statics start empty at x 75. Exit is the
    // default button, so Enter chooses it.
    t.items = {
        {"Static", "Model Name:", IDC_MODEL_LABEL, SS_LEFT, 0, 10, 10, 60, 10},
        {"Static", "", IDC_MODEL, SS_LEFT, 0, 75, 10, 175, 10},
        {"Static", "F/W File:", IDC_IMAGE_PATH_LABEL, SS_LEFT, 0, 10, 24, 60, 10},
        {"Static", "", IDC_IMAGE_PATH, SS_LEFT, 0, 75, 24, 175, 10},
        {"Static", "File Version:", IDC_IMAGE_VERSION_LABEL, SS_LEFT, 0, 10, 38, 60, 10},
        {"Static", "", IDC_IMAGE_VERSION, SS_LEFT, 0, 75, 38, 60, 10},
        {"Static", "F/W Version:", IDC_DEVICE_VERSION_LABEL, SS_LEFT, 0, 10, 52, 60, 10},
        {"Static", "", IDC_DEVICE_VERSION, SS_LEFT, 0, 75, 52, 60, 10},
        {"Static", "", IDC_STATUS, SS_LEFT, 0, 10, 70, 240, 10},
        {"msctls_progress32", "", IDC_PROGRESS, 0, 0, 10, 84, 240, 10, true},
        {"Button", "Upgrade Now", IDC_UPGRADE_NOW, BS_PUSHBUTTON | WS_TABSTOP, 0, 10, 104, 70, 16},
        {"Button", "Read Current F/W Version", IDC_READ_VERSION, BS_PUSHBUTTON | WS_TABSTOP, 0, 85, 104, 100, 16},
        {"Button", "Exit", IDC_EXIT, BS_DEFPUSHBUTTON | WS_TABSTOP, 0, 190, 104, 60, 16},
    };
    framework::registerDialog(0, IDD_UPGRADE, t);
}

}  // namespace romflash
