// The ways the status window starts and ends: the port claim refused, the
// printer-status library incomplete, a restart pending, the printer chooser.
#include "platform/framework/msgbox.h"
#include "platform/framework/ui.h"
#include "tests/statuswindow/fixture.h"

using namespace swtest;
using sw::g;

namespace {

// Another program holds the port for the whole test.
class HeldPort {
public:
    HeldPort() {
        holder = CreateWindowExA(0, "SwTestHost", "holder", 0, 0, 0, 0, 0, 0, 0, 0, nullptr);
        handle = RequestCommPriority(holder, "Torvane K3820", 0);
    }
    ~HeldPort() {
        ReleaseCommPriority(holder, handle);
        DestroyWindow(holder);
    }
    HWND holder = 0;
    DWORD handle = 0;
};

}  // namespace

TEST_F(StatusWindowMachine, APortHeldElsewhereRefusesTheFirstJobAndClosesTheWindow) {
    HeldPort held;
    ASSERT_EQ(held.handle, 1u);
    LRESULT first = -2, second = -2, third = -2;
    framework::script().on(
        framework::ModalKind::MessageBox, [](const framework::Modal& m) { return m.caption == "Port is Busy"; },
        [&](framework::Modal& m) {
            first = notify(sw::SM_OPENJOB, 7);
            second = notify(sw::SM_OPENJOB, 7);
            third = notify(sw::SM_CLOSEJOB, 7);
            framework::ui::click(GetDlgItem(m.window, IDOK));
        });
    run("SPLPP");
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);
    EXPECT_EQ(third, 1);
    EXPECT_EQ(g().claimState, 3);
    EXPECT_TRUE(g().twoWayOff);
    EXPECT_EQ(g().jobState, 0);  // no notification was acted on
    EXPECT_EQ(CheckCPortStatus("Torvane K3820"), 0x1400u);  // still the other program's
}

TEST_F(StatusWindowMachine, AnIncompleteStatusLibraryEndsTheProgramAndReleasesTheClaim) {
    namespace fs = std::filesystem;
    auto to = *machine::hostPath(machine::systemDirectory() + "\\QRVSTAT.DLL");
    fs::create_directories(to.parent_path());
    fs::copy_file(builtModule("qrvstat_partial.so"), to, fs::copy_options::overwrite_existing);
    step([] { ADD_FAILURE() << "no sheet without the library"; });
    run();
    auto boxes = framework::script().messageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].title, "Fatal Error - File Missing");
    EXPECT_EQ(boxes[0].text,
              "The file QRVSTAT.DLL is required by this program and is missing.  Please reinstall your printer driver.");
    EXPECT_EQ(CheckCPortStatus("Torvane K3820"), 0x2100u);
    framework::script().reset();
}

TEST_F(StatusWindowMachine, APendingRestartEndsTheProgramUnlessItIsTheSetupRun) {
    ASSERT_NO_FATAL_FAILURE(setSetupPending());
    run();
    auto boxes = framework::script().messageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].title, "Windows Restart Required");
    EXPECT_EQ(boxes[0].flags & MB_SYSTEMMODAL, MB_SYSTEMMODAL);
    EXPECT_EQ(CheckCPortStatus("Torvane K3820"), 0x2100u);

    // The setup run marks the printer's key instead and opens on the Cartridge page.
    framework::script().reset();
    bool onCartridgePage = false;
    step([&] { onCartridgePage = g().cartridgePage != 0 && IsWindowVisible(g().cartridgePage); });
    run("SETUP \"Torvane K3820\"");
    EXPECT_TRUE(g().setupMode);
    EXPECT_EQ(g().printer, "Torvane K3820");
    EXPECT_EQ(keyValue("RunOnce"), std::string("\x01", 1));
    EXPECT_TRUE(onCartridgePage);
}

TEST_F(StatusWindowMachine, TwoPrintersOfTheDriverAreChosenBetween) {
    addPrinter(u"Second K3820", u"LPT1:");
    clearSetupPending();
    // A requested name that matches neither: the chooser; Cancel keeps the first.
    int shown = 0;
    framework::script().onDialog(105, [&](framework::Modal& m) {
        ++shown;
        EXPECT_EQ(SendDlgItemMessageA(m.window, 1029, LB_GETCOUNT, 0, 0), 2);
        framework::ui::click(GetDlgItem(m.window, IDCANCEL));
    });
    std::string chosen;
    step([&] { chosen = g().printer; });
    run("CART /f Nobody");
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(chosen, "Torvane K3820");
    // The requested one is taken without asking.
    framework::script().reset();
    run("CART /f Second K3820");
    EXPECT_EQ(g().printer, "Second K3820");
    EXPECT_EQ(g().port, "LPT1:");
    for (auto& m : framework::script().unanswered()) EXPECT_NE(m.templateId, 105);
}

TEST_F(StatusWindowMachine, CommandLinesAreComparedAsWritten) {
    run("ui");
    EXPECT_EQ(g().launchMode, 0);
    run("UI");
    EXPECT_EQ(g().launchMode, 1);
    // "CART /f" directly followed by the name: the name starts one character later.
    run("CART /fTorvane K3820");
    EXPECT_EQ(g().requested, "orvane K3820");
    EXPECT_EQ(g().commandLine, "CART");
    EXPECT_EQ(g().printer, "Torvane K3820");  // the only printer of the driver
}

TEST_F(StatusWindowMachine, ASecondInstanceForThePrinterBringsTheFirstForwardAndEnds) {
    HWND first = CreateWindowExA(0, "SwTestHost", "Control Program - Torvane K3820", WS_MINIMIZE, 0, 0, 10, 10, 0, 0, 0,
                                 nullptr);
    step([] { ADD_FAILURE() << "the second instance should have ended"; });
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(GetForegroundWindow(), first);
    EXPECT_FALSE(sw::isMinimized(first));
    EXPECT_TRUE(framework::script().messageBoxes().empty());
    EXPECT_FALSE(g().alertsRegistered);
    framework::script().reset();
    DestroyWindow(first);
}

TEST_F(StatusWindowMachine, StartedHiddenTheWindowRunsMinimized) {
    bool minimized = false;
    step([&] { minimized = sw::isMinimized(g().frame); });
    run("", 0);
    EXPECT_TRUE(minimized);
}

TEST_F(StatusWindowMachine, AnOfflineUsbPortClosesTheWindowWithItsBox) {
    // Windows NT 4 has no USB port names: the USB port of the printer is off-line.
    machine::setSetting("Platform", "NT4");
    PortshareReattach();
    StartPortshare(host);
    step([] {});
    run();
    EXPECT_EQ(g().claimState, 5);
    EXPECT_TRUE(g().twoWayOff);
    EXPECT_FALSE(g().claimHeld);
    auto boxes = boxCaptions();
    EXPECT_NE(std::find(boxes.begin(), boxes.end(), "Port is Offline"), boxes.end());
    EXPECT_FALSE(g().windows2000);
    framework::script().reset();
}
