// The status window's program-wide state: one instance, for one printer,
// on one thread. StatusWindowMain starts every run from a cleared state.
#pragma once

#include <string>

#include "platform/base/wintypes.h"
#include "platform/window/window.h"
#include "statuswindow/cartridge_record.h"

namespace sw {

// The program's resources (strings, dialogs, icons) are kept under this module.
constexpr HINSTANCE kModule = 0x4FFF0004;

// The frame's messages: the first page shown posts kInitMessage to itself.
constexpr UINT kInitMessage = WM_USER + 131;
constexpr UINT WM_QRV_PAPEROUT = WM_USER + 600;
constexpr UINT WM_QRV_MANUALPAPER = WM_USER + 601;
constexpr UINT WM_QRV_PAPERJAM = WM_USER + 602;
constexpr UINT WM_QRV_POR = WM_USER + 617;
constexpr UINT WM_QRV_NOALERTS = WM_USER + 618;
constexpr UINT WM_QRV_COVEROPEN = WM_USER + 621;
constexpr UINT WM_QRV_ERRORCLEARED = WM_USER + 622;
constexpr UINT WM_QRV_ENDOFJOB = WM_USER + 626;

// Control ids of the pages.
constexpr int ID_CANCEL_PRINT = 1011;
constexpr int ID_STATUS_TEXT = 1027;
constexpr int ID_CHECK_TEXT = 1028;
constexpr int ID_JOB_PROGRESS = 1018;
constexpr int ID_JOB_NAME = 1022;
constexpr int ID_PAGE_LABEL = 1024;
constexpr int ID_PAGE_VALUE = 1019;
constexpr int ID_TIME = 1020;
constexpr int ID_PORT = 1021;
constexpr int ID_CART_STATUS = 1034;
constexpr int ID_INSTALL = 1002;
constexpr int ID_ALIGN = 1003;
constexpr int ID_CLEAN = 1004;
constexpr int ID_TEST_PAGE = 1005;
constexpr int ID_ORDER = 1006;

constexpr UINT kJobTimer = 1;

struct Options {
    bool runMinimized = false;
    bool sounds = true;
    bool alwaysOnTop = false;
    bool closeAtEnd = true;
    bool autoHelp = true;
    bool dontAsk = false;
};

struct Program {
    // Start-up and printer.
    std::string commandLine;
    std::string printer;
    std::string port;
    std::string requested;
    int launchMode = 0;  // 0 interactive, 1 "UI", 2 "SPLPP" or a job
    bool setupMode = false;
    int claimState = 0;  // 0 claimed, 1 not claimed, 2/3 notification gate, 5 off-line
    bool claimHeld = false;
    DWORD claimHandle = 0;
    bool twoWayOff = false;
    bool initDone = false;
    bool startedHidden = false;
    bool windows2000 = true;
    WORD portType = 0;
    bool alertsRegistered = false;
    LONG alertHandle = -1;
    bool filePort = false;
    bool filePortTwoWayOff = false;  // a file port met in this run found two-way off
    Options options;
    bool showTray = true;
    bool closeAtEndRunCopy = false;  // follows the check box only once clicked in this run
    bool closeAnyway = false;
    bool closingAtEnd = false;
    std::string caption;  // string 212

    // Windows.
    HWND frame = 0;
    WNDPROC previousFrameProc = nullptr;
    HWND statusPage = 0;
    HWND cartridgePage = 0;
    HWND optionsPage = 0;
    HWND progress = 0;

    // Jobs.
    int jobState = 0;  // 0 none, 1 open, 2 QEMF printing, 3 raw printing
    bool jobOpen = false;
    bool jobShown = false;  // the spooler answered for the open job at least once
    bool closeSeen = false;
    bool manualFeedJob = false;
    bool dryTimeDisabled = false;
    bool cancelledByAlert = false;
    bool paperJamSeen = false;
    bool duplexSuppressed = false;
    bool endPending = false;
    DWORD endTick = 0;
    DWORD jobStartTick = 0;
    DWORD jobId = 0;
    char jobText[6] = {};
    WORD paperSource = 0;
    WORD totalPages = 0;
    DWORD drySeconds = 0;
    bool openEnded = false;
    std::string documentName;
    DWORD largestRawSize = 0;
    bool offlineSoundPlayed = false;
    bool cartridgeFunctionUsed = false;

    // Alerts.
    bool errorShown = false;
    bool coverOpenSeen = false;
    bool cartridgesMissing = false;
    bool cartridgeChangeRunning = false;

    // Cartridges.
    int leftType = 0;
    int rightType = 0;
    int leftLevel = 8;
    int rightLevel = 8;
    BYTE alignment[10] = {15, 8, 15, 15, 15, 15, 15, 8, 15, 15};
    bool resetLeft = false;
    bool resetRight = false;
    bool combinationValid = false;
    std::string checkText;
    bool followUpClosed = true;  // setup: the first follow-up dialog of a change has closed
};

Program& g();
void resetProgram();

// Debug output with a line feed added when the text has none.
void debug(const std::string& line);
// The string of the program's table.
std::string str(UINT id);
// "%s" of a string with one text.
std::string strWith(UINT id, const std::string& s);
// Plays a sound file when the sound option is on (empty: nothing).
void sound(const std::string& name);

}  // namespace sw
