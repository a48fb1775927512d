// The alert window in the test's process on the Portshare test machine
// (simulated K3820, host on the stepping clock): front-panel requests
// reaching the window through Portshare, the Control Form messages, an
// alert dropped while another is handled, the link state on the tray icon,
// and the tray icon's record and menu.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "controlcentre/app/alertwnd.h"
#include "controlcentre/app/resources.h"
#include "controlcentre/app/settingsapp.h"
#include "controlcentre/services/devicecommands.h"
#include "controlcentre/services/mfpservices.h"
#include "controlcentre/services/programpath.h"
#include "platform/framework/menu.h"
#include "platform/framework/msgbox.h"
#include "platform/framework/script.h"
#include "platform/framework/shell.h"
#include "platform/framework/system.h"
#include "portshare/portalert.h"
#include "tests/portshare/fixture.h"

namespace {

class Alert : public PortshareMachine {
protected:
    void SetUp() override {
        PortshareMachine::SetUp();
        tvn::setProgramPath("C:\\Program Files\\Torvane\\tvnk3820.exe");
        startHost(true);
        pass(600);
        framework::script().reset();
        framework::clearMenuRecords();
        framework::script().on(
            framework::ModalKind::Dialog, [](const framework::Modal& m) { return m.templateId == ccapp::IDD_SETTINGS; },
            [this](framework::Modal& m) { onSettings(m); });
        app.m_lpCmdLine = line_.data();
        ASSERT_TRUE(app.InitInstance());
        pumpApp();
    }
    void TearDown() override {
        ccapp::shutdown(app);
        app.ExitInstance();
        framework::script().reset();
        tvn::setProgramPath("");
        PortshareMachine::TearDown();
    }
    void onSettings(framework::Modal& m) {
        ++openings;
        EndDialog(m.window, IDOK);
        framework::script().on(
            framework::ModalKind::Dialog, [](const framework::Modal& mm) { return mm.templateId == ccapp::IDD_SETTINGS; },
            [this](framework::Modal& mm) { onSettings(mm); });
    }
    void pumpApp() {
        MSG msg;
        while (PeekMessageA(&msg, 0, 0, 0, PM_REMOVE))
            if (msg.message != WM_QUIT) DispatchMessageA(&msg);
    }
    HWND main() { return app.alertWindow().m_hWnd; }
    // The tray icon's shell record, its icon's resource id.
    int shownIcon() {
        for (const auto& i : framework::tray::icons())
            if (i.hwnd == main() && i.id == CAlertWnd::kTrayId) {
                HINSTANCE module = 0;
                int id = 0;
                return framework::resourceOfHandle(i.icon, &module, &id) ? id : -1;
            }
        return 0;
    }
    // Waits (on the thread's end, not on time) until the animation is over.
    void waitForNormalIcon() {
        for (int i = 0; i < 100000 && shownIcon() != int(CAlertWnd::kIconNormal); ++i) std::this_thread::yield();
    }
    static sim::PanelEvent panel(BYTE kind, BYTE zero, BYTE value) {
        sim::PanelEvent e;
        e.kind = kind;
        e.zero = zero;
        e.value = value;
        return e;
    }
    // A front-panel request: the event waits on the device, the alert comes through Portshare.
    void panelRequest(const sim::PanelEvent& e) {
        device.pushPanelEvent(e);
        device.pushAlert(1, 0, 0);
        pass(600);
        pumpApp();
    }

    CSettingsApp app;
    std::string line_;
    int openings = 0;
};

TEST_F(Alert, TrayIconRecordAndMenu) {
    auto icons = framework::tray::icons();
    ASSERT_EQ(icons.size(), 1u);
    EXPECT_EQ(icons[0].tip, "Torvane K3820");
    EXPECT_EQ(icons[0].callbackMessage, CAlertWnd::WM_TRAY_NOTIFY);
    EXPECT_EQ(shownIcon(), 200);
    EXPECT_EQ(app.alertWindow().trayIcon()->record().cbSize, 488u);

    // Right click: the menu opens on the release, the settings item the default;
    // a right click while it shows opens no second one.
    framework::script().on(
        framework::ModalKind::PopupMenu, [](const framework::Modal&) { return true; },
        [this](framework::Modal& m) {
            framework::tray::click(main(), CAlertWnd::kTrayId, WM_RBUTTONDOWN);
            framework::tray::click(main(), CAlertWnd::kTrayId, WM_RBUTTONUP);
            pumpApp();
            m.answer = 0;
            m.answered = true;
        });
    framework::tray::click(main(), CAlertWnd::kTrayId, WM_RBUTTONDOWN);
    framework::tray::click(main(), CAlertWnd::kTrayId, WM_RBUTTONUP);
    pumpApp();
    auto popups = framework::popupsShown();
    ASSERT_EQ(popups.size(), 1u);
    EXPECT_EQ(popups[0].owner, main());
    EXPECT_EQ(popups[0].items, (std::vector<std::string>{"&K3820 Settings", "", "&Control Program", "&Properties", "",
                                                         "&Shutdown"}));
    EXPECT_EQ(popups[0].defaultPosition, 0);
    EXPECT_EQ(openings, 0);

    // A release without its press, a double click and another icon id do nothing;
    // a left press opens the settings at once.
    framework::tray::click(main(), CAlertWnd::kTrayId, WM_RBUTTONUP);
    framework::tray::click(main(), CAlertWnd::kTrayId, WM_LBUTTONDBLCLK);
    EXPECT_EQ(SendMessageA(main(), CAlertWnd::WM_TRAY_NOTIFY, 7, WM_LBUTTONDOWN), 0);
    pumpApp();
    EXPECT_EQ(framework::popupsShown().size(), 1u);
    EXPECT_EQ(openings, 0);
    framework::tray::click(main(), CAlertWnd::kTrayId, WM_LBUTTONDOWN);
    pumpApp();
    EXPECT_EQ(openings, 1);

    // The menu's Shutdown ends the program's loop.
    framework::script().choosePopupItem(CAlertWnd::ID_SHUTDOWN);
    framework::tray::click(main(), CAlertWnd::kTrayId, WM_RBUTTONDOWN);
    framework::tray::click(main(), CAlertWnd::kTrayId, WM_RBUTTONUP);
    MSG msg;
    bool quit = false;
    while (PeekMessageA(&msg, 0, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) quit = true;
        else DispatchMessageA(&msg);
    }
    EXPECT_TRUE(quit);
}

TEST_F(Alert, LinkStateOnTheIcon) {
    SendMessageA(main(), WM_PORT_ALERT, ALERT_BASE + ALERT_PORT_STATUS, 1);
    EXPECT_EQ(shownIcon(), 549);
    SendMessageA(main(), WM_PORT_ALERT, ALERT_BASE + ALERT_PORT_STATUS, 0);
    EXPECT_EQ(shownIcon(), 200);
    EXPECT_FALSE(app.alertWindow().busy());
}

TEST_F(Alert, PanelEventWithNonZeroSecondByteDoesNothing) {
    panelRequest(panel(tvn::PANEL_CONTROL_FORM, 1, 0));
    EXPECT_EQ(device.panelEventsQueued(), 0u);  // read once
    EXPECT_TRUE(framework::script().messageBoxes().empty());
    waitForNormalIcon();
    EXPECT_EQ(shownIcon(), 200);
}

TEST_F(Alert, ControlFormWithoutItsFileAndAnAlertDroppedMeanwhile) {
    // While the load failure's box is open a second request arrives: it is dropped,
    // its event stays on the device.
    framework::script().on(
        framework::ModalKind::MessageBox, [](const framework::Modal&) { return true; },
        [this](framework::Modal& m) {
            EXPECT_TRUE(app.alertWindow().busy());
            device.pushPanelEvent(panel(tvn::PANEL_COPY, 0, 1));
            SendMessageA(main(), WM_PORT_ALERT, ALERT_BASE, 0);
            EndDialog(m.window, IDOK);
        });
    panelRequest(panel(tvn::PANEL_CONTROL_FORM, 0, 0));
    auto boxes = framework::script().messageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].title, "Control Form");
    EXPECT_EQ(boxes[0].owner, main());
    EXPECT_EQ(boxes[0].flags, UINT(MB_OK | MB_ICONSTOP));
    EXPECT_EQ(boxes[0].text.rfind("An error occurred while attempting to load the Control Form file.", 0), 0u);
    EXPECT_EQ(device.panelEventsQueued(), 1u);
    EXPECT_FALSE(app.alertWindow().busy());
    waitForNormalIcon();
    EXPECT_EQ(shownIcon(), 200);
}

}  // namespace
