// Job and page commands byte by byte, the store's lifecycle and rebuild
// rules, and allocation failures.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "driver/formatter/fcintfc.h"
#include "driver/formatter/fcmemory.h"
#include "driver/formatter/fcstore.h"
#include "tests/driver/formatter/harness.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Checks the formatter's job and page entry points against the exact bytes a CaptureDevice records
// and against the engine's allocation counters. Expected streams are built by hand with add, le16
// and controlString and compared whole, or decoded with cmdstream. Each test opens a job with
// FCStartDoc, runs pages through FCStartPage, FCOutputStrip and FCEndPage, and closes with
// FCEndDoc, after which the formatter pool must hold no live blocks. Failures are injected with
// engine::failAllocation and reset with 0 before the following checks, so the store's creation and
// each page rebuild are tried at every failing allocation.
void add(Bytes& b, std::initializer_list<int> v) {
    for (int x : v) b.push_back(uint8_t(x));
}
void le16(Bytes& b, int v) { add(b, {v & 0xFF, (v >> 8) & 0xFF}); }

// Builds the expected 28-byte control string: an 8-byte lead and ten little-endian 16-bit fields,
// so with hF 2 the second field is 600 and the fourth 4800; the caller passes the margins and
// alignment already adjusted.
Bytes controlString(int hF, int bpp, int left, int top, int alignB) {
    Bytes b;
    add(b, {0x1B, 0x2A, 0x81, 0x00, 0x1C, 'Q', 'J', 0x00});
    le16(b, 1);
    le16(b, 300 * hF);
    le16(b, 0);
    le16(b, 2400 * hF);
    le16(b, 3300 * hF);
    le16(b, bpp);
    le16(b, left);
    le16(b, top);
    le16(b, alignB);
    le16(b, 8);
    return b;
}

struct BlankJob {
    const char* name;
    int pmc;
    int numPlanes;
    int mediaCode;
    int paperCode;
    int sheetFeeder;
    int alignB;
    int abort;
};

class BlankPageJob : public ::testing::TestWithParam<BlankJob> {};

// Runs a job of one page with no lines and rebuilds its whole byte stream by the rules the
// formatter is expected to follow, so any change in frame order or in a value shows as a byte
// mismatch.
TEST_P(BlankPageJob, SendsTheFramesOfTheTables) {
    BlankJob c = GetParam();
    JobSettings j;
    j.printModeCode = c.pmc;
    j.numPlanes = c.numPlanes;
    j.mediaCode = c.mediaCode;
    j.paperCode = c.paperCode;
    j.sheetFeeder = c.sheetFeeder;
    j.alignB = c.alignB;
    j.topMargin = 40;
    j.leftMargin = 10;
    CaptureDevice dev;
    DvDataRec rec = makeRecord(j, &dev);
    ASSERT_EQ(FCStartDoc(&rec), 1);
    ASSERT_EQ(FCStartPage(&rec), 1);
    FCEndPage(&rec);
    rec.abortFlag = BYTE(c.abort);
    FCEndDoc(&rec);

    int mode = resolutionModeOf(c.pmc);
    int hF = hFactorOf(mode), vF = mode >= 4 ? 2 : 1;
    int cfg = c.numPlanes;
    if (c.paperCode == 253 && cfg == 1) cfg = 4;
    // The top margin is the record's 40 plus 9, less 20 for any configuration but one: 49 for one
    // plane and 29 for three, each doubled when vF is 2.
    int top = (40 + 9 - (cfg != 1 ? 20 : 0)) * vF;
    // Alignment above 15 falls back to 8, so the mode5 row's 16 goes out as 8 while the aborted
    // row's 3 passes through; the record must end up holding the same value.
    int alignB = c.alignB > 15 ? 8 : c.alignB;
    Bytes want = controlString(hF, 1, 10 + 12 * hF, top, alignB);
    if (mode == 1) add(want, {0x1B, 0x2A, 0x07, 0x76, 0x01});
    add(want, {0x1B, 0x2A, 0x07, 0x73, c.sheetFeeder ? '0' : '1'});
    if (c.paperCode == 254) add(want, {0x1B, 0x2A, 0x07, 0x74, 0x01});
    // Media 0 and 1 on paper other than 253 expect 500 in these two bytes, anything else 900, high
    // byte first.
    int v = (c.mediaCode <= 1 && c.paperCode != 253) ? 500 : 900;
    add(want, {0x1B, 0x2A, 0x6D, 0x00, 0x14, v >> 8, v & 0xFF, 0x02, 0x00, 0x01, 0xF0});
    add(want, {0x1B, 0x2A, 0x07, 0x63});
    add(want, {0x1B, 0x2A, 0x07, 0x65});
    if (c.paperCode == 254) add(want, {0x1B, 0x2A, 0x07, 0x74, 0x00});
    if (mode == 1) add(want, {0x1B, 0x2A, 0x07, 0x76, 0x00});
    // An aborted job ends with the short four-byte command instead of the eight-byte end-of-job
    // sequence.
    if (c.abort)
        add(want, {0x1B, 0x2A, 0x07, 0x65});
    else
        add(want, {0x1B, 0x2A, 0x82, 0x00, 0x00, 0x00, 0x00, 0xAC});
    EXPECT_EQ(dev.bytes, want);
    EXPECT_EQ(rec.store, nullptr);
    EXPECT_EQ(engine::liveBlocks(kFormatterPoolTag), 0u);
    EXPECT_EQ(rec.alignB, alignB);
}

INSTANTIATE_TEST_SUITE_P(
    Frames, BlankPageJob,
    ::testing::Values(BlankJob{"mode1", 0, 1, 0, 255, 1, 8, 0}, BlankJob{"mode2manual", 2, 3, 1, 255, 0, 8, 0},
                      BlankJob{"mode5", 5, 4, 3, 255, 1, 16, 0}, BlankJob{"banner", 2, 1, 0, 254, 1, 8, 0},
                      BlankJob{"envelope", 3, 1, 0, 253, 1, 8, 0}, BlankJob{"aborted", 4, 6, 2, 255, 1, 3, 1},
                      BlankJob{"aborted1", 1, 1, 0, 255, 1, 8, 1}),
    [](const auto& info) { return std::string(info.param.name); });

// A second FCStartDoc while a store exists must first send the running job's eight-byte end, then
// a new control string whose third byte is 0x81; the size check covers those 8 bytes plus the 28
// of the control string.
TEST(FormatterJob, StartDocOnARecordWithAStoreEndsTheOldJobFirst) {
    JobSettings j;
    CaptureDevice dev;
    DvDataRec rec = makeRecord(j, &dev);
    ASSERT_EQ(FCStartDoc(&rec), 1);
    dev.bytes.clear();
    ASSERT_EQ(FCStartDoc(&rec), 1);
    ASSERT_GE(dev.bytes.size(), 8u + 28u);
    Bytes end(dev.bytes.begin(), dev.bytes.begin() + 8);
    EXPECT_EQ(end, (Bytes{0x1B, 0x2A, 0x82, 0x00, 0x00, 0x00, 0x00, 0xAC}));
    EXPECT_EQ(dev.bytes[8 + 2], 0x81);
    FCEndDoc(&rec);
    EXPECT_EQ(engine::liveBlocks(kFormatterPoolTag), 0u);
}

// With no store yet, FCGetResolution returns 0 and zeroes both outputs, and FCGetInkUsage zeroes
// all six counts and accepts a null record.
TEST(FormatterJob, ResolutionAndInkUsageWithAndWithoutAStore) {
    JobSettings j;
    j.printModeCode = 5;
    j.numPlanes = 3;
    CaptureDevice dev;
    DvDataRec rec = makeRecord(j, &dev);
    uint8_t mode = 9;
    int16_t dpi = 9;
    EXPECT_EQ(FCGetResolution(&rec, &mode, &dpi), 0);
    EXPECT_EQ(mode, 0);
    EXPECT_EQ(dpi, 0);
    uint32_t counts[6] = {1, 1, 1, 1, 1, 1};
    FCGetInkUsage(&rec, counts);
    for (uint32_t c : counts) EXPECT_EQ(c, 0u);
    FCGetInkUsage(nullptr, counts);
    ASSERT_EQ(FCStartDoc(&rec), 1);
    EXPECT_EQ(FCGetResolution(&rec, &mode, &dpi), 1);
    EXPECT_EQ(mode, 5);
    EXPECT_EQ(dpi, 2400);
    ASSERT_EQ(FCStartPage(&rec), 1);
    PageImage page = blankPage(j, 40);
    for (int l = 0; l < 40; ++l) page.set(l, 1, 100 + l);
    sendPage(&rec, page);
    FCEndPage(&rec);
    FCGetInkUsage(&rec, counts);
    EXPECT_EQ(counts[0], 0u);
    EXPECT_EQ(counts[1], 40u);
    EXPECT_EQ(counts[2], 0u);
    // A second read returns zero, so reading the counters also clears them.
    FCGetInkUsage(&rec, counts);
    EXPECT_EQ(counts[1], 0u);
    FCEndDoc(&rec);
    FCEndDoc(&rec);  // nothing left to end
    FCEndDoc(nullptr);
}

// 2404 is not a multiple of 16, so FCStartDoc must fail before sending a byte or keeping a block,
// and the following FCStartPage finds no store.
TEST(FormatterJob, WidthNotAMultipleOf16FailsAndSendsNothing) {
    JobSettings j;
    CaptureDevice dev;
    DvDataRec rec = makeRecord(j, &dev);
    rec.widthLimit = 2408 - 4;
    EXPECT_EQ(FCStartDoc(&rec), 0);
    EXPECT_EQ(rec.store, nullptr);
    EXPECT_TRUE(dev.bytes.empty());
    EXPECT_EQ(engine::liveBlocks(kFormatterPoolTag), 0u);
    EXPECT_EQ(FCStartPage(&rec), 0);
}

// Allocations made by a call, counted by running it once.
unsigned long allocationsOf(const std::function<void()>& f) {
    unsigned long before = engine::allocationCount();
    f();
    return engine::allocationCount() - before;
}

// The ASSERT_GT needs this six-plane envelope job to make more than five allocations; each is then
// failed in turn, by a null return and by a fault, and each time no store, byte or pool block may
// remain.
TEST(FormatterJob, EveryFailedAllocationOfStartDocLeavesNothingBehind) {
    JobSettings j;
    j.printModeCode = 2;
    j.numPlanes = 6;
    j.paperCode = 253;
    CaptureDevice dev;
    DvDataRec rec = makeRecord(j, &dev);
    unsigned long n = allocationsOf([&] { ASSERT_EQ(FCStartDoc(&rec), 1); });
    FCEndDoc(&rec);
    ASSERT_GT(n, 5u);
    for (unsigned long k = 1; k <= n; ++k) {
        for (auto how : {engine::AllocFailure::Null, engine::AllocFailure::Fault}) {
            dev.bytes.clear();
            engine::failAllocation(unsigned(k), how);
            EXPECT_EQ(FCStartDoc(&rec), 0) << k;
            engine::failAllocation(0);
            EXPECT_EQ(rec.store, nullptr);
            EXPECT_TRUE(dev.bytes.empty());
            EXPECT_EQ(engine::liveBlocks(kFormatterPoolTag), 0u) << k;
            // Without a store the other entry points do nothing.
            EXPECT_EQ(FCStartPage(&rec), 0);
            FCOutputStrip(&rec, nullptr, 0, 0, 0);
            FCEndPage(&rec);
            EXPECT_TRUE(dev.bytes.empty());
        }
    }
}

// A page start reuses the store's buffers unless print mode, configuration, bits per pixel or line
// width differ from the last build; media code and page class alone allocate nothing.
TEST(FormatterJob, PagesRebuildOnlyWhenTheirSizingChanges) {
    JobSettings j;
    j.printModeCode = 2;
    j.numPlanes = 4;
    CaptureDevice dev;
    DvDataRec rec = makeRecord(j, &dev);
    ASSERT_EQ(FCStartDoc(&rec), 1);
    auto page = [&] {
        EXPECT_EQ(FCStartPage(&rec), 1);
        FCEndPage(&rec);
    };
    EXPECT_EQ(allocationsOf(page), 0u);  // same settings as the job
    rec.mediaCode = 3;
    rec.pageClass = 2;
    EXPECT_EQ(allocationsOf(page), 0u);  // paper and content need no new buffers
    struct Change {
        const char* what;
        std::function<void()> apply;
    } changes[] = {
        {"print mode", [&] { rec.printModeCode = 5; }},
        {"configuration", [&] { rec.numPlanes = 3; }},
        {"bits per pixel", [&] { rec.bitsPerPixel = 2; }},
        {"line width", [&] { rec.widthLimit = 2400 - 16; }},
    };
    for (auto& c : changes) {
        c.apply();
        EXPECT_GT(allocationsOf(page), 0u) << c.what;
        EXPECT_EQ(allocationsOf(page), 0u) << c.what;
    }
    // A failed rebuild leaves the store without buffers; the next page
    // start builds them again.
    rec.printModeCode = 3;
    // Failing the third allocation of the rebuild makes FCStartPage return 0, and strips and
    // FCEndPage on that page must send nothing; the page after it allocates again with unchanged
    // settings.
    engine::failAllocation(3);
    EXPECT_EQ(FCStartPage(&rec), 0);
    engine::failAllocation(0);
    size_t sent = dev.bytes.size();
    FCOutputStrip(&rec, nullptr, 0, 0, 0);
    FCEndPage(&rec);
    EXPECT_EQ(dev.bytes.size(), sent);
    EXPECT_GT(allocationsOf(page), 0u);
    FCEndDoc(&rec);
    EXPECT_EQ(engine::liveBlocks(kFormatterPoolTag), 0u);
}

}  // namespace

namespace {

// The print mode code switches between 0 and 2 after the job starts: beginning with 0 the decoder
// must see one start mark, beginning with 2 none, and in both cases as many end marks and one end
// of job.
TEST(FormatterJob, JobMarksComeInPairsWhenTheModeChangesBetweenPages) {
    for (int startPmc : {0, 2}) {
        JobSettings j;
        j.printModeCode = startPmc;
        CaptureDevice dev;
        DvDataRec rec = makeRecord(j, &dev);
        ASSERT_EQ(FCStartDoc(&rec), 1);
        rec.printModeCode = BYTE(startPmc == 0 ? 2 : 0);
        ASSERT_EQ(FCStartPage(&rec), 1);
        FCEndPage(&rec);
        FCEndDoc(&rec);
        cmdstream::Stream s = cmdstream::decode(dev.bytes);
        ASSERT_TRUE(s.ok) << s.error;
        EXPECT_EQ(s.startMarks, startPmc == 0 ? 1 : 0);
        EXPECT_EQ(s.endMarks, s.startMarks);
        EXPECT_EQ(s.endOfJob, 1);
    }
}

}  // namespace

namespace {

// Pending lines against the 16-bit move values sent: code 2 doubles the lines (500 gives 1000),
// code 4 keeps them. A move neither first nor long goes out as is (211 gives 422); a first or long
// one is cut to a multiple of four (211 first gives 420, 213 gives 424, not 426). Zero sends
// nothing, and 35000 lines, 70000 units, splits into 65532, the largest multiple of four in 16
// bits, and 4468.
TEST(VerticalMove, CutToMultiplesOfFourWhenFirstOrLongAndSplitWhenTooLong) {
    struct Case {
        int pmc;
        int lines;
        bool first;
        std::vector<int> sent;
    } cases[] = {
        {2, 500, false, {1000}}, {2, 213, false, {424}}, {2, 211, false, {422}}, {2, 211, true, {420}},
        {4, 425, false, {424}},  {4, 7, true, {4}},      {2, 0, true, {}},       {2, 35000, false, {65532, 4468}},
    };
    for (const Case& c : cases) {
        JobSettings j;
        j.printModeCode = c.pmc;
        CaptureDevice dev;
        DvDataRec rec = makeRecord(j, &dev);
        ASSERT_EQ(FCStartDoc(&rec), 1);
        dev.bytes.clear();
        FormatterStore* st = fcStore(&rec);
        st->pendingMove = c.lines;
        st->pageStartMove = c.first;
        LineFeed(&rec);
        EXPECT_EQ(st->pendingMove, 0);
        Bytes want;
        for (int u : c.sent) add(want, {0x1B, 0x2A, 0x03, u >> 8, u & 0xFF});
        EXPECT_EQ(dev.bytes, want) << c.lines;
        FCEndDoc(&rec);
    }
}

}  // namespace

namespace {

// Alternating the print mode between 2 and 5 makes every round a rebuild, so each of its n
// allocations can be failed in turn; afterwards only the store block may stay live, and a strip
// plus FCEndPage must send nothing.
TEST(FormatterJob, EveryFailedAllocationOfARebuildKeepsOnlyTheStore) {
    JobSettings j;
    j.printModeCode = 2;
    j.numPlanes = 4;
    CaptureDevice dev;
    DvDataRec rec = makeRecord(j, &dev);
    ASSERT_EQ(FCStartDoc(&rec), 1);
    rec.printModeCode = 5;
    unsigned long n = allocationsOf([&] { ASSERT_EQ(FCStartPage(&rec), 1); });
    FCEndPage(&rec);
    ASSERT_GT(n, 3u);
    for (unsigned long k = 1; k <= n; ++k) {
        rec.printModeCode = BYTE(k % 2 ? 2 : 5);  // every round changes the sizing
        ASSERT_EQ(FCStartPage(&rec), 1);
        FCEndPage(&rec);
        rec.printModeCode = BYTE(k % 2 ? 5 : 2);
        engine::failAllocation(unsigned(k));
        EXPECT_EQ(FCStartPage(&rec), 0) << k;
        engine::failAllocation(0);
        EXPECT_EQ(engine::liveBlocks(kFormatterPoolTag), 1u) << k;  // the store alone
        size_t sent = dev.bytes.size();
        PageImage p = blankPage(j, 1);
        FCOutputStrip(&rec, p.row(0, 0), 0, 0, 1);
        FCEndPage(&rec);
        EXPECT_EQ(dev.bytes.size(), sent) << k;
    }
    FCEndDoc(&rec);
    EXPECT_EQ(engine::liveBlocks(kFormatterPoolTag), 0u);
}

}  // namespace
