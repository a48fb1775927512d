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
#include "tests/formatter/harness.h"

namespace {

struct Case {
    int cfg, pmc, alignB;
};

class RoundTrip : public ::testing::TestWithParam<Case> {};

TEST_P(RoundTrip, RandomDotsComeBackOnce) {
    Case c = GetParam();
    JobSettings j;
    j.numPlanes = c.cfg;
    j.printModeCode = c.pmc;
    j.alignB = c.alignB;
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
        EXPECT_EQ(r.ink[size_t(p)], uint32_t(dots)) << describe(j) << " plane " << p;
    }
}

std::vector<Case> matrix() {
    std::vector<Case> v;
    for (int cfg : {1, 3, 4, 6})
        for (int pmc : {0, 2, 3, 4, 5})
            for (int a : {8, 5, 12}) {
                if (cfg == 1 || cfg == 3) {
                    if (a != 8) continue;  // the alignment moves only configurations 4 and 6
                }
                v.push_back({cfg, pmc, a});
            }
    return v;
}

INSTANTIATE_TEST_SUITE_P(Matrix, RoundTrip, ::testing::ValuesIn(matrix()), [](const auto& info) {
    return "cfg" + std::to_string(info.param.cfg) + "_pmc" + std::to_string(info.param.pmc) + "_b" +
           std::to_string(info.param.alignB);
});

}  // namespace
