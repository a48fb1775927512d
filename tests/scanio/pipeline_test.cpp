// Pipeline stages on small pictures: a source stage hands known lines to
// the stage under test and the output stage collects what it makes.
#include <gtest/gtest.h>

#include <cstring>

#include "scanio/pipeline.h"
#include "scanio/records.h"
#include "scanio/state.h"

using namespace scanio;

namespace {

// Plays the device-read stage. init gives its format as both input and output and writes it into
// the record. pull copies count lines in order and fails with SE_TOO_MANY_LINES once the data
// would run out.
class Source : public ScanStage {
public:
    Source(LineFormat f, std::vector<BYTE> data) : ScanStage(STAGE_DEVICE_READ), f_(f), data_(std::move(data)) {}
    DWORD init(LineRecord& r) override {
        in_ = out_ = f_;
        putFormat(r, f_);
        return 0;
    }
    DWORD pull(BYTE* out, size_t count) override {
        size_t n = count * f_.bytesPerLine;
        if (at_ + n > data_.size()) return stageFailed(code(), SE_TOO_MANY_LINES);
        std::memcpy(out, data_.data() + at_, n);
        at_ += n;
        return 0;
    }

private:
    LineFormat f_;
    std::vector<BYTE> data_;
    size_t at_ = 0;
};

LineFormat gray(WORD x, WORD y, DWORD pixels, DWORD lines) {
    LineFormat f;
    f.type = TYPE_GRAY;
    f.bits = 8;
    f.x = x;
    f.y = y;
    f.lines = lines;
    // At 8 bits, bytes per line equal pixels.
    f.bytesPerLine = pixels;
    return f;
}

// Runs source -> stage -> output for a requested format; answers the output lines.
std::vector<BYTE> run(std::unique_ptr<ScanStage> stage, LineFormat in, std::vector<BYTE> data, LineFormat want,
                      LineRecord r = {}, DWORD* error = nullptr) {
    r.type = want.type;
    r.bits = want.bits;
    r.x = want.x;
    r.y = want.y;
    r.lines = want.lines;
    r.bytesPerLine = want.bytesPerLine;
    // deviceX2 takes the source's x resolution, the value the stages see as the device's.
    r.deviceX2 = in.x;
    std::vector<std::unique_ptr<ScanStage>> stages;
    stages.push_back(std::make_unique<Source>(in, std::move(data)));
    stages.push_back(std::move(stage));
    stages.push_back(makeOutput());
    Pipeline p;
    p.buildFrom(std::move(stages));
    WORD failed = 0;
    // Cleared so that a failure's code, read below, comes from this run.
    state().status.error = 0;
    DWORD e = p.begin(r, &failed);
    std::vector<BYTE> out(want.lines * want.bytesPerLine);
    if (!e) e = p.read(out.data(), want.lines, &failed);
    // An error is reported only on failure, and the vector comes back empty in that case.
    if (error) *error = e ? state().status.error : 0;
    // end runs after failures too.
    p.end();
    return e ? std::vector<BYTE>{} : out;
}

std::vector<BYTE> repeat(const std::vector<BYTE>& line, int times) {
    std::vector<BYTE> out;
    for (int i = 0; i < times; ++i) out.insert(out.end(), line.begin(), line.end());
    return out;
}

TEST(Scale, EnlargingInterpolatesWithWeightsFromHalfTheInputResolution) {
    auto out = run(makeScale(), gray(300, 300, 4, 2), repeat({0, 40, 80, 120}, 2), gray(600, 600, 8, 4));
    // Each output sits a quarter of an input step from a sample: 10 = (3*0 + 40)/4 and 30 = (0 +
    // 3*40)/4. The last two outputs hold the edge value 120.
    EXPECT_EQ(out, repeat({10, 30, 50, 70, 90, 110, 120, 120}, 4));
}

TEST(Scale, ReducingIsABoxFilterOnExactOverlaps) {
    // 3:2 across, equal down: the middle sample splits its units between both outputs.
    auto out = run(makeScale(), gray(300, 300, 3, 2), repeat({30, 60, 90}, 2), gray(200, 300, 2, 2));
    // (30 + 60/2)/1.5 = 40 and (60/2 + 90)/1.5 = 80.
    EXPECT_EQ(out, repeat({40, 80}, 2));
    // 2:1 both ways averages each 2 x 2 block.
    out = run(makeScale(), gray(600, 600, 4, 2), {10, 20, 30, 41, 30, 40, 50, 60}, gray(300, 300, 2, 1));
    // (10+20+30+40)/4 = 25 and (30+41+50+60)/4 = 45.25, kept as 45.
    EXPECT_EQ(out, (std::vector<BYTE>{25, 45}));
}

TEST(Scale, EqualDownWithTheWidthGrowingGivesTheMeanOfNeighbouringLines) {
    auto out = run(makeScale(), gray(300, 300, 1, 3), {0, 100, 200}, gray(600, 300, 2, 3));
    EXPECT_EQ(out, (std::vector<BYTE>{50, 50, 150, 150, 200, 200}));
}

TEST(Scale, GrayForLineArtIsThresholdedMostSignificantBitFirst) {
    LineRecord r;
    r.threshold = 127;
    LineFormat want = gray(300, 300, 1, 1);
    want.type = TYPE_LINEART;
    want.bits = 1;
    auto out = run(makeScale(), gray(600, 300, 16, 1), {0, 0, 255, 255, 0, 0, 255, 255, 127, 127, 128, 128, 255, 255, 0, 0},
                   want, r);
    // Halving the width leaves 0,255,0,255,127,128,255,0. Only values above the threshold of 127
    // set a bit, so 127 gives 0 and 128 gives 1.
    EXPECT_EQ(out, (std::vector<BYTE>{0x56}));  // 0 1 0 1 0 1 1 0
}

TEST(Scale, InitialisedTwiceOrOnBitsFails) {
    auto scale = makeScale();
    LineRecord r;
    r.deviceLines = r.lines = 1;
    r.deviceBytesPerLine = r.bytesPerLine = 10;
    ASSERT_EQ(scale->init(r), 0u);
    // Error and failed stage are cleared so the checks below see only the second init.
    state().status.error = 0;
    setFailedStage(0);
    EXPECT_EQ(scale->init(r), ZD_REQUEST_ERROR);
    EXPECT_EQ(state().status.error, SE_SCALE_TWICE);
    EXPECT_EQ(lastFailedStage(), STAGE_SCALE);

    DWORD error = 0;
    LineFormat bits = gray(300, 300, 2, 1);
    bits.type = TYPE_LINEART;
    bits.bits = 1;
    // Descreening refuses 1-bit input with SE_WRONG_DATA.
    EXPECT_TRUE(run(makeDescreen(), bits, {0, 0}, bits, {}, &error).empty());
    EXPECT_EQ(error, SE_WRONG_DATA);
    // The reduction needs at least 300 dpi from the device.
    EXPECT_TRUE(run(makeReduce(), gray(150, 150, 2, 1), {0, 0}, gray(150, 150, 2, 1), {}, &error).empty());
    EXPECT_EQ(error, SE_WRONG_DATA);
}

TEST(Filters, UniformAreasStayAndEdgesAreLimited) {
    LineRecord r;
    r.filterType = 2;
    auto flat = repeat({90, 90, 90, 90}, 3);
    EXPECT_EQ(run(makeFilter(), gray(300, 300, 4, 3), flat, gray(300, 300, 4, 3), r), flat);
    auto edge = repeat({0, 0, 255, 255}, 3);
    r.filterType = 4;  // overshoots to -21 and 276 at the edge
    EXPECT_EQ(run(makeFilter(), gray(300, 300, 4, 3), edge, gray(300, 300, 4, 3), r), edge);
    r.filterType = 3;
    EXPECT_EQ(run(makeFilter(), gray(300, 300, 4, 3), edge, gray(300, 300, 4, 3), r), repeat({0, 63, 191, 255}, 3));
    r.filterType = 5;
    EXPECT_EQ(run(makeFilter(), gray(300, 300, 4, 3), edge, gray(300, 300, 4, 3), r), edge);
    r.filterType = 6;
    r.amount = 100;
    // Amount 100 pushes each side of the 100/140 edge out by 10.
    EXPECT_EQ(run(makeFilter(), gray(300, 300, 4, 1), {100, 100, 140, 140}, gray(300, 300, 4, 1), r),
              (std::vector<BYTE>{100, 90, 150, 140}));
    r.ruling = 100;
    r.x = 300;
    // A flat area also passes through descreening unchanged.
    EXPECT_EQ(run(makeDescreen(), gray(300, 300, 4, 3), flat, gray(300, 300, 4, 3), r), flat);
}

TEST(Filters, SharpeningStrengthAndDescreeningWeights) {
    struct {
        int x, s;
    } rows[] = {{1, 110}, {150, 170}, {250, 250}, {300, 50}, {301, 112}, {2460, 700}, {4800, 700}};
    for (auto row : rows) EXPECT_EQ(sharpenStrength(row.x), row.s) << row.x;
    // The table has 512 entries; the checks pin its first value and show that it settles at 100
    // from 282 to the end.
    auto t = descreenTable(100, 300, 300, 300);
    ASSERT_EQ(t.size(), 512u);
    EXPECT_EQ(t[0], 158);
    EXPECT_EQ(t[76], 255);
    EXPECT_EQ(t[282], 100);
    EXPECT_EQ(t[511], 100);
}

TEST(Chain, StagesFollowTheScan) {
    struct Row {
        WORD deviceX, deviceY, x, ruling, filter;
        bool invert;
        std::vector<WORD> codes;
    } rows[] = {
        {600, 600, 150, 85, 0, false, {5, 7, 8, 10, 9, 21}},
        {300, 300, 150, 85, 0, false, {5, 8, 10, 9, 21}},
        {300, 300, 300, 0, 0, false, {5, 21}},
        {300, 300, 300, 0, 3, true, {5, 20, 11, 21}},
        {150, 150, 100, 0, 0, false, {5, 10, 21}},
    };
    for (const Row& row : rows) {
        LineRecord r;
        r.deviceX = row.deviceX;
        r.deviceY = row.deviceY;
        r.x = r.y = row.x;
        r.ruling = row.ruling;
        r.filterType = row.filter;
        Pipeline p;
        p.build(r, row.invert);
        EXPECT_EQ(p.stageCodes(), row.codes);
    }
}

}  // namespace
