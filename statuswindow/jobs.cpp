// Job notifications from the spooler side: the gate that answers for the
// port claim, each notification code, and the end of a job.
#include <cstring>
#include <filesystem>
#include <vector>

#include "formats/job_notification.h"
#include "formats/printer_flush.h"
#include "platform/base/clock.h"
#include "platform/base/machine.h"
#include "platform/base/wstr.h"
#include "platform/framework/controls.h"
#include "platform/framework/msgbox.h"
#include "platform/spooler/spooler.h"
#include "statuswindow/job_dialogs.h"
#include "statuswindow/program.h"
#include "statuswindow/settings.h"
#include "statuswindow/state.h"
#include "statuswindow/statuslib.h"

namespace sw {

namespace {

// Converts a NUL-terminated UTF-16 name to UTF-8 and keeps at most the first 255 bytes.
std::string narrow(const char16_t* w) {
    std::string s = toUtf8(std::u16string_view(w, std::char_traits<char16_t>::length(w)));
    if (s.size() > 255) s.resize(255);
    return s;
}

bool isPhoto() { return g().leftType == CART_PHOTO || g().rightType == CART_PHOTO; }

// Every notification overwrites Program's job fields before it is dispatched. The page count is
// taken only for SM_OPENJOB and the dry seconds only for SM_DRYTIME, so other codes keep the
// earlier values.
void copyJobPayload(DWORD code, const JobNotification& n) {
    Program& p = g();
    p.closeSeen = false;
    if (code == SM_OPENJOB) p.totalPages = n.totalPages;
    if (code == SM_DRYTIME) p.drySeconds = n.drySeconds;
    p.jobId = n.jobId;
    p.printer = narrow(n.printer);
    std::string port = narrow(n.port);
    // Only the part before the first comma is kept: "LPT1:,LPT2:" gives "LPT1:". A port with no
    // comma is kept whole.
    p.port = port.substr(0, port.find(','));
    std::memcpy(p.jobText, n.text, 5);
    // The 5 copied bytes get a terminator of their own, so the text ends even if the sender sent
    // none.
    p.jobText[5] = 0;
    p.paperSource = n.paperSource;
    // Called for its side effects only: it sets filePort, and for a file port it turns two-way
    // off.
    if (code == SM_OPENJOB) IsFilePort(p.port);
    if (code == SM_CLOSEJOB) p.closeSeen = true;
}

LRESULT onOpenJob() {
    Program& p = g();
    debug("PrtDrv : OnCopyData - SM_OPENJOB");
    p.jobOpen = true;
    p.jobShown = false;
    // A close still waiting out its endTick is ended through the frame before this job's state is
    // set.
    if (p.endTick != 0) SendMessageA(p.frame, WM_QRV_ENDOFJOB, 0, 0);
    SetWindowTextA(p.frame, (p.caption + p.printer).c_str());
    p.cancelledByAlert = p.manualFeedJob = p.dryTimeDisabled = p.paperJamSeen = false;
    p.endTick = 0;
    if (p.paperSource == 4) p.manualFeedJob = true;
    p.launchMode = 2;
    p.jobStartTick = GetTickCount();
    SetDlgItemTextA(p.statusPage, ID_PORT, portDisplayText(p.port).c_str());
    p.portType = portTypeOf(p.port);
    ReadPrinterOptions();
    if (p.options.alwaysOnTop) setTopMost(p.frame, true);
    if (!p.twoWayOff) setStatusText(str(131));
    // "OPEN" is put in jobText only for UpdateJobDisplay and is cleared right after.
    std::memcpy(p.jobText, "OPEN", 5);
    p.openEnded = false;
    UpdateJobDisplay();
    std::memset(p.jobText, 0, sizeof p.jobText);
    // When SetupCartInfo fails, the job timer stops, the status shows 0x100, jobState returns to 0
    // and the cancel button stays disabled.
    int ok = SetupCartInfo(p.statusPage);
    p.jobState = 1;
    if (p.options.runMinimized || p.startedHidden) ShowWindow(p.frame, SW_MINIMIZE);
    InvalidateRect(p.statusPage, nullptr, TRUE);
    if (!ok) {
        KillTimer(p.statusPage, kJobTimer);
        ShowJobStatus(0x100);
        p.jobState = 0;
    }
    EnableWindow(GetDlgItem(p.statusPage, ID_CANCEL_PRINT), ok ? TRUE : FALSE);
    sound(ok ? "QVK_PRST.WAV" : "QVK_NTMG.WAV");
    p.largestRawSize = 0;
    // A notification taken late (it waited while the window took no
    // messages, and its sender went on without an answer) can come for a
    // job that has already left the queue: no close follows for it, so it
    // ends here rather than showing as open until the next job.
    if (ok && JobLeftQueue()) {
        debug("PrtDrv : the job is gone");
        p.jobOpen = false;
        EndJob();
    }
    return ok;
}

// The job ends at once for port type 12, with two-way off, after an alert cancel, or when an end
// is already pending. Otherwise endTick is stamped and the job ends later.
LRESULT onCloseJob() {
    Program& p = g();
    debug("PrtDrv : OnCopyData - SM_CLOSEJOB");
    p.jobOpen = false;
    if (p.portType == 12 || p.twoWayOff || p.cancelledByAlert || p.endPending) return EndJob();
    p.endTick = GetTickCount();
    if (p.endTick == 0) p.endTick = 1;  // 0 means that no wait runs
    return 1;
}

// With two-way off nothing is sent and 1 is returned. If the printer cannot be opened the answer
// is 0.
LRESULT onFlush() {
    Program& p = g();
    if (p.twoWayOff) return 1;
    HANDLE printer = 0;
    if (!OpenPrinterA(p.printer.c_str(), &printer, nullptr)) return 0;
    LRESULT answer = 1;
    bool failed = false;
    // A raw job cut anywhere: enough zero blocks to complete the longest
    // command it can have left open.
    if (p.jobState == 3) {
        // Zero blocks go out only while jobState is 3. The first failed download stops them and
        // skips the eject, and the answer stays 1.
        std::vector<BYTE> zeros(flush::kZeroBlock, 0);
        for (uint32_t i = 0; i < flush::kZeroBlocks && !failed; ++i)
            failed = lib().DownLoadMemory(p.printer.c_str(), p.port.c_str(), zeros.data(), flush::kZeroBlock, 1) != 0;
    }
    if (!failed) {
        // A missing or unreadable CommandSet value counts as 0. Only the value 1 picks the other
        // eject sequence.
        DWORD commandSet = 0, type = 0, needed = 0;
        if (GetPrinterDataA(printer, "CommandSet", &type, reinterpret_cast<BYTE*>(&commandSet), sizeof commandSet,
                            &needed) != ERROR_SUCCESS)
            commandSet = 0;
        DWORD r = commandSet == 1 ? lib().DownLoadMemory(p.printer.c_str(), p.port.c_str(), flush::kEjectCommandSet1,
                                                         sizeof flush::kEjectCommandSet1, 1)
                                  : lib().DownLoadMemory(p.printer.c_str(), p.port.c_str(), flush::kEject,
                                                         sizeof flush::kEject, 1);
        // The answer is 0 when the eject download returns 0, and 1 otherwise.
        answer = r == 0 ? 0 : 1;
    }
    ClosePrinter(printer);
    return answer;
}

// Any paper source other than 4 clears the manual-feed flag. With two-way on the flag is only set.
// With two-way off the user gets a modal message box, played between two sounds.
LRESULT onManualFeed() {
    Program& p = g();
    if (p.paperSource != 4) {
        p.manualFeedJob = false;
        return 1;
    }
    if (!p.twoWayOff) {
        p.manualFeedJob = true;
        return 1;
    }
    bringForward(p.frame);
    SetActiveWindow(p.frame);
    sound("QVK_LPMF.WAV");
    MessageBoxA(p.statusPage, str(124).c_str(), str(261).c_str(), MB_OK);
    sound("QVK_TKYU.WAV");
    return 1;
}

// Once SetupCartInfo succeeds, sends either a clean file or one of two byte sequences. The last
// argument is 1 only with two-way on. A program started hidden exits afterwards whether or not
// anything was sent.
LRESULT onDirectCommand(DWORD code) {
    Program& p = g();
    const char* name = code == TS_CLEAN ? "TS_CLEAN" : code == TS_FORMFEED ? "TS_FORMFEED" : "TS_DOSPRINTFONTS";
    debug(std::string("PrtDrv : OnCopyData - ") + name);
    if (SetupCartInfo(p.statusPage)) {
        DWORD direct = p.twoWayOff ? 0 : 1;
        if (code == TS_CLEAN) {
            // The clean file that is sent depends on whether either cartridge is a photo type.
            lib().DownLoadFile(p.printer.c_str(), p.port.c_str(), isPhoto() ? "kt38clnk.out" : "kt38cln.out", 0);
        } else if (code == TS_FORMFEED) {
            RegisterForAlerts(p.statusPage);
            static const BYTE kFeed[8] = {0x1B, 0x2A, 0x07, 0x63, 0x1B, 0x2A, 0x07, 0x65};
            lib().DownLoadMemory(p.printer.c_str(), p.port.c_str(), kFeed, 8, direct);
        } else {
            RegisterForAlerts(p.statusPage);
            static const BYTE kFonts[2] = {0x1B, 0x7A};
            lib().DownLoadMemory(p.printer.c_str(), p.port.c_str(), kFonts, 2, direct);
        }
        InvalidateRect(p.statusPage, nullptr, TRUE);
    }
    if (p.startedHidden) ExitSW();
    return 1;
}

// Copies the payload first and then dispatches on the code. Unknown codes answer -1. The duplex
// and dry-time dialogs are modal, so their answer goes back only after the user closes them.
LRESULT OnCopyData(DWORD code, const JobNotification& n) {
    Program& p = g();
    copyJobPayload(code, n);
    switch (code) {
    case SM_OPENJOB: return onOpenJob();
    case SM_CLOSEJOB: return onCloseJob();
    case SM_FLIPDUPLEXSHORT:
    case SM_FLIPDUPLEXSHORT2:
        debug("PrtDrv : OnCopyData - SM_FLIPDUPLEXSHORT");
        if (!p.duplexSuppressed) runMoveDuplexDialog(p.statusPage, code);
        return 1;
    case SM_FLUSHPRINTER: return onFlush();
    case SM_MANUALFEED: return onManualFeed();
    case SM_DRYTIME:
        // Cancelling the dialog sets dryTimeDisabled, which onOpenJob clears. This keeps dry-time
        // dialogs off for the rest of the job.
        if (p.drySeconds != 0 && !p.dryTimeDisabled && runDryTimeDialog(p.statusPage, p.drySeconds) == IDCANCEL)
            p.dryTimeDisabled = true;
        return 1;
    case TS_CLEAN:
    case TS_FORMFEED:
    case TS_DOSPRINTFONTS: return onDirectCommand(code);
    default: return -1;
    }
}

}  // namespace

// claimState 0 decodes and dispatches the notification. State 1 answers 0 and moves to 2, state 2
// answers 5 and moves to 3, and state 3 keeps answering 5. Any answer except 5 is returned
// unchanged. An answer of 5, whether from close-down or from an EndJob that closes the program,
// returns 1, and the quit is posted here only while claimState is 0.
LRESULT OnCopyDataGate(const void* data) {
    Program& p = g();
    debug("PrtDrv : WM_COPYDATA");
    LRESULT n = 0;
    switch (p.claimState) {
    case 0: {
        const auto* cds = static_cast<const COPYDATASTRUCT*>(data);
        JobNotification note{};
        // A notification shorter than its record is refused: nothing of it is read.
        if (!cds || !decodeJobNotification(static_cast<const uint8_t*>(cds->lpData), cds->cbData, &note)) n = -1;
        else n = OnCopyData(DWORD(cds->dwData), note);
        break;
    }
    case 3:
        debug("PrtDrv : CLOSE_DOWN AGAIN");
        n = 5;
        break;
    case 2:
        debug("PrtDrv : CLOSE_DOWN");
        p.claimState = 3;
        n = 5;
        break;
    case 1:
        debug("PrtDrv : NOPRINT");
        p.claimState = 2;
        n = 0;
        break;
    default: n = 0; break;  // the port is off-line and the program is closing: the job cannot print
    }
    if (n != 5) {
        debug("PrtDrv : N value = " + std::to_string(n));
        return n;
    }
    if (p.claimState == 0) PostQuitMessage(0);
    return 1;
}

// Clears the job fields and the status controls. When close-at-end applies (no cartridge function
// used, no error shown and no job open), it exits, posts quit and returns 5. Otherwise it returns
// 1.
int EndJob() {
    Program& p = g();
    if (!p.errorShown) sound("QVK_PRCP.WAV");
    p.jobState = 0;
    p.jobShown = false;
    p.documentName.clear();
    for (int id : {ID_PORT, ID_PAGE_VALUE, ID_JOB_NAME, ID_TIME}) SetDlgItemTextA(p.statusPage, id, "");
    p.jobStartTick = 0;
    if (p.progress) SendMessageA(p.progress, PBM_SETPOS, 0, 0);
    if (!p.errorShown) ShowJobStatus(0);
    EnableWindow(GetDlgItem(p.statusPage, ID_CANCEL_PRINT), FALSE);
    // Setting endTick back to 0 marks that no end wait is running.
    p.endTick = 0;
    if (p.options.closeAtEnd && !p.cartridgeFunctionUsed && !p.errorShown && !p.jobOpen) {
        p.closingAtEnd = true;
        ExitSW();
        PostQuitMessage(0);
        return 5;
    }
    return 1;
}

// A port counts as a file when it contains "FILE:", when it names an existing regular file through
// hostPath, or when the part after its third backslash names one. For example,
// \\host\share\out.prn is tested as share\out.prn.
int IsFilePort(const std::string& port) {
    Program& p = g();
    bool file = port.find("FILE:") != std::string::npos;
    auto isFile = [](const std::string& name) {
        auto path = machine::hostPath(name);
        std::error_code ec;
        return path && std::filesystem::is_regular_file(*path, ec);
    };
    if (!file && !port.empty()) {
        file = isFile(port);
        if (!file) {
            size_t at = 0;
            int seen = 0;
            for (size_t i = 0; i < port.size() && seen < 3; ++i)
                if (port[i] == '\\' && ++seen == 3) at = i + 1;
            if (seen == 3) file = isFile(port.substr(at));
        }
    }
    p.filePort = file;
    if (file) {
        // The earlier twoWayOff is saved before two-way is forced off for the file port.
        p.filePortTwoWayOff = p.twoWayOff;
        p.twoWayOff = true;
    }
    return file ? 1 : 0;
}

// When the text has three backslashes in a row, the first of them is dropped. A text over 50
// characters with no blank among its first 46 gets a blank inserted, either before its last
// backslash within the first 45 characters when that backslash is past 38, or at 40. Over 93
// characters, it is cut to 90 and "..." is added.
std::string portDisplayText(const std::string& port) {
    std::string text = port;
    size_t three = text.find("\\\\\\");
    if (three != std::string::npos) text = text.substr(three + 1);
    if (text.size() > 50) {
        size_t blank = text.find(' ');
        if (blank == std::string::npos || blank > 45) {
            size_t last = text.substr(0, 45).rfind('\\');
            text.insert(last != std::string::npos && last > 38 ? last : 40, 1, ' ');
        }
    }
    if (text.size() > 93) text = text.substr(0, 90) + "...";
    return text;
}

}  // namespace sw
