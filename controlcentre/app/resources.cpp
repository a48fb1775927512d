// The program's resources. The pictures are the control centre's own: a
// soft diagonal gradient for dialog backgrounds (8 bits a pixel over a
// colour table, as the original artwork was kept) and flat rounded-looking
// button faces, one colour per button state.
#include "controlcentre/app/resources.h"

#include <mutex>
#include <vector>

#include "platform/framework/controls.h"
#include "platform/framework/dialog.h"
#include "platform/framework/picture.h"
#include "platform/framework/resources.h"
#include "platform/framework/shell.h"
#include "platform/framework/system.h"

namespace ccapp {

namespace {

// 64 shades from a light grey-blue to a lighter lilac.
uint32_t shade(int i) {
    int r = 200 + i / 2, g = 196 + i / 3, b = 215 + i / 4;
    return (static_cast<uint32_t>(r) << 16) | (static_cast<uint32_t>(g) << 8) | static_cast<uint32_t>(b);
}

int backgroundIndex(int x, int y) { return ((x + y) * 63) / (kBackgroundWidth + kBackgroundHeight - 2); }

std::vector<BYTE> backgroundDib() {
    std::vector<uint32_t> table(256, 0);
    for (int i = 0; i < 64; ++i) table[static_cast<size_t>(i)] = shade(i);
    std::vector<BYTE> indices(static_cast<size_t>(kBackgroundWidth * kBackgroundHeight));
    for (int y = 0; y < kBackgroundHeight; ++y)
        for (int x = 0; x < kBackgroundWidth; ++x)
            indices[static_cast<size_t>(y * kBackgroundWidth + x)] = static_cast<BYTE>(backgroundIndex(x, y));
    return framework::makeDib8(kBackgroundWidth, kBackgroundHeight, table, indices);
}

// A button face: a one-pixel darker outline around a flat fill.
std::vector<BYTE> buttonDib(uint32_t colour) {
    framework::Raster r(kButtonWidth, kButtonHeight, colour);
    r.frame({0, 0, kButtonWidth, kButtonHeight}, (colour >> 1) & 0x7F7F7F);
    return framework::makeDib(kButtonWidth, kButtonHeight, r.pixels());
}

}  // namespace

uint32_t backgroundPixel(int x, int y) { return shade(backgroundIndex(x, y)); }

uint32_t backgroundShade(int i) { return shade(i < 0 ? 0 : i > 63 ? 63 : i); }

std::vector<BYTE> deviceIcon(int frame, bool reachable) {
    constexpr int kSide = 32;
    framework::Raster r(kSide, kSide, 0xE8F0F8);
    r.fill({9, 2, 23, 9}, 0xFFFFFF);    // the paper
    r.fill({3, 8, 29, 12}, 0x404850);   // the scanner lid
    r.fill({3, 12, 29, 27}, 0x8890A0);  // the body
    r.fill({8, 16, 24, 18}, 0x202020);  // the paper slot
    r.fill({6, 22, 26, 24}, 0x505868);  // the front panel
    if (frame >= 0) {
        // The light goes from the panel's left end to its right end over the animation's frames.
        int x = 6 + (frame % kTrayFrames) * 18 / (kTrayFrames - 1);
        r.fill({x, 22, x + 2, 24}, 0x40C0FF);
    }
    if (!reachable)
        for (int i = 2; i < 30; ++i) {
            r.fill({i, i, i + 2, i + 1}, 0xD02020);                  // one stroke of the cross
            r.fill({kSide - 2 - i, i, kSide - i, i + 1}, 0xD02020);  // and the other
        }
    return framework::makeDib(kSide, kSide, r.pixels());
}

void registerResources() {
    static std::once_flag once;
    std::call_once(once, [] {
        framework::registerString(kAppModule, IDS_SETTINGS_TITLE, "Torvane K3820 Settings");
        framework::registerString(kAppModule, IDS_FIRMWARE_PROMPT,
                                  "Your printer requires a firmware (software) upgrade. To maintain the proper "
                                  "operation of your printer, it is recommended you upgrade now.\n\nDo you wish to "
                                  "upgrade your printer's firmware from v%1 to v%2? (Yes is recommended).");
        framework::registerString(kAppModule, IDS_REGISTRY_READ_ONLY,
                                  "Your Torvane K3820 settings cannot be saved, because the system registry cannot be "
                                  "written: settings you change will be lost. Please ask your system administrator "
                                  "to allow changes to the registry, and restart your computer.");
        framework::registerString(kAppModule, IDS_REGISTRY_DAMAGED,
                                  "Your Torvane K3820 settings cannot be read, because the system registry is "
                                  "damaged: your Speed Send, Scan To and fax settings are not available. Please "
                                  "restart your computer. If the problem persists, ask your system administrator to "
                                  "repair the registry, and reinstall the Torvane K3820 software.");
        framework::registerIcon(kAppModule, IDI_APP, deviceIcon(-1));
        framework::registerIcon(kAppModule, IDI_TRAY, deviceIcon(-1));
        framework::DialogTemplate settings;
        settings.style = WS_POPUP | WS_CAPTION | WS_SYSMENU;
        settings.cx = 353;
        settings.cy = 260;
        settings.caption = "Torvane K3820 Settings";
        settings.items = {{"Button", "OK", IDOK, BS_OWNERDRAW | WS_TABSTOP, 0, 290, 240, 50, 14}};
        framework::registerDialog(kAppModule, IDD_SETTINGS, settings);
        framework::registerCursor(kAppModule, IDC_HANDCURSOR);
        framework::registerBitmap(kAppModule, IDB_BACKGROUND, backgroundDib());
        framework::registerBitmap(kAppModule, IDB_BUTTON_NORMAL, buttonDib(kButtonNormalColour));
        framework::registerBitmap(kAppModule, IDB_BUTTON_FOCUSED, buttonDib(kButtonFocusedColour));
        framework::registerBitmap(kAppModule, IDB_BUTTON_PRESSED, buttonDib(kButtonPressedColour));
    });
}

}  // namespace ccapp
