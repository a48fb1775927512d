// Jobs at the printer's port on the whole machine: printing programs of
// their own (spool_writer) print at once, and the port, read back by the
// stream decoder as the printer reads it, holds one job's stream whole and
// then the other's; the job behind waits in the queue, shown as waiting.
// A job cut short (its program killed, Cancel Print, its spool file
// shortened, the disk full) is ended at the port before the next job, and
// the decoder reads every sheet of the next job whole; a document whose
// third page cannot be played sends its first two pages whole and its end.
// The tests wait for the programs' answers (a file, their end), never for
// time.
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "outside/k3print/stream_pages.h"
#include "platform/base/byteorder.h"
#include "platform/base/wstr.h"
#include "tests/e2e/whole_machine.h"
#include "tools/cmdstream/cmdstream_decoder.h"

namespace {

using namespace wholemachine;

constexpr const char16_t* kPrinter = u"Torvane K3820";
constexpr size_t kMiB = 1 << 20;

std::vector<uint8_t> bytesOf(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), {});
}

std::string_view bytesOf(const cmdstream::Swath& w) {
    return std::string_view(reinterpret_cast<const char*>(w.data.data()), w.data.size());
}

// What a sheet prints: whether it came out whole, its swaths' places and columns.
std::string sheetPrint(const cmdstream::Sheet& sheet) {
    std::string out = sheet.ejected ? "ejected" : "not ejected";
    if (sheet.damaged) out += ", " + std::to_string(sheet.damaged) + " commands not read";
    size_t hash = 0;
    for (const auto& w : sheet.swaths)
        hash = hash * 31 + std::hash<std::string_view>{}(bytesOf(w)) + w.y * 7 + w.firstPos;
    return out + ", " + std::to_string(sheet.swaths.size()) + " swaths #" + std::to_string(hash % 100000);
}

// Job k of a decoded port, as its sheets print; what could not be read first.
std::vector<std::string> jobPrint(const cmdstream::Stream& s, size_t k) {
    if (k >= s.jobs.size()) return {"no job " + std::to_string(k + 1) + " of " + std::to_string(s.jobs.size())};
    const cmdstream::Job& job = s.jobs[k];
    std::vector<std::string> out;
    if (!job.ok) out.push_back(job.error);
    for (size_t i = 0; i < job.sheetCount; ++i) out.push_back(sheetPrint(s.sheets[job.firstSheet + i]));
    out.push_back("end of job " + std::to_string(job.endOfJob));
    return out;
}

std::string joined(const std::vector<std::string>& lines) {
    std::string out;
    for (const auto& l : lines) out += "\n  " + l;
    return out;
}

// Walks a page's records: the offset of the last one.
size_t lastRecord(const std::vector<uint8_t>& stream, const StreamPage& page) {
    size_t at = page.offset, last = at;
    while (at + 8 <= size_t(page.offset) + page.size) {
        last = at;
        const uint32_t size = getU32(stream.data() + at + 4);
        if (size < 8) break;
        at += size;
    }
    return last;
}

class PortJobs : public WholeMachine {
protected:
    std::filesystem::path portFile() const { return spooler::portFilePath(u"USB001"); }
    std::vector<uint8_t> port() const { return bytesOf(portFile()); }
    void clearPort() { std::filesystem::remove(portFile()); }
    // An empty port, and no word yet from or to the programs "first" and "second".
    void clearPortAndPrograms() {
        clearPort();
        for (const char* name : {"first", "second"}) {
            std::filesystem::remove(file(name, ".held"));
            std::filesystem::remove(file(name, ".go"));
        }
    }
    std::filesystem::path file(const std::string& name, const char* extension) {
        return *machine::hostPath("C:\\" + name + extension);
    }

    // A printing program: "raw NAME BYTES [hold AT]" or "document NAME PAGES [hold PAGE]".
    PROCESS_INFORMATION writer(const std::string& args) { return startProgram("spool_writer.exe " + args); }
    bool held(const std::string& name) { return waitFor([&] { return std::filesystem::exists(file(name, ".held")); }); }
    void go(const std::string& name, const std::string& word = "on") { std::ofstream(file(name, ".go")) << word; }
    DWORD exitOf(PROCESS_INFORMATION& pi) {
        DWORD code = 999;
        EXPECT_TRUE(waitExit(pi, &code));
        closeProcess(pi);
        return code;
    }

    // The printer's jobs: id, document, datatype, status, size.
    struct QueuedJob {
        DWORD id, status, size;
        std::u16string document, datatype;
    };
    std::vector<QueuedJob> queue() {
        std::vector<QueuedJob> out;
        HANDLE h = 0;
        if (!OpenPrinterW(kPrinter, &h, nullptr)) return out;
        DWORD need = 0, count = 0;
        EnumJobsW(h, 0, 100, 2, nullptr, 0, &need, &count);
        std::vector<BYTE> buf(need ? need : 1);
        if (need && EnumJobsW(h, 0, 100, 2, buf.data(), need, &need, &count))
            for (DWORD i = 0; i < count; ++i) {
                const auto& j = reinterpret_cast<const JOB_INFO_2W*>(buf.data())[i];
                out.push_back({j.JobId, j.Status, j.Size, j.pDocument ? j.pDocument : u"",
                               j.pDatatype ? j.pDatatype : u""});
            }
        ClosePrinter(h);
        return out;
    }
    void setJob(DWORD id, DWORD command) {
        HANDLE h = 0;
        ASSERT_TRUE(OpenPrinterW(kPrinter, &h, nullptr));
        EXPECT_TRUE(SetJobW(h, id, 0, nullptr, command));
        ClosePrinter(h);
    }
    void pausePrinter(bool pause) {
        HANDLE h = 0;
        PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
        ASSERT_TRUE(OpenPrinterW(kPrinter, &h, &all));
        EXPECT_TRUE(SetPrinterW(h, 0, nullptr, pause ? PRINTER_CONTROL_PAUSE : PRINTER_CONTROL_RESUME));
        ClosePrinter(h);
    }

    // A raw job of its own, its program holding after `at` bytes once the
    // port has begun to take it.
    PROCESS_INFORMATION heldRawJob(const std::string& name, size_t bytes, size_t at) {
        PROCESS_INFORMATION pi = writer("raw " + std::string(name) + " " + std::to_string(bytes) + " hold " +
                                        std::to_string(at));
        EXPECT_TRUE(held(name)) << textOf(debug.path);
        EXPECT_TRUE(waitFor([&] { return port().size() >= kMiB; })) << "the port took nothing of " << name;
        return pi;
    }

    // Waits until a job other than `holder` shows as waiting (not
    // printing), or until `program` ends; answers whether one did. A raw
    // job waits with a whole port piece spooled (so its print has a piece
    // to send); a document waits spooled, before its pages play.
    bool jobWaits(DWORD holder, const PROCESS_INFORMATION& program) {
        bool waits = false;
        EXPECT_TRUE(waitFor([&] {
            for (const QueuedJob& j : queue()) {
                if (j.id == holder || (j.status & JOB_STATUS_PRINTING)) continue;
                if (j.datatype == u"RAW" && j.size >= kMiB) waits = true;
                if (j.datatype == u"QEMF" && !(j.status & JOB_STATUS_SPOOLING)) waits = true;
            }
            return waits || WaitForSingleObject(program.hProcess, 0) == WAIT_OBJECT_0;
        })) << textOf(debug.path);
        return waits;
    }
    DWORD rawJobOf(const std::string& name) {
        for (const QueuedJob& j : queue())
            if (j.document == toWide(name)) return j.id;
        return 0;
    }

    // A four-page document is printed by its own program to the paused
    // printer, taken from the queue, its third page's last record made
    // unplayable, and spooled again by this program.
    void printWithThirdPageUnplayable() {
        pausePrinter(true);
        PROCESS_INFORMATION pi = writer("document third 4");
        EXPECT_EQ(exitOf(pi), 0u);
        std::vector<QueuedJob> held = queue();
        ASSERT_EQ(held.size(), 1u);
        std::vector<uint8_t> stream = spooler::jobData(held.front().id);
        setJob(held.front().id, JOB_CONTROL_DELETE);
        pausePrinter(false);
        std::vector<StreamPage> pages;
        ASSERT_TRUE(splitStreamPages(stream, pages));
        ASSERT_EQ(pages.size(), 4u);
        putU32(stream.data() + lastRecord(stream, pages[2]) + 4, 0xFFFFFFF0u);
        HANDLE h = 0;
        ASSERT_TRUE(OpenPrinterW(kPrinter, &h, nullptr));
        std::u16string doc = u"third page unplayable", type = u"QEMF";
        DOC_INFO_1W di{doc.data(), nullptr, type.data()};
        ASSERT_NE(StartDocPrinterW(h, 1, reinterpret_cast<BYTE*>(&di)), 0u);
        DWORD written = 0;
        ASSERT_TRUE(WritePrinter(h, stream.data(), DWORD(stream.size()), &written));
        ASSERT_TRUE(EndDocPrinter(h));
        ClosePrinter(h);
    }

    // A document of `pages` pages printed alone: its job as the port holds it.
    std::vector<std::string> printedAlone(const std::string& name, int pages) {
        clearPort();
        PROCESS_INFORMATION pi = writer("document " + name + " " + std::to_string(pages));
        EXPECT_EQ(exitOf(pi), 0u) << textOf(debug.path);
        cmdstream::Stream s = cmdstream::decode(port());
        EXPECT_TRUE(s.ok) << s.error;
        EXPECT_EQ(s.jobs.size(), 1u);
        clearPort();
        return jobPrint(s, 0);
    }
};

// Two programs print at once, each its own process, the first holding
// part way with the port taken: the port holds the first job's stream
// whole, then the second's; the second waits meanwhile, shown as waiting,
// while its program goes on spooling.
TEST_F(PortJobs, TwoProgramsPrintingAtOnceReachThePortOneJobAfterTheOther) {
    const std::vector<std::string> secondAlone = printedAlone("second", 2);
    ASSERT_EQ(secondAlone.size(), 3u) << joined(secondAlone);
    struct Case {
        const char* what;
        bool rawFirst, rawSecond;
    } cases[] = {
        {"a raw job and a raw job", true, true},
        {"a document and a document", false, false},
        {"a raw job whose writer stops, and a document", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        clearPortAndPrograms();
        PROCESS_INFORMATION first;
        if (c.rawFirst) {
            first = heldRawJob("first", 3 * kMiB, 3 * kMiB / 2);
        } else {
            // The first page played and at the port: the document holds it.
            first = writer("document first 3 hold 1");
            ASSERT_TRUE(held("first")) << textOf(debug.path);
            ASSERT_TRUE(waitFor([&] { return port().size() >= kMiB; })) << "the first page took less than a piece";
        }
        DWORD holder = 0;
        for (const QueuedJob& j : queue())
            if (j.datatype == u"RAW" && j.size > 0 && (j.status & JOB_STATUS_PRINTING)) holder = j.id;
        ASSERT_NE(holder, 0u) << "no job is printing";
        const std::vector<uint8_t> before = port();
        PROCESS_INFORMATION second = writer(c.rawSecond ? "raw second " + std::to_string(3 * kMiB)
                                                        : std::string("document second 2"));
        EXPECT_TRUE(jobWaits(holder, second)) << "the job behind did not wait, shown as waiting";
        const std::vector<uint8_t> meanwhile = port();
        EXPECT_TRUE(meanwhile.size() >= before.size() && std::equal(before.begin(), before.end(), meanwhile.begin()))
            << "the port's bytes changed";
        go("first");
        EXPECT_EQ(exitOf(first), 0u);
        EXPECT_EQ(exitOf(second), 0u) << textOf(debug.path);
        const std::vector<uint8_t> out = port();
        if (c.rawFirst && c.rawSecond) {
            std::vector<uint8_t> expected = bytesOf(file("first", ".sent"));
            const std::vector<uint8_t> next = bytesOf(file("second", ".sent"));
            expected.insert(expected.end(), next.begin(), next.end());
            EXPECT_TRUE(out == expected) << out.size() << " bytes at the port, " << expected.size() << " sent";
        }
        const cmdstream::Stream s = cmdstream::decode(out);
        EXPECT_TRUE(s.ok) << s.error;
        EXPECT_EQ(s.jobs.size(), 2u);
        if (s.jobs.size() != 2) continue;
        if (c.rawFirst) {
            const cmdstream::Stream alone = cmdstream::decode(bytesOf(file("first", ".sent")));
            EXPECT_EQ(jobPrint(s, 0), jobPrint(alone, 0));
        } else {
            const std::vector<std::string> firstJob = jobPrint(s, 0);
            EXPECT_EQ(firstJob.size(), 4u) << joined(firstJob);  // three sheets and the end
            for (const auto& line : firstJob) {
                EXPECT_EQ(line.find("not"), std::string::npos) << joined(firstJob);
            }
        }
        if (!c.rawSecond) {
            EXPECT_EQ(jobPrint(s, 1), secondAlone);
        }
        EXPECT_TRUE(queue().empty());
        for (const QueuedJob& j : queue()) setJob(j.id, JOB_CONTROL_DELETE);
    }
}

// With the status window running, a raw job holds the port while another
// program prints a raw job, or a document, behind it: the job behind shows
// as waiting (the document too, not only the pages it plays), and the
// status window is told of it only when it starts at the port, after the
// first job's end.
TEST_F(PortJobs, AJobBehindAnotherIsAnnouncedWhenItStartsAtThePort) {
    ASSERT_NO_FATAL_FAILURE(startStatusWindow());
    const std::string opened = "PrtDrv : OnCopyData - SM_OPENJOB", closed = "PrtDrv : OnCopyData - SM_CLOSEJOB";
    struct Case {
        const char* what;
        const char* second;
    } cases[] = {
        {"a raw job behind", "raw second 3145728"},
        {"a document behind", "document second 2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        clearPortAndPrograms();
        const size_t openedBefore = debug.lines(opened);
        PROCESS_INFORMATION first = heldRawJob("first", 3 * kMiB, 3 * kMiB / 2);
        EXPECT_TRUE(waitFor([&] { return debug.lines(opened) == openedBefore + 1; })) << textOf(debug.path);
        const DWORD holder = rawJobOf("first");
        ASSERT_NE(holder, 0u);
        PROCESS_INFORMATION second = writer(c.second);
        EXPECT_TRUE(jobWaits(holder, second)) << "the job behind did not wait, shown as waiting";
        for (const QueuedJob& j : queue()) EXPECT_FALSE(j.id != holder && (j.status & JOB_STATUS_PRINTING));
        EXPECT_EQ(debug.lines(opened), openedBefore + 1) << "the job behind was announced before it had the port";
        go("first");
        EXPECT_EQ(exitOf(first), 0u);
        EXPECT_EQ(exitOf(second), 0u) << textOf(debug.path);
        EXPECT_TRUE(waitFor([&] { return debug.lines(opened) == openedBefore + 2; })) << textOf(debug.path);
        // The second start follows the first job's end.
        const std::string text = textOf(debug.path);
        size_t firstOpen = 0;
        for (size_t k = 0; k <= openedBefore; ++k) firstOpen = text.find(opened, k ? firstOpen + 1 : 0);
        const size_t firstClose = text.find(closed, firstOpen);
        const size_t secondOpen = text.find(opened, firstOpen + 1);
        EXPECT_NE(firstClose, std::string::npos);
        EXPECT_LT(firstClose, secondOpen) << text;
        const cmdstream::Stream s = cmdstream::decode(port());
        EXPECT_TRUE(s.ok) << s.error;
        EXPECT_EQ(s.jobs.size(), 2u);
        for (const QueuedJob& j : queue()) setJob(j.id, JOB_CONTROL_DELETE);
    }
}

// A job cut short after the port took part of it, each followed by a
// document: the port ends the cut job (the command it cut completed, the
// half sheet ejected) before the document's first byte, and the decoder
// reads the document's sheets whole, as they print alone.
TEST_F(PortJobs, AJobCutShortEndsAtThePortBeforeTheNextJob) {
    const std::vector<std::string> next = printedAlone("next", 2);
    ASSERT_EQ(next.size(), 3u) << joined(next);
    enum class Cut { Kill, Cancel, Shorten, DiskFull, ThirdPage };
    struct Case {
        const char* what;
        Cut cut;
    } cases[] = {
        {"its program killed", Cut::Kill},
        {"Cancel Print", Cut::Cancel},
        {"its spool file shortened", Cut::Shorten},
        {"the disk full", Cut::DiskFull},
        {"its third page unplayable", Cut::ThirdPage},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        clearPort();
        std::filesystem::remove(file("cut", ".held"));
        std::filesystem::remove(file("cut", ".go"));
        size_t atPortWhenCut = 0;
        if (c.cut == Cut::ThirdPage) {
            ASSERT_NO_FATAL_FAILURE(printWithThirdPageUnplayable());
        } else {
            PROCESS_INFORMATION cut = heldRawJob("cut", 4 * kMiB, 5 * kMiB / 2);
            const DWORD job = rawJobOf("cut");
            ASSERT_NE(job, 0u);
            const std::vector<uint8_t> taken = port();
            atPortWhenCut = taken.size();
            EXPECT_FALSE(cmdstream::decode(taken).ok) << "the port's pieces end between commands";
            if (c.cut == Cut::Kill) {
                TerminateProcess(cut.hProcess, 9);
                exitOf(cut);
            } else {
                if (c.cut == Cut::Cancel) setJob(job, JOB_CONTROL_DELETE);
                if (c.cut == Cut::Shorten) {
                    const std::string spl = spooler::spoolFilePath(job);
                    std::filesystem::resize_file(spl, std::filesystem::file_size(spl) / 2);
                }
                go("cut", c.cut == Cut::DiskFull ? "full" : "on");
                EXPECT_EQ(exitOf(cut), 5u) << "the cut job's writer was not stopped";
            }
            EXPECT_GE(atPortWhenCut, 2 * kMiB);
        }
        PROCESS_INFORMATION second = writer("document next 2");
        EXPECT_EQ(exitOf(second), 0u) << textOf(debug.path);
        const cmdstream::Stream s = cmdstream::decode(port());
        EXPECT_EQ(s.jobs.size(), 2u) << s.error;
        for (const QueuedJob& j : queue()) setJob(j.id, JOB_CONTROL_DELETE);  // a failed document stays queued
        if (s.jobs.size() != 2) continue;
        EXPECT_EQ(jobPrint(s, 1), next) << "the next job as the port holds it";
        if (c.cut == Cut::ThirdPage) {
            const std::vector<std::string> cutJob = jobPrint(s, 0);
            EXPECT_TRUE(s.ok) << s.error;
            EXPECT_EQ(cutJob.size(), 3u) << "not two whole pages and the job's end:" << joined(cutJob);
            EXPECT_EQ(cutJob.back(), "end of job 1");
        } else {
            // The cut job's half sheet went out.
            EXPECT_EQ(s.jobs[0].endOfJob, 0);
            EXPECT_GE(s.jobs[0].sheetCount, 1u);
            if (s.jobs[0].sheetCount) {
                EXPECT_TRUE(s.sheets[s.jobs[0].firstSheet + s.jobs[0].sheetCount - 1].ejected);
            }
        }
    }
}

}  // namespace
