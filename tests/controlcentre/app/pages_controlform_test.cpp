// The Control Form page: entries written to the registry's Speed Send list,
// the page shown, the scripted user selecting rows and pressing Add and
// Remove, and the flags found in the entry records at once.
#include <gtest/gtest.h>

#include "controlcentre/app/page_controlform.h"
#include "controlcentre/app/resources.h"
#include "controlcentre/services/recordset.h"
#include "platform/framework/controls.h"
#include "platform/framework/dialog.h"
#include "platform/framework/listview.h"
#include "platform/framework/ui.h"
#include "tests/controlcentre/app/pageframe.h"
#include "tests/support/testroot.h"

namespace {

constexpr int kFrame = 9301;
// The registry key that holds one record per Speed Send entry; the helpers below and the page read
// and write the same records, so what addEntry writes is what the page lists.
const std::string kEntries = "Software\\Torvane\\K3820 All-In-One\\SpeedSendEntries";

// Appends one record with both ControlForm flags at 0, so any 1 read back later was written by the
// page. An ASSERT here returns only from this helper, not from the calling test.
void addEntry(DWORD n, const std::string& name, DWORD type) {
    CRegRecordSet set;
    ASSERT_EQ(set.Open(kEntries), 0);
    ASSERT_GE(set.AddNew(), 0);
    set.SetDWord("SpeedSendIndex", n);
    set.SetString("DisplayName", name);
    set.SetDWord("Type", type);
    set.SetDWord("ControlFormTo", 0);
    set.SetDWord("ControlFormFrom", 0);
}
// Walks the records in order and returns the named value of the first record whose SpeedSendIndex
// equals n. 0xDEAD is returned when the key cannot be opened, no record matches, or the value is
// absent, so it never passes for the 0 or 1 the tests expect.
DWORD flag(DWORD n, const char* name) {
    CRegRecordSet set;
    if (set.Open(kEntries) != 0) return 0xDEAD;
    // The loop stops when the position reaches the record count, so an empty key falls straight
    // through to the 0xDEAD return.
    for (set.MoveFirst(); set.GetPosition() < set.GetRecordCount(); set.MoveNext()) {
        DWORD i = 0, v = 0xDEAD;
        if (set.GetDWord("SpeedSendIndex", i) && i == n) return set.GetDWord(name, v) ? v : 0xDEAD;
    }
    return 0xDEAD;
}

class ControlFormPage : public ::testing::Test {
protected:
    // Resources are registered before the frame is created; if the frame fails, the test stops
    // before any show().
    void SetUp() override {
        ccapp::registerResources();
        ASSERT_TRUE(createPageFrame(frame, kFrame));
    }
    void TearDown() override {
        if (page.m_hWnd) page.DestroyWindow();
        if (frame.m_hWnd) frame.DestroyWindow();
    }
    // The page window is made on the first call only. Later calls hide it and show it again, so
    // every call is a fresh showing, which the last two tests rely on to reload the lists from the
    // registry.
    void show() {
        if (!page.m_hWnd) {
            ASSERT_TRUE(page.Create(CControlFormPage::IDD, &frame));
        }
        ShowWindow(page.m_hWnd, SW_HIDE);
        ShowWindow(page.m_hWnd, SW_SHOW);
    }
    HWND item(int id) { return GetDlgItem(page.m_hWnd, id); }
    int count(int id) { return static_cast<int>(SendMessageA(item(id), LVM_GETITEMCOUNT, 0, 0)); }
    bool enabled(int id) { return IsWindowEnabled(item(id)) != FALSE; }

    // Declared before frame and page, so it is built before them and destroyed after them.
    TestRoot root;
    framework::CDialog frame{kFrame};
    CControlFormPage page{nullptr};
};

TEST_F(ControlFormPage, NoEntriesKeepBothAddButtonsDisabled) {
    show();
    EXPECT_EQ(count(2283), 0);
    EXPECT_FALSE(enabled(2125));
    EXPECT_FALSE(enabled(2123));
}

TEST_F(ControlFormPage, AddToWritesTheFlagOnceAndRemoveClearsEverySelected) {
    // Three entries, where only entry 2 has Type 1 and the others have Type 0.
    for (DWORD n = 1; n <= 3; ++n) addEntry(n, "Entry " + std::to_string(n), n == 2 ? 1 : 0);
    show();
    ASSERT_EQ(count(2283), 3);
    for (int row = 0; row < 3; ++row) {
        framework::ui::selectListViewRows(item(2283), {row});
        ASSERT_TRUE(enabled(2123));
        framework::ui::click(item(2123));
    }
    framework::ui::click(item(2123));  // the last entry again: already listed
    EXPECT_EQ(count(2285), 3);
    // Each record reads 1 after four presses. The repeated press on entry 3 neither added a fourth
    // row nor cleared the flag.
    for (DWORD n = 1; n <= 3; ++n) EXPECT_EQ(flag(n, "ControlFormTo"), 1u) << n;
    EXPECT_EQ(flag(1, "ControlFormFrom"), 0u);

    framework::ui::selectListViewRows(item(2285), {0, 1, 2});
    ASSERT_TRUE(enabled(2124));
    framework::ui::click(item(2124));
    EXPECT_EQ(count(2285), 0);
    for (DWORD n = 1; n <= 3; ++n) EXPECT_EQ(flag(n, "ControlFormTo"), 0u) << n;
}

TEST_F(ControlFormPage, EightSendersDisableAddUntilOneIsRemoved) {
    // Nine entries of Type 1. Eight fill list 2284, which leaves row 8 of list 2283 to show that
    // button 2125 stays disabled even with a row selected.
    for (DWORD n = 1; n <= 9; ++n) addEntry(n, "Sender " + std::to_string(n), 1);
    show();
    for (int row = 0; row < 8; ++row) {
        framework::ui::selectListViewRows(item(2283), {row});
        framework::ui::click(item(2125));
    }
    EXPECT_EQ(count(2284), 8);
    EXPECT_FALSE(enabled(2125));
    framework::ui::selectListViewRows(item(2283), {8});
    EXPECT_FALSE(enabled(2125));
    framework::ui::selectListViewRows(item(2284), {0});
    framework::ui::click(item(2122));
    EXPECT_EQ(count(2284), 7);
    EXPECT_TRUE(enabled(2125));
    // Shown again: the lists come back from the registry.
    show();
    // List 2283 still holds all nine entries after a reload, so adding an entry to list 2284 does
    // not take it out of list 2283.
    EXPECT_EQ(count(2284), 7);
    EXPECT_EQ(count(2283), 9);
}

// Entries added and deleted elsewhere (the Speed Send page keeps record
// sets of its own) while this page's dialog stays open are listed at the
// next showing.
TEST_F(ControlFormPage, ShowingAgainListsEntriesAddedAndDeletedMeanwhile) {
    addEntry(1, "Early", 1);
    show();
    ASSERT_EQ(count(2283), 1);
    addEntry(2, "Late", 0);
    addEntry(3, "Later", 0);
    show();
    EXPECT_EQ(count(2283), 3);
    {
        CRegRecordSet set;
        ASSERT_EQ(set.Open(kEntries), 0);
        // Removes the record at position 0 straight from the registry, without the page being
        // told; only the next show() can notice it.
        ASSERT_EQ(set.Delete(0), 1);
    }
    show();
    EXPECT_EQ(count(2283), 2);
}

}  // namespace
