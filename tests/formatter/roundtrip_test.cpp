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

struct Result {
    cmdstream::Stream stream;
    std::vector<uint32_t> ink;  // per page, six counts
};

Result runJob(const JobSettings& j, std::vector<PageImage>& pages) {
    CaptureDevice dev;
    DvDataRec rec = makeRecord(j, &dev);
    Result r;
    EXPECT_EQ(FCStartDoc(&rec), 1);
    for (PageImage& page : pages) {
        EXPECT_EQ(FCStartPage(&rec), 1);
        sendPage(&rec, page);
        FCEndPage(&rec);
        uint32_t counts[6];
        FCGetInkUsage(&rec, counts);
        r.ink.insert(r.ink.end(), counts, counts + 6);
    }
    FCEndDoc(&rec);
    EXPECT_EQ(rec.store, nullptr);
    r.stream = cmdstream::decode(dev.bytes);
    return r;
}

std::string describe(const JobSettings& j) {
    return "cfg " + std::to_string(j.numPlanes) + " pmc " + std::to_string(j.printModeCode) + " alignB " +
           std::to_string(j.alignB) + " media " + std::to_string(j.mediaCode) + " bpp " +
           std::to_string(j.bitsPerPixel);
}

// Finds the one vertical offset at which the decoded sheet equals the
// expected planes; answers false with a message when there is none.
bool registers(const JobSettings& j, const cmdstream::Stream& s, int sheet, const PageImage& page,
               std::string& why, cmdstream::Planes* keep = nullptr, bool trackPasses = false) {
    constexpr int kSlack = 8;
    int mode = resolutionModeOf(j.printModeCode);
    int height = (mode == 1 ? 2 : 1) * page.lines + 16;
    cmdstream::RenderParams rp = renderParams(j, height);
    auto expected = expectedPlanes(j, page, rp.width, height);
    rp.height = height + 2 * kSlack;
    cmdstream::Planes got = cmdstream::render(s, sheet, rp, kSlack, trackPasses);
    long rendered = 0, multiple = 0;
    for (int p = 0; p < 6; ++p)
        for (uint8_t c : got.count[size_t(p)]) {
            rendered += c ? 1 : 0;
            if (c > 1 && j.bitsPerPixel == 1) ++multiple;
        }
    size_t w = size_t(rp.width);
    for (int off = -6; off <= 6; ++off) {
        long matched = 0, missing = 0;
        for (int p = 0; p < 6; ++p)
            for (int l = 0; l < height; ++l) {
                const uint8_t* e = expected[size_t(p)].data() + size_t(l) * w;
                const uint8_t* g = got.count[size_t(p)].data() + size_t(l - off + kSlack) * w;
                for (size_t x = 0; x < w; ++x)
                    if (e[x]) (g[x] ? matched : missing)++;
            }
        if (!missing && matched == rendered && !got.outside) {
            if (multiple) {
                why = std::to_string(multiple) + " dots printed more than once";
                return false;
            }
            if (keep) {
                // Keep the picture registered at the found offset.
                for (int p = 0; p < 6; ++p) {
                    auto& v = got.count[size_t(p)];
                    std::vector<uint8_t> r(size_t(height) * w, 0);
                    for (int l = 0; l < height; ++l)
                        std::copy_n(v.begin() + std::ptrdiff_t(size_t(l - off + kSlack) * w), w,
                                    r.begin() + std::ptrdiff_t(size_t(l) * w));
                    v.swap(r);
                    if (trackPasses) {
                        auto& d = got.dotPasses[size_t(p)];
                        std::vector<std::vector<int>> rd(size_t(height) * w);
                        for (int l = 0; l < height; ++l)
                            for (size_t x = 0; x < w; ++x) rd[size_t(l) * w + x] = std::move(d[size_t(l - off + kSlack) * w + x]);
                        d.swap(rd);
                    }
                }
                got.height = height;
                got.offset = off;
                *keep = std::move(got);
            }
            return true;
        }
        why += "offset " + std::to_string(off) + ": missing " + std::to_string(missing) + " extra " +
               std::to_string(rendered - matched) + "; ";
    }
    why += "outside " + std::to_string(got.outside);
    return false;
}

PageImage randomDots(const JobSettings& j, int lines, unsigned seed, int perLine) {
    PageImage page = blankPage(j, lines);
    std::mt19937 rng(seed);
    int width = page.bytesPerLine * 8;
    for (int l = 0; l < lines; ++l)
        for (int p = 0; p < page.callerPlanes; ++p)
            for (int k = 0; k < perLine; ++k) {
                int x = int(rng() % unsigned(width));
                page.set(l, p, x);
            }
    return page;
}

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
