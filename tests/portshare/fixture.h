// One simulated machine per test: a fresh root, the simulated K3820 in this
// process, the Portshare sections of that machine, a host window whose
// "start the monitor" message adds the reader and writer passes to the
// stepping clock, and a client window that collects WM_PORT_ALERT.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/machine.h"
#include "platform/registry/registry.h"
#include "platform/base/steppedclock.h"
#include "platform/window/window.h"
#include "portshare/internal.h"
#include "portshare/portshare.h"
#include "portshare/host/passes.h"
#include "sim/inprocess.h"
#include "tests/support/process.h"
#include "tests/support/testroot.h"

constexpr const char* kPrinter = "Torvane K3820";

inline void setString(const std::string& key, const char* value, const std::string& data) {
    HKEY k = 0;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr),
              ERROR_SUCCESS);
    RegSetValueExA(k, value, 0, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()), DWORD(data.size() + 1));
    RegCloseKey(k);
}

inline void setDword(const std::string& key, const char* value, DWORD data) {
    HKEY k = 0;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr),
              ERROR_SUCCESS);
    RegSetValueExA(k, value, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&data), sizeof data);
    RegCloseKey(k);
}

struct Alert {
    WPARAM wParam;
    LPARAM lParam;
    bool operator==(const Alert& o) const { return wParam == o.wParam && lParam == o.lParam; }
};
inline std::ostream& operator<<(std::ostream& os, const Alert& a) {
    return os << "(" << std::hex << a.wParam << ", " << std::dec << a.lParam << ")";
}

// Sets the platform version before the simulator is made (its links depend on it).
class PlatformSetting {
public:
    explicit PlatformSetting(const char* platform) {
        machine::setSetting("Platform", platform);
        // Reads that wait for data give up after 2 ms, so a reader pass that
        // waits in the driver costs its caller little virtual time.
        machine::setSetting("DeviceReadLimit", "2");
    }
};

class PortshareMachine : public ::testing::Test {
protected:
    explicit PortshareMachine(const char* platform = "2000") : platform_(platform) {}

    void SetUp() override {
        setMachineClock(&clock);
        PortshareReattach();
        setPrinterPort(kPrinter, "USB001");
        registerClass();
        host = CreateWindowExA(0, "PsTestWindow", "host", 0, 0, 0, 0, 0, 0, 0, 0, nullptr);
        client = CreateWindowExA(0, "PsTestWindow", "client", 0, 0, 0, 0, 0, 0, 0, 0, nullptr);
        g_fixture = this;
    }
    void TearDown() override {
        g_fixture = nullptr;
        if (IsWindow(host)) DestroyWindow(host);
        if (IsWindow(client)) DestroyWindow(client);
        setMachineClock(nullptr);
    }

    void startHost(bool withMonitor = true) {
        StartPortshare(host);
        // The host's monitor passes run while the test lets time pass (as
        // between client calls); inside a client's own waits only the reader
        // and writer serve it, so its waits keep their lengths.
        if (withMonitor) addMonitorPass(clock, monitorOn);
    }

    // Alerts posted to a window so far (taken from its queue).
    std::vector<Alert> alerts(HWND w) {
        std::vector<Alert> out;
        MSG msg;
        while (PeekMessageA(&msg, w, WM_PORT_ALERT, WM_PORT_ALERT, PM_REMOVE)) out.push_back({msg.wParam, msg.lParam});
        return out;
    }
    // Delivers the host window's messages (device changes).
    void pump() {
        MSG msg;
        while (PeekMessageA(&msg, host, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
    }
    HWND newWindow() { return CreateWindowExA(0, "PsTestWindow", "w", 0, 0, 0, 0, 0, 0, 0, 0, nullptr); }

    PortEntry& port(int i = 0) { return portshare::entry(i); }
    MonitorRecord& monitor(int i = 0) { return portshare::record(i); }
    DWORD now() { return clock.tickCount(); }
    void pass(DWORD ms) {
        monitorOn = true;
        clock.sleep(ms);
        monitorOn = false;
    }
    std::vector<sim::Bytes> writes() { return device.writes(); }

    TestRoot root;
    const char* platform_;
    PlatformSetting setting{platform_};
    SteppedClock clock;
    sim::K3820Sim device;
    sim::InProcessDevice attach{device};
    HWND host = 0, client = 0;
    int threadStarts = 0;
    bool serveMonitor = true;
    bool monitorOn = false;  // false: the host never starts its threads

private:
    static inline PortshareMachine* g_fixture = nullptr;
    static LRESULT proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
        if (message == WM_HOST_START_MONITOR && g_fixture && hwnd == g_fixture->host) {
            if (g_fixture->serveMonitor) g_fixture->startThreads();
            return 0;
        }
        if (message == WM_DEVICECHANGE && g_fixture && hwnd == g_fixture->host) return HandlePlugin(DWORD(wParam));
        return DefWindowProcA(hwnd, message, wParam, lParam);
    }
    void registerClass() {
        WNDCLASSEXA wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = proc;
        wc.lpszClassName = "PsTestWindow";
        RegisterClassExA(&wc);
    }
    void startThreads() {
        ++threadStarts;
        addReaderWriterPasses(clock);
    }
};

class Win9xMachine : public PortshareMachine {
protected:
    Win9xMachine() : PortshareMachine("9x") {}
};
class NT4Machine : public PortshareMachine {
protected:
    NT4Machine() : PortshareMachine("NT4") {}
};
