// The imaging library's page editing that the cover page uses: a white
// page, a rectangle cut out of a scanned picture of either polarity, and
// the cut-out combined into the page, clipped at every edge.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/imaging/dib.h"
#include "platform/imaging/edit.h"
#include "platform/ipc/globalmem.h"
#include "tests/controlcentre/services/monodib.h"

namespace {

// A 1-bit picture; with entry 0 black a set bit is white.
HGLOBAL monoPicture(int w, int h, bool entry0Black, bool (*dark)(int, int)) {
    return testpictures::monoDib(w, h, entry0Black, dark);
}

bool diagonal(int x, int y) { return x == y; }

TEST(ImageEdit, CutOutOfEitherPolarityCombinesClippedIntoAWhitePage) {
    for (bool entry0Black : {false, true}) {
        SCOPED_TRACE(entry0Black);
        HGLOBAL picture = monoPicture(40, 30, entry0Black, diagonal);
        // Partly outside the picture: clipped to (10, 5) .. (40, 30).
        HGLOBAL cut = imaging::cropDib(picture, 10, 5, 60, 50);
        ASSERT_NE(cut, 0u);
        auto c = imaging::pictureFromDib(cut);
        ASSERT_TRUE(c);
        EXPECT_EQ(c->width, 30);
        EXPECT_EQ(c->height, 25);
        for (int y = 0; y < 25; ++y)
            for (int x = 0; x < 30; ++x) ASSERT_EQ(c->grey(x, y) < 128, x + 10 == y + 5) << x << "," << y;

        HGLOBAL page = imaging::createWhiteDib(20, 20, 200);
        ASSERT_TRUE(imaging::combineDib(page, -5, 3, cut));
        auto p = imaging::pictureFromDib(page);
        ASSERT_TRUE(p);
        EXPECT_NEAR(p->xDpi, 200, 1);
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 20; ++x) {
                // Page (x, y) is cut-out (x + 5, y - 3), picture (x + 15, y + 2).
                const bool inside = y >= 3;
                ASSERT_EQ(p->grey(x, y) < 128, inside && x + 15 == y + 2) << x << "," << y;
            }
        // White pixels of the source whiten the page too.
        HGLOBAL black = imaging::cropDib(picture, 0, 0, 1, 1);  // the dark corner pixel
        ASSERT_TRUE(imaging::combineDib(page, 13, 13, black));
        EXPECT_LT(imaging::pictureFromDib(page)->grey(13, 13), 128);
        ASSERT_TRUE(imaging::combineDib(page, 13, 13, imaging::cropDib(cut, 1, 0, 2, 1)));
        EXPECT_GE(imaging::pictureFromDib(page)->grey(13, 13), 128);
        for (HGLOBAL h : {picture, cut, page, black}) GlobalFree(h);
    }
}

TEST(ImageEdit, NothingOutsideOrUnreadable) {
    HGLOBAL picture = monoPicture(16, 16, false, diagonal);
    EXPECT_EQ(imaging::cropDib(picture, 16, 0, 30, 10), 0u);   // right of it
    EXPECT_EQ(imaging::cropDib(picture, 5, 5, 5, 9), 0u);      // no width
    EXPECT_EQ(imaging::cropDib(0, 0, 0, 4, 4), 0u);
    HGLOBAL page = imaging::createWhiteDib(8, 8, 0);
    // Far outside the page: nothing changes.
    EXPECT_TRUE(imaging::combineDib(page, -2000000000, 2000000000, picture));
    EXPECT_TRUE(imaging::combineDib(page, 100, -100, picture));
    auto p = imaging::pictureFromDib(page);
    for (BYTE v : p->pixels) ASSERT_EQ(v, 255);
    // A cut-off block, a destination of more than 1 bit, the same block twice.
    HGLOBAL cutOff = GlobalAlloc(GHND, 60);
    std::memcpy(GlobalLock(cutOff), GlobalLock(picture), 60);
    GlobalUnlock(cutOff);
    GlobalUnlock(picture);
    EXPECT_EQ(imaging::cropDib(cutOff, 0, 0, 4, 4), 0u);
    EXPECT_FALSE(imaging::combineDib(page, 0, 0, cutOff));
    imaging::Picture grey;
    grey.width = grey.height = 4;
    grey.pixels.assign(16, 0);
    HGLOBAL eight = imaging::dibFromPicture(grey, 8);
    EXPECT_FALSE(imaging::combineDib(eight, 0, 0, picture));
    EXPECT_TRUE(imaging::combineDib(page, 0, 0, eight));  // an 8-bit source: dark below half grey
    EXPECT_LT(imaging::pictureFromDib(page)->grey(3, 3), 128);
    EXPECT_FALSE(imaging::combineDib(page, 0, 0, page));
    EXPECT_EQ(imaging::createWhiteDib(0, 5, 200), 0u);
    for (HGLOBAL h : {picture, page, cutOff, eight}) GlobalFree(h);
}

}  // namespace
