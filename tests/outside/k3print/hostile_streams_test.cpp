// Spool streams are written by any user's application: hostile ones,
// spooled as QEMF jobs to "Torvane K3820", must fail their job cleanly
// (kept in the queue with an error status, or gone when cancelled), within
// bounded memory, and leave the printing road as it was: a canary document
// printed afterwards reaches the port byte for byte as on its first run.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>

#include "formats/devmode.h"
#include "outside/k3print/k3print.h"
#include "platform/base/lasterror.h"
#include "platform/base/module.h"
#include "platform/base/wstr.h"
#include "platform/gdi/gdi.h"
#include "platform/registry/registry.h"
#include "platform/spooler/spooler.h"
#include "tests/support/processor_machine.h"
#include "tests/support/testroot.h"
#include "tools/cmdstream/cmdstream_decoder.h"
#include "tools/printlink/printlink.h"

namespace {

constexpr const char16_t* kPrinter = u"Torvane K3820";

using Bytes = std::vector<uint8_t>;

uint32_t get32(const Bytes& s, size_t at) {
    return uint32_t(s[at]) | uint32_t(s[at + 1]) << 8 | uint32_t(s[at + 2]) << 16 | uint32_t(s[at + 3]) << 24;
}
void set16(Bytes& s, size_t at, uint16_t v) {
    s[at] = uint8_t(v);
    s[at + 1] = uint8_t(v >> 8);
}
void put32(Bytes& s, uint32_t v) {
    for (int i = 0; i < 4; ++i) s.push_back(uint8_t(v >> (8 * i)));
}

// The offset of the page index: the stream's last 4 bytes give its size.
size_t indexAt(const Bytes& s) { return s.size() - get32(s, s.size() - 4); }

// Adds records at the end of the last page (just before the page index).
void appendToLastPage(Bytes& s, const Bytes& records) {
    s.insert(s.begin() + std::ptrdiff_t(indexAt(s)), records.begin(), records.end());
}

Bytes fixture(const std::string& name) {
    std::ifstream in(sourcePath("tests/outside/k3print/streams/" + name), std::ios::binary);
    EXPECT_TRUE(in) << name;
    return Bytes((std::istreambuf_iterator<char>(in)), {});
}

// Adds records at the end of page `page` (from 0), moving the index entries
// of the pages after it.
void appendToPage(Bytes& s, size_t page, const Bytes& records) {
    const size_t index = indexAt(s);
    const size_t count = s[index + 8] | s[index + 9] << 8, stride = s[index + 10] | s[index + 11] << 8;
    if (page + 1 >= count) return appendToLastPage(s, records);
    s.insert(s.begin() + std::ptrdiff_t(get32(s, index + 12 + (page + 1) * stride)), records.begin(), records.end());
    for (size_t i = page + 1; i < count; ++i) {
        const size_t entry = index + records.size() + 12 + i * stride;
        const uint32_t moved = get32(s, entry) + uint32_t(records.size());
        for (int b = 0; b < 4; ++b) s[entry + b] = uint8_t(moved >> (8 * b));
    }
}

// The offset of the first page's settings record body.
size_t firstDevmode(const Bytes& s) {
    size_t page = get32(s, indexAt(s) + 12);
    EXPECT_EQ(get32(s, page), 105u);
    return page + 8;
}

// A compressed stretched-bitmap record: a 24-bit bitmap of width x height
// whose row code is `code`.
Bytes codedBitmap(int32_t width, int32_t height, const Bytes& code) {
    Bytes r;
    put32(r, 81 | 0x80000000u);
    put32(r, 0);  // size, set below
    for (int i = 0; i < 4; ++i) put32(r, 0);  // bounds
    for (uint32_t v : {100u, 100u, 0u, 0u, uint32_t(width), uint32_t(height)}) put32(r, v);  // dest x y, src x y cx cy
    const uint32_t bmiAt = 84, bmiSize = 44, bitsAt = bmiAt + bmiSize;
    for (uint32_t v : {bmiAt, bmiSize, bitsAt, uint32_t(code.size()), 0u, 0u, 0xCCu}) put32(r, v);
    put32(r, 50);  // dest cx, cy
    put32(r, 50);
    put32(r, 40);  // BITMAPINFOHEADER
    put32(r, uint32_t(width));
    put32(r, uint32_t(height));
    r.push_back(1), r.push_back(0), r.push_back(24), r.push_back(0);
    for (int i = 0; i < 7; ++i) put32(r, 0);
    r.insert(r.end(), code.begin(), code.end());
    while (r.size() % 4) r.push_back(0);
    for (int i = 0; i < 4; ++i) r[4 + i] = uint8_t(r.size() >> (8 * i));
    return r;
}

long peakMemoryKb() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

class HostileStreams : public ::testing::Test {
protected:
    void SetUp() override {
        processor_ = k3printtest::setUpProcessorMachine();
        ASSERT_NE(processor_, 0u);
        hooks_.pagePrinted = [this](const k3print::PagePrint&) {
            ++printed_;
            if (onPrinted_) onPrinted_();
            return DWORD(0);
        };
        k3printtest::setProcessorHooks(processor_, &hooks_);
        PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
        ASSERT_TRUE(OpenPrinterW(kPrinter, &printer_, &all));
    }
    void TearDown() override {
        ClosePrinter(printer_);
        k3printtest::setProcessorHooks(processor_, nullptr);
        FreeLibrary(processor_);
        printlink::disconnect();
        registry::closeConnection();
    }

    // The canary: pages with a black and a coloured bar, printed by an
    // application; answers the bytes that reached the port.
    Bytes printCanary(int pages = 1) {
        clearPort();
        std::vector<uint8_t> dm = printlink::printerDevmode(kPrinter);
        auto* d = reinterpret_cast<DriverDevmode*>(dm.data());
        d->dm.dmPrintQuality = 300;
        HDC dc = CreateDCW(nullptr, kPrinter, nullptr, reinterpret_cast<const DEVMODEW*>(dm.data()));
        EXPECT_NE(dc, 0u) << GetLastError();
        if (!dc) return {};
        DOCINFOW di{sizeof di, u"canary", nullptr, nullptr, 0};
        EXPECT_GT(StartDocW(dc, &di), 0);
        HBRUSH black = CreateSolidBrush(RGB(0, 0, 0)), red = CreateSolidBrush(RGB(200, 0, 0));
        for (int page = 0; page < pages; ++page) {
            EXPECT_GT(StartPage(dc), 0);
            RECT bar{100, 100, 900, 160}, colour{100, 200, 900, 260};
            FillRect(dc, &bar, black);
            FillRect(dc, &colour, red);
            EXPECT_GT(EndPage(dc), 0);
        }
        EXPECT_GT(EndDoc(dc), 0);
        DeleteObject(black);
        DeleteObject(red);
        DeleteDC(dc);
        return portBytes();
    }
    // The canary's spool stream, held in the paused queue and taken out.
    Bytes canaryStream(int pages = 1) {
        EXPECT_TRUE(SetPrinterW(printer_, 0, nullptr, PRINTER_CONTROL_PAUSE));
        printCanary(pages);
        Bytes stream;
        DWORD held = 0;
        for (DWORD id = 1; id < 64; ++id) {
            Bytes data = spooler::jobData(id);
            if (!data.empty()) held = id, stream = data;
        }
        EXPECT_TRUE(SetJobW(printer_, held, 0, nullptr, JOB_CONTROL_DELETE));
        EXPECT_TRUE(SetPrinterW(printer_, 0, nullptr, PRINTER_CONTROL_RESUME));
        EXPECT_EQ(std::string(stream.begin(), stream.begin() + 4), "QEMF");
        return stream;
    }
    // Spools the stream as a QEMF job, which prints at once; answers its id.
    DWORD spool(const Bytes& stream) {
        std::u16string doc = u"hostile", type = u"QEMF";
        DOC_INFO_1W di{doc.data(), nullptr, type.data()};
        DWORD id = StartDocPrinterW(printer_, 1, reinterpret_cast<BYTE*>(&di));
        DWORD written = 0;
        EXPECT_TRUE(WritePrinter(printer_, stream.data(), DWORD(stream.size()), &written));
        EXPECT_TRUE(EndDocPrinter(printer_));
        return id;
    }
    // The job's status in the queue; nullopt when it is no longer there.
    std::optional<DWORD> jobStatus(DWORD id) {
        std::vector<BYTE> buffer(sizeof(JOB_INFO_1W) + 4096);
        DWORD needed = 0;
        if (!GetJobW(printer_, id, 1, buffer.data(), DWORD(buffer.size()), &needed)) return std::nullopt;
        return reinterpret_cast<const JOB_INFO_1W*>(buffer.data())->Status;
    }
    // Cancels the QEMF job being played, as a user does in the queue.
    void cancelPlayingJob() {
        for (DWORD id = 1; id < 64; ++id)
            if (auto st = jobStatus(id); st && (*st & JOB_STATUS_PRINTING))
                SetJobW(printer_, id, 0, nullptr, JOB_CONTROL_CANCEL);
    }
    void clearPort() { std::filesystem::remove(spooler::portFilePath(u"USB001")); }
    Bytes portBytes() {
        std::ifstream in(spooler::portFilePath(u"USB001"), std::ios::binary);
        return Bytes((std::istreambuf_iterator<char>(in)), {});
    }

    TestRoot root_;
    HMODULE processor_ = 0;
    HANDLE printer_ = 0;
    k3print::Hooks hooks_;
    int printed_ = 0;
    std::function<void()> onPrinted_;
};

}  // namespace

TEST_F(HostileStreams, EachFailsItsJobWithinBoundsAndTheRoadPrintsAsBefore) {
    const Bytes canary = printCanary();
    ASSERT_GT(canary.size(), 1000u);
    const Bytes base = canaryStream();
    ASSERT_GT(base.size(), 400u);

    struct Case {
        const char* name;
        std::function<void(Bytes&)> make;
    } cases[] = {
        {"a coded bitmap of 65,536 x 65,536 in 4 code bytes",
         [](Bytes& s) { appendToLastPage(s, codedBitmap(65536, 65536, {0x80, 0x01, 0x80, 0x01})); }},
        {"a coded bitmap whose white runs would make 700 MB",
         [](Bytes& s) {
             Bytes code;
             for (int i = 0; i < 19000; ++i) code.insert(code.end(), {0xBF, 0xFF});
             appendToLastPage(s, codedBitmap(65536, 3800, code));
         }},
        {"a drawing record of size 0", [](Bytes& s) { appendToLastPage(s, {18, 0, 0, 0, 0, 0, 0, 0}); }},
        {"a drawing record one byte past the page",
         [](Bytes& s) { appendToLastPage(s, {18, 0, 0, 0, 13, 0, 0, 0, 1, 0, 0, 0}); }},
        {"a settings record whose sizes reach past it",
         [](Bytes& s) {
             size_t dm = firstDevmode(s);
             set16(s, dm + offsetof(DEVMODEW, dmSize), 0xFFFF);
             set16(s, dm + offsetof(DEVMODEW, dmDriverExtra), 0xFFFF);
         }},
        // Streams whose page index does not hold together, played straight
        // (no job information) or through the finishing library (a field map).
        {"an index whose size field differs, without job information",
         [](Bytes& s) { s = fixture("index-size-differs-no-job-information.qemf"); }},
        {"an index whose size field differs, with a field map",
         [](Bytes& s) { s = fixture("index-size-differs-field-map-1.qemf"); }},
    };
    const long before = peakMemoryKb();
    for (const auto& c : cases) {
        Bytes s = base;
        c.make(s);
        clearPort();
        printed_ = 0;
        DWORD id = spool(s);
        auto status = jobStatus(id);
        ASSERT_TRUE(status.has_value()) << c.name << ": the job left the queue as if printed";
        EXPECT_TRUE(*status & JOB_STATUS_ERROR) << c.name;
        EXPECT_FALSE(*status & JOB_STATUS_PRINTED) << c.name;
        EXPECT_EQ(printed_, 0) << c.name;
        EXPECT_EQ(portBytes().size(), 0u) << c.name << ": a failed job fed a sheet";
        EXPECT_TRUE(SetJobW(printer_, id, 0, nullptr, JOB_CONTROL_DELETE));
    }

    // 32,767 copies: the plan holds 99, and cancelling the job stops it.
    {
        Bytes s = base;
        set16(s, 4 + 12, 32767);
        onPrinted_ = [&] {
            if (printed_ == 2) cancelPlayingJob();
        };
        DWORD id = spool(s);
        onPrinted_ = nullptr;
        EXPECT_FALSE(jobStatus(id).has_value());
        EXPECT_EQ(printed_, 2);
    }
    // No hostile job made the process grow by anything like what it asked for.
    EXPECT_LT(peakMemoryKb() - before, 300 * 1024);

    EXPECT_EQ(printCanary(), canary);
}

// A cancel is honoured until the job's last page has played: the port
// takes nothing more, whether the job plays straight or through the
// finishing library's plan. These pages are shorter than a port piece, so
// none of them had reached it.
TEST_F(HostileStreams, ACancelUpToTheLastPageSendsNoSheet) {
    const Bytes base = canaryStream(2);
    struct Case {
        const char* what;
        short copies;
        int cancelAt;  // the page print after which the job is cancelled
        int prints;    // the page prints of the whole job
    } cases[] = {
        {"played straight, cancelled after the first page", 1, 1, 2},
        {"played straight, cancelled during the last page", 1, 2, 2},
        {"two copies planned, cancelled after the first print", 2, 1, 4},
        {"two copies planned, cancelled during the last print", 2, 4, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes s = base;
        set16(s, 4 + 12, uint16_t(c.copies));
        clearPort();
        printed_ = 0;
        onPrinted_ = [&] {
            if (printed_ == c.cancelAt) cancelPlayingJob();
        };
        const DWORD id = spool(s);
        onPrinted_ = nullptr;
        EXPECT_EQ(printed_, c.cancelAt);
        EXPECT_FALSE(jobStatus(id).has_value()) << "a cancelled job leaves the queue";
        EXPECT_EQ(portBytes().size(), 0u) << "a cancelled job fed a sheet";
    }
    // Not cancelled, the same job prints every page.
    clearPort();
    printed_ = 0;
    spool(base);
    EXPECT_EQ(printed_, 2);
    EXPECT_EQ(cmdstream::decode(portBytes()).sheets.size(), 2u);
}

// A manual duplex job whose first side fails prints nothing and does not
// ask the user to turn the paper over; the same job unharmed does both.
TEST_F(HostileStreams, AFailedFirstSideAsksForNoTurnOver) {
    Bytes good = canaryStream(2);
    set16(good, 4 + 18, 2);  // manual duplex
    Bytes bad = good;
    appendToPage(bad, 0, {18, 0, 0, 0, 0, 0, 0, 0});  // a drawing record of size 0
    int pauses = 0;
    hooks_.pause = [&] { ++pauses; };
    clearPort();
    const DWORD id = spool(bad);
    auto status = jobStatus(id);
    ASSERT_TRUE(status.has_value());
    EXPECT_TRUE(*status & JOB_STATUS_ERROR);
    EXPECT_EQ(printed_, 0);
    EXPECT_EQ(pauses, 0);
    EXPECT_EQ(portBytes().size(), 0u);
    EXPECT_TRUE(SetJobW(printer_, id, 0, nullptr, JOB_CONTROL_DELETE));

    spool(good);
    EXPECT_EQ(printed_, 2);
    EXPECT_EQ(pauses, 1);
    EXPECT_EQ(cmdstream::decode(portBytes()).sheets.size(), 2u);
    hooks_.pause = nullptr;
}
