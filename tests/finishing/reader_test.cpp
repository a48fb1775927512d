/*
 * Tests the reading side of the finishing library. readJobInfo reads the job information record
 * through a ReadPrinter-style reader, loadSpoolCopy builds the page offsets and per-page devmodes
 * from a copy on disk, and SpoolFile clones a job into a temporary file. Broken input must raise a
 * ZarnException whose code the tests compare, so codeOf turns each throw into that code and a
 * normal return into 0. Each stream comes from StreamBuilder and is damaged at known byte offsets
 * to reach each check.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

#include "finishing/jobinfo.h"
#include "finishing/pagemap.h"
#include "finishing/spoolfile.h"
#include "finishing/zarn.h"
#include "platform/base/lasterror.h"
#include "platform/base/machine.h"
#include "tests/finishing/stream_builder.h"
#include "tests/support/testroot.h"

namespace {

// Reads a byte vector the way ReadPrinter reads a job's data.
struct VectorReader {
    const std::vector<uint8_t>& data;
    size_t pos;
    bool fail = false;
    // Copies at most size bytes from pos and returns TRUE with a short count near the end. At the
    // end it returns TRUE with 0. In fail mode it sets ERROR_READ_FAULT and returns FALSE, which
    // is the error readJobInfo must report.
    BOOL operator()(void* buffer, DWORD size, DWORD* read) {
        if (fail) {
            SetLastError(ERROR_READ_FAULT);
            *read = 0;
            return FALSE;
        }
        DWORD n = DWORD(std::min<size_t>(size, data.size() - pos));
        std::memcpy(buffer, data.data() + pos, n);
        pos += n;
        *read = n;
        return TRUE;
    }
};

// The lambda captures r by reference, so the VectorReader must outlive every call made through the
// returned reader.
JobReader readerOf(VectorReader& r) {
    return [&r](void* b, DWORD s, DWORD* n) { return r(b, s, n); };
}

// Only a ZarnException is caught. Any other exception leaves the test.
DWORD codeOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const ZarnException& e) {
        return e.code;
    }
    return 0;
}

// Every call writes the same emulated path, replacing the previous copy.
std::string writeCopy(const std::vector<uint8_t>& bytes) {
    std::string name = "C:\\TEMP\\copy.bin";
    machine::tempDirectory();
    std::ofstream out(*machine::hostPath(name), std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return name;
}

// Page 1 opens with one devmode marked 7. Page 2 opens with three devmodes marked 9. Page 3 has
// none and must inherit from page 2. All three fields are present, with different values on each
// page.
TestJob threePages() {
    TestJob job;
    job.fields = 3;
    job.pages = {TestPage{1, 7, 0x10, 1, 3}, TestPage{3, 9, 0x12, 2, 4}, TestPage{0, 0, 0x20, 3, 1}};
    return job;
}

}  // namespace

// The record size is 24 fixed bytes plus 4 per field: 24 + 3 × 4 = 36. After starting past the
// 4-byte magic, the reader must stop at 4 + 36 = 40. Copies of -1 stay signed, but planCopies
// turns them into 1.
TEST(JobInformation, ReadsFieldsSignedCopiesAndFieldMap) {
    TestJob job = threePages();
    job.copies = -1;
    auto s = StreamBuilder::build(job);
    VectorReader r{s, 4};
    JobInfo info;
    readJobInfo(info, readerOf(r));
    EXPECT_TRUE(info.valid);
    EXPECT_EQ(info.recordSize, 36u);
    EXPECT_EQ(info.copies, -1);
    EXPECT_EQ(info.planCopies(), 1);
    ASSERT_EQ(info.fieldMap.size(), 3u);
    EXPECT_EQ(info.fieldMap[0].offset, 344);
    EXPECT_EQ(info.fieldMap[2].offset, 272);
    EXPECT_TRUE(info.finishingNeeded());  // a field map always needs finishing
    EXPECT_EQ(r.pos, 40u);
}

TEST(JobInformation, BrokenOrForeignStreams) {
    auto s = StreamBuilder::build(threePages());
    {
        // Another record first: no information, finishing not needed.
        std::vector<uint8_t> other = s;
        // Offset 4 is the first record's type. Type 106 is a page record, which readJobInfo treats
        // as no information rather than as an error.
        StreamBuilder::set32(other, 4, 106);
        VectorReader r{other, 4};
        JobInfo info;
        readJobInfo(info, readerOf(r));
        EXPECT_FALSE(info.valid);
        EXPECT_FALSE(info.finishingNeeded());
    }
    struct Case {
        const char* what;
        size_t at;
        uint32_t value;
        size_t cut;
        bool failRead;
        DWORD code;
    } cases[] = {
        {"index first", 4, 14, 0, false, ERROR_NO_DATA},
        {"size below the fixed part", 8, 12, 0, false, ERROR_INVALID_DATA},
        {"field map longer than the record", 8, 28, 0, false, ERROR_INVALID_DATA},
        {"huge size", 8, 0x7FFFFFF0, 0, false, ERROR_INVALID_DATA},
        {"truncated record", 0, 0, 20, false, ERROR_INVALID_DATA},
        {"truncated header", 0, 0, 9, false, ERROR_INVALID_DATA},
        {"failed read", 0, 0, 0, true, ERROR_READ_FAULT},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> bad = s;
        if (c.at) StreamBuilder::set32(bad, c.at, c.value);
        if (c.cut) bad.resize(c.cut);
        VectorReader r{bad, 4};
        r.fail = c.failRead;
        JobInfo info;
        // Clears the last error so that only the failing reader can set ERROR_READ_FAULT.
        SetLastError(0);
        EXPECT_EQ(codeOf([&] { readJobInfo(info, readerOf(r)); }), c.code) << c.what;
    }
}

TEST(PageMap, PagesStartAfterTheirDevmodesAndCarryPerPageValues) {
    TestRoot root;
    std::vector<uint32_t> offsets;
    auto s = StreamBuilder::build(threePages(), &offsets);
    VectorReader r{s, 4};
    JobInfo info;
    readJobInfo(info, readerOf(r));
    PageMaps maps;
    loadSpoolCopy(writeCopy(s), info, maps);
    ASSERT_EQ(info.pageCount, 3u);
    // Page 1 has one devmode record, page 2 three, page 3 none.
    EXPECT_EQ(maps.pages[1].offset, offsets[0] + 356);
    EXPECT_EQ(maps.pages[2].offset, offsets[1] + 3 * 356);
    EXPECT_EQ(maps.pages[3].offset, offsets[2]);
    EXPECT_EQ(maps.pages[1].offset + maps.pages[1].size, offsets[1]);
    for (int p = 1; p <= 3; ++p) {
        uint32_t off = maps.pages[p].offset;
        EXPECT_EQ(StreamBuilder::get32(&s[off]), 106u);
        EXPECT_EQ(StreamBuilder::get32(&s[off + 8]), uint32_t(p));
    }
    // Page 3 inherits page 2's devmode, with its own per-page values.
    EXPECT_EQ(maps.devmodes[2].bytes[0], 9);
    EXPECT_EQ(maps.devmodes[3].bytes[0], 9);
    EXPECT_EQ(StreamBuilder::get32(&maps.devmodes[2].bytes[344]), 0x12u);
    EXPECT_EQ(StreamBuilder::get32(&maps.devmodes[3].bytes[344]), 0x20u);
    EXPECT_EQ(maps.devmodes[2].bytes[271], 2);
    EXPECT_EQ(maps.devmodes[3].bytes[272], 1);
    EXPECT_NE(maps.devmodes[2].crc, maps.devmodes[3].crc);
}

TEST(PageMap, CloneAndFileCopyGiveTheSameMap) {
    TestRoot root;
    auto s = StreamBuilder::build(threePages());
    VectorReader r{s, 4};
    JobInfo info;
    readJobInfo(info, readerOf(r));
    SpoolFile cloned;
    // The clone continues reading from position 40, where readJobInfo stopped, and info.consumed
    // tells it how many bytes were already taken.
    cloned.clone(readerOf(r), info.consumed);
    ASSERT_TRUE(cloned.exists);
    std::ifstream in(*machine::hostPath(cloned.path), std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
    ASSERT_EQ(bytes.size(), s.size());
    // The clone keeps the stream's full length. It fills the 40 bytes already read, the magic and
    // the job record, with 0xFF and copies the rest unchanged, so the offsets in both maps agree.
    EXPECT_TRUE(std::all_of(bytes.begin(), bytes.begin() + 40, [](uint8_t b) { return b == 0xFF; }));
    EXPECT_TRUE(std::equal(bytes.begin() + 40, bytes.end(), s.begin() + 40));
    PageMaps a, b;
    loadSpoolCopy(cloned.path, info, a);
    loadSpoolCopy(writeCopy(s), info, b);
    for (int p = 1; p <= 3; ++p) {
        EXPECT_EQ(a.pages[p].offset, b.pages[p].offset);
        EXPECT_EQ(a.devmodes[p].crc, b.devmodes[p].crc);
    }
    std::string path = cloned.path;
    // close() deletes the temporary file, as the next check requires.
    cloned.close();
    EXPECT_FALSE(std::filesystem::exists(*machine::hostPath(path)));
}

TEST(PageMap, BrokenStreamsAreRefused) {
    TestRoot root;
    auto good = StreamBuilder::build(threePages());
    // The index record with three 10-byte entries is 16 + 30 = 46 bytes, counting its trailing
    // size word, so it starts 46 bytes before the end.
    const size_t indexAt = good.size() - (16 + 3 * 10);
    struct Case {
        const char* what;
        size_t at;
        uint32_t value;
        size_t cut;
        DWORD code;
    } cases[] = {
        {"index size larger than the stream", good.size() - 4, 0x00FFFFFF, 0, ERROR_INVALID_DATA},
        {"index size below its fixed part", good.size() - 4, 8, 0, ERROR_INVALID_DATA},
        {"truncated stream", 0, 0, good.size() - 3, ERROR_INVALID_DATA},
        {"index of the wrong type", indexAt, 13, 0, ERROR_INVALID_DATA},
        {"page count beyond the index", indexAt + 8, 0x000A0050, 0, ERROR_INVALID_DATA},
        {"stride too small for the values", indexAt + 8, 0x00080003, 0, ERROR_INVALID_DATA},
        {"page offsets out of order", indexAt + 12 + 10, 40, 0, ERROR_INVALID_DATA},
        {"page offset inside the index", indexAt + 12 + 20, uint32_t(indexAt + 2), 0, ERROR_INVALID_DATA},
        {"short devmode record", 44, 100, 0, ERROR_INVALID_DATA},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> bad = good;
        if (c.at) StreamBuilder::set32(bad, c.at, c.value);
        if (c.cut) bad.resize(c.cut);
        // The job information comes from the intact stream, so only the written copy is damaged.
        VectorReader r{good, 4};
        JobInfo info;
        readJobInfo(info, readerOf(r));
        PageMaps maps;
        EXPECT_EQ(codeOf([&] { loadSpoolCopy(writeCopy(bad), info, maps); }), c.code) << c.what;
    }
}

// The first page has no earlier devmode to inherit, so loading must fail with ERROR_INVALID_DATA.
// A field that runs past the devmode's end must fail with ERROR_INVALID_ADDRESS instead.
TEST(PageMap, FirstPageWithoutDevmodeAndValuesOutsideTheDevmode) {
    TestRoot root;
    TestJob job = threePages();
    job.pages[0].devmodes = 0;
    auto s = StreamBuilder::build(job);
    VectorReader r{s, 4};
    JobInfo info;
    readJobInfo(info, readerOf(r));
    PageMaps maps;
    EXPECT_EQ(codeOf([&] { loadSpoolCopy(writeCopy(s), info, maps); }), ERROR_INVALID_DATA);

    auto good = StreamBuilder::build(threePages());
    VectorReader r2{good, 4};
    readJobInfo(info, readerOf(r2));
    info.fieldMap[0].offset = 346;  // 4 bytes at 346 run past a 348-byte devmode
    EXPECT_EQ(codeOf([&] { loadSpoolCopy(writeCopy(good), info, maps); }), ERROR_INVALID_ADDRESS);
}
