/*
 * Plays hand-made action lists through PrintVisitor against a callback table that records every
 * call, with the page maps loaded from a stream built by StreamBuilder and written to a temporary
 * file. The tests check when a page's devmode is handed over again, how retry, failure and cancel
 * answers change the rest of the play, how the B and L actions map to real pages, and what happens
 * when callbacks are missing. Each load() resets the global recorder, so the callbacks always see
 * the current stream.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "finishing/pagemap.h"
#include "finishing/visitor.h"
#include "platform/base/machine.h"
#include "tests/finishing/stream_builder.h"
#include "tests/support/testroot.h"

namespace {

// A recording print processor: every call, and scripted answers.
struct Recorder {
    std::vector<std::string> calls;
    std::vector<DWORD> answers;  // answers of EDFPrintPage, in order; 0 when used up
    size_t next = 0;
    std::vector<const void*> devmodes;
    const std::vector<uint8_t>* stream = nullptr;
    DWORD* status = nullptr;  // set to cancelled by the print of page `cancelAt`
    uint32_t cancelAt = 0;
} g_rec;

// The offset the visitor passes points at the page's own record in the stream. The page number is
// at offset + 8, which is where StreamBuilder writes p + 1. A recorded "d" marks a call that
// carried a devmode.
DWORD recPrint(HANDLE, DWORD offset, DWORD, const void* devmode, DWORD) {
    uint32_t page = StreamBuilder::get32(&(*g_rec.stream)[offset + 8]);
    g_rec.calls.push_back(std::to_string(page) + (devmode ? "d" : ""));
    g_rec.devmodes.push_back(devmode);
    // Simulates the user cancelling while this page prints. The visitor must notice the flag
    // before its next action.
    if (g_rec.status && page == g_rec.cancelAt) *g_rec.status |= EDF_STATUS_CANCELLED;
    // Scripted answers are used in order. Once they run out, every later print succeeds with 0.
    return g_rec.next < g_rec.answers.size() ? g_rec.answers[g_rec.next++] : 0;
}
DWORD recPause(HANDLE, DWORD) {
    g_rec.calls.push_back("P");
    return 0;
}

std::string joined() {
    std::string out;
    for (const auto& c : g_rec.calls) out += (out.empty() ? "" : " ") + c;
    return out;
}

const EDFFunctionEntry kTable[] = {{EDF_PRINT_PAGE, reinterpret_cast<EDFCallback>(recPrint)},
                                   {EDF_PAUSE, reinterpret_cast<EDFCallback>(recPause)}};

class Playback : public ::testing::Test {
protected:
    // The field map places one 4-byte field at devmode offset 344. This matches where
    // StreamBuilder writes each page's content flags into the page's devmode.
    void load(TestJob job) {
        stream_ = StreamBuilder::build(job);
        info_ = JobInfo{};
        info_.valid = true;
        info_.fieldMap = {{4, 344}};
        std::string name = "C:\\TEMP\\play.bin";
        machine::tempDirectory();
        std::ofstream(*machine::hostPath(name), std::ios::binary)
            .write(reinterpret_cast<const char*>(stream_.data()), std::streamsize(stream_.size()));
        loadSpoolCopy(name, info_, maps_);
        // The recorder is reset only after the copy is loaded, so each phase of a test starts with
        // empty calls and answers.
        g_rec = Recorder{};
        g_rec.stream = &stream_;
    }
    void play(ActionList list, const EDFFunctionEntry* table = kTable, DWORD count = 2, DWORD* status = nullptr) {
        PrintVisitor v(0x100, 7, maps_, int(info_.pageCount), table, count, status);
        v.play(ListPlan(std::move(list)));
    }
    TestRoot root_;
    std::vector<uint8_t> stream_;
    JobInfo info_;
    PageMaps maps_;
};

// Only the first page opens with a devmode, marked 5, and the later pages inherit it. A nonzero
// flagsStep gives each page different content flags, so each page's devmode differs after its
// per-page values are applied.
TestJob pages(int n, uint32_t flagsStep = 0) {
    TestJob job;
    for (int i = 0; i < n; ++i) job.pages.push_back(TestPage{i == 0 ? 1 : 0, 5, 0x10 + flagsStep * i});
    return job;
}

}  // namespace

// With equal flags, the inherited devmodes are identical, so only the first print carries one.
// With step 1, pages 1 and 2 alternate, so every print carries a devmode. The second one holds
// page 2's flags, 0x11, at byte 344.
TEST_F(Playback, SameDevmodeIsPassedOnceAndChangedOnesAgain) {
    load(pages(3));
    play({{OP_PRINT, 1}, {OP_PRINT, 2}, {OP_PRINT, 3}, {OP_PRINT, 1}});
    EXPECT_EQ(joined(), "1d 2 3 1");
    load(pages(2, 1));  // page content flags differ per page
    play({{OP_PRINT, 1}, {OP_PRINT, 2}, {OP_PRINT, 1}});
    EXPECT_EQ(joined(), "1d 2d 1d");
    const uint8_t* dm = static_cast<const uint8_t*>(g_rec.devmodes[1]);
    EXPECT_EQ(dm[344], 0x11);
    EXPECT_EQ(dm[320], 128);  // the playback spool type keeps the driver on its direct road
}

TEST_F(Playback, RetriesFailuresAndPauses) {
    load(pages(3));
    // An ERROR_RETRY answer prints the same page again. Here page 1 is called three times before
    // page 2, and only the first try carries the devmode.
    g_rec.answers = {ERROR_RETRY, ERROR_RETRY, 0};
    play({{OP_PRINT, 1}, {OP_PRINT, 2}});
    EXPECT_EQ(joined(), "1d 1 1 2");

    load(pages(3));
    g_rec.answers = {5};  // a failed page print ends the play
    play({{OP_PRINT, 1}, {OP_PRINT, 2}});
    EXPECT_EQ(joined(), "1d");

    load(pages(3));
    g_rec.answers = {5};  // a failed side does not
    play({{OP_PRINT_ONCE, 1}, {OP_PAUSE, 0}, {OP_PRINT_ONCE, 2}});
    EXPECT_EQ(joined(), "1d P 2");

    load(pages(4));  // the instruction page and the blank page are the last two
    // In a 4-page job, B plays page 3 and L plays page 4. The PRINT_ONCE actions for pages 9 and 0
    // make no call at all. Page 1 then carries no devmode, because all four pages share the one
    // already passed.
    play({{OP_PRINT_LAST_BUT_ONE, 0}, {OP_PRINT_LAST, 0}, {OP_PRINT_ONCE, 9}, {OP_PRINT_ONCE, 0}, {OP_PRINT, 1}});
    EXPECT_EQ(joined(), "3d 4 1");
}

TEST_F(Playback, MissingCallbacksEndThePlay) {
    load(pages(3));
    // With a count of 1, the table holds only EDFPrintPage, so play stops at the pause. With a
    // null table, nothing is called.
    play({{OP_PRINT_ONCE, 1}, {OP_PAUSE, 0}, {OP_PRINT_ONCE, 2}}, kTable, 1);  // no EDFPause
    EXPECT_EQ(joined(), "1d");
    load(pages(3));
    play({{OP_PRINT, 1}}, nullptr, 0);
    EXPECT_EQ(joined(), "");
}

TEST_F(Playback, AJobCancelledWhilePrintingStopsAtTheNextAction) {
    // Both print kinds must stop after page 2, the print during which the status gained the
    // cancelled bit. Pages 3 and 1 and the pause are never called.
    for (uint32_t op : {OP_PRINT, OP_PRINT_ONCE}) {
        load(pages(3));
        DWORD status = 0;
        g_rec.status = &status;
        g_rec.cancelAt = 2;
        play({{op, 1}, {op, 2}, {op, 3}, {OP_PAUSE, 0}, {op, 1}}, kTable, 2, &status);
        EXPECT_EQ(joined(), "1d 2") << op;
    }
}
