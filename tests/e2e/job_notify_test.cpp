// A job printed through the spooler and the print processor while the
// status window runs on the same machine: the print processor tells the
// window of the job's start and end, and between the sides of a manual
// duplex job it waits for the window's prompts before it goes on.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "formats/job_notification.h"
#include "outside/k3print/jobnotify.h"
#include "outside/k3print/k3print.h"
#include "platform/base/clock.h"
#include "platform/base/machine.h"
#include "platform/base/module.h"
#include "platform/framework/msgbox.h"
#include "platform/framework/script.h"
#include "platform/framework/shell.h"
#include "platform/framework/ui.h"
#include "platform/registry/registry.h"
#include "platform/spooler/spooler.h"
#include "platform/window/window.h"
#include "portshare/portshare.h"
#include "sim/inprocess.h"
#include "statuswindow/program.h"
#include "statuswindow/state.h"
#include "tests/e2e/job_notify_print.h"
#include "tools/cmdstream/cmdstream_decoder.h"
#include "tests/support/processor_machine.h"
#include "tests/support/statuswindow.h"
#include "tests/support/testroot.h"
#include "tools/install/install.h"
#include "tools/printlink/printlink.h"

namespace {

using sw::g;
constexpr const char16_t* kPrinter = u"Torvane K3820";

// The installed printer on the package's print processor, the simulated
// K3820 with its port host, and the status window's program run in this
// process on its own window, driven by the framework's script.
class JobNotifyRoad : public swtest::StatusWindowTest {
protected:
    void SetUp() override {
        framework::script().reset();
        framework::clearShellRecords();
        PortshareReattach();
        ASSERT_EQ(install::installK3820({}), "");
        clearSetupPending();
        printlink::connectPrinterDcsToSpooler();
        startPortHost();
        // The spooler's own copy of the processor: its hooks record the pages and a pause no window answered.
        processor_ = LoadLibraryA("C:\\WINNT\\system32\\spool\\prtprocs\\w32x86\\k3print.dll");
        ASSERT_NE(processor_, 0u);
        hooks_.pause = [this] { ++hookPauses_; };
        hooks_.pagePrinted = [this](const k3print::PagePrint& p) {
            played_.push_back(p.page);
            if (onPage_) onPage_();
            return DWORD(0);
        };
        k3printtest::setProcessorHooks(processor_, &hooks_);
    }
    void TearDown() override {
        if (processor_) {
            k3printtest::setProcessorHooks(processor_, nullptr);
            FreeLibrary(processor_);
        }
        printlink::disconnect();
        stopPortHost();
        framework::script().reset();
        registry::closeConnection();
    }

    std::string title(HWND w) {
        char buf[256] = {};
        GetWindowTextA(w, buf, sizeof buf);
        return buf;
    }

    // An application prints `pages` pages to the printer.
    void printDocument(int pages, short duplex = 1, bool dryTime = false, short source = 0) {
        EXPECT_EQ(jobnotify::printNumberedPages(kPrinter, pages, duplex, dryTime, source), "");
    }

    // The sheets that came out of the printer's port.
    size_t sheetsOut() {
        std::ifstream in(spooler::portFilePath(u"USB001"), std::ios::binary);
        if (!in) return 0;
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
        cmdstream::Stream s = cmdstream::decode(bytes);
        EXPECT_TRUE(s.ok) << s.error;
        return s.sheets.size();
    }
    // The printer's jobs still in the queue.
    DWORD jobsQueued() {
        HANDLE h = 0;
        if (!OpenPrinterW(kPrinter, &h, nullptr)) return 0;
        DWORD needed = 0, count = 0;
        EnumJobsW(h, 0, 100, 1, nullptr, 0, &needed, &count);
        std::vector<BYTE> buf(needed ? needed : 1);
        if (!needed || !EnumJobsW(h, 0, 100, 1, buf.data(), needed, &needed, &count)) count = 0;
        ClosePrinter(h);
        return count;
    }

    HMODULE processor_ = 0;
    k3print::Hooks hooks_;
    std::function<void()> onPage_;
    int hookPauses_ = 0;
    std::vector<uint32_t> played_;
};

std::string joined(const std::vector<uint32_t>& v) {
    std::string out;
    for (auto x : v) out.append(out.empty() ? "" : " ").append(std::to_string(x));
    return out;
}

}  // namespace

TEST(JobNotificationRecord, TheSendersBytesReadBackInTheStatusWindowsDecoder) {
    k3print::JobFacts f;
    f.printer = std::u16string(140, u'P');  // longer than the record holds
    f.port = u"\\\\server\\K3820,USB001";
    f.jobId = 0x01020304;
    f.paperSource = 4;
    f.totalPages = 0x1234;
    f.drySeconds = 0xA0B0C0D0;
    uint8_t bytes[k3print::kJobNotificationSize];
    k3print::encodeJobNotification(f, bytes);
    // Little-endian at the record's offsets.
    EXPECT_EQ(bytes[256], 0x04);
    EXPECT_EQ(bytes[259], 0x01);
    EXPECT_EQ(bytes[528], 4);
    EXPECT_EQ(bytes[534], 0x34);
    EXPECT_EQ(bytes[535], 0x12);
    EXPECT_EQ(bytes[540], 0xD0);
    EXPECT_EQ(bytes[543], 0xA0);
    EXPECT_EQ(bytes[254], 0);  // the printer name keeps its terminating zero
    EXPECT_EQ(bytes[255], 0);
    sw::JobNotification n{};
    ASSERT_TRUE(sw::decodeJobNotification(bytes, sizeof bytes, &n));
    EXPECT_EQ(std::u16string(n.printer), std::u16string(127, u'P'));
    EXPECT_EQ(std::u16string(n.port), f.port);
    EXPECT_EQ(n.jobId, f.jobId);
    EXPECT_EQ(n.paperSource, 4);
    EXPECT_EQ(n.totalPages, 0x1234);
    EXPECT_EQ(n.drySeconds, 0xA0B0C0D0u);
    EXPECT_EQ(n.word516, 0u);
    EXPECT_EQ(n.text[0], 0);
}

TEST_F(JobNotifyRoad, APrintedJobShowsInTheStatusWindowStartedForItAndEndsIt) {
    std::string titleBefore, titleDuring, portText, pageText, jobName;
    int jobStateDuring = -1;
    bool cancelEnabled = false, openDuring = false, openAfter = true, closeSeen = false;
    DWORD jobIdDuring = 0, endTickAfter = 0, jobIdAfter = 0;
    onPage_ = [&] {
        if (played_.size() != 1) return;  // the first page
        titleDuring = title(g().frame);
        jobStateDuring = g().jobState;
        openDuring = g().jobOpen;
        jobIdDuring = g().jobId;
        portText = text(g().statusPage, sw::ID_PORT);
        pageText = text(g().statusPage, sw::ID_PAGE_VALUE);
        jobName = text(g().statusPage, sw::ID_JOB_NAME);
        cancelEnabled = IsWindowEnabled(GetDlgItem(g().statusPage, sw::ID_CANCEL_PRINT));
    };
    step([&] {
        // Started for a job, the window does not know its printer yet.
        titleBefore = title(g().frame);
        printDocument(2);
        openAfter = g().jobOpen;
        closeSeen = g().closeSeen;
        endTickAfter = g().endTick;
        jobIdAfter = g().jobId;
        // The end-of-job wait runs out: the window ends the job and closes.
        clockScope.clock().advance(31000);
    });
    step([&] { ADD_FAILURE() << "the window should have closed at the end of the job"; });
    run("SPLPP");
    EXPECT_EQ(titleBefore, "Control Program - ");
    EXPECT_EQ(titleDuring, "Control Program - Torvane K3820");
    EXPECT_TRUE(openDuring);
    EXPECT_EQ(jobStateDuring, 1);
    EXPECT_NE(jobIdDuring, 0u);
    EXPECT_EQ(portText, "USB001");
    EXPECT_EQ(pageText, "1/2");  // the page total the notification brought
    EXPECT_EQ(jobName, "numbered pages");
    EXPECT_TRUE(cancelEnabled);
    EXPECT_EQ(joined(played_), "1 2");
    EXPECT_FALSE(openAfter);
    EXPECT_TRUE(closeSeen);
    EXPECT_NE(endTickAfter, 0u);
    // The printed pages' own way to the port is not a job of its own to the window.
    EXPECT_EQ(jobIdAfter, jobIdDuring);
    EXPECT_TRUE(played("QVK_PRST.WAV"));
    EXPECT_TRUE(played("QVK_PRCP.WAV"));
    EXPECT_EQ(g().jobState, 0);
    EXPECT_EQ(sheetsOut(), 2u);
    EXPECT_EQ(jobsQueued(), 0u);
}

TEST_F(JobNotifyRoad, AManualDuplexJobWaitsForTheStatusWindowsPromptsBetweenTheSides) {
    std::vector<std::string> order, instructions, playedAtFlip;
    std::string secondsShown;
    std::vector<int> sourceAtFlip;
    framework::script().onDialog(2005, [&](framework::Modal& m) {
        order.push_back("dry");
        secondsShown = framework::ui::text(GetDlgItem(m.window, 1038));
        framework::ui::click(GetDlgItem(m.window, IDOK));
    });
    for (int i = 0; i < 2; ++i)
        framework::script().onDialog(2004, [&](framework::Modal& m) {
            order.push_back("flip");
            instructions.push_back(framework::ui::text(GetDlgItem(m.window, 2147)));
            playedAtFlip.push_back(joined(played_));
            sourceAtFlip.push_back(g().paperSource);
            framework::ui::click(GetDlgItem(m.window, IDOK));
        });
    std::string firstJob;
    size_t sheets = 0;
    step([&] {
        // Long-edge binding, with the ink's dry time recorded on each page.
        printDocument(3, DMDUP_VERTICAL, true);
        firstJob = joined(played_);
        played_.clear();
        // Short-edge binding, fed by hand; no dry time.
        printDocument(2, DMDUP_HORIZONTAL, false, DMBIN_MANUAL);
        sheets = sheetsOut();
    });
    run("");
    EXPECT_EQ(order, (std::vector<std::string>{"dry", "flip", "flip"}));
    EXPECT_EQ(secondsShown, "10");  // print mode 1
    EXPECT_EQ(instructions,
              (std::vector<std::string>{
                  "Pick up all the pages of your job by the shorter edge of the paper that is closest to the printer.",
                  "Pick up all the pages of your job by the shorter edge of the paper that is closest to you."}));
    // The first sides were out before the prompt; the second sides followed its answer.
    EXPECT_EQ(playedAtFlip, (std::vector<std::string>{"1 3", "1"}));  // three pages made even by a blank one
    EXPECT_EQ(firstJob, "1 3 2 4");
    EXPECT_EQ(joined(played_), "1 2");
    ASSERT_EQ(sourceAtFlip.size(), 2u);
    EXPECT_NE(sourceAtFlip[0], DMBIN_MANUAL);
    EXPECT_EQ(sourceAtFlip[1], DMBIN_MANUAL);  // the window knows the job is fed by hand
    EXPECT_EQ(hookPauses_, 0);  // the window's prompts were the pauses
    EXPECT_EQ(sheets, 6u);
    EXPECT_EQ(jobsQueued(), 0u);
    for (auto& m : framework::script().unanswered()) EXPECT_NE(m.templateId, 2004);
}

TEST_F(JobNotifyRoad, AJobTheStatusWindowRefusesIsDeletedUnprinted) {
    // The device is busy: the window holds no claim and refuses the first notification.
    device.setBusy(true);
    bool shownBusy = false;
    framework::script().on(
        framework::ModalKind::MessageBox, [](const framework::Modal& m) { return m.caption == "Port is Busy"; },
        [&](framework::Modal&) {
            shownBusy = true;
            printDocument(2);
        });
    run("");
    EXPECT_TRUE(shownBusy);
    EXPECT_EQ(played_.size(), 0u);
    EXPECT_EQ(sheetsOut(), 0u);
    EXPECT_EQ(jobsQueued(), 0u);
    EXPECT_EQ(hookPauses_, 0);
}
