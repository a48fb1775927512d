// List views and date and time pickers driven by a scripted user.
#include <gtest/gtest.h>

#include "platform/framework/listview.h"
#include "platform/framework/picture.h"
#include "tests/platform/framework/fixture.h"

using namespace fwtest;

namespace {

// Dialog procedure of the Views fixture. It logs list changes as "changed row old->new", clicks as
// "click row" and user date changes as "date y-m-d", and returns FALSE for anything but WM_NOTIFY.
INT_PTR notifyProc(HWND, UINT m, WPARAM, LPARAM l) {
    if (m != WM_NOTIFY) return FALSE;
    // Reads the common header first, then casts to the larger structure that matches the code.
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

// Each test gets a dialog holding a sorted report list (40) and a short-date picker (41). The log
// is cleared after creation, and TearDown destroys the dialog before the base window-count check.
class Views : public Framework {
protected:
    void SetUp() override {
        Framework::SetUp();
        framework::DialogTemplate t;
        t.cx = 200;
        t.cy = 120;
        t.items = {{"SysListView32", "", 40, LVS_REPORT | LVS_SORTASCENDING | LVS_NOSORTHEADER, WS_EX_CLIENTEDGE, 0, 0, 150, 80},
                   {"SysDateTimePick32", "", 41, DTS_SHORTDATEFORMAT | DTS_RIGHTALIGN, 0, 0, 90, 80, 12}};
        dlg = CreateDialogIndirectParamA(0, &t, 0, notifyProc, 0);
        ASSERT_NE(dlg, 0u);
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
    // The report list's first child window is its header.
    HWND header = GetWindow(lv, GW_CHILD);
    char cls[32];
    GetClassNameA(header, cls, sizeof cls);
    EXPECT_STREQ(cls, "SysHeader32");
    char title[] = "Name";
    LVCOLUMNA col{LVCF_WIDTH | LVCF_TEXT, 0, 120, title, 0, 0};
    EXPECT_EQ(SendMessageA(lv, LVM_INSERTCOLUMNA, 0, reinterpret_cast<LPARAM>(&col)), 0);
    EXPECT_EQ(SendMessageA(header, HDM_GETITEMCOUNT, 0, 0), 1);
    const char* names[] = {"Smith", "adams", "Jones"};
    for (int i = 0; i < 3; ++i) {
        // iItem 99 is past the end; with LVS_SORTASCENDING each row goes where its text sorts,
        // ignoring case: adams, Jones, Smith. lParam 100+i tags rows by insertion order, so Smith
        // carries 100.
        LVITEMA it{LVIF_TEXT | LVIF_PARAM, 99, 0, 0, 0, const_cast<LPSTR>(names[i]), 0, 0, 100 + i};
        SendMessageA(lv, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&it));
    }
    char fax[] = "555-0101";
    // Sets the text of column 1 for row 2, which is "Smith" after sorting.
    LVITEMA sub{0, 0, 1, 0, 0, fax, 0, 0, 0};
    SendMessageA(lv, LVM_SETITEMTEXTA, 2, reinterpret_cast<LPARAM>(&sub));
    char buf[32];
    LVITEMA get{LVIF_TEXT | LVIF_PARAM, 2, 0, 0, 0, buf, sizeof buf, 0, 0};
    SendMessageA(lv, LVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&get));
    EXPECT_STREQ(buf, "Smith");
    EXPECT_EQ(get.lParam, 100);
    // Reuses get for sub-item 1. LVM_GETITEMTEXTA takes the row from wParam.
    get.iSubItem = 1;
    SendMessageA(lv, LVM_GETITEMTEXTA, 2, reinterpret_cast<LPARAM>(&get));
    EXPECT_STREQ(buf, "555-0101");

    // Selecting rows 0 and 2 logs a state change for each, then one click for row 2, the last. Row
    // 0 ends in state 2 and row 2 in state 3.
    framework::ui::selectListViewRows(lv, {0, 2});
    EXPECT_EQ(SendMessageA(lv, LVM_GETSELECTEDCOUNT, 0, 0), 2);
    // A start of -1 searches from the first row. Each later call searches after the given row, and
    // -1 means none are left.
    EXPECT_EQ(SendMessageA(lv, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED), 0);
    EXPECT_EQ(SendMessageA(lv, LVM_GETNEXTITEM, 0, LVNI_SELECTED), 2);
    EXPECT_EQ(SendMessageA(lv, LVM_GETNEXTITEM, 2, LVNI_SELECTED), -1);
    // Selecting row 1 first returns rows 0 and 2 to state 0, then sets row 1 and logs its click.
    framework::ui::selectListViewRows(lv, {1});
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
    // A new picker holds a valid date taken from the clock.
    EXPECT_EQ(SendMessageA(dt, DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&st)), static_cast<LRESULT>(GDT_VALID));
    EXPECT_GE(st.wYear, 2020);
    SYSTEMTIME range[2]{};
    range[0] = {2026, 3, 0, 15, 0, 0, 0, 0};
    // With GDTR_MIN, only range[0] is used; range[1] stays zero.
    SendMessageA(dt, DTM_SETRANGE, GDTR_MIN, reinterpret_cast<LPARAM>(range));
    SYSTEMTIME early{2025, 1, 0, 1, 0, 0, 0, 0};
    // A date before the minimum returns TRUE but is stored as the minimum.
    EXPECT_TRUE(SendMessageA(dt, DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&early)));
    SendMessageA(dt, DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&st));
    EXPECT_EQ(st.wYear, 2026);  // held at the minimum
    EXPECT_EQ(st.wMonth, 3);
    // February has no 30th, so this date is refused.
    SYSTEMTIME bad{2026, 2, 0, 30, 0, 0, 0, 0};
    EXPECT_FALSE(SendMessageA(dt, DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&bad)));
    EXPECT_FALSE(SendMessageA(dt, DTM_SETSYSTEMTIME, GDT_NONE, 0));  // no "none" box
    // Setting the date by message sends no DTN_DATETIMECHANGE.
    EXPECT_TRUE(log().empty());
    // The user's change notifies once; only year, month and day are logged.
    framework::ui::setDateTime(dt, {2027, 7, 0, 4, 10, 30, 0, 0});
    EXPECT_EQ(log(), std::vector<std::string>{"date 2027-7-4"});
}

}  // namespace

#include "platform/framework/tab.h"

namespace {

// Parent procedure for the tab test. It logs TCN_SELCHANGING and TCN_SELCHANGE in the order they
// arrive.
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

TEST_F(Views, TabsGiveRectsAndNotifyAUsersClick) {
    framework::DialogTemplate t;
    t.cx = 200;
    t.cy = 120;
    t.items = {{"SysTabControl32", "", 50, 0, 0, 0, 0, 200, 120}};
    HWND d = CreateDialogIndirectParamA(0, &t, 0, tabParent, 0);
    HWND tab = GetDlgItem(d, 50);
    char a[] = "Status", b[] = "Options";
    TCITEMA it{TCIF_TEXT, 0, 0, a, 0, 0, 0};
    // TCM_INSERTITEMA returns the new tab's index, and the first tab inserted becomes the current
    // one.
    EXPECT_EQ(SendMessageA(tab, TCM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&it)), 0);
    it.pszText = b;
    EXPECT_EQ(SendMessageA(tab, TCM_INSERTITEMA, 1, reinterpret_cast<LPARAM>(&it)), 1);
    EXPECT_EQ(SendMessageA(tab, TCM_GETCURSEL, 0, 0), 0);
    // Each tab is as wide as its title and a little more, the second right of the first.
    RECT first{}, r{};
    SendMessageA(tab, TCM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&first));
    SendMessageA(tab, TCM_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&r));
    EXPECT_EQ(first.left, 2);
    EXPECT_EQ(r.left, first.right);
    EXPECT_GT(r.right - r.left, first.right - first.left);  // "Options" is the longer title
    RECT area{0, 0, 300, 195};
    // Converting to the display area and back with TRUE gives the window rectangle again, so top
    // and right return to 0 and 300.
    SendMessageA(tab, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&area));
    SendMessageA(tab, TCM_ADJUSTRECT, TRUE, reinterpret_cast<LPARAM>(&area));
    EXPECT_EQ(area.top, 0);
    EXPECT_EQ(area.right, 300);
    // The user's click sends TCN_SELCHANGING, which is allowed, and then TCN_SELCHANGE once the
    // selection has moved to 1.
    framework::ui::clickTab(tab, 1);
    EXPECT_EQ(SendMessageA(tab, TCM_GETCURSEL, 0, 0), 1);
    EXPECT_EQ(log(), (std::vector<std::string>{"changing", "change"}));
    DestroyWindow(d);
}

}  // namespace

namespace {

// A report list draws its header's titles and every column's text; with
// more rows than fit it shows the vertical bar and narrows its header.
TEST_F(Views, ReportListDrawsEveryColumnHeaderAndBar) {
    framework::DialogTemplate t;
    t.cx = 200;
    t.cy = 100;
    t.items = {{"SysListView32", "", 60, LVS_REPORT | WS_VSCROLL, 0, 5, 5, 180, 70}};
    // A null dialog procedure is enough here, because this test reads no notifications.
    HWND d = CreateDialogIndirectParamA(0, &t, 0, nullptr, 0);
    HWND lv = GetDlgItem(d, 60);
    char name[] = "Name", value[] = "Value";
    LVCOLUMNA c{LVCF_WIDTH | LVCF_TEXT, 0, 100, name, 0, 0};
    SendMessageA(lv, LVM_INSERTCOLUMNA, 0, reinterpret_cast<LPARAM>(&c));
    c.pszText = value;
    c.cx = 150;
    SendMessageA(lv, LVM_INSERTCOLUMNA, 1, reinterpret_cast<LPARAM>(&c));
    char label[] = "Paper", setting[] = "Letter";
    LVITEMA it{LVIF_TEXT, 0, 0, 0, 0, label, 0, 0, 0};
    SendMessageA(lv, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&it));
    // The same LVITEMA then sets column 1 of row 0.
    it.iSubItem = 1;
    it.pszText = setting;
    SendMessageA(lv, LVM_SETITEMTEXTA, 0, reinterpret_cast<LPARAM>(&it));
    // Ink in a box of the list's picture (list coordinates).
    auto inkIn = [](const framework::Raster& r, RECT box) {
        for (LONG y = box.top; y < box.bottom; ++y)
            for (LONG x = box.left; x < box.right; ++x)
                if (r.pixel(x, y) == 0 || (r.pixel(x, y) & 0xFF) < 0x60) return true;
        return false;
    };
    framework::Raster r = framework::drawWindow(lv);
    // The header is a separate window, drawn on its own in its own coordinates.
    HWND header = static_cast<HWND>(SendMessageA(lv, LVM_GETHEADER, 0, 0));
    framework::Raster h = framework::drawWindow(header);
    EXPECT_TRUE(inkIn(h, {6, 4, 60, 17}));     // "Name"
    EXPECT_TRUE(inkIn(h, {106, 4, 160, 17}));  // "Value"
    EXPECT_TRUE(inkIn(r, {6, 24, 60, 36}));    // "Paper" in column 0
    EXPECT_TRUE(inkIn(r, {106, 24, 160, 36})); // "Letter" in column 1
    EXPECT_FALSE(framework::textCutOff(lv));
    RECT whole{};
    GetClientRect(lv, &whole);
    // While every row fits, the header is as wide as the list's client area.
    EXPECT_EQ(h.width(), whole.right);  // all rows fit: no bar
    for (int i = 1; i < 12; ++i) {
        it.iItem = i;
        // iSubItem is reset to 0, since it was left at 1 after setting the second column.
        it.iSubItem = 0;
        it.pszText = label;
        SendMessageA(lv, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&it));
    }
    r = framework::drawWindow(lv);
    // Once the rows overflow and the bar appears, the header is narrowed by the bar's width.
    EXPECT_EQ(framework::drawWindow(header).width(), whole.right - kListBarWidth);
    EXPECT_EQ(r.pixel(whole.right - 8, 6), framework::kFace);  // the bar's top arrow button, below the header's
    EXPECT_EQ(r.pixel(whole.right - 9, whole.bottom - 10), framework::kText);  // the down arrow
    DestroyWindow(d);
}

}  // namespace
