// The tool run by a user: the dialog's buttons, fields and status line, and
// the printer-error box, answered by the test script.
#include "platform/framework/picture.h"
#include "tests/romflash/fixture.h"

namespace {

using framework::Modal;
using rftest::RomflashMachine;

// Gets the current text of the dialog control with this id: GetDlgItem finds the child window and
// framework::ui::text reads its text.
std::string field(HWND dialog, int id) { return framework::ui::text(GetDlgItem(dialog, id)); }
// IsWindowEnabled returns a BOOL, so any nonzero result becomes true.
bool enabled(HWND dialog, int id) { return IsWindowEnabled(GetDlgItem(dialog, id)); }

// Adds nothing to RomflashMachine. The device, image, run(), starts() and portFree() used below
// all come from that fixture.
class Interactive : public RomflashMachine {};

// Three steps are queued for the upgrade dialog, and pendingSteps() of zero after the run shows
// that every one was taken. The first reads the device's version, the second presses 1000, and the
// third checks the result and presses 1001.
TEST_F(Interactive, ReadTheVersionUpgradeAndExit) {
    auto& s = framework::script();
    s.onDialog(romflash::IDD_UPGRADE, [](Modal& m) {
        EXPECT_EQ(framework::ui::text(m.window), "F/W Upgrade Utility for Torvane K3820 (V0.92)");
        EXPECT_EQ(field(m.window, 1003), "Torvane K3820");
        EXPECT_EQ(field(m.window, 1004), rftest::kImagePath);
        EXPECT_EQ(field(m.window, 1005), "1.10");
        // Before the device's version is read, only 1002 can be pressed; 1000 is disabled.
        EXPECT_FALSE(enabled(m.window, 1000));
        EXPECT_TRUE(enabled(m.window, 1002));
        // The dialog's grey background, below the caption and left of every control.
        framework::Raster picture = framework::drawWindow(m.window);
        EXPECT_EQ(picture.pixel(3, framework::kCaptionHeight + 3), 0xC0C0C0u);
        framework::ui::click(GetDlgItem(m.window, 1002));
        // The device shows 1.05 and the file's version in 1005 is 1.10. The device is older, so
        // 1000 becomes enabled. Versions are in hundredths: device.firmwareVersion() 105 is shown
        // as "1.05".
        EXPECT_EQ(field(m.window, 1006), "1.05");
        EXPECT_EQ(field(m.window, 1008), "Ready to upgrade...");
        EXPECT_TRUE(enabled(m.window, 1000));
    });
    s.onDialog(romflash::IDD_UPGRADE, [](Modal& m) { framework::ui::click(GetDlgItem(m.window, 1000)); });
    s.onDialog(romflash::IDD_UPGRADE, [this](Modal& m) {
        EXPECT_EQ(field(m.window, 1008), "Upgrade Complete....!");
        EXPECT_EQ(field(m.window, 1006), "1.10") << "read again after the download";
        EXPECT_TRUE(enabled(m.window, 1001));
        EXPECT_FALSE(IsWindowVisible(GetDlgItem(m.window, 1009)));
        // 110 is "1.10", the version read back into 1006 on the line above.
        EXPECT_EQ(device.firmwareVersion(), 110);
        framework::ui::click(GetDlgItem(m.window, 1001));
    });
    // An empty command line is an interactive run; exit code 0 is a completed upgrade.
    EXPECT_EQ(run(""), 0);
    EXPECT_EQ(s.pendingSteps(), 0u);
    EXPECT_EQ(device.firmwareImage(), image);
    // Four program starts, as in an unattended upgrade: the stop command, the port tool's "-u",
    // the port tool and the stopped program started again.
    EXPECT_EQ(starts().size(), 4u);
    EXPECT_TRUE(device.clearSelectors().empty()) << "the clear is for unattended runs";
}

TEST_F(Interactive, ARefusedImageIsAFailedUpgradeWithTheOldVersionShown) {
    image[5000] ^= 0x01;  // the device refuses the checksum and keeps 1.05
    // The fixture's file still holds the unchanged image, so the flipped byte reaches the tool
    // only once the file is rewritten.
    rftest::writeHostFile(rftest::kImagePath, image);
    auto& s = framework::script();
    s.onDialog(romflash::IDD_UPGRADE, [](Modal& m) {
        framework::ui::click(GetDlgItem(m.window, 1002));
        framework::ui::click(GetDlgItem(m.window, 1000));
        EXPECT_EQ(field(m.window, 1008), "Upgrade Failed....!");
        EXPECT_EQ(field(m.window, 1006), "1.05") << "read again after the download";
        EXPECT_TRUE(enabled(m.window, 1001));
        framework::ui::click(GetDlgItem(m.window, 1001));
    });
    // A download the device refused exits with 3, not with the 2 that the tests below get from
    // errors found before anything is sent.
    EXPECT_EQ(run(""), 3);
    EXPECT_EQ(s.pendingSteps(), 0u);
    EXPECT_EQ(device.firmwareVersion(), 105);
    EXPECT_EQ(starts().size(), 4u) << "the programs are started again";
}

// The image the dialog checked is the one "Upgrade Now" sends: a file
// rewritten with another version while the user reads the device's
// version changes nothing the device receives.
TEST_F(Interactive, TheImageCheckedIsTheImageSentThoughTheFileChangesMeanwhile) {
    // One step does everything in a single pass of the dialog: read the version, change the file,
    // upgrade, close.
    framework::script().onDialog(romflash::IDD_UPGRADE, [](Modal& m) {
        framework::ui::click(GetDlgItem(m.window, 1002));
        EXPECT_EQ(field(m.window, 1008), "Ready to upgrade...");
        // Same size (10000 bytes) but version 111. A tool that read the file again at "Upgrade
        // Now" would send this image and end at 1.11.
        rftest::writeHostFile(rftest::kImagePath, rftest::makeImage(111, 10000));
        framework::ui::click(GetDlgItem(m.window, 1000));
        EXPECT_EQ(field(m.window, 1008), "Upgrade Complete....!");
        EXPECT_EQ(field(m.window, 1006), "1.10");
        framework::ui::click(GetDlgItem(m.window, 1001));
    });
    EXPECT_EQ(run(""), 0);
    EXPECT_EQ(device.firmwareImage(), image);
    EXPECT_EQ(device.firmwareVersion(), 110);
}

TEST_F(Interactive, UpToDateDeviceLeavesUpgradeNowDisabled) {
    // 120 is above the file's 110, so the device counts as up to date.
    device.setFirmwareVersion(120);
    framework::script().onDialog(romflash::IDD_UPGRADE, [](Modal& m) {
        framework::ui::click(GetDlgItem(m.window, 1002));
        EXPECT_EQ(field(m.window, 1006), "1.20");
        EXPECT_EQ(field(m.window, 1008), "No Upgrade Required...!");
        EXPECT_FALSE(enabled(m.window, 1000));
        framework::ui::click(GetDlgItem(m.window, 1001));
    });
    // Exit code 1 is the "No Upgrade Required" result, the same as in an up-to-date unattended
    // run.
    EXPECT_EQ(run("/silent now"), 1) << "not a switch: interactive";
    EXPECT_TRUE(starts().empty());
}

// A "File_Ver" that is no version is shown as found, and told in the
// status line from the start; the device's version can still be read,
// but no upgrade is offered, and nothing is stopped or sent.
TEST_F(Interactive, AFileVersionThatIsNoneIsShownAsFoundAndNoUpgradeIsOffered) {
    // The file is described with File_Ver "abc" in place of a number.
    describe("Torvane K3820", rftest::kImagePath, "abc");
    framework::script().onDialog(romflash::IDD_UPGRADE, [](Modal& m) {
        EXPECT_EQ(field(m.window, 1005), "abc");
        // The status line holds this error before any button is pressed.
        EXPECT_EQ(field(m.window, 1008), "File version error...(File_Ver=abc)");
        framework::ui::click(GetDlgItem(m.window, 1002));
        EXPECT_EQ(field(m.window, 1006), "1.05");
        EXPECT_EQ(field(m.window, 1008), "File version error...(File_Ver=abc)");
        EXPECT_FALSE(enabled(m.window, 1000));
        framework::ui::click(GetDlgItem(m.window, 1001));
    });
    EXPECT_EQ(run(""), 2);
    EXPECT_EQ(framework::script().pendingSteps(), 0u);
    // The only write is the version query sent for 1002; no download start follows.
    EXPECT_EQ(device.writes().size(), 1u) << "the version query only";
    EXPECT_TRUE(starts().empty());
    EXPECT_EQ(device.firmwareVersion(), 105);
}

TEST_F(Interactive, PrinterErrorBoxRetriesTheModelRead) {
    ASSERT_TRUE(portFree());  // Portshare has found the device's port
    // The device ID read fails once, which brings up the "Printer Error" box; retrying reads it
    // again and succeeds.
    device.setFaults({.idFailures = 1});
    auto& s = framework::script();
    // Only one answer is queued. The test expects the second box to end with IDCANCEL.
    s.answerMessageBox("Please unplug your printer", IDRETRY);
    s.onDialog(romflash::IDD_UPGRADE, [](Modal& m) {
        framework::ui::click(GetDlgItem(m.window, 1002));
        EXPECT_EQ(field(m.window, 1008), "Ready to upgrade...");
    });
    // The second time the box is cancelled: the query ends, the port is free.
    s.onDialog(romflash::IDD_UPGRADE, [this](Modal& m) {
        // The fault is set again because the first step's retry used it up.
        device.setFaults({.idFailures = 1});
        framework::ui::click(GetDlgItem(m.window, 1002));
        EXPECT_EQ(field(m.window, 1008), "Reading model error...!");
        EXPECT_TRUE(portFree());
        framework::ui::click(GetDlgItem(m.window, 1001));
    });
    EXPECT_EQ(run(""), 2);
    auto boxes = s.messageBoxes();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].title, "Printer Error");
    // MB_TYPEMASK keeps only the button set and MB_ICONMASK only the icon, so each is checked
    // apart from the other flags.
    EXPECT_EQ(boxes[0].flags & MB_TYPEMASK, MB_RETRYCANCEL);
    EXPECT_EQ(boxes[0].flags & MB_ICONMASK, MB_ICONQUESTION);
    EXPECT_EQ(boxes[0].answer, IDRETRY);
    EXPECT_EQ(boxes[1].answer, IDCANCEL);
}

TEST_F(Interactive, RetryAfterASecondFailedModelReadDownloadsInRecoveryMode) {
    ASSERT_TRUE(portFree());
    device.setFaults({.idFailures = 1, .idPassesFirst = 1});  // the first read answers, the second fails
    auto& s = framework::script();
    s.answerMessageBox("Please unplug your printer", IDRETRY);
    s.onDialog(romflash::IDD_UPGRADE, [this](Modal& m) {
        // A single click leads on to "Upgrade Complete....!": after the failed read and the
        // retried box, the tool downloads without asking for the version.
        framework::ui::click(GetDlgItem(m.window, 1002));
        EXPECT_EQ(field(m.window, 1008), "Upgrade Complete....!");
        EXPECT_EQ(device.firmwareVersion(), 110);
        framework::ui::click(GetDlgItem(m.window, 1001));
    });
    EXPECT_EQ(run(""), 0);
    auto w = device.writes();
    ASSERT_FALSE(w.empty());
    // Compared with the normal start used elsewhere, the recovery start differs only in its fourth
    // byte, 0x40 instead of 0x50.
    EXPECT_EQ(w[0], (rftest::Bytes{0xA5, 0x00, 0x04, 0x40, 0xE0, 0x82, 0x05})) << "no version query, recovery start";
    EXPECT_EQ(s.messageBoxes().size(), 1u);
}

}  // namespace

namespace {

// A "qvusbopn.dll" in the system folder is found before the built one.
void installAsUsbLibrary(const std::string& builtName, const std::string& bytes = "") {
    // hostPath gives the host-side folder of the simulated machine's system directory. ASSERT_TRUE
    // stops the helper if there is none.
    auto dir = machine::hostPath(machine::systemDirectory());
    ASSERT_TRUE(dir);
    std::filesystem::create_directories(*dir);
    // With no bytes given, the built module named builtName is copied from K3820_MODULE_PATH, or
    // from the current directory when that variable is unset. Otherwise the given bytes become the
    // file.
    if (bytes.empty()) {
        const char* env = std::getenv("K3820_MODULE_PATH");
        // overwrite_existing keeps a second install in the same test from throwing.
        std::filesystem::copy_file(std::filesystem::path(env ? env : ".") / builtName, *dir / "qvusbopn.dll",
                                   std::filesystem::copy_options::overwrite_existing);
    } else {
        std::ofstream(*dir / "qvusbopn.dll", std::ios::binary) << bytes;
    }
}

TEST_F(Interactive, UnusableUsbLibraryEndsTheToolWithAnErrorBox) {
    installAsUsbLibrary("libUsbname.so");  // a library without the three functions
    EXPECT_EQ(run("/silent"), 2);
    auto boxes = framework::script().messageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    // Owner 0: the box has no parent window, since the tool ends before its dialog.
    EXPECT_EQ(boxes[0].owner, 0u);
    EXPECT_EQ(boxes[0].title, "F/W Upgrade Utility for Torvane K3820");
    EXPECT_EQ(boxes[0].text, "Function inport failed from'qvusbopn.dll' file");
    EXPECT_EQ(boxes[0].flags & MB_ICONMASK, MB_ICONERROR);
    EXPECT_TRUE(device.writes().empty());
    // The run never claims the port, so it is still free afterwards.
    EXPECT_TRUE(portFree()) << "the port was never asked for";
}

}  // namespace
