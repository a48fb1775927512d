/*
 * Draws each notification-area icon in a throwaway popup of a private window class and photographs
 * it. The popup holds a pale tip static across the top, with the icon static under it at the
 * right. shootTray registers the class, reads the icons, and records a finding when there are
 * none. shootIcon then sizes, fills, shows, shoots and destroys one popup per icon.
 */
#include "tools/gallery/tray.h"

#include <algorithm>

#include "platform/framework/controls.h"
#include "platform/framework/paint.h"
#include "platform/framework/shell.h"

namespace gallery {

namespace {

constexpr const char* kTrayClass = "K3820GalleryTray";
constexpr int kTipId = 1, kIconId = 2;
constexpr int kIconSide = 32, kMargin = 4, kTipHeight = 18;
constexpr COLORREF kTipColour = RGB(255, 255, 225);

LRESULT trayProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    // Only the tip static is recoloured. The brush is made once on first use and kept for the life
    // of the process. The text background is set to the same colour so the glyph cells match the
    // brush.
    if (message == WM_CTLCOLORSTATIC && GetDlgCtrlID(HWND(lParam)) == kTipId) {
        static HBRUSH tipBrush = CreateSolidBrush(kTipColour);
        SetBkColor(HDC(wParam), kTipColour);
        return LRESULT(tipBrush);
    }
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

void registerTrayClass() {
    WNDCLASSEXA probe{};
    // Registration is skipped once the class exists, so a second shootTray call does not fail
    // re-registering it.
    if (GetClassInfoExA(0, kTrayClass, &probe)) return;
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = trayProc;
    wc.hbrBackground = HBRUSH(COLOR_BTNFACE + 1);
    wc.lpszClassName = kTrayClass;
    RegisterClassExA(&wc);
}

// The tip's width in the face statics are drawn in.
int tipWidth(HWND window, const std::string& tip) {
    HDC dc = GetDC(window);
    HGDIOBJ old = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
    SIZE size{};
    GetTextExtentPoint32A(dc, tip.c_str(), int(tip.size()), &size);
    SelectObject(dc, old);
    ReleaseDC(window, dc);
    return size.cx;
}

void shootIcon(Camera& camera, const std::string& program, const framework::tray::Icon& icon) {
    HWND strip = CreateWindowExA(0, kTrayClass, "", WS_POPUP, 0, 0, 100, 100, 0, 0, 0, nullptr);
    if (!strip) return;
    // The tip's text width plus 8 of padding, but never narrower than the icon: a 20-pixel tip
    // gives 28, raised to 32.
    int width = std::max(tipWidth(strip, icon.tip) + 8, kIconSide);
    int iconTop = kMargin + kTipHeight + kMargin;
    // The height adds up the margins, tip and icon: 4 + 18 + 4 puts the icon top at 26, and 26 +
    // 32 + 4 gives 62. The width gets a margin on each side.
    SetWindowPos(strip, 0, 0, 0, width + 2 * kMargin, iconTop + kIconSide + kMargin, SWP_NOMOVE | SWP_NOZORDER);
    CreateWindowExA(0, "Static", icon.tip.c_str(), WS_CHILD | WS_VISIBLE | SS_LEFT | SS_CENTERIMAGE, kMargin, kMargin,
                    width, kTipHeight, strip, HMENU(kTipId), 0, nullptr);
    // The icon's left edge is placed so its right edge lines up with the tip's right edge.
    HWND picture = CreateWindowExA(0, "Static", "", WS_CHILD | WS_VISIBLE | SS_ICON, kMargin + width - kIconSide,
                                   iconTop, kIconSide, kIconSide, strip, HMENU(kIconId), 0, nullptr);
    SendMessageA(picture, STM_SETICON, WPARAM(icon.icon), 0);
    ShowWindow(strip, SW_SHOW);
    InspectOptions options;
    options.picturesNeedImages = true;
    camera.shoot(strip, program, "tray" + std::to_string(icon.id), icon.tip, options);
    DestroyWindow(strip);
}

}  // namespace

void shootTray(Camera& camera, const std::string& program) {
    registerTrayClass();
    std::vector<framework::tray::Icon> icons = framework::tray::icons();
    if (icons.empty()) camera.shots().push_back({program + "-tray", {"the notification area holds no icon"}});
    for (const framework::tray::Icon& icon : icons) shootIcon(camera, program, icon);
}

}  // namespace gallery
