// The Options page: options take effect at once and are kept when the
// sheet closes with OK; two-way communication switched off and on.
#include "platform/framework/propsheet.h"
#include "platform/framework/ui.h"
#include "platform/ipc/process.h"
#include "tests/statuswindow/fixture.h"

using namespace swtest;
using sw::g;

TEST_F(StatusWindowMachine, OptionsTakeEffectAndAreKeptOnOk) {
    ipc::registerProgram("bellwick.exe", [](const ipc::ProgramStart&) { return DWORD(0); });
    bool registeredOff = true, registeredOn = false, topMost = false;
    std::optional<std::string> trayAfterHide;
    step([&] {
        SendMessageA(g().frame, PSM_SETCURSEL, 2, 0);
        HWND page = g().optionsPage;
        ASSERT_TRUE(page);
        EXPECT_EQ(IsDlgButtonChecked(page, 1010), BST_CHECKED);
        framework::ui::click(GetDlgItem(page, 1010));  // bidirectional support off
        registeredOff = g().alertsRegistered;
        framework::ui::click(GetDlgItem(page, 1010));  // and on again: the cartridges are read, alerts registered
        registeredOn = g().alertsRegistered;
        framework::ui::click(GetDlgItem(page, 1010));  // off for the rest of the run
        framework::ui::click(GetDlgItem(page, 1008));  // always on top
        topMost = (GetWindowLongA(g().frame, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0;
        framework::ui::click(GetDlgItem(page, 1046));  // hide the tray program
        trayAfterHide = keyValue("ShowBellwick");
        framework::ui::click(GetDlgItem(page, 1046));  // show it: it is started
        framework::ui::click(GetDlgItem(page, 1007));  // sounds off
        framework::ui::click(GetDlgItem(g().frame, IDOK));
    });
    run();
    ipc::unregisterProgram("bellwick.exe");
    EXPECT_FALSE(registeredOff);
    EXPECT_TRUE(registeredOn);
    EXPECT_TRUE(topMost);
    EXPECT_EQ(trayAfterHide, std::string("0\0", 2));
    bool started = false;
    for (auto& s : ipc::programStarts()) started = started || s.commandLine.find("bellwick.exe") != std::string::npos;
    EXPECT_TRUE(started);
    // Two-way communication was switched off, but OK clears it before the options are kept: bit 4 stays 0.
    auto options = keyValue("options");
    ASSERT_TRUE(options);
    EXPECT_EQ(BYTE((*options)[0]), 0x08 | 0x04 | 0x20);  // close at end, always on top, automatic help
}
