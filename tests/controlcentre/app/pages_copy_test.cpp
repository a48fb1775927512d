// The Copy page on the real road: the scripted user moves the sliders and
// the collate box, the page is hidden, and the settings are found in the
// registry and in the simulated device's settings block.
#include <gtest/gtest.h>

#include <set>

#include "controlcentre/app/page_copy.h"
#include "controlcentre/services/registrykey.h"
#include "controlcentre/app/resources.h"
#include "platform/framework/controls.h"
#include "platform/framework/dialog.h"
#include "platform/framework/picture.h"
#include "platform/framework/ui.h"
#include "tests/controlcentre/app/pageframe.h"
#include "tests/controlcentre/services/servicesmachine.h"

namespace {

constexpr int kFrame = 9300;  // a plain frame holding the page
const std::string kCopyKey = "Software\\Torvane\\K3820 All-In-One\\Copy";

DWORD regDword(const char* name) {
    CRegistryKey k;
    DWORD v = 0xDEAD;
    if (k.Open(HKEY_LOCAL_MACHINE, kCopyKey)) k.GetDWord(name, v);
    return v;
}

class CopyPage : public ServicesMachine {
protected:
    void SetUp() override {
        ServicesMachine::SetUp();
        theServices.RegisterAlertWindow(client);
        ASSERT_TRUE(createPageFrame(frame, kFrame));
        ASSERT_TRUE(page.Create(CCopyPage::IDD, &frame));
        ShowWindow(page.m_hWnd, SW_SHOW);
    }
    void TearDown() override {
        if (page.m_hWnd) page.DestroyWindow();
        if (frame.m_hWnd) frame.DestroyWindow();
        theServices.UnregisterAlertWindow();
        ServicesMachine::TearDown();
    }
    HWND item(int id) { return GetDlgItem(page.m_hWnd, id); }
    std::string text(int id) { return framework::ui::text(item(id)); }
    void hide() { ShowWindow(page.m_hWnd, SW_HIDE); }

    framework::CDialog frame{kFrame};
    CCopyPage page{nullptr};
};

TEST_F(CopyPage, SizeSliderEndsGiveTheScaleAndItsText) {
    const struct { int pos; const char* text; BYTE scale; } rows[] = {
        {4, "100% (Normal)", 0}, {0, "75% (Legal to Letter)", 4}, {1, "80% (Legal to A4)", 3}};
    for (const auto& r : rows) {
        framework::ui::dragSlider(item(2207), r.pos);
        EXPECT_EQ(text(2212), r.text);
        hide();
        EXPECT_EQ(page.settings.Scale, r.scale);
        EXPECT_EQ(regDword("Scale"), r.scale);
        ShowWindow(page.m_hWnd, SW_SHOW);
    }
}

TEST_F(CopyPage, TypeContrastPaperAndCollateReachRegistryAndDevice) {
    framework::ui::dragSlider(item(2203), 5);
    framework::ui::dragSlider(item(2205), 0);
    framework::ui::dragSlider(item(2208), 2);
    EXPECT_EQ(text(2209), "Color Best");
    EXPECT_EQ(text(2211), "Lightest");
    EXPECT_EQ(text(2215), "Glossy");
    framework::ui::click(item(2011));
    hide();
    EXPECT_EQ(regDword("Mode"), 5u);
    EXPECT_EQ(regDword("Contrast"), 4u);
    EXPECT_EQ(regDword("PaperType"), 2u);
    EXPECT_EQ(regDword("Collate"), 1u);
    EXPECT_EQ(regDword("Order"), 1u);
    tvn::CopySettings back;
    ASSERT_EQ(services.GetCopySettings(back), tvn::TX_OK);
    EXPECT_EQ(back.Mode, 5);
    EXPECT_EQ(back.Collate, 1);
}

TEST_F(CopyPage, LeavingWithoutChangesWritesNothing) {
    device.clearLog();
    hide();
    EXPECT_TRUE(writes().empty() || page.dirty == 0);
    for (const auto& w : writes()) EXPECT_FALSE(w.size() >= 8 && w[6] == 0xC1 && w[7] == 'S');
}

// The colours of the sheets drawn inside the "Copy Order" group (the page's
// order pictures), counted in the group's part of the drawn page.
std::set<uint32_t> sheetColoursInGroup(HWND page, HWND group) {
    framework::Raster picture = framework::drawWindow(page);
    RECT g{}, p{};
    GetWindowRect(group, &g);
    GetWindowRect(page, &p);
    const std::set<uint32_t> sheets = {0xC03030, 0x30A030, 0x3050C0};
    std::set<uint32_t> found;
    for (LONG y = g.top - p.top; y < g.bottom - p.top; ++y)
        for (LONG x = g.left - p.left; x < g.right - p.left; ++x)
            if (sheets.count(picture.pixel(x, y))) found.insert(picture.pixel(x, y));
    return found;
}

TEST_F(CopyPage, CopyOrderGroupShowsTheOrderPictureOfTheCollateBox) {
    // Uncollated: three sheets of one colour; collated: 1-2-3 in three.
    EXPECT_EQ(sheetColoursInGroup(page.m_hWnd, item(2214)), (std::set<uint32_t>{0xC03030}));
    framework::ui::click(item(2011));
    EXPECT_EQ(sheetColoursInGroup(page.m_hWnd, item(2214)), (std::set<uint32_t>{0xC03030, 0x30A030, 0x3050C0}));
}

}  // namespace
