// What the pipeline and the gamma table do to a scan on the real road,
// and the scanner's own picture handling: each row scans the same inch of
// the glass and compares every pixel with the expected picture.
#include <cmath>
#include <functional>

#include "sim/control.h"
#include "sim/scanner.h"
#include "tests/scanio/frontend.h"

namespace {

// Rounds the weighted sum to the nearest whole value by adding 500 before the division: pure red
// (255, 0, 0) gives (76245 + 500) / 1000 = 76. Coordinates are clamped to 0..899 and 0..599, so
// anything beyond them repeats the edge value.
int grayAt(int x, int y) {
    BYTE rgb[3];
    pictureAt(std::clamp(x, 0, 899), std::clamp(y, 0, 599), rgb);
    return (299 * rgb[0] + 587 * rgb[1] + 114 * rgb[2] + 500) / 1000;
}

class Road : public ScanMachine {};

TEST_F(Road, GammaInversionFiltersAndWideSamples) {
    // Each row edits the window and mode records through change, passes gamma to setParams, and
    // states the bytes per sample and the expected value at each window pixel.
    struct Row {
        const char* name;
        std::function<void(WindowRecord&, ModeRecord&)> change;
        LONG gamma;
        size_t sampleBytes;
        std::function<int(int, int)> expected;  // value at (x, y) of the 100 x 100 window
    } rows[] = {
        {"plain", [](WindowRecord&, ModeRecord&) {}, 1000, 1, [](int x, int y) { return grayAt(x, y); }},
        {"gamma 2", [](WindowRecord&, ModeRecord&) {}, 2000, 1,
         [](int x, int y) {
             // Zero is kept as zero; other values follow 256 * sqrt(v / 256), rounded and capped
             // at 255. So 64 becomes 128, while 255 works out to 256 and is capped to 255.
             int v = grayAt(x, y);
             return v == 0 ? 0 : std::min(255, int(256.0 * std::sqrt(v / 256.0) + 0.5));
         }},
        {"inverted", [](WindowRecord&, ModeRecord& m) { m[scanio::mode::INVERT] = 1; }, 1000, 1,
         [](int x, int y) { return 255 - grayAt(x, y); }},
        {"filter 3", [](WindowRecord&, ModeRecord& m) { put16(m.data(), scanio::mode::FILTER, 3); }, 1000, 1,
         [](int x, int y) {
             // Averages the four neighbours with a truncating shift. Clamping to 0..99 makes a
             // pixel on the window's edge stand in for its missing neighbour, so at x = 0 the left
             // value is the pixel itself. Neighbours 10, 20, 30 and 41 give 101 >> 2 = 25.
             auto at = [](int xx, int yy) { return grayAt(std::clamp(xx, 0, 99), std::clamp(yy, 0, 99)); };
             return (at(x - 1, y) + at(x + 1, y) + at(x, y - 1) + at(x, y + 1)) >> 2;
         }},
        {"10 bits", [](WindowRecord& w, ModeRecord&) { w[scanio::win::BITS] = 10; }, 1000, 2,
         [](int x, int y) { return grayAt(x, y) << 8; }},  // 16-bit samples, the 10 bits at the top
        {"10 bits, filter 3",
         [](WindowRecord& w, ModeRecord& m) {
             w[scanio::win::BITS] = 10;
             put16(m.data(), scanio::mode::FILTER, 3);
         },
         1000, 2,
         [](int x, int y) {
             // The same four-neighbour average on the shifted values; four samples of at most
             // 65280 each still fit in an int.
             auto at = [](int xx, int yy) { return grayAt(std::clamp(xx, 0, 99), std::clamp(yy, 0, 99)) << 8; };
             return (at(x - 1, y) + at(x + 1, y) + at(x, y - 1) + at(x, y + 1)) >> 2;
         }},
    };
    // Each row opens and closes its own handle. Because zdClose is called directly rather than
    // through the fixture, opened is cleared by hand.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_EQ(open(), 0u);
        // 0..399 at 300 dpi is a 100 x 100 window from the top left of the glass.
        WindowRecord w = makeWindow(scanio::TYPE_GRAY, 8, 300, 300, 0, 0, 399, 399);
        ModeRecord m = makeMode();
        row.change(w, m);
        ASSERT_EQ(setParams(w, m, row.gamma), 0u) << status.error;
        ASSERT_EQ(command(0x31), 0u);
        // 100 samples a line, so 100 bytes for 8-bit rows and 200 bytes for rows with 2-byte
        // samples.
        const DWORD bpl = DWORD(100 * row.sampleBytes);
        std::vector<BYTE> image;
        ASSERT_EQ(readAll(bpl, 100, &image), 0u) << status.error;
        for (int y = 0; y < 100; ++y)
            for (int x = 0; x < 100; ++x) {
                const BYTE* p = &image[size_t(y) * bpl + size_t(x) * row.sampleBytes];
                // Two-byte samples are read high byte first.
                int v = row.sampleBytes == 2 ? p[0] << 8 | p[1] : p[0];
                ASSERT_EQ(v, row.expected(x, y)) << x << "," << y;
            }
        ASSERT_EQ(command(0x32), 0u);
        zdClose(handle, &status);
        opened = false;
    }
}

// A 600-dpi scan is delivered at the device's 600 dpi: the 300-dpi glass
// comes back with every pixel twice across and down.
TEST_F(Road, GrayAt600KeepsTheDeviceResolution) {
    ASSERT_EQ(open(), 0u);
    ASSERT_EQ(setParams(makeWindow(scanio::TYPE_GRAY, 8, 600, 600, 0, 0, 599, 599), makeMode()), 0u);
    // The window sent to the scanner must be 600 dpi itself, not a lower device resolution scaled
    // up.
    EXPECT_EQ(device.scanner().windows().back().xDpi, 600);
    ASSERT_EQ(command(0x31), 0u);
    std::vector<BYTE> image;
    ASSERT_EQ(readAll(300, 300, &image, 50), 0u) << status.error;
    for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 300; ++x) ASSERT_EQ(image[size_t(y) * 300 + size_t(x)], grayAt(x / 2, y / 2)) << x << "," << y;
}

TEST_F(Road, TransposedColourAndLineArt) {
    sim::ScannerSetup s;
    s.flags = 1;
    s.blockLines = 30;
    device.scanner().setSetup(s);
    ASSERT_EQ(open(), 0u);
    ASSERT_EQ(setParams(makeWindow(scanio::TYPE_COLOUR, 8, 300, 300, 0, 0, 399, 399), makeMode()), 0u);
    ASSERT_EQ(command(0x31), 0u);
    std::vector<BYTE> image;
    // Colour lines are 300 bytes: 100 pixels, each three bytes in red, green, blue order.
    ASSERT_EQ(readAll(300, 100, &image), 0u) << status.error;
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 100; ++x) {
            BYTE rgb[3];
            pictureAt(x, y, rgb);
            for (int c = 0; c < 3; ++c) ASSERT_EQ(image[size_t(y) * 300 + size_t(3 * x + c)], rgb[c]) << x << "," << y;
        }
    ASSERT_EQ(command(0x32), 0u);
    ASSERT_EQ(setParams(makeWindow(scanio::TYPE_LINEART, 1, 300, 300, 0, 0, 399, 399), makeMode()), 0u);
    ASSERT_EQ(command(0x31), 0u);
    // The test expects lines of 12 bytes (96 bits) for the 100-pixel line-art window and checks
    // only those 96 pixels. Bit 7 of each byte is the leftmost pixel, and a bit is set where the
    // gray is 128 or more.
    ASSERT_EQ(readAll(12, 100, &image), 0u) << status.error;
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 96; ++x)
            ASSERT_EQ(bool(image[size_t(y) * 12 + size_t(x / 8)] & (0x80 >> (x % 8))), grayAt(x, y) >= 128)
                << x << "," << y;
}

// Window byte 53: 1 scans without device traffic (white lines), 2 leaves
// the end sequence to a caller that asks for it with 0xFF.
TEST_F(Road, TrafficOptionsOfTheWindow) {
    ASSERT_EQ(open(), 0u);
    EXPECT_EQ(status.passes, 0u);  // copied only on failure
    WindowRecord w = makeWindow(scanio::TYPE_GRAY, 8, 300, 300, 0, 0, 399, 399);
    w[scanio::win::TRAFFIC] = 1;
    // The log is cleared before setParams, so every scanner command from the parameters through
    // the end is counted below.
    device.clearLog();
    ASSERT_EQ(setParams(w, makeMode()), 0u);
    EXPECT_EQ(status.passes, 1u);
    ASSERT_EQ(command(0x31), 0u);
    std::vector<BYTE> image;
    ASSERT_EQ(readAll(100, 100, &image), 0u);
    // With traffic option 1 the image is all white lines, 0xFF in every byte.
    EXPECT_EQ(image, std::vector<BYTE>(100 * 100, 0xFF));
    EXPECT_EQ(command(0x31), 0u);  // no state test either
    ASSERT_EQ(command(0x32), 0u);
    // Over that whole sequence the only scanner command logged is 0x12.
    EXPECT_EQ(scannerCodes(), std::vector<BYTE>{0x12});

    w[scanio::win::TRAFFIC] = 2;
    struct {
        const char* name;
        bool withInput;
        BYTE input;
        bool ends;
    } rows[] = {{"0", true, 0, false}, {"0xFF", true, 0xFF, true}, {"no input", false, 0, true}};
    for (auto row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_EQ(setParams(w, makeMode()), 0u);
        ASSERT_EQ(command(0x31), 0u);
        ASSERT_EQ(readAll(100, 100, &image), 0u);
        // Clearing the log after the read leaves only the commands sent by the 0x32 call to
        // compare. An input of 0 sends nothing, while 0xFF or a missing input sends 0x06 then
        // 0x17.
        device.clearLog();
        BYTE in = row.input;
        ASSERT_EQ(command(0x32, row.withInput ? &in : nullptr), 0u);
        EXPECT_EQ(scannerCodes(), row.ends ? (std::vector<BYTE>{0x06, 0x17}) : std::vector<BYTE>{});
    }

    sim::ScannerSetup s;
    s.onePass = 0;
    device.scanner().setSetup(s);
    // With the scanner's onePass setting at 0, the parameters call fails with 1 and reports 2
    // passes.
    EXPECT_EQ(setParams(makeWindow(scanio::TYPE_GRAY, 8, 300, 300, 0, 0, 399, 399), makeMode(), 0), 1u);
    EXPECT_EQ(status.passes, 2u);
}

// Descreening runs with its reduction, scaling and sharpening: uniform
// areas come back unchanged, the test picture within a small tolerance.
// A device resolution below 300 dpi cannot be descreened.
TEST_F(Road, DescreeningChains) {
    {
        ASSERT_EQ(open(), 0u);
        ModeRecord m = makeMode();
        put16(m.data(), scanio::mode::RULING, 85);
        // 0..1199 is one inch, so 150 x 150 pixels. Setting the parameters and starting both
        // succeed; the refusal to descreen below 300 dpi shows up only in the read, as
        // SE_WRONG_DATA at stage 7.
        ASSERT_EQ(setParams(makeWindow(scanio::TYPE_GRAY, 8, 150, 150, 0, 0, 1199, 1199), m), 0u);
        ASSERT_EQ(command(0x31), 0u);
        std::vector<BYTE> image;
        EXPECT_EQ(readAll(150, 150, &image), 1u);
        EXPECT_EQ(status.error, scanio::SE_WRONG_DATA);
        EXPECT_EQ(status.stage, 7);
        ASSERT_EQ(command(0x32), 0u);
        zdClose(handle, &status);
        opened = false;
    }
    struct Row {
        const char* name;
        WORD flags;
        BYTE type;
        WORD dpi, ruling;
        bool uniform;
        // For 12-bit rows, samples and expected values are shifted left by 8, so a tolerance of 8
        // becomes 8 << 8 = 2048.
        int tolerance;  // mean absolute difference per sample
        BYTE bits = 8;
    } rows[] = {
        {"300 dpi device", 0x0FF3, scanio::TYPE_GRAY, 300, 85, true, 0},
        {"600 dpi device reduced", 0x0100, scanio::TYPE_GRAY, 150, 85, true, 0},
        {"colour at 100", 0x0100, scanio::TYPE_COLOUR, 100, 120, true, 0},
        {"picture at 300", 0x0FF3, scanio::TYPE_GRAY, 300, 133, false, 6},
        {"picture reduced to 150", 0x0100, scanio::TYPE_GRAY, 150, 85, false, 8},
        {"12 bits reduced", 0x0100, scanio::TYPE_GRAY, 150, 85, true, 0, 12},
        {"12 bits picture reduced", 0x0100, scanio::TYPE_GRAY, 150, 85, false, 8 << 8, 12},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        sim::Glass g;
        g.width = kGlassWidth;
        g.height = kGlassHeight;
        g.rgb.resize(size_t(g.width) * size_t(g.height) * 3);
        // Every pixel is either gray 100 in all three channels or the test picture's gray copied
        // to all three.
        for (int y = 0; y < g.height; ++y)
            for (int x = 0; x < g.width; ++x) {
                BYTE* p = &g.rgb[(size_t(y) * size_t(g.width) + size_t(x)) * 3];
                if (row.uniform)
                    p[0] = p[1] = p[2] = 100;
                else
                    p[0] = p[1] = p[2] = BYTE(grayAt(x, y));
            }
        device.scanner().setGlass(g);
        sim::ScannerSetup s;
        s.resolutionFlags = row.flags;
        device.scanner().setSetup(s);
        ASSERT_EQ(open(), 0u);
        ModeRecord m = makeMode();
        put16(m.data(), scanio::mode::RULING, row.ruling);
        ASSERT_EQ(setParams(makeWindow(row.type, row.bits, row.dpi, row.dpi, 0, 0, 1199, 1199), m), 0u)
            << status.error;
        ASSERT_EQ(command(0x31), 0u);
        // The window is one inch, so the line and column count equals the dpi, e.g. 150 lines of
        // 150 pixels.
        const DWORD pixels = row.dpi, channels = row.type == scanio::TYPE_COLOUR ? 3 : 1;
        const DWORD sample = row.bits > 8 ? 2 : 1, shift = row.bits > 8 ? 8 : 0;
        std::vector<BYTE> image;
        ASSERT_EQ(readAll(pixels * channels * sample, pixels, &image, 16), 0u)
            << status.error << " stage " << status.stage;
        long difference = 0;
        for (DWORD y = 0; y < pixels; ++y)
            for (DWORD x = 0; x < pixels * channels; ++x) {
                const BYTE* p = &image[(y * pixels * channels + x) * sample];
                int got = sample == 2 ? p[0] << 8 | p[1] : p[0];
                // Output pixel x stands for glass pixel x * 300 / dpi: at 150 dpi, output 7 maps
                // to glass 14. In uniform rows every sample must be 100 << shift.
                int want = (row.uniform ? 100 : grayAt(int(x * 300 / row.dpi), int(y * 300 / row.dpi))) << shift;
                difference += std::abs(got - want);
            }
        // This is the mean absolute difference, truncated by integer division; 150 dpi gray
        // averages over 22500 samples.
        EXPECT_LE(difference / long(pixels * pixels * channels), row.tolerance);
        ASSERT_EQ(command(0x32), 0u);
        zdClose(handle, &status);
        opened = false;
    }
}

TEST_F(Road, APictureFileOnTheGlass) {
    // A 600-dpi PPM picture: the device samples every other pixel at 300 dpi.
    auto path = root.path() / "glass.ppm";
    {
        std::ofstream f(path, std::ios::binary);
        // Pixel (x, y) of the 200 x 120 file holds x, y and x ^ y.
        f << "P6\n# test picture\n200 120\n255\n";
        for (int y = 0; y < 120; ++y)
            for (int x = 0; x < 200; ++x) f << char(x) << char(y) << char(x ^ y);
    }
    // A missing file is refused with a reply that starts with "error:", while the existing file is
    // answered with "ok".
    EXPECT_EQ(sim::runControl(device, "glass 600 " + (root.path() / "missing.ppm").string()).substr(0, 6), "error:");
    ASSERT_EQ(sim::runControl(device, "glass 600 " + path.string()), "ok");
    ASSERT_EQ(open(), 0u);
    ASSERT_EQ(setParams(makeWindow(scanio::TYPE_COLOUR, 8, 300, 300, 0, 0, 399, 239), makeMode()), 0u);
    ASSERT_EQ(command(0x31), 0u);
    std::vector<BYTE> image;
    ASSERT_EQ(readAll(300, 60, &image), 0u);
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 100; ++x) {
            const BYTE* p = &image[size_t(y) * 300 + size_t(3 * x)];
            // Output pixel (3, 1) comes from file pixel (6, 2), so it must read 6, 2 and 6 ^ 2 =
            // 4.
            ASSERT_EQ(p[0], BYTE(2 * x));
            ASSERT_EQ(p[1], BYTE(2 * y));
            ASSERT_EQ(p[2], BYTE((2 * x) ^ (2 * y)));
        }
}

TEST_F(Road, KivUsbOpenWaitsBeforeTheFirstTransaction) {
    auto file = root.path() / "debug.txt";
    setenv("K3820_DEBUG", file.c_str(), 1);
    // With KivUsbOpen set to 1 and a port owner window in place, ReservePort must succeed (1) only
    // after at least 500 ms.
    setDword("SOFTWARE\\Portshare", "KivUsbOpen", 1);
    scanio::setPortOwner(newWindow());
    DWORD t0 = now();
    EXPECT_EQ(scanio::ReservePort(), 1);
    // Turning the debug file off straight after the reservation keeps later steps from writing to
    // it.
    unsetenv("K3820_DEBUG");
    EXPECT_GE(now() - t0, 500u);
    std::ifstream f(file);
    std::string debug((std::istreambuf_iterator<char>(f)), {});
    size_t kiv = debug.find("TWAIN : KIV going into ReadFile\n"), granted = debug.find("TWAIN : PortRequested\n");
    ASSERT_NE(kiv, std::string::npos);
    // The port grant must be logged after the KIV read line, not before it.
    EXPECT_GT(granted, kiv);
    scanio::ReleasePort();
}

}  // namespace
