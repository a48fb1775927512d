// The control centre's services against the real port host program and the
// simulator daemon, on the real clock: a front-panel request pushed on the
// device reaches the services' alert window as WM_PORT_ALERT, its
// PanelEvent is read through the host's threads, and the first run's
// synchronisation reaches the device. Outcomes only, with ceilings a
// correct run never meets.
#include <gtest/gtest.h>

#include <string>

#include "controlcentre/services/mfpservices.h"
#include "controlcentre/services/programpath.h"
#include "platform/base/clock.h"
#include "platform/base/machine.h"
#include "platform/ipc/process.h"
#include "platform/registry/registry.h"
#include "platform/window/window.h"
#include "portshare/portshare.h"
#include "portshare/regutil.h"
#include "sim/daemon_process.h"
#include "tests/support/process.h"
#include "tests/support/testroot.h"

namespace {

// Waits for a WM_PORT_ALERT with that wParam at the window (at most two
// minutes: a bound only a hang reaches, however busy the machine).
bool waitAlert(HWND w, WPARAM wParam) {
    for (int i = 0; i < 12000; ++i) {
        MSG msg;
        while (PeekMessageA(&msg, w, WM_PORT_ALERT, WM_PORT_ALERT, PM_REMOVE))
            if (msg.wParam == wParam) return true;
        Sleep(10);
    }
    return false;
}

TEST(ServicesProcesses, PanelRequestAndFirstSyncThroughTheHost) {
    TestRoot root;
    machine::setSetting("DeviceReadLimit", "300");
    tvn::setProgramPath("C:\\TVN\\tvnk3820.exe");
    sim::DaemonProcess daemon;
    ASSERT_TRUE(daemon.running());
    setPrinterPort("Torvane K3820", "USB001");
    PortshareReattach();
    PROCESS_INFORMATION host = startProgram("Portshare.exe -i");
    ASSERT_TRUE(waitFor([] { return publishedHost() && IsWindow(publishedHost()); }));

    WNDCLASSEXA wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = DefWindowProcA;
    wc.lpszClassName = "MFPAlertTest";
    RegisterClassExA(&wc);
    HWND alert = CreateWindowExA(0, "MFPAlertTest", "MFPAlert", 0, 0, 0, 0, 0, 0, 0, 0, nullptr);
    CMFPServices services;
    services.RegisterAlertWindow(alert);
    EXPECT_EQ(services.AlertRegistration(), 1u);

    // The panel's Control Form button: the request waits on the device, an
    // alert tells the PC, the PC reads the request.
    EXPECT_EQ(daemon.control("panel 01 00 01 00 02 00 00 00 00 00 00"), "ok");
    EXPECT_EQ(daemon.control("alert 1 0 0"), "ok");
    EXPECT_TRUE(waitAlert(alert, 0x1000));
    tvn::PanelEvent e{};
    ASSERT_EQ(services.GetPanelEvent(e), tvn::TX_OK);
    EXPECT_EQ(e.kind, tvn::PANEL_CONTROL_FORM);
    EXPECT_EQ(e.value, 1);
    EXPECT_EQ(e.contrast, 2);

    // The first run's defaults reach the device.
    services.InitializeServices();
    services.SyncSettings();
    EXPECT_FALSE(CMFPServices::IsRefreshPending());
    std::string writes = daemon.control("writes");
    EXPECT_NE(writes.find("A5 00 65 50 E0 82 C2 41"), std::string::npos);  // the settings block
    EXPECT_NE(writes.find("A5 00 17 50 E0 82 C2 46 64 00 55 73 65 72 20 46 6F 6C 64 65 72 3A 31"),
              std::string::npos);  // Scan To entry 1 "User Folder:1"
    EXPECT_NE(writes.find("A5 00 4A 50 E0 82 C2 51 01 46"), std::string::npos);  // one record, group 70

    services.UnregisterAlertWindow();
    DestroyWindow(alert);
    PROCESS_INFORMATION stop = startProgram("Portshare.exe -u");
    EXPECT_TRUE(waitExit(stop));
    EXPECT_TRUE(waitExit(host));
    tvn::setProgramPath("");
}

}  // namespace
