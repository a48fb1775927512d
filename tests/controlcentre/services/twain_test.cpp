// TWAIN acquisitions of the control centre on the real road.
#include <gtest/gtest.h>

#include "controlcentre/services/twainsession.h"
#include "platform/imaging/dib.h"
#include "platform/ipc/globalmem.h"
#include "tests/controlcentre/services/scanmachine.h"

namespace {

// Scanning fixture built on ScanServicesMachine. scan() runs one TwainScan and unpacks every page
// handed back.
class TwainScanTest : public ScanServicesMachine {
protected:
    // rc stays -1 if TwainScan is never reached. count is the page limit going in and the number
    // of pages delivered coming out.
    struct Result {
        int rc = -1;
        int count = 0;
        std::vector<imaging::DibLayout> pages;
        std::vector<imaging::Picture> pictures;
    };
    // TwainScan fills `block` with page handles, which ReadPageHandles lists. Each page's DIB
    // layout is read while the page is locked. Pages whose layout does not parse are dropped from
    // `pages`, so the tests check both count and pages.size().
    Result scan(int mode, int limit, int contrast, bool longPage) {
        Result r;
        HGLOBAL block = 0;
        r.count = limit;
        r.rc = services.TwainScan(mode, &block, &r.count, contrast, longPage);
        std::vector<HGLOBAL> pages;
        CTwainSession::ReadPageHandles(block, pages);
        for (HGLOBAL h : pages) {
            auto layout = imaging::dibLayout(static_cast<const BYTE*>(GlobalLock(h)), GlobalSize(h));
            GlobalUnlock(h);
            if (layout) r.pages.push_back(*layout);
            if (auto p = imaging::pictureFromDib(h)) r.pictures.push_back(*p);
        }
        // The page block is released only after every page has been read.
        CTwainSession::FreePages(block);
        return r;
    }
};

TEST_F(TwainScanTest, ColourPagesFromTheFeederAreTrimmedToTheirContent) {
    setFeeder(2);
    // Mode 3, limit 42, contrast 2, with long pages allowed.
    Result r = scan(3, 42, 2, true);
    ASSERT_EQ(r.rc, 0);
    ASSERT_EQ(r.count, 2);
    ASSERT_EQ(r.pages.size(), 2u);
    EXPECT_EQ(feeder(), 0);
    // 8.4 inch at 75 dpi; the frame's 14 inches are cut to the glass's 11.7,
    // then the white first inch is trimmed away.
    EXPECT_EQ(r.pages[0].width, 630);
    EXPECT_EQ(r.pages[0].bitsPerPixel, 24);
    // 11.7 inches at 75 dpi gives 877 rows, rounded down, before the blank top is removed.
    EXPECT_EQ(r.pages[0].height, 877 - kBlankTop);
    // The last scan window the simulated scanner received shows the resolution actually used.
    const auto& windows = device.scanner().windows();
    ASSERT_FALSE(windows.empty());
    EXPECT_EQ(windows.back().xDpi, 75);
    // The first row kept is the first dark band.
    EXPECT_LT(r.pictures[0].grey(100, 0), 100);
    EXPECT_GT(r.pictures[0].grey(100, 60), 150);
}

TEST_F(TwainScanTest, PageLimitAndFrameWithoutLongPage) {
    setFeeder(3);
    // A limit of 1 stops after one sheet and leaves two in the feeder; without long pages the
    // frame is not trimmed.
    Result r = scan(0, 1, 1, false);
    ASSERT_EQ(r.rc, 0);
    EXPECT_EQ(r.count, 1);
    EXPECT_EQ(feeder(), 2);
    ASSERT_EQ(r.pages.size(), 1u);
    // Black and white at 150 dpi over 8.4 x 11 inch, not trimmed.
    EXPECT_EQ(r.pages[0].bitsPerPixel, 1);
    // 11 inches at 150 dpi gives 1650 rows. The width is only bounded from below.
    EXPECT_EQ(r.pages[0].height, 1650);
    EXPECT_GE(r.pages[0].width, 1256);
    EXPECT_LT(r.pictures[0].grey(100, 10), 100 + 156);  // white top of the page
    EXPECT_EQ(r.pictures[0].grey(100, 10), 255);
    EXPECT_EQ(r.pictures[0].grey(100, 160), 0);
}

TEST_F(TwainScanTest, MemoryTransferOfColourAt150) {
    // No feeder is set up, so this scan is expected to return a single page.
    Result r = scan(4, 42, 4, true);
    ASSERT_EQ(r.rc, 0);
    ASSERT_EQ(r.count, 1);
    EXPECT_EQ(r.pages[0].width, 1260);
    // 1260 is 8.4 × 150 and 1755 is 11.7 × 150. The trimmed top is twice kBlankTop because the
    // same white band spans twice as many rows at 150 dpi as at 75.
    EXPECT_EQ(r.pages[0].height, 1755 - 2 * kBlankTop);
    EXPECT_EQ(r.pages[0].bitsPerPixel, 24);
    EXPECT_LT(r.pictures[0].grey(200, 2), 100);
    EXPECT_GT(r.pictures[0].grey(200, 120), 150);
}

TEST_F(TwainScanTest, NoDeviceSourceOrEmptyFeeder) {
    // An unknown data source returns rc 1 with no pages.
    machine::setSetting("TwainSources", "NOSUCH.DS");
    Result r = scan(3, 42, 2, true);
    EXPECT_EQ(r.rc, 1);
    EXPECT_EQ(r.count, 0);
    machine::setSetting("TwainSources", "K3820DS2.DS;K3820DS.DS");
    setFeeder(0);
    // The real sources but an empty feeder: rc 0, no pages, and no scan window is ever sent.
    r = scan(3, 42, 2, true);
    EXPECT_EQ(r.rc, 0);
    EXPECT_EQ(r.count, 0);
    EXPECT_TRUE(device.scanner().windows().empty());
}

}  // namespace
