// The status window run whole in this process against the simulated K3820
// through Portshare and QRVSTAT.
#include "tests/statuswindow/fixture.h"

using namespace swtest;
using sw::g;

TEST_F(StatusWindowMachine, InteractiveStartReadsTheCartridgesFromThePrinter) {
    sim::CartridgeBay bay;
    bay.stored = {0x50, 0x30};
    bay.detected = {0x50, 0x30};
    bay.inkUsed[0] = 610000 * 940;  // black used 94 percent
    bay.alignment[0] = 21;
    device.setCartridgeBay(bay);
    std::string title, check;
    DWORD portWhileRunning = 0;
    step([&] {
        char t[128] = {};
        GetWindowTextA(g().frame, t, sizeof t);
        title = t;
        check = text(g().statusPage, sw::ID_CHECK_TEXT);
        portWhileRunning = CheckCPortStatus("Torvane K3820");
    });
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(title, "Control Program - Torvane K3820");
    EXPECT_EQ(check, "WARNING: BLACK CARTRIDGE LOW");
    EXPECT_EQ(portWhileRunning, 1u);  // the status window's print claim
    EXPECT_EQ(CheckCPortStatus("Torvane K3820"), 0x2100u);  // released at the end
    EXPECT_EQ(keyValue("CartLeft"), std::string("\x50", 1));
    EXPECT_EQ(keyValue("AlignA"), std::string("\x15", 1));
    EXPECT_FALSE(g().twoWayOff);
}
