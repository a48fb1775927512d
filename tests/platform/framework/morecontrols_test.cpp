// Scroll bars and scroll information, tree views, and the smaller common
// controls a flat-look manager classifies.
#include <gtest/gtest.h>

#include <string>

#include "platform/framework/listview.h"
#include "platform/framework/othercontrols.h"
#include "platform/framework/picture.h"
#include "platform/framework/scrollbar.h"
#include "platform/framework/treeview.h"
#include "tests/platform/framework/fixture.h"

using namespace fwtest;
using namespace framework;

namespace {

// Log shared by recorder and every test. make empties it before the dialog is created, and tests
// compare it whole against the expected sequence, so order matters.
std::vector<std::string> g_events;

// Dialog procedure for every dialog made here. It turns scroll, tree, click and button messages
// into short strings. It returns FALSE so default dialog handling still runs, except for
// TVN_SELCHANGING.
INT_PTR recorder(HWND, UINT m, WPARAM w, LPARAM l) {
    if (m == WM_VSCROLL || m == WM_HSCROLL) {
        // Logs the direction letter and the scroll code: SB_LINEDOWN (1) on a vertical bar gives
        // "v1", and SB_ENDSCROLL (8) gives "v8".
        g_events.push_back(std::string(m == WM_VSCROLL ? "v" : "h") + std::to_string(LOWORD(w)));
    } else if (m == WM_NOTIFY) {
        auto* hdr = reinterpret_cast<NMHDR*>(l);
        if (hdr->code == TVN_SELCHANGING) {
            auto* nm = reinterpret_cast<NMTREEVIEWA*>(l);
            // The action is TVC_BYMOUSE (1) for a mouse selection and TVC_UNKNOWN (0) for
            // TVM_SELECTITEM, which is how the expected log tells the two apart.
            g_events.push_back("changing " + std::to_string(nm->itemOld.hItem) + ">" + std::to_string(nm->itemNew.hItem) + " by " +
                               std::to_string(nm->action));
            // Item data 99 may not be chosen.
            SetWindowLongPtrA(GetParent(hdr->hwndFrom), DWLP_MSGRESULT, nm->itemNew.lParam == 99);
            // Returning TRUE makes the dialog manager hand back the DWLP_MSGRESULT value. A
            // nonzero result vetoes the change, so selecting Ink (data 99) fails while other items
            // pass with 0.
            return TRUE;
        }
        if (hdr->code == TVN_SELCHANGED) g_events.push_back("changed " + std::to_string(reinterpret_cast<NMTREEVIEWA*>(l)->itemNew.hItem));
        // Deletion reports itemOld, and the tests expect a parent's children to be reported before
        // the parent itself.
        if (hdr->code == TVN_DELETEITEM) g_events.push_back("deleted " + std::to_string(reinterpret_cast<NMTREEVIEWA*>(l)->itemOld.hItem));
        if (hdr->code == NM_CLICK) g_events.push_back("click");
    } else if (m == WM_COMMAND && HIWORD(w) == BN_CLICKED) {
        g_events.push_back("command " + std::to_string(LOWORD(w)));
    }
    return FALSE;
}

class MoreControls : public Framework {
protected:
    // Builds a captionless popup dialog of 200 x 120 dialog units from items and returns its
    // handle, or 0 if creation fails. Events are cleared before creation, so notifications sent
    // while the dialog is built stay in the log.
    HWND make(std::vector<DialogItem> items) {
        DialogTemplate t;
        t.style = WS_POPUP;
        t.cx = 200;
        t.cy = 120;
        t.items = std::move(items);
        g_events.clear();
        return CreateDialogIndirectParamA(0, &t, 0, recorder, 0);
    }
};

TEST_F(MoreControls, ScrollBarsKeepRangePageAndPositionWithinBounds) {
    // In these dialog units the 40-unit list box comes out 65 pixels tall and x 180 lands at pixel
    // 270, which the list box page size and the pixel probe below rely on.
    HWND dlg = make({{"ScrollBar", "", 10, SBS_VERT, 0, 180, 0, 10, 100}, {"ListBox", "", 11, 0, 0, 0, 0, 60, 40}});
    ASSERT_NE(dlg, 0u);
    HWND bar = GetDlgItem(dlg, 10);
    char cls[32];
    GetClassNameA(bar, cls, sizeof cls);
    EXPECT_STREQ(cls, "ScrollBar");
    // Fields are size, mask, min 0, max 99, page 10 and position 95. The highest position is max -
    // page + 1 = 99 - 10 + 1 = 90, so 95 is clamped and the clamped value is returned.
    SCROLLINFO si{sizeof si, SIF_RANGE | SIF_PAGE | SIF_POS, 0, 99, 10, 95, 0};
    EXPECT_EQ(SetScrollInfo(bar, SB_CTL, &si, TRUE), 90);  // the last page starts at 90
    EXPECT_EQ(SendMessageA(bar, SBM_GETPOS, 0, 0), 90);
    // SBM_SETPOS returns the old position, and 200 is clamped to 90 as well.
    EXPECT_EQ(SendMessageA(bar, SBM_SETPOS, 200, FALSE), 90);
    EXPECT_EQ(GetScrollPos(bar, SB_CTL), 90);
    // Returns the old 90, and -5 is clamped up to the minimum 0.
    EXPECT_EQ(SetScrollPos(bar, SB_CTL, -5, TRUE), 90);
    EXPECT_EQ(GetScrollPos(bar, SB_CTL), 0);
    // Narrowing the range to 5..20 pulls the stored position 0 up to the new minimum 5.
    SendMessageA(bar, SBM_SETRANGE, 5, 20);
    int lo = 0, hi = 0;
    ASSERT_TRUE(GetScrollRange(bar, SB_CTL, &lo, &hi));
    EXPECT_EQ(lo, 5);
    EXPECT_EQ(hi, 20);
    EXPECT_EQ(GetScrollPos(bar, SB_CTL), 5);
    // Drives the bar with SB_LINEDOWN. The bar only notifies its parent, and recorder never moves
    // it.
    ui::scroll(bar, SB_LINEDOWN);
    EXPECT_EQ(g_events, (std::vector<std::string>{"v1", "v8"}));
    EXPECT_EQ(GetScrollPos(bar, SB_CTL), 5);  // the parent moves the bar, not the click

    // A window's own bars: none until it has one or sets one.
    SCROLLINFO out{sizeof out, SIF_ALL, 0, 0, 0, 0, 0};
    // The dialog has no WS_HSCROLL, so there is no horizontal bar to describe yet; SetScrollRange
    // then creates one.
    EXPECT_FALSE(GetScrollInfo(dlg, SB_HORZ, &out));
    SetScrollRange(dlg, SB_HORZ, 0, 50, FALSE);
    SetScrollPos(dlg, SB_HORZ, 30, FALSE);
    ASSERT_TRUE(GetScrollInfo(dlg, SB_HORZ, &out));
    EXPECT_EQ(out.nMax, 50);
    EXPECT_EQ(out.nPos, 30);
    // A list box keeps its rows as its vertical bar.
    HWND list = GetDlgItem(dlg, 11);
    for (const char* s : {"a", "b", "c", "d", "e", "f", "g"}) SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
    SCROLLINFO rows{sizeof rows, SIF_RANGE | SIF_PAGE, 0, 0, 0, 0, 0};
    ASSERT_TRUE(GetScrollInfo(list, SB_VERT, &rows));
    // Seven rows give a range of 0..6, the last row's index.
    EXPECT_EQ(rows.nMax, 6);
    EXPECT_EQ(rows.nPage, 4u);  // 65 pixels of 15-pixel rows
    // The bar is drawn with its arrows and thumb (raised edges).
    Raster r = drawWindow(dlg);
    // The bar's left edge at x 270 is its raised edge, lit in the highlight colour.
    EXPECT_EQ(r.pixel(270, 0), kHighlight);
    DestroyWindow(dlg);
}

TEST_F(MoreControls, TreeViewInsertsWalksSelectsAndDeletes) {
    HWND dlg = make({{"SysTreeView32", "", 10, TVS_HASLINES, 0, 0, 0, 100, 100}});
    HWND tree = GetDlgItem(dlg, 10);
    // Returns the new item's handle, or 0 when the control refuses the insertion.
    auto insert = [&](HTREEITEM parent, HTREEITEM after, const char* text, LPARAM data) {
        TVINSERTSTRUCTA in{};
        in.hParent = parent;
        in.hInsertAfter = after;
        in.item.mask = TVIF_TEXT | TVIF_PARAM;
        in.item.pszText = const_cast<char*>(text);
        in.item.lParam = data;
        return static_cast<HTREEITEM>(SendMessageA(tree, TVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&in)));
    };
    HTREEITEM printer = insert(TVI_ROOT, TVI_LAST, "Printer", 1);
    HTREEITEM scanner = insert(TVI_ROOT, TVI_LAST, "Scanner", 2);
    // TVI_SORT places Fax by its text among its siblings, ahead of Printer and Scanner.
    HTREEITEM fax = insert(TVI_ROOT, TVI_SORT, "Fax", 3);
    HTREEITEM ink = insert(printer, TVI_LAST, "Ink", 99);
    ASSERT_NE(ink, 0u);
    // 12345 names no item, so there is no parent to insert under.
    EXPECT_EQ(insert(12345, TVI_LAST, "Nowhere", 0), 0u);
    auto next = [&](WPARAM code, HTREEITEM item) {
        return static_cast<HTREEITEM>(SendMessageA(tree, TVM_GETNEXTITEM, code, static_cast<LPARAM>(item)));
    };
    EXPECT_EQ(next(TVGN_ROOT, 0), fax);  // sorted in before the others
    EXPECT_EQ(next(TVGN_NEXT, fax), printer);
    EXPECT_EQ(next(TVGN_NEXT, printer), scanner);
    EXPECT_EQ(next(TVGN_NEXT, scanner), 0u);
    EXPECT_EQ(next(TVGN_CHILD, printer), ink);
    EXPECT_EQ(next(TVGN_PARENT, ink), printer);
    // Four items: the three roots and Ink. The refused insert added nothing.
    EXPECT_EQ(SendMessageA(tree, TVM_GETCOUNT, 0, 0), 4);

    // Selects as the mouse would. The log gets a change from 0 (nothing selected yet) with action
    // 1, then the changed notice, then the click notification.
    ui::selectTreeItem(tree, scanner);
    EXPECT_TRUE(SendMessageA(tree, TVM_SELECTITEM, TVGN_CARET, static_cast<LPARAM>(printer)));
    EXPECT_FALSE(SendMessageA(tree, TVM_SELECTITEM, TVGN_CARET, static_cast<LPARAM>(ink)));  // refused by the parent
    EXPECT_EQ(next(TVGN_CARET, 0), printer);
    std::vector<std::string> want{"changing 0>" + std::to_string(scanner) + " by 1", "changed " + std::to_string(scanner), "click",
                                  "changing " + std::to_string(scanner) + ">" + std::to_string(printer) + " by 0",
                                  "changed " + std::to_string(printer),
                                  "changing " + std::to_string(printer) + ">" + std::to_string(ink) + " by 0"};
    EXPECT_EQ(g_events, want);
    char text[4];
    TVITEMA it{};
    it.mask = TVIF_TEXT | TVIF_STATE | TVIF_PARAM;
    it.hItem = printer;
    it.pszText = text;
    // cchTextMax counts the terminating zero, so a 4-byte buffer keeps three characters.
    it.cchTextMax = sizeof text;
    ASSERT_TRUE(SendMessageA(tree, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&it)));
    EXPECT_STREQ(text, "Pri");  // cut to the buffer
    EXPECT_EQ(it.lParam, 1);
    EXPECT_NE(it.state & TVIS_SELECTED, 0u);
    // Expanding shows Ink as a third row. The probe y of 2 + 16 + 1 lies one pixel into the second
    // 16-pixel row, where Printer follows Fax.
    SendMessageA(tree, TVM_EXPAND, TVE_EXPAND, static_cast<LPARAM>(printer));
    Raster r = drawWindow(dlg);
    EXPECT_EQ(r.pixel(4 + 14, 2 + 16 + 1), kSelection);  // the second row ("Printer") is selected

    g_events.clear();
    // Removing the selected parent takes Ink with it and leaves no caret. Scanner becomes Fax's
    // next sibling.
    EXPECT_TRUE(SendMessageA(tree, TVM_DELETEITEM, 0, static_cast<LPARAM>(printer)));
    EXPECT_EQ(g_events, (std::vector<std::string>{"deleted " + std::to_string(ink), "deleted " + std::to_string(printer)}));
    EXPECT_EQ(next(TVGN_CARET, 0), 0u);
    EXPECT_EQ(next(TVGN_NEXT, fax), scanner);
    // TVI_ROOT deletes every item.
    SendMessageA(tree, TVM_DELETEITEM, 0, static_cast<LPARAM>(TVI_ROOT));
    EXPECT_EQ(SendMessageA(tree, TVM_GETCOUNT, 0, 0), 0);
    DestroyWindow(dlg);
}

TEST_F(MoreControls, DatePickersDropDownAndTimePickersStepWithArrows) {
    HWND dlg = make({{"SysDateTimePick32", "", 41, DTS_SHORTDATEFORMAT, 0, 0, 0, 80, 14},
                     {"SysDateTimePick32", "", 42, DTS_TIMEFORMAT, 0, 0, 20, 80, 14}});
    ASSERT_NE(dlg, 0u);
    // Counts pixels of one colour in the half-open rectangle x0..x1 by y0..y1.
    auto count = [](const Raster& r, int x0, int y0, int x1, int y1, uint32_t colour) {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) n += r.pixel(x, y) == colour;
        return n;
    };
    // The button fills the right end inside the 2-pixel sunken edge.
    Raster date = drawWindow(GetDlgItem(dlg, 41)), time = drawWindow(GetDlgItem(dlg, 42));
    // The strip from w - 17 to w - 2 is 15 pixels wide and ends at the 2-pixel edge. The time
    // picker's strip is split at h / 2 into up and down halves.
    const int w = date.width(), h = date.height(), left = w - 17, right = w - 2;
    EXPECT_GT(count(date, left, 2, right, h - 2, kFace), 20) << "a drop-down button";
    EXPECT_GT(count(date, left, 2, right, h - 2, kText), 0) << "its arrow";
    EXPECT_GT(count(time, left, 2, right, h - 2, kFace), 20) << "up-down buttons";
    EXPECT_GT(count(time, left, 2, right, h / 2, kText), 0) << "the up arrow";
    EXPECT_GT(count(time, left, h / 2, right, h - 2, kText), 0) << "the down arrow";
    DestroyWindow(dlg);
}

TEST_F(MoreControls, ClassesOfTheFlatLookAreThereWithTheirBasicMessages) {
    HWND dlg = make({{"SysIPAddress32", "", 10, 0, 0, 0, 0, 80, 12},
                     {"msctls_hotkey32", "", 11, 0, 0, 0, 14, 80, 12},
                     {"ToolbarWindow32", "", 12, TBSTYLE_FLAT, 0, 0, 28, 120, 14},
                     {"SysHeader32", "", 13, HDS_BUTTONS, 0, 0, 44, 120, 10},
                     {"SysTabControl32", "", 14, 0, 0, 0, 56, 120, 30},
                     {"RichEdit20W", "text", 15, 0, 0, 0, 88, 80, 12},
                     {"SysMonthCal32", "", 16, 0, 0, 90, 0, 100, 60},
                     {"ComboBoxEx32", "", 17, CBS_DROPDOWNLIST, 0, 90, 62, 80, 60}});
    ASSERT_NE(dlg, 0u);
    for (int id = 10; id <= 17; ++id) EXPECT_NE(GetDlgItem(dlg, id), 0u) << id;
    HWND ip = GetDlgItem(dlg, 10);
    EXPECT_TRUE(SendMessageA(ip, IPM_ISBLANK, 0, 0));
    // MAKEIPADDRESS puts the first field in the high byte: 192, 168, 1 and 20 are 0xC0, 0xA8, 0x01
    // and 0x14, giving 0xC0A80114.
    SendMessageA(ip, IPM_SETADDRESS, 0, MAKEIPADDRESS(192, 168, 1, 20));
    DWORD address = 0;
    // IPM_GETADDRESS returns the count of non-blank fields, four here.
    EXPECT_EQ(SendMessageA(ip, IPM_GETADDRESS, 0, reinterpret_cast<LPARAM>(&address)), 4);
    EXPECT_EQ(address, 0xC0A80114u);
    char text[32];
    GetWindowTextA(ip, text, sizeof text);
    EXPECT_STREQ(text, "192.168.1.20");
    // The hot key value set here is expected back unchanged.
    SendMessageA(GetDlgItem(dlg, 11), HKM_SETHOTKEY, 0x0241, 0);
    EXPECT_EQ(SendMessageA(GetDlgItem(dlg, 11), HKM_GETHOTKEY, 0, 0), 0x0241);

    HWND bar = GetDlgItem(dlg, 12);
    // Button 301 is enabled and the separator has no command. Button 302 has state 0, so it is
    // disabled.
    TBBUTTON buttons[3] = {{0, 301, TBSTATE_ENABLED, TBSTYLE_BUTTON, {}, 0, 0},
                           {0, 0, 0, TBSTYLE_SEP, {}, 0, 0},
                           {1, 302, 0, TBSTYLE_BUTTON, {}, 0, 0}};
    // The structure size is sent before any buttons are added.
    SendMessageA(bar, TB_BUTTONSTRUCTSIZE, sizeof(TBBUTTON), 0);
    SendMessageA(bar, TB_ADDBUTTONSA, 3, reinterpret_cast<LPARAM>(buttons));
    EXPECT_EQ(SendMessageA(bar, TB_BUTTONCOUNT, 0, 0), 3);
    TBBUTTON got{};
    ASSERT_TRUE(SendMessageA(bar, TB_GETBUTTON, 2, reinterpret_cast<LPARAM>(&got)));
    EXPECT_EQ(got.idCommand, 302);
    RECT r{};
    ASSERT_TRUE(SendMessageA(bar, TB_GETITEMRECT, 2, reinterpret_cast<LPARAM>(&r)));
    // Indexes count the separator. Button 0 is 23 pixels wide and the separator 8, so index 2
    // starts at 23 + 8 = 31.
    EXPECT_EQ(r.left, 23 + 8);
    EXPECT_EQ(r.right - r.left, 23);
    ui::clickToolbarButton(bar, 302);  // disabled: nothing
    ui::clickToolbarButton(bar, 301);
    // Only the enabled button sends WM_COMMAND with BN_CLICKED, logged as "command 301".
    EXPECT_EQ(g_events, (std::vector<std::string>{"command 301"}));

    HWND header = GetDlgItem(dlg, 13);
    HDITEMA item{};
    item.mask = HDI_TEXT | HDI_WIDTH;
    item.cxy = 50;
    item.pszText = const_cast<char*>("Name");
    SendMessageA(header, HDM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item));
    item.cxy = 30;
    // The same structure, now 30 wide, goes in at index 1, so its rectangle spans 50 to 80 after
    // the 50-wide first item.
    SendMessageA(header, HDM_INSERTITEMA, 1, reinterpret_cast<LPARAM>(&item));
    EXPECT_EQ(SendMessageA(header, HDM_GETITEMCOUNT, 0, 0), 2);
    ASSERT_TRUE(SendMessageA(header, HDM_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&r)));
    EXPECT_EQ(r.left, 50);
    EXPECT_EQ(r.right, 80);

    // SYSTEMTIME lists year, month, day of week, then day, so 15 is wDay.
    SYSTEMTIME day{2026, 12, 2, 15, 0, 0, 0, 0};
    EXPECT_TRUE(SendMessageA(GetDlgItem(dlg, 16), MCM_SETCURSEL, 0, reinterpret_cast<LPARAM>(&day)));
    SYSTEMTIME back{};
    SendMessageA(GetDlgItem(dlg, 16), MCM_GETCURSEL, 0, reinterpret_cast<LPARAM>(&back));
    EXPECT_EQ(back.wDay, 15);

    HWND ex = GetDlgItem(dlg, 17);
    COMBOBOXEXITEMA row{};
    row.mask = CBEIF_TEXT | CBEIF_LPARAM;
    // An iItem of -1 appends, so the first row gets index 0.
    row.iItem = -1;
    row.pszText = const_cast<char*>("USB001");
    row.lParam = 7;
    EXPECT_EQ(SendMessageA(ex, CBEM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&row)), 0);
    EXPECT_EQ(SendMessageA(ex, CB_GETCOUNT, 0, 0), 1);
    // Item data set through the extended control is read back through the plain combo box message.
    EXPECT_EQ(SendMessageA(ex, CB_GETITEMDATA, 0, 0), 7);
    HWND combo = static_cast<HWND>(SendMessageA(ex, CBEM_GETCOMBOCONTROL, 0, 0));
    GetClassNameA(combo, text, sizeof text);
    EXPECT_STREQ(text, "ComboBox");
    GetClassNameA(GetDlgItem(dlg, 15), text, sizeof text);
    EXPECT_STREQ(text, "RichEdit20W");
    GetWindowTextA(GetDlgItem(dlg, 15), text, sizeof text);
    EXPECT_STREQ(text, "text");
    drawWindow(dlg);  // every class paints without fault
    DestroyWindow(dlg);
}

}  // namespace
