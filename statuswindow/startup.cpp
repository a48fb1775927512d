// Program entry: port host check, busy check, port claim, command line,
// library binding, and the property sheet that is the program's message loop.
#include <cstdio>

#include "formats/devicepacket.h"
#include "platform/base/clock.h"
#include "platform/base/machine.h"
#include "platform/base/module.h"
#include "platform/framework/controls.h"
#include "platform/framework/msgbox.h"
#include "platform/framework/propsheet.h"
#include "platform/framework/system.h"
#include "platform/ipc/process.h"
#include "platform/ipc/version.h"
#include "platform/registry/registry.h"
#include "statuswindow/pages.h"
#include "statuswindow/pictures.h"
#include "statuswindow/program.h"
#include "statuswindow/resources.h"
#include "statuswindow/settings.h"
#include "statuswindow/state.h"
#include "statuswindow/statuslib.h"

namespace sw {

namespace {

// The busy check and the port claim both pass this name to the shared-port library's request
// calls, so both ask about the same device. It matches the text of string 140.
constexpr const char* kDevice = "Torvane K3820";

using RequestCommPriorityFn = DWORD (*)(HWND, const char*, DWORD);
using ReleaseCommPriorityFn = DWORD (*)(HWND, DWORD);
using SendCommandFn = LONG (*)(DWORD, LONG, const BYTE*, LONG, BYTE*, LONG);
using RequestPrinterFn = DWORD (*)(HWND, const char*, DWORD);
using ReleasePrinterFn = DWORD (*)(HWND, DWORD);

// Reads the host window handle stored under HKLM\Software\Portshare and starts the host program
// from the system directory with "-i" when that value is missing, unreadable, or no longer names a
// live window. RegCreateKeyExA creates the key when it is absent, so a first run reads nothing and
// starts the host.
void checkPortHost() {
    debug("PrintDrv : InitPortshare");
    HKEY k = 0;
    DWORD host = 0;
    if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, "Software\\Portshare", 0, nullptr, 0, KEY_READ, nullptr, &k, nullptr) ==
        ERROR_SUCCESS) {
        DWORD size = sizeof host, type = 0;
        // A failed read resets host to 0, so it counts the same as no stored host.
        if (RegQueryValueExA(k, "hWndPortshare", nullptr, &type, reinterpret_cast<BYTE*>(&host), &size) !=
            ERROR_SUCCESS)
            host = 0;
        RegCloseKey(k);
    }
    if (host == 0 || !IsWindow(HWND(host))) {
        debug("RUN Portshare.EXE");
        std::string command = machine::systemDirectory() + "\\Portshare -i";
        WinExec(command.c_str(), SW_SHOWNORMAL);
    }
}

// A name after "CART /f" or "SETUP ": quoted names lose their quotes.
std::string requestedName(const std::string& rest) {
    if (!rest.empty() && rest[0] == '"') {
        size_t end = rest.find('"', 1);
        return rest.substr(1, end == std::string::npos ? std::string::npos : end - 1);
    }
    return rest;
}

// "CART /f" is 7 characters, so substr(8) also skips the separator after it: "CART /f Name" gives
// "Name". "SETUP" is 5 characters, so substr(6) likewise skips "SETUP ". Both forms rewrite the
// command line to "CART", which the status page looks for to open on the Cartridge page. The CART
// check runs first, so after it the SETUP test no longer matches.
void applyCommandLine() {
    Program& p = g();
    std::string& cmd = p.commandLine;
    if (cmd.rfind("CART /f", 0) == 0) {
        p.requested = requestedName(cmd.size() > 8 ? cmd.substr(8) : "");
        cmd = "CART";
    }
    if (cmd.rfind("SETUP", 0) == 0) {
        p.setupMode = true;
        p.requested = requestedName(cmd.size() > 6 ? cmd.substr(6) : "");
        cmd = "CART";
    }
    // The requested printer name is capped at 299 characters.
    if (p.requested.size() > 299) p.requested.resize(299);
}

// Shown when the status library cannot be bound: string 218 with the library's name, titled with
// string 217.
void fatalMissingLibrary() {
    std::string text = strWith(218, kStatusLibraryName);
    MessageBoxA(0, text.c_str(), str(217).c_str(), MB_OK);
}

// The order of list is the sheet's tab order: Status, Cartridge, Options, About. The status page's
// PSM_SETCURSEL 1 relies on the Cartridge page being at index 1. StatusWindowMain saves the
// options only when this returns 1.
int runSheet() {
    PROPSHEETPAGEA pages[4] = {};
    const struct {
        int templ;
        UINT title;
        DLGPROC proc;
    } list[4] = {{2000, 1, StatusPageProc}, {2003, 4, CartridgePageProc}, {2001, 2, OptionsPageProc},
                 {2002, 3, AboutPageProc}};
    // pszTitle points into these strings, so they must live until PropertySheetA returns. That is
    // why they are locals of this function and not temporaries.
    std::string titles[4];
    for (int i = 0; i < 4; ++i) {
        titles[i] = str(list[i].title);
        pages[i].dwSize = sizeof pages[i];
        pages[i].dwFlags = PSP_USETITLE | PSP_HASHELP;
        pages[i].hInstance = kModule;
        pages[i].pszTemplate = MAKEINTRESOURCEA(list[i].templ);
        pages[i].pszTitle = titles[i].c_str();
        pages[i].pfnDlgProc = list[i].proc;
    }
    PROPSHEETHEADERA h{};
    h.dwSize = sizeof h;
    // With PSH_PROPSHEETPAGE, ppsp is read as an array of nPages page structures. PSH_NOAPPLYNOW
    // removes the Apply button.
    h.dwFlags = PSH_PROPSHEETPAGE | PSH_USEICONID | PSH_NOAPPLYNOW | PSH_HASHELP;
    h.hwndParent = 0;
    h.hInstance = kModule;
    h.pszIcon = MAKEINTRESOURCEA(128);
    h.pszCaption = g().caption.c_str();
    h.nPages = 4;
    h.nStartPage = 0;
    h.ppsp = pages;
    return int(PropertySheetA(&h));
}

}  // namespace

// Returns 1 (busy) by default. That covers a missing library, a missing RequestCommPriority
// export, a missing SendCommand, and a reply whose byte 7 is nonzero. It returns 0 when the
// reply's byte 7 is 0, and also when the handle is 0x1000 or more. In both of those cases
// StatusWindowMain goes on to ClaimPrinter.
int CheckDeviceBusy() {
    debug("PrtDrv : CheckDeviceBusy");
    HMODULE m = LoadLibraryA("Portshare.dll");
    if (!m) return 1;
    auto request = procAs<RequestCommPriorityFn>(m, "RequestCommPriority");
    auto release = procAs<ReleaseCommPriorityFn>(m, "ReleaseCommPriority");
    auto send = procAs<SendCommandFn>(m, "SendCommand");
    int answer = 1;
    if (request) {
        DWORD handle = request(0, kDevice, 0);
        if (handle >= 0x1000) {
            debug("PrtDrv : Port is not available");
            answer = 0;
        } else {
            if (send) {
                // The reply buffer is zeroed first, so a reply shorter than eight bytes leaves
                // byte 7 at 0 and counts as not busy.
                BYTE reply[256] = {};
                reply[7] = 0;
                LONG got = send(handle, 0, CMD_BUSY_QUERY, 7, reply, 256);
                std::string line;
                // Each returned byte is logged as hex, up to the buffer size. A zero or negative
                // count logs an empty line.
                for (LONG i = 0; i < got && i < 256; ++i) {
                    char hex[8];
                    std::snprintf(hex, sizeof hex, " %02x", reply[i]);
                    line += hex;
                }
                debug(line);
                if (reply[7] == 0) {
                    debug("NOT Busy");
                    answer = 0;
                }
            }
            // The priority is given back before FreeLibrary, while the library's function pointers
            // are still valid.
            if (release) release(0, handle);
        }
    }
    FreeLibrary(m);
    return answer;
}

// When claiming, a result from 1 to 0xFFF is a handle, which is kept in claimHandle for the later
// release. 0x2500 gives 2 (off-line), and any other result gives 0. A missing library or export
// leaves the answer at 1. The 500 ms pause follows every call, claim or release, even when the
// library failed to load.
int ClaimPrinter(bool claim) {
    Program& p = g();
    int answer = 1;
    HMODULE m = LoadLibraryA("Portshare.dll");
    if (m) {
        if (claim) {
            auto request = procAs<RequestPrinterFn>(m, "RequestPrinter");
            if (request) {
                DWORD r = request(0, kDevice, 0);
                if (r >= 1 && r <= 0xFFF) {
                    p.claimHandle = r;
                    answer = 1;
                } else {
                    answer = r == 0x2500 ? 2 : 0;
                }
            }
        } else {
            auto release = procAs<ReleasePrinterFn>(m, "ReleasePrinter");
            if (release) release(0, p.claimHandle);
        }
        FreeLibrary(m);
    }
    Sleep(500);
    return answer;
}

// Alerts are unregistered only when an earlier step registered them, so this can run on paths that
// never did.
int ExitSW() {
    debug("PrtDrv : ExitSW");
    if (g().alertsRegistered) UnregisterAlerts();
    return 0;
}

// resetProgram comes first, so every run starts from cleared state. A show command of 0 (SW_HIDE)
// marks a hidden start. The strings are registered before str(212) builds the caption.
int StatusWindowMain(const std::string& commandLine, int showCommand) {
    resetProgram();
    Program& p = g();
    p.startedHidden = showCommand == 0;
    debug("PrtDrv : WinMain Start");
    registerStrings();
    registerDialogs();
    registerPictures();
    framework::registerIcon(kModule, 128, programIcon());
    OSVERSIONINFOA version{};
    version.dwOSVersionInfoSize = sizeof version;
    GetVersionExA(&version);
    // Any major version above 4 sets the windows2000 flag. The job display checks it before
    // blanking its page fields for USB ports.
    p.windows2000 = version.dwMajorVersion > 4;
    p.caption = str(212);

    checkPortHost();
    // A busy device or a failed claim leaves claimState 1 with two-way off. A claim result of 2
    // gives claimState 5 (off-line). Only a successful claim sets claimHeld, which makes the
    // release below run.
    if (CheckDeviceBusy()) {
        p.claimState = 1;
        p.twoWayOff = true;
    } else {
        switch (ClaimPrinter(true)) {
        case 0:
            debug("PrtDrv : Fail to get port contention");
            p.claimState = 1;
            p.twoWayOff = true;
            break;
        case 1:
            debug("PrtDrv : get port contention");
            p.claimState = 0;
            p.claimHeld = true;
            break;
        default:
            debug("PrtDrv : Offline");
            p.claimState = 5;
            p.twoWayOff = true;
            break;
        }
    }

    p.commandLine = commandLine;
    applyCommandLine();
    bool run = true;
    // In setup mode with a setup pending, the requested name becomes the printer and RunOnce is
    // saved. Outside setup mode, a pending setup shows the restart warning and skips the sheet.
    // The claim is still released below.
    if (p.setupMode) {
        if (IsSetupPending()) {
            p.printer = p.requested;
            SaveRunOnce();
        }
    } else if (IsSetupPending()) {
        MessageBoxA(0, str(262).c_str(), str(263).c_str(), MB_OK | MB_SYSTEMMODAL);
        run = false;
    }
    if (run) {
        // These compare the whole command line after applyCommandLine, so a line rewritten to
        // "CART" sets neither mode.
        if (p.commandLine == "UI") p.launchMode = 1;
        if (p.commandLine == "SPLPP") p.launchMode = 2;
        InitCommonControls();
        ReadOptions();
        // Sounds are forced off for this run after the stored options are read.
        p.options.sounds = false;
        if (!BindStatusLibrary()) {
            fatalMissingLibrary();
            ExitSW();
        } else {
            // Only a sheet result of 1 turns two-way back on and saves the options. ExitSW runs
            // before the picture palette is deleted and the status library is unbound.
            if (runSheet() == 1) {
                p.twoWayOff = false;
                SaveOptions();
            }
            ExitSW();
            deletePicturePalette();
            UnbindStatusLibrary();
        }
    }
    // The port claim is released on every path that took it, including the pending-restart path
    // that never showed the sheet.
    if (p.claimHeld) {
        ClaimPrinter(false);
        p.claimHeld = false;
    }
    // The program ends here: a quit message that ended the sheet has done its work.
    MSG msg;
    while (PeekMessageA(&msg, 0, WM_QUIT, WM_QUIT, PM_REMOVE)) {
    }
    debug("PrtDrv : WinMain Exit");
    return 0;
}

}  // namespace sw
