// Scan requests of every data type and resolution, with descreening on and
// off, against the picture on the simulated glass: each answer is the
// glass under the window at the requested resolution (within a tolerance),
// and every byte ZD_Read reports is a byte it wrote.
#include <cmath>

#include "sim/scanner.h"
#include "tests/scanio/frontend.h"

namespace {

// A smooth picture, so that the comparison measures where samples come
// from rather than how the filters treat edges; channels in glass pixels.
// Every value lies far from 0 and 255, so a byte left as the buffer's fill
// is always far from what it should be.
double channelAt(int c, double x, double y) {
    switch (c) {
    case 0: return 128 + 60 * std::sin(x / 29.0) * std::cos(y / 37.0);
    case 1: return 128 + 60 * std::sin(y / 33.0) * std::cos(x / 41.0);
    default: return 128 + 60 * std::sin((x + y) / 47.0);
    }
}
double grayAt(double x, double y) {
    return (299 * channelAt(0, x, y) + 587 * channelAt(1, x, y) + 114 * channelAt(2, x, y)) / 1000;
}

constexpr WORD kLeft = 600, kTop = 600, kExtent = 200;  // a sixth of an inch, half an inch in

class Requests : public ScanMachine {
protected:
    void SetUp() override {
        ScanMachine::SetUp();
        sim::Glass g;
        g.width = kGlassWidth;
        g.height = kGlassHeight;
        g.rgb.resize(size_t(g.width) * size_t(g.height) * 3);
        for (int y = 0; y < g.height; ++y)
            for (int x = 0; x < g.width; ++x)
                for (int c = 0; c < 3; ++c)
                    g.rgb[(size_t(y) * size_t(g.width) + size_t(x)) * 3 + size_t(c)] =
                        BYTE(std::lround(channelAt(c, x, y)));
        device.scanner().setGlass(g);
    }

    // One scan read in pieces into buffers filled with `fill` first.
    DWORD scan(BYTE type, WORD dpi, WORD ruling, BYTE fill, std::vector<BYTE>* image, scanio::ScanSize* size) {
        const BYTE bits = type == scanio::TYPE_LINEART ? 1 : 8;
        *size = sizeOf(type, bits, dpi, dpi, kLeft, kTop, kLeft + kExtent - 1, kTop + kExtent - 1);
        ModeRecord m = makeMode();
        put16(m.data(), scanio::mode::RULING, ruling);
        put16(m.data(), scanio::mode::BUFFER_KB, 64);  // the window is small
        if (DWORD r = setParams(makeWindow(type, bits, dpi, dpi, kLeft, kTop, kLeft + kExtent - 1, kTop + kExtent - 1), m))
            return r;
        if (DWORD r = command(0x31)) return r;
        image->clear();
        const DWORD lineBytes = size->bytesPerLine;
        std::vector<BYTE> buffer(lineBytes * 40);
        DWORD result = 0;
        while (image->size() < size_t(lineBytes) * size->lines) {
            std::fill(buffer.begin(), buffer.end(), fill);
            DWORD produced = 0;
            status = fresh();
            result = zdRead(handle, buffer.data(), DWORD(buffer.size()), &produced, &status);
            if (result || produced == 0) break;
            image->insert(image->end(), buffer.begin(), buffer.begin() + produced);
        }
        const ScanStatus read = status;
        command(0x32);
        status = read;
        return result;
    }
};

double psnr(double squaredError, size_t samples) {
    if (squaredError == 0) return 99;
    return 10 * std::log10(255.0 * 255.0 * double(samples) / squaredError);
}

TEST_F(Requests, EveryTypeAndResolutionGivesTheGlassUnderTheWindow) {
    ASSERT_EQ(open(), 0u);
    struct Row {
        BYTE type;
        WORD dpi;
        WORD ruling;
        DWORD error;  // 0: the scan succeeds
        WORD flags = 0x0FF3;
    };
    std::vector<Row> rows;
    for (BYTE type : {scanio::TYPE_GRAY, scanio::TYPE_COLOUR, scanio::TYPE_LINEART})
        for (WORD dpi : {75, 150, 300, 600, 1200})
            for (WORD ruling : {0, 85}) {
                // Descreening needs gray or colour from a device at 300 dpi or more.
                const bool deviceBelow300 = dpi < 300;
                DWORD error = ruling && (type == scanio::TYPE_LINEART || deviceBelow300) ? scanio::SE_WRONG_DATA : 0;
                rows.push_back({type, dpi, ruling, error});
            }
    // A device that scans only 600 dpi: everything below is reduced and scaled.
    rows.push_back({scanio::TYPE_GRAY, 75, 85, 0, 0x0100});
    rows.push_back({scanio::TYPE_GRAY, 300, 85, 0, 0x0100});
    rows.push_back({scanio::TYPE_COLOUR, 150, 85, 0, 0x0100});
    rows.push_back({scanio::TYPE_COLOUR, 600, 85, 0, 0x0100});

    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << "type " << int(r.type) << ", " << r.dpi << " dpi, ruling " << r.ruling
                                        << ", flags " << std::hex << r.flags);
        sim::ScannerSetup s;
        s.resolutionFlags = r.flags;
        device.scanner().setSetup(s);
        std::vector<BYTE> first, second;
        scanio::ScanSize size{};
        DWORD result = scan(r.type, r.dpi, r.ruling, 0x00, &first, &size);
        if (r.error) {
            EXPECT_EQ(result, 1u);
            EXPECT_EQ(status.error, r.error);
            continue;
        }
        ASSERT_EQ(result, 0u) << "error " << status.error << " stage " << status.stage;
        const size_t lineBytes = size.bytesPerLine, lines = size.lines;
        ASSERT_EQ(first.size(), lineBytes * lines);

        const double step = 300.0 / r.dpi;
        auto glassX = [&](size_t i) { return kLeft / 4 + (double(i) + 0.5) * step - 0.5; };
        auto glassY = [&](size_t j) { return kTop / 4 + (double(j) + 0.5) * step - 0.5; };
        if (r.type == scanio::TYPE_LINEART) {
            // Any bit pattern is a picture: read again into buffers of the
            // other fill, where a byte reported but not written would differ.
            ASSERT_EQ(scan(r.type, r.dpi, r.ruling, 0xFF, &second, &size), 0u);
            ASSERT_EQ(second, first);
            // A set bit is light: the glass at or above mid-gray.
            size_t wrong = 0;
            for (size_t j = 0; j < lines; ++j)
                for (size_t i = 0; i < lineBytes * 8; ++i) {
                    bool light = first[j * lineBytes + i / 8] & (0x80 >> (i % 8));
                    wrong += light != (grayAt(glassX(i), glassY(j)) >= 128);
                }
            EXPECT_LE(double(wrong), 0.03 * double(lines * lineBytes * 8));
            continue;
        }
        const size_t channels = r.type == scanio::TYPE_COLOUR ? 3 : 1, pixels = lineBytes / channels;
        double squared = 0, worst = 0;
        for (size_t j = 0; j < lines; ++j)
            for (size_t i = 0; i < pixels; ++i)
                for (size_t c = 0; c < channels; ++c) {
                    double want = channels == 3 ? channelAt(int(c), glassX(i), glassY(j)) : grayAt(glassX(i), glassY(j));
                    double d = first[j * lineBytes + i * channels + c] - want;
                    squared += d * d;
                    worst = std::max(worst, std::abs(d));
                }
        EXPECT_GE(psnr(squared, lines * pixels * channels), 25.0);
        // A byte left as the zero fill would be at least 68 off.
        EXPECT_LT(worst, 50.0);
    }
}

}  // namespace
