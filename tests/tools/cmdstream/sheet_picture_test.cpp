// The pictures of printed sheets that the front programs write: a page of
// ink stripes printed through the real driver and drawn back from its
// command stream shows each stripe in its ink's colour and white paper
// where nothing was printed.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "tests/support/testroot.h"
#include "tools/cmdstream/sheet_picture.h"
#include "tools/print/print_job.h"

namespace {

struct Rgb {
    int r, g, b;
};

// Cyan, magenta, yellow and black stripes side by side on white.
Picture stripes() {
    const Rgb colours[4] = {{0, 255, 255}, {255, 0, 255}, {255, 255, 0}, {0, 0, 0}};
    Picture p;
    p.width = 80;
    p.height = 20;
    p.stride = p.width * 3;
    p.bgr.assign(size_t(p.stride) * size_t(p.height), 0xFF);
    for (int y = 5; y < 15; ++y)
        for (int x = 0; x < p.width; ++x) {
            const Rgb& c = colours[x / 20];
            uint8_t* px = p.bgr.data() + size_t(y) * size_t(p.stride) + size_t(x) * 3;
            px[0] = uint8_t(c.b), px[1] = uint8_t(c.g), px[2] = uint8_t(c.r);
        }
    return p;
}

Rgb at(const cmdstream::SheetPicture& p, int x, int y) {
    const uint8_t* px = p.rgb.data() + (size_t(y) * size_t(p.width) + size_t(x)) * 3;
    return {px[0], px[1], px[2]};
}

TEST(SheetPicture, InkStripesShowInTheirColoursOnWhitePaper) {
    struct Case {
        int mode;
        const char* cartridges;
    };
    for (const Case c : {Case{1, "color+black"}, Case{2, "color+black"}, Case{2, "color"}, Case{4, "color+black"},
                         Case{5, "color+black"}, Case{5, "color+photo"}}) {
        SCOPED_TRACE(std::string("mode ") + std::to_string(c.mode) + " " + c.cartridges);
        TestRoot root;
        PrintOptions o;
        o.printMode = c.mode;
        o.cartridges = c.cartridges;
        std::vector<uint8_t> stream;
        std::string error;
        ASSERT_TRUE(printPicture(stripes(), o, stream, error)) << error;
        cmdstream::Stream s = cmdstream::decode(stream);
        ASSERT_TRUE(s.ok) << s.error;
        ASSERT_EQ(s.sheets.size(), 1u);
        // The configuration is left to the picture: the photo pen's swaths
        // tell it by their light-ink drops.
        cmdstream::SheetPicture p = cmdstream::sheetPicture(s, 0, {0, c.mode}, 50);
        ASSERT_GT(p.dots, 0);

        // The inked area: rows and columns holding any pixel darker than paper.
        int x0 = p.width, x1 = -1, y0 = p.height, y1 = -1;
        for (int y = 0; y < p.height; ++y)
            for (int x = 0; x < p.width; ++x) {
                Rgb v = at(p, x, y);
                if (std::min({v.r, v.g, v.b}) < 200)
                    x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
            }
        ASSERT_GE(x1, x0);
        EXPECT_EQ(at(p, 2, 2).r + at(p, 2, 2).g + at(p, 2, 2).b, 3 * 255) << "paper outside the page is white";
        const int mid = (y0 + y1) / 2, quarter = (x1 - x0 + 1) / 4;
        auto centre = [&](int k) { return at(p, x0 + quarter * k + quarter / 2, mid); };
        // Each stripe takes away its ink's own primary: the draft mode lays
        // fewer dots, so its colours are paler, but never of another hue.
        auto only = [](int ink, int a, int b) { return ink + 60 < std::min(a, b); };
        Rgb cyan = centre(0), magenta = centre(1), yellow = centre(2), black = centre(3);
        EXPECT_TRUE(only(cyan.r, cyan.g, cyan.b)) << cyan.r << "," << cyan.g << "," << cyan.b;
        EXPECT_TRUE(only(magenta.g, magenta.r, magenta.b)) << magenta.r << "," << magenta.g << "," << magenta.b;
        EXPECT_TRUE(only(yellow.b, yellow.r, yellow.g)) << yellow.r << "," << yellow.g << "," << yellow.b;
        EXPECT_TRUE(black.r < 100 && black.g < 100 && black.b < 100) << black.r << "," << black.g << "," << black.b;
    }
}

// A picture fitted to the printable width with a black bar an eighth of
// it wide at each edge: the printed line runs the whole width the stream
// gives, from the stream's left margin on.
Picture edgeBars() {
    Picture p;
    p.width = 64;
    p.height = 16;
    p.stride = p.width * 3;
    p.bgr.assign(size_t(p.stride) * size_t(p.height), 0xFF);
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x)
            if (x < 8 || x >= 56) std::fill_n(p.bgr.data() + size_t(y) * size_t(p.stride) + size_t(x) * 3, 3, 0);
    return p;
}

TEST(SheetPicture, AFullWidthPrintShowsToItsRightEdgeAndEveryDotIsCounted) {
    for (const int mode : {1, 2, 4}) {
        SCOPED_TRACE("mode " + std::to_string(mode));
        TestRoot root;
        PrintOptions o;
        o.printMode = mode;
        o.cartridges = "black";
        std::vector<uint8_t> stream;
        std::string error;
        ASSERT_TRUE(printPicture(edgeBars(), o, stream, error)) << error;
        const cmdstream::Stream s = cmdstream::decode(stream);
        ASSERT_TRUE(s.ok) << s.error;
        ASSERT_EQ(s.sheets.size(), 1u);
        constexpr int kDpi = 50;
        const cmdstream::SheetPicture p = cmdstream::sheetPicture(s, 0, {0, mode}, kDpi);
        long printed = 0;
        cmdstream::forEachDot(s, 0, cmdstream::sheetGeometry(s, {0, mode}), 0, [&](int, int, int, int) { ++printed; });
        ASSERT_GT(printed, 0);
        EXPECT_EQ(p.outside, 0) << "dots fell outside the picture";
        EXPECT_EQ(p.dots + p.outside, printed) << "a dot went uncounted";

        // Each bar shows an eighth of the printed width, the right one as
        // wide as the left, on the middle row of the inked area.
        int y0 = p.height, y1 = -1;
        for (int y = 0; y < p.height; ++y)
            for (int x = 0; x < p.width; ++x)
                if (at(p, x, y).r < 200) y0 = std::min(y0, y), y1 = std::max(y1, y);
        ASSERT_GE(y1, y0);
        std::vector<int> dark;
        for (int x = 0; x < p.width; ++x)
            if (at(p, x, (y0 + y1) / 2).r < 200) dark.push_back(x);
        ASSERT_FALSE(dark.empty());
        const int across = 300 * int(s.hFactor);
        const int eighth = int(s.width) * kDpi / across / 8;
        const int left = int(std::count_if(dark.begin(), dark.end(), [&](int x) { return x < p.width / 2; }));
        const int right = int(dark.size()) - left;
        EXPECT_NEAR(left, eighth, 2);
        EXPECT_NEAR(right, eighth, 2);
        EXPECT_LT(dark.back(), p.width - 1) << "the right bar runs into the picture's edge";
    }
}

// The stripes printed in the default settings, with a machine root whose
// folder takes the pictures written of them.
class SheetPictureFiles : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(printPicture(stripes(), PrintOptions{}, stream, error)) << error; }
    TestRoot root;
    std::vector<uint8_t> stream;
    std::string error;
};

TEST_F(SheetPictureFiles, EverySheetIsWrittenAsAPngBesideTheStream) {
    const std::string base = cmdstream::pictureBase((root.path() / "out.prn").string());
    EXPECT_EQ(base, (root.path() / "out").string());
    std::vector<std::string> files = cmdstream::writeSheetPictures(stream, base, {}, error);
    ASSERT_EQ(files.size(), 1u) << error;
    EXPECT_EQ(files[0], base + "-sheet1.png");
    EXPECT_GT(std::filesystem::file_size(files[0]), 100u);

    // A swath moved past the sheet's right edge: its dots are counted
    // outside the picture and reported, the rest still drawn.
    {
        const cmdstream::Stream s = cmdstream::decode(stream);
        const cmdstream::SheetPicture before = cmdstream::sheetPicture(s, 0, {});
        std::vector<uint8_t> moved = stream;
        for (const cmdstream::Command& c : s.commands)
            if (c.code == 0x24) {
                moved[c.offset + 15] = moved[c.offset + 16] = 0xFF;  // its first column, in 1/2400 inch
                break;
            }
        const cmdstream::SheetPicture after = cmdstream::sheetPicture(cmdstream::decode(moved), 0, {});
        EXPECT_EQ(before.outside, 0);
        EXPECT_GT(after.outside, 0);
        EXPECT_EQ(after.dots + after.outside, before.dots);
        std::string notes;
        ASSERT_EQ(cmdstream::writeSheetPictures(moved, base, {}, error, &notes).size(), 1u) << error;
        EXPECT_EQ(notes, "sheet 1: " + std::to_string(after.outside) + " dots fell outside the picture\n");
    }

    std::vector<uint8_t> junk = {0x1B, 0x2A, 0x99};
    EXPECT_TRUE(cmdstream::writeSheetPictures(junk, base, {}, error).empty());
    EXPECT_NE(error.find("cannot be read"), std::string::npos) << error;
}

TEST_F(SheetPictureFiles, AShorterRunRemovesTheExtraSheetsOfAnEarlierOne) {
    const std::filesystem::path dir = root.path();
    // An earlier run of three sheets, and files that only look alike.
    const char* earlier[] = {"out-sheet2.png", "out-sheet3.png", "out-sheet12.png"};
    const char* others[] = {"out-sheet02.png", "out-sheet2.prn", "out-sheetx.png", "other-sheet2.png", "out.png"};
    for (const char* name : earlier) std::ofstream(dir / name) << "old";
    for (const char* name : others) std::ofstream(dir / name) << "keep";
    ASSERT_EQ(cmdstream::writeSheetPictures(stream, (dir / "out").string(), {}, error).size(), 1u) << error;
    EXPECT_TRUE(std::filesystem::exists(dir / "out-sheet1.png"));
    for (const char* name : earlier) EXPECT_FALSE(std::filesystem::exists(dir / name)) << name;
    for (const char* name : others) EXPECT_TRUE(std::filesystem::exists(dir / name)) << name;
}

}  // namespace
