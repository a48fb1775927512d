// The real host program, the simulator daemon and client processes on one
// machine, on the real clock: only this proves that the tables are shared
// between processes. Outcomes only, with ceilings a correct run never meets.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/base/clock.h"
#include "platform/base/machine.h"
#include "platform/ipc/process.h"
#include "platform/window/window.h"
#include "portshare/regutil.h"
#include "sim/daemon_process.h"
#include "tests/portshare/fixture.h"

namespace {

std::string readReport(const std::string& name) {
    auto p = machine::hostPath("c:\\" + name + ".txt");
    std::ifstream in(*p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Waits (at most 15 s) until the client's report holds the text.
bool waitFor(const std::string& name, const std::string& text) {
    for (int i = 0; i < 1500; ++i) {
        if (readReport(name).find(text) != std::string::npos) return true;
        Sleep(10);
    }
    return false;
}

PROCESS_INFORMATION start(const std::string& commandLine) {
    STARTUPINFOA si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    std::string cmd = commandLine;
    EXPECT_TRUE(CreateProcessA(nullptr, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
        << commandLine;
    return pi;
}

bool waitExit(const PROCESS_INFORMATION& pi) {
    for (int i = 0; i < 1500; ++i) {
        DWORD code = STILL_ACTIVE;
        GetExitCodeProcess(pi.hProcess, &code);
        if (code != STILL_ACTIVE) return true;
        Sleep(10);
    }
    return false;
}

HWND publishedHost() { return portshare::readDword(portshare::kPortshareKey, "hWndPortshare").value_or(0); }

class MultiProcess : public ::testing::Test {
protected:
    TestRoot root;
};

TEST_F(MultiProcess, HostSimulatorAndClientsShareThePortAndAlerts) {
    machine::setSetting("DeviceReadLimit", "300");
    sim::DaemonProcess daemon;
    ASSERT_TRUE(daemon.running());
    setPrinterPort(kPrinter, "USB001");

    PROCESS_INFORMATION host = start("Portshare.exe -i");
    HWND hostWindow = 0;
    for (int i = 0; i < 1500 && !(hostWindow && IsWindow(hostWindow)); ++i) {
        Sleep(10);
        hostWindow = publishedHost();
    }
    ASSERT_TRUE(hostWindow && IsWindow(hostWindow));
    // A second start finds the running host and ends at once.
    PROCESS_INFORMATION second = start("Portshare.exe");
    EXPECT_TRUE(waitExit(second));
    EXPECT_EQ(publishedHost(), hostWindow);

    PROCESS_INFORMATION a = start("ps_client.exe hold A");
    ASSERT_TRUE(waitFor("A", "1\n"));
    start("ps_client.exe request B");
    ASSERT_TRUE(waitFor("B", std::to_string(PORT_BUSY)));
    TerminateProcess(a.hProcess, 9);
    ASSERT_TRUE(waitExit(a));
    start("ps_client.exe request C");
    EXPECT_TRUE(waitFor("C", "1\n"));  // the dead holder was taken over

    PROCESS_INFORMATION d = start("ps_client.exe alerts D");
    ASSERT_TRUE(waitFor("D", "reg 1\n"));
    EXPECT_TRUE(waitFor("D", "1010 0\n"));  // on-line at registration
    EXPECT_EQ(daemon.control("alert 1 2 5"), "ok");
    EXPECT_TRUE(waitFor("D", "1002 5\n"));
    EXPECT_EQ(daemon.control("alert 1 7 3"), "ok");
    EXPECT_TRUE(waitFor("D", "1006 3\n"));

    PROCESS_INFORMATION stop = start("Portshare.exe -u");
    EXPECT_TRUE(waitExit(stop));
    EXPECT_TRUE(waitExit(host));
    EXPECT_EQ(publishedHost(), 0u);
    // "-u" with no host running ends at once.
    PROCESS_INFORMATION again = start("Portshare.exe -u");
    EXPECT_TRUE(waitExit(again));
    DWORD code = STILL_ACTIVE;
    GetExitCodeProcess(again.hProcess, &code);
    EXPECT_EQ(code, 0u);
    TerminateProcess(d.hProcess, 0);
    waitExit(d);
}

}  // namespace
