/*
 * Runs the hidden alert window that owns the tray icon and turns device alerts into jobs and
 * message boxes. Create registers the window with the services object, and OnPortAlert dispatches
 * each WM_PORT_ALERT to the panel handlers (copy, scan, Speed Send, Control Form, printer clock)
 * or to OnCommState. While an alert is handled, busy_ drops new alerts and keeps only the latest
 * link state. A worker thread cycles the tray icon frames during non-link alerts and is stopped
 * through the named "AnimTray" event and a process-wide counter. Failures are reported in message
 * boxes whose texts are registered once here.
 */
#include "controlcentre/app/alertwnd.h"

#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "controlcentre/app/messages.h"
#include "controlcentre/app/panelrequest.h"
#include "controlcentre/app/resources.h"
#include "controlcentre/app/settingsapp.h"
#include "controlcentre/app/winextras.h"
#include "controlcentre/services/controlform.h"
#include "controlcentre/services/mfpservices.h"
#include "controlcentre/services/scanfiles.h"
#include "platform/base/debug.h"
#include "platform/framework/menu.h"
#include "platform/framework/msgbox.h"
#include "platform/framework/shell.h"
#include "platform/framework/system.h"
#include "platform/ipc/sync.h"
#include "portshare/portalert.h"

namespace {
// Create registers this class once and reuses it when it already exists.
constexpr const char* kClass = "TVNK3820AlertWnd";
constexpr UINT IDS_TRAY_TIP = 129;
constexpr UINT IDS_FORM_TITLE = 4000;
constexpr UINT IDS_FORM_PRINT_FAILED = 5578;
constexpr UINT IDS_FORM_LOAD_FAILED = 5579;
constexpr UINT IDS_FORM_RESULTS = 5580;  // + the jobs' result 1 to 9
constexpr UINT IDS_FORM_SCAN_FAILED = 5590;
constexpr UINT IDS_FORM_READ_FAILED = 5591;
constexpr UINT IDS_FORM_GROUP_TAKEN = 5598;  // the jobs' result 10
constexpr UINT IDS_SCAN_FAILED = 5599;       // the jobs' result 11, and a failed Scan To
constexpr UINT IDS_FEEDER_EMPTY = 5600;      // a panel Scan To or Speed Send found no page
constexpr UINT IDS_COPY_PAGE_UNREADABLE = 5604;  // a copy's scanned page not read, and the jobs' result 12
constexpr UINT IDS_FAX_PAGE_UNREADABLE = 5605;   // a fax's scanned page not read, and the jobs' result 13
// The results table below puts the Fax failure at offset 8 and the Copy failure at offset 9, so
// these ids are 5588 and 5589 and reuse those strings.
constexpr UINT IDS_FAX_FAILED = IDS_FORM_RESULTS + 8;
constexpr UINT IDS_COPY_FAILED = IDS_FORM_RESULTS + 9;

// The window's, the icon's and the Control Form messages' resources.
void registerAlertResources() {
    // A function-local static is initialised once per process, so a second CAlertWnd does not
    // register the strings, icons or menu again.
    static const bool done = [] {
        using framework::registerString;
        const HINSTANCE m = ccapp::kAppModule;
        registerString(m, IDS_TRAY_TIP, "Torvane K3820");
        registerString(m, IDS_FORM_TITLE, "Control Form");
        registerString(m, IDS_FORM_PRINT_FAILED,
                       "The Control Form could not be printed. Please check that the Torvane K3820 printer is "
                       "installed and ready, and try again.");
        registerString(m, IDS_FORM_LOAD_FAILED,
                       "An error occurred while attempting to load the Control Form file. The file may be missing or "
                       "corrupt.\n\nPlease reboot your computer and try again, and if you are still experiencing "
                       "difficulty, you will need to reinstall the software.");
        const char* results[] = {
            "The Control Form ID is missing or invalid. If this problem persists, please reinstall the printer "
            "software.",
            "The Control Form version could not be determined. Would you like to print a new Control Form now?",
            "Your Control Form is outdated and cannot be used. Would you like to print a new Control Form now?",
            "No pages were included with the Control Form. Place your pages behind the Control Form, place the "
            "entire stack face down in the input tray, and try again.",
            "No operation was selected on the Control Form (Fax, Copy, or Scan). Please mark your selection, or "
            "make a larger mark, and try again.",
            "You have attempted a fax operation, but no Fax From entries were found. Please use the Settings "
            "utility to enter your Speed Send addresses, and select the entries you wish to appear on the Control "
            "Form.",
            "You have attempted a fax operation, but no Fax To entries were marked or found. Please use the "
            "Settings utility to enter your Speed Send addresses, and select the entries you wish to appear on the "
            "Control Form. Then mark the box next to the entries for those you wish to send a fax to.",
            "The Fax operation failed. The K3820 may be busy printing or scanning. Please wait until the K3820 is "
            "no longer busy and try again.",
            "The Copy operation failed. The K3820 may be busy printing or scanning. Please wait until the K3820 is "
            "no longer busy and try again.",
        };
        // Entry i gets id IDS_FORM_RESULTS + 1 + i, so result 1 maps to 5581 and result 9 maps to
        // 5589, matching OnControlFormEvent adding the result to IDS_FORM_RESULTS.
        for (UINT i = 0; i < 9; ++i) registerString(m, IDS_FORM_RESULTS + 1 + i, results[i]);
        registerString(m, IDS_FORM_SCAN_FAILED,
                       "The Control Form could not be scanned. Please try again. If the problem persists, try "
                       "rebooting your computer.");
        registerString(m, IDS_FORM_READ_FAILED,
                       "The Control Form could not be read. Print a new Control Form and try again. If the problem "
                       "persists, try rebooting your computer.");
        registerString(m, IDS_FORM_GROUP_TAKEN,
                       "The fax was not sent. The Control Form sends its faxes through Speed Send group 69, which "
                       "holds one of your own groups, and groups 60 to 68 are all in use, so your group could not be "
                       "moved. Please use the Settings utility to delete one of your Speed Send groups, and try "
                       "again.");
        registerString(m, IDS_SCAN_FAILED,
                       "The Scan operation failed. Pages that were scanned and saved are kept in your User "
                       "Folder. Please check the Scan To settings (the User Folder, the menu entry's program and "
                       "the OCR program) and the room left on the disk, and try again.");
        registerString(m, IDS_FEEDER_EMPTY,
                       "No pages were found in the input tray. Place your pages face down in the input tray, and "
                       "try again.");
        registerString(m, IDS_COPY_PAGE_UNREADABLE,
                       "The Copy operation failed. A scanned page could not be read, so no page was printed. "
                       "Please check the room left on the disk, and try again.");
        registerString(m, IDS_FAX_PAGE_UNREADABLE,
                       "The Fax operation failed. A scanned page could not be read, so nothing was sent. Please "
                       "check the room left on the disk, and try again.");
        // Frame ids are offsets from kIconFirstFrame, so the first frame gets deviceIcon(0), the
        // next deviceIcon(1), and so on.
        for (UINT id = CAlertWnd::kIconFirstFrame; id <= CAlertWnd::kIconLastFrame; ++id)
            framework::registerIcon(m, int(id), ccapp::deviceIcon(int(id - CAlertWnd::kIconFirstFrame)));
        // OnCommState shows this icon when the link is down.
        framework::registerIcon(m, int(CAlertWnd::kIconUnreachable), ccapp::deviceIcon(-1, false));
        // One popup whose command ids WindowProc handles under WM_COMMAND.
        framework::registerMenu(m, int(CAlertWnd::kTrayId),
                                {{"", 0, MF_POPUP,
                                  {{"&K3820 Settings", CAlertWnd::ID_SETTINGS, MF_STRING, {}},
                                   {"", 0, MF_SEPARATOR, {}},
                                   {"&Control Program", CAlertWnd::ID_CONTROL_PROGRAM, MF_STRING, {}},
                                   {"&Properties", CAlertWnd::ID_PROPERTIES, MF_STRING, {}},
                                   {"", 0, MF_SEPARATOR, {}},
                                   {"&Shutdown", CAlertWnd::ID_SHUTDOWN, MF_STRING, {}}}}});
        return true;
    }();
    (void)done;
}

// A message box owned by the window, its title and text from the strings.
int showBox(HWND owner, UINT titleId, UINT textId, UINT flags) {
    const std::string text = framework::loadString(ccapp::kAppModule, textId);
    const std::string title = framework::loadString(ccapp::kAppModule, titleId);
    // The button pressed is returned, which OnControlFormEvent compares with IDYES.
    return MessageBoxA(owner, text.c_str(), title.c_str(), flags);
}

// Animation threads not yet ended: stopping the animation waits for its
// thread, whose last act is the normal icon, so an icon set afterwards (the
// link state) is the one that stays.
std::mutex g_animationLock;
std::condition_variable g_animationEnded;
int g_animationsRunning = 0;

void animationStarted() {
    std::lock_guard<std::mutex> hold(g_animationLock);
    ++g_animationsRunning;
}
void animationEnded() {
    {
        std::lock_guard<std::mutex> hold(g_animationLock);
        --g_animationsRunning;
    }
    // Waiters recheck the count under the lock through their predicate, so notifying after the
    // lock is released loses no wakeup.
    g_animationEnded.notify_all();
}
void waitAnimationsEnded() {
    std::unique_lock<std::mutex> hold(g_animationLock);
    // Returns at once when no animation thread is counted.
    g_animationEnded.wait(hold, [] { return g_animationsRunning == 0; });
}

// The animation thread: a frame every 100 ms until "AnimTray" is set, then the normal icon.
UINT animateTrayProc(LPVOID param) {
    auto* tray = static_cast<CTrayIcon*>(param);
    UINT frame = CAlertWnd::kIconFirstFrame;
    if (tray) {
        // This opens the event that the CAlertWnd constructor created auto-reset, so one SetEvent
        // from AnimateTray releases one wait here.
        HANDLE ev = OpenEventA(EVENT_ALL_ACCESS, FALSE, "AnimTray");
        for (;;) {
            // Any result other than a timeout ends the loop, whether the event was set or the wait
            // failed.
            if (WaitForSingleObject(ev, 100) != WAIT_TIMEOUT) break;
            // Wraps from kIconLastFrame back to kIconFirstFrame, so the first frame shown is the
            // one after kIconFirstFrame.
            frame = frame == CAlertWnd::kIconLastFrame ? CAlertWnd::kIconFirstFrame : frame + 1;
            tray->SetIconById(frame);
        }
        if (ev) CloseHandle(ev);
        // Set before the count drops, so an icon set after waitAnimationsEnded returns replaces
        // this one.
        tray->SetIconById(CAlertWnd::kIconNormal);
    }
    // Runs even with no tray, so every animationStarted is balanced.
    animationEnded();
    return 0;
}
}  // namespace

// The counter is shared by all windows, so this is true while any animation thread in the process
// has not yet ended.
bool CAlertWnd::animating() {
    std::lock_guard<std::mutex> hold(g_animationLock);
    return g_animationsRunning > 0;
}

CAlertWnd::CAlertWnd() {
    ccapp::registerResources();  // the program's title, which its boxes carry
    registerAlertResources();
    // Named so the animation thread can open it, and auto-reset so each SetEvent ends one wait.
    animEvent_ = CreateEventA(nullptr, FALSE, FALSE, "AnimTray");
}

CAlertWnd::~CAlertWnd() {
    Close();
    if (animEvent_) CloseHandle(animEvent_);
}

void CAlertWnd::Close() {
    // The animation thread, which uses the icon, has ended before it goes.
    AnimateTray(false);
    tray_.reset();
    HWND h = m_hWnd;
    // DestroyWindow succeeds only for a window of the calling thread, so from another thread the
    // window is left as it is.
    if (h && IsWindow(h) && GetWindowThreadProcessId(h, nullptr) == GetCurrentThreadId()) ::DestroyWindow(h);
}

BOOL CAlertWnd::Create() {
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = DefWindowProcA;
    wc.hInstance = ccapp::kAppModule;
    wc.lpszClassName = kClass;
    WNDCLASSEXA existing{};
    // A second Create finds the class already registered and skips registration.
    if (!GetClassInfoExA(ccapp::kAppModule, kClass, &existing)) RegisterClassExA(&wc);
    // The window has zero size and no WS_VISIBLE, so it is never shown and serves only to receive
    // messages.
    HWND h = CreateWindowExA(0, kClass, "MFPAlert", 0, 100, 100, 0, 0, 0, 0, ccapp::kAppModule, nullptr);
    // Subclassing attaches this object, so WindowProc receives the window's messages.
    if (!h || !SubclassWindow(h)) return FALSE;
    HANDLE small = LoadImageA(ccapp::kAppModule, MAKEINTRESOURCEA(ccapp::IDI_APP), IMAGE_ICON, 16, 16, 0);
    if (small) SendMessageA(h, WM_SETICON, ICON_SMALL, LPARAM(small));
    theServices.RegisterAlertWindow(h);
    // One probe: the link state reaches this window as ALERT_PORT_STATUS.
    if (theServices.RequestPriority()) theServices.ReleasePriority();
    return TRUE;
}

BOOL CAlertWnd::CreateTrayIcon() {
    if (!tray_) {
        tray_ = std::make_unique<CTrayIcon>(kTrayId);
        tray_->SetNotifyWindow(m_hWnd, WM_TRAY_NOTIFY);
        // Returns whether the first icon was set; a later call returns TRUE without touching the
        // icon.
        return tray_->SetIconById(kIconNormal);
    }
    return TRUE;
}

void CAlertWnd::AnimateTray(bool start) {
    if (start) {
        // Only one animation per window runs at a time, so a start while one is running does
        // nothing.
        if (!animation_) {
            // Counted before the thread exists, so a stop that follows at once still waits for it;
            // the count is undone when the thread cannot be created.
            animationStarted();
            animation_ = framework::AfxBeginThread(animateTrayProc, tray_.get());
            if (!animation_) animationEnded();
        }
        return;
    }
    // Sets the event and blocks until every counted thread has set the normal icon and ended.
    if (animation_ && animEvent_) {
        SetEvent(animEvent_);
        waitAnimationsEnded();
    }
    animation_ = nullptr;
}

void CAlertWnd::OnSettings() {
    // Ignored while an alert is being handled.
    if (!busy_ && owner) owner->OpenSettings();
}

LRESULT CAlertWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_TRAY_NOTIFY:
        // Without a tray icon, the notification is ignored.
        return tray_ ? tray_->OnTrayMessage(wParam, lParam) : 0;
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case ID_SETTINGS: OnSettings(); return 0;
        case ID_SHUTDOWN:
            if (owner) owner->Quit();
            return 0;
        case ID_CONTROL_PROGRAM: CMFPServices::StartControlProgram(); return 0;
        case ID_PROPERTIES: theServices.ShowPrinterProperties(""); return 0;
        default: break;
        }
        break;
    case WM_PORT_ALERT: return OnPortAlert(wParam, lParam);
    case WM_SETTINGS_OPEN: OnSettings(); return 0;
    case WM_TELL_REGISTRY:
        if (owner) owner->TellRegistryProblem();
        return 0;
    case WM_SETTINGS_QUIT:
        if (owner) owner->Quit();
        return 0;
    default: break;
    }
    // Messages not handled above, including commands outside the tray menu, go to the default
    // handling.
    return CWnd::WindowProc(message, wParam, lParam);
}

namespace {

// One debug line per alert: whether it was handled or dropped.
void alertLine(const char* what, WPARAM wParam, LPARAM lParam) {
    char line[96];
    std::snprintf(line, sizeof line, "TVNK3820 : alert %x (%ld) %s\n", unsigned(wParam), long(lParam), what);
    OutputDebugStringA(line);
}

}  // namespace

LRESULT CAlertWnd::OnPortAlert(WPARAM wParam, LPARAM lParam) {
    // Link-state alerts neither animate the tray nor are dropped while busy.
    const bool portStatus = wParam == ALERT_BASE + ALERT_PORT_STATUS;
    if (busy_) {
        // Other requests are dropped; the link's latest state is kept and
        // shown once the current handling has ended.
        if (portStatus) linkPending_ = lParam == 0 ? kLinkUp : kLinkDown;
        alertLine(portStatus ? "kept" : "dropped", wParam, lParam);
        return 0;
    }
    // Set before BringToFront and the handlers, because a modal message box's loop can deliver new
    // alerts to this window, and those must take the busy branch above.
    busy_ = 1;
    if (owner) owner->BringToFront();
    if (!portStatus) AnimateTray(true);
    tvn::PanelEvent e{};
    switch (wParam) {
    // This kind is read from the device and dispatched by OnPanelEvent, while cases 1, 2 and 6
    // read the event here and go straight to their handler.
    case ALERT_BASE + 0: OnPanelEvent(); break;
    case ALERT_BASE + 1:
        if (readPanelEvent(e)) OnPanelCopy(e);
        break;
    case ALERT_BASE + 2:
        if (readPanelEvent(e)) OnPanelScan(e);
        break;
    case ALERT_BASE + 6:
        if (readPanelEvent(e)) OnPanelSpeedSend(e);
        break;
    case ALERT_BASE + ALERT_SET_TIME: theServices.SetPrinterClock(nullptr); break;
    case ALERT_BASE + ALERT_PORT_STATUS: OnCommState(lParam == 0); break;
    default: break;
    }
    // Stopped before pending link states are applied, so the animation's final normal icon cannot
    // overwrite the link icon set below.
    if (!portStatus) AnimateTray(false);
    // Each pass applies the most recent state and clears it, and the loop ends when no new state
    // has been kept meanwhile.
    while (linkPending_ != kLinkNone) {
        const bool available = linkPending_ == kLinkUp;
        linkPending_ = kLinkNone;
        OnCommState(available);
    }
    // Cleared only after every pending link state has been applied.
    busy_ = 0;
    alertLine("handled", wParam, lParam);
    return 0;
}

bool CAlertWnd::readPanelEvent(tvn::PanelEvent& e) { return theServices.GetPanelEvent(e) == tvn::TX_OK; }

void CAlertWnd::OnPanelEvent() {
    tvn::PanelEvent e{};
    // A failed read or a nonzero zero field ends the handling with no box.
    if (!readPanelEvent(e) || e.zero != 0) return;
    switch (e.kind) {
    case tvn::PANEL_CONTROL_FORM: OnControlFormEvent(e.value != 0); break;
    case tvn::PANEL_COPY: OnPanelCopy(e); break;
    case tvn::PANEL_SCAN: OnPanelScan(e); break;
    case tvn::PANEL_SPEED_SEND: OnPanelSpeedSend(e); break;
    case tvn::PANEL_SET_TIME: theServices.SetPrinterClock(nullptr); break;
    default: break;
    }
}

void CAlertWnd::OnPanelCopy(const tvn::PanelEvent& e) {
    if (!ccapp::copyRequestValid(e)) return;
    tvn::CopySettings copy;
    copy.Mode = e.mode;
    // The panel's contrast is inverted for the job, so panel 0 becomes 4 and panel 4 becomes 0.
    copy.Contrast = BYTE(4 - e.contrast);
    // A scale of 0 is taken as 100.
    copy.Scale = e.scale == 0 ? BYTE(100) : e.scale;
    copy.Collate = e.collate;
    copy.Order = e.order;
    const int result = theServices.CopyJob(copy, e.value);
    // COPY_PAGE_UNREADABLE gets its own text, and any other nonzero result gets the general Copy
    // failure.
    if (result == tvn::COPY_PAGE_UNREADABLE) jobFailedBox(IDS_COPY_PAGE_UNREADABLE);
    else if (result != 0) jobFailedBox(IDS_COPY_FAILED);
}

namespace {
// A scan that ended well without a page found the feeder empty, unless no
// user folder is set (then nothing was scanned at all).
bool feederWasEmpty(int result, int pages) {
    // Only a job that succeeded with zero pages can count as an empty feeder.
    if (result != 0 || pages != 0) return false;
    tvn::ScanToMenuEntry folder;
    // The entry must be read with result 0 and have a non-empty Application; otherwise zero pages
    // is not reported as an empty feeder.
    return CMFPServices::GetScanToEntry(folder, tvn::SCANTO_FOLDER) == 0 && !folder.Application.empty();
}
}  // namespace

void CAlertWnd::OnPanelScan(const tvn::PanelEvent& e) {
    if (!ccapp::scanRequestValid(e)) return;
    int pages = 0;
    // The entry number is the panel value minus kScanToEntryBase, and contrast is inverted as for
    // a copy.
    const int result = theServices.ScanToJob(int(e.value) - ccapp::kScanToEntryBase, e.fileType, e.mode,
                                             4 - int(e.contrast), -1, &pages, nullptr);
    if (feederWasEmpty(result, pages)) jobFailedBox(IDS_FEEDER_EMPTY);
    else if (result != 0 && result != tvn::SCANTO_MAIL_NOT_SENT) jobFailedBox(IDS_SCAN_FAILED);
}

void CAlertWnd::OnPanelSpeedSend(const tvn::PanelEvent& e) {
    if (!ccapp::speedSendRequestValid(e)) return;
    std::vector<std::string> files;
    int count = 42;
    // Pages are scanned into files first; count is then checked as the page total, and files holds
    // the names passed to SpeedSendJob.
    const int scanned = theServices.ScanToFiles(1, e.mode, e.contrast, -1, &count, &files);
    // A mail that fails has been told by the mail client; the Fax message
    // is for a scan or a fax that failed.
    if (feederWasEmpty(scanned, count)) jobFailedBox(IDS_FEEDER_EMPTY);
    else if (scanned != 0) jobFailedBox(IDS_FAX_FAILED);
    else if (count > 0) {
        const int sent = theServices.SpeedSendJob(e.value, e.fine != 0, files);
        // SPEEDSEND_PAGE_UNREADABLE gets its own text, and any other nonzero result gets the
        // general Fax failure.
        if (sent == tvn::SPEEDSEND_PAGE_UNREADABLE) jobFailedBox(IDS_FAX_PAGE_UNREADABLE);
        else if (sent != 0) jobFailedBox(IDS_FAX_FAILED);
    }
}

// Titled as the program's other boxes are (the firmware prompt, a failed
// mail or save): with the program's own name.
void CAlertWnd::jobFailedBox(UINT stringId) {
    showBox(m_hWnd, ccapp::IDS_SETTINGS_TITLE, stringId, MB_OK | MB_ICONEXCLAMATION);
}

// The box carries the Control Form title and returns the button pressed.
int CAlertWnd::formBox(UINT stringId, UINT flags) { return showBox(m_hWnd, IDS_FORM_TITLE, stringId, flags); }

void CAlertWnd::OnControlFormEvent(bool printNewForm) {
    // No owner, no form or a failed load all lead to the load-failed box.
    CControlForm* form = owner ? owner->controlForm() : nullptr;
    if (!form || !form->Load()) {
        formBox(IDS_FORM_LOAD_FAILED, MB_OK | MB_ICONSTOP);
        return;
    }
    // A request to print a new form skips scanning and recognition.
    if (printNewForm) {
        printForm(*form);
        return;
    }
    if (!form->Scan()) {
        formBox(IDS_FORM_SCAN_FAILED, MB_OK | MB_ICONSTOP);
        return;
    }
    if (form->Recognize() != 0) {
        formBox(IDS_FORM_READ_FAILED, MB_OK | MB_ICONSTOP);
        return;
    }
    const int result = form->Execute();
    // These results have their own strings outside the 1 to 9 range that IDS_FORM_RESULTS covers.
    if (result == 10 || result == kFormScanFailed || result == kFormCopyPageUnreadable ||
        result == kFormFaxPageUnreadable) {
        formBox(result == 10                        ? IDS_FORM_GROUP_TAKEN
                : result == kFormScanFailed         ? IDS_SCAN_FAILED
                : result == kFormCopyPageUnreadable ? IDS_COPY_PAGE_UNREADABLE
                                                    : IDS_FAX_PAGE_UNREADABLE,
                MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    // Any other result, 0 included, ends with no box.
    if (result < 1 || result > 9) return;
    // Results 2 and 3 ask whether to print a new form; for example, result 3 shows string 5583
    // with Yes and No, and Yes prints.
    const bool question = result == 2 || result == 3;
    const int answer = formBox(IDS_FORM_RESULTS + UINT(result), (question ? MB_YESNO : MB_OK) | MB_ICONEXCLAMATION);
    if (question && answer == IDYES) printForm(*form);
}

void CAlertWnd::printForm(CControlForm& form) {
    // Only a failed print shows a box; a successful print is silent.
    if (!form.PrintNewForm(true)) formBox(IDS_FORM_PRINT_FAILED, MB_OK | MB_ICONEXCLAMATION);
}

void CAlertWnd::OnCommState(bool available) {
    // The debug line says what the tray really shows: it is written once
    // the icon is set, and names the icon, so a watcher in another process
    // learns the tray's state, not only that the link state arrived.
    const UINT icon = available ? kIconNormal : kIconUnreachable;
    const char* state = available ? "on line" : "not reachable";
    char line[96];
    if (tray_ && tray_->SetIconById(icon))
        std::snprintf(line, sizeof line, "TVNK3820 : tray shows the device %s (icon %u)\n", state, icon);
    else
        std::snprintf(line, sizeof line, "TVNK3820 : tray cannot show the device %s\n", state);
    OutputDebugStringA(line);
    // Only a link that came up syncs settings and sets the device clock; a link that went down
    // changes only the icon.
    if (available) {
        theServices.SyncSettings();
        theServices.SetPrinterClock(nullptr);
    }
}
