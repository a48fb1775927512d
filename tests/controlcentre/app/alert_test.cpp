// The alert window in the test's process on the Portshare test machine
// (simulated K3820, host on the stepping clock): front-panel requests
// reaching the window through Portshare, the Control Form messages, an
// alert dropped while another is handled, the link state on the tray icon,
// and the tray icon's record and menu.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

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
#include "platform/base/machine.h"
#include "platform/framework/system.h"
#include "portshare/portalert.h"
#include "sim/scanner.h"
#include "tests/portshare/fixture.h"

namespace {

class Alert : public PortshareMachine {
protected:
    void SetUp() override {
        PortshareMachine::SetUp();
        tvn::setProgramPath("C:\\Program Files\\Torvane\\tvnk3820.exe");
        machine::setSetting("MyPicturesFolder", "C:\\Pictures");
        std::filesystem::create_directories(root.path() / "c" / "Pictures");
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
    // Waits until no animation thread is left (bounded only against a hang).
    void waitAnimationEnded() {
        for (int i = 0; i < 10000000 && CAlertWnd::animating(); ++i) std::this_thread::yield();
        EXPECT_FALSE(CAlertWnd::animating());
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

sim::PanelEvent request(BYTE kind, BYTE value, BYTE mode, BYTE contrast, BYTE fileType) {
    sim::PanelEvent e;
    e.kind = kind;
    e.value = value;
    e.mode = mode;
    e.contrast = contrast;
    e.fileType = fileType;
    return e;
}

// A page on the scanner's glass and one sheet in the feeder; the debug
// output goes to a file of the machine.
class PanelRequest : public Alert {
protected:
    void SetUp() override {
        Alert::SetUp();
        sim::Glass g;
        g.width = 60;
        g.height = 80;
        g.dpi = 75;
        g.rgb.assign(size_t(g.width) * size_t(g.height) * 3, 40);
        device.scanner().setGlass(g);
        auto path = machine::hostPath(machine::windowsDirectory() + "\\WexdMSG.loc");
        std::filesystem::create_directories(path->parent_path());
        std::ofstream(*path) << "[PIMSEL MSG]\nMSGTitle=Scanner\nMSG8=message 8\nMSG12=message 12\n";
        machine::setSetting("ScannerFeeder", "1");
        debugFile = (root.path() / "debug.txt").string();
        setenv("K3820_DEBUG", debugFile.c_str(), 1);
    }
    void TearDown() override {
        unsetenv("K3820_DEBUG");
        Alert::TearDown();
    }
    static int feeder() { return std::stoi(machine::setting("ScannerFeeder", "0")); }
    std::vector<std::string> pictures() {
        std::vector<std::string> out;
        auto folder = root.path() / "c" / "Pictures";
        if (std::filesystem::exists(folder))
            for (const auto& e : std::filesystem::directory_iterator(folder)) out.push_back(e.path().extension());
        return out;
    }
    size_t eventReads() {
        size_t n = 0;
        for (const auto& w : writes())
            if (w.size() > 6 && w[6] == tvn::CMD_GET_EVENT) ++n;
        return n;
    }
    std::string debugText() {
        std::ifstream in(debugFile);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    std::string debugFile;
};

// The event the alert window read is the one the job runs with: read once.
TEST_F(PanelRequest, ScanToRunsWithTheEventReadOnce) {
    device.clearLog();
    panelRequest(request(tvn::PANEL_SCAN, 100, 2, 2, 1));  // entry 1, JPEG
    EXPECT_EQ(eventReads(), 1u);
    EXPECT_EQ(feeder(), 0);
    EXPECT_EQ(pictures(), std::vector<std::string>{".jpg"});
}

// Requests with a field out of range run nothing (no sheet is scanned) and
// say which field in the debug output.
struct BadRequest {
    const char* what;
    sim::PanelEvent event;
    const char* line;
};

class PanelRequestRejected : public PanelRequest, public ::testing::WithParamInterface<BadRequest> {};

TEST_P(PanelRequestRejected, RunsNothing) {
    panelRequest(GetParam().event);
    EXPECT_EQ(feeder(), 1);
    EXPECT_TRUE(pictures().empty());
    EXPECT_NE(debugText().find(GetParam().line), std::string::npos) << debugText();
    EXPECT_FALSE(app.alertWindow().busy());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PanelRequestRejected,
    ::testing::Values(
        BadRequest{"ScanEntry0", request(tvn::PANEL_SCAN, 99, 2, 2, 1), "Scan To request ignored: entry 0"},
        BadRequest{"ScanEntry15", request(tvn::PANEL_SCAN, 114, 2, 2, 1),
                   "Scan To request ignored: entry 15"},
        BadRequest{"ScanFileType5", request(tvn::PANEL_SCAN, 100, 2, 2, 5),
                   "Scan To request ignored: file type 5"},
        BadRequest{"ScanContrast5", request(tvn::PANEL_SCAN, 100, 2, 5, 1),
                   "Scan To request ignored: contrast 5"},
        BadRequest{"CopyContrast5", request(tvn::PANEL_COPY, 1, 2, 5, 0),
                   "Copy request ignored: contrast 5"},
        BadRequest{"SpeedSendNotListed", request(tvn::PANEL_SPEED_SEND, 5, 2, 2, 0),
                   "Speed Send request ignored: number 5"}),
    [](const ::testing::TestParamInfo<BadRequest>& i) { return std::string(i.param.what); });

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

// The link lost right after a job: the animation's last frame does not
// cover the state icon.
TEST_F(Alert, LinkLostAfterAJobStaysOnTheIcon) {
    for (int round = 0; round < 5; ++round) {
        panelRequest(panel(tvn::PANEL_CONTROL_FORM, 1, 0));  // animates, runs nothing
        SendMessageA(main(), WM_PORT_ALERT, ALERT_BASE + ALERT_PORT_STATUS, 1);
        waitAnimationEnded();
        EXPECT_EQ(shownIcon(), 549) << round;
        SendMessageA(main(), WM_PORT_ALERT, ALERT_BASE + ALERT_PORT_STATUS, 0);
        EXPECT_EQ(shownIcon(), 200) << round;
    }
}

// The link lost while a job runs (its message box open): the state shows
// once the job has ended.
TEST_F(Alert, LinkLostDuringAJobShowsWhenItEnds) {
    framework::script().on(
        framework::ModalKind::MessageBox, [](const framework::Modal&) { return true; },
        [this](framework::Modal& m) {
            SendMessageA(main(), WM_PORT_ALERT, ALERT_BASE + ALERT_PORT_STATUS, 1);
            EndDialog(m.window, IDOK);
        });
    panelRequest(panel(tvn::PANEL_CONTROL_FORM, 0, 0));  // the form's file is missing: a box
    ASSERT_EQ(framework::script().messageBoxes().size(), 1u);
    waitAnimationEnded();
    EXPECT_EQ(shownIcon(), 549);
    EXPECT_FALSE(app.alertWindow().busy());
}

// The panel asks for a new form and the machine has no printer for it:
// the user is told.
TEST_F(Alert, NewFormThatCannotBePrintedIsReported) {
    auto file = root.path() / "c" / "Program Files" / "Torvane" / "FormLayout.cf";
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary).flush();  // an empty layout loads
    panelRequest(panel(tvn::PANEL_CONTROL_FORM, 0, 1));
    auto boxes = framework::script().messageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].title, "Control Form");
    EXPECT_EQ(boxes[0].owner, main());
    EXPECT_EQ(boxes[0].text.rfind("The Control Form could not be printed.", 0), 0u) << boxes[0].text;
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
