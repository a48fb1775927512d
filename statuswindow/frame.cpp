// One-time set-up of the frame, printer discovery and the printer chooser,
// and the frame window procedure.
#include <cstring>
#include <vector>

#include "platform/base/clock.h"
#include "platform/framework/controls.h"
#include "platform/framework/mouse.h"
#include "platform/framework/msgbox.h"
#include "platform/framework/system.h"
#include "platform/registry/registry.h"
#include "platform/spooler/spooler.h"
#include "statuswindow/program.h"
#include "statuswindow/settings.h"
#include "statuswindow/state.h"
#include "statuswindow/statuslib.h"

namespace sw {

namespace {

// Same value as WS_EX_CONTEXTHELP; clearing it removes the help button from the frame's caption.
constexpr DWORD kExContextHelp = 0x00000400;
// The values of WM_NCLBUTTONDOWN and HTMINBUTTON.
constexpr UINT kNcLButtonDown = 0x00A1;
constexpr WPARAM kHitMinButton = 8;
// Character budget for the chooser's entries. Each entry counts its three strings plus 3, for two
// commas and a terminator.
constexpr size_t kListSize = 2048;

struct PrinterEntry {
    std::string name, port, driver;
};

// "LPT1:,LPT2:" gives "LPT1:"; a port with no comma is returned whole.
std::string cutAtComma(const std::string& port) { return port.substr(0, port.find(',')); }

// The chooser's entries, and the index chosen.
std::vector<PrinterEntry> g_choices;
// Index into g_choices set by the chooser; 0 (the first printer) whenever it is cancelled.
int g_chosen = 0;

// Lists each choice as "name,port,driver" and sets the scroll width to 7 pixels per character plus
// 100, so the longest line can be scrolled into view. OK or a double-click stores the selection;
// Cancel stores 0.
INT_PTR ChoosePrinterDlgProc(HWND dlg, UINT message, WPARAM wParam, LPARAM) {
    HWND list = GetDlgItem(dlg, 1029);
    switch (message) {
    case WM_INITDIALOG: {
        SetWindowTextA(dlg, g().caption.c_str());
        size_t longest = 0;
        for (const PrinterEntry& e : g_choices) {
            std::string line = e.name + "," + e.port + "," + e.driver;
            longest = std::max(longest, line.size());
            SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line.c_str()));
        }
        SendMessageA(list, LB_SETHORIZONTALEXTENT, WPARAM(longest * 7 + 100), 0);
        SendMessageA(list, LB_SETCURSEL, 0, 0);
        setTopMost(dlg, true);
        return TRUE;
    }
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK || (LOWORD(wParam) == 1029 && HIWORD(wParam) == LBN_DBLCLK)) {
            // LB_GETCURSEL gives -1 with no selection; the caller clamps any out-of-range index to
            // 0.
            g_chosen = int(SendMessageA(list, LB_GETCURSEL, 0, 0));
            EndDialog(dlg, IDOK);
            return TRUE;
        }
        if (LOWORD(wParam) == IDCANCEL) {
            g_chosen = 0;
            EndDialog(dlg, IDCANCEL);
            return TRUE;
        }
        return FALSE;
    default: return FALSE;
    }
}

void portBoxes(HWND page) {
    Program& p = g();
    // claimState 1 gets one title and message pair; every other state gets the other.
    if (p.claimState == 1) MessageBoxA(page, str(2167).c_str(), str(2168).c_str(), MB_OK | MB_ICONERROR);
    else MessageBoxA(page, str(2169).c_str(), str(2170).c_str(), MB_OK | MB_ICONERROR);
}

// The cancel is sent, and so handled before the close that is only posted.
void cancelAndClose() {
    Program& p = g();
    if (p.statusPage) SendMessageA(p.statusPage, WM_COMMAND, MAKEWPARAM(ID_CANCEL_PRINT, BN_CLICKED), 0);
    PostMessageA(p.frame, WM_CLOSE, 0, 0);
    p.twoWayOff = true;
}

// Centres the bar on the group box vertically, 4 pixels lower to clear its caption, with a height
// equal to the scroll bar width. For example, a box spanning client y 60..96 with height 17 gives
// top = (156 - 17) / 2 + 4 = 73.
void createProgressBar() {
    Program& p = g();
    HWND box = GetDlgItem(p.statusPage, ID_JOB_PROGRESS);
    if (!box) return;
    RECT r{};
    GetWindowRect(box, &r);
    POINT tl{r.left, r.top}, br{r.right, r.bottom};
    ScreenToClient(p.statusPage, &tl);
    ScreenToClient(p.statusPage, &br);
    int height = GetSystemMetrics(SM_CXVSCROLL);
    int top = (tl.y + br.y - height) / 2 + 4;
    // Inside the box's frame, clear of its sides as of its caption.
    const int inset = 8;
    p.progress = CreateWindowExA(0, "msctls_progress32", "", WS_CHILD | WS_VISIBLE, tl.x + inset, top,
                                 br.x - tl.x - 2 * inset, height, p.statusPage, 0, kModule, nullptr);
}

}  // namespace

bool isMinimized(HWND w) { return (GetWindowLongA(w, GWL_STYLE) & WS_MINIMIZE) != 0; }

void setTopMost(HWND w, bool on) {
    SetWindowPos(w, on ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

// Making the window topmost for a moment raises it above other windows; it is dropped back unless
// always-on-top is set.
void bringForward(HWND w) {
    if (!w) return;
    setTopMost(w, true);
    if (!g().options.alwaysOnTop) setTopMost(w, false);
    ShowWindow(w, SW_SHOW);
}

// Asks EnumPrinters for the size first; needed ≤ 11 is taken as no printers. It opens each printer
// for its level-2 info and keeps only those whose driver name equals resource string 140. p takes
// the last match. With several matches, the requested name is used if found, and otherwise the
// chooser is shown. Returns 1 when anything matched.
int FindPrinterNameAndPort() {
    Program& p = g();
    debug("PrtDrv : FindPrinterNameAndPort");
    DWORD needed = 0, returned = 0;
    EnumPrintersA(PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS, nullptr, 4, nullptr, 0, &needed, &returned);
    if (needed <= 11) return 0;
    std::vector<BYTE> buffer(needed);
    if (!EnumPrintersA(PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS, nullptr, 4, buffer.data(), needed, &needed,
                       &returned))
        return 0;
    auto* infos = reinterpret_cast<PRINTER_INFO_4A*>(buffer.data());
    std::string driver = str(140);
    std::vector<PrinterEntry> matches;
    int requestedIndex = -1;
    size_t listUsed = 0;
    for (DWORD i = 0; i < returned; ++i) {
        HANDLE h = 0;
        if (!infos[i].pPrinterName || !OpenPrinterA(infos[i].pPrinterName, &h, nullptr)) continue;
        DWORD size = 0;
        GetPrinterA(h, 2, nullptr, 0, &size);
        std::vector<BYTE> info(size ? size : 1);
        bool ok = size && GetPrinterA(h, 2, info.data(), size, &size);
        ClosePrinter(h);
        if (!ok) continue;
        auto* pi = reinterpret_cast<PRINTER_INFO_2A*>(info.data());
        if (!pi->pDriverName || driver != pi->pDriverName) continue;
        PrinterEntry e{pi->pPrinterName ? pi->pPrinterName : "", pi->pPortName ? pi->pPortName : "", driver};
        // Names and ports are kept to 255 characters.
        p.printer = e.name.substr(0, 255);
        p.port = cutAtComma(e.port).substr(0, 255);
        if (!p.requested.empty() && e.name == p.requested) requestedIndex = int(matches.size());
        size_t need = e.name.size() + e.port.size() + e.driver.size() + 3;
        // Once the budget is full, later printers are ignored. A requested printer found at that
        // point gets an index past the list, which is clamped to 0 below.
        if (listUsed + need > kListSize) break;
        listUsed += need;
        matches.push_back(e);
    }
    if (matches.empty()) return 0;
    if (matches.size() > 1) {
        int index = requestedIndex;
        if (index < 0) {
            g_choices = matches;
            g_chosen = 0;
            DialogBoxParamA(kModule, MAKEINTRESOURCEA(105), 0, ChoosePrinterDlgProc, 0);
            index = g_chosen;
        }
        if (index < 0 || size_t(index) >= matches.size()) index = 0;
        p.printer = matches[size_t(index)].name.substr(0, 255);
        p.port = cutAtComma(matches[size_t(index)].port).substr(0, 255);
    }
    IsFilePort(p.port);
    return 1;
}

// Subclasses the frame, starts the job timer and progress bar, and reports registry trouble. With
// launchMode nonzero it only handles port claims; with launchMode 0 it finds the printer, reads
// options and sets up cartridges. Returns 0, after ExitSW, when no printer is found, another
// window already serves this printer, or cartridge setup fails.
int InitSW(HWND page) {
    Program& p = g();
    debug("PrtDrv : InitSW");
    p.initDone = true;
    p.cartridgesMissing = false;
    p.duplexSuppressed = false;
    HWND frame = GetParent(page);
    p.frame = frame;
    // Drops the context-help button and adds a minimize box.
    SetWindowLongA(frame, GWL_EXSTYLE, LONG(DWORD(GetWindowLongA(frame, GWL_EXSTYLE)) & ~kExContextHelp));
    SetWindowLongA(frame, GWL_STYLE, LONG(DWORD(GetWindowLongA(frame, GWL_STYLE)) | WS_MINIMIZEBOX));
    // The frame's icon: the window stand-in keeps no class icons, so the window is given it.
    SendMessageA(frame, WM_SETICON, ICON_BIG, LPARAM(LoadIconA(kModule, MAKEINTRESOURCEA(128))));
    // Kept so FrameProc can forward the messages it does not handle.
    p.previousFrameProc =
        reinterpret_cast<WNDPROC>(SetWindowLongPtrA(frame, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&FrameProc)));
    p.documentName.clear();
    p.jobStartTick = 0;
    if (p.statusPage) {
        SetTimer(p.statusPage, kJobTimer, 1000, nullptr);
        createProgressBar();
    }
    if (p.options.alwaysOnTop) setTopMost(frame, true);
    if (p.setupMode) {
        ShowWindow(frame, SW_RESTORE);
        setTopMost(frame, true);
    }
    // A registry that cannot be written loses the options the user sets;
    // one that cannot be read holds no printer, no port and no options.
    // Either is told once, in its own box; a port claim that failed for an
    // unreadable registry is no port message.
    // The box says it in the program's words; the file's place on the host
    // goes to the debug output only.
    const registry::StoreState registryState = registry::storeState();
    const bool registryUnusable = registryState == registry::StoreState::Unusable;
    std::string registryProblem;
    if (registryState != registry::StoreState::Usable) {
        debug(registry::storeProblem("Status window", registryState));
        registryProblem = str(registryUnusable ? 273 : 272);
    }
    // With launchMode 0 an unusable registry is reported only if no printer is found, below, so it
    // is told once.
    if (!registryProblem.empty() && (p.launchMode != 0 || !registryUnusable))
        MessageBoxA(page, registryProblem.c_str(), str(registryUnusable ? 271 : 270).c_str(),
                    MB_OK | MB_ICONEXCLAMATION);
    if (p.launchMode != 0) {
        if (registryUnusable) {
            p.twoWayOff = true;
        } else if (p.claimState == 1) {
            portBoxes(page);
            p.twoWayOff = true;
            PostMessageA(frame, WM_CLOSE, 0, 0);
        } else if (p.claimState == 5) {
            portBoxes(page);
            cancelAndClose();
        }
    } else {
        if (!FindPrinterNameAndPort()) {
            bringForward(frame);
            SetActiveWindow(frame);
            SetForegroundWindow(frame);
            sound("QVK_CMPB.WAV");
            // With no registry to read, that is why no printer is found.
            if (registryUnusable)
                MessageBoxA(page, registryProblem.c_str(), str(271).c_str(), MB_OK | MB_ICONEXCLAMATION);
            else
                MessageBoxA(page, str(116).c_str(), str(115).c_str(), MB_OK);
            ExitSW();
            return 0;
        }
        p.portType = portTypeOf(p.port);
        ReadPrinterOptions();
        if (p.claimState == 1 || p.claimState == 5) {
            portBoxes(page);
            cancelAndClose();
        }
        std::string title = p.caption + p.printer;
        // The title, caption plus printer, marks an instance; if another frame carries it, that
        // one is restored and this one is torn down.
        HWND other = FindWindowA(nullptr, title.c_str());
        if (other && other != frame) {
            SetForegroundWindow(other);
            ShowWindow(other, SW_RESTORE);
            ExitSW();
            PostMessageA(frame, WM_DESTROY, 0, 0);
            return 0;
        }
        SetWindowTextA(frame, title.c_str());
        if (!SetupCartInfo(page)) {
            ExitSW();
            return 0;
        }
    }
    // Topmost is dropped so the bottom-then-top moves raise the frame among normal windows, then
    // restored.
    bool onTop = p.options.alwaysOnTop || p.setupMode;
    if (onTop) setTopMost(frame, false);
    SetWindowPos(frame, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    SetWindowPos(frame, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    if (onTop) setTopMost(frame, true);
    if (p.options.runMinimized || p.startedHidden) ShowWindow(frame, SW_MINIMIZE);
    return 1;
}

LRESULT FrameProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    Program& p = g();
    switch (message) {
    case WM_DESTROY:
        // The position is saved only when the window is not minimized.
        if (!isMinimized(hwnd)) {
            RECT r{};
            GetWindowRect(hwnd, &r);
            SaveWindowPos(r.left, r.top);
        }
        PostQuitMessage(int(wParam));
        break;
    case WM_COPYDATA: return OnCopyDataGate(reinterpret_cast<const void*>(lParam));
    case kNcLButtonDown:
        // A click on the minimize button minimizes directly; returning 1 keeps the previous
        // procedure from handling it.
        if (wParam == kHitMinButton) {
            ShowWindow(hwnd, SW_MINIMIZE);
            return 1;
        }
        break;
    default: {
        UINT n = message - WM_USER;
        // message - WM_USER wraps for smaller messages, so the range test only counts once message
        // >= WM_USER.
        if (message >= WM_USER && ((n >= 600 && n <= 618) || n == 621 || n == 622 || n == 626)) {
            OnPrinterAlert(message);
            return 1;
        }
        break;
    }
    }
    // Everything else goes to the procedure InitSW replaced, or to the default one when none was
    // saved.
    return p.previousFrameProc ? CallWindowProcA(p.previousFrameProc, hwnd, message, wParam, lParam)
                               : DefWindowProcA(hwnd, message, wParam, lParam);
}

}  // namespace sw
