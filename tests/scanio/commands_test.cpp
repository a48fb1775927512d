// Tables of the command set: scan sizes, the resolution choice and the gamma table.
#include <gtest/gtest.h>

#include "scanio/commands.h"

using namespace scanio;

namespace {

// Each row fixes scanCount(extent, resolution) for one pair. For example, extent 1000 at 100 gives
// 83 and extent 1199 at 300 gives 299.
TEST(ScanSize, CountKeepsThePositionsTheDeviceDoesNotDrop) {
    struct {
        DWORD extent, resolution, count;
    } rows[] = {{1800, 200, 300}, {1000, 100, 83}, {2399, 150, 300}, {600, 299, 150}, {1200, 75, 75}, {1199, 300, 299}};
    for (auto r : rows) EXPECT_EQ(scanCount(r.extent, r.resolution), r.count) << r.extent << " at " << r.resolution;
}

TEST(ScanSize, AlignmentAndWideSamples) {
    // 151 pixels cut to 150, at 16 bits or 2 bytes each, gives 300 bytes on both sides.
    ScanSize s = scanSize(TYPE_GRAY, 16, 1, 150, 150, 0, 0, 1207, 1199);  // 151 pixels, cut to even
    EXPECT_EQ(s.deviceBytesPerLine, 300u);
    EXPECT_EQ(s.bytesPerLine, 300u);
    // Here the two sizes differ: the device sends 303 bytes per line, while the line the caller
    // gets is 604 bytes.
    s = scanSize(TYPE_GRAY, 8, 2, 600, 600, 0, 0, 1211, 1199);  // alignment 2 acts only above 300 dpi
    EXPECT_EQ(s.deviceBytesPerLine, 303u);
    EXPECT_EQ(s.bytesPerLine, 604u);
    s = scanSize(TYPE_COLOUR_CHANNEL, 8, 0, 300, 300, 0, 0, 1199, 1199);
    EXPECT_EQ(s.bytesPerLine, 300u);  // one byte per pixel
}

TEST(Resolution, TheFirstOfferedRowThatFitsWins) {
    // Flag word in which each bit offers a device resolution. The second row clears bit 0x10, so
    // 200 dpi line art falls to 300 dpi and gray is scanned instead.
    const WORD all = 0x0FF3;
    struct Row {
        WORD flags, x, y;
        BYTE type;
        WORD devX, devY;
        BYTE codeX, codeY;
        bool grayInstead;
    } rows[] = {
        {all, 200, 200, TYPE_LINEART, 200, 200, 9, 9, false},
        {WORD(all & ~0x10), 200, 200, TYPE_LINEART, 300, 300, 5, 5, true},
        {all, 200, 200, TYPE_GRAY, 300, 300, 5, 5, false},
        {all, 100, 100, TYPE_GRAY, 150, 150, 2, 2, false},
        {all, 100, 100, TYPE_HALFTONE, 300, 300, 5, 5, true},
        {all, 1200, 400, TYPE_COLOUR, 1200, 600, 8, 7, false},
        {all, 4800, 4800, TYPE_GRAY, 300, 300, 5, 5, false},
        {0x0001, 300, 300, TYPE_GRAY, 300, 300, 5, 5, false},
    };
    // In each row the first resolution the flags offer that fits is chosen. A request for 4800 dpi
    // falls back to 300 with codes 5, and so does flags 0x0001.
    for (const Row& r : rows) {
        ResolutionChoice c = chooseResolution(r.flags, r.x, r.y, r.type);
        EXPECT_EQ(c.x, r.devX) << r.x << "x" << r.y;
        EXPECT_EQ(c.y, r.devY);
        EXPECT_EQ(c.codeX, r.codeX);
        EXPECT_EQ(c.codeY, r.codeY);
        EXPECT_EQ(c.grayInstead, r.grayInstead);
    }
}

// Builds an 80-byte window whose first byte is 79. All four high values are 255, so the tables are
// not stretched unless a test lowers them.
Scan grayScan(BYTE type, BYTE bits, LONG gamma) {
    Scan s;
    BYTE w[80] = {};
    w[0] = 79;
    w[7] = type;
    w[9] = bits;
    for (size_t at : {win::GRAY_HIGH, win::RED_HIGH, win::GREEN_HIGH, win::BLUE_HIGH}) w[at] = 255;
    s.window.take(w);
    s.gamma = gamma;
    return s;
}

TEST(Gamma, TablesHeadsAndTheStretch) {
    bool misfit = false;
    // Gamma 1000 with the full 0–255 range gives an empty table, so nothing is sent.
    EXPECT_TRUE(buildGammaTable(grayScan(TYPE_GRAY, 8, 1000), nullptr, nullptr, &misfit).empty());
    auto t = buildGammaTable(grayScan(TYPE_GRAY, 8, 2000), nullptr, nullptr, &misfit);
    ASSERT_EQ(t.size(), 6u + 256);
    EXPECT_EQ(std::vector<BYTE>(t.begin(), t.begin() + 6), (std::vector<BYTE>{0x21, 0, 1, 0, 1, 0}));
    EXPECT_EQ(t[6 + 0], 0);
    // Gamma 2000 acts as an exponent of 1/2: (64/255)^0.5 × 255 ≈ 127.7, rounded to 128.
    EXPECT_EQ(t[6 + 64], 128);
    EXPECT_EQ(t[6 + 255], 255);
    t = buildGammaTable(grayScan(TYPE_GRAY, 10, 2000), nullptr, nullptr, &misfit);
    ASSERT_EQ(t.size(), 6u + 512);
    EXPECT_EQ(t[4], 4);
    EXPECT_EQ(t[6 + 128], 0x02);  // entry 64 = 512, high byte first
    EXPECT_EQ(t[6 + 129], 0x00);
    t = buildGammaTable(grayScan(TYPE_COLOUR, 8, 1500), nullptr, nullptr, &misfit);
    // Colour carries three 256-entry channels (768 bytes) under head byte 0x23, where gray uses
    // 0x21.
    EXPECT_EQ(t.size(), 6u + 768);
    EXPECT_EQ(t[0], 0x23);
    EXPECT_FALSE(misfit);

    Scan s = grayScan(TYPE_GRAY, 8, 1000);
    s.window.b[win::GRAY_HIGH] = 200;
    s.window.b[win::GRAY_SHADOW] = 50;
    t = buildGammaTable(s, nullptr, nullptr, &misfit);
    ASSERT_EQ(t.size(), 6u + 256);
    // Stretched between shadow 50 and high 200: (125 − 50) × 255 / 150 = 127.5 gives 127. Values
    // at or below 50 become 0, and values above 200 become 255.
    EXPECT_EQ(t[6 + 50], 0);
    EXPECT_EQ(t[6 + 125], 127);
    EXPECT_EQ(t[6 + 201], 255);
    EXPECT_FALSE(misfit);
    // A 10-bit window cannot be stretched from the device's 8 bits.
    s.window.b[win::BITS] = 10;
    t = buildGammaTable(s, nullptr, nullptr, &misfit);
    EXPECT_TRUE(misfit);
    EXPECT_EQ(t.size(), 6u + 512);

    // User tables with counts out of range are not used.
    UserGammaHead head{8, 4, 0, 8, 8};
    std::vector<BYTE> data(4 * 256, 7);
    misfit = false;
    // Four channels are refused: the table is empty and misfit is set.
    EXPECT_TRUE(buildGammaTable(grayScan(TYPE_GRAY, 8, 1000), &head, data.data(), &misfit).empty());
    EXPECT_TRUE(misfit);
    head.channels = 1;
    head.channel = 2;
    misfit = false;
    // One channel, with channel 2 selected, is taken: the head byte becomes 0x29 and each entry is
    // copied from the user data, which is all 7.
    t = buildGammaTable(grayScan(TYPE_GRAY, 8, 1000), &head, data.data(), &misfit);
    EXPECT_FALSE(misfit);
    ASSERT_EQ(t.size(), 6u + 256);
    EXPECT_EQ(t[0], 0x29);
    EXPECT_EQ(t[6 + 100], 7);
}

}  // namespace
