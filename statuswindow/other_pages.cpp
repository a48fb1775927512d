// The Cartridge, Options and About pages.
#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/base/handles.h"
#include "platform/base/machine.h"
#include "platform/framework/controls.h"
#include "platform/framework/propsheet.h"
#include "platform/framework/shell.h"
#include "platform/ipc/process.h"
#include "platform/registry/registry.h"
#include "statuswindow/help.h"
#include "statuswindow/pages.h"
#include "statuswindow/pictures.h"
#include "statuswindow/program.h"
#include "statuswindow/settings.h"
#include "statuswindow/state.h"

namespace sw {

namespace {

// The value of CreateProcessA's CREATE_NEW_PROCESS_GROUP flag.
constexpr DWORD kNewProcessGroup = 0x00000200;

// A dialog procedure returns a notification's result through DWLP_MSGRESULT. Returning TRUE tells
// the dialog manager to use it.
INT_PTR answer(HWND page, LRESULT result) {
    SetWindowLongPtrA(page, DWLP_MSGRESULT, result);
    return TRUE;
}

// The key's default text, whole: its size is asked first and the read is
// bounded by the buffer made for it.
std::string classDefault(const std::string& key) {
    HKEY k = 0;
    if (RegOpenKeyExA(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_READ, &k) != ERROR_SUCCESS) return "";
    DWORD size = 0, type = 0;
    std::string text;
    if (RegQueryValueExA(k, "", nullptr, &type, nullptr, &size) == ERROR_SUCCESS && size > 0) {
        // The extra zero byte ends the text even when the stored value has no terminator. strnlen
        // also stops at the first 0 within the bytes that were read.
        std::vector<char> buffer(size_t(size) + 1, '\0');
        DWORD got = size;
        if (RegQueryValueExA(k, "", nullptr, &type, reinterpret_cast<BYTE*>(buffer.data()), &got) == ERROR_SUCCESS)
            text.assign(buffer.data(), strnlen(buffer.data(), std::min<size_t>(got, size)));
    }
    RegCloseKey(k);
    return text;
}

// True only when ".html" names a class and that class has a non-empty open command.
bool HasBrowser() {
    std::string cls = classDefault(".html");
    return !cls.empty() && !classDefault(cls + "\\shell\\open\\command").empty();
}

// The ".htm" class's open command with the page in place of each "%1"
// (quoted unless the command quotes it), so a page or browser path with
// blanks stays one argument; the quoted page alone when there is no "%1".
std::string BuildBrowserCommand(const std::string& path) {
    const std::string command = classDefault(classDefault(".htm") + "\\shell\\open\\command");
    const std::string quoted = "\"" + path + "\"";
    std::string out;
    bool placed = false;
    for (size_t i = 0; i < command.size(); ++i) {
        // When the command reads "b.exe" "%1" the page goes in bare. When it reads b.exe %1 the
        // page goes in quoted. The ++i below skips the 1.
        if (command.compare(i, 2, "%1") == 0) {
            const bool inQuotes = i > 0 && command[i - 1] == '"';
            out += inQuotes ? path : quoted;
            placed = true;
            ++i;
        } else {
            out += command[i];
        }
    }
    return placed ? out : quoted;
}

void orderSupplies() {
    // The page is opened through the .htm open command for one particular class name, and through
    // "start" for any other. The process runs hidden in its own group, with the system directory
    // as its working directory. Its handles are closed at once and nothing waits for it.
    const std::string path = machine::systemDirectory() + "\\spool\\drivers\\w32x86\\2\\TVQWWW.HTM";
    // "cmd /c" takes the rest of its line as one command: in quotes as a
    // whole, cmd keeps the quotes inside it. "start" takes a first quoted
    // argument as the window's title, so an empty title comes first.
    std::string command = classDefault(".htm").find("Netscape") != std::string::npos
                              ? "cmd /y /c \"" + BuildBrowserCommand(path) + "\""
                              : "cmd /c start \"\" \"" + path + "\"";
    STARTUPINFOA si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESHOWWINDOW;
    si.wShowWindow = SW_HIDE;
    PROCESS_INFORMATION pi{};
    std::string sys = machine::systemDirectory();
    if (CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, kNewProcessGroup, nullptr,
                       sys.c_str(), &si, &pi)) {
        CloseHandle(pi.hProcess);
        CloseHandle(pi.hThread);
    }
}

// Finishes the Cartridge page after InitSW. The install button is labelled by whether both
// cartridge types are known. Unless the port type is 12, a click on install is posted when neither
// type is known, and the Status page shows the port.
void afterInit(HWND page) {
    Program& p = g();
    ShowWindow(GetDlgItem(page, ID_CART_STATUS), SW_HIDE);
    SetDlgItemTextA(page, ID_INSTALL, str(p.leftType != 0 && p.rightType != 0 ? 222 : 223).c_str());
    updateCartridgeButtons();
    InvalidateRect(page, nullptr, TRUE);
    if (p.portType != 12 && p.leftType == 0 && p.rightType == 0)
        PostMessageA(page, WM_COMMAND, MAKEWPARAM(ID_INSTALL, BN_CLICKED), 0);
    if (p.statusPage) SetDlgItemTextA(p.statusPage, ID_PORT, p.port.c_str());
}

void check(HWND page, int id, bool on) { CheckDlgButton(page, id, on ? BST_CHECKED : BST_UNCHECKED); }
bool checked(HWND page, int id) { return IsDlgButtonChecked(page, id) == BST_CHECKED; }

// Turning two-way on shows text 131 on control 1027 while SetupCartInfo and RegisterForAlerts run.
// If either fails, two-way stays off and the checkbox below is unticked again to match.
void twoWaySwitched(HWND page, bool on) {
    Program& p = g();
    if (on) {
        SetDlgItemTextA(page, 1027, str(131).c_str());
        p.twoWayOff = false;
        if (!SetupCartInfo(page) || !RegisterForAlerts(page)) p.twoWayOff = true;
        SetDlgItemTextA(page, 1027, "");
    } else {
        p.twoWayOff = true;
        UnregisterAlerts();
    }
    check(page, 1010, !p.twoWayOff);
}

}  // namespace

// Does nothing while the Cartridge page is closed. Align, clean and test are enabled only with a
// valid combination on a non-file port. Install is always enabled, except that port type 12
// disables all four buttons.
void updateCartridgeButtons() {
    Program& p = g();
    HWND page = p.cartridgePage;
    if (!page) return;
    bool usable = p.combinationValid && !p.filePort;
    for (int id : {ID_ALIGN, ID_CLEAN, ID_TEST_PAGE}) EnableWindow(GetDlgItem(page, id), usable ? TRUE : FALSE);
    EnableWindow(GetDlgItem(page, ID_INSTALL), TRUE);
    if (p.portType == 12)
        for (int id : {ID_INSTALL, ID_ALIGN, ID_CLEAN, ID_TEST_PAGE}) EnableWindow(GetDlgItem(page, id), FALSE);
}

// The page stays recorded in Program until WM_DESTROY. While initDone is false, the window first
// moves to its saved position and InitSW is posted through kInitMessage, so it runs after
// WM_INITDIALOG returns. When initDone is already set, afterInit runs at once.
INT_PTR CartridgePageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
    Program& p = g();
    switch (message) {
    case WM_INITDIALOG:
        p.cartridgePage = page;
        if (!HasBrowser()) EnableWindow(GetDlgItem(page, ID_ORDER), FALSE);
        if (!p.initDone) {
            moveToSavedPosition(GetParent(page));
            PostMessageA(page, kInitMessage, 0, 0);
        } else {
            afterInit(page);
        }
        return TRUE;
    case kInitMessage:
        if (!p.twoWayOff) SetDlgItemTextA(page, ID_CART_STATUS, str(131).c_str());
        // When InitSW fails, afterInit is skipped, but port type 12 still gets its buttons
        // disabled.
        if (!InitSW(page)) {
            SetDlgItemTextA(page, ID_CART_STATUS, "");
            if (p.portType == 12) updateCartridgeButtons();
            return TRUE;
        }
        SetDlgItemTextA(page, ID_CART_STATUS, "");
        afterInit(page);
        return TRUE;
    case WM_PAINT: paintCartridgePage(page); return TRUE;
    case WM_HELP:
    case WM_CONTEXTMENU: return onPageHelp(HelpPage::Cartridge, message, wParam, lParam) ? TRUE : FALSE;
    case WM_ACTIVATEAPP: InvalidateRect(page, nullptr, TRUE); return FALSE;
    case WM_COMMAND: {
        int id = LOWORD(wParam);
        // Every id from ID_INSTALL through ID_TEST_PAGE goes to OnCartridgeCommand.
        if (id >= ID_INSTALL && id <= ID_TEST_PAGE) {
            OnCartridgeCommand(page, id);
            return TRUE;
        }
        if (id == ID_ORDER) {
            orderSupplies();
            return TRUE;
        }
        return FALSE;
    }
    case WM_NOTIFY: {
        const auto* n = reinterpret_cast<const NMHDR*>(lParam);
        if (n->code == PSN_HELP) {
            WinHelpA(page, helpFile().c_str(), HELP_CONTEXT, 16);
            return TRUE;
        }
        // For PSN_QUERYCANCEL, TRUE keeps the sheet open, so the answer is inverted: a true
        // ConfirmClose lets the cancel go ahead.
        if (n->code == PSN_QUERYCANCEL) return answer(page, ConfirmClose(page) ? FALSE : TRUE);
        return FALSE;
    }
    // Clearing the handle makes updateCartridgeButtons return early once the page is gone.
    case WM_DESTROY: p.cartridgePage = 0; return FALSE;
    default: return FALSE;
    }
}

// Each checkbox writes its option as soon as it is clicked, with no apply step. Checkbox 1046 is
// inverted, so ticked means no tray.
INT_PTR OptionsPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
    Program& p = g();
    Options& o = p.options;
    switch (message) {
    case WM_INITDIALOG:
        p.optionsPage = page;
        check(page, 1006, o.runMinimized);
        check(page, 1007, o.sounds);
        check(page, 1008, o.alwaysOnTop);
        check(page, 1009, o.closeAtEnd);
        check(page, 1010, !p.twoWayOff);
        check(page, 1013, o.autoHelp);
        check(page, 1046, !p.showTray);
        // Two-way cannot be switched on a file port or on port type 12.
        if (p.filePort || p.portType == 12) EnableWindow(GetDlgItem(page, 1010), FALSE);
        return TRUE;
    case WM_COMMAND:
        if (HIWORD(wParam) != BN_CLICKED) return FALSE;
        switch (LOWORD(wParam)) {
        case 1006: o.runMinimized = checked(page, 1006); return TRUE;
        case 1007: o.sounds = checked(page, 1007); return TRUE;
        case 1008:
            o.alwaysOnTop = checked(page, 1008);
            setTopMost(p.frame, o.alwaysOnTop);
            return TRUE;
        case 1009:
            o.closeAtEnd = checked(page, 1009);
            // closeAtEndRunCopy follows the option on each click.
            p.closeAtEndRunCopy = o.closeAtEnd;
            return TRUE;
        case 1010: twoWaySwitched(page, checked(page, 1010)); return TRUE;
        case 1013: o.autoHelp = checked(page, 1013); return TRUE;
        case 1046:
            p.showTray = !checked(page, 1046);
            // Saves the setting each time. Turning the tray on also starts bellwick.exe from the
            // driver directory's "2" folder, while turning it off only saves.
            SaveShowBellwick(p.showTray);
            if (p.showTray) WinExec((machine::driverDirectory() + "\\2\\" + "bellwick.exe").c_str(), SW_SHOWNORMAL);
            return TRUE;
        default: return FALSE;
        }
    case WM_NOTIFY: {
        const auto* n = reinterpret_cast<const NMHDR*>(lParam);
        if (n->code == PSN_HELP) {
            WinHelpA(page, helpFile().c_str(), HELP_CONTEXT, 5);
            return TRUE;
        }
        return FALSE;
    }
    case WM_DESTROY: p.optionsPage = 0; return FALSE;
    case WM_HELP:
    case WM_CONTEXTMENU: return onPageHelp(HelpPage::Options, message, wParam, lParam) ? TRUE : FALSE;
    default: return FALSE;
    }
}

// Handles paint and the sheet's help button (topic 6). It returns FALSE for every other message.
INT_PTR AboutPageProc(HWND page, UINT message, WPARAM, LPARAM lParam) {
    if (message == WM_INITDIALOG) return TRUE;
    if (message == WM_PAINT) {
        paintAboutPage(page);
        return TRUE;
    }
    if (message == WM_NOTIFY && reinterpret_cast<const NMHDR*>(lParam)->code == PSN_HELP) {
        WinHelpA(page, helpFile().c_str(), HELP_CONTEXT, 6);
        return TRUE;
    }
    return FALSE;
}

}  // namespace sw
