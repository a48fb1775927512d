// What the pages draw: cartridge pictures and ink gauges by level.
#include "platform/framework/picture.h"
#include "tests/statuswindow/fixture.h"

using namespace swtest;
using sw::g;

TEST_F(StatusWindowMachine, TheCartridgePageDrawsEachGaugeByItsLevel) {
    sim::CartridgeBay bay;
    bay.inkUsed[1] = 550000 * 500;  // cyan half used: the colour cartridge is at level 4
    device.setCartridgeBay(bay);
    uint32_t filled = 0, empty = 0, right = 0;
    int leftLevel = -1;
    step([&] {
        HWND page = g().cartridgePage;
        ASSERT_TRUE(page);
        leftLevel = g().leftLevel;
        RECT left{34, 10, 0, 0}, rightAt{150, 10, 0, 0};
        MapDialogRect(page, &left);
        MapDialogRect(page, &rightAt);
        framework::Raster picture = framework::drawWindow(page);
        filled = picture.pixel(left.left + 2 + 3 * 6 + 3, left.top + 14);      // fourth cell
        empty = picture.pixel(left.left + 2 + 4 * 6 + 3, left.top + 14);       // fifth cell
        right = picture.pixel(rightAt.left + 2 + 7 * 6 + 3, rightAt.top + 14);  // black: full
    });
    run("CART");
    EXPECT_EQ(leftLevel, 4);
    EXPECT_EQ(filled, 0x20A040u);
    EXPECT_EQ(empty, 0xC8C8C8u);
    EXPECT_EQ(right, 0x20A040u);
}
