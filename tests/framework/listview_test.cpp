// List views and date and time pickers driven by a scripted user.
#include <gtest/gtest.h>

#include "platform/framework/listview.h"
#include "tests/framework/fixture.h"

using namespace fwtest;

namespace {

// Turns each list view, click and date picker notification into one string in the shared log().
// Item states are logged as numbers: LVIS_FOCUSED is 1 and LVIS_SELECTED is 2, so "0->3" means
// selected and focused. Other messages return FALSE and get the default dialog handling.
INT_PTR notifyProc(HWND, UINT m, WPARAM, LPARAM l) {
    if (m != WM_NOTIFY) return FALSE;
    auto* hdr = reinterpret_cast<NMHDR*>(l);
    if (hdr->code == LVN_ITEMCHANGED) {
        auto* nm = reinterpret_cast<NMLISTVIEW*>(l);
        log().push_back("changed " + std::to_string(nm->iItem) + " " + std::to_string(nm->uOldState) + "->" +
                        std::to_string(nm->uNewState));
    } else if (hdr->code == NM_CLICK) {
        log().push_back("click " + std::to_string(reinterpret_cast<NMITEMACTIVATE*>(l)->iItem));
    } else if (hdr->code == DTN_DATETIMECHANGE) {
        auto* nm = reinterpret_cast<NMDATETIMECHANGE*>(l);
        log().push_back("date " + std::to_string(nm->st.wYear) + "-" + std::to_string(nm->st.wMonth) + "-" +
                        std::to_string(nm->st.wDay));
    }
    return TRUE;
}

// Each test starts with a fresh dialog holding list view 40 and date picker 41.
class Views : public Framework {
protected:
    void SetUp() override {
        Framework::SetUp();
        framework::DialogTemplate t;
        t.cx = 200;
        t.cy = 120;
        // LVS_SORTASCENDING makes the text decide where each row goes, whatever index it was
        // inserted at.
        t.items = {{"SysListView32", "", 40, LVS_REPORT | LVS_SORTASCENDING | LVS_NOSORTHEADER, WS_EX_CLIENTEDGE, 0, 0, 150, 80},
                   {"SysDateTimePick32", "", 41, DTS_SHORTDATEFORMAT | DTS_RIGHTALIGN, 0, 0, 90, 80, 12}};
        dlg = CreateDialogIndirectParamA(0, &t, 0, notifyProc, 0);
        ASSERT_NE(dlg, 0u);
        // The log is cleared after creation, so notifications raised while the dialog is built are
        // left out of the comparisons.
        log().clear();
    }
    void TearDown() override {
        DestroyWindow(dlg);
        Framework::TearDown();
    }
    HWND dlg = 0;
};

TEST_F(Views, ReportListSortsRowsKeepsSubItemsAndReportsSelection) {
    HWND lv = GetDlgItem(dlg, 40);
    HWND header = GetWindow(lv, GW_CHILD);
    char cls[32];
    GetClassNameA(header, cls, sizeof cls);
    EXPECT_STREQ(cls, "SysHeader32");
    char title[] = "Name";
    LVCOLUMNA col{0, 0, 120, title, 0, 0};
    EXPECT_EQ(SendMessageA(lv, LVM_INSERTCOLUMNA, 0, reinterpret_cast<LPARAM>(&col)), 0);
    EXPECT_EQ(SendMessageA(header, HDM_GETITEMCOUNT, 0, 0), 1);
    const char* names[] = {"Smith", "adams", "Jones"};
    for (int i = 0; i < 3; ++i) {
        // Index 99 is past the end, and sorting places the row anyway. The sort ignores case, so
        // "adams", "Jones", "Smith" become rows 0, 1 and 2, and lParam 100 + i records the
        // insertion order.
        LVITEMA it{LVIF_TEXT | LVIF_PARAM, 99, 0, 0, 0, const_cast<LPSTR>(names[i]), 0, 0, 100 + i};
        SendMessageA(lv, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&it));
    }
    char fax[] = "555-0101";
    LVITEMA sub{0, 0, 1, 0, 0, fax, 0, 0, 0};
    // For LVM_SETITEMTEXTA the row comes from wParam and the column from iSubItem, here column 1
    // of row 2.
    SendMessageA(lv, LVM_SETITEMTEXTA, 2, reinterpret_cast<LPARAM>(&sub));
    char buf[32];
    LVITEMA get{LVIF_TEXT | LVIF_PARAM, 2, 0, 0, 0, buf, sizeof buf, 0, 0};
    SendMessageA(lv, LVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&get));
    EXPECT_STREQ(buf, "Smith");
    EXPECT_EQ(get.lParam, 100);
    get.iSubItem = 1;
    // The same struct is reused: with iSubItem set to 1, column 1's text is read into buf.
    SendMessageA(lv, LVM_GETITEMTEXTA, 2, reinterpret_cast<LPARAM>(&get));
    EXPECT_STREQ(buf, "555-0101");

    framework::ui::selectListViewRows(lv, {0, 2});
    EXPECT_EQ(SendMessageA(lv, LVM_GETSELECTEDCOUNT, 0, 0), 2);
    // Each LVM_GETNEXTITEM search starts after the index in wParam (-1 means from the start) and
    // returns -1 when no selected row follows.
    EXPECT_EQ(SendMessageA(lv, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED), 0);
    EXPECT_EQ(SendMessageA(lv, LVM_GETNEXTITEM, 0, LVNI_SELECTED), 2);
    EXPECT_EQ(SendMessageA(lv, LVM_GETNEXTITEM, 2, LVNI_SELECTED), -1);
    framework::ui::selectListViewRows(lv, {1});
    // Selecting {0, 2} selects row 0, then selects and focuses row 2 and clicks it. Selecting {1}
    // clears both and then selects, focuses and clicks row 1.
    std::vector<std::string> want{"changed 0 0->2", "changed 2 0->3", "click 2", "changed 0 2->0", "changed 2 3->0",
                                  "changed 1 0->3", "click 1"};
    EXPECT_EQ(log(), want);
    EXPECT_TRUE(SendMessageA(lv, LVM_DELETEITEM, 1, 0));
    EXPECT_EQ(SendMessageA(lv, LVM_GETITEMCOUNT, 0, 0), 2);
    SendMessageA(lv, LVM_DELETEALLITEMS, 0, 0);
    EXPECT_EQ(SendMessageA(lv, LVM_GETITEMCOUNT, 0, 0), 0);
}

TEST_F(Views, DatePickerStartsNowKeepsItsMinimumAndNotifiesUserChanges) {
    HWND dt = GetDlgItem(dlg, 41);
    SYSTEMTIME st{};
    EXPECT_EQ(SendMessageA(dt, DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&st)), static_cast<LRESULT>(GDT_VALID));
    EXPECT_GE(st.wYear, 2020);
    SYSTEMTIME range[2]{};
    // Only the minimum is set (GDTR_MIN), so range[1] stays zero. The fields run year, month, day
    // of week, day, giving 2026-03-15.
    range[0] = {2026, 3, 0, 15, 0, 0, 0, 0};
    SendMessageA(dt, DTM_SETRANGE, GDTR_MIN, reinterpret_cast<LPARAM>(range));
    SYSTEMTIME early{2025, 1, 0, 1, 0, 0, 0, 0};
    // The call succeeds, but the stored date is clamped up to the minimum.
    EXPECT_TRUE(SendMessageA(dt, DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&early)));
    SendMessageA(dt, DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&st));
    EXPECT_EQ(st.wYear, 2026);  // held at the minimum
    EXPECT_EQ(st.wMonth, 3);
    SYSTEMTIME bad{2026, 2, 0, 30, 0, 0, 0, 0};
    // February 30 is refused.
    EXPECT_FALSE(SendMessageA(dt, DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&bad)));
    EXPECT_FALSE(SendMessageA(dt, DTM_SETSYSTEMTIME, GDT_NONE, 0));  // no "none" box
    // Dates set by message raise no DTN_DATETIMECHANGE; only the scripted user change below is
    // logged.
    EXPECT_TRUE(log().empty());
    framework::ui::setDateTime(dt, {2027, 7, 0, 4, 10, 30, 0, 0});
    EXPECT_EQ(log(), std::vector<std::string>{"date 2027-7-4"});
}

}  // namespace

#include "platform/framework/tab.h"

namespace {

INT_PTR tabParent(HWND, UINT m, WPARAM, LPARAM l) {
    if (m != WM_NOTIFY) return FALSE;
    UINT code = reinterpret_cast<NMHDR*>(l)->code;
    if (code == TCN_SELCHANGING) {
        log().push_back("changing");
        return TRUE;  // the dialog procedure answers through DWLP_MSGRESULT (0 here: allowed)
    }
    if (code == TCN_SELCHANGE) log().push_back("change");
    return TRUE;
}

// Builds its own dialog that holds only the tab control and destroys it at the end.
TEST_F(Views, TabsGiveRectsAndNotifyAUsersClick) {
    framework::DialogTemplate t;
    t.cx = 200;
    t.cy = 120;
    t.items = {{"SysTabControl32", "", 50, 0, 0, 0, 0, 200, 120}};
    HWND d = CreateDialogIndirectParamA(0, &t, 0, tabParent, 0);
    HWND tab = GetDlgItem(d, 50);
    char a[] = "Status", b[] = "Options";
    TCITEMA it{TCIF_TEXT, 0, 0, a, 0, 0, 0};
    EXPECT_EQ(SendMessageA(tab, TCM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&it)), 0);
    it.pszText = b;
    EXPECT_EQ(SendMessageA(tab, TCM_INSERTITEMA, 1, reinterpret_cast<LPARAM>(&it)), 1);
    EXPECT_EQ(SendMessageA(tab, TCM_GETCURSEL, 0, 0), 0);
    RECT r{};
    SendMessageA(tab, TCM_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&r));
    EXPECT_EQ(r.left, 62);
    RECT area{0, 0, 300, 195};
    // Shrinking to the display area and then growing back returns the starting rectangle's top and
    // right.
    SendMessageA(tab, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&area));
    SendMessageA(tab, TCM_ADJUSTRECT, TRUE, reinterpret_cast<LPARAM>(&area));
    EXPECT_EQ(area.top, 0);
    EXPECT_EQ(area.right, 300);
    // A user click raises TCN_SELCHANGING before TCN_SELCHANGE, and the selection moves to tab 1.
    framework::ui::clickTab(tab, 1);
    EXPECT_EQ(SendMessageA(tab, TCM_GETCURSEL, 0, 0), 1);
    EXPECT_EQ(log(), (std::vector<std::string>{"changing", "change"}));
    DestroyWindow(d);
}

}  // namespace
