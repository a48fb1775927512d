// The Status page: the job display, Cancel Print, and the close confirmation.
#include <cstdio>
#include <vector>

#include "platform/base/clock.h"
#include "platform/framework/controls.h"
#include "platform/framework/propsheet.h"
#include "platform/framework/shell.h"
#include "platform/spooler/spooler.h"
#include "statuswindow/help.h"
#include "statuswindow/pages.h"
#include "statuswindow/pictures.h"
#include "statuswindow/program.h"
#include "statuswindow/settings.h"
#include "statuswindow/state.h"

namespace sw {

namespace {

// Deletes the shown job through the spooler. A printer that cannot be opened, or a SetJobA
// failure, returns with no state changed. On success, jobState 0 lets ConfirmClose close without
// asking, and the Cancel Print button is disabled so it cannot be pressed twice.
void cancelPrint() {
    Program& p = g();
    HANDLE h = 0;
    if (!OpenPrinterA(p.printer.c_str(), &h, nullptr)) return;
    BOOL ok = SetJobA(h, p.jobId, 0, nullptr, JOB_CONTROL_DELETE);
    ClosePrinter(h);
    if (!ok) return;
    debug("CANCEL : WM_COMMAND");
    p.duplexSuppressed = true;
    p.jobState = 0;
    EnableWindow(GetDlgItem(p.statusPage, ID_CANCEL_PRINT), FALSE);
}

// Does nothing until a job's document name is known. Once an end tick is set, and no error is
// shown, every tick more than 30 s after it posts end-of-job again. The unsigned subtraction stays
// correct across a tick-count wrap. The elapsed time prints as minutes:seconds, so 125 s gives
// "2:05".
void onJobTimer() {
    Program& p = g();
    if (p.documentName.empty()) return;
    DWORD now = GetTickCount();
    if (p.endTick != 0 && !p.errorShown && now - p.endTick > 30000) PostMessageA(p.frame, WM_QRV_ENDOFJOB, 0, 0);
    DWORD seconds = (now - p.jobStartTick) / 1000;
    char text[32];
    std::snprintf(text, sizeof text, "%d:%02d", int(seconds / 60), int(seconds % 60));
    SetDlgItemTextA(p.statusPage, ID_TIME, text);
    UpdateJobDisplay();
}

// Property sheet notifications return their result through DWLP_MSGRESULT. Returning TRUE tells
// the dialog manager that the message was handled.
INT_PTR answer(HWND page, LRESULT result) {
    SetWindowLongPtrA(page, DWLP_MSGRESULT, result);
    return TRUE;
}

}  // namespace

// The frame keeps its current size and moves to the saved top-left corner, then is shown.
void moveToSavedPosition(HWND frame) {
    LONG x = 0, y = 0;
    ReadWindowPos(&x, &y);
    RECT r{};
    GetWindowRect(frame, &r);
    MoveWindow(frame, x, y, r.right - r.left, r.bottom - r.top, TRUE);
    ShowWindow(frame, SW_SHOW);
}

void setStatusText(const std::string& text) {
    if (g().statusPage) SetDlgItemTextA(g().statusPage, ID_STATUS_TEXT, text.c_str());
}


// Builds the status line from spooler job-status bits, joined with "; ". For example, status 0x21
// gives PAUSED; OFF-LINE. Only one of deleted (0x100), deleting (0x4), spooling (0x8) or printing
// (0x10) appears, in that order of precedence. Printing reads PRINTING only on port types 10 and
// 14, and SPOOLING elsewhere. Nothing is written while an error is shown, so the error text stays.
void ShowJobStatus(DWORD status) {
    Program& p = g();
    if (p.errorShown) return;
    std::vector<std::string> parts;
    if (status & 0x1) parts.push_back(str(200));
    if (status & 0x100) parts.push_back(str(210));
    else if (status & 0x4) parts.push_back(str(202));
    else if (status & 0x8) parts.push_back(str(203));
    else if (status & 0x10) parts.push_back(str(p.portType == 10 || p.portType == 14 ? 204 : 203));
    // The off-line sound plays once per off-line spell. The flag clears when the bit drops, so a
    // later spell sounds again.
    if (status & 0x20) {
        parts.push_back(str(205));
        if (!p.offlineSoundPlayed) sound("offline.wav");
        p.offlineSoundPlayed = true;
    } else {
        p.offlineSoundPlayed = false;
    }
    if (status & 0x80) parts.push_back(str(207));
    std::string text;
    for (const std::string& s : parts) text += (text.empty() ? "" : "; ") + s;
    setStatusText(text);
}

namespace {

// Asks for the size of the job's level-2 record: 0 and ERROR_INVALID_PARAMETER
// when the queue no longer holds the job.
DWORD jobRecordSize(HANDLE printer, DWORD jobId, bool* gone) {
    DWORD needed = 0;
    GetJobA(printer, jobId, 2, nullptr, 0, &needed);
    *gone = needed == 0 && GetLastError() == ERROR_INVALID_PARAMETER;
    return needed;
}

}  // namespace

// Returns false when the printer cannot be opened, so a failed open never counts as the job having
// left the queue.
bool JobLeftQueue() {
    Program& p = g();
    HANDLE h = 0;
    if (!OpenPrinterA(p.printer.c_str(), &h, nullptr)) return false;
    bool gone = false;
    jobRecordSize(h, p.jobId, &gone);
    ClosePrinter(h);
    return gone;
}

// Uses the two-call GetJobA pattern: first the size, then the level-2 record. The buffer has at
// least one byte, so data() is valid even when the size is 0.
void UpdateJobDisplay() {
    Program& p = g();
    HANDLE h = 0;
    if (!OpenPrinterA(p.printer.c_str(), &h, nullptr)) return;
    bool gone = false;
    DWORD needed = jobRecordSize(h, p.jobId, &gone);
    std::vector<BYTE> buffer(needed ? needed : 1);
    bool ok = needed && GetJobA(h, p.jobId, 2, buffer.data(), needed, &needed);
    ClosePrinter(h);
    if (!ok) {
        // A job shown and still open that the spooler no longer has (its
        // program died, or it was deleted) gets no close: it ends here.
        if (gone && p.jobShown && p.jobOpen) {
            debug("PrtDrv : the job is gone");
            p.jobOpen = false;
            EndJob();
        }
        return;
    }
    p.jobShown = true;
    const auto* job = reinterpret_cast<const JOB_INFO_2A*>(buffer.data());
    // jobState changes only for datatypes starting with RAW or QEMF. Any other datatype keeps the
    // earlier state.
    std::string datatype = job->pDatatype ? job->pDatatype : "";
    if (datatype.rfind("RAW", 0) == 0) p.jobState = 3;
    else if (datatype.rfind("QEMF", 0) == 0) p.jobState = 2;
    p.documentName = job->pDocument ? job->pDocument : "";
    HWND page = p.statusPage;
    // For raw jobs, the size shrinks as the job drains, so progress is measured against the
    // largest size seen. For example, largest 1000 and size now 250 give 75 % and 250 left to
    // print. At 0 %, the current size itself is shown.
    if (p.jobState == 3) {
        SetDlgItemTextA(page, ID_PAGE_LABEL, str(24).c_str());
        DWORD size = job->Size;
        if (size > p.largestRawSize) p.largestRawSize = size;
        DWORD largest = p.largestRawSize;
        DWORD percent = largest ? DWORD((uint64_t(largest) - size) * 100 / largest) : 0;
        if (p.progress) {
            SendMessageA(p.progress, PBM_SETRANGE, 0, MAKELPARAM(0, 100));
            SendMessageA(p.progress, PBM_SETPOS, percent, 0);
        }
        DWORD left = percent == 0 ? size : DWORD(uint64_t(100 - percent) * largest / 100);
        SetDlgItemTextA(page, ID_PAGE_VALUE, std::to_string(left).c_str());
        if (p.windows2000 && p.portType == 10 && p.port.find("USB") != std::string::npos) {
            SetDlgItemTextA(page, ID_PAGE_LABEL, "");
            SetDlgItemTextA(page, ID_PAGE_VALUE, "");
        }
    } else {
        DWORD printed = job->PagesPrinted;
        DWORD total = 0;
        // A QEMF job with a known page count uses that count. Otherwise the spooler's total is
        // used. A total of 0 with "OPEN" in the job text marks the job open-ended. Until the close
        // is seen, the pages already printed are added to the total.
        if (p.jobState == 2 && p.totalPages != 0) {
            total = p.totalPages;
        } else {
            total = job->TotalPages;
            if (total == 0 && std::string(p.jobText).find("OPEN") != std::string::npos) p.openEnded = true;
            if (!p.closeSeen) total += printed;
        }
        if (p.progress) {
            // Totals above 100 set the bar's range to 0 to 100 and give it a percentage. Smaller
            // totals use the page counts directly.
            if (total > 100) {
                SendMessageA(p.progress, PBM_SETRANGE, 0, MAKELPARAM(0, 100));
                SendMessageA(p.progress, PBM_SETPOS, WPARAM(uint64_t(printed) * 100 / total), 0);
            } else {
                SendMessageA(p.progress, PBM_SETRANGE, 0, MAKELPARAM(0, total));
                SendMessageA(p.progress, PBM_SETPOS, printed, 0);
            }
        }
        // Shows the page in progress, capped at the total. For example, 2 printed of 5 gives
        // "3/5", or "3/" when the job is open-ended. A total of 0 leaves the value empty.
        DWORD n = std::min(printed + 1, total);
        char value[32] = "";
        if (n == 0) value[0] = 0;
        else if (p.openEnded) std::snprintf(value, sizeof value, "%u/", unsigned(n));
        else std::snprintf(value, sizeof value, "%u/%u", unsigned(n), unsigned(total));
        SetDlgItemTextA(page, ID_PAGE_VALUE, value);
    }
    SetDlgItemTextA(page, ID_JOB_NAME, p.documentName.c_str());
    ShowJobStatus(job->Status);
}

// Stores the page and its parent frame for the rest of the program. On first opening in setup or
// cartridge mode, it posts a switch to the Cartridge page. Otherwise it restores the saved
// position and posts kInitMessage, so initialisation runs after this handler returns.
INT_PTR StatusPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
    Program& p = g();
    switch (message) {
    case WM_INITDIALOG: {
        p.statusPage = page;
        EnableWindow(GetDlgItem(page, ID_CANCEL_PRINT), FALSE);
        SetDlgItemTextA(page, ID_PAGE_LABEL, str(8).c_str());
        HWND frame = GetParent(page);
        p.frame = frame;
        bool cartridge = p.setupMode || p.commandLine.find("CART") != std::string::npos;
        if (cartridge && !p.initDone) {
            SetDlgItemTextA(page, ID_PORT, p.port.c_str());
            PostMessageA(frame, PSM_SETCURSEL, 1, 0);
        } else if (!p.initDone) {
            moveToSavedPosition(frame);
            PostMessageA(page, kInitMessage, 0, 0);
        }
        return TRUE;
    }
    // The initialising text shows only while two-way is on. After InitSW, the text is cleared
    // unless an error message has taken the line.
    case kInitMessage:
        if (!p.twoWayOff) setStatusText(str(131));
        InitSW(page);
        if (!p.errorShown) setStatusText("");
        SetDlgItemTextA(page, ID_PORT, p.port.c_str());
        return TRUE;
    case WM_TIMER:
        if (wParam == kJobTimer) onJobTimer();
        return TRUE;
    case WM_PAINT: paintStatusPage(page); return TRUE;
    case WM_HELP:
    case WM_CONTEXTMENU: return onPageHelp(HelpPage::Status, message, wParam, lParam) ? TRUE : FALSE;
    case WM_COMMAND:
        if (LOWORD(wParam) == ID_CANCEL_PRINT) {
            cancelPrint();
            return TRUE;
        }
        return FALSE;
    case WM_NOTIFY: {
        const auto* n = reinterpret_cast<const NMHDR*>(lParam);
        if (n->code == PSN_HELP) {
            WinHelpA(page, helpFile().c_str(), HELP_CONTEXT, 4);
            return TRUE;
        }
        // PSNRET_INVALID_NOCHANGEPAGE keeps the sheet open on this page. For PSN_QUERYCANCEL, a
        // TRUE result stops the close.
        if (n->code == PSN_APPLY) return answer(page, ConfirmClose(page) ? PSNRET_NOERROR : PSNRET_INVALID_NOCHANGEPAGE);
        if (n->code == PSN_QUERYCANCEL) return answer(page, ConfirmClose(page) ? FALSE : TRUE);
        return FALSE;
    }
    case WM_DESTROY:
        // The pages go before their frame: the frame's position is kept now,
        // while the frame procedure that keeps it on WM_DESTROY is still installed.
        if (p.frame && p.previousFrameProc && !isMinimized(p.frame)) {
            RECT r{};
            GetWindowRect(p.frame, &r);
            SaveWindowPos(r.left, r.top);
        }
        // Restoring the previous procedure and clearing it makes both blocks run at most once.
        if (p.frame && p.previousFrameProc) {
            SetWindowLongPtrA(p.frame, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(p.previousFrameProc));
            p.previousFrameProc = nullptr;
        }
        KillTimer(page, kJobTimer);
        // Clearing statusPage stops setStatusText from writing to a destroyed page.
        p.statusPage = 0;
        p.progress = 0;
        return FALSE;
    default: return FALSE;
    }
}

namespace {

// Buttons 1035 and 1036 both apply the check boxes: 1007 turns on run-minimized, and 1006 sets
// don't-ask and saves it at once. ConfirmClose reads 1036 as close anyway and 1035 as minimize.
// Button 1037 and Escape both end with 1037, which keeps the sheet open.
INT_PTR CloseWarningDlgProc(HWND dlg, UINT message, WPARAM wParam, LPARAM) {
    if (message == WM_INITDIALOG) return TRUE;
    if (message != WM_COMMAND) return FALSE;
    int id = LOWORD(wParam);
    if (id == 1035 || id == 1036) {
        Program& p = g();
        if (IsDlgButtonChecked(dlg, 1007) == BST_CHECKED) p.options.runMinimized = true;
        if (IsDlgButtonChecked(dlg, 1006) == BST_CHECKED) {
            p.options.dontAsk = true;
            SaveDontAsk();
        }
        EndDialog(dlg, id);
        return TRUE;
    }
    if (id == 1037 || id == IDCANCEL) {
        EndDialog(dlg, 1037);
        return TRUE;
    }
    return FALSE;
}

}  // namespace

// Closes without asking when closing was already confirmed, asking is turned off, no job is
// tracked, or the close comes at the end of a job. Otherwise the warning dialog decides. Close
// sets closeAnyway, so later queries in the same close pass without a second dialog. Minimize and
// Cancel both return false, keeping the sheet open.
bool ConfirmClose(HWND) {
    Program& p = g();
    if (p.closeAnyway || p.options.dontAsk || p.jobState == 0) return true;
    if (p.closingAtEnd) return true;
    INT_PTR r = DialogBoxParamA(kModule, MAKEINTRESOURCEA(250), p.statusPage, CloseWarningDlgProc, 0);
    if (r == 1036) {
        p.closeAnyway = true;
        return true;
    }
    if (r == 1035) ShowWindow(p.frame, SW_MINIMIZE);
    return false;
}

}  // namespace sw
