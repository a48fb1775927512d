/*
 * Keeps one shell notification-area icon in step with a NOTIFYICONDATAA record and turns the
 * icon's mouse callbacks into menu actions. The constructors prepare the record. SetNotifyWindow
 * should come before the icon is added, since SetIcon sets the callback flag only when a window
 * and message are known. SetIcon picks add, modify or delete from whether the record already holds
 * an icon. OnTrayMessage loads the menu named by the icon id for each accepted mouse message, and
 * two file-level flags, shared by all instances, pair a right press with its release.
 */
#include "controlcentre/app/trayicon.h"

#include <cstring>

#include "controlcentre/app/resources.h"
#include "platform/framework/menu.h"
#include "platform/framework/mouse.h"
#include "platform/framework/system.h"

namespace {
// A right button went down while no menu was showing; the menu is showing.
bool g_menuArmed = false;
bool g_menuShowing = false;

// Copies at most the tip buffer's size less one and then writes the zero itself, because strncpy
// leaves the buffer unterminated when the text fills it; a text as long as the buffer keeps all
// but its last character.
void copyTip(CHAR* tip, const char* text) {
    std::strncpy(tip, text, sizeof(NOTIFYICONDATAA::szTip) - 1);
    tip[sizeof(NOTIFYICONDATAA::szTip) - 1] = 0;
}
}  // namespace

CTrayIcon::CTrayIcon() {
    std::memset(&nid_, 0, sizeof nid_);
    nid_.cbSize = sizeof nid_;
}

CTrayIcon::CTrayIcon(UINT id) : CTrayIcon() {
    nid_.uID = id;
    copyTip(nid_.szTip, framework::loadString(ccapp::kAppModule, id).c_str());
}

// Takes the icon out of the shell if one is shown; with no icon, SetIcon returns at once.
CTrayIcon::~CTrayIcon() { SetIconById(0); }

void CTrayIcon::SetNotifyWindow(HWND window, UINT message) {
    nid_.hWnd = window;
    nid_.uCallbackMessage = message;
}

BOOL CTrayIcon::SetIconById(UINT id) {
    HICON icon = id ? LoadIconA(ccapp::kAppModule, MAKEINTRESOURCEA(id)) : 0;
    return SetIcon(icon, nullptr);
}

BOOL CTrayIcon::SetIcon(HICON icon, LPCSTR tip) {
    DWORD operation;
    nid_.uFlags = 0;
    if (icon) {
        // The shell adds an id only once, so every later icon modifies the existing entry.
        operation = nid_.hIcon ? NIM_MODIFY : NIM_ADD;
        nid_.hIcon = icon;
        nid_.uFlags = NIF_ICON;
    } else {
        // Deleting when nothing is shown does nothing and reports success.
        if (!nid_.hIcon) return TRUE;
        operation = NIM_DELETE;
    }
    if (tip) copyTip(nid_.szTip, tip);
    if (nid_.szTip[0]) nid_.uFlags |= NIF_TIP;
    if (nid_.uCallbackMessage && nid_.hWnd) nid_.uFlags |= NIF_MESSAGE;
    BOOL ok = Shell_NotifyIconA(operation, &nid_);
    // After a delete, or when the shell refused, the record holds no icon, so the next SetIcon
    // adds rather than modifies.
    if (operation == NIM_DELETE || !ok) nid_.hIcon = 0;
    return ok;
}

LRESULT CTrayIcon::OnTrayMessage(WPARAM wParam, LPARAM lParam) {
    if (wParam != nid_.uID) return 0;
    UINT mouse = UINT(lParam);
    if (mouse != WM_LBUTTONDOWN && mouse != WM_LBUTTONUP && mouse != WM_LBUTTONDBLCLK && mouse != WM_RBUTTONDOWN &&
        mouse != WM_RBUTTONUP)
        return 0;
    HMENU menu = LoadMenuA(ccapp::kAppModule, MAKEINTRESOURCEA(nid_.uID));
    if (!menu) return 0;
    HMENU popup = GetSubMenu(menu, 0);
    if (!popup) {
        DestroyMenu(menu);
        return 0;
    }
    // A right press that arrives while TrackPopupMenu runs leaves the flag unarmed, so the release
    // of the click that dismisses a menu does not open it again.
    if (mouse == WM_RBUTTONUP && g_menuArmed) {
        g_menuArmed = false;
        SetMenuDefaultItem(popup, 0, TRUE);
        POINT at{};
        GetCursorPos(&at);
        // The owner must be in the foreground before TrackPopupMenu, or the menu may stay open
        // when the user clicks elsewhere.
        SetForegroundWindow(nid_.hWnd);
        g_menuShowing = true;
        TrackPopupMenu(popup, TPM_LEFTALIGN | TPM_LEFTBUTTON, at.x, at.y, 0, nid_.hWnd, nullptr);
        g_menuShowing = false;
    } else if (mouse == WM_RBUTTONDOWN) {
        g_menuArmed = !g_menuShowing;
    } else if (mouse == WM_LBUTTONDOWN) {
        // A left press runs the popup's first item by sending its id to the owner window as a
        // command.
        SendMessageA(nid_.hWnd, WM_COMMAND, GetMenuItemID(popup, 0), 0);
    }
    // The menu is loaded and destroyed for every accepted message, including those that do
    // nothing, such as a left release.
    DestroyMenu(menu);
    return 1;
}
