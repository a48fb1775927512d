// The finishing library's exports as the print processor calls them, on
// jobs held in the spooler: answers, errors, the temporary copy's life and
// what a later run of the same job id sees.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "finishing/edf.h"
#include "platform/base/lasterror.h"
#include "platform/base/machine.h"
#include "platform/base/module.h"
#include "platform/base/wstr.h"
#include "platform/files/fileapi.h"
#include "platform/ipc/sync.h"
#include "platform/registry/registry.h"
#include "platform/spooler/spooler.h"
#include "tests/finishing/stream_builder.h"
#include "tests/support/testroot.h"
#include "tools/install/install.h"

namespace {

struct Calls {
    std::vector<uint32_t> pages;
    DWORD beginAnswer = 0;
    LONG announced = 0;
} g_calls;

DWORD onBegin(HANDLE, LONG count, DWORD) {
    g_calls.announced = count;
    return g_calls.beginAnswer;
}
DWORD onPage(HANDLE copy, DWORD offset, DWORD, const void*, DWORD) {
    uint8_t rec[12];
    DWORD got = 0;
    SetFilePointer(copy, LONG(offset), nullptr, FILE_BEGIN);
    ReadFile(copy, rec, 12, &got, nullptr);
    g_calls.pages.push_back(StreamBuilder::get32(rec + 8));
    return 0;
}
DWORD onPause(HANDLE, DWORD) { return 0; }

const EDFFunctionEntry kTable[] = {{EDF_BEGIN, reinterpret_cast<EDFCallback>(onBegin)},
                                   {EDF_PRINT_PAGE, reinterpret_cast<EDFCallback>(onPage)},
                                   {EDF_PAUSE, reinterpret_cast<EDFCallback>(onPause)}};

class Exports : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(install::installK3820({}), "");
        PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
        ASSERT_TRUE(OpenPrinterW(u"Torvane K3820", &printer_, &all));
        // Jobs stay in the queue for the test to read.
        ASSERT_TRUE(SetPrinterW(printer_, 0, nullptr, PRINTER_CONTROL_PAUSE));
        edf_ = LoadLibraryA("QEDF.DLL");
        ASSERT_NE(edf_, 0u);
        set_ = procAs<decltype(&EDFSetSpoolFile)>(edf_, "EDFSetSpoolFile");
        clone_ = procAs<decltype(&EDFCloneSpoolFile)>(edf_, "EDFCloneSpoolFile");
        start_ = procAs<decltype(&EDFStartPrinting)>(edf_, "EDFStartPrinting");
        ASSERT_TRUE(set_ && clone_ && start_);
        g_calls = Calls{};
    }
    void TearDown() override {
        for (HANDLE h : jobs_) ClosePrinter(h);
        FreeLibrary(edf_);
        ClosePrinter(printer_);
        registry::closeConnection();
    }
    // Spools the stream as a job and opens it for reading past its magic.
    HANDLE spool(const std::vector<uint8_t>& stream, DWORD* jobId) {
        std::u16string doc = u"doc", type = u"QEMF";
        DOC_INFO_1W di{doc.data(), nullptr, type.data()};
        *jobId = StartDocPrinterW(printer_, 1, reinterpret_cast<BYTE*>(&di));
        DWORD written = 0;
        WritePrinter(printer_, stream.data(), DWORD(stream.size()), &written);
        EndDocPrinter(printer_);
        HANDLE job = 0;
        std::u16string name = u"Torvane K3820,Job " + toWide(std::to_string(*jobId));
        EXPECT_TRUE(OpenPrinterW(name.c_str(), &job, nullptr));
        char magic[4];
        ReadPrinter(job, magic, 4, &written);
        jobs_.push_back(job);
        return job;
    }
    int tempCopies() {
        int n = 0;
        for (const auto& e : std::filesystem::directory_iterator(*machine::hostPath(machine::tempDirectory())))
            if (e.path().filename().string().rfind("ZQP", 0) == 0) ++n;
        return n;
    }
    DWORD run(HANDLE job, DWORD id, DWORD* status, const EDFFunctionEntry* table = kTable, DWORD count = 3) {
        EXPECT_EQ(clone_(job, id), 0u);
        return start_(u"C:\\unused.spl", status, event_, table, count, id);
    }

    TestRoot root_;
    HANDLE printer_ = 0;
    HMODULE edf_ = 0;
    decltype(&EDFSetSpoolFile) set_ = nullptr;
    decltype(&EDFCloneSpoolFile) clone_ = nullptr;
    decltype(&EDFStartPrinting) start_ = nullptr;
    HANDLE event_ = 0;
    std::vector<HANDLE> jobs_;
};

TestJob threePages(int16_t copies = 1, int fields = 1) {
    TestJob job;
    job.copies = copies;
    job.fields = fields;
    job.pages = {TestPage{1, 1}, TestPage{0}, TestPage{0}};
    return job;
}

}  // namespace

TEST_F(Exports, AJobWithoutFinishingIsLeftToTheProcessor) {
    auto s = StreamBuilder::build(threePages(1, 0));
    DWORD id = 0;
    HANDLE job = spool(s, &id);
    EXPECT_EQ(set_(job, id), EDF_FINISHING_NOT_NEEDED);
    DWORD status = 0;
    EXPECT_EQ(start_(u"C:\\unused.spl", &status, 0, kTable, 3, id), EDF_FINISHING_NOT_NEEDED);
    EXPECT_EQ(set_(INVALID_HANDLE_VALUE, id), ERROR_INVALID_HANDLE);
}

TEST_F(Exports, AStreamStartingWithItsIndexIsRefused) {
    std::vector<uint8_t> s = {'Q', 'E', 'M', 'F'};
    for (uint32_t v : {14u, 16u, 0u, 16u}) StreamBuilder::put32(s, v);
    DWORD id = 0;
    EXPECT_EQ(set_(spool(s, &id), id), ERROR_NO_DATA);
}

TEST_F(Exports, FailedRunsKeepTheCopyUntilTheSameJobRunsAgain) {
    auto s = StreamBuilder::build(threePages(2));
    DWORD id = 0;
    HANDLE job = spool(s, &id);
    ASSERT_EQ(set_(job, id), EDF_FINISHING_NEEDED);
    EXPECT_EQ(run(job, id, nullptr), ERROR_INVALID_DATA);  // no status word
    EXPECT_EQ(tempCopies(), 1);

    // The spooler's next jobs, run under the same job id as the failed one.
    DWORD spooled = 0;
    DWORD cancelled = EDF_STATUS_CANCELLED;
    HANDLE again = spool(s, &spooled);
    ASSERT_EQ(set_(again, id), EDF_FINISHING_NEEDED);
    EXPECT_EQ(tempCopies(), 0);  // the new run forgets the old copy
    EXPECT_EQ(run(again, id, &cancelled), ERROR_PRINT_CANCELLED);

    const EDFFunctionEntry noBegin[] = {kTable[1], kTable[2]};
    HANDLE third = spool(s, &spooled);
    ASSERT_EQ(set_(third, id), EDF_FINISHING_NEEDED);
    DWORD status = 0;
    EXPECT_EQ(run(third, id, &status, noBegin, 2), ERROR_INVALID_FUNCTION);
    EXPECT_TRUE(g_calls.pages.empty());

    HANDLE fourth = spool(s, &spooled);
    ASSERT_EQ(set_(fourth, id), EDF_FINISHING_NEEDED);
    EXPECT_EQ(run(fourth, id, &status), 0u);
    EXPECT_EQ(g_calls.announced, 6);
    ASSERT_EQ(g_calls.pages.size(), 6u);  // two collated copies, printed once
    EXPECT_EQ(g_calls.pages[3], 1u);
    EXPECT_EQ(tempCopies(), 0);
}

TEST_F(Exports, BeginCanRefuseAndAPausedJobWaitsForItsEvent) {
    auto s = StreamBuilder::build(threePages());
    DWORD id = 0;
    HANDLE job = spool(s, &id);
    ASSERT_EQ(set_(job, id), EDF_FINISHING_NEEDED);
    g_calls.beginAnswer = 5;
    DWORD status = 0;
    EXPECT_EQ(run(job, id, &status), 0u);
    EXPECT_TRUE(g_calls.pages.empty());
    EXPECT_EQ(tempCopies(), 0);

    g_calls = Calls{};
    event_ = CreateEventW(nullptr, TRUE, TRUE, nullptr);  // the user has resumed the job
    DWORD paused = EDF_STATUS_PAUSED;
    HANDLE next = spool(s, &id);
    ASSERT_EQ(set_(next, id), EDF_FINISHING_NEEDED);
    EXPECT_EQ(run(next, id, &paused), 0u);
    EXPECT_EQ(g_calls.pages.size(), 3u);
    CloseHandle(event_);
}
