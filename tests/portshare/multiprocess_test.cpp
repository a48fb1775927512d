// The real host program, the simulator daemon and client processes on one
// machine, on the real clock: only this proves that the tables are shared
// between processes. Outcomes only, with ceilings a correct run never meets.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <random>
#include <set>
#include <vector>

#include "platform/base/clock.h"
#include "platform/base/machine.h"
#include "platform/ipc/process.h"
#include "platform/ipc/section.h"
#include "platform/window/window.h"
#include "portshare/regutil.h"
#include "sim/daemon_process.h"
#include "tests/portshare/fixture.h"
#include "tests/portshare/stress.h"
#include "tests/support/process.h"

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

HWND publishedHost() { return portshare::readDword(portshare::kPortshareKey, "hWndPortshare").value_or(0); }

class MultiProcess : public ::testing::Test {
protected:
    TestRoot root;
};

// A client killed between its command and the reply leaves that reply at
// the device. On the direct road the next holder's command of the same
// kind must still get its own reply, not the one the dead client owed.
TEST_F(MultiProcess, AReplyOwedToAKilledClientIsNotTheNextOnesOnTheDirectRoad) {
    machine::setSetting("DeviceReadLimit", "3000");
    sim::DaemonProcess daemon;
    ASSERT_TRUE(daemon.running());
    setPrinterPort(kPrinter, "USB001");
    PROCESS_INFORMATION host = startProgram("Portshare.exe -i");
    for (int i = 0; i < 1500 && !IsWindow(publishedHost()); ++i) Sleep(10);
    ASSERT_TRUE(IsWindow(publishedHost()));

    // The dead client's reply: late, and 100 bytes longer than a right one.
    EXPECT_EQ(daemon.control("fault slow 1500"), "ok");
    EXPECT_EQ(daemon.control("fault pad 100"), "ok");
    PROCESS_INFORMATION asker = startProgram("ps_client.exe ask A");
    ASSERT_TRUE(waitFor("A", "granted"));
    bool written = false;
    for (int i = 0; i < 1500 && !written; ++i) {
        written = daemon.control("writes").find("A5 00 04 50 E0 82 03") != std::string::npos;
        if (!written) Sleep(10);
    }
    ASSERT_TRUE(written);
    TerminateProcess(asker.hProcess, 9);
    ASSERT_TRUE(waitExit(asker));
    EXPECT_EQ(daemon.control("fault off"), "ok");

    PortshareReattach();
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = DefWindowProcA;
    wc.lpszClassName = "PsOwedTest";
    RegisterClassExA(&wc);
    HWND w = CreateWindowExA(0, "PsOwedTest", "owed", 0, 0, 0, 0, 0, 0, 0, 0, nullptr);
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

TEST_F(MultiProcess, HostSimulatorAndClientsShareThePortAndAlerts) {
    machine::setSetting("DeviceReadLimit", "300");
    sim::DaemonProcess daemon;
    ASSERT_TRUE(daemon.running());
    setPrinterPort(kPrinter, "USB001");

    PROCESS_INFORMATION host = startProgram("Portshare.exe -i");
    HWND hostWindow = 0;
    for (int i = 0; i < 1500 && !(hostWindow && IsWindow(hostWindow)); ++i) {
        Sleep(10);
        hostWindow = publishedHost();
    }
    ASSERT_TRUE(hostWindow && IsWindow(hostWindow));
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
// grants, so only how long it takes depends on the machine.
class PortUnderLoad : public MultiProcess {
protected:
    uint32_t count(uint32_t& w) { return std::atomic_ref<uint32_t>(w).load(); }

    HWND startHost() {
        HWND before = publishedHost();
        host = startProgram("Portshare.exe -i");
        for (int i = 0; i < 1500; ++i) {
            HWND now = publishedHost();
            if (now && now != before && IsWindow(now)) return now;
            Sleep(10);
        }
        return 0;
    }

    // The alerts "1002 n" the watcher has reported, each n once.
    std::set<int> delivered(bool* twice) {
        std::istringstream in(readReport("W"));
        std::string id;
        long value = 0;
        std::set<int> seen;
        while (in >> id >> value)
            if (id == "1002" && !seen.insert(int(value)).second) *twice = true;
        return seen;
    }

    PROCESS_INFORMATION host{};
};

TEST_F(PortUnderLoad, OneOwnerEachReplyToItsCommandEveryAlertDelivered) {
    // A read on the USB port waits at most this long in the driver.
    machine::setSetting("DeviceReadLimit", "300");
    sim::DaemonProcess daemon;
    ASSERT_TRUE(daemon.running());
    setPrinterPort(kPrinter, "USB001");
    auto* c = static_cast<StressCounters*>(ipc::sectionAttach(kStressSection, sizeof(StressCounters)));
    ASSERT_NE(c, nullptr);
    ASSERT_NE(startHost(), 0u);
    PROCESS_INFORMATION watcher = startProgram("ps_client.exe alerts W");
    ASSERT_TRUE(waitFor("W", "reg 1\n"));

    constexpr int kClients = 8;
    constexpr uint32_t kGrants = 60, kRestartAt = 20, kDirectFrom = 40;
    std::vector<PROCESS_INFORMATION> clients;
    for (int i = 0; i < kClients; ++i) clients.push_back(startProgram("ps_client.exe stress S" + std::to_string(i)));

    std::mt19937 random(30);
    int sent = 0, kills = 0;
    bool restarted = false, watched = true;
    bool twice = false;
    std::set<int> got;
    DWORD nextKill = GetTickCount() + 300;
    // Bounded only against a hang: a run ends after its grants.
    for (DWORD begin = GetTickCount(); count(c->grants) < kGrants && GetTickCount() - begin < 120000;) {
        Sleep(20 + random() % 60);
        if (watched && sent < 250) {
            EXPECT_EQ(daemon.control("alert 1 2 " + std::to_string(++sent)), "ok");
        }
        if (int32_t(GetTickCount() - nextKill) >= 0) {
            size_t victim = random() % clients.size();
            TerminateProcess(clients[victim].hProcess, 9);
            waitExit(clients[victim]);
            clients[victim] = startProgram("ps_client.exe stress S" + std::to_string(victim));
            ++kills;
            nextKill = GetTickCount() + 300 + random() % 700;
        }
        if (!restarted && count(c->grants) >= kRestartAt) {
            // The host dies without ending; a new one takes the machine over.
            // What a killed host had read and not yet posted dies with it, so
            // the alerts sent so far are waited for first (bounded).
            for (int i = 0; i < 2000 && int((got = delivered(&twice)).size()) < sent; ++i) Sleep(10);
            EXPECT_EQ(int(got.size()), sent) << "before the host was killed";
            TerminateProcess(host.hProcess, 9);
            waitExit(host);
            Sleep(200);
            ASSERT_NE(startHost(), 0u);
            restarted = true;
        }
        if (watched && count(c->grants) >= kDirectFrom) {
            // Every alert sent reaches the window (waited for, bounded), then
            // the window leaves and the transactions go directly.
            for (int i = 0; i < 2000 && int((got = delivered(&twice)).size()) < sent; ++i) Sleep(10);
            HWND w = FindWindowA("PsClient", "W");
            ASSERT_NE(w, 0u);
            PostMessageA(w, WM_CLOSE, 0, 0);
            EXPECT_TRUE(waitExit(watcher));
            watched = false;
        }
    }
    std::atomic_ref<uint32_t>(c->stop).store(1);
    for (auto& p : clients)
        if (!waitExit(p)) TerminateProcess(p.hProcess, 9);
    std::printf("grants %u right %u failed %u no-host %u kills %d alerts %d delivered %zu\n", count(c->grants),
                count(c->right), count(c->failed), count(c->noHost), kills, sent, got.size());
    EXPECT_TRUE(restarted);
    EXPECT_FALSE(watched);
    EXPECT_GE(count(c->grants), kGrants);
    EXPECT_GT(kills, 0);
    EXPECT_EQ(count(c->doubles), 0u);
    std::string lastWrong;
    for (uint32_t& b : c->lastWrong) lastWrong.append(" ").append(std::to_string(count(b)));
    EXPECT_EQ(count(c->wrong), 0u) << "last wrong reply:" << lastWrong;
    EXPECT_GT(count(c->right), kGrants / 2);
    EXPECT_EQ(int(got.size()), sent);
    EXPECT_FALSE(twice);
    PROCESS_INFORMATION stop = startProgram("Portshare.exe -u");
    EXPECT_TRUE(waitExit(stop));
    waitExit(host);
    ipc::sectionDetach(c);
}

}  // namespace
