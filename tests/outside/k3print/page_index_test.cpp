// The print processor and the finishing library split a QEMF stream into
// its pages with one reader: whatever the stream, each takes what the
// other takes and finds the same pages with the same settings. The
// streams kept under streams/ were taken by the print processor and
// refused by the finishing library when each had its own reader.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "finishing/jobinfo.h"
#include "finishing/pagemap.h"
#include "finishing/zarn.h"
#include "outside/k3print/stream_pages.h"
#include "platform/base/machine.h"
#include "tests/finishing/stream_builder.h"
#include "tests/support/testroot.h"

namespace {

using Bytes = std::vector<uint8_t>;

// What a reader makes of a stream: whether it takes it, and each page's
// place and, for the pages that bring settings, those settings' first bytes.
struct Reading {
    bool taken = false;
    std::vector<uint32_t> places;  // offset and size of each page
    std::vector<Bytes> settings;
    bool operator==(const Reading&) const = default;
};

constexpr size_t kCompared = 64;  // the settings bytes the job's per-page values never reach

Reading byProcessor(const Bytes& s) {
    Reading r;
    std::vector<StreamPage> pages;
    r.taken = splitStreamPages(s, pages);
    for (const StreamPage& p : pages) {
        r.places.insert(r.places.end(), {p.offset, p.size});
        if (p.devmode) r.settings.emplace_back(p.devmode, p.devmode + kCompared);
    }
    return r;
}

Reading byFinishing(const Bytes& s) {
    Reading r;
    const std::string copy = "C:\\TEMP\\copy.qemf";
    machine::tempDirectory();
    std::ofstream(*machine::hostPath(copy), std::ios::binary)
        .write(reinterpret_cast<const char*>(s.data()), std::streamsize(s.size()));
    JobInfo info;
    PageMaps maps;
    size_t at = 4;  // the processor has read the magic
    const JobReader read = [&](void* out, DWORD size, DWORD* got) {
        *got = DWORD(std::min<size_t>(size, at < s.size() ? s.size() - at : 0));
        std::memcpy(out, s.data() + at, *got);
        at += *got;
        return TRUE;
    };
    try {
        readJobInfo(info, read);
        loadSpoolCopy(copy, info, maps);
    } catch (const ZarnException&) {
        return r;
    }
    r.taken = true;
    const PageDevmode* last = nullptr;
    for (const auto& [number, span] : maps.pages) {
        r.places.insert(r.places.end(), {span.offset, span.size});
        // A page brings settings when they differ from the previous page's.
        const PageDevmode& dm = maps.devmodes.at(number);
        if (!last || !std::equal(dm.bytes.begin(), dm.bytes.begin() + kCompared, last->bytes.begin()))
            r.settings.emplace_back(dm.bytes.begin(), dm.bytes.begin() + kCompared);
        last = &dm;
    }
    return r;
}

Bytes fixture(const std::string& name) {
    std::ifstream in(sourcePath("tests/outside/k3print/streams/" + name), std::ios::binary);
    EXPECT_TRUE(in) << name;
    return Bytes((std::istreambuf_iterator<char>(in)), {});
}

// Three pages: page 1 with one settings record, page 2 with three, page 3
// keeping page 2's; marks tell the settings apart.
Bytes threePages() {
    TestJob job;
    job.fields = 3;
    job.pages = {TestPage{1, 7, 0x10, 1, 3}, TestPage{3, 9, 0x12, 2, 4}, TestPage{0, 0, 0x20, 3, 1}};
    return StreamBuilder::build(job);
}

size_t indexAt(const Bytes& s) { return s.size() - StreamBuilder::get32(&s[s.size() - 4]); }

}  // namespace

TEST(PageIndex, ThePrintProcessorAndTheFinishingLibraryTakeTheSameStreams) {
    TestRoot root;
    struct Case {
        const char* what;
        Bytes stream;
        bool taken;
    };
    std::vector<Case> cases = {
        {"an index whose size field differs from its trailing size, without job information",
         fixture("index-size-differs-no-job-information.qemf"), false},
        {"an index whose size field differs, with a field map (1)", fixture("index-size-differs-field-map-1.qemf"),
         false},
        {"an index whose size field differs, with a field map (2)", fixture("index-size-differs-field-map-2.qemf"),
         false},
        {"three pages as the driver writes them", threePages(), true},
    };
    {
        // The second page's entry right behind the first page's settings
        // record: the first page holds nothing but its settings.
        Bytes s = threePages();
        const size_t entries = indexAt(s) + 12;
        StreamBuilder::set32(s, entries + 10, StreamBuilder::get32(&s[entries]) + 356);
        cases.push_back({"a page of nothing but settings", s, false});
    }
    {
        Bytes s = threePages();
        StreamBuilder::set32(s, indexAt(s) + 4, StreamBuilder::get32(&s[indexAt(s) + 4]) + 1);
        cases.push_back({"an index one byte longer by its size field", s, false});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Reading processor = byProcessor(c.stream), finishing = byFinishing(c.stream);
        EXPECT_EQ(processor.taken, c.taken);
        EXPECT_EQ(finishing.taken, c.taken);
        EXPECT_TRUE(processor == finishing);
        if (c.taken) {
            EXPECT_EQ(processor.places.size(), 6u);
            EXPECT_EQ(processor.settings.size(), 2u);
        }
    }
}
