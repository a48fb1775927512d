// The application object in the test's process on the Portshare test
// machine (simulated K3820, host window on the stepping clock): the setup
// switch, a second instance handing over its switch, the firmware prompt
// of the first settings opening, and the settings requests that open
// nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

#include "controlcentre/app/alertwnd.h"
#include "controlcentre/app/messages.h"
#include "controlcentre/app/resources.h"
#include "controlcentre/app/settingsapp.h"
#include "controlcentre/app/settingsdlg.h"
#include "controlcentre/services/mfpservices.h"
#include "controlcentre/services/programpath.h"
#include "platform/framework/script.h"
#include "platform/framework/ui.h"
#include "platform/ipc/process.h"
#include "platform/registry/registry.h"
#include "tests/portshare/fixture.h"
#include "tests/controlcentre/app/registryfaults.h"
#include "tests/support/boxvoice.h"
#include "tools/machineroot/registryfault.h"

namespace {

class Startup : public PortshareMachine {
protected:
    void SetUp() override {
        PortshareMachine::SetUp();
        tvn::setProgramPath("C:\\Program Files\\Torvane\\tvnk3820.exe");
        startHost(true);
        pass(600);
        framework::script().reset();
        framework::script().on(
            framework::ModalKind::Dialog, [](const framework::Modal& m) { return m.templateId == ccapp::IDD_SETTINGS; },
            [this](framework::Modal& m) { onSettings(m); });
        ipc::registerProgram("romflash.exe", [this](const ipc::ProgramStart& s) {
            started.push_back(s.commandLine);
            return DWORD(0);
        });
    }
    void TearDown() override {
        ccapp::shutdown(app);
        app.ExitInstance();
        ipc::unregisterProgram("romflash.exe");
        framework::script().reset();
        tvn::setProgramPath("");
        PortshareMachine::TearDown();
    }
    // Every opening of the settings dialog: counted, then a step for the next one.
    virtual void onSettings(framework::Modal& m) {
        ++openings;
        EXPECT_TRUE(app.settingsDialog());
        EXPECT_EQ(g_settingsOpening, 1);
        if (duringDialog) duringDialog(m);
        EndDialog(m.window, IDOK);
        framework::script().on(
            framework::ModalKind::Dialog, [](const framework::Modal& mm) { return mm.templateId == ccapp::IDD_SETTINGS; },
            [this](framework::Modal& mm) { onSettings(mm); });
    }
    BOOL init(const std::string& line) {
        line_ = line;
        app.m_lpCmdLine = line_.data();
        return app.InitInstance();
    }
    void pumpApp() {
        MSG msg;
        while (PeekMessageA(&msg, 0, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT) {
                quitSeen = true;
                continue;
            }
            DispatchMessageA(&msg);
        }
    }
    HWND main() { return app.m_pMainWnd ? app.m_pMainWnd->m_hWnd : 0; }
    void writeFirmwareFile(int version) {
        auto p = root.path() / "c" / "Program Files" / "Torvane" / "fwdesc.ini";
        std::filesystem::create_directories(p.parent_path());
        std::ofstream(p) << "[Download]\nModel=Torvane K3820\n\n[Torvane K3820]\nFW_File=k3820.bin\nFile_Ver=" << version
                         << "\n";
    }

    CSettingsApp app;
    std::string line_;
    int openings = 0;
    bool quitSeen = false;
    std::vector<std::string> started;
    std::function<void(framework::Modal&)> duringDialog;
};

TEST_F(Startup, SetupSwitchInCapitalsOpensOnceAndSecondRequestsAreRefused) {
    ASSERT_TRUE(init("/SETUP"));
    EXPECT_EQ(app.setupSwitch, 1);
    EXPECT_EQ(app.shutdownSwitch, 0);
    ASSERT_TRUE(main());
    char title[64] = {};
    GetWindowTextA(main(), title, sizeof title);
    EXPECT_STREQ(title, "Torvane K3820 Settings");
    EXPECT_TRUE(GetWindowLongA(main(), GWL_STYLE) & WS_CAPTION);
    EXPECT_EQ(theServices.AlertWindow(), main());
    EXPECT_TRUE(app.controlForm());

    // While the dialog is open a second request (tray or message) opens nothing.
    duringDialog = [this](framework::Modal&) {
        PostMessageA(main(), WM_SETTINGS_OPEN, 0, 0);
        MSG msg;
        while (PeekMessageA(&msg, main(), WM_SETTINGS_OPEN, WM_SETTINGS_OPEN, PM_REMOVE)) DispatchMessageA(&msg);
    };
    pumpApp();
    EXPECT_EQ(openings, 1);
    EXPECT_EQ(app.settingsDialog(), nullptr);
    EXPECT_EQ(g_settingsOpening, 0);
    EXPECT_FALSE(IsWindowVisible(main()));

    // A second instance with "/setup" and "/shutdown": the running one opens its
    // dialog and keeps running; the new one ends without a window of its own.
    duringDialog = nullptr;
    {
        CSettingsApp second;
        EXPECT_EQ(second.start("tvnk3820.exe /Setup /shutdown"), 0);
        EXPECT_EQ(second.m_pMainWnd, nullptr);
    }
    pumpApp();
    EXPECT_EQ(openings, 2);
    EXPECT_FALSE(quitSeen);
    EXPECT_TRUE(IsWindow(main()));
}

TEST_F(Startup, OlderDeviceFirmwarePromptsOnceAndNoOpensTheDialog) {
    device.setFirmwareVersion(105);
    writeFirmwareFile(110);
    ASSERT_TRUE(init(""));
    framework::script().answerMessageBox(IDNO);
    app.OpenSettings();
    auto boxes = framework::script().messageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].text.find("from v1.05 to v1.10? (Yes is recommended)."), std::string::npos) << boxes[0].text;
    EXPECT_EQ(boxes[0].flags, UINT(MB_YESNO));
    EXPECT_EQ(openings, 1);
    EXPECT_EQ(app.firmwareCheckPending, 0);

    app.OpenSettings();
    EXPECT_EQ(framework::script().messageBoxes().size(), 1u);
    EXPECT_EQ(openings, 2);
    EXPECT_TRUE(started.empty());
}

TEST_F(Startup, YesStartsRomflashSilentlyAndTheDialogStaysClosed) {
    device.setFirmwareVersion(105);
    writeFirmwareFile(110);
    ASSERT_TRUE(init(""));
    framework::script().answerMessageBox(IDYES);
    app.OpenSettings();
    EXPECT_EQ(openings, 0);
    ASSERT_EQ(started.size(), 1u);
    EXPECT_NE(started[0].find("romflash.exe"), std::string::npos);
    EXPECT_NE(started[0].find(" /silent"), std::string::npos);
}

TEST_F(Startup, ScannerWindowOpenKeepsSettingsClosedAndQuitMessageEndsTheLoop) {
    ASSERT_TRUE(init(""));
    HWND scanner = CreateWindowExA(0, "PsTestWindow", "Torvane K3820 Scanner", 0, 0, 0, 0, 0, 0, 0, 0, nullptr);
    app.OpenSettings();
    EXPECT_EQ(openings, 0);
    DestroyWindow(scanner);
    app.OpenSettings();
    EXPECT_EQ(openings, 1);

    SendMessageA(main(), WM_SETTINGS_QUIT, 0, 0);
    pumpApp();
    EXPECT_TRUE(quitSeen);
}

TEST_F(Startup, RegisterWinsOverSetupAndShutdownAloneEnds) {
    EXPECT_FALSE(init("/register /setup"));
    EXPECT_EQ(app.registerSwitch, 1);
    EXPECT_EQ(main(), 0u);
    EXPECT_FALSE(init("/ShutDown"));
    EXPECT_EQ(main(), 0u);
    EXPECT_EQ(theServices.AlertWindow(), 0u);
}

// A registry the control centre cannot write, or cannot read at all, is
// told to the user once, in a box, once the program runs: its window and
// icon are there, the settings dialog of "/setup" opens all the same, and
// the program runs on, on what it can read. A second look tells nothing
// more.
class StartupOnAFaultyRegistry : public Startup, public ::testing::WithParamInterface<RegistryFault> {};

TEST_P(StartupOnAFaultyRegistry, TellsItInOneBoxOnceTheProgramRuns) {
    namespace fs = std::filesystem;
    const fs::path file = root.path() / "registry.db";
    damageRegistry(root.path(), GetParam().junk);
    registry::closeConnection();  // as a program starting on it finds it
    std::vector<std::string> order;
    framework::script().reset();
    framework::script().on(framework::ModalKind::MessageBox, nullptr, [&](framework::Modal& m) {
        order.push_back("box");
        EXPECT_TRUE(IsWindow(main())) << "the program runs while the box is up";
        framework::ui::click(GetDlgItem(m.window, IDOK));
    });
    framework::script().onDialog(ccapp::IDD_SETTINGS, [&](framework::Modal& m) {
        order.push_back("settings");
        EndDialog(m.window, IDOK);
    });
    ASSERT_TRUE(init("/setup"));
    EXPECT_TRUE(framework::script().messageBoxes().empty()) << "nothing is shown before the program runs";
    pumpApp();
    SendMessageA(main(), CAlertWnd::WM_TELL_REGISTRY, 0, 0);
    pumpApp();
    fs::permissions(file, fs::perms::owner_write, fs::perm_options::add);
    auto boxes = framework::script().messageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].title, "Torvane K3820 Settings") << "the program's own title, as on its other boxes";
    EXPECT_EQ(boxes[0].flags, UINT(MB_OK | MB_ICONEXCLAMATION));
    EXPECT_EQ(boxes[0].answer, IDOK);
    EXPECT_TRUE(speaksToAPerson(boxes[0].text, root.path()));
    EXPECT_NE(boxes[0].text.find(GetParam().told), std::string::npos) << boxes[0].text;
    EXPECT_NE(boxes[0].text.find("Please "), std::string::npos) << "says what to do: " << boxes[0].text;
    std::sort(order.begin(), order.end());
    EXPECT_EQ(order, (std::vector<std::string>{"box", "settings"}));
    EXPECT_TRUE(framework::script().unanswered().empty());
    EXPECT_NE(main(), 0u) << "the control centre runs on";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StartupOnAFaultyRegistry,
    ::testing::ValuesIn(kRegistryFaults), registryFaultName);

}  // namespace
