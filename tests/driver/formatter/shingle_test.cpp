// The shingle mode chosen for each media, print mode and configuration, and
// the order in which the pen groups' swaths go out.
#include <gtest/gtest.h>

#include "driver/formatter/fcstore.h"
#include "tests/driver/formatter/harness.h"

namespace {

// Each case builds its own settings, capture device and record, starts the document and the page,
// and reads the shingle mode from the store only after both starts; the page and the document are
// ended within the round, so no case reuses another's record.
TEST(ShingleMode, ByMediaPrintModeAndConfiguration) {
    struct Case {
        int media, pmc, cfg, pageClass, bpp, mode;
    } cases[] = {
        {0, 0, 4, 0, 1, 0}, {3, 0, 3, 0, 2, 0},                        // draft: one pass
        {0, 2, 1, 0, 1, 0}, {0, 2, 1, 2, 1, 3}, {5, 2, 4, 0, 1, 0},  // plain paper at 600 dpi
        {4, 2, 4, 2, 1, 1}, {0, 2, 3, 0, 1, 1}, {0, 2, 6, 0, 1, 1},
        {1, 2, 4, 0, 1, 2}, {3, 2, 3, 0, 1, 3}, {2, 2, 1, 0, 1, 2},  // coated and glossy media
        {0, 4, 6, 0, 1, 1}, {2, 4, 3, 0, 1, 2}, {2, 4, 6, 0, 1, 1},  // 1200 dpi
        {1, 5, 1, 0, 1, 2},                                          // 2400 dpi
        {0, 3, 3, 0, 1, 0}, {0, 3, 3, 0, 2, 1}, {0, 1, 1, 0, 1, 0},  // the default by bits per pixel
    };
    for (const Case& c : cases) {
        JobSettings j;
        j.mediaCode = c.media;
        j.printModeCode = c.pmc;
        j.numPlanes = c.cfg;
        j.pageClass = c.pageClass;
        j.bitsPerPixel = c.bpp;
        CaptureDevice dev;
        DvDataRec rec = makeRecord(j, &dev);
        // Both starts must return 1; since these are ASSERTs, a failed start ends the whole test
        // rather than skipping to the next case.
        ASSERT_EQ(FCStartDoc(&rec), 1);
        ASSERT_EQ(FCStartPage(&rec), 1);
        EXPECT_EQ(fcStore(&rec)->shingleMode, c.mode)
            << "media " << c.media << " pmc " << c.pmc << " cfg " << c.cfg << " class " << c.pageClass;
        FCEndPage(&rec);
        FCEndDoc(&rec);
    }
}

TEST(SwathOrder, ColourGoesFirstInEachPass) {
    for (int cfg : {4, 6}) {
        JobSettings j;
        j.numPlanes = cfg;
        j.printModeCode = 3;
        // Every caller plane gets one dot on each of the 200 lines, at column 50 + 10k for plane
        // k, so swaths of both kinds can go out at the same height.
        PageImage p = blankPage(j, 200);
        for (int l = 0; l < 200; ++l)
            for (int k = 0; k < p.callerPlanes; ++k) p.set(l, k, 50 + 10 * k);
        std::vector<PageImage> pages{p};
        Result r = runJob(j, pages);
        ASSERT_TRUE(r.stream.ok) << r.stream.error;
        const auto& sw = r.stream.sheets.at(0).swaths;
        int pairs = 0;
        // Two consecutive swaths at the same y are taken as one pass's pair: the first must have
        // blackOrPhoto 0 and the second 1. A swath whose y no neighbour shares is not checked.
        for (size_t i = 1; i < sw.size(); ++i)
            if (sw[i].y == sw[i - 1].y) {
                EXPECT_EQ(sw[i - 1].blackOrPhoto, 0) << cfg << " swath " << i;
                EXPECT_EQ(sw[i].blackOrPhoto, 1) << cfg << " swath " << i;
                ++pairs;
            }
        // Requiring at least one pair keeps the order check from passing when no two swaths share
        // a y.
        EXPECT_GT(pairs, 0) << cfg;
    }
}

}  // namespace
