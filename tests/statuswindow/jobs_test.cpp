// Job notifications: flushing, dry time, manual feed with two-way
// communication off, the end pending, unknown codes and the close warning.
#include <set>

#include "platform/framework/mouse.h"
#include "platform/framework/msgbox.h"
#include "platform/framework/picture.h"
#include "platform/framework/ui.h"
#include "statuswindow/job_dialogs.h"
#include "tests/statuswindow/fixture.h"

using namespace swtest;
using sw::g;

namespace {

void setCommandSet(DWORD value) {
    HANDLE h = 0;
    PRINTER_DEFAULTSA d{nullptr, nullptr, PRINTER_ALL_ACCESS};
    ASSERT_TRUE(OpenPrinterA("Torvane K3820", &h, &d));
    SetPrinterDataA(h, "CommandSet", REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
    ClosePrinter(h);
}

bool endsWith(const sim::Bytes& data, const sim::Bytes& tail) {
    return data.size() >= tail.size() && std::equal(tail.begin(), tail.end(), data.end() - long(tail.size()));
}

}  // namespace

TEST_F(StatusWindowMachine, FlushingSendsTheCommandOfThePrintersCommandSet) {
    LRESULT shortForm = -2, longForm = -2;
    sim::Bytes afterShort, afterLong;
    step([&] {
        setCommandSet(2);
        shortForm = notify(sw::SM_FLUSHPRINTER, 0);
        afterShort = device.dataReceived();
        setCommandSet(1);
        longForm = notify(sw::SM_FLUSHPRINTER, 0);
        afterLong = device.dataReceived();
    });
    run();
    EXPECT_EQ(shortForm, 0);
    EXPECT_TRUE(endsWith(afterShort, {0x1B, 0x2A, 0x07, 0x65}));
    EXPECT_EQ(longForm, 0);
    EXPECT_TRUE(endsWith(afterLong, {0x1B, 0x22, 0x80, 0x54, 0x60, 0x00, 0x00, 0x56, 0x1B, 0x33, 0x00, 0x00, 0x00,
                                     0x00, 0x00, 0x33}));
}

TEST_F(StatusWindowMachine, DryTimeCountsDownAndCanBeDisabledForTheJob) {
    DWORD job = spoolJob("Wet", 100);
    std::vector<std::string> left;
    int dialogs = 0;
    // First wait: let the three seconds run out.
    std::set<uint32_t> drying;  // the colours of the drying picture, 60 square
    framework::script().onDialog(2005, [&](framework::Modal& m) {
        ++dialogs;
        left.push_back(framework::ui::text(GetDlgItem(m.window, 1038)));
        framework::Raster shot = framework::drawWindow(GetDlgItem(m.window, 1011));
        drying.insert(shot.pixels().begin(), shot.pixels().end());
        pass(1000);
    });
    for (int i = 0; i < 2; ++i)
        framework::script().onDialog(2005, [&](framework::Modal& m) {
            left.push_back(framework::ui::text(GetDlgItem(m.window, 1038)));
            pass(1000);
        });
    LRESULT first = 0, second = 0, third = 0;
    step([&] {
        notify(sw::SM_OPENJOB, job);
        first = notify(sw::SM_DRYTIME, job, 0, 0, 3);
        // Second wait: Disable.
        framework::script().onDialog(2005, [&](framework::Modal& m) {
            ++dialogs;
            framework::ui::click(GetDlgItem(m.window, IDCANCEL));
        });
        second = notify(sw::SM_DRYTIME, job, 0, 0, 3);
        third = notify(sw::SM_DRYTIME, job, 0, 0, 3);  // disabled for this job: no dialog
    });
    run();
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 1);
    EXPECT_EQ(third, 1);
    EXPECT_EQ(dialogs, 2);
    EXPECT_EQ(left, (std::vector<std::string>{"3", "2", "1"}));  // then the time ran out
    // A drawing (a printed sheet and a clock), not a plain pattern of two colours.
    EXPECT_GE(drying.size(), 6u);
    EXPECT_TRUE(drying.count(0xE0007A) && drying.count(0xFFFFFF)) << "its inks on white paper";
}

TEST_F(StatusWindowMachine, ManualFeedWithTwoWayOffPromptsAtEveryNotification) {
    HKEY k = 0;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Quorvel\\KT38SW32.EXE\\OFN1", 0, KEY_ALL_ACCESS, &k),
              ERROR_SUCCESS);
    BYTE options = 0x02 | 0x08 | 0x20 | 0x10;
    RegSetValueExA(k, "options", 0, REG_BINARY, &options, 1);
    RegCloseKey(k);
    step([&] {
        EXPECT_EQ(notify(sw::SM_MANUALFEED, 1, 4), 1);
        EXPECT_EQ(notify(sw::SM_MANUALFEED, 1, 4), 1);
        EXPECT_EQ(notify(sw::SM_MANUALFEED, 1, 0), 1);  // not a manual source: no prompt
    });
    run();
    int prompts = 0;
    for (auto& b : framework::script().messageBoxes()) prompts += b.title == "Load Manual Paper";
    EXPECT_EQ(prompts, 2);
    EXPECT_TRUE(played("QVK_LPMF.WAV"));
    EXPECT_TRUE(played("QVK_TKYU.WAV"));
}

TEST_F(StatusWindowMachine, AnEndOfJobAlertWithoutAWaitEndsEveryLaterJobAtOnce) {
    HKEY k = 0;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Quorvel\\KT38SW32.EXE\\OFN1", 0, KEY_ALL_ACCESS, &k),
              ERROR_SUCCESS);
    BYTE options = 0x02 | 0x20;  // the window stays open at the end of a job
    RegSetValueExA(k, "options", 0, REG_BINARY, &options, 1);
    RegCloseKey(k);
    DWORD job = spoolJob("Quick", 100);
    step([&] {
        SendMessageA(g().frame, sw::WM_QRV_ENDOFJOB, 0, 0);  // no wait runs: end pending from now on
        EXPECT_TRUE(g().endPending);
        for (int i = 0; i < 2; ++i) {
            EXPECT_EQ(notify(sw::SM_OPENJOB, job), 1);
            EXPECT_EQ(notify(sw::SM_CLOSEJOB, job), 1);
            EXPECT_EQ(g().jobState, 0);
            EXPECT_EQ(g().endTick, 0u);
        }
        // A code that is not listed changes only the copied fields.
        EXPECT_EQ(notify(1200, 99), -1);
        EXPECT_EQ(g().jobId, 99u);
    });
    run();
}

TEST_F(StatusWindowMachine, ClosingDuringAJobAsksFirstAndMinimizeKeepsTheProgram) {
    DWORD job = spoolJob("Long", 100);
    int warnings = 0;
    bool minimized = false;
    step([&] {
        notify(sw::SM_OPENJOB, job);
        framework::script().onDialog(250, [&](framework::Modal& m) {
            ++warnings;
            framework::ui::click(GetDlgItem(m.window, 1035));
        });
        framework::ui::click(GetDlgItem(g().frame, IDOK));
        minimized = sw::isMinimized(g().frame);
        framework::script().onDialog(250, [&](framework::Modal& m) {
            ++warnings;
            framework::ui::click(GetDlgItem(m.window, 1036));  // Close Anyway
        });
    });
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(warnings, 2);
    EXPECT_TRUE(minimized);
    EXPECT_TRUE(g().closeAnyway);
}

TEST_F(StatusWindowMachine, MoveDuplexPicturesStandSideBySideInTheirColumnsAboveOk) {
    struct Seen {
        RECT pickUp{}, putBack{}, client{};
        std::vector<RECT> controls;
        uint32_t pickUpPaper = 0, putBackPaper = 0;
    } seen[2];
    int shown = 0;
    HWND first = 0;
    for (int i = 0; i < 2; ++i)
        framework::script().on(
            framework::ModalKind::Dialog,
            [&first](const framework::Modal& m) { return m.templateId == 2004 && m.window != first; },
            [&seen, &shown, &first, i](framework::Modal& m) {
            first = m.window;
            Seen& s = seen[i];
            sw::moveDuplexPictureRects(m.window, &s.pickUp, &s.putBack);
            GetClientRect(m.window, &s.client);
            for (HWND c = GetWindow(m.window, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
                RECT r{};
                GetWindowRect(c, &r);
                POINT a{r.left, r.top}, b{r.right, r.bottom};
                ScreenToClient(m.window, &a);
                ScreenToClient(m.window, &b);
                s.controls.push_back({a.x, a.y, b.x, b.y});
            }
            framework::Raster picture = framework::drawWindow(m.window);
            int top = framework::kCaptionHeight;
            s.pickUpPaper = picture.pixel(s.pickUp.left + 3, top + s.pickUp.top + 3);
            s.putBackPaper = picture.pixel(s.putBack.left + 3, top + s.putBack.top + 3);
            ++shown;
        });
    step([&] {
        notify(sw::SM_FLIPDUPLEXSHORT, 0);
        notify(sw::SM_FLIPDUPLEXSHORT2, 0);
    });
    run();
    ASSERT_EQ(shown, 2) << "both dialogs";
    auto overlap = [](const RECT& a, const RECT& b) {
        return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
    };
    for (const Seen& s : seen) {
        for (const RECT& r : {s.pickUp, s.putBack}) {
            EXPECT_GE(r.right - r.left, 250) << "a picture large enough to follow";
            EXPECT_NEAR(double(r.right - r.left) / double(r.bottom - r.top), 400.0 / 250.0, 0.02);
            EXPECT_TRUE(r.left >= 0 && r.top >= 0 && r.right <= s.client.right && r.bottom <= s.client.bottom);
            for (const RECT& c : s.controls) EXPECT_FALSE(overlap(r, c)) << "a picture over a text or OK";
        }
        EXPECT_FALSE(overlap(s.pickUp, s.putBack));
        EXPECT_LT(s.pickUp.right, s.putBack.left) << "first pick up, then put back, left to right";
        EXPECT_EQ(s.pickUpPaper, 0xFFFFFFu) << "the picture is drawn where it is placed";
        EXPECT_EQ(s.putBackPaper, 0xFFFFFFu);
    }
}

// A job the window shows whose program dies in it: no close comes, but the
// spooler drops the job, and the window ends it (and, as at the end of any
// job, closes) instead of showing it on.
TEST_F(StatusWindowMachine, AJobThatVanishesFromTheSpoolerIsEnded) {
    DWORD job = spoolJob("Thirty pages", 100);
    std::string shownName;
    step([&] {
        notify(sw::SM_OPENJOB, job, 0, 30);
        pass(1500);
    });
    step([&] {
        shownName = text(g().statusPage, sw::ID_JOB_NAME);
        // The spooler removes the job (as it does once its owner is dead).
        AbortPrinter(spooling_.back());
        pass(1500);
    });
    run();
    EXPECT_EQ(shownName, "Thirty pages");
    EXPECT_FALSE(g().jobOpen);
    EXPECT_EQ(g().jobState, 0);
    EXPECT_TRUE(g().documentName.empty());
    EXPECT_TRUE(g().closingAtEnd);
}

// A job start taken late (the window took no messages while the job
// printed, and the job has left the queue since): no close will come for
// it, and the window ends it at once instead of showing it open until the
// next job.
TEST_F(StatusWindowMachine, AJobToldOfAfterItLeftTheQueueIsEnded) {
    DWORD job = spoolJob("Printed meanwhile", 100);
    LRESULT answer = -2;
    std::string port;
    bool cancelEnabled = true;
    step([&] {
        AbortPrinter(spooling_.back());  // the job has gone from the queue
        answer = notify(sw::SM_OPENJOB, job, 0, 3);
        port = text(g().statusPage, sw::ID_PORT);
        cancelEnabled = IsWindowEnabled(GetDlgItem(g().statusPage, sw::ID_CANCEL_PRINT));
        pass(1500);
    });
    run();
    EXPECT_EQ(answer, 1);
    EXPECT_FALSE(g().jobOpen);
    EXPECT_EQ(g().jobState, 0);
    EXPECT_EQ(port, "");
    EXPECT_FALSE(cancelEnabled);
    EXPECT_TRUE(g().closingAtEnd);
}
