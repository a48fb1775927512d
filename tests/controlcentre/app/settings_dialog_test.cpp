// The settings dialog and its Welcome, Print, Fax and Fax Advanced pages on
// the simulated machine: the scripted user clicks, drags and types, pages
// are hidden by the dialog's navigation, and the settings are found in the
// registry and on the simulated device.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "controlcentre/app/about_dialog.h"
#include "controlcentre/app/page_fax.h"
#include "controlcentre/app/page_faxadvanced.h"
#include "controlcentre/app/page_welcome.h"
#include "controlcentre/app/resources.h"
#include "controlcentre/app/settings_resources.h"
#include "controlcentre/app/settingsdlg.h"
#include "controlcentre/services/mfpservices.h"
#include "platform/framework/controls.h"
#include "platform/framework/listview.h"
#include "platform/framework/menu.h"
#include "platform/framework/resources.h"
#include "platform/framework/script.h"
#include "platform/framework/picture.h"
#include "platform/framework/mouse.h"
#include "platform/framework/ui.h"
#include "tests/controlcentre/services/servicesmachine.h"

namespace {

// Fixture that builds the settings dialog for every test; theServices, device, client, writes(),
// pass() and setFaults() are used here but not declared in this class.
class SettingsDialog : public ServicesMachine {
protected:
    // Order matters: the base set-up runs first, then the alert window is registered, then the
    // dialog is created and shown, and the device log is cleared last, so that anything creating
    // and showing the dialog sent is not counted by settingsWrites() or clockWrites().
    void SetUp() override {
        ServicesMachine::SetUp();
        theServices.RegisterAlertWindow(client);
        ASSERT_TRUE(dlg.Create(ccapp::IDD_SETTINGS_FRAME));
        ShowWindow(dlg.m_hWnd, SW_SHOW);
        device.clearLog();
    }
    // Undoes SetUp in reverse order; the dialog is destroyed only when its window exists, which
    // also covers a SetUp whose Create assertion stopped early.
    void TearDown() override {
        if (dlg.m_hWnd) dlg.DestroyWindow();
        theServices.UnregisterAlertWindow();
        ServicesMachine::TearDown();
    }
    // Returns a null handle when the dialog holds no page object at that index, so visible()
    // reports false instead of reading through a null page pointer.
    HWND page(int index) { return dlg.pages[index] ? dlg.pages[index]->m_hWnd : HWND(0); }
    HWND item(int index, int id) { return GetDlgItem(page(index), id); }
    bool visible(HWND h) { return h && IsWindowVisible(h); }
    // The OK button belongs to the dialog frame rather than to any page; the navigation test shows
    // it hidden on Welcome and shown on the other pages.
    HWND ok() { return GetDlgItem(dlg.m_hWnd, ccapp::IDC_SETTINGS_OK); }
    // Set commands (settings block, fax forwarding, clock) the device received.
    size_t settingsWrites() {
        // Counts only writes of at least 8 bytes whose byte at index 6 is 0xC2; shorter writes are
        // never counted.
        size_t n = 0;
        for (const auto& w : writes())
            if (w.size() >= 8 && w[6] == 0xC2) ++n;
        return n;
    }
    // Clock commands the device received that set this time of day.
    size_t clockWrites(BYTE hour, BYTE minute, BYTE second) {
        // Needs at least 15 bytes so that indices 12 to 14 exist; for example, clockWrites(7, 30,
        // 15) counts a write with 0xC2 at index 6, 'P' at index 7 and 7, 30, 15 at indices 12, 13
        // and 14.
        size_t n = 0;
        for (const auto& w : writes())
            if (w.size() >= 15 && w[6] == 0xC2 && w[7] == 'P' && w[12] == hour && w[13] == minute && w[14] == second)
                ++n;
        return n;
    }
    // The thread's messages, timers included.
    void pumpAll() {
        // With a null window and PM_REMOVE, the loop drains every queued message and returns as
        // soon as the queue is empty, so timer messages that are already due (such as the Welcome
        // text's) are dispatched without waiting.
        MSG msg;
        while (PeekMessageA(&msg, 0, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
    }
    // Clicking Welcome tile 2124 shows the Fax page, as the navigation test checks.
    void openFax() { framework::ui::click(item(CSettingsDlg::Welcome, 2124)); }

    CSettingsDlg dlg;
};

// Each tile from 2123 to 2128 is scanned over its own rectangle in the page's picture, counting
// pixels that are exactly 0xFFFFFF; more than 20 such pixels passes as lettering. The tile's
// screen rectangle is first moved into the page's client coordinates so that it indexes the drawn
// picture.
TEST_F(SettingsDialog, EveryWelcomeTileShowsTheNameOfWhatItOpens) {
    HWND welcome = page(CSettingsDlg::Welcome);
    framework::Raster shot = framework::drawWindow(welcome);
    for (int id = 2123; id <= 2128; ++id) {
        RECT r{};
        GetWindowRect(GetDlgItem(welcome, id), &r);
        POINT a{r.left, r.top};
        ScreenToClient(welcome, &a);
        int letters = 0;
        for (int y = a.y; y < a.y + (r.bottom - r.top); ++y)
            for (int x = a.x; x < a.x + (r.right - r.left); ++x) letters += shot.pixel(x, y) == 0xFFFFFFu;
        EXPECT_GT(letters, 20) << "tile " << id << ": white letters on its face";
    }
}

// OK is hidden on Welcome. Advanced records Fax as the return page, so OK on Fax Advanced goes
// back to Fax, and OK on Fax goes back to Welcome.
TEST_F(SettingsDialog, OpensOnWelcomeAndOkLeadsBackThroughTheReturnPage) {
    EXPECT_TRUE(visible(page(CSettingsDlg::Welcome)));
    EXPECT_FALSE(visible(ok()));
    openFax();
    EXPECT_TRUE(visible(page(CSettingsDlg::Fax)));
    EXPECT_FALSE(visible(page(CSettingsDlg::Welcome)));
    EXPECT_TRUE(visible(ok()));
    framework::ui::click(item(CSettingsDlg::Fax, 2130));  // Advanced
    EXPECT_TRUE(visible(page(CSettingsDlg::FaxAdvanced)));
    EXPECT_EQ(dlg.returnPage, CSettingsDlg::Fax);
    framework::ui::click(ok());
    EXPECT_TRUE(visible(page(CSettingsDlg::Fax)));
    EXPECT_FALSE(visible(page(CSettingsDlg::FaxAdvanced)));
    // Enter on a page closes nothing.
    framework::ui::pressKey(item(CSettingsDlg::Fax, 2234), VK_RETURN);
    EXPECT_TRUE(IsWindow(dlg.m_hWnd));
    EXPECT_TRUE(visible(page(CSettingsDlg::Fax)));
    framework::ui::click(ok());
    EXPECT_TRUE(visible(page(CSettingsDlg::Welcome)));
    EXPECT_FALSE(visible(ok()));
    // An index outside the table only hides the current page.
    dlg.ShowPage(9);
    EXPECT_FALSE(visible(page(CSettingsDlg::Welcome)));
    // OK had been hidden on Welcome, yet after an out-of-table index it is shown.
    EXPECT_TRUE(visible(ok()));
}

// Needs at least two items so that index n - 2 exists: the last item must be IDM_ABOUT and the one
// just before it a separator.
TEST_F(SettingsDialog, SystemMenuHoldsAboutAfterASeparator) {
    HMENU menu = GetSystemMenu(dlg.m_hWnd, FALSE);
    int n = GetMenuItemCount(menu);
    ASSERT_GE(n, 2);
    EXPECT_EQ(GetMenuItemID(menu, n - 1), ccapp::IDM_ABOUT);
    char text[64] = {};
    GetMenuStringA(menu, ccapp::IDM_ABOUT, text, sizeof text, MF_BYCOMMAND);
    EXPECT_STREQ(text, "&About K3820 Settings...");
    EXPECT_TRUE(GetMenuState(menu, static_cast<UINT>(n - 2), MF_BYPOSITION) & MF_SEPARATOR);
}

// After pass(400) the label is still empty, but after another pass(200) and a pump it holds the
// text, so the text appears between those two totals. rfind(text, 0) == 0 is a prefix test. The
// third Welcome button writes its hover help into this same label, 2201.
TEST_F(SettingsDialog, WelcomeTextAfterHalfASecondAndHoverHelp) {
    HWND label = item(CSettingsDlg::Welcome, 2201);
    EXPECT_EQ(framework::ui::text(label), "");
    pass(400);
    pumpAll();
    EXPECT_EQ(framework::ui::text(label), "");
    pass(200);
    pumpAll();
    EXPECT_EQ(framework::ui::text(label).rfind("Welcome to the Torvane K3820 Settings Utility!", 0), 0u);
    auto* welcome = static_cast<CWelcomePage*>(dlg.pages[CSettingsDlg::Welcome]);
    EXPECT_EQ(welcome->buttons[2].helpText.rfind("Select this button to change the default Copy settings", 0), 0u);
    EXPECT_EQ(welcome->buttons[2].helpLabel, label);
}

// Each row gives a slider, a position to drag it to, the label that shows the result, the expected
// text, the FaxSettings field it sets and the byte that field should hold. The stored byte need
// not equal the position: Contrast at position 4 shows "Darkest" and stores 0, at 0 shows
// "Lightest" and stores 4; PrintQuality at 0 stores 1 and at 1 stores 0.
TEST_F(SettingsDialog, FaxSlidersGiveTheirTextsAndStoredValues) {
    openFax();
    auto* fax = static_cast<CFaxPage*>(dlg.pages[CSettingsDlg::Fax]);
    const struct {
        int slider, position, text;
        const char* shown;
        // A pointer to a BYTE member lets one loop read any row's field through .* on the page's
        // copy, the registry's and the device's.
        BYTE tvn::FaxSettings::*field;
        BYTE stored;
    } rows[] = {
        {2231, 4, 2232, "Darkest", &tvn::FaxSettings::Contrast, 0},
        {2231, 0, 2232, "Lightest", &tvn::FaxSettings::Contrast, 4},
        {2216, 0, 2218, "Draft", &tvn::FaxSettings::PrintQuality, 1},
        {2216, 1, 2218, "Letter", &tvn::FaxSettings::PrintQuality, 0},
        {2206, 2, 2214, "Color", &tvn::FaxSettings::Type, 2},
        {2230, 1, 2228, "Fine", &tvn::FaxSettings::Resolution, 1},
        {2204, 1, 2213, "A4", &tvn::FaxSettings::PaperSize, 1},
        {2207, 5, 2240, "5", &tvn::FaxSettings::AnswerRings, 5},
    };
    // Every row is checked in three places: the page's own copy, the registry through
    // LoadFaxSettings(reg, false), and the device through GetFaxSettings, which must return 0.
    // openFax() at the end is needed because OK has gone back to Welcome.
    for (const auto& r : rows) {
        framework::ui::dragSlider(item(CSettingsDlg::Fax, r.slider), r.position);
        EXPECT_EQ(framework::ui::text(item(CSettingsDlg::Fax, r.text)), r.shown) << r.slider;
        framework::ui::click(ok());  // hides the page: applied
        EXPECT_EQ(fax->fax.*r.field, r.stored) << r.slider;
        tvn::FaxSettings reg, back;
        ASSERT_TRUE(CMFPServices::LoadFaxSettings(reg, false));
        EXPECT_EQ(reg.*r.field, r.stored) << r.slider;
        ASSERT_EQ(theServices.GetFaxSettings(back), 0);
        EXPECT_EQ(back.*r.field, r.stored) << r.slider;
        openFax();
    }
}

// The first OK may write settings; only the second visit, made after the log is cleared, must send
// no set command at all.
TEST_F(SettingsDialog, FaxPageLeftUnchangedWritesNothing) {
    openFax();
    openFax();
    framework::ui::click(ok());
    openFax();
    device.clearLog();
    framework::ui::click(ok());
    EXPECT_EQ(settingsWrites(), 0u);
}

TEST_F(SettingsDialog, FaxIdTakesNineteenCharactersAndDefaultsAreWritten) {
    openFax();
    HWND id = item(CSettingsDlg::Fax, 2234);
    // Typing twenty characters leaves nineteen in the field, and those nineteen reach the
    // registry's SystemID.
    framework::ui::retype(id, "12345678901234567890");
    EXPECT_EQ(framework::ui::text(id), "1234567890123456789");
    framework::ui::click(ok());
    tvn::FaxSettings reg;
    ASSERT_TRUE(CMFPServices::LoadFaxSettings(reg, false));
    EXPECT_EQ(reg.SystemID, "1234567890123456789");
    openFax();
    framework::ui::click(item(CSettingsDlg::Fax, 2129));  // Defaults
    // Cleared after Defaults so that only what OK sends is counted.
    device.clearLog();
    framework::ui::click(ok());
    EXPECT_GE(settingsWrites(), 1u);
    tvn::FaxSettings defaults;
    CMFPServices::GetDefaultFaxSettings(defaults);
    ASSERT_TRUE(CMFPServices::LoadFaxSettings(reg, false));
    EXPECT_EQ(reg.SystemID, defaults.SystemID);
    EXPECT_EQ(reg.Contrast, defaults.Contrast);
}

// The registry is given a name and Resolution 2, then the device is silenced before the page
// opens, so the page can only show the registry's values: Resolution 2 appears as "Super Fine" in
// label 2228, which shows "Fine" for 1.
TEST_F(SettingsDialog, FaxPageWithTheDeviceOffShowsTheRegistrysValues) {
    tvn::FaxSettings reg;
    CMFPServices::GetDefaultFaxSettings(reg);
    reg.SystemName = "From the registry";
    reg.Resolution = 2;
    ASSERT_TRUE(CMFPServices::SaveFaxSettings(reg));
    sim::Faults f;
    f.silent = true;
    setFaults(f);
    openFax();
    EXPECT_EQ(framework::ui::text(item(CSettingsDlg::Fax, 2235)), "From the registry");
    EXPECT_EQ(framework::ui::text(item(CSettingsDlg::Fax, 2228)), "Super Fine");
}

// Selecting index 0 in combo 2292 disables all eight fields and index 1 enables them; after OK the
// device reports Status 1, matching that index, along with PrintOut 0 and the typed number.
TEST_F(SettingsDialog, ForwardingModeEnablesItsFields) {
    openFax();
    framework::ui::click(item(CSettingsDlg::Fax, 2130));
    const int fields[] = {2291, 2240, 2241, 2242, 2243, 2294, 2295, 2296};
    framework::ui::selectComboItem(item(CSettingsDlg::FaxAdvanced, 2292), 0);
    for (int id : fields) EXPECT_FALSE(IsWindowEnabled(item(CSettingsDlg::FaxAdvanced, id))) << id;
    framework::ui::selectComboItem(item(CSettingsDlg::FaxAdvanced, 2292), 1);
    for (int id : fields) EXPECT_TRUE(IsWindowEnabled(item(CSettingsDlg::FaxAdvanced, id))) << id;
    framework::ui::retype(item(CSettingsDlg::FaxAdvanced, 2291), "5551234");
    framework::ui::click(ok());
    tvn::FaxForwardSettings back;
    ASSERT_EQ(theServices.ReadFaxForward(back), 0);
    EXPECT_EQ(back.Status, 1);
    EXPECT_EQ(back.PrintOut, 0);
    EXPECT_EQ(back.PhoneNumber, "5551234");
}

TEST_F(SettingsDialog, ClockFromTheComputerDisablesSetToAndKeepsThePickedClock) {
    openFax();
    framework::ui::click(item(CSettingsDlg::Fax, 2130));
    auto* adv = static_cast<CFaxAdvancedPage*>(dlg.pages[CSettingsDlg::FaxAdvanced]);
    HWND sync = item(CSettingsDlg::FaxAdvanced, 2011);
    // The box is unticked first, if it is ticked, so that the pickers can be used whatever state
    // the page opened in.
    if (IsDlgButtonChecked(page(CSettingsDlg::FaxAdvanced), 2011) == BST_CHECKED) framework::ui::click(sync);
    SYSTEMTIME date{};
    SendMessageA(item(CSettingsDlg::FaxAdvanced, 2238), DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&date));
    SYSTEMTIME time = date;
    time.wHour = 7;
    time.wMinute = 30;
    time.wSecond = 15;
    // Only the time picker is set, with the date picker's own date, so the page's clock takes its
    // time from 2239 and its day and year from 2238.
    framework::ui::setDateTime(item(CSettingsDlg::FaxAdvanced, 2239), time);
    EXPECT_EQ(adv->clockChanged, 1);
    EXPECT_EQ(adv->clock.Hour, 7);
    EXPECT_EQ(adv->clock.Minute, 30);
    EXPECT_EQ(adv->clock.Day, date.wDay);  // the date still from the date picker
    EXPECT_EQ(adv->clock.Year, date.wYear);
    // Ticking the box again disables 2293, 2238 and 2239; the picked 07:30:15 must not be sent,
    // and the registry records SyncTime.
    framework::ui::click(sync);
    for (int id : {2293, 2238, 2239}) EXPECT_FALSE(IsWindowEnabled(item(CSettingsDlg::FaxAdvanced, id))) << id;
    device.clearLog();
    framework::ui::click(ok());
    EXPECT_EQ(clockWrites(7, 30, 15), 0u);  // not sent while the computer's time is used
    tvn::FaxSettings reg;
    ASSERT_TRUE(CMFPServices::LoadFaxSettings(reg, false));
    EXPECT_TRUE(reg.SyncTime);

    // A later visit that unticks the box without picking a time sends no
    // time picked before.
    framework::ui::click(item(CSettingsDlg::Fax, 2130));
    framework::ui::click(sync);
    device.clearLog();
    framework::ui::click(ok());
    EXPECT_EQ(clockWrites(7, 30, 15), 0u);
    EXPECT_GE(settingsWrites(), 1u);  // the box's change itself is sent
}

// As with the Fax page, the first OK may send something; only the unchanged second visit is
// measured.
TEST_F(SettingsDialog, FaxAdvancedLeftUnchangedSendsNothing) {
    openFax();
    framework::ui::click(item(CSettingsDlg::Fax, 2130));
    framework::ui::click(ok());
    framework::ui::click(item(CSettingsDlg::Fax, 2130));
    device.clearLog();
    framework::ui::click(ok());
    EXPECT_EQ(settingsWrites(), 0u);
}

TEST_F(SettingsDialog, AboutShowsTheFileVersionAndTheFirmwareOnlyWithTheDevice) {
    // The expected text comes from the FileVersion string "1.20.7", not from the numeric fields 1,
    // 2, 0, 7.
    framework::registerVersion("controlcentre_app_settings_tests.exe",
                               framework::VersionTable{{1, 2, 0, 7}, {1, 2, 0, 0}, {{"FileVersion", "1.20.7"}}});
    {
        CAboutDlg about;
        EXPECT_EQ(about.versionText, "Version 1.20.7");
        EXPECT_EQ(about.firmwareText.rfind("Firmware ", 0), 0u);
    }
    sim::Faults f;
    f.silent = true;
    setFaults(f);
    CAboutDlg off;
    EXPECT_EQ(off.versionText, "Version 1.20.7");
    // With the device silent, the file version is still shown but the firmware text stays empty.
    EXPECT_EQ(off.firmwareText, "");
}

// The About dialog tiles the frame's picture over its background: where
// one tile meets the next, across and down, the shades step no more than
// they do between neighbouring pixels inside a tile, so no seam shows.
TEST_F(SettingsDialog, AboutBackgroundTilesWithoutSeams) {
    framework::Raster drawn(1, 1);
    RECT client{};
    bool shown = false;
    // The hook runs when IDD_ABOUT is shown: it keeps the drawn window and its client size, then
    // ends the dialog with IDOK so that the SendMessageA below returns.
    framework::script().onDialog(ccapp::IDD_ABOUT, [&](framework::Modal& m) {
        shown = true;
        drawn = framework::drawWindow(m.window);
        GetClientRect(m.window, &client);
        EndDialog(m.window, IDOK);
    });
    SendMessageA(dlg.m_hWnd, WM_SYSCOMMAND, ccapp::IDM_ABOUT, 0);
    ASSERT_TRUE(shown);
    // The client area lies under the caption, between equal side borders.
    const POINT origin{(drawn.width() - client.right) / 2, drawn.height() - client.bottom - (drawn.width() - client.right) / 2};
    // Without more than one tile in each direction there would be no tile edge to compare.
    ASSERT_GT(client.right, ccapp::kBackgroundWidth) << "more than one tile across";
    ASSERT_GT(client.bottom, ccapp::kBackgroundHeight) << "more than one tile down";
    // The step between two client pixels: the largest of the colours' differences.
    auto at = [&](int x, int y) { return drawn.pixel(origin.x + x, origin.y + y); };
    auto step = [&](uint32_t a, uint32_t b) {
        int most = 0;
        for (int shift : {0, 8, 16}) most = std::max(most, std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)));
        return most;
    };
    // Along the client's bottom row and its left column, where no control lies.
    const int row = client.bottom - 2, column = 1;
    int inside = 0, across = 0;
    for (int x = 0; x + 1 < client.right; ++x) {
        // The pair x, x + 1 straddles a tile edge when x + 1 is a multiple of the tile width; if
        // the tile were 64 wide, x = 63 would count as across. Every other pair counts as inside.
        int& worst = (x + 1) % ccapp::kBackgroundWidth == 0 ? across : inside;
        worst = std::max(worst, step(at(x, row), at(x + 1, row)));
    }
    for (int y = 0; y + 1 < client.bottom; ++y) {
        int& worst = (y + 1) % ccapp::kBackgroundHeight == 0 ? across : inside;
        worst = std::max(worst, step(at(column, y), at(column, y + 1)));
    }
    // One shade of slack is allowed over the worst step found inside a tile.
    EXPECT_LE(across, inside + 1) << "a seam where the tiles meet: a step of " << across << " against " << inside
                                  << " inside a tile";
}

}  // namespace
