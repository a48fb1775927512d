// The ways the status window starts and ends: the port claim refused, the
// printer-status library incomplete, a restart pending, the printer chooser.
#include <fstream>
#include <iterator>

#include "platform/framework/msgbox.h"
#include "platform/framework/ui.h"
#include "platform/ipc/process.h"
#include "tests/statuswindow/fixture.h"
#include "tests/support/boxvoice.h"
#include "tools/machineroot/registryfault.h"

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

// A registry the status window cannot write, or cannot read at all, is told
// once, in a box of its own that stays until it is answered (here by the
// script), never as the port's state. On a read-only registry the window
// runs on what it can read (the printer, its port and options); on one it
// cannot read it says so in place of the missing printer, or, started for
// a job, goes on with the job's printer and two-way communication off.
constexpr const char* kCannotSave = "cannot save them, because the system registry cannot be written";
constexpr const char* kCannotRead = "cannot read the printer's settings, because the system registry is damaged";

struct RegistryFault {
    const char* what;
    bool junk;  // a file that is no registry; else a read-only one
    const char* commandLine;
    const char* caption;
    const char* told;
};

class StatusWindowOnAFaultyRegistry : public StatusWindowMachine,
                                      public ::testing::WithParamInterface<RegistryFault> {};

TEST_P(StatusWindowOnAFaultyRegistry, TellsItOnceInItsOwnBox) {
    namespace fs = std::filesystem;
    const RegistryFault& c = GetParam();
    const fs::path file = root.path() / "registry.db";
    damageRegistry(root.path(), c.junk);
    registry::closeConnection();  // as a program starting on it finds it
    // The port host of the test's machine runs in this process; a registry
    // that cannot be read does not publish it, so the window starts a host
    // of its own: played here, not started as a program.
    int hostStarts = 0;
    ipc::registerProgram("Portshare.exe", [&](const ipc::ProgramStart&) {
        ++hostStarts;
        return DWORD(0);
    });
    int answered = 0;
    framework::script().on(
        framework::ModalKind::MessageBox, [&](const framework::Modal& m) { return m.caption == c.caption; },
        [&](framework::Modal& m) {
            ++answered;
            EXPECT_TRUE(IsWindow(g().frame)) << "the window is up behind the box";
            framework::ui::click(GetDlgItem(m.window, IDOK));
        });
    std::string printer;
    step([&] { printer = g().printer; });
    const fs::path debugFile = root.path() / "debug.txt";
    setenv("K3820_DEBUG", debugFile.c_str(), 1);
    run(c.commandLine);
    unsetenv("K3820_DEBUG");
    ipc::unregisterProgram("Portshare.exe");
    EXPECT_EQ(hostStarts, c.junk ? 1 : 0);
    fs::permissions(file, fs::perms::owner_write, fs::perm_options::add);
    registry::closeConnection();

    EXPECT_EQ(answered, 1);
    const auto boxes = framework::script().messageBoxes();
    std::string captions;
    for (const std::string& caption : boxCaptions()) captions += "[" + caption + "]";
    ASSERT_EQ(boxes.size(), 1u) << captions;
    EXPECT_EQ(boxes[0].title, c.caption);
    EXPECT_EQ(boxes[0].answer, IDOK);
    EXPECT_TRUE(speaksToAPerson(boxes[0].text, root.path()));
    EXPECT_NE(boxes[0].text.find(c.told), std::string::npos) << boxes[0].text;
    EXPECT_NE(boxes[0].text.find("Please "), std::string::npos) << "says what to do: " << boxes[0].text;
    // The file's place on the host is for the debug output.
    std::ifstream in(debugFile);
    const std::string debugText((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(debugText.find("Status window: the registry (" + file.string() + ") "), std::string::npos) << debugText;
    for (const auto& m : framework::script().unanswered()) EXPECT_NE(m.kind, framework::ModalKind::MessageBox);
    if (!c.junk) {
        EXPECT_EQ(g().claimState, 0);
        if (!*c.commandLine) {
            EXPECT_EQ(printer, "Torvane K3820");
            EXPECT_EQ(g().port, "USB001");
        }
    } else {
        EXPECT_TRUE(g().twoWayOff);
    }
    framework::script().reset();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StatusWindowOnAFaultyRegistry,
    ::testing::Values(
        RegistryFault{"ReadOnly", false, "", "Settings Cannot Be Saved", kCannotSave},
        RegistryFault{"ReadOnlyForAJob", false, "SPLPP", "Settings Cannot Be Saved", kCannotSave},
        RegistryFault{"Junk", true, "", "Settings Not Available", kCannotRead},
        RegistryFault{"JunkForAJob", true, "SPLPP", "Settings Not Available", kCannotRead}),
    [](const ::testing::TestParamInfo<RegistryFault>& i) { return std::string(i.param.what); });
