// Running the status window's program in the test's own process, driven by
// the framework's script: one simulated machine (a fresh root, the
// simulated K3820 in this process on a virtual clock, a window that hosts
// its Portshare), the steps the program runs when its sheet is idle and
// what its dialogs show. Shared by the status window's tests and the
// whole-road tests that print while it runs.
#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/base/clock.h"
#include "platform/base/machine.h"
#include "platform/framework/script.h"
#include "platform/framework/shell.h"
#include "platform/registry/registry.h"
#include "platform/window/window.h"
#include "portshare/portshare.h"
#include "sim/inprocess.h"
#include "statuswindow/program.h"
#include "tests/support/testroot.h"

namespace swtest {

// The machine settings a test's machine starts with: Windows 2000, device
// reads that give up after two tries. A member declared after the test's
// TestRoot, so that they go to the test's own machine root.
class PlatformFirst {
public:
    PlatformFirst() {
        machine::setSetting("Platform", "2000");
        machine::setSetting("DeviceReadLimit", "2");
    }
};

class StatusWindowTest : public ::testing::Test {
protected:
    // A window of this process hosts the port: the status window reaches
    // the device through it.
    void startPortHost() {
        WNDCLASSEXA wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = DefWindowProcA;
        wc.lpszClassName = "SwTestHost";
        RegisterClassExA(&wc);
        host = CreateWindowExA(0, "SwTestHost", "Portshare", 0, 0, 0, 0, 0, 0, 0, 0, nullptr);
        StartPortshare(host);
    }
    void stopPortHost() {
        EndPortshare(0);
        if (IsWindow(host)) DestroyWindow(host);
    }

    // The installation's restart has happened: its RunOnce entry is gone.
    void clearSetupPending() {
        HKEY k = 0;
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunOnce", 0,
                          KEY_ALL_ACCESS, &k) == ERROR_SUCCESS) {
            RegDeleteValueA(k, "QrvInstall");
            RegCloseKey(k);
        }
    }

    // A step run inside the status window's sheet when it is idle.
    void step(std::function<void()> fn) {
        framework::script().onDialogCaption("Control Program - ", [fn](framework::Modal&) { fn(); });
    }
    int run(const std::string& commandLine = "", int show = 1) { return sw::StatusWindowMain(commandLine, show); }

    std::string text(HWND dlg, int id) {
        char buf[512] = {};
        GetDlgItemTextA(dlg, id, buf, sizeof buf);
        return buf;
    }
    bool played(const std::string& sound) {
        for (auto& s : framework::soundsPlayed())
            if (s.name == sound) return true;
        return false;
    }

    TestRoot root;
    PlatformFirst platform;
    ScopedVirtualClock clockScope;
    sim::K3820Sim device;
    sim::InProcessDevice attach{device};
    HWND host = 0;
};

}  // namespace swtest
