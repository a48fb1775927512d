// Whole scans on the real road: Scanio loaded by name, the window and
// resolution set, the picture on the simulated glass scanned through the
// shared port (directly, and through the port host's threads), and the
// lines that come back compared with the picture.
#include "sim/scanner.h"
#include "tests/scanio/frontend.h"

namespace {

BYTE grayAt(int x, int y) {
    BYTE rgb[3];
    pictureAt(x, y, rgb);
    return BYTE((299 * rgb[0] + 587 * rgb[1] + 114 * rgb[2] + 500) / 1000);
}

class Scan : public ScanMachine, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override {
        threads = GetParam();
        ScanMachine::SetUp();
    }
};

// One inch of gray at 300 dpi, 1/10 inch in from the glass's left and 1/5 from its top.
TEST_P(Scan, GrayAt300ComesBackAsTheGlassUnderTheWindow) {
    ASSERT_EQ(open(), 0u);
    DWORD lock = 0;
    ASSERT_EQ(command(1, nullptr, &lock), 0u);
    EXPECT_EQ(lock, scanio::kLockGranted);
    const WORD left = 120, top = 240, right = 120 + 1199, bottom = 240 + 599;
    scanio::ScanSize size = sizeOf(scanio::TYPE_GRAY, 8, 300, 300, left, top, right, bottom);
    EXPECT_EQ(size.bytesPerLine, 300u);
    EXPECT_EQ(size.lines, 150u);
    device.clearLog();
    ASSERT_EQ(setParams(makeWindow(scanio::TYPE_GRAY, 8, 300, 300, left, top, right, bottom), makeMode()), 0u)
        << status.error;
    ASSERT_EQ(command(0x31), 0u);

    // While the scan runs another client cannot take the port.
    EXPECT_EQ(RequestCommPriority(newWindow(), kPrinter, 0), DWORD(PORT_BUSY));

    std::vector<BYTE> image;
    ASSERT_EQ(readAll(size.bytesPerLine, size.lines, &image), 0u) << status.error << " stage " << status.stage;
    ASSERT_EQ(image.size(), size_t(300 * 150));
    for (int y = 0; y < 150; ++y)
        for (int x = 0; x < 300; ++x)
            ASSERT_EQ(image[size_t(y) * 300 + size_t(x)], grayAt(30 + x, 60 + y)) << x << "," << y;
    ASSERT_EQ(command(0x32), 0u);
    ASSERT_EQ(command(0x41, &lock), 0u);

    // The device saw the inquiry, the reservation, the window, blocks of data, the abort and the release.
    std::vector<BYTE> codes = scannerCodes();
    ASSERT_GE(codes.size(), 7u);
    EXPECT_EQ(std::vector<BYTE>(codes.begin(), codes.begin() + 3), (std::vector<BYTE>{0x12, 0x16, 0x24}));
    EXPECT_EQ(std::vector<BYTE>(codes.end() - 2, codes.end()), (std::vector<BYTE>{0x06, 0x17}));
    size_t blocks = size_t(std::count(codes.begin(), codes.end(), 0x29));
    EXPECT_EQ(blocks, 3u);  // 150 lines in blocks of 64
    const std::vector<BYTE> block{0xA8, 0x24, 0x13, 0x31, 0, 0, 0x04, 0xCE, 0, 0, 0x02, 0x58,
                                  5, 5, 0, 10, 0, 20, 3, 0, 0, 2};
    ASSERT_EQ(device.scanner().windows().size(), 1u);
    EXPECT_EQ(device.scanner().windows()[0].block, block);
    EXPECT_FALSE(device.scanner().scanning());
}

TEST_P(Scan, ColourAt150IsInterleavedRedGreenBlue) {
    ASSERT_EQ(open(), 0u);
    const WORD left = 240, top = 120, right = 240 + 2399, bottom = 120 + 1199;
    ASSERT_EQ(setParams(makeWindow(scanio::TYPE_COLOUR, 8, 150, 150, left, top, right, bottom), makeMode()), 0u)
        << status.error;
    ASSERT_EQ(command(0x31), 0u);
    const DWORD lineBytes = 300 * 3, lines = 150;
    std::vector<BYTE> image;
    ASSERT_EQ(readAll(lineBytes, lines, &image, 20), 0u) << status.error;
    // At 150 dpi the device keeps every other 300-dpi position, the first one included.
    for (int y = 0; y < int(lines); ++y)
        for (int x = 0; x < 300; ++x) {
            BYTE rgb[3];
            pictureAt(60 + 2 * x, 30 + 2 * y, rgb);
            for (int c = 0; c < 3; ++c)
                ASSERT_EQ(image[size_t(y) * lineBytes + size_t(3 * x + c)], rgb[c]) << x << "," << y << " " << c;
        }
    EXPECT_EQ(command(0x32), 0u);
}

INSTANTIATE_TEST_SUITE_P(Roads, Scan, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "ThroughHostThreads" : "Direct"; });

class Scans : public ScanMachine {};

TEST_F(Scans, LineArtAt300IsTheInverseOfTheDeviceBits) {
    ASSERT_EQ(open(), 0u);
    ASSERT_EQ(setParams(makeWindow(scanio::TYPE_LINEART, 1, 300, 300, 0, 0, 1199, 599), makeMode()), 0u)
        << status.error;
    EXPECT_EQ(device.scanner().windows().back().dataType, 0);
    ASSERT_EQ(command(0x31), 0u);
    std::vector<BYTE> image;
    ASSERT_EQ(readAll(300 / 8, 150, &image), 0u);
    const size_t bpl = 300 / 8;
    for (int y = 0; y < 150; ++y)
        for (int x = 0; x < int(bpl * 8); ++x) {
            bool bright = grayAt(x, y) >= 128;
            ASSERT_EQ(bool(image[size_t(y) * bpl + size_t(x / 8)] & (0x80 >> (x % 8))), bright) << x << "," << y;
        }
}

// No 100-dpi mode: the device scans gray at 300 dpi and the pipeline
// reduces it to 100 dpi (3 x 3 boxes) and thresholds it to bits.
TEST_F(Scans, LineArtAt100IsReducedFromGrayAndThresholded) {
    ASSERT_EQ(open(), 0u);
    ASSERT_EQ(setParams(makeWindow(scanio::TYPE_LINEART, 1, 100, 100, 0, 0, 2399, 1199), makeMode()), 0u)
        << status.error;
    auto taken = device.scanner().windows().back();
    EXPECT_EQ(taken.dataType, 3);
    EXPECT_EQ(taken.xDpi, 300);
    ASSERT_EQ(command(0x31), 0u);
    const size_t bpl = 200 / 8, lines = 100;
    std::vector<BYTE> image;
    ASSERT_EQ(readAll(DWORD(bpl), DWORD(lines), &image), 0u) << status.error << " stage " << status.stage;
    const int threshold = 255 - 128;
    for (int y = 0; y < int(lines); ++y)
        for (int x = 0; x < 200; ++x) {
            int sum = 0;
            for (int dy = 0; dy < 3; ++dy)
                for (int dx = 0; dx < 3; ++dx) sum += grayAt(3 * x + dx, 3 * y + dy);
            bool set = sum / 9 > threshold;
            ASSERT_EQ(bool(image[size_t(y) * bpl + size_t(x / 8)] & (0x80 >> (x % 8))), set) << x << "," << y;
        }
}

// Device quirks the reader copes with: busy answers, lines after each
// block's image, a transposed layout, and a scan that ends early.
TEST_F(Scans, BusyTrailingTransposedAndShortScansAllGiveThePicture) {
    struct Row {
        const char* name;
        int busy, trailing;
        BYTE flags;
        int missing;
        BYTE byte52 = 0;
    } rows[] = {
        {"busy", 3, 0, 0, 0},
        {"trailing lines", 0, 3, 0, 0},
        {"transposed", 0, 0, 1, 0},
        {"short last block", 0, 0, 0, 10},
        {"gray lines end-aligned", 0, 0, 0, 0, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        sim::ScannerSetup s;
        s.busyPolls = row.busy;
        s.trailingLines = row.trailing;
        s.flags = row.flags;
        s.missingLines = row.missing;
        s.colourRefused = row.byte52;
        s.blockLines = 40;
        device.scanner().setSetup(s);
        device.clearLog();
        ASSERT_EQ(open(), 0u);
        DWORD t0 = now();
        ASSERT_EQ(setParams(makeWindow(scanio::TYPE_GRAY, 8, 300, 300, 0, 0, 599, 599), makeMode()), 0u)
            << status.error;
        ASSERT_EQ(command(0x31), 0u);
        std::vector<BYTE> image;
        ASSERT_EQ(readAll(150, 150, &image), 0u) << status.error;
        const int imageLines = 150 - row.missing;
        for (int y = 0; y < 150; ++y)
            for (int x = 0; x < 150; ++x) {
                BYTE expected = y < imageLines ? grayAt(x, y) : 0xFF;
                if (row.flags & 1 && y >= imageLines) expected = 0;
                // End-aligned lines: the last line of a block has no last pixel; the one before stands in.
                if (row.byte52 && x == 149 && (y % 40 == 39 || y == 149)) expected = grayAt(148, y);
                ASSERT_EQ(image[size_t(y) * 150 + size_t(x)], expected) << x << "," << y;
            }
        std::vector<BYTE> codes = scannerCodes();
        size_t statuses = size_t(std::count(codes.begin(), codes.end(), 0x28));
        size_t reads = size_t(std::count(codes.begin(), codes.end(), 0x29));
        EXPECT_EQ(statuses, reads * size_t(1 + row.busy));
        if (row.busy) {
            EXPECT_GE(now() - t0, DWORD(50 * row.busy * reads));  // 50 ms between busy answers
        }
        ASSERT_EQ(command(0x32), 0u);
        ASSERT_EQ(zdClose(handle, &status), 0u);
        opened = false;
    }
}

TEST_F(Scans, CapabilitiesAndSizesComeFromTheInquiry) {
    ASSERT_EQ(open(), 0u);
    std::vector<BYTE> a(48), b(72), c(52), d(16), e(66);
    put16(a.data(), 0, 48);
    put16(b.data(), 0, 72);
    put16(c.data(), 0, 20);  // a shorter record gets only its own size
    put16(d.data(), 0, 16);
    put16(e.data(), 0, 66);
    scanio::CapabilityList list{};
    list.size = sizeof list;
    list.records[0] = a.data();
    list.records[1] = b.data();
    list.records[2] = c.data();
    list.records[3] = d.data();
    list.records[4] = e.data();
    ASSERT_EQ(command(4, nullptr, &list), 0u);
    EXPECT_EQ(std::string(a.begin() + 8, a.begin() + 15), "HALVORN");
    EXPECT_EQ(b[4] | b[5] << 8, 4800);
    EXPECT_EQ(b[24] | b[25] << 8, 10200);
    EXPECT_EQ(b[26] | b[27] << 8, 14040);
    EXPECT_EQ(b[40], 11);
    EXPECT_EQ(c[28], 0);  // beyond the caller's 20 bytes
    EXPECT_EQ(d[6] | d[7] << 8, 319);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(e.data()) + 14), "HALVORN MFP Module.");
    // Extents that do not fall on whole 300-dpi positions.
    scanio::ScanSize s = sizeOf(scanio::TYPE_GRAY, 8, 200, 100, 0, 0, 1799, 999);
    EXPECT_EQ(s.deviceBytesPerLine, 300u);
    EXPECT_EQ(s.deviceLines, 83u);
    s = sizeOf(scanio::TYPE_COLOUR, 8, 600, 600, 0, 0, 1199, 1199);
    EXPECT_EQ(s.deviceBytesPerLine, 900u);
    EXPECT_EQ(s.bytesPerLine, 1800u);
    EXPECT_EQ(s.lines, 600u);
    s = sizeOf(scanio::TYPE_LINEART, 1, 300, 300, 0, 0, 2398, 99);
    EXPECT_EQ(s.bytesPerLine, 599u / 8);
    char types[128] = {};
    ASSERT_EQ(command(0x54, nullptr, types), 0u);
    EXPECT_STREQ(types, "UNKNOWN");
    EXPECT_STREQ(types + 64, "UNKNOWN");
    // The names come from zentordrv.ini in the Windows directory when it has them.
    {
        std::ofstream f(*machine::hostPath(machine::windowsDirectory() + "\\zentordrv.ini"));
        f << "[Zentor_Drivers]\nDriverType=ZD32\n[Zentor_SCSI]\nInterfaceType=PARALLEL\n";
    }
    ASSERT_EQ(command(0x54, nullptr, types), 0u);
    EXPECT_STREQ(types, "ZD32");
    EXPECT_STREQ(types + 64, "PARALLEL");
}

}  // namespace
