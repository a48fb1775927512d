// The alert window in the test's process on the Portshare test machine
// (simulated K3820, host on the stepping clock), with the control centre's
// application object started; front-panel requests are given as the device
// gives them: the event waits on the device and the alert comes through
// Portshare.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "controlcentre/app/alertwnd.h"
#include "controlcentre/app/resources.h"
#include "controlcentre/app/settingsapp.h"
#include "controlcentre/services/devicecommands.h"
#include "controlcentre/services/programpath.h"
#include "platform/base/machine.h"
#include "platform/framework/menu.h"
#include "platform/framework/script.h"
#include "platform/framework/shell.h"
#include "platform/framework/system.h"
#include "portshare/portalert.h"
#include "sim/scanner.h"
#include "tests/portshare/fixture.h"
#include "tests/support/boxvoice.h"
#include "tests/support/glass.h"

// Named apart from the port tests' alert record of the same name.
namespace alertwindow {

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
    // Waits until the animation is over and the tray shows the normal icon.
    void waitForNormalIcon() {
        yieldUntil([this] { return shownIcon() == int(CAlertWnd::kIconNormal); });
    }
    // Waits until no animation thread is left.
    void waitAnimationEnded() {
        yieldUntil([] { return !CAlertWnd::animating(); });
        EXPECT_FALSE(CAlertWnd::animating());
    }
    // Gives the animation thread the processor until done() holds, bounded
    // by two minutes of real time, which only a hang reaches however busy
    // the machine is. It yields rather than sleeps: a Sleep would move the
    // machine's virtual time.
    template <class Done>
    static void yieldUntil(Done done) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(2);
        while (!done() && std::chrono::steady_clock::now() < end) std::this_thread::yield();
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

inline sim::PanelEvent request(BYTE kind, BYTE value, BYTE mode, BYTE contrast, BYTE fileType) {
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
        device.scanner().setGlass(evenGlass(60, 80, 75, 40));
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
    // The job showed one box, owned by the window: its title, OK with the
    // exclamation mark, a text that begins so and speaks to a person.
    void expectOneWarning(const std::string& title, const std::string& begins) {
        auto boxes = framework::script().messageBoxes();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].title, title);
        EXPECT_EQ(boxes[0].owner, main());
        EXPECT_EQ(boxes[0].flags, UINT(MB_OK | MB_ICONEXCLAMATION));
        EXPECT_EQ(boxes[0].text.rfind(begins, 0), 0u) << boxes[0].text;
        EXPECT_TRUE(speaksToAPerson(boxes[0].text, root.path()));
    }
    std::string debugText() {
        std::ifstream in(debugFile);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    std::string debugFile;
};

}  // namespace alertwindow
