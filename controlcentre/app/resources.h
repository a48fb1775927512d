// The program's resources: its module handle, string, icon, cursor and
// bitmap ids, and the registration of them all (the pictures are drawn in
// code at start-up).
#pragma once

#include <vector>

#include "platform/base/wintypes.h"
#include "platform/window/window.h"

namespace ccapp {

constexpr HINSTANCE kAppModule = 0x4FFF0008;

constexpr UINT IDS_SETTINGS_TITLE = 5567;   // "Torvane K3820 Settings"
constexpr UINT IDS_FIRMWARE_PROMPT = 5573;  // the upgrade question
constexpr UINT IDS_REGISTRY_READ_ONLY = 5601;  // the registry cannot be written
constexpr UINT IDS_REGISTRY_DAMAGED = 5602;    // the registry cannot be read
constexpr int IDI_APP = 128;
constexpr int IDC_HANDCURSOR = 519;
constexpr int IDB_BACKGROUND = 512;
constexpr int IDB_BUTTON_NORMAL = 538;
constexpr int IDB_BUTTON_FOCUSED = 539;
constexpr int IDB_BUTTON_PRESSED = 540;
constexpr int IDD_SETTINGS = 541;  // the settings frame
// The tray icon: its normal picture, its animation's frames in order (the
// animation runs from the first to the last and round again), and the
// picture of a device that cannot be reached.
constexpr int IDI_TRAY = 200;
constexpr int IDI_TRAY_FIRST_FRAME = 201;
constexpr int IDI_TRAY_LAST_FRAME = 238;
constexpr int kTrayFrames = IDI_TRAY_LAST_FRAME - IDI_TRAY_FIRST_FRAME + 1;
constexpr int IDI_TRAY_UNREACHABLE = 549;

// Size of the background picture and of the text buttons' pictures.
constexpr int kBackgroundWidth = 120;
constexpr int kBackgroundHeight = 80;
constexpr int kButtonWidth = 75;
constexpr int kButtonHeight = 23;

// Colours the button pictures are drawn in (0x00RRGGBB), for tests. The
// faces are light: the buttons' dark grey caption reads on them, and the
// white-and-grey caption of a disabled button fades into them.
constexpr uint32_t kButtonNormalColour = 0xC4D2E6;
constexpr uint32_t kButtonFocusedColour = 0xCDE6B4;
constexpr uint32_t kButtonPressedColour = 0xE6C3BE;

// Registers every resource once per process (idempotent).
void registerResources();

// The background picture's pixel at (x, y), 0x00RRGGBB.
uint32_t backgroundPixel(int x, int y);
// The i-th of the background's 64 shades (0, the first, to 63), 0x00RRGGBB.
uint32_t backgroundShade(int i);
// The program's icon, 32 x 32, drawn by code: the all-in-one (paper in its
// tray, the scanner lid on top). `frame` 0 to kTrayFrames - 1 moves a light
// along its front panel (the tray icon's animation; -1: no light); an
// unreachable device is crossed out in red.
std::vector<BYTE> deviceIcon(int frame, bool reachable = true);

}  // namespace ccapp
