// The picture-printing program's own job: a picture printed as one page in
// each orientation reaches the printer as one sheet on the printer's full
// line width.
#include <gtest/gtest.h>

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

}  // namespace
