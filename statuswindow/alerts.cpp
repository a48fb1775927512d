// Printer alerts: registration with the printer-status library, and each
// alert's text, sound, help topic and effect on the running job.
#include <cstdio>

#include "platform/base/clock.h"
#include "platform/base/machine.h"
#include "platform/framework/controls.h"
#include "platform/framework/msgbox.h"
#include "platform/framework/shell.h"
#include "statuswindow/program.h"
#include "statuswindow/state.h"
#include "statuswindow/statuslib.h"

namespace sw {

namespace {

// Turns printer alert messages into what the status window shows and does. RegisterForAlerts
// registers the frame window with the printer-status library and posts any alert that
// ReportExistingAlerts returns. OnPrinterAlert then looks each message up in kAlerts by its offset
// from WM_USER and sets the status text, sound, help topic and job cancel from that row. The
// Program flags errorShown, endPending, coverOpenSeen and paperJamSeen carry state from one alert
// to the next, so alerts 617 and 622 act on what earlier alerts recorded.
enum class OnJob { None, Cancel, AppendAndCancel };

struct AlertRow {
    UINT first, last;  // WM_USER + n
    const char* name;
    UINT text;
    const char* sound;
    DWORD topic;
    OnJob onJob;
    bool notice;
};

// Each row covers an inclusive range of offsets from WM_USER, so several codes can share one text.
// A text of 0 shows an empty status text. Notice rows update the text without marking an error.
const AlertRow kAlerts[] = {
    {600, 600, "WM_QRV_PAPEROUT", 213, "QVK_LPAF.WAV", 64, OnJob::None, false},
    {601, 601, "WM_QRV_MANUALPAPER", 214, "QVK_LPMF.WAV", 64, OnJob::None, false},
    {602, 602, "WM_QRV_PAPERJAM", 215, "QVK_PAJM.WAV", 78, OnJob::Cancel, false},
    {603, 605, "WM_QRV_COLORINMONO", 229, "QVK_IVCB.WAV", 26, OnJob::AppendAndCancel, false},
    {606, 608, "WM_QRV_NOCOLORPRINTHEADS", 230, "QVK_CRMG.WAV", 26, OnJob::AppendAndCancel, false},
    {609, 611, "WM_QRV_PRINTHEAD", 256, "QVK_NTMG.WAV", 65, OnJob::AppendAndCancel, false},
    {612, 612, "WM_QRV_CARRIERSTALL", 216, "QVK_PRPB.WAV", 65, OnJob::AppendAndCancel, false},
    {613, 616, "WM_QRV_PRINTHEAD", 256, "QVK_NTMG.WAV", 65, OnJob::AppendAndCancel, false},
    {617, 617, "WM_QRV_POR", 0, "", 0, OnJob::Cancel, false},
    {618, 618, "WM_QRV_NOALERTS", 257, "QVK_NTMG.WAV", 0, OnJob::None, true},
    {621, 621, "WM_QRV_COVEROPEN", 259, "QVK_NTMG.WAV", 0, OnJob::None, false},
    {622, 622, "WM_QRV_ERRORCLEARED", 0, "", 0, OnJob::None, false},
    {626, 626, "WM_QRV_ENDOFJOB", 0, "", 0, OnJob::None, true},
};

const AlertRow* rowOf(UINT n) {
    for (const AlertRow& r : kAlerts)
        if (n >= r.first && n <= r.last) return &r;
    return nullptr;
}

// Does nothing while jobState is 0. Otherwise it clicks Cancel on the status page, if that page
// exists, and sets duplexSuppressed.
void cancelOnAlert(const AlertRow& row) {
    Program& p = g();
    if (p.jobState == 0) return;
    p.cancelledByAlert = true;
    if (p.statusPage) SendMessageA(p.statusPage, WM_COMMAND, MAKEWPARAM(ID_CANCEL_PRINT, BN_CLICKED), 0);
    debug(std::string("CANCEL : ") + row.name);
    p.duplexSuppressed = true;
}

void openHelp(DWORD topic) { WinHelpA(g().frame, helpFile().c_str(), HELP_CONTEXT, topic); }

}  // namespace

std::string helpFile() { return machine::systemDirectory() + "\\SPOOL\\DRIVERS\\W32X86\\2\\" + "KT38NTCP.HLP"; }

void closeHelp() { WinHelpA(g().frame, helpFile().c_str(), HELP_QUIT, 0); }

// Cancel mode is set first in every case. Then it returns 0 when two-way communication is off or
// the port type is 12, and 1 at once when already registered. If the user picks Cancel on the
// retry box, it returns 0 with nothing registered.
int RegisterForAlerts(HWND page) {
    Program& p = g();
    debug("PrtDrv : RegisterForAlerts");
    lib().SetCancelMode(p.printer.c_str(), p.port.c_str(), 1);
    if (p.twoWayOff || p.portType == 12) return 0;
    if (p.alertsRegistered) return 1;
    HWND frame = page ? GetParent(page) : 0;
    if (!frame) frame = p.frame;
    for (;;) {
        LONG handle = -1;
        DWORD r = lib().RegisterForAlerts(frame, p.printer.c_str(), p.port.c_str(), &handle);
        if (r == 1 && handle >= 0) {
            p.alertsRegistered = true;
            p.alertHandle = handle;
            break;
        }
        if (MessageBoxA(page, str(251).c_str(), str(252).c_str(), MB_RETRYCANCEL) != IDRETRY) return 0;
    }
    DWORD existing = lib().ReportExistingAlerts(p.printer.c_str(), p.port.c_str());
    if (existing == 0) return 1;
    if (existing == WM_QRV_COVEROPEN) p.coverOpenSeen = true;
    else PostMessageA(frame, existing, 0, 0);
    return 1;
}

void UnregisterAlerts() {
    Program& p = g();
    if (p.alertsRegistered && libLoaded()) lib().UnRegisterAlerts(p.alertHandle);
    p.alertsRegistered = false;
    p.alertHandle = -1;
}

void OnPrinterAlert(UINT message) {
    Program& p = g();
    if (!p.alertsRegistered && message != WM_QRV_NOALERTS) return;
    UINT n = message - WM_USER;
    // Out of paper during a manual-feed job means: load the manual paper.
    if (n == 600 && p.manualFeedJob) n = 601;
    const AlertRow* row = rowOf(n);
    if (!row) return;
    std::string text;
    // String 256 is a printf format that receives the full message value, e.g. WM_USER + 610 for
    // offset 610.
    if (row->text == 256) {
        char line[96];
        std::snprintf(line, sizeof line, str(256).c_str(), int(WM_USER + n));
        text = line;
    } else if (row->text) {
        text = str(row->text);
    }
    std::string soundName = row->sound;
    if (n == 602) p.paperJamSeen = true;
    // Offsets 606 to 608 mark cartridges missing only in launch mode 0. A cover-open alert during
    // a cartridge change keeps its text but plays no sound.
    if (n >= 606 && n <= 608 && p.launchMode == 0) p.cartridgesMissing = true;
    if (n == 621) {
        p.coverOpenSeen = true;
        if (p.cartridgeChangeRunning) soundName.clear();
    }
    if (row->onJob == OnJob::AppendAndCancel && p.jobState != 0) text += str(258);
    if (row->onJob != OnJob::None) cancelOnAlert(*row);

    // Alert 622 always does the following, and alert 617 only after an error was shown: plays the
    // clearing sound, clears errorShown, restarts a nonzero endTick, closes help and ends a job
    // whose end was waiting.
    if (n == 617 || n == 622) {
        if (n == 622 || p.errorShown) {
            sound("QVK_TKYU.WAV");
            p.errorShown = false;
            if (p.endTick != 0) p.endTick = GetTickCount();
            closeHelp();
            if (p.endPending) EndJob();
        }
    }
    // If endTick is already set the job ends now; otherwise endPending is set so that a later
    // clearing alert ends it.
    if (n == 626) {
        if (p.endTick != 0) EndJob();
        else p.endPending = true;
    }
    if (n != 617 && n != 622 && !row->notice) p.errorShown = true;
    setStatusText(text);
    // While an error is shown, non-notice alerts bring the window forward and may open help. After
    // a clearing alert errorShown is false, so help closes instead.
    if (!row->notice) {
        if (p.errorShown) {
            bringForward(p.frame);
            if (p.options.autoHelp && row->topic) openHelp(row->topic);
        } else if (p.options.autoHelp) {
            closeHelp();
        }
    }
    sound(soundName);
    // Alert 617 unregisters. It exits if a paper jam was seen. With no job running it reads the
    // cartridges again and exits if that read fails.
    if (n == 617) {
        UnregisterAlerts();
        if (p.paperJamSeen) {
            p.paperJamSeen = false;
            ExitSW();
        }
        if (p.jobState == 0 && !SetupCartInfo(p.statusPage)) ExitSW();
    }
    if (n == 622 && p.coverOpenSeen) {
        p.coverOpenSeen = false;
        if (p.jobState == 0 && !p.cartridgeChangeRunning && !p.setupMode && !SetupCartInfo(p.statusPage)) ExitSW();
    }
}

}  // namespace sw
