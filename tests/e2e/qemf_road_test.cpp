// The main road: an application prints a document to "Torvane K3820";
// the interface library chooses the QEMF spool type, the rendering driver
// records the spool stream, the spooler hands the job to the print
// processor, the finishing library plans the page order and each page is
// played back through the driver's direct road into the command stream at
// the printer's port, which is decoded back here.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "formats/devmode.h"
#include "formats/printer_flush.h"
#include "outside/k3print/k3print.h"
#include "platform/base/lasterror.h"
#include "platform/base/machine.h"
#include "platform/base/module.h"
#include "platform/base/wstr.h"
#include "platform/gdi/gdi.h"
#include "platform/registry/registry.h"
#include "platform/spooler/spooler.h"
#include "tests/support/faultloop.h"
#include "tests/support/processor_machine.h"
#include "tests/support/testroot.h"
#include "tools/cmdstream/cmdstream_decoder.h"
#include "tools/install/install.h"
#include "tools/printlink/printlink.h"

namespace {

constexpr const char16_t* kPrinter = u"Torvane K3820";

struct Settings {
    short copies = 1;
    bool collate = true;
    bool reverse = false;
    short duplex = 1;  // 2 or 3: manual duplex
    bool sheet = false;
};

class QemfRoad : public ::testing::Test {
protected:
    void SetUp() override {
        // The spooler's own copy of the processor: its hooks record the pauses.
        processor_ = k3printtest::setUpProcessorMachine();
        ASSERT_NE(processor_, 0u);
        hooks_.pause = [this] { ++pauses_; };
        hooks_.pagePrinted = [this](const k3print::PagePrint& p) {
            played_.push_back(p.page);
            if (onPlayed_) onPlayed_();
            if (retryPage_ && p.page == retryPage_) {
                retryPage_ = 0;
                return DWORD(ERROR_RETRY);
            }
            return DWORD(0);
        };
        k3printtest::setProcessorHooks(processor_, &hooks_);
    }
    void TearDown() override {
        k3printtest::setProcessorHooks(processor_, nullptr);
        FreeLibrary(processor_);
        printlink::disconnect();
        registry::closeConnection();
    }

    // The printer's settings record with the job's choices.
    std::vector<uint8_t> devmode(const Settings& s) {
        std::vector<uint8_t> dm = printlink::printerDevmode(kPrinter);
        EXPECT_EQ(dm.size(), sizeof(DriverDevmode));
        dm.resize(sizeof(DriverDevmode));
        auto* d = reinterpret_cast<DriverDevmode*>(dm.data());
        d->dm.dmCopies = s.copies;
        d->dm.dmCollate = s.collate ? 1 : 0;
        d->dm.dmDuplex = s.duplex;
        d->dm.dmPrintQuality = 300;
        d->dmReverseOrder = s.reverse ? 1 : 0;
        d->dmDuplexSheet = s.sheet ? 1 : 0;
        return dm;
    }

    // Prints pages 1..n; page k carries a black bar k bands down the page.
    // Answers "" or the call that failed; a document that failed is
    // aborted, as an application does.
    std::string tryPrintDocument(int pages, const Settings& s) {
        std::vector<uint8_t> dm = devmode(s);
        HDC dc = CreateDCW(nullptr, kPrinter, nullptr, reinterpret_cast<const DEVMODEW*>(dm.data()));
        if (!dc) return "CreateDC failed with " + std::to_string(GetLastError());
        std::string failed;
        DOCINFOW di{sizeof di, u"numbered pages", nullptr, nullptr, 0};
        if (StartDocW(dc, &di) <= 0) failed = "StartDoc failed with " + std::to_string(GetLastError());
        bool started = failed.empty();
        HBRUSH black = CreateSolidBrush(RGB(0, 0, 0));
        for (int k = 1; k <= pages && failed.empty(); ++k) {
            if (StartPage(dc) <= 0) {
                failed = "StartPage failed";
                break;
            }
            RECT bar{100, 100 + 250 * k, 1200, 160 + 250 * k};
            FillRect(dc, &bar, black);
            if (EndPage(dc) <= 0) failed = "EndPage failed with " + std::to_string(GetLastError());
        }
        if (failed.empty()) {
            if (EndDoc(dc) <= 0) failed = "EndDoc failed with " + std::to_string(GetLastError());
        } else if (started) {
            AbortDoc(dc);
        }
        DeleteObject(black);
        DeleteDC(dc);
        return failed;
    }
    void printDocument(int pages, const Settings& s) { ASSERT_EQ(tryPrintDocument(pages, s), ""); }

    // The sheets that came out of the port, each named by the page it shows:
    // the head position of its first swath tells the bar's place.
    std::vector<uint32_t> sheetMarks() {
        std::ifstream in(spooler::portFilePath(u"USB001"), std::ios::binary);
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
        cmdstream::Stream s = cmdstream::decode(bytes);
        EXPECT_TRUE(s.ok) << s.error;
        std::vector<uint32_t> marks;
        for (const auto& sheet : s.sheets) marks.push_back(sheet.swaths.empty() ? 0 : sheet.swaths.front().y);
        return marks;
    }
    void clearPort() { std::filesystem::remove(spooler::portFilePath(u"USB001")); }

    std::string pagesOut(const std::map<uint32_t, int>& pageOfMark) {
        std::string out;
        for (uint32_t m : sheetMarks()) {
            auto it = pageOfMark.find(m);
            out.append(out.empty() ? "" : " ")
                .append(it == pageOfMark.end() ? std::string(m ? "?" : "-") : std::to_string(it->second));
        }
        return out;
    }
    // Prints the plain document once to learn which mark each page leaves.
    std::map<uint32_t, int> learnMarks(int pages) {
        printDocument(pages, Settings{});
        std::map<uint32_t, int> pageOfMark;
        auto marks = sheetMarks();
        for (size_t i = 0; i < marks.size(); ++i) pageOfMark[marks[i]] = int(i + 1);
        EXPECT_EQ(pageOfMark.size(), size_t(pages));
        clearPort();
        played_.clear();
        return pageOfMark;
    }

    TestRoot root_;
    HMODULE processor_ = 0;
    k3print::Hooks hooks_;
    int pauses_ = 0;
    uint32_t retryPage_ = 0;
    std::vector<uint32_t> played_;
    std::function<void()> onPlayed_;  // after each page print
};

std::string joined(const std::vector<uint32_t>& v) {
    std::string out;
    for (auto x : v) out.append(out.empty() ? "" : " ").append(std::to_string(x));
    return out;
}

}  // namespace

TEST_F(QemfRoad, CopiesCollationAndReverseOrderComeOutOfThePortInThePlannedOrder) {
    auto marks = learnMarks(3);
    struct Case {
        Settings s;
        const char* expected;
    } cases[] = {
        {{2, true, false, 1, false}, "1 2 3 1 2 3"},
        {{2, false, false, 1, false}, "1 1 2 2 3 3"},
        {{1, true, true, 1, false}, "3 2 1"},
    };
    for (const auto& c : cases) {
        printDocument(3, c.s);
        EXPECT_EQ(pagesOut(marks), c.expected);
        EXPECT_EQ(joined(played_), std::string(c.expected));
        clearPort();
        played_.clear();
    }
    // No temporary copy of any job is left behind.
    auto temp = *machine::hostPath(machine::tempDirectory());
    for (const auto& e : std::filesystem::directory_iterator(temp))
        EXPECT_NE(e.path().filename().string().rfind("ZQP", 0), 0u) << e.path();
}

TEST_F(QemfRoad, ManualDuplexPausesBetweenTheSides) {
    auto marks = learnMarks(3);
    printDocument(3, Settings{1, true, false, 2, false});
    // Three pages are made even by a blank page; the first sides, the pause, the second sides.
    EXPECT_EQ(joined(played_), "1 3 2 4");
    EXPECT_EQ(pauses_, 1);
    EXPECT_EQ(pagesOut(marks), "1 3 2 -");
}

TEST_F(QemfRoad, AJobWithoutFinishingIsPlayedStraightFromTheSpooler) {
    auto marks = learnMarks(2);
    // The document held in the queue, taken out and spooled again with an
    // empty field map: the finishing library leaves such a job to the
    // processor, which plays it as the spooler holds it.
    HANDLE printer = 0;
    PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
    ASSERT_TRUE(OpenPrinterW(kPrinter, &printer, &all));
    ASSERT_TRUE(SetPrinterW(printer, 0, nullptr, PRINTER_CONTROL_PAUSE));
    printDocument(2, Settings{});
    DWORD held = 0;
    std::vector<BYTE> stream;
    for (DWORD id = 1; id < 64; ++id) {
        std::vector<BYTE> data = spooler::jobData(id);
        if (!data.empty()) held = id, stream = data;
    }
    ASSERT_GT(stream.size(), 28u);
    ASSERT_EQ(std::string(stream.begin(), stream.begin() + 4), "QEMF");
    stream[26] = stream[27] = 0;  // the job record's field count
    ASSERT_TRUE(SetJobW(printer, held, 0, nullptr, JOB_CONTROL_DELETE));
    ASSERT_TRUE(SetPrinterW(printer, 0, nullptr, PRINTER_CONTROL_RESUME));
    EXPECT_TRUE(played_.empty());

    std::u16string doc = u"no finishing", type = u"QEMF";
    DOC_INFO_1W di{doc.data(), nullptr, type.data()};
    ASSERT_NE(StartDocPrinterW(printer, 1, reinterpret_cast<BYTE*>(&di)), 0u);
    DWORD written = 0;
    ASSERT_TRUE(WritePrinter(printer, stream.data(), DWORD(stream.size()), &written));
    ASSERT_TRUE(EndDocPrinter(printer));
    ClosePrinter(printer);
    EXPECT_EQ(joined(played_), "1 2");
    // Both sheets with their bars the same distance apart as before. (The
    // page index's per-page values, which the field map would have written
    // into each page's settings, are not applied now, so the sheets may sit
    // at another place.)
    auto out = sheetMarks();
    ASSERT_EQ(out.size(), 2u);
    ASSERT_EQ(marks.size(), 2u);
    EXPECT_GT(out[0], 0u);
    EXPECT_EQ(out[1] - out[0], marks.rbegin()->first - marks.begin()->first);
}

TEST_F(QemfRoad, ARetryAnswerPrintsThePageAgain) {
    auto marks = learnMarks(2);
    retryPage_ = 2;
    printDocument(2, Settings{});
    EXPECT_EQ(joined(played_), "1 2 2");
    EXPECT_EQ(pagesOut(marks), "1 2 2");
}

namespace {

// A machine set up once is set up again without harm, as a second run of
// the sample program does: the printer stays and prints as before.
TEST_F(QemfRoad, SettingUpTheMachineAgainKeepsThePrinter) {
    auto before = learnMarks(1);
    ASSERT_EQ(install::installK3820({}), "");
    DWORD need = 0, count = 0;
    EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 2, nullptr, 0, &need, &count);
    std::vector<BYTE> buf(need);
    ASSERT_TRUE(EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 2, buf.data(), need, &need, &count));
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(learnMarks(1), before);
}

}  // namespace

namespace {

// The printer's jobs still in the queue: their ids and states.
std::vector<std::pair<DWORD, DWORD>> queuedJobs() {
    std::vector<std::pair<DWORD, DWORD>> jobs;
    HANDLE h = 0;
    if (!OpenPrinterW(kPrinter, &h, nullptr)) return jobs;
    DWORD needed = 0, count = 0;
    EnumJobsW(h, 0, 100, 1, nullptr, 0, &needed, &count);
    std::vector<BYTE> buf(needed ? needed : 1);
    if (needed && EnumJobsW(h, 0, 100, 1, buf.data(), needed, &needed, &count))
        for (DWORD i = 0; i < count; ++i) {
            const auto& j = reinterpret_cast<const JOB_INFO_1W*>(buf.data())[i];
            jobs.emplace_back(j.JobId, j.Status);
        }
    ClosePrinter(h);
    return jobs;
}

// Sets the printer's datatype, which the interface library takes as the
// spool type of the jobs printed to it.
void setPrinterDatatype(std::u16string datatype) {
    HANDLE h = 0;
    PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
    ASSERT_TRUE(OpenPrinterW(kPrinter, &h, &all));
    DWORD needed = 0;
    GetPrinterW(h, 2, nullptr, 0, &needed);
    std::vector<BYTE> buf(needed);
    ASSERT_TRUE(GetPrinterW(h, 2, buf.data(), needed, &needed));
    auto* info = reinterpret_cast<PRINTER_INFO_2W*>(buf.data());
    info->pDatatype = datatype.data();
    EXPECT_TRUE(SetPrinterW(h, 2, buf.data(), 0));
    ClosePrinter(h);
}

std::vector<std::string> namesIn(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// A two-page document printed with the fault points of its whole road
// failing in turn: the application's job spooled and its records kept,
// the print processor's copy of the job for the finishing library, the
// played pages' own job spooled and sent to the port, the ink counters
// the interface library records. On a QEMF printer and on a RAW one. A
// run answers failure (a call of the application failed, or the job stays
// in the queue marked as failed) or prints the whole document, its port
// bytes those of the clean run; a failed run sends nothing or the whole
// document, never a part. The spool folder then holds whole jobs only, no
// temporary copy of a job is left, and the road prints cleanly once the
// fault is lifted.
class PrintedJobFaults : public QemfRoad, public ::testing::WithParamInterface<const char16_t*> {};

TEST_P(PrintedJobFaults, EachFaultPointFailsInTurn) {
    namespace fs = std::filesystem;
    const fs::path spool = machine::rootFolder("spool");
    const fs::path temp = *machine::hostPath(machine::tempDirectory());
    const fs::path port = spooler::portFilePath(u"USB001");
    ASSERT_NO_FATAL_FAILURE(setPrinterDatatype(GetParam()));
    clearPort();
    std::optional<std::vector<uint8_t>> whole;  // the clean run's port bytes
    auto road = [&] { return tryPrintDocument(2, Settings{}).empty() && queuedJobs().empty(); };
    auto check = [&](bool succeeded) {
        std::ifstream in(port, std::ios::binary);
        std::vector<uint8_t> out((std::istreambuf_iterator<char>(in)), {});
        if (!whole) {
            whole = out;
            cmdstream::Stream s = cmdstream::decode(out);
            EXPECT_TRUE(s.ok) << s.error;
            EXPECT_EQ(s.sheets.size(), 2u);
            EXPECT_EQ(s.endOfJob, 1);
        }
        if (succeeded)
            EXPECT_TRUE(out == *whole) << out.size() << " bytes at the port, " << whole->size() << " printed clean";
        else
            EXPECT_TRUE(out.empty() || out == *whole) << "a failed job sent " << out.size() << " of "
                                                      << whole->size() << " bytes";
        // A job left in the queue has failed, and nothing works on it.
        for (const auto& [id, status] : queuedJobs()) {
            EXPECT_FALSE(succeeded) << "job " << id << " left by a print that answered success";
            EXPECT_NE(status & JOB_STATUS_ERROR, 0u) << "job " << id << " status " << status;
            EXPECT_EQ(status & (JOB_STATUS_SPOOLING | JOB_STATUS_PRINTING), 0u)
                << "job " << id << " status " << status;
        }
        // Every job's data has its record and every record its data;
        // nothing half-written. (The port's own files stay: what reached
        // it, and its claim.)
        const std::vector<std::string> names = namesIn(spool);
        for (const std::string& n : names) {
            const std::string ext = fs::path(n).extension().string();
            if (ext == ".port" || ext == ".claim") continue;
            const std::string other = fs::path(n).stem().string() + (ext == ".SPL" ? ".SHD" : ".SPL");
            EXPECT_TRUE((ext == ".SPL" || ext == ".SHD") &&
                        std::binary_search(names.begin(), names.end(), other))
                << n << " left in the spool folder";
        }
        for (const std::string& n : namesIn(temp)) EXPECT_NE(n.rfind("ZQP", 0), 0u) << n << " left behind";
        // The next run starts from an empty queue and port.
        for (const std::string& n : names)
            if (fs::path(n).extension() != ".port" && fs::path(n).extension() != ".claim") fs::remove(spool / n);
        for (const std::string& n : namesIn(temp))
            if (n.rfind("ZQP", 0) == 0) fs::remove(temp / n);
        clearPort();
    };
    EXPECT_GT(testfaults::faultLoop(faults::kAllKinds, road, check), 0u);
}

INSTANTIATE_TEST_SUITE_P(Datatypes, PrintedJobFaults, ::testing::Values(u"QEMF", u"RAW"),
                         [](const ::testing::TestParamInfo<const char16_t*>& i) { return toUtf8(i.param); });

}  // namespace

namespace {

// The disk space a file holds (0 when it is gone).
uint64_t allocatedBytes(const std::filesystem::path& p) {
    struct stat st{};
    return ::stat(p.c_str(), &st) == 0 ? uint64_t(st.st_blocks) * 512 : 0;
}

uint64_t portSize() {
    std::error_code ec;
    auto n = std::filesystem::file_size(spooler::portFilePath(u"USB001"), ec);
    return ec ? 0 : n;
}

std::vector<uint8_t> portBytes() {
    std::ifstream in(spooler::portFilePath(u"USB001"), std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), {});
}

// The spool files of the jobs other than the application's (the lowest id):
// the played pages' own job.
std::vector<std::filesystem::path> playbackSpoolFiles() {
    std::vector<std::filesystem::path> files;
    for (const auto& e : std::filesystem::directory_iterator(machine::rootFolder("spool")))
        if (e.path().extension() == ".SPL") files.push_back(e.path());
    std::sort(files.begin(), files.end());
    if (!files.empty()) files.erase(files.begin());
    return files;
}

// A long job on the spooled road: one page of colour over the whole sheet,
// many copies. The played pages reach the port while the job still plays,
// the spool holds a bounded part of them; a harmed or cancelled playback
// stops at once, leaving at the port what it took.
class LongSpooledJob : public QemfRoad {
protected:
    static constexpr short kCopies = 4;

    // Prints the page `kCopies` times; `step(prints)` after each page print.
    std::string printCopies(const std::function<void(int)>& step = nullptr) {
        Settings s;
        s.copies = kCopies;
        std::vector<uint8_t> dm = devmode(s);
        onPlayed_ = [&] {
            if (step) step(int(played_.size()));
        };
        HDC dc = CreateDCW(nullptr, kPrinter, nullptr, reinterpret_cast<const DEVMODEW*>(dm.data()));
        if (!dc) return "CreateDC failed";
        std::string failed;
        DOCINFOW di{sizeof di, u"long job", nullptr, nullptr, 0};
        HBRUSH colour = CreateSolidBrush(RGB(60, 150, 210));
        if (StartDocW(dc, &di) <= 0) failed = "StartDoc failed";
        if (failed.empty() && StartPage(dc) <= 0) failed = "StartPage failed";
        if (failed.empty()) {
            RECT page{0, 0, GetDeviceCaps(dc, HORZRES), GetDeviceCaps(dc, VERTRES)};
            FillRect(dc, &page, colour);
            if (EndPage(dc) <= 0) failed = "EndPage failed";
        }
        if (failed.empty() && EndDoc(dc) <= 0) failed = "EndDoc failed with " + std::to_string(GetLastError());
        DeleteObject(colour);
        DeleteDC(dc);
        onPlayed_ = nullptr;
        return failed;
    }
};

}  // namespace

// A long job plays its sheets to the port as it goes. Its played pages'
// job harmed underneath its writer (its spool file shortened or removed)
// or the job cancelled, half way: the playback stops at the next page, the
// port keeps what it took (the start of the clean run's stream, nothing
// of another), then the printer flush that ends the cut stream, and takes
// nothing more. A harmed job has failed and stays
// queued as such; a cancelled one is gone.
TEST_F(LongSpooledJob, PlaysToThePortAsItGoesAndStopsAtOnceWhenHarmedOrCancelled) {
    // Unharmed, the job's sheets reach the port as it plays: the first while
    // the first page print has played, and the spool holds a part of the
    // job. Staged whole, the port would have nothing until every copy had
    // played, and the spool would hold all of it.
    int firstAtPort = 0;  // the page prints played when the port had its first byte
    uint64_t peakSpool = 0;
    clearPort();
    const auto started = std::chrono::steady_clock::now();
    double firstSeconds = 0;
    ASSERT_EQ(printCopies([&](int prints) {
        if (!firstAtPort && portSize() > 0) {
            firstAtPort = prints;
            firstSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        }
        for (const auto& f : playbackSpoolFiles()) peakSpool = std::max(peakSpool, allocatedBytes(f));
    }), "");
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    const std::vector<uint8_t> whole = portBytes();
    cmdstream::Stream stream = cmdstream::decode(whole);
    EXPECT_TRUE(stream.ok) << stream.error;
    EXPECT_EQ(stream.sheets.size(), size_t(kCopies));
    EXPECT_EQ(played_.size(), size_t(kCopies));
    std::cout << "[ long job ] " << whole.size() << " bytes at the port in " << seconds << " s, the first after "
              << firstAtPort << " of " << kCopies << " page prints (" << firstSeconds << " s); the spool held at most "
              << peakSpool << " bytes" << std::endl;
    EXPECT_EQ(firstAtPort, 1) << "the first sheet waited for more of the job";
    EXPECT_LT(peakSpool, whole.size() / 4) << "the spool held most of the job";
    EXPECT_TRUE(queuedJobs().empty());

    std::vector<uint8_t> printerFlush(size_t(flush::kZeroBlocks) * flush::kZeroBlock, 0);
    printerFlush.insert(printerFlush.end(), std::begin(flush::kEject), std::end(flush::kEject));
    enum class Harm { Shorten, Remove, Cancel };
    struct Case {
        const char* what;
        Harm harm;
    } cases[] = {
        {"the playback's spool file shortened", Harm::Shorten},
        {"the playback's spool file removed", Harm::Remove},
        {"the job cancelled", Harm::Cancel},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        clearPort();
        played_.clear();
        uint64_t atPortWhenHarmed = 0;
        ASSERT_EQ(printCopies([&](int prints) {
            if (prints != kCopies / 2) return;
            atPortWhenHarmed = portSize();
            if (c.harm == Harm::Cancel) {
                HANDLE h = 0;
                ASSERT_TRUE(OpenPrinterW(kPrinter, &h, nullptr));
                auto jobs = queuedJobs();
                ASSERT_FALSE(jobs.empty());
                EXPECT_TRUE(SetJobW(h, jobs.front().first, 0, nullptr, JOB_CONTROL_CANCEL));
                ClosePrinter(h);
                return;
            }
            auto files = playbackSpoolFiles();
            ASSERT_EQ(files.size(), 1u);
            if (c.harm == Harm::Remove) std::filesystem::remove(files.back());
            else std::filesystem::resize_file(files.back(), std::filesystem::file_size(files.back()) / 2);
        }), "");
        EXPECT_EQ(played_.size(), size_t(kCopies / 2)) << "pages played after the harm";
        std::vector<uint8_t> out = portBytes();
        EXPECT_GT(atPortWhenHarmed, 0u) << "nothing had reached the port half way";
        // The cut stream is ended by the printer flush, and nothing else
        // comes after the harm.
        ASSERT_EQ(out.size(), atPortWhenHarmed + printerFlush.size()) << "the port took more after the harm";
        EXPECT_TRUE(std::equal(printerFlush.begin(), printerFlush.end(), out.end() - long(printerFlush.size())))
            << "the cut stream is not ended by the printer flush";
        out.resize(atPortWhenHarmed);
        EXPECT_TRUE(out.size() < whole.size() && std::equal(out.begin(), out.end(), whole.begin()))
            << "the port's " << out.size() << " bytes are not the start of the job's " << whole.size();
        EXPECT_TRUE(playbackSpoolFiles().empty()) << "the playback's job is left";
        auto jobs = queuedJobs();
        if (c.harm == Harm::Cancel) {
            EXPECT_TRUE(jobs.empty());
        } else {
            ASSERT_EQ(jobs.size(), 1u) << "the failed job is not kept as failed";
            EXPECT_NE(jobs.front().second & JOB_STATUS_ERROR, 0u);
            HANDLE h = 0;
            ASSERT_TRUE(OpenPrinterW(kPrinter, &h, nullptr));
            EXPECT_TRUE(SetJobW(h, jobs.front().first, 0, nullptr, JOB_CONTROL_DELETE));
            ClosePrinter(h);
        }
    }
}
