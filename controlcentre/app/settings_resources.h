// The settings dialog's resources: the frame's and its pages' templates,
// the value texts of the pages, the Welcome page's button pictures and the
// frame's background.
#pragma once

#include "controlcentre/app/resources.h"
#include "platform/base/wintypes.h"

namespace ccapp {

constexpr int IDD_SETTINGS_FRAME = IDD_SETTINGS;
constexpr int IDD_WELCOME_PAGE = 511;
constexpr int IDD_PRINT_PAGE = 532;
constexpr int IDD_FAX_PAGE = 533;
constexpr int IDD_FAXADVANCED_PAGE = 534;
constexpr int IDD_SPEEDSEND_PAGE = 547;
constexpr int IDD_COPY_PAGE = 535;
constexpr int IDD_SCAN_PAGE = 536;
constexpr int IDD_CONTROLFORM_PAGE = 537;
constexpr int IDD_ABOUT = 555;

constexpr int IDC_SETTINGS_OK = 2022;
constexpr int IDC_PAGE_HEADING = 2210;
constexpr UINT IDM_ABOUT = 16;  // system-menu commands 16 to 31

constexpr UINT IDS_ABOUT_MENU = 5595;
constexpr UINT IDS_VERSION = 5596;
constexpr UINT IDS_FIRMWARE = 5597;
constexpr UINT IDS_WELCOME = 5566;

constexpr int IDB_WELCOME_BACKGROUND = 557;
constexpr int IDB_FRAME_BACKGROUND = 558;
// Size of the Welcome page's button pictures.
constexpr int kPageButtonWidth = 96;
constexpr int kPageButtonHeight = 64;

// The template of page `index` of the settings dialog (0 outside the table).
int pageTemplate(int index);

// Registers the templates, strings and pictures once per process; also the
// program's common resources.
void registerSettingsResources();

}  // namespace ccapp
