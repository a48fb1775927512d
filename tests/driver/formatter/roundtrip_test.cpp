// Pages through the formatter, the command stream decoded back: the dots
// must come back where they were put, once each, from the right passes.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <cstdio>
#include <cstdlib>

#include "driver/formatter/fcintfc.h"
#include "tests/driver/formatter/harness.h"

namespace {

struct Case {
    int cfg, pmc, alignB, media;
};

class RoundTrip : public ::testing::TestWithParam<Case> {};

TEST_P(RoundTrip, RandomDotsComeBackOnce) {
    Case c = GetParam();
    JobSettings j;
    j.numPlanes = c.cfg;
    j.printModeCode = c.pmc;
    j.alignB = c.alignB;
    j.mediaCode = c.media;
    int mode = resolutionModeOf(c.pmc);
    int lines = mode == 1 ? 120 : 240;
    std::vector<PageImage> pages{randomDots(j, lines, unsigned(c.cfg * 100 + c.pmc * 10 + c.alignB), 3)};
    Result r = runJob(j, pages);
    ASSERT_TRUE(r.stream.ok) << r.stream.error;
    ASSERT_EQ(r.stream.sheets.size(), 1u);
    EXPECT_TRUE(r.stream.sheets[0].ejected);
    std::string why;
    cmdstream::Planes got;
    ASSERT_TRUE(registers(j, r.stream, 0, pages[0], why, &got)) << describe(j) << ": " << why;
    // The drop counters report the dots sent.
    for (int p = 0; p < 6; ++p) {
        long dots = 0;
        for (uint8_t v : got.count[size_t(p)]) dots += v;
        EXPECT_EQ(r.ink[size_t(callerPlaneOf(j.numPlanes, p))], uint32_t(dots)) << describe(j) << " plane " << p;
    }
}

void PrintTo(const Case& c, std::ostream* os) {
    *os << "cfg " << c.cfg << " pmc " << c.pmc << " alignB " << c.alignB << " media " << c.media;
}

std::vector<Case> matrix() {
    std::vector<Case> v;
    for (int cfg : {1, 3, 4, 6})
        for (int pmc : {0, 2, 3, 4, 5})
            for (int a : {8, 5, 12}) {
                if (cfg == 1 || cfg == 3) {
                    if (a != 8) continue;  // the alignment moves only configurations 4 and 6
                }
                v.push_back({cfg, pmc, a, 0});
            }
    // Media 3: more passes and alternating directions (columns sent last to
    // first).
    for (int cfg : {1, 3, 4, 6})
        for (int pmc : {2, 4, 5}) v.push_back({cfg, pmc, 8, 3});
    return v;
}

INSTANTIATE_TEST_SUITE_P(Matrix, RoundTrip, ::testing::ValuesIn(matrix()), [](const auto& info) {
    return "cfg" + std::to_string(info.param.cfg) + "_pmc" + std::to_string(info.param.pmc) + "_b" +
           std::to_string(info.param.alignB) + "_m" + std::to_string(info.param.media);
});

}  // namespace

namespace {

// A line wider than one 30,000-column slice: the swath is built in slices
// and gathered when sent.
TEST(RoundTripWide, SwathsBeyondOneSliceAreGathered) {
    JobSettings j;
    j.numPlanes = 1;
    j.printModeCode = 3;
    j.width = 8000;
    PageImage page = blankPage(j, 60);
    for (int l = 0; l < 60; ++l) {
        page.set(l, 0, 10 + l);
        page.set(l, 0, 29990 + l);
        page.set(l, 0, 31900 + l);
    }
    std::vector<PageImage> pages{page};
    Result r = runJob(j, pages);
    ASSERT_TRUE(r.stream.ok) << r.stream.error;
    bool wide = false;
    for (const auto& w : r.stream.sheets.at(0).swaths) wide |= w.columns > 30000;
    EXPECT_TRUE(wide);
    std::string why;
    EXPECT_TRUE(registers(j, r.stream, 0, page, why)) << why;
}

}  // namespace
