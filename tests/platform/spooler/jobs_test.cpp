#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>

#include "tests/platform/spooler/fixture.h"

namespace {

std::vector<BYTE> fileBytes(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::vector<BYTE>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
std::vector<BYTE> bytes(const std::string& s) { return std::vector<BYTE>(s.begin(), s.end()); }

class SpoolerJobs : public Spooler {
protected:
    DWORD start(HANDLE h, std::u16string doc = u"Letter", const char16_t* datatype = nullptr,
                const char16_t* output = nullptr) {
        std::u16string type = datatype ? datatype : u"", out = output ? output : u"";
        DOC_INFO_1W info{doc.data(), output ? out.data() : nullptr, datatype ? type.data() : nullptr};
        return StartDocPrinterW(h, 1, reinterpret_cast<BYTE*>(&info));
    }
    void write(HANDLE h, const std::string& s) {
        DWORD written = 0;
        ASSERT_TRUE(WritePrinter(h, s.data(), static_cast<DWORD>(s.size()), &written));
        EXPECT_EQ(written, s.size());
    }
    std::vector<BYTE> job2(HANDLE h, DWORD id) {
        DWORD need = 0;
        EXPECT_FALSE(GetJobW(h, id, 2, nullptr, 0, &need));
        EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
        std::vector<BYTE> buf(need);
        EXPECT_TRUE(GetJobW(h, id, 2, buf.data(), need, &need));
        return buf;
    }
};

TEST_F(SpoolerJobs, AJobIsSpooledReadBackAndDescribed) {
    HANDLE h = addPrinter(u"Torvane K3820");
    ASSERT_TRUE(SetPrinterW(h, 0, nullptr, PRINTER_CONTROL_PAUSE));  // keep the job in the queue
    DWORD id = start(h, u"Report");
    ASSERT_NE(id, 0u);
    EXPECT_EQ(spooler::currentJob(h), id);
    ASSERT_TRUE(StartPagePrinter(h));
    write(h, "\x1b" "E page one");
    ASSERT_TRUE(EndPagePrinter(h));
    ASSERT_TRUE(StartPagePrinter(h));
    DWORD written = 0;
    ASSERT_TRUE(spooler::writeToJob(h, "two", 3, &written));  // the engine's road
    ASSERT_TRUE(EndPagePrinter(h));
    ASSERT_TRUE(EndDocPrinter(h));
    EXPECT_EQ(spooler::jobData(id), bytes("\x1b" "E page onetwo"));

    std::vector<BYTE> buf = job2(h, id);
    auto* j = reinterpret_cast<JOB_INFO_2W*>(buf.data());
    EXPECT_EQ(j->JobId, id);
    EXPECT_EQ(std::u16string(j->pDocument), u"Report");
    EXPECT_EQ(std::u16string(j->pDatatype), u"RAW");
    EXPECT_EQ(std::u16string(j->pPrinterName), u"Torvane K3820");
    EXPECT_EQ(j->TotalPages, 2u);
    EXPECT_EQ(j->Size, 14u);
    EXPECT_EQ(j->Position, 1u);
    EXPECT_EQ(j->Status & JOB_STATUS_SPOOLING, 0u);

    // Read back through "Printer,Job N" in small pieces.
    HANDLE reader = 0;
    std::u16string name = u"Torvane K3820, Job " + toWide(std::to_string(id));
    ASSERT_TRUE(OpenPrinterW(name.c_str(), &reader, nullptr));
    std::vector<BYTE> got;
    BYTE piece[4];
    DWORD n = 0;
    while (ReadPrinter(reader, piece, sizeof piece, &n) && n) got.insert(got.end(), piece, piece + n);
    EXPECT_EQ(got, spooler::jobData(id));
    ClosePrinter(reader);
    EXPECT_FALSE(ReadPrinter(h, piece, sizeof piece, &n));

    DWORD need = 0, returned = 0;
    EnumJobsW(h, 0, 10, 1, nullptr, 0, &need, &returned);
    std::vector<BYTE> list(need);
    ASSERT_TRUE(EnumJobsW(h, 0, 10, 1, list.data(), need, &need, &returned));
    EXPECT_EQ(returned, 1u);
    EXPECT_FALSE(GetJobW(h, id + 100, 1, list.data(), need, &need));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    ClosePrinter(h);
}

TEST_F(SpoolerJobs, ARawJobGoesToThePortAndLeavesTheQueue) {
    HANDLE h = addPrinter(u"Torvane K3820", u"C:\\out\\k3820.prn");
    std::filesystem::create_directories(host("C:\\out"));
    DWORD id = start(h);
    write(h, "RAW BYTES");
    ASSERT_TRUE(EndDocPrinter(h));
    EXPECT_EQ(fileBytes(host("C:\\out\\k3820.prn")), bytes("RAW BYTES"));
    EXPECT_FALSE(std::filesystem::exists(spooler::spoolFilePath(id)));

    // A port without a writer collects its bytes; a writer takes them.
    HANDLE u = addPrinter(u"On USB", u"USB001");
    start(u);
    write(u, "A");
    EndDocPrinter(u);
    start(u);
    write(u, "B");
    EndDocPrinter(u);
    EXPECT_EQ(fileBytes(spooler::portFilePath(u"USB001")), bytes("AB"));
    std::vector<BYTE> seen;
    spooler::setPortWriter(u"usb001", [&](const std::u16string&, const BYTE* d, DWORD n) {
        seen.insert(seen.end(), d, d + n);
        return TRUE;
    });
    start(u);
    write(u, "C");
    EndDocPrinter(u);
    spooler::setPortWriter(u"USB001", nullptr);
    EXPECT_EQ(seen, bytes("C"));
    ClosePrinter(u);
    ClosePrinter(h);
}

TEST_F(SpoolerJobs, ALongRawJobReachesItsPortWholeInBoundedPieces) {
    // 2.5 MiB of numbered bytes: a file port gets them all (its old content
    // replaced), a port writer gets them in pieces of at most 1 MiB.
    std::string data(5 << 19, '\0');
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 7 + i / 251);
    HANDLE f = addPrinter(u"On file", u"C:\\out\\long.prn");
    std::filesystem::create_directories(host("C:\\out"));
    std::ofstream(host("C:\\out\\long.prn")) << "an older, longer content than nothing";
    start(f);
    write(f, data);
    ASSERT_TRUE(EndDocPrinter(f));
    EXPECT_EQ(fileBytes(host("C:\\out\\long.prn")), bytes(data));
    HANDLE u = addPrinter(u"On USB", u"USB001");
    std::vector<BYTE> seen;
    std::vector<DWORD> pieces;
    spooler::setPortWriter(u"USB001", [&](const std::u16string&, const BYTE* d, DWORD n) {
        seen.insert(seen.end(), d, d + n);
        pieces.push_back(n);
        return TRUE;
    });
    start(u);
    write(u, data);
    ASSERT_TRUE(EndDocPrinter(u));
    spooler::setPortWriter(u"USB001", nullptr);
    EXPECT_EQ(seen, bytes(data));
    EXPECT_EQ(pieces, (std::vector<DWORD>{1 << 20, 1 << 20, 1 << 19}));
    ClosePrinter(u);
    ClosePrinter(f);
}

TEST_F(SpoolerJobs, DeletingASpoolingJobFailsTheWriterAndRemovesIt) {
    HANDLE h = addPrinter(u"Torvane K3820");
    DWORD id = start(h);
    write(h, "first");
    EXPECT_FALSE(spooler::jobAborted(h));
    HANDLE other = open(u"Torvane K3820");
    ASSERT_TRUE(SetJobW(other, id, 0, nullptr, JOB_CONTROL_DELETE));
    EXPECT_TRUE(spooler::jobAborted(h));
    DWORD written = 7;
    EXPECT_FALSE(WritePrinter(h, "more", 4, &written));
    EXPECT_EQ(GetLastError(), ERROR_PRINT_CANCELLED);
    EXPECT_EQ(written, 0u);
    EXPECT_TRUE(EndDocPrinter(h));
    EXPECT_FALSE(std::filesystem::exists(spooler::spoolFilePath(id)));
    EXPECT_FALSE(WritePrinter(h, "x", 1, &written));
    EXPECT_EQ(GetLastError(), ERROR_SPL_NO_STARTDOC);
    ClosePrinter(other);
    ClosePrinter(h);
}

TEST_F(SpoolerJobs, APausedJobPrintsWhenResumedAndAnotherUsersJobIsTheirs) {
    HANDLE h = addPrinter(u"Torvane K3820", u"FILE:");
    DWORD id = start(h, u"Doc", nullptr, u"C:\\printed.prn");
    ASSERT_TRUE(SetJobW(h, id, 0, nullptr, JOB_CONTROL_PAUSE));
    write(h, "later");
    ASSERT_TRUE(EndDocPrinter(h));
    EXPECT_FALSE(std::filesystem::exists(host("C:\\") / "printed.prn"));
    std::vector<BYTE> buf = job2(h, id);
    EXPECT_NE(reinterpret_cast<JOB_INFO_2W*>(buf.data())->Status & JOB_STATUS_PAUSED, 0u);

    machine::setSetting("User", "Guest");
    HANDLE guest = open(u"Torvane K3820");
    EXPECT_FALSE(SetJobW(guest, id, 0, nullptr, JOB_CONTROL_DELETE));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    ClosePrinter(guest);
    machine::setSetting("User", "Administrator");

    ASSERT_TRUE(SetJobW(h, id, 0, nullptr, JOB_CONTROL_RESUME));
    EXPECT_EQ(fileBytes(host("C:\\") / "printed.prn"), bytes("later"));
    DWORD need = 0;
    EXPECT_FALSE(GetJobW(h, id, 1, nullptr, 0, &need));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);  // printed and gone
    ClosePrinter(h);
}

TEST_F(SpoolerJobs, AProcessorModulePlaysItsDatatypeThroughReadPrinter) {
    std::filesystem::path dir = host(toUtf8(std::u16string(u"C:\\WINNT\\system32\\spool\\prtprocs\\w32x86")));
    std::filesystem::create_directories(dir);
    std::filesystem::copy_file(builtModule("TESTPROC"), dir / "k3print.dll");
    ASSERT_TRUE(AddPrintProcessorW(nullptr, u"Windows NT x86", u"k3print.dll", u"Torvane K3820 Print Processor"));
    EXPECT_FALSE(AddPrintProcessorW(nullptr, u"Windows NT x86", u"missing.dll", u"Another"));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(spooler::printProcessorDatatypes(u"torvane k3820 print processor"),
              (std::vector<std::u16string>{u"RAW", u"QEMF"}));
    EXPECT_EQ(addPrinter(u"Bad", u"USB001", u"Torvane K3820 Print Processor", u"NT EMF 1.003"), 0u);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_DATATYPE);

    HANDLE h = addPrinter(u"Torvane K3820", u"USB001", u"Torvane K3820 Print Processor", u"QEMF");
    ASSERT_NE(h, 0u);
    DWORD id = start(h, u"Doc", u"QEMF");
    ASSERT_NE(id, 0u);
    write(h, "QEMF stream");
    ASSERT_TRUE(EndDocPrinter(h));
    EXPECT_EQ(fileBytes(spooler::portFilePath(u"USB001")), bytes("PP[QEMF stream]"));
    EXPECT_FALSE(std::filesystem::exists(spooler::spoolFilePath(id)));
    ASSERT_TRUE(DeletePrinter(h));
    ClosePrinter(h);
    EXPECT_TRUE(DeletePrintProcessorW(nullptr, nullptr, u"Torvane K3820 Print Processor"));
    EXPECT_FALSE(DeletePrintProcessorW(nullptr, nullptr, u"Torvane K3820 Print Processor"));
}

}  // namespace

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <set>

namespace {

pid_t spoolFrom(const char* tag, int n, const char* printer = "Torvane K3820", const char* hold = nullptr) {
    std::string path = (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "spooler_helper").string();
    std::string count = std::to_string(n);
    pid_t pid = fork();
    if (pid == 0) {
        execl(path.c_str(), path.c_str(), printer, tag, count.c_str(), hold, static_cast<char*>(nullptr));
        _exit(127);
    }
    return pid;
}

std::vector<JOB_INFO_1W> jobList(HANDLE h, std::vector<BYTE>& buf) {
    DWORD need = 0, returned = 0;
    EnumJobsW(h, 0, 100, 1, nullptr, 0, &need, &returned);
    buf.assign(need ? need : 1, 0);
    if (!EnumJobsW(h, 0, 100, 1, buf.data(), DWORD(buf.size()), &need, &returned)) return {};
    auto* jobs = reinterpret_cast<JOB_INFO_1W*>(buf.data());
    return std::vector<JOB_INFO_1W>(jobs, jobs + returned);
}

// The spool folder's files of one job ("00007.SHD", "00007.SPL").
size_t jobFiles(const std::filesystem::path& root, DWORD id) {
    char stem[8];
    std::snprintf(stem, sizeof stem, "%05u.", id);
    size_t n = 0;
    for (const auto& e : std::filesystem::directory_iterator(root / "spool"))
        if (e.path().filename().string().rfind(stem, 0) == 0) ++n;
    return n;
}

// A process killed inside its job, while spooling it or while it prints:
// the job's owner is gone, so the spooler takes the job as failed and
// removes it with its files, and the queue prints on.
TEST_F(SpoolerJobs, AJobWhoseProcessWasKilledIsRemovedWithItsFiles) {
    HANDLE h = addPrinter(u"Held", u"HOLD:");
    for (const char* hold : {"spooling", "printing"}) {
        SCOPED_TRACE(hold);
        // A raw job prints while it is spooled: held printing, its document
        // has ended (it is no longer spooling).
        const bool spooling = std::string(hold) == "spooling";
        const DWORD state = spooling ? JOB_STATUS_SPOOLING : JOB_STATUS_PRINTING;
        pid_t pid = spoolFrom("K", 1, "Held", hold);
        ASSERT_GT(pid, 0);
        std::vector<BYTE> buf;
        DWORD id = 0;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (id == 0 && std::chrono::steady_clock::now() < until) {
            // Spooling: its one page is in, the helper writes no more.
            for (const JOB_INFO_1W& j : jobList(h, buf))
                if ((j.Status & state) && (spooling || !(j.Status & JOB_STATUS_SPOOLING)) && j.TotalPages == 1)
                    id = j.JobId;
            if (id == 0) usleep(10000);
        }
        ASSERT_NE(id, 0u) << "the helper's job never reached its state";
        EXPECT_EQ(jobFiles(root.path(), id), 2u);
        kill(pid, SIGKILL);
        int status = 0;
        waitpid(pid, &status, 0);
        EXPECT_TRUE(jobList(h, buf).empty());
        EXPECT_EQ(jobFiles(root.path(), id), 0u);
        DWORD need = 0;
        EXPECT_FALSE(GetJobW(h, id, 1, nullptr, 0, &need));
    }
    // The next job of the queue prints as ever.
    DWORD next = start(h);
    ASSERT_NE(next, 0u);
    write(h, "after");
    ASSERT_TRUE(EndDocPrinter(h));
    EXPECT_EQ(fileBytes(spooler::portFilePath(u"HOLD:")), bytes("after"));
    ClosePrinter(h);
}

// The record of a job as an earlier build wrote it: 1,928 bytes, the
// fields of today's record up to the machine name, no spooled size. Laid
// out here byte by byte, apart from the spooler's own layout.
std::string earlierJobRecord(DWORD id, DWORD status, DWORD flags, DWORD magic = 0x424A3358) {
    std::string r(1928, '\0');
    auto u32 = [&](size_t at, DWORD v) {
        for (int i = 0; i < 4; ++i) r[at + i] = char(v >> (8 * i));
    };
    auto text = [&](size_t at, const std::string& s) {
        for (size_t i = 0; i < s.size(); ++i) r[at + 2 * i] = s[i];
    };
    u32(0, magic);
    u32(4, id);
    u32(8, status);
    u32(12, 1);           // priority
    u32(16, 1);           // pages
    u32(36, flags);       // 1: its document ended
    u32(40, 0x7FFFFFF0);  // the process of the earlier build, long gone
    u32(44, 12345);
    for (size_t at : {48u, 50u, 54u}) r[at] = 1;  // a submission time
    text(64, "Torvane K3820");
    text(576, "kept from before");
    text(1088, "RAW");
    text(1216, "Administrator");
    text(1864, "\\\\K3820");
    return r;
}

// A queue kept by an earlier build (its jobs waiting, paused or after a
// failure): each job is listed with its spool file's size and prints,
// pauses, resumes and cancels like any job, and leaves no file behind. A
// record nothing can use is removed with its data, and the debug output
// says so; so is a job an earlier process left half done.
TEST_F(SpoolerJobs, JobsKeptByAnEarlierBuildAreListedPrintedAndControlled) {
    const std::filesystem::path debug = root.path() / "debug.txt";
    setenv("K3820_DEBUG", debug.c_str(), 1);
    HANDLE h = addPrinter(u"Torvane K3820");
    const std::filesystem::path spool = root.path() / "spool";
    auto keep = [&](DWORD id, const std::string& record, const std::string& data) {
        char stem[8];
        std::snprintf(stem, sizeof stem, "%05u", id);
        writeFile(spool / (std::string(stem) + ".SHD"), record);
        writeFile(spool / (std::string(stem) + ".SPL"), data);
    };
    keep(7, earlierJobRecord(7, JOB_STATUS_PAUSED, 1), "the seventh job");
    keep(8, earlierJobRecord(8, JOB_STATUS_ERROR, 1), "eighth");
    keep(9, earlierJobRecord(9, JOB_STATUS_PAUSED, 1), "ninth, to cancel");
    struct Unusable {
        DWORD id;
        std::string record;
        const char* why;
    };
    const Unusable unusable[] = {
        {10, earlierJobRecord(10, 0, 1).substr(0, 1000), "1000 bytes"},
        {11, earlierJobRecord(11, 0, 1, 0), "not a job record"},
        {12, earlierJobRecord(13, 0, 1), "it names job 13"},
        {14, earlierJobRecord(14, JOB_STATUS_PRINTING, 1), "process 2147483632, which printed it, has ended"},
        {15, earlierJobRecord(15, JOB_STATUS_SPOOLING, 0), "process 2147483632, which spooled it, has ended"},
    };
    for (const Unusable& u : unusable) keep(u.id, u.record, "data");

    DWORD need = 0, returned = 0;
    EnumJobsW(h, 0, 100, 2, nullptr, 0, &need, &returned);
    std::vector<BYTE> buf(need ? need : 1);
    ASSERT_TRUE(EnumJobsW(h, 0, 100, 2, buf.data(), DWORD(buf.size()), &need, &returned));
    ASSERT_EQ(returned, 3u);
    const auto* jobs = reinterpret_cast<const JOB_INFO_2W*>(buf.data());
    const DWORD ids[] = {7, 8, 9}, sizes[] = {15, 6, 16};
    const DWORD states[] = {JOB_STATUS_PAUSED, JOB_STATUS_ERROR, JOB_STATUS_PAUSED};
    for (DWORD i = 0; i < 3; ++i) {
        EXPECT_EQ(jobs[i].JobId, ids[i]);
        EXPECT_EQ(jobs[i].Size, sizes[i]) << ids[i];
        EXPECT_EQ(jobs[i].Status, states[i]) << ids[i];
        EXPECT_EQ(std::u16string(jobs[i].pDocument), u"kept from before");
        EXPECT_EQ(jobs[i].Submitted.wYear, 1);
    }
    const std::vector<BYTE> debugBytes = fileBytes(debug);
    const std::string said(debugBytes.begin(), debugBytes.end());
    for (const Unusable& u : unusable) {
        EXPECT_EQ(jobFiles(root.path(), u.id), 0u) << u.id;
        EXPECT_NE(said.find("Spooler : job " + std::to_string(u.id) + " removed"), std::string::npos) << said;
        EXPECT_NE(said.find(u.why), std::string::npos) << said;
    }

    // Paused and resumed: it prints, whole, and leaves the queue.
    ASSERT_TRUE(SetJobW(h, 8, 0, nullptr, JOB_CONTROL_PAUSE));
    std::vector<BYTE> eighth = job2(h, 8);
    EXPECT_NE(reinterpret_cast<JOB_INFO_2W*>(eighth.data())->Status & JOB_STATUS_PAUSED, 0u);
    EXPECT_EQ(reinterpret_cast<JOB_INFO_2W*>(eighth.data())->Size, 6u);
    EXPECT_EQ(spooler::jobData(8), bytes("eighth"));
    ASSERT_TRUE(SetJobW(h, 7, 0, nullptr, JOB_CONTROL_RESUME));
    ASSERT_TRUE(SetJobW(h, 8, 0, nullptr, JOB_CONTROL_RESUME));
    EXPECT_EQ(fileBytes(spooler::portFilePath(u"USB001")), bytes("the seventh jobeighth"));
    // Cancelled: it goes without printing.
    ASSERT_TRUE(SetJobW(h, 9, 0, nullptr, JOB_CONTROL_CANCEL));
    EXPECT_EQ(fileBytes(spooler::portFilePath(u"USB001")), bytes("the seventh jobeighth"));
    EXPECT_TRUE(jobList(h, buf).empty());
    for (DWORD id = 7; id <= 15; ++id) EXPECT_EQ(jobFiles(root.path(), id), 0u) << id;
    unsetenv("K3820_DEBUG");
    ClosePrinter(h);
}

TEST_F(SpoolerJobs, TwoProcessesSpoolToOneQueueWithDistinctJobIds) {
    HANDLE h = addPrinter(u"Torvane K3820");
    ASSERT_TRUE(SetPrinterW(h, 0, nullptr, PRINTER_CONTROL_PAUSE));
    constexpr int kEach = 12;
    pid_t a = spoolFrom("A", kEach), b = spoolFrom("B", kEach);
    int sa = 0, sb = 0;
    waitpid(a, &sa, 0);
    waitpid(b, &sb, 0);
    ASSERT_TRUE(WIFEXITED(sa) && WEXITSTATUS(sa) == 0) << sa;
    ASSERT_TRUE(WIFEXITED(sb) && WEXITSTATUS(sb) == 0) << sb;

    DWORD need = 0, returned = 0;
    EnumJobsW(h, 0, 100, 2, nullptr, 0, &need, &returned);
    std::vector<BYTE> buf(need);
    ASSERT_TRUE(EnumJobsW(h, 0, 100, 2, buf.data(), need, &need, &returned));
    ASSERT_EQ(returned, 2u * kEach);
    auto* jobs = reinterpret_cast<JOB_INFO_2W*>(buf.data());
    std::set<std::string> texts;
    std::set<DWORD> ids;
    for (DWORD i = 0; i < returned; ++i) {
        ids.insert(jobs[i].JobId);
        EXPECT_EQ(jobs[i].TotalPages, 1u);
        EXPECT_EQ(jobs[i].Position, i + 1);
        std::vector<BYTE> data = spooler::jobData(jobs[i].JobId);
        texts.insert(std::string(data.begin(), data.end()));
    }
    EXPECT_EQ(ids.size(), 2u * kEach);
    EXPECT_EQ(texts.size(), 2u * kEach);
    EXPECT_TRUE(texts.count("A:0") && texts.count("B:11"));

    // The queue prints, in job order, once the printer runs again.
    std::vector<BYTE> all;
    for (DWORD i = 0; i < returned; ++i) {
        std::vector<BYTE> d = spooler::jobData(jobs[i].JobId);
        all.insert(all.end(), d.begin(), d.end());
    }
    ASSERT_TRUE(SetPrinterW(h, 0, nullptr, PRINTER_CONTROL_RESUME));
    EXPECT_EQ(fileBytes(spooler::portFilePath(u"USB001")), all);
    EXPECT_TRUE(EnumJobsW(h, 0, 100, 2, nullptr, 0, &need, &returned));
    EXPECT_EQ(returned, 0u);
    ClosePrinter(h);
}

}  // namespace

#include <sys/stat.h>

namespace {

// The disk space a file holds (0 when it is gone).
uint64_t allocatedBytes(const std::string& path) {
    struct stat st{};
    return ::stat(path.c_str(), &st) == 0 ? uint64_t(st.st_blocks) * 512 : 0;
}

// Byte i of a long job: numbered, so that a byte lost, doubled or moved shows.
BYTE longJobByte(uint64_t i) { return BYTE(i * 7 + i / 251 + i / 65537); }

// A long raw job written the way the engine writes it, in pieces of 32 KiB,
// to a port writer that checks every byte it is given against what was
// written. `step(written)` runs after each write and may stop the writer.
class LongJob : public SpoolerJobs {
protected:
    static constexpr uint64_t kTotal = 32ull << 20;
    static constexpr DWORD kWrite = 32 << 10;

    void SetUp() override {
        SpoolerJobs::SetUp();
        printer = addPrinter(u"On USB", u"USB001");
        spooler::setPortWriter(u"USB001", [this](const std::u16string&, const BYTE* d, DWORD n) -> BOOL {
            if (portFailsAt && atPort + n > portFailsAt) {
                SetLastError(ERROR_GEN_FAILURE);
                return FALSE;
            }
            if (ending && duringEnd) std::exchange(duringEnd, nullptr)();
            if (atPort == 0 && n) writtenAtFirstByte = written;
            for (DWORD i = 0; i < n; ++i)
                if (d[i] != longJobByte(atPort + i)) {
                    ++wrongBytes;
                    break;
                }
            atPort += n;
            peakSpool = std::max(peakSpool, allocatedBytes(spooler::spoolFilePath(job)));
            return TRUE;
        });
    }
    void TearDown() override {
        spooler::setPortWriter(u"USB001", nullptr);
        ClosePrinter(printer);
        SpoolerJobs::TearDown();
    }

    // Writes up to `total` bytes; answers false at the first failed write
    // (its error in `error`).
    bool writeJob(uint64_t total, const std::function<void()>& step = nullptr) {
        std::vector<BYTE> piece(kWrite);
        while (written < total) {
            const DWORD n = DWORD(std::min<uint64_t>(kWrite, total - written));
            for (DWORD i = 0; i < n; ++i) piece[i] = longJobByte(written + i);
            DWORD took = 0;
            if (!WritePrinter(printer, piece.data(), n, &took)) {
                error = GetLastError();
                return false;
            }
            written += took;
            peakSpool = std::max(peakSpool, allocatedBytes(spooler::spoolFilePath(job)));
            if (step) step();
        }
        return true;
    }

    HANDLE printer = 0;
    DWORD job = 0;
    bool ending = false;                 // EndDocPrinter has been called
    std::function<void()> duringEnd;     // runs once, at the port, after that
    uint64_t written = 0, atPort = 0, peakSpool = 0;
    uint64_t writtenAtFirstByte = ~0ull;
    uint64_t portFailsAt = 0;  // the port fails the piece that reaches past this byte (0: never)
    int wrongBytes = 0;
    DWORD error = 0;
};

// The port takes a long job while it is still written, and the spool holds
// a bounded part of it: what the port took is dropped from the spool file.
TEST_F(LongJob, ReachesThePortWhileItIsWrittenOnABoundedSpool) {
    job = start(printer);
    ASSERT_NE(job, 0u);
    ASSERT_TRUE(writeJob(kTotal));
    EXPECT_LE(writtenAtFirstByte, 4ull << 20) << "the port's first byte came after " << writtenAtFirstByte
                                              << " of " << kTotal << " bytes written";
    EXPECT_LE(peakSpool, 8ull << 20) << "the spool held " << peakSpool << " bytes of " << kTotal;
    ASSERT_TRUE(EndDocPrinter(printer));
    EXPECT_EQ(atPort, kTotal);
    EXPECT_EQ(wrongBytes, 0);
    EXPECT_FALSE(std::filesystem::exists(spooler::spoolFilePath(job)));
}

// A job resumed from elsewhere while its print sends the rest after the
// document's end is not printed a second time beside that print.
TEST_F(LongJob, AResumeWhileItsRestIsSentDoesNotPrintItTwice) {
    job = start(printer);
    ASSERT_NE(job, 0u);
    HANDLE other = open(u"On USB");
    const uint64_t total = kTotal - (100 << 10);  // the last piece is sent at the end
    ASSERT_TRUE(writeJob(total));
    duringEnd = [&] { std::thread([&] { SetJobW(other, job, 0, nullptr, JOB_CONTROL_RESUME); }).join(); };
    ending = true;
    ASSERT_TRUE(EndDocPrinter(printer));
    EXPECT_FALSE(duringEnd) << "the port took nothing after the document's end";
    EXPECT_EQ(atPort, total);
    EXPECT_EQ(wrongBytes, 0);
    ClosePrinter(other);
}

// A job cancelled while it is written and printed stops both: the writer's
// next write fails, the port takes nothing more, the job leaves the queue.
TEST_F(LongJob, ACancelStopsTheWriterAndThePortAtOnce) {
    job = start(printer);
    ASSERT_NE(job, 0u);
    HANDLE other = open(u"On USB");
    uint64_t atPortWhenCancelled = 0;
    EXPECT_FALSE(writeJob(kTotal, [&] {
        if (written == (8ull << 20)) {
            ASSERT_TRUE(SetJobW(other, job, 0, nullptr, JOB_CONTROL_CANCEL));
            atPortWhenCancelled = atPort;
        }
    }));
    EXPECT_EQ(error, DWORD(ERROR_PRINT_CANCELLED));
    EXPECT_EQ(written, 8ull << 20);
    EXPECT_GT(atPortWhenCancelled, 0u) << "nothing reached the port before the cancel";
    EXPECT_TRUE(EndDocPrinter(printer));
    EXPECT_EQ(atPort, atPortWhenCancelled) << "the port took more after the cancel";
    EXPECT_EQ(wrongBytes, 0);
    EXPECT_FALSE(std::filesystem::exists(spooler::spoolFilePath(job)));
    DWORD need = 0;
    EXPECT_FALSE(GetJobW(other, job, 1, nullptr, 0, &need));
    ClosePrinter(other);
}

// The job's spool file shortened or removed underneath the writer fails the
// job: the port has exactly a part of what was written, the writer is told
// (at its next write, or when it ends the document), and the job is gone,
// never printed as done. Early (a small job the port has not begun) and
// late (a long one it is taking).
TEST_F(LongJob, ASpoolFileShortenedOrRemovedFailsTheJob) {
    struct Case {
        const char* what;
        uint64_t at;  // bytes written when the file is harmed
        bool remove;  // else shortened to half
    } cases[] = {
        {"shortened before the port began", 128 << 10, false},
        {"removed before the port began", 128 << 10, true},
        {"shortened while the port takes it", 8ull << 20, false},
        {"removed while the port takes it", 8ull << 20, true},
        {"shortened after the last write", kTotal, false},
        {"removed after the last write", kTotal, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        written = atPort = 0;
        wrongBytes = 0;
        error = 0;
        job = start(printer);
        ASSERT_NE(job, 0u);
        const std::string spl = spooler::spoolFilePath(job);
        bool harmed = false;
        bool wrote = writeJob(kTotal, [&] {
            if (written == c.at && !harmed) {
                harmed = true;
                if (c.remove) std::filesystem::remove(spl);
                else std::filesystem::resize_file(spl, std::filesystem::file_size(spl) / 2);
            }
        });
        // A small job's harm is found when the document ends at the latest.
        if (wrote) {
            EXPECT_FALSE(EndDocPrinter(printer));
            error = GetLastError();
        } else {
            EXPECT_TRUE(EndDocPrinter(printer));
        }
        EXPECT_EQ(error, DWORD(ERROR_SPOOL_FILE_NOT_FOUND));
        EXPECT_LE(atPort, c.at) << "the port took bytes written after the harm";
        EXPECT_EQ(wrongBytes, 0) << "the port was given bytes that were never written there";
        DWORD need = 0;
        EXPECT_FALSE(GetJobW(printer, job, 1, nullptr, 0, &need)) << "the harmed job stays queued";
        EXPECT_FALSE(std::filesystem::exists(spl));
    }
}

}  // namespace

namespace {

// A printer that keeps printed jobs keeps a job printed while spooled
// whole: nothing the port took is dropped, and the kept job reads back as
// it was written.
TEST_F(LongJob, APrinterThatKeepsPrintedJobsKeepsTheWholeData) {
    HANDLE keeping = addPrinter(u"Keeping", u"USB001", u"WinPrint", u"RAW", PRINTER_ATTRIBUTE_KEEPPRINTEDJOBS);
    ASSERT_NE(keeping, 0u);
    std::swap(printer, keeping);
    job = start(printer);
    ASSERT_NE(job, 0u);
    constexpr uint64_t kKept = 4ull << 20;
    ASSERT_TRUE(writeJob(kKept));
    EXPECT_GT(atPort, 0u) << "the port waited for the document's end";
    ASSERT_TRUE(EndDocPrinter(printer));
    EXPECT_EQ(atPort, kKept);
    EXPECT_EQ(wrongBytes, 0);
    const std::vector<BYTE> data = spooler::jobData(job);
    ASSERT_EQ(data.size(), kKept);
    size_t wrong = 0;
    for (size_t i = 0; i < data.size(); ++i) wrong += data[i] != longJobByte(i);
    EXPECT_EQ(wrong, 0u) << "the kept job lost what the port took";
    EXPECT_GE(allocatedBytes(spooler::spoolFilePath(job)), kKept);
    std::swap(printer, keeping);
    ClosePrinter(keeping);
}

}  // namespace

namespace {

// A port that fails part way: once it took part of the job, the job cannot
// print again, so the writer is told at its next write and the job goes;
// a port that took nothing leaves the job whole, queued as failed.
TEST_F(LongJob, APortThatFailsStopsTheJobAsFarAsItTookIt) {
    struct Case {
        const char* what;
        uint64_t failsAt;
        uint64_t total;
    } cases[] = {{"failing at its first piece", 1, 4ull << 20}, {"failing at its fourth piece", (3ull << 20) + 1, kTotal}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        written = atPort = 0;
        error = 0;
        portFailsAt = c.failsAt;
        job = start(printer);
        ASSERT_NE(job, 0u);
        const bool wrote = writeJob(c.total);
        EXPECT_TRUE(EndDocPrinter(printer));
        EXPECT_EQ(wrongBytes, 0);
        DWORD need = 0;
        std::vector<BYTE> info(4096);
        const bool queued = GetJobW(printer, job, 1, info.data(), DWORD(info.size()), &need);
        if (c.failsAt == 1) {
            EXPECT_TRUE(wrote) << "the writer failed with " << error;
            EXPECT_EQ(atPort, 0u);
            ASSERT_TRUE(queued);
            EXPECT_NE(reinterpret_cast<JOB_INFO_1W*>(info.data())->Status & JOB_STATUS_ERROR, 0u);
            EXPECT_EQ(spooler::jobData(job).size(), c.total) << "the failed job is not kept whole";
            ASSERT_TRUE(SetJobW(printer, job, 0, nullptr, JOB_CONTROL_DELETE));
        } else {
            EXPECT_FALSE(wrote);
            EXPECT_EQ(error, DWORD(ERROR_GEN_FAILURE));
            EXPECT_EQ(atPort, 3ull << 20);
            EXPECT_LE(written, 5ull << 20) << "the writer went on after the port failed";
            EXPECT_FALSE(queued) << "a job its port took part of stays queued";
            EXPECT_FALSE(std::filesystem::exists(spooler::spoolFilePath(job)));
        }
    }
    portFailsAt = 0;
}

}  // namespace
