// Menus, pop-up menus and the system menu. A pop-up menu runs a modal loop
// that the test script answers (framework::script().choosePopupItem(id));
// unanswered it is cancelled. Every pop-up shown is recorded.
#pragma once

#include <string>
#include <vector>

#include "platform/framework/dialog.h"

constexpr UINT MF_STRING = 0x0;
constexpr UINT MF_BYCOMMAND = 0x0;
constexpr UINT MF_ENABLED = 0x0;
constexpr UINT MF_UNCHECKED = 0x0;
constexpr UINT MF_GRAYED = 0x1;
constexpr UINT MF_DISABLED = 0x2;
constexpr UINT MF_CHECKED = 0x8;
constexpr UINT MF_POPUP = 0x10;
constexpr UINT MF_BYPOSITION = 0x400;
constexpr UINT MF_SEPARATOR = 0x800;
constexpr UINT MF_DEFAULT = 0x1000;
constexpr UINT TPM_LEFTBUTTON = 0x0;
constexpr UINT TPM_LEFTALIGN = 0x0;
constexpr UINT TPM_RIGHTBUTTON = 0x2;
constexpr UINT TPM_NONOTIFY = 0x80;
constexpr UINT TPM_RETURNCMD = 0x100;
constexpr UINT SC_CLOSE = 0xF060;
constexpr UINT SC_MINIMIZE = 0xF020;
constexpr UINT SC_RESTORE = 0xF120;

HMENU CreateMenu();
HMENU CreatePopupMenu();
BOOL DestroyMenu(HMENU menu);  // with its sub-menus
BOOL IsMenu(HMENU menu);
BOOL AppendMenuA(HMENU menu, UINT flags, UINT_PTR idOrSubMenu, LPCSTR text);
BOOL InsertMenuA(HMENU menu, UINT position, UINT flags, UINT_PTR idOrSubMenu, LPCSTR text);
BOOL DeleteMenu(HMENU menu, UINT position, UINT flags);
HMENU GetSubMenu(HMENU menu, int position);
UINT GetMenuItemID(HMENU menu, int position);  // 0xFFFFFFFF for a sub-menu or no item
int GetMenuItemCount(HMENU menu);
int GetMenuStringA(HMENU menu, UINT item, LPSTR buffer, int size, UINT flags);
UINT GetMenuState(HMENU menu, UINT item, UINT flags);  // 0xFFFFFFFF when there is no item
BOOL SetMenuDefaultItem(HMENU menu, UINT item, UINT byPosition);
UINT GetMenuDefaultItem(HMENU menu, UINT byPosition, UINT flags);
DWORD CheckMenuItem(HMENU menu, UINT item, UINT flags);
BOOL EnableMenuItem(HMENU menu, UINT item, UINT flags);
// Menus as module resources: registered once, each LoadMenu a new copy.
HMENU LoadMenuA(HINSTANCE module, LPCSTR name);
// A window's system menu ("&Close" = SC_CLOSE), made on first use;
// revert TRUE gives the default back.
HMENU GetSystemMenu(HWND hwnd, BOOL revert);
// Sends WM_INITMENUPOPUP to the owner, then waits for the script's choice.
// With TPM_RETURNCMD the command is returned; else a chosen command is
// posted to the owner as WM_COMMAND and the answer is TRUE (FALSE when
// cancelled). A grey or disabled item cannot be chosen.
BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int reserved, HWND owner, const RECT* rect);

namespace framework {

struct MenuResourceItem {
    std::string text;  // empty with id 0: a separator
    UINT id = 0;
    UINT flags = MF_STRING;
    std::vector<MenuResourceItem> popup;  // a sub-menu when not empty
};
void registerMenu(HINSTANCE module, int id, const std::vector<MenuResourceItem>& items);

struct PopupRecord {
    HWND owner = 0;
    int x = 0, y = 0;
    std::vector<std::string> items;  // texts ("" for separators)
    int defaultPosition = -1;
    UINT chosen = 0;
};
std::vector<PopupRecord> popupsShown();
void clearMenuRecords();

}  // namespace framework
