// A trackbar reports its channel and thumb as the range and position put
// them, and paints them where it reports them.
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "platform/framework/paint.h"
#include "platform/framework/picture.h"
#include "platform/framework/trackbar_geometry.h"
#include "tests/platform/framework/fixture.h"

using namespace fwtest;

namespace {

// Trackbars are children of a visible "#32770" window 300 x 260, so drawing top paints them all.
class Trackbar : public Framework {
protected:
    void SetUp() override {
        Framework::SetUp();
        top = CreateWindowExA(0, "#32770", "", WS_POPUP | WS_VISIBLE, 0, 0, 300, 260, 0, 0, 0, nullptr);
        ASSERT_TRUE(top);
    }
    void TearDown() override {
        DestroyWindow(top);
        Framework::TearDown();
    }
    // A visible trackbar child of top; style adds to WS_CHILD | WS_VISIBLE.
    HWND make(DWORD style, int x, int y, int w, int h) {
        return CreateWindowExA(0, "msctls_trackbar32", "", WS_CHILD | WS_VISIBLE | style, x, y, w, h, top, 0, 0,
                               nullptr);
    }
    static RECT channel(HWND tb) {
        RECT r{};
        SendMessageA(tb, TBM_GETCHANNELRECT, 0, reinterpret_cast<LPARAM>(&r));
        return r;
    }
    static RECT thumb(HWND tb) {
        RECT r{};
        SendMessageA(tb, TBM_GETTHUMBRECT, 0, reinterpret_cast<LPARAM>(&r));
        return r;
    }
    // Drains queued messages so a repaint requested by TBM_SETPOS happens before the picture is
    // read.
    static void pump() {
        MSG msg;
        while (PeekMessageA(&msg, 0, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
    }
    HWND top = 0;
};

// Formats a rect as "left,top,right,bottom" so failures show all four numbers.
std::string str(const RECT& r) {
    return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
           std::to_string(r.bottom);
}

TEST_F(Trackbar, ChannelAndThumbFollowRangeAndPosition) {
    HWND h = make(0, 0, 0, 200, 30);
    // The channel runs 8..192, 184 pixels; the 11-wide thumb is centred on the position, so
    // position 0 gives 8-5 = 3 to 14.
    EXPECT_EQ(str(channel(h)), "8,13,192,17");
    EXPECT_EQ(str(thumb(h)), "3,6,14,24") << "first position at the channel's start";
    SendMessageA(h, TBM_SETPOS, TRUE, 100);
    EXPECT_EQ(str(thumb(h)), "187,6,198,24") << "last position at its end";
    // The position stays 100, now in 0..400: 8 + 100 * 184 / 400 = 54, thumb 49..60.
    SendMessageA(h, TBM_SETRANGE, FALSE, MAKELPARAM(0, 400));
    EXPECT_EQ(str(thumb(h)), "49,6,60,24") << "a quarter of the new range";

    // A vertical trackbar reports its channel as if it lay horizontally: left
    // and right are its vertical extent, top and bottom its horizontal one,
    // a pixel towards the pointed thumb's flat side.
    struct Case {
        DWORD style;
        RECT channel;
    };
    const Case cases[] = {{TBS_VERT, {8, 12, 192, 16}}, {TBS_VERT | TBS_TOP /* left */, {8, 14, 192, 18}},
                          {TBS_VERT | TBS_BOTH, {8, 13, 192, 17}}};
    for (const Case& c : cases) {
        HWND v = make(c.style, 0, 40, 30, 200);
        // Range -10..10 with position 0 centres the thumb: channel midpoint 100, thumb 95..106.
        SendMessageA(v, TBM_SETRANGEMIN, FALSE, -10);
        SendMessageA(v, TBM_SETRANGEMAX, FALSE, 10);
        SendMessageA(v, TBM_SETPOS, FALSE, 0);
        EXPECT_EQ(str(channel(v)), str(c.channel)) << c.style;
        EXPECT_EQ(str(thumb(v)), "6,95,24,106") << c.style;
        DestroyWindow(v);
    }
}

// The thumb has a raised edge, highlight top-left and dark shadow right, with its point at the
// bottom middle; the channel is sunken, shadow top-left and highlight bottom-right.
TEST_F(Trackbar, PaintsTheChannelAndThumbWhereItReportsThem) {
    HWND h = make(0, 10, 10, 200, 30);
    HWND v = make(TBS_VERT, 10, 50, 30, 200);
    SendMessageA(h, TBM_SETPOS, FALSE, 50);
    framework::drawWindow(top);
    RECT t = thumb(h), c = channel(h);
    framework::Raster p = framework::currentPicture(h);
    EXPECT_EQ(p.pixel(t.left, t.top), framework::kHighlight);
    EXPECT_EQ(p.pixel(t.right - 1, t.top + 1), framework::kDarkShadow);
    EXPECT_EQ(p.pixel((t.left + t.right) / 2, t.bottom - 1), framework::kDarkShadow) << "the point";
    EXPECT_EQ(p.pixel(t.left, t.bottom - 1), framework::kFace) << "beside the point";
    EXPECT_EQ(p.pixel(c.left, c.top), framework::kShadow);
    EXPECT_EQ(p.pixel(c.right - 1, c.bottom - 1), framework::kHighlight);

    // Moved: painted at the new place, the old place cleared.
    SendMessageA(h, TBM_SETPOS, TRUE, 0);
    pump();
    RECT moved = thumb(h);
    p = framework::currentPicture(h);
    EXPECT_EQ(p.pixel(moved.left, moved.top), framework::kHighlight);
    EXPECT_EQ(p.pixel(t.left, t.top), framework::kFace);

    // The vertical channel turned: its left edge sunken at the reported top.
    RECT vc = channel(v);
    framework::Raster q = framework::currentPicture(v);
    EXPECT_EQ(q.pixel(vc.top, 150), framework::kShadow);
    EXPECT_EQ(q.pixel(vc.bottom - 1, 150), framework::kHighlight);
    EXPECT_EQ(q.pixel(vc.top - 1, 150), framework::kFace);
}

TEST_F(Trackbar, TicksAreDrawnBesideTheThumbAtTheEndsAndAtEachTick) {
    HWND h = make(TBS_AUTOTICKS, 10, 10, 200, 30);
    SendMessageA(h, TBM_SETTICFREQ, 25, 0);  // 0, 25, 50, 75, 100
    HWND top2 = make(TBS_TOP, 10, 50, 200, 30);
    // Without TBS_AUTOTICKS only the ends and the ticks set one by one are drawn: 0, 40 and 100.
    SendMessageA(top2, TBM_SETTIC, 0, 40);  // 0, 40, 100
    HWND none = make(TBS_NOTICKS, 10, 90, 200, 30);
    framework::drawWindow(top);
    // Maps position 0..100 to the channel column with the same integer formula the thumb uses.
    auto along = [](HWND tb, int pos) {
        RECT c = channel(tb);
        return c.left + pos * (c.right - c.left) / 100;
    };
    const uint32_t black = 0x000000;
    framework::Raster p = framework::currentPicture(h);
    // Ticks for the default bottom style sit two rows below the thumb; with TBS_TOP they sit three
    // rows above it, on that side only.
    const LONG below = thumb(h).bottom + 2;
    for (int pos : {0, 25, 50, 75, 100}) EXPECT_EQ(p.pixel(along(h, pos), below), black) << pos;
    EXPECT_NE(p.pixel(along(h, 40), below), black) << "no tick between";
    framework::Raster q = framework::currentPicture(top2);
    const LONG above = thumb(top2).top - 3;
    for (int pos : {0, 40, 100}) EXPECT_EQ(q.pixel(along(top2, pos), above), black) << pos;
    EXPECT_NE(q.pixel(along(top2, 50), above), black);
    EXPECT_NE(q.pixel(along(top2, 40), thumb(top2).bottom + 2), black) << "only on the thumb's pointed side";
    framework::Raster n = framework::currentPicture(none);
    EXPECT_NE(n.pixel(along(none, 0), thumb(none).bottom + 2), black);
}

TEST_F(Trackbar, AutomaticTicksOverAnEnormousRangeAreCountedAndDrawnWithoutAListPerPosition) {
    HWND h = make(TBS_AUTOTICKS, 10, 130, 200, 30);
    SendMessageA(h, TBM_SETRANGEMIN, FALSE, LPARAM(INT_MIN));
    SendMessageA(h, TBM_SETRANGEMAX, FALSE, LPARAM(INT_MAX));
    // Every position has a tick: 2^32 with the two ends.
    const LRESULT all = LRESULT(1) << 32;
    EXPECT_EQ(SendMessageA(h, TBM_GETNUMTICS, 0, 0), all);
    // Tick i is INT_MIN + 1 + i, so index 2^31 - 1 is 0 and index 2^32 - 3 is INT_MAX - 1; later
    // indices return -1.
    EXPECT_EQ(SendMessageA(h, TBM_GETTIC, 0, 0), INT_MIN + 1);
    EXPECT_EQ(SendMessageA(h, TBM_GETTIC, (WPARAM(1) << 31) - 1, 0), 0);
    EXPECT_EQ(SendMessageA(h, TBM_GETTIC, WPARAM(all - 3), 0), INT_MAX - 1);
    EXPECT_EQ(SendMessageA(h, TBM_GETTIC, WPARAM(all - 2), 0), -1) << "past the last";
    EXPECT_EQ(SendMessageA(h, TBM_GETTIC, ~WPARAM(0), 0), -1);

    // Drawn, the ticks run along the whole channel.
    framework::drawWindow(top);
    framework::Raster p = framework::currentPicture(h);
    const RECT c = channel(h);
    const LONG below = thumb(h).bottom + 2;
    // Ticks that close together blacken every column below the thumb.
    for (LONG x = c.left; x < c.right; ++x) ASSERT_EQ(p.pixel(x, below), 0x000000u) << x;

    // Every 1000 positions, with a tick added between two of them and one on one.
    SendMessageA(h, TBM_SETTICFREQ, 1000, 0);
    EXPECT_TRUE(SendMessageA(h, TBM_SETTIC, 0, LPARAM(INT_MIN + 1500)));
    EXPECT_TRUE(SendMessageA(h, TBM_SETTIC, 0, LPARAM(INT_MIN + 2000)));
    // Every 1000: interior automatic ticks at INT_MIN + 1000k. The added 1500 is counted and
    // sorted in; 2000 matches an automatic tick and appears once, at index 2. The count adds the
    // extra tick and the two ends.
    const LRESULT automatic = (all - 2) / 1000;
    EXPECT_EQ(SendMessageA(h, TBM_GETNUMTICS, 0, 0), automatic + 1 + 2);
    const struct {
        WPARAM index;
        LRESULT tick;
    } cases[] = {{0, INT_MIN + 1000LL},
                 {1, INT_MIN + 1500LL},
                 {2, INT_MIN + 2000LL},
                 {3, INT_MIN + 3000LL},
                 {WPARAM(automatic), INT_MIN + 1000LL * automatic},
                 {WPARAM(automatic + 1), -1}};
    for (const auto& k : cases) EXPECT_EQ(SendMessageA(h, TBM_GETTIC, k.index, 0), k.tick) << k.index;
    framework::drawWindow(top);
    p = framework::currentPicture(h);
    for (LONG x = c.left; x < c.right; ++x) ASSERT_EQ(p.pixel(x, below), 0x000000u) << x;
}

}  // namespace
