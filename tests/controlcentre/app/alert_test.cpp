// The alert window: front-panel requests reaching it through Portshare, the
// Control Form messages, an alert dropped while another is handled, the
// link state on the tray icon, and the tray icon's record and menu.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "controlcentre/services/mfpservices.h"
#include "platform/framework/menu.h"
#include "platform/framework/msgbox.h"
#include "tests/controlcentre/app/alertmachine.h"
#include "tests/controlcentre/services/faxentries.h"
#include "tests/support/boxvoice.h"
#include "tools/machineroot/spoiledpage.h"

namespace {

using alertwindow::Alert;
using alertwindow::PanelRequest;
using alertwindow::request;

// The event the alert window read is the one the job runs with: read once.
TEST_F(PanelRequest, ScanToRunsWithTheEventReadOnce) {
    device.clearLog();
    panelRequest(request(tvn::PANEL_SCAN, 100, 2, 2, 1));  // entry 1, JPEG
    EXPECT_EQ(eventReads(), 1u);
    EXPECT_EQ(feeder(), 0);
    EXPECT_EQ(pictures(), std::vector<std::string>{".jpg"});
}

// A panel job that fails tells the user in one box of the program's title:
// a copy with the Copy message, a Speed Send with the Fax message, a Scan
// To with the Scan message, a mail not sent only with the mail client's
// own box, a Scan To or Speed Send with no sheet in the feeder with the
// empty feeder message; a job that works shows nothing.
TEST_F(PanelRequest, FailedPanelJobsShowTheirMessage) {
    const std::string copyFailed =
        "The Copy operation failed. The K3820 may be busy printing or scanning. Please wait until the K3820 is no "
        "longer busy and try again.";
    const std::string faxFailed =
        "The Fax operation failed. The K3820 may be busy printing or scanning. Please wait until the K3820 is no "
        "longer busy and try again.";
    const std::string scanFailed =
        "The Scan operation failed. Pages that were scanned and saved are kept in your User Folder.";
    const std::string feederEmpty =
        "No pages were found in the input tray. Place your pages face down in the input tray, and try again.";
    const std::string faxPageUnreadable =
        "The Fax operation failed. A scanned page could not be read, so nothing was sent. Please check the room "
        "left on the disk, and try again.";
    testlists::addFaxEntry(3, "Office", "5550003", false, true);
    {
        // Speed Send entry 4 is an e-mail address.
        CRegRecordSet set;
        ASSERT_EQ(set.Open("Software\\Torvane\\K3820 All-In-One\\SpeedSendEntries"), 0);
        ASSERT_GE(set.AddNew(), 0);
        set.SetDWord("SpeedSendIndex", 4);
        set.SetString("DisplayName", "Mail");
        set.SetDWord("Type", 0);
        set.SetString("EmailAddress", "someone@example.com");
        set.SetString("FaxNumber", "");
        set.SetDWord("FaxNoEmail", 0);
        set.ClearNewFlag();
    }
    const auto folder = root.path() / "c" / "Pictures";
    const std::string mailFailed = "Send Mail failed to send message.";  // the mail client's own box
    struct Case {
        const char* what;
        sim::PanelEvent event;
        bool folderIsAFile;
        bool faxUnanswered;
        bool outboxIsAFile;
        std::string message;  // empty: no box
        std::vector<std::string> kept;
        int sheets = 1;          // in the feeder
        size_t spoiledPage = 0;  // the page file spoiled once the scan saved it (1 the first)
    };
    const Case cases[] = {
        {"a scan that works", request(tvn::PANEL_SCAN, 100, 2, 2, 1), false, false, false, "", {".jpg"}},
        {"a scan into a file in the folder's place", request(tvn::PANEL_SCAN, 100, 2, 2, 1), true, false, false,
         scanFailed, {}},
        {"a scan to text without the OCR program", request(tvn::PANEL_SCAN, 100, 2, 2, 3), false, false, false,
         scanFailed, {".tif"}},
        {"a scan to e-mail the mail system cannot store", request(tvn::PANEL_SCAN, 101, 2, 2, 1), false, false, true,
         mailFailed, {".jpg"}},
        {"a copy without the printer", request(tvn::PANEL_COPY, 1, 0, 2, 0), false, false, false, copyFailed, {}},
        {"a Speed Send into a file in the folder's place", request(tvn::PANEL_SPEED_SEND, 3, 2, 2, 0), true, false,
         false, faxFailed, {}},
        {"a Speed Send fax the device does not answer", request(tvn::PANEL_SPEED_SEND, 3, 2, 2, 0), false, true,
         false, faxFailed, {".jpg"}},
        {"a Speed Send to an e-mail entry the mail system cannot store", request(tvn::PANEL_SPEED_SEND, 4, 2, 2, 0),
         false, false, true, mailFailed, {".jpg"}},
        {"a Scan To with the feeder empty", request(tvn::PANEL_SCAN, 100, 2, 2, 1), false, false, false, feederEmpty,
         {}, 0},
        {"a Scan To text with the feeder empty", request(tvn::PANEL_SCAN, 100, 2, 2, 3), false, false, false,
         feederEmpty, {}, 0},
        {"a Speed Send with the feeder empty", request(tvn::PANEL_SPEED_SEND, 3, 2, 2, 0), false, false, false,
         feederEmpty, {}, 0},
        {"a Speed Send whose second page cannot be read", request(tvn::PANEL_SPEED_SEND, 3, 2, 2, 0), false, false,
         false, faxPageUnreadable, {".jpg", ".jpg"}, 2, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(folder);
        if (c.folderIsAFile) std::ofstream(folder) << "not a folder";
        else std::filesystem::create_directories(folder);
        const auto outbox = root.path() / "outbox";
        std::filesystem::remove_all(outbox);
        if (c.outboxIsAFile) std::ofstream(outbox) << "not a folder";
        machine::setSetting("ScannerFeeder", std::to_string(c.sheets));
        framework::script().reset();
        sim::Faults f;
        if (c.faxUnanswered) f.silentCommands = {tvn::CMD_PC_FAX};
        device.setFaults(f);
        if (c.spoiledPage) spoilPageWhenSaved(clock, folder, c.spoiledPage);
        const size_t faxPackets = device.pcFaxPackets().size();
        panelRequest(c.event);
        device.setFaults({});
        EXPECT_EQ(feeder(), 0);
        if (c.spoiledPage) {
            EXPECT_EQ(device.pcFaxPackets().size(), faxPackets) << "no part of the fax reached the device";
        }
        auto boxes = framework::script().messageBoxes();
        EXPECT_EQ(boxes.size(), c.message.empty() ? 0u : 1u);
        if (!c.message.empty() && boxes.size() == 1) {
            EXPECT_EQ(boxes[0].title, "Torvane K3820 Settings") << "the program's own title, on the mail box too";
            EXPECT_EQ(boxes[0].owner, main());
            if (c.message != mailFailed) {
                EXPECT_EQ(boxes[0].flags, UINT(MB_OK | MB_ICONEXCLAMATION));
            }
            EXPECT_EQ(boxes[0].text.rfind(c.message, 0), 0u) << boxes[0].text;
            EXPECT_TRUE(speaksToAPerson(boxes[0].text, root.path()));
        }
        if (!c.folderIsAFile) {
            EXPECT_EQ(pictures(), c.kept);
        }
        std::filesystem::remove_all(outbox);
        EXPECT_FALSE(app.alertWindow().busy());
    }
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
