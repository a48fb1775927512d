/*
 * Drives the imaging pipeline through NewDoc, NewPage, SendLine, FinishPage and FinishDoc as the
 * core calls them, with the recording formatter capturing strips and call order. Device holds the
 * page settings, the pipeline state, the formatter record, and plane and error buffers sized from
 * the resolution. Its patch method sends solid lines and counts the dots per plane position across
 * the strips they produced. The tests check halftoner choice and derived values, the tone table,
 * channel mapping, line geometry and the enhanced module's lifetime. They also check that
 * imagingBlocks returns to zero after every lifecycle, including failed allocations.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "driver/formatter/fcrecord.h"
#include "driver/imaging/colorfunc.h"
#include "driver/imaging/enhanced.h"
#include "driver/imaging/pipeline.h"
#include "driver/imaging/planes.h"
#include "driver/imaging/tags.h"
#include "tests/driver/imaging/fake_formatter.h"

namespace {

// Live blocks under the colour cache, halftone and imaging pool tags. Zero means the pipeline
// released everything it allocated.
size_t imagingBlocks() {
    return engine::liveBlocks(kColorCachePoolTag) + engine::liveBlocks(kHalftonePoolTag) +
           engine::liveBlocks(kImagingPoolTag);
}

bool bit(const BYTE* plane, LONG x) { return plane[x / 8] & (0x80 >> (x % 8)); }

// A page as the core hands it to the pipeline on the direct road: settings,
// line width, the band line buffers and the formatter record; and the
// pipeline's state the core keeps for it.
struct Device {
    ImagingPage page{};
    ImagingState state{};
    DvDataRec rec{};
    std::vector<BYTE> planes, errors;
    std::u16string doc = u"Letter";
    LONG rasterLine = 0;
    // Print mode 1 runs at 300 dpi, others at 600. At 600 the plane buffer is 36 * 600 = 21600
    // bytes and the error buffer 384 * 600 = 230400.
    Device(int config, int printMode, int halftoneMode, LONG lineWidth = 4800) {
        page.lineWidth = lineWidth;
        page.resolution = printMode == 1 ? 300 : 600;
        page.printMode = static_cast<BYTE>(printMode);
        page.halftoneMode = static_cast<BYTE>(halftoneMode);
        page.configuration = static_cast<SHORT>(config);
        page.mediaType = 1;
        page.docName = doc.data();
        planes.resize(36 * page.resolution);
        errors.resize(384 * page.resolution);
        page.planeBuffer = planes.data();
        page.planeBufferSize = static_cast<ULONG>(planes.size());
        page.errorBuffer = errors.data();
        page.errorBufferSize = static_cast<ULONG>(errors.size());
        rec.bitsPerPixel = 1;
        // The formatter record's plane count equals the configuration number, at one bit per
        // pixel.
        rec.numPlanes = static_cast<BYTE>(config);
        rec.printModeCode = static_cast<BYTE>(printMode);
        page.formatter = &rec;
        // Clears the recorder and makes each recorded strip copy the whole plane buffer.
        resetFakeFormatter(planes.size());
    }
    int newDoc() { return NewDoc(&page, &state); }
    int newPage() {
        // Each page restarts patch's raster line count at 0.
        rasterLine = 0;
        return NewPage(&page, &state);
    }
    void sendLine(BYTE* row, LONG first, LONG last, LONG line) { SendLine(&page, &state, row, first, last, line); }
    void finishPage() { FinishPage(&state, &rec); }
    void finishDoc() { FinishDoc(&state, &rec); }
    ULONG planeBytes() const { return imagingPlaneBytes(&page); }
    // Sends lines of one colour from first to last; returns the dots per
    // plane position over the strips sent.
    std::vector<long> patch(BYTE r, BYTE g, BYTE b, LONG first, LONG last, int lines) {
        // White outside first..last, so only the patch can produce dots.
        std::vector<BYTE> row(3 * (last + 1), 255);
        for (LONG x = first; x <= last; ++x) row[3 * x] = r, row[3 * x + 1] = g, row[3 * x + 2] = b;
        // Counts only the strips this call produced.
        size_t before = fakeFormatter().strips.size();
        for (int i = 0; i < lines; ++i) sendLine(row.data(), first, last, rasterLine++);
        std::vector<long> dots(9, 0);
        const auto& strips = fakeFormatter().strips;
        for (size_t s = before; s < strips.size(); ++s)
            for (int p = 0; p < 9; ++p)
                for (LONG x = 0; x < static_cast<LONG>(planeBytes()) * 8; ++x)
                    dots[p] += bit(strips[s].planes.data() + p * planeBytes(), x);
        return dots;
    }
};

}  // namespace

TEST(Pipeline, HalftonerChoiceAndDerivedValues) {
    struct Case {
        int hm, pm;
        Halftoner h;
    } cases[] = {{1, 2, Halftoner::ErrDiff},  {1, 4, Halftoner::ErrDiff}, {1, 5, Halftoner::Enhanced},
                 {1, 1, Halftoner::Matrix},   {1, 7, Halftoner::Matrix},  {2, 5, Halftoner::Mono},
                 {3, 2, Halftoner::Matrix},   {4, 5, Halftoner::Enhanced}, {4, 3, Halftoner::ErrDiff},
                 {4, 1, Halftoner::ErrDiff},  {0, 2, Halftoner::Mono},    {9, 5, Halftoner::Mono}};
    // Halftone mode 1 picks by print mode (2 and 4 error diffusion, 5 enhanced, 1 and 7 matrix).
    // Modes 0, 2 and 9 give Mono.
    for (const Case& c : cases) EXPECT_EQ(chooseHalftoner(c.hm, c.pm), c.h) << c.hm << "/" << c.pm;
    EXPECT_EQ(enhancedInkSet(1), 0u);
    EXPECT_EQ(enhancedInkSet(3), 2u);
    EXPECT_EQ(enhancedInkSet(4), 2u);
    EXPECT_EQ(enhancedInkSet(6), 3u);
    Device d(4, 5, 4);
    // The line width is the configuration times lineWidth, 4 * 4800 = 19200, and the plane bytes
    // are 19200 / 8 = 2400.
    EXPECT_EQ(imagingLineWidth(&d.page), 4 * 4800);
    EXPECT_EQ(imagingPlaneBytes(&d.page), 2400u);
    // Print mode code to threshold, colour dot and black dot: codes 2 and 3 share one set, and
    // codes 0 and 1 lower the black dot to 255.
    for (auto [code, t, c, k] : {std::tuple{5, 8192, 1023, 2047}, {4, 4096, 511, 1023}, {3, 2048, 255, 512},
                                  {2, 2048, 255, 512}, {1, 2048, 255, 255}, {0, 2048, 255, 255}}) {
        d.rec.printModeCode = static_cast<BYTE>(code);
        setErrDiffValues(&d.state, &d.rec);
        EXPECT_EQ(d.state.errDiffValues[0], t);
        EXPECT_EQ(d.state.errDiffValues[1], c);
        EXPECT_EQ(d.state.errDiffValues[2], k);
    }
}

TEST(Pipeline, DocumentToneTableAndFormatterJob) {
    auto d = std::make_unique<Device>(4, 2, 1);
    EXPECT_EQ(d->newDoc(), 1);
    EXPECT_EQ(d->state.identityTone, 1);
    for (int i = 0; i < 256; ++i) EXPECT_EQ(d->state.toneTable[i], i);
    // The second call finds rec.store set and does not start another formatter job.
    EXPECT_EQ(d->newDoc(), 1);  // the job's store exists: no second job start
    EXPECT_EQ(fakeFormatter().calls, (std::vector<std::string>{"FCStartDoc"}));
    d->page.brightness = 25;
    d->page.contrast = 0;
    d->newDoc();
    EXPECT_EQ(d->state.identityTone, 0);
    // Brightness 25 replaces the identity table: entry 128 becomes 175.
    EXPECT_EQ(d->state.toneTable[128], 175);
    d->rec.store = nullptr;
    fakeFormatter().startDocResult = 0;
    // With the store cleared and FCStartDoc failing, NewDoc reports the failure.
    EXPECT_EQ(d->newDoc(), 0);
}

TEST(Pipeline, ChannelIdentityThroughThePage) {
    auto d = std::make_unique<Device>(4, 2, 1);
    ASSERT_EQ(d->newDoc(), 1);
    ASSERT_EQ(d->newPage(), 1);
    // Configuration 4 with halftone mode 1 selects the colour function named ctmapnc4 and a colour
    // cache.
    EXPECT_STREQ(pixelFunctionName(d->state.colorFunction), "ctmapnc4");
    ASSERT_NE(d->state.colorCache, nullptr);
    struct Case {
        BYTE r, g, b;
        bool c, m, y, k;
    } cases[] = {{255, 0, 0, false, true, true, false}, {0, 255, 0, true, false, true, false},
                 {0, 0, 255, true, true, false, false}, {0, 0, 0, false, false, false, true},
                 {255, 255, 255, false, false, false, false}};
    const LONG first = 40, last = 551;
    const int lines = 48;
    for (const Case& c : cases) {
        auto dots = d->patch(c.r, c.g, c.b, first, last, lines);
        const bool want[4] = {c.c, c.m, c.y, c.k};
        for (int p = 0; p < 4; ++p) EXPECT_EQ(dots[p] > 0, want[p]) << int(c.r) << "," << int(c.g) << "," << int(c.b) << " plane " << p;
        if (c.r == 0 && c.g == 0 && c.b == 0) {
            // Black: level 239 with a black dot worth two pixels: about 239 / 512 coverage.
            double coverage = double(dots[3]) / ((last - first + 1) * lines);
            EXPECT_NEAR(coverage, 239.0 / 512.0, 0.02);
        }
        if (c.r == 255 && c.g == 0) {
            double coverage = double(dots[1]) / ((last - first + 1) * lines);
            EXPECT_NEAR(coverage, 102.0 / 255.0, 0.03);  // magenta of red, near the table's 103
        }
    }
    const auto& strip = fakeFormatter().strips.back();
    // The byte range runs from 40 / 8 = 5 to the exclusive end 551 / 8 + 1 = 69.
    EXPECT_EQ(strip.firstByte, first / 8);
    EXPECT_EQ(strip.endByte, last / 8 + 1);
    d->finishPage();
    d->finishDoc();
    // Strips are not logged in calls, so only the document and page calls appear, in order.
    EXPECT_EQ(fakeFormatter().calls,
              (std::vector<std::string>{"FCStartDoc", "FCStartPage", "FCEndPage", "FCEndDoc"}));
    EXPECT_EQ(imagingBlocks(), 0u) << engine::liveReport();
}

TEST(Pipeline, LineGeometryAndLimits) {
    auto d = std::make_unique<Device>(1, 2, 1);
    d->newDoc();
    d->newPage();
    std::vector<BYTE> row(3 * 20000, 0);
    // Pixels 3 to 17 become bytes 0 to 2, with endByte exclusive at 3. The raster line number 5
    // passes to the formatter unchanged.
    d->sendLine(row.data(), 3, 17, 5);
    ASSERT_EQ(fakeFormatter().strips.size(), 1u);
    EXPECT_EQ(fakeFormatter().strips[0].firstByte, 0);
    EXPECT_EQ(fakeFormatter().strips[0].endByte, 3);
    EXPECT_EQ(fakeFormatter().strips[0].line, 5);
    // A custom page wider than the buffers: the line is cut at what they hold.
    d->page.lineWidth = 9000;
    d->sendLine(row.data(), 0, 8999, 6);
    // 600 bytes are 4800 pixels, the width the buffers were sized for.
    EXPECT_EQ(fakeFormatter().strips[1].endByte, 600);
    // White and nothing outside the range.
    d->sendLine(row.data(), 10, 5, 7);
    EXPECT_EQ(fakeFormatter().strips.size(), 2u);
    d->finishPage();
    d->finishDoc();
}

TEST(Pipeline, UnknownHalftoneModeNeverWritesAMissingPlane) {
    // Halftone mode 9 falls back to Mono, which prints through the black plane. Configuration 3
    // has none, so nothing prints.
    auto d = std::make_unique<Device>(3, 2, 9);
    d->newDoc();
    d->newPage();
    auto dots = d->patch(0, 0, 0, 0, 100, 2);
    for (long n : dots) EXPECT_EQ(n, 0);
    d->finishPage();
    d->finishDoc();
    auto k = std::make_unique<Device>(4, 2, 9);
    k->newDoc();
    k->newPage();
    // In configuration 4 black is plane position 3, and each of the 101 pixels 0..100 gets a dot.
    EXPECT_EQ(k->patch(0, 0, 0, 0, 100, 1)[3], 101);  // no dither: every non-white pixel
    k->finishPage();
    k->finishDoc();
}

TEST(Pipeline, GreyMatchingOnPhotoConfigurationUsesCompositeGrey) {
    auto d = std::make_unique<Device>(6, 2, 1);
    // Colour matching 3 on configuration 6 selects compositeGrayPixelValue.
    d->page.colorMatching = 3;
    d->newDoc();
    d->newPage();
    EXPECT_STREQ(pixelFunctionName(d->state.colorFunction), "compositeGrayPixelValue");
    EXPECT_NE(d->state.colorCache, nullptr);
    auto dots = d->patch(60, 60, 60, 0, 255, 16);
    EXPECT_GT(dots[0], 0);
    EXPECT_GT(dots[1], 0);
    EXPECT_GT(dots[2], 0);
    // A mid grey prints on positions 0 to 2 (cyan, magenta, yellow) only, never on the light inks
    // or black.
    for (int p = 3; p < 9; ++p) EXPECT_EQ(dots[p], 0);
    d->finishPage();
    d->finishDoc();
    EXPECT_EQ(imagingBlocks(), 0u);
}

TEST(Pipeline, EnhancedPagesCreateAndReleaseTheirModule) {
    for (int config : {1, 4, 6}) {
        auto d = std::make_unique<Device>(config, 5, 4);
        d->newDoc();
        ASSERT_EQ(d->newPage(), 1);
        ASSERT_NE(d->state.halftoneModule, nullptr);
        int buffers = 0;
        // The module holds one line error buffer per ink of the configuration: 1, 4 or 6.
        for (int16_t* e : d->state.halftoneModule->lineError) buffers += e != nullptr;
        EXPECT_EQ(buffers, config == 1 ? 1 : (config == 4 ? 4 : 6));
        auto dots = d->patch(0, 0, 0, 0, 4000, 8);
        // The black plane sits at position 0, 3 or 5 for configurations 1, 4 and 6 at one bit.
        EXPECT_GT(dots[config == 1 ? 0 : (config == 4 ? 3 : 5)], 0) << config;
        d->finishPage();
        // FinishPage releases the enhanced module and nulls the state's pointer.
        EXPECT_EQ(d->state.halftoneModule, nullptr);
        d->finishPage();  // a second page end releases nothing again
        d->finishDoc();
        EXPECT_EQ(imagingBlocks(), 0u) << engine::liveReport();
    }
}

TEST(Pipeline, NoImagingBlocksSurviveAnyLifecycle) {
    // (a) DOS job after a colour document on the same device state.
    {
        auto d = std::make_unique<Device>(4, 2, 1);
        d->newDoc();
        d->newPage();
        d->patch(10, 200, 30, 0, 63, 2);
        d->finishPage();
        d->finishDoc();
        std::u16string dos = u"DOS Emulation Print Job";
        d->page.docName = dos.data();
        d->newDoc();
        d->newPage();
        EXPECT_EQ(d->state.colorCache, nullptr);
        auto dots = d->patch(0, 0, 0, 0, 63, 1);
        // Black at 255 with a dot worth two pixels; the diffusion's random
        // walk starts where the colour page before left it.
        EXPECT_NEAR(dots[3], 32, 8);
        // The DOS job runs without a colour cache and prints black alone.
        EXPECT_EQ(dots[0] + dots[1] + dots[2], 0);
        d->finishPage();
        d->finishDoc();
        EXPECT_EQ(imagingBlocks(), 0u);
    }
    // (b) A job aborted mid-page ends with the document only.
    for (int pm : {2, 5}) {
        auto d = std::make_unique<Device>(6, pm, pm == 5 ? 4 : 1);
        d->newDoc();
        d->newPage();
        d->patch(1, 2, 3, 0, 99, 1);
        EXPECT_GT(imagingBlocks(), 0u);
        // FinishDoc without FinishPage still releases the page's blocks.
        d->finishDoc();
        EXPECT_EQ(imagingBlocks(), 0u) << pm;
    }
    // (c) Page starts that fail at each allocation, or in the formatter.
    for (unsigned nth = 1; nth <= 12; ++nth) {
        auto d = std::make_unique<Device>(6, 5, 4);
        d->newDoc();
        // Fails the nth allocation of the page start, then is set back to 0 before anything else
        // allocates.
        engine::failAllocation(nth);
        int ok = d->newPage();
        engine::failAllocation(0);
        if (ok) {
            // The cache is optional: a page without one still converts.
            d->patch(1, 2, 3, 0, 99, 1);
            d->finishPage();
        } else {
            // A failed page start leaves neither module nor cache behind.
            EXPECT_EQ(d->state.halftoneModule, nullptr);
            EXPECT_EQ(d->state.colorCache, nullptr);
        }
        d->finishDoc();
        EXPECT_EQ(imagingBlocks(), 0u) << nth;
    }
    {
        auto d = std::make_unique<Device>(4, 5, 4);
        d->newDoc();
        // The formatter refuses the page: NewPage returns 0 and holds no blocks.
        fakeFormatter().startPageResult = 0;
        EXPECT_EQ(d->newPage(), 0);
        EXPECT_EQ(imagingBlocks(), 0u);
        d->finishDoc();
    }
    // (d) Two page starts without an end between them.
    {
        auto d = std::make_unique<Device>(4, 5, 4);
        d->newDoc();
        d->newPage();
        // A second NewPage without FinishPage between them must not strand the first page's
        // blocks.
        d->newPage();
        d->finishPage();
        d->finishDoc();
        EXPECT_EQ(imagingBlocks(), 0u);
    }
}
