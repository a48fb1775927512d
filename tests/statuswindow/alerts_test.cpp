// Printer alerts as the frame receives them: each alert's text, sound and
// help topic, the notices, the clearing alerts, and alerts pending at
// registration.
#include "tests/statuswindow/fixture.h"

using namespace swtest;
using sw::g;

namespace {

// n is the message offset from WM_USER. A topic of 0 means no help topic is expected to open.
struct AlertCase {
    UINT n;  // WM_USER + n
    const char* text;
    const char* sound;
    DWORD topic;  // 0: no help opened
    bool error;   // the window is brought forward and the error stays shown
};

}  // namespace

TEST_F(StatusWindowMachine, EachAlertShowsItsTextSoundAndHelp) {
    const AlertCase cases[] = {
        {600, "OUT OF PAPER", "QVK_LPAF.WAV", 64, true},
        {614, "ERROR: DEVICE SERVICE REQUIRED - code 1638", "QVK_NTMG.WAV", 65, true},
        {603, "CARTRIDGES INSTALLED INCORRECTLY", "QVK_IVCB.WAV", 26, true},
        {606, "CARTRIDGE MISSING", "QVK_CRMG.WAV", 26, true},
        {612, "CARRIER STALLED", "QVK_PRPB.WAV", 65, true},
        {622, "", "QVK_TKYU.WAV", 0, false},
        {618, "WARNING: UNABLE TO CAPTURE PRINTER ALERTS", "QVK_NTMG.WAV", 0, false},
    };
    struct Seen {
        std::string text;
        std::vector<std::string> sounds;
        std::vector<DWORD> topics;
        bool error;
    };
    std::vector<Seen> seen;
    // Shell records are cleared before each alert, so sounds() and helpTopics() hold only that
    // alert's output.
    step([&] {
        for (const AlertCase& c : cases) {
            framework::clearShellRecords();
            SendMessageA(g().frame, WM_USER + c.n, 0, 0);
            // SendMessage returns after the frame has handled the alert, so the text and flags
            // read here belong to that alert.
            seen.push_back({text(g().statusPage, sw::ID_STATUS_TEXT), sounds(), helpTopics(), g().errorShown});
        }
    });
    run();
    ASSERT_EQ(seen.size(), std::size(cases));
    for (size_t i = 0; i < seen.size(); ++i) {
        const AlertCase& c = cases[i];
        SCOPED_TRACE(c.n);
        EXPECT_EQ(seen[i].text, c.text);
        EXPECT_EQ(seen[i].sounds, std::vector<std::string>{c.sound});
        // A topic of 0 is compared against an empty list.
        EXPECT_EQ(seen[i].topics, c.topic ? std::vector<DWORD>{c.topic} : std::vector<DWORD>{});
        EXPECT_EQ(seen[i].error, c.error);
    }
    EXPECT_TRUE(g().cartridgesMissing);  // interactive: a missing cartridge locks the cartridge functions
}

TEST_F(StatusWindowMachine, OutOfPaperInAManualFeedJobAsksForManualPaper) {
    DWORD job = spoolJob("By hand", 100);
    std::string textSeen;
    step([&] {
        notify(sw::SM_OPENJOB, job, 4);
        framework::clearShellRecords();
        device.setPrinterAlert(1);  // out of paper
        // The out-of-paper alert is set on the device, and the status text is read in the next
        // step.
        pass(1000);
    });
    step([&] { textSeen = text(g().statusPage, sw::ID_STATUS_TEXT); });
    run();
    EXPECT_EQ(textSeen, "WAITING FOR MANUAL PAPER");
    EXPECT_TRUE(played("QVK_LPMF.WAV"));
}

TEST_F(StatusWindowMachine, OnlyTheNoAlertsWarningIsShownWhileUnregistered) {
    std::string afterPaper, afterWarning;
    step([&] {
        sw::UnregisterAlerts();
        // While unregistered, the out-of-paper alert leaves the text empty, but the 618 warning is
        // still shown.
        SendMessageA(g().frame, WM_USER + 600, 0, 0);
        afterPaper = text(g().statusPage, sw::ID_STATUS_TEXT);
        SendMessageA(g().frame, WM_USER + 618, 0, 0);
        afterWarning = text(g().statusPage, sw::ID_STATUS_TEXT);
    });
    run();
    EXPECT_EQ(afterPaper, "");
    EXPECT_EQ(afterWarning, "WARNING: UNABLE TO CAPTURE PRINTER ALERTS");
}

TEST_F(StatusWindowMachine, ACoverOpenAtRegistrationIsNotShownAndItsClearingRereadsTheCartridges) {
    device.setPrinterAlert(22);  // WM_USER+621, already pending
    std::string shown;
    size_t readsBefore = 0, readsAfter = 0;
    // Counts only the writes that are exactly the 7-byte cartridge query ending in E0 82 D0.
    auto cartridgeReads = [&] {
        size_t n = 0;
        for (const auto& w : device.writes())
            if (w.size() == 7 && w[4] == 0xE0 && w[5] == 0x82 && w[6] == 0xD0) ++n;
        return n;
    };
    step([&] {
        shown = text(g().statusPage, sw::ID_STATUS_TEXT);
        EXPECT_TRUE(g().coverOpenSeen);
        readsBefore = cartridgeReads();
        device.setPrinterAlert(0);
        // Clearing the pending alert and letting 1000 ms pass gives the frame the chance to see
        // the cover close.
        pass(1000);
    });
    step([&] { readsAfter = cartridgeReads(); });
    run();
    EXPECT_EQ(shown, "");
    // Exactly one extra cartridge query follows the clearing.
    EXPECT_EQ(readsAfter, readsBefore + 1);
    EXPECT_FALSE(g().coverOpenSeen);
}

TEST_F(StatusWindowMachine, APowerOnResetUnregistersAndRegistersAgain) {
    bool registeredAfter = false;
    step([&] {
        SendMessageA(g().frame, WM_USER + 602, 0, 0);  // an error is shown
        framework::clearShellRecords();
        SendMessageA(g().frame, WM_USER + 617, 0, 0);
        registeredAfter = g().alertsRegistered;
    });
    run();
    // The reset plays the TKYU sound and takes down the error shown by 602.
    EXPECT_TRUE(played("QVK_TKYU.WAV"));
    EXPECT_FALSE(g().errorShown);
    // With no job running the reset reads the cartridges again, which registers again.
    EXPECT_TRUE(registeredAfter);
    EXPECT_FALSE(g().paperJamSeen);
}
