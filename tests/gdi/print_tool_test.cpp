// The printing application: picture files read into DIB rows, malformed
// files refused, and a picture printed through the real driver.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "tests/support/testroot.h"
#include "tools/print/image_file.h"
#include "tools/print/print_job.h"

namespace {

std::string writeFile(const TestRoot& root, const std::string& name, const std::vector<uint8_t>& bytes) {
    std::string path = (root.path() / name).string();
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return path;
}

std::vector<uint8_t> text(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

}  // namespace

TEST(PrintTool, ReadsPpmAndBmpIntoTopDownBgrRows) {
    TestRoot root;
    Picture p;
    std::string error;
    // P3: two pixels, red then blue, maximum 15.
    ASSERT_TRUE(readPicture(writeFile(root, "a.ppm", text("P3\n# comment\n2 1\n15\n15 0 0  0 0 15\n")), p, error)) << error;
    EXPECT_EQ(p.width, 2);
    EXPECT_EQ(p.stride, 8);
    EXPECT_EQ(std::vector<uint8_t>(p.bgr.begin(), p.bgr.begin() + 6), (std::vector<uint8_t>{0, 0, 255, 255, 0, 0}));
    // P6 at the maximum 255 (read straight into the rows) and at 15 (scaled):
    // red then blue over two rows, each row's padding cleared.
    for (const char* max : {"255", "15"}) {
        const char full = std::string(max) == "255" ? '\xFF' : '\x0F';
        std::string body = std::string("P6\n2 2\n") + max + "\n";
        for (int row = 0; row < 2; ++row) body += std::string{full, 0, 0, 0, 0, full};
        ASSERT_TRUE(readPicture(writeFile(root, "p6.ppm", text(body)), p, error)) << max << ": " << error;
        EXPECT_EQ(p.bgr, (std::vector<uint8_t, UninitialisedAllocator<uint8_t>>{0, 0, 255, 255, 0, 0, 0, 0, 0, 0, 255, 255, 0, 0, 0, 0}))
            << max;
    }
    // An 8-bit bottom-up BMP of 1x2: the file's first row is the bottom one.
    std::vector<uint8_t> bmp(14 + 40 + 8 + 8, 0);
    auto put = [&](size_t at, uint32_t v, int n) {
        for (int i = 0; i < n; ++i) bmp[at + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    bmp[0] = 'B';
    bmp[1] = 'M';
    put(10, 62, 4);
    put(14, 40, 4);
    put(18, 1, 4);
    put(22, 2, 4);
    put(26, 1, 2);
    put(28, 8, 2);
    put(46, 2, 4);
    put(54, 0x0000FF00, 4);  // index 0: green (B, G, R, 0)
    put(58, 0x00FF0000, 4);  // index 1: red
    bmp[62] = 0;             // bottom row: green
    bmp[66] = 1;             // top row: red
    ASSERT_TRUE(readPicture(writeFile(root, "b.bmp", bmp), p, error)) << error;
    EXPECT_EQ(p.height, 2);
    EXPECT_EQ(p.bgr[2], 255);          // top: red
    EXPECT_EQ(p.bgr[p.stride + 1], 255);  // bottom: green
    // Cut short or nonsense: refused with a message, nothing read beyond the file.
    bmp.resize(64);
    EXPECT_FALSE(readPicture(writeFile(root, "c.bmp", bmp), p, error));
    EXPECT_FALSE(readPicture(writeFile(root, "d.ppm", text("P6\n4 4\n255\n\x01\x02")), p, error));
    EXPECT_FALSE(readPicture(writeFile(root, "e.ppm", text("P6\n99999 99999\n255\n")), p, error));
    EXPECT_FALSE(readPicture(writeFile(root, "f.txt", text("hello")), p, error));
    EXPECT_FALSE(readPicture((root.path() / "missing.png").string(), p, error));
}

TEST(PrintTool, OptionsAreChecked) {
    PrintOptions o;
    EXPECT_TRUE(parseOption(o, "--paper", "a4"));
    EXPECT_TRUE(parseOption(o, "--mode", "5"));
    EXPECT_TRUE(parseOption(o, "--cartridges", "color+photo"));
    EXPECT_FALSE(parseOption(o, "--mode", "6"));
    EXPECT_FALSE(parseOption(o, "--paper", "tabloid"));
    EXPECT_FALSE(parseOption(o, "--speed", "1"));
    EXPECT_EQ(o.paper, "a4");
    EXPECT_EQ(o.printMode, 5);
}

TEST(PrintTool, PrintsAPictureThroughTheDriversRecordingRoad) {
    TestRoot root;
    Picture p;
    p.width = 8;
    p.height = 4;
    p.stride = 24;
    p.bgr.assign(24 * 4, 0x40);
    PrintOptions o;
    o.qemf = true;
    std::vector<uint8_t> stream;
    std::string error;
    ASSERT_TRUE(printPicture(p, o, stream, error)) << error;
    ASSERT_GE(stream.size(), 4u);
    EXPECT_EQ(std::string(stream.begin(), stream.begin() + 4), "QEMF");
}
