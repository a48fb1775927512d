// The status window run whole in this process against the simulated K3820
// through Portshare and QRVSTAT.
#include "tests/statuswindow/fixture.h"

using namespace swtest;
using sw::g;

TEST_F(StatusWindowMachine, InteractiveStartReadsTheCartridgesFromThePrinter) {
    sim::CartridgeBay bay;
    // The left value 0x50 is the byte later expected under CartLeft.
    bay.stored = {0x50, 0x30};
    bay.detected = {0x50, 0x30};
    bay.inkUsed[0] = 610000 * 940;  // black used 94 percent
    // 21 is 0x15, the byte expected under AlignA once the run ends.
    bay.alignment[0] = 21;
    device.setCartridgeBay(bay);
    std::string title, check;
    DWORD portWhileRunning = 0;
    // The step's callback runs while the window is up, so the title, the check text and the port
    // state are sampled before the claim is released at the end.
    step([&] {
        char t[128] = {};
        GetWindowTextA(g().frame, t, sizeof t);
        title = t;
        check = text(g().statusPage, sw::ID_CHECK_TEXT);
        portWhileRunning = CheckCPortStatus("Torvane K3820");
    });
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(title, "Control Program - Torvane K3820");
    EXPECT_EQ(check, "WARNING: BLACK CARTRIDGE LOW");
    EXPECT_EQ(portWhileRunning, 1u);  // the status window's print claim
    // While running, the port answers 1 for the window's own claim; after run() returns it answers
    // 0x2100, the same value the startup tests see when no claim is held.
    EXPECT_EQ(CheckCPortStatus("Torvane K3820"), 0x2100u);  // released at the end
    EXPECT_EQ(keyValue("CartLeft"), std::string("\x50", 1));
    EXPECT_EQ(keyValue("AlignA"), std::string("\x15", 1));
    EXPECT_FALSE(g().twoWayOff);
    // The frame's position is kept for the next start.
    HKEY k = 0;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Quorvel\\KT38SW32.EXE", 0, KEY_READ, &k), ERROR_SUCCESS);
    char x[16] = {};
    // size leaves the last byte of x untouched as a terminating zero, since a REG_SZ value read
    // back is not guaranteed to be terminated.
    DWORD size = sizeof x - 1, type = 0;
    EXPECT_EQ(RegQueryValueExA(k, "positionx", nullptr, &type, reinterpret_cast<BYTE*>(x), &size), ERROR_SUCCESS);
    EXPECT_EQ(type, DWORD(REG_SZ));
    RegCloseKey(k);
}

// An empty left slot beside a fresh black cartridge: valid, and no
// low-ink warning for the slot that holds nothing.
TEST_F(StatusWindowMachine, AnEmptySlotGivesNoLowInkWarning) {
    sim::CartridgeBay bay;
    bay.stored = {0x00, 0x30};
    bay.detected = {0x00, 0x30};
    device.setCartridgeBay(bay);
    std::string check;
    step([&] { check = text(g().statusPage, sw::ID_CHECK_TEXT); });
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(check, "");
    EXPECT_FALSE(played("QVK_BLLO.WAV"));
}

TEST_F(StatusWindowMachine, PrinterAlertsAreShownWithTextSoundAndHelp) {
    std::string during, after;
    step([&] {
        device.setPrinterAlert(3);  // the printer's paper jam
        // Letting 1000 ms pass in each step gives the window time to see the changed alert before
        // the next step reads the status text.
        pass(1000);
    });
    step([&] {
        during = text(g().statusPage, sw::ID_STATUS_TEXT);
        device.setPrinterAlert(0);
        pass(1000);
    });
    step([&] { after = text(g().statusPage, sw::ID_STATUS_TEXT); });
    run();
    EXPECT_EQ(during, "PAPER JAM");
    EXPECT_EQ(after, "");
    EXPECT_TRUE(played("QVK_PAJM.WAV"));
    EXPECT_TRUE(played("QVK_TKYU.WAV"));
    auto topics = helpTopics();
    // Topic 78 must be among the help topics opened during the run.
    EXPECT_NE(std::find(topics.begin(), topics.end(), 78u), topics.end());
}

TEST_F(StatusWindowMachine, AJobIsFollowedToItsEndAndTheWindowCloses) {
    DWORD job = spoolJob("Report", 10000);
    ASSERT_NE(job, 0u);
    LRESULT open = 0, close = 0;
    std::string name, label, value;
    step([&] {
        open = notify(sw::SM_OPENJOB, job);
        name = text(g().statusPage, sw::ID_JOB_NAME);
        label = text(g().statusPage, sw::ID_PAGE_LABEL);
        value = text(g().statusPage, sw::ID_PAGE_VALUE);
        close = notify(sw::SM_CLOSEJOB, job);
        // After 29000 ms the job state is still nonzero. The further 2000 ms in the next step runs
        // out the end-of-job wait, so the third step should never be reached.
        pass(29000);
    });
    bool stillRunning = false;
    step([&] {
        stillRunning = g().jobState != 0;
        pass(2000);  // the end-of-job wait runs out
    });
    // Reached only if the window failed to close after the job.
    step([&] { ADD_FAILURE() << "the window should have closed at the end of the job"; });
    run();
    EXPECT_EQ(open, 1);
    EXPECT_EQ(close, 1);
    EXPECT_EQ(name, "Report");
    // A raw job on a USB port of Windows 2000 shows no bytes left.
    EXPECT_EQ(label, "");
    EXPECT_EQ(value, "");
    EXPECT_TRUE(stillRunning);
    EXPECT_TRUE(played("QVK_PRST.WAV"));
    EXPECT_TRUE(played("QVK_PRCP.WAV"));
    framework::script().reset();
}

TEST_F(StatusWindowMachine, ACarrierStallCancelsTheJobAndItsDuplexDialog) {
    DWORD job = spoolJob("Two sides", 500);
    std::string during;
    DWORD statusAfter = 0;
    int jobStateAfter = -1;
    step([&] {
        notify(sw::SM_OPENJOB, job);
        device.setPrinterAlert(13);  // WM_USER+612
        pass(1000);
    });
    step([&] {
        during = text(g().statusPage, sw::ID_STATUS_TEXT);
        statusAfter = jobStatus(job);
        jobStateAfter = g().jobState;
        // Once the stall has cancelled the job, the duplex notification is still answered with 1.
        EXPECT_EQ(notify(sw::SM_FLIPDUPLEXSHORT, job), 1);
    });
    run();
    EXPECT_EQ(during, "CARRIER STALLED, JOB DELETED");
    // Either bit is enough, since the spooler may still be removing the job when it is sampled.
    EXPECT_NE(statusAfter & (JOB_STATUS_DELETING | JOB_STATUS_DELETED), 0u);
    EXPECT_EQ(jobStateAfter, 0);
    EXPECT_TRUE(played("QVK_PRPB.WAV"));
    // No unanswered modal may use template 2004; this is how the test checks that the duplex
    // dialog went away with the cancelled job.
    for (auto& m : framework::script().unanswered()) EXPECT_NE(m.templateId, 2004);
}
