// The real host program, the simulator daemon and client processes on one
// machine, on the real clock: only this proves that the tables are shared
// between processes. Outcomes only, with ceilings a correct run never meets.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "platform/base/clock.h"
#include "platform/base/machine.h"
#include "platform/ipc/process.h"
#include "platform/window/window.h"
#include "sim/daemon_process.h"
#include "tests/portshare/fixture.h"
#include "tests/support/process.h"
#include "tools/portstress/stress_run.h"

namespace {

class MultiProcess : public ::testing::Test {
protected:
    TestRoot root;
};

// A client killed between its command and the reply leaves that reply at
// the device. On the direct road the next holder's command of the same
// kind must still get its own reply, not the one the dead client owed.
TEST_F(MultiProcess, AReplyOwedToAKilledClientIsNotTheNextOnesOnTheDirectRoad) {
    // A read waits for data as long as only a hang would: the asker is
    // still waiting for its reply when it is killed, however busy the machine.
    machine::setSetting("DeviceReadLimit", "120000");
    sim::DaemonProcess daemon;
    ASSERT_TRUE(daemon.running());
    setPrinterPort(kPrinter, "USB001");
    PROCESS_INFORMATION host = startProgram("Portshare.exe -i");
    ASSERT_TRUE(waitFor([] { return IsWindow(publishedHost()); }));

    // The dead client's reply: held at the device until the client is
    // gone, and 100 bytes longer than a right one.
    EXPECT_EQ(daemon.control("fault hold 1"), "ok");
    EXPECT_EQ(daemon.control("fault pad 100"), "ok");
    PROCESS_INFORMATION asker = startProgram("ps_client.exe ask A");
    ASSERT_TRUE(waitFor("A", "granted"));
    ASSERT_TRUE(waitFor([&] { return daemon.control("writes").find("A5 00 04 50 E0 82 03") != std::string::npos; }));
    TerminateProcess(asker.hProcess, 9);
    ASSERT_TRUE(waitExit(asker));
    EXPECT_EQ(readReport("A").find("reply"), std::string::npos);  // it never had its reply
    PortshareReattach();
    EXPECT_EQ(portshare::guards().owed[0][0].pid, asker.dwProcessId);  // and still owes it
    EXPECT_EQ(daemon.control("fault off"), "ok");

    HWND w = clientWindow("owed");
    DWORD h = RequestCommPriority(w, kPrinter, 0);
    ASSERT_EQ(h, 1u);  // taken over from the dead holder
    BYTE reply[256] = {};
    EXPECT_EQ(SendCommand(h, MODE_PACKET, CMD_BUSY_QUERY, sizeof CMD_BUSY_QUERY, reply, sizeof reply), 8);
    EXPECT_EQ(reply[6], 0x03);
    ReleaseCommPriority(w, h);
    DestroyWindow(w);

    PROCESS_INFORMATION stop = startProgram("Portshare.exe -u");
    EXPECT_TRUE(waitExit(stop));
    EXPECT_TRUE(waitExit(host));
}

// Two print claims asked at the same moment by two programs both get the
// port, as two asked a moment apart do: one nests in the other, and the
// last release frees it.
TEST_F(MultiProcess, TwoPrintClaimsAtTheSameMomentBothGetThePort) {
    machine::setSetting("DeviceReadLimit", "300");
    PortshareReattach();
    sim::DaemonProcess daemon;
    ASSERT_TRUE(daemon.running());
    setPrinterPort(kPrinter, "USB001");
    PROCESS_INFORMATION host = startProgram("Portshare.exe -i");
    ASSERT_TRUE(waitFor([] { return IsWindow(publishedHost()); }));
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        std::string a = "PA" + std::to_string(round), b = "PB" + std::to_string(round);
        PROCESS_INFORMATION first = startProgram("ps_client.exe claim " + a);
        PROCESS_INFORMATION second = startProgram("ps_client.exe claim " + b);
        ASSERT_TRUE(waitFor(a, "claim "));
        ASSERT_TRUE(waitFor(b, "claim "));
        EXPECT_NE(readReport(a).find("claim 1"), std::string::npos) << readReport(a);
        EXPECT_NE(readReport(b).find("claim 1"), std::string::npos) << readReport(b);
        for (const std::string& name : {a, b}) PostMessageA(FindWindowA("PsClient", name.c_str()), WM_CLOSE, 0, 0);
        EXPECT_TRUE(waitExit(first));
        EXPECT_TRUE(waitExit(second));
        EXPECT_EQ(CheckCPortStatus(kPrinter), PORT_FREE);
    }
    PROCESS_INFORMATION stop = startProgram("Portshare.exe -u");
    EXPECT_TRUE(waitExit(stop));
    EXPECT_TRUE(waitExit(host));
}

TEST_F(MultiProcess, HostSimulatorAndClientsShareThePortAndAlerts) {
    machine::setSetting("DeviceReadLimit", "300");
    sim::DaemonProcess daemon;
    ASSERT_TRUE(daemon.running());
    setPrinterPort(kPrinter, "USB001");

    PROCESS_INFORMATION host = startProgram("Portshare.exe -i");
    ASSERT_TRUE(waitFor([] { return publishedHost() && IsWindow(publishedHost()); }));
    const HWND hostWindow = publishedHost();
    // A second start finds the running host and ends at once.
    PROCESS_INFORMATION second = startProgram("Portshare.exe");
    EXPECT_TRUE(waitExit(second));
    EXPECT_EQ(publishedHost(), hostWindow);

    PROCESS_INFORMATION a = startProgram("ps_client.exe hold A");
    ASSERT_TRUE(waitFor("A", "1\n"));
    startProgram("ps_client.exe request B");
    ASSERT_TRUE(waitFor("B", std::to_string(PORT_BUSY)));
    TerminateProcess(a.hProcess, 9);
    ASSERT_TRUE(waitExit(a));
    startProgram("ps_client.exe request C");
    EXPECT_TRUE(waitFor("C", "1\n"));  // the dead holder was taken over

    PROCESS_INFORMATION d = startProgram("ps_client.exe alerts D");
    ASSERT_TRUE(waitFor("D", "reg 1\n"));
    EXPECT_TRUE(waitFor("D", "1010 0\n"));  // on-line at registration
    EXPECT_EQ(daemon.control("alert 1 2 5"), "ok");
    EXPECT_TRUE(waitFor("D", "1002 5\n"));
    EXPECT_EQ(daemon.control("alert 1 7 3"), "ok");
    EXPECT_TRUE(waitFor("D", "1006 3\n"));

    PROCESS_INFORMATION stop = startProgram("Portshare.exe -u");
    EXPECT_TRUE(waitExit(stop));
    EXPECT_TRUE(waitExit(host));
    EXPECT_EQ(publishedHost(), 0u);
    // "-u" with no host running ends at once.
    PROCESS_INFORMATION again = startProgram("Portshare.exe -u");
    EXPECT_TRUE(waitExit(again));
    DWORD code = STILL_ACTIVE;
    GetExitCodeProcess(again.hProcess, &code);
    EXPECT_EQ(code, 0u);
    TerminateProcess(d.hProcess, 0);
    waitExit(d);
}

// Clients request, command and release the port without pause while the
// test kills them at random and once kills and restarts the port host. A
// window of another process takes the device's alerts through the first
// part of the run (transactions go through the host's threads then); it
// leaves for the last part (transactions go directly). Counted: grants made
// while another live client held the port, replies that do not answer their
// command, and alerts sent against delivered. The run is a fixed number of
// grants, so only how long it takes depends on the machine. (32 clients:
// the probe program k3820-port-stress.)
class PortUnderLoad : public MultiProcess {};

TEST_F(PortUnderLoad, OneOwnerEachReplyToItsCommandEveryAlertDelivered) {
    StressPlan plan;
    StressFigures f = runStress(plan);
    std::printf("%s\n", describe(f, plan.clients).c_str());
    ASSERT_EQ(f.failure, "");
    EXPECT_TRUE(f.restarted);
    EXPECT_TRUE(f.watcherLeft);
    EXPECT_EQ(f.deliveredBeforeRestart, f.sentBeforeRestart) << "before the host was killed";
    EXPECT_GE(f.grants, plan.grants);
    EXPECT_GT(f.kills, 0);
    EXPECT_EQ(f.doubles, 0u);
    EXPECT_EQ(f.wrong, 0u) << "last wrong reply:" << f.lastWrong;
    EXPECT_GT(f.right, plan.grants / 2);
    EXPECT_EQ(f.alertsDelivered, f.alertsSent);
    EXPECT_FALSE(f.deliveredTwice);
}

}  // namespace
