// The port under load, across processes: the real host program, the
// simulated device's daemon, a watcher window of another process and N
// stress clients (ps_client stress) that request, command and release the
// port without pause, while clients are killed at random and the host is
// killed once and restarted. Run by the stress test (8 clients) and by the
// probe program k3820-port-stress (any number), so it lives here and not
// among the tests. The caller makes the machine root; the run needs the
// programs in the build's bin folder.
//
// Also the reports a ps_client writes (the other cross-process tests read
// them too), and for the run and the port benchmark the host window the
// library publishes and the printer's USB port.
#pragma once
#include <cstdint>
#include <string>

#include "platform/base/wintypes.h"
#include "platform/ipc/process.h"

struct StressPlan {
    int clients = 8;
    uint32_t grants = 60;      // the run ends after this many grants
    uint32_t restartAt = 20;   // the host is killed and restarted at this grant
    uint32_t directFrom = 40;  // the watcher leaves here: transactions go directly
};

struct StressFigures {
    std::string failure;  // empty, or what kept the run from starting or going on
    uint32_t grants = 0, right = 0, wrong = 0, failed = 0, doubles = 0, noHost = 0;
    std::string lastWrong;  // the first bytes of the last wrong reply
    int kills = 0;
    int alertsSent = 0, alertsDelivered = 0;
    int sentBeforeRestart = 0, deliveredBeforeRestart = 0;
    bool deliveredTwice = false;
    bool restarted = false;
    bool watcherLeft = false;
    double seconds = 0;  // from the clients' start to the last grant
};

StressFigures runStress(const StressPlan& plan);
// One line of the figures, for a report.
std::string describe(const StressFigures& f, int clients);

// The port host's window the library published, or 0.
HWND portHostWindow();
// A plain window of this process, for a client that requests the port.
HWND clientWindow(const char* title);
// Gives the printer "Torvane K3820" the spooler port USB001.
void setUsbPort();
// Starts a program of the build by its original name ("Portshare.exe -i");
// hProcess 0 when it did not start.
PROCESS_INFORMATION launch(const std::string& commandLine);
// The text a ps_client has written to its report "c:\<name>.txt".
std::string readReport(const std::string& name);
// Waits (at most two minutes) until the client's report holds the text.
bool waitFor(const std::string& name, const std::string& text);
