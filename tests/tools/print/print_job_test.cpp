// The picture-printing program's own job: a picture printed as one page in
// each orientation reaches the printer as one sheet on the printer's full
// line width.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>

#include "tools/cmdstream/cmdstream_decoder.h"
#include "tests/support/testroot.h"
#include "tools/print/print_job.h"

namespace {

Picture halfBlack(int w, int h) {
    Picture p;
    p.width = w;
    p.height = h;
    p.stride = w * 3;  // a multiple of four for the widths used here
    p.bgr.assign(static_cast<size_t>(w) * h * 3, 0xFF);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w / 2; ++x)
            for (int c = 0; c < 3; ++c) p.bgr[(static_cast<size_t>(y) * w + x) * 3 + c] = 0;
    return p;
}

TEST(PrintTool, BothOrientationsPrintOneSheet) {
    TestRoot root;
    const Picture picture = halfBlack(40, 24);
    std::vector<uint8_t> streams[2];
    for (int landscape = 0; landscape < 2; ++landscape) {
        SCOPED_TRACE(landscape ? "landscape" : "portrait");
        PrintOptions o;
        o.printMode = 1;
        o.landscape = landscape != 0;
        std::string error;
        ASSERT_TRUE(printPicture(picture, o, streams[landscape], error)) << error;
        cmdstream::Stream s = cmdstream::decode(streams[landscape]);
        ASSERT_TRUE(s.ok) << s.error;
        ASSERT_EQ(s.sheets.size(), 1u);
        EXPECT_TRUE(s.sheets[0].ejected);
        EXPECT_FALSE(s.sheets[0].swaths.empty());
        // Letter at 300 dpi less a quarter inch each side.
        EXPECT_EQ(s.width, 2400u);
    }
    EXPECT_NE(streams[0], streams[1]);
}

// Stripes of the given colours (R, G, B), one picture column each.
Picture stripes(const std::vector<std::array<uint8_t, 3>>& colours, int h) {
    Picture p;
    p.width = static_cast<int32_t>(colours.size());
    p.height = h;
    p.stride = (p.width * 3 + 3) / 4 * 4;
    p.bgr.assign(static_cast<size_t>(p.stride) * h, 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < p.width; ++x)
            for (int c = 0; c < 3; ++c) p.bgr[static_cast<size_t>(y) * p.stride + 3 * x + c] = colours[x][2 - c];
    return p;
}

TEST(PrintTool, EachPatchPrintsWithItsOwnInksAndWhiteWithNone) {
    // Black, cyan, magenta and yellow stripes with white between them,
    // printed in draft mode on the colour and black cartridges, decoded and
    // rendered back into the four planes (cyan, magenta, yellow, black).
    const std::array<uint8_t, 3> white{255, 255, 255};
    const std::vector<std::array<uint8_t, 3>> colours = {
        {0, 0, 0}, white, {0, 255, 255}, white, {255, 0, 255}, white, {255, 255, 0}, white};
    PrintOptions o;
    o.printMode = 1;
    std::vector<uint8_t> stream;
    std::string error;
    ASSERT_TRUE(printPicture(stripes(colours, 2), o, stream, error)) << error;
    cmdstream::Stream s = cmdstream::decode(stream);
    ASSERT_TRUE(s.ok) << s.error;
    ASSERT_EQ(s.sheets.size(), 1u);
    cmdstream::RenderParams rp;
    rp.config = 4;
    rp.resolutionMode = 1;
    rp.width = int(s.width) + 600;
    rp.height = 2 * int(s.length) + 600;
    const int b = s.alignB > 15 ? 8 : int(s.alignB), cs = b < 8 ? 8 - b : 0, bs = b > 8 ? b - 8 : 0;
    for (int q = 0; q < 3; ++q) rp.planes[q] = {64, cs + 184 - 92 * q};
    rp.planes[3] = {192, bs + 34};
    cmdstream::Planes got = cmdstream::render(s, 0, rp, 0);
    // Dots per plane in each column of the rendered sheet.
    std::array<std::vector<long>, 4> columns;
    int first = got.width, last = -1;
    for (int q = 0; q < 4; ++q) {
        columns[q].assign(static_cast<size_t>(got.width), 0);
        for (int y = 0; y < got.height; ++y)
            for (int x = 0; x < got.width; ++x)
                if (got.count[q][static_cast<size_t>(y) * got.width + x]) {
                    ++columns[q][x];
                    first = std::min(first, x);
                    last = std::max(last, x);
                }
    }
    ASSERT_LT(first, last);
    // The inked span is the black stripe's left edge to the yellow one's
    // right edge: seven of the eight stripes.
    const double stripe = (last - first + 1) / 7.0;
    EXPECT_NEAR(stripe, 2400.0 / 8, 4);
    // The plane each stripe is printed with (-1 white, -2 black: draft
    // black may be printed with the colour inks as well as the black).
    const int expected[7] = {-2, -1, 0, -1, 1, -1, 2};
    for (int k = 0; k < 7; ++k) {
        SCOPED_TRACE(testing::Message() << "stripe " << k);
        // The stripe's inside, away from the stretched edges.
        const int x0 = first + static_cast<int>(k * stripe) + 8, x1 = first + static_cast<int>((k + 1) * stripe) - 8;
        long dots[4] = {0, 0, 0, 0}, all = 0;
        for (int q = 0; q < 4; ++q) {
            for (int x = x0; x < x1; ++x) dots[q] += columns[q][x];
            all += dots[q];
        }
        if (expected[k] == -1) {
            EXPECT_EQ(all, 0);  // no ink on white
        } else if (expected[k] == -2) {
            EXPECT_GT(all, 0);
        } else {
            // A primary prints mostly with its own ink.
            const int q = expected[k];
            EXPECT_GT(dots[q], 0);
            for (int other = 0; other < 3; ++other) {
                if (other == q) continue;
                EXPECT_GT(dots[q], 4 * dots[other]) << "plane " << other;
            }
            EXPECT_EQ(dots[3], 0) << "black";
        }
    }
}

}  // namespace
