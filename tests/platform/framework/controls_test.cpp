// Controls driven by a scripted user: notifications in the platform's order.
#include <gtest/gtest.h>

#include "tests/platform/framework/fixture.h"

using namespace fwtest;
using framework::DialogTemplate;

namespace {

// Maps a WM_COMMAND notification code to a readable name based on the sending control's class, so
// logged entries can be compared as plain strings. Codes without a listed name fall back to a
// class prefix followed by the number.
std::string codeName(HWND ctl, WORD code) {
    // The buffer starts empty, so a failed class lookup matches none of the named classes below.
    char cls[32] = "";
    GetClassNameA(ctl, cls, sizeof cls);
    std::string c = cls;
    if (c == "Button") return code == BN_CLICKED ? "BN_CLICKED" : "BN_" + std::to_string(code);
    if (c == "Edit") {
        switch (code) {
        case EN_CHANGE: return "EN_CHANGE";
        case EN_UPDATE: return "EN_UPDATE";
        case EN_SETFOCUS: return "EN_SETFOCUS";
        case EN_KILLFOCUS: return "EN_KILLFOCUS";
        case EN_MAXTEXT: return "EN_MAXTEXT";
        default: return "EN_" + std::to_string(code);
        }
    }
    if (c == "ComboBox") {
        // The code itself is the index: 1 is CBN_SELCHANGE, and so on up to 10 for
        // CBN_SELENDCANCEL. Slot 0 is an empty name.
        static const char* names[] = {"", "CBN_SELCHANGE", "CBN_DBLCLK", "CBN_SETFOCUS", "CBN_KILLFOCUS",
                                      "CBN_EDITCHANGE", "CBN_EDITUPDATE", "CBN_DROPDOWN", "CBN_CLOSEUP",
                                      "CBN_SELENDOK", "CBN_SELENDCANCEL"};
        // Codes above 10 give "CBN_?" instead of reading past the table. This includes a negative
        // code seen as a WORD.
        return code <= 10 ? names[code] : "CBN_?";
    }
    if (c == "ListBox") if (code == LBN_SETFOCUS) return "LBN_SETFOCUS";
        return code == LBN_SELCHANGE ? "LBN_SELCHANGE" : code == LBN_DBLCLK ? "LBN_DBLCLK" : "LBN_" + std::to_string(code);
    return c + std::to_string(code);
}

// Dialog procedure for every Controls test. It turns WM_COMMAND, scroll and up-down WM_NOTIFY
// messages into strings in the shared log() and returns TRUE for them, and FALSE for anything
// else. Formats: "id name" for commands, "H|V code position id" for scrolls, "DELTAPOS position
// delta" for up-downs.
INT_PTR logProc(HWND, UINT m, WPARAM w, LPARAM l) {
    switch (m) {
    case WM_COMMAND: {
        // For control notifications, lParam is the sending control. LOWORD(w) is its id and
        // HIWORD(w) the notification code.
        HWND ctl = static_cast<HWND>(l);
        std::string entry = std::to_string(LOWORD(w)) + " " + codeName(ctl, HIWORD(w));
        // A selection change also records the control's text and current selection at the moment
        // the notification arrives. This lets the combo tests show that the edit still holds the
        // old row.
        if (HIWORD(w) == CBN_SELCHANGE && std::string(codeName(ctl, HIWORD(w))) == "CBN_SELCHANGE")
            entry += " text=" + framework::ui::text(ctl) + " sel=" + std::to_string(SendMessageA(ctl, CB_GETCURSEL, 0, 0));
        log().push_back(entry);
        return TRUE;
    }
    case WM_HSCROLL:
    case WM_VSCROLL:
        // The position goes through SHORT so that 16-bit values above 32767 read as negative. For
        // example, a position of -1 arriving as 0xFFFF is logged as -1.
        log().push_back(std::string(m == WM_HSCROLL ? "H" : "V") + " " + std::to_string(LOWORD(w)) + " " +
                        std::to_string(static_cast<SHORT>(HIWORD(w))) + " " + std::to_string(GetDlgCtrlID(static_cast<HWND>(l))));
        return TRUE;
    case WM_NOTIFY: {
        // Every WM_NOTIFY starts with an NMHDR, so the code is read before the pointer is
        // reinterpreted as the larger NMUPDOWN.
        auto* hdr = reinterpret_cast<NMHDR*>(l);
        if (hdr->code == UDN_DELTAPOS) {
            auto* nm = reinterpret_cast<NMUPDOWN*>(l);
            // iPos is the position before the step and iDelta the requested step. A +1 spin from 2
            // logs "DELTAPOS 2 1".
            log().push_back("DELTAPOS " + std::to_string(nm->iPos) + " " + std::to_string(nm->iDelta));
        }
        return TRUE;
    }
    default: return FALSE;
    }
}

// Fixture for the control tests. make builds one dialog, and TearDown destroys it before the base
// check that no windows remain.
class Controls : public Framework {
protected:
    // Builds a 200 by 120 unit template from the given items and creates it modeless with logProc.
    // The log is cleared after creation so messages sent while the dialog is built appear in no
    // expected sequence. The dialog is also kept in dlg for item() and TearDown.
    HWND make(std::vector<framework::DialogItem> items) {
        DialogTemplate t;
        t.cx = 200;
        t.cy = 120;
        t.items = std::move(items);
        dlg = CreateDialogIndirectParamA(0, &t, 0, logProc, 0);
        log().clear();
        return dlg;
    }
    void TearDown() override {
        // Only a live dialog is destroyed here; the base TearDown then expects a window count of
        // zero.
        if (IsWindow(dlg)) DestroyWindow(dlg);
        Framework::TearDown();
    }
    HWND item(int id) const { return GetDlgItem(dlg, id); }
    HWND dlg = 0;
};

TEST_F(Controls, CheckBoxesAndRadioGroups) {
    // WS_GROUP on A and again on X makes A, B and C one automatic radio group and X a group of its
    // own. So clicking C unchecks A but leaves X checked.
    make({{"Button", "A", 10, BS_AUTORADIOBUTTON | WS_GROUP, 0, 0, 0, 40, 10},
          {"Button", "B", 11, BS_AUTORADIOBUTTON, 0, 0, 10, 40, 10},
          {"Button", "C", 12, BS_AUTORADIOBUTTON, 0, 0, 20, 40, 10},
          {"Button", "X", 20, BS_AUTORADIOBUTTON | WS_GROUP, 0, 0, 30, 40, 10},
          {"Button", "Chk", 30, BS_AUTOCHECKBOX, 0, 0, 40, 40, 10},
          {"Button", "Tri", 31, BS_AUTO3STATE, 0, 0, 50, 40, 10},
          {"Button", "Plain", 32, BS_CHECKBOX, 0, 0, 60, 40, 10}});
    // This checks 10 and clears the rest of 10..12 without notifying, which is why the log starts
    // with the user's click on 12.
    CheckRadioButton(dlg, 10, 12, 10);
    CheckDlgButton(dlg, 20, BST_CHECKED);
    framework::ui::click(item(12));
    EXPECT_EQ(IsDlgButtonChecked(dlg, 10), 0u);
    EXPECT_EQ(IsDlgButtonChecked(dlg, 12), 1u);
    EXPECT_EQ(IsDlgButtonChecked(dlg, 20), 1u);  // another group
    framework::ui::click(item(30));
    // The three-state box moves on each click from unchecked to checked, and the second click
    // makes it indeterminate.
    framework::ui::click(item(31));
    framework::ui::click(item(31));
    EXPECT_EQ(IsDlgButtonChecked(dlg, 30), BST_CHECKED);
    EXPECT_EQ(IsDlgButtonChecked(dlg, 31), BST_INDETERMINATE);
    CheckDlgButton(dlg, 32, BST_INDETERMINATE);  // a two-state box takes it as checked
    EXPECT_EQ(IsDlgButtonChecked(dlg, 32), BST_CHECKED);
    framework::ui::click(item(32));  // not automatic: only told
    EXPECT_EQ(IsDlgButtonChecked(dlg, 32), BST_CHECKED);
    EnableWindow(item(30), FALSE);
    // A disabled button takes no click: the expected log has only one entry for 30, from the first
    // click.
    framework::ui::click(item(30));
    std::vector<std::string> want{"12 BN_CLICKED", "30 BN_CLICKED", "31 BN_CLICKED", "31 BN_CLICKED", "32 BN_CLICKED"};
    EXPECT_EQ(log(), want);
}

TEST_F(Controls, EditsLimitTypingNotSettingAndNotifyEveryChange) {
    make({{"Edit", "", 100, ES_NUMBER, 0, 0, 0, 40, 12}, {"Edit", "ro", 101, ES_READONLY, 0, 0, 20, 40, 12}});
    // Limits typed text to 3 characters.
    SendMessageA(item(100), EM_LIMITTEXT, 3, 0);
    // ES_NUMBER refuses the letter without any notification. The digits 1, 2 and 3 each give
    // EN_UPDATE then EN_CHANGE, while 4 and 5 each hit the limit and give only EN_MAXTEXT.
    framework::ui::type(item(100), "1a2345");
    EXPECT_EQ(framework::ui::text(item(100)), "123");
    SetWindowTextA(item(100), "98765");  // setting may exceed the limit
    EXPECT_EQ(framework::ui::text(item(100)), "98765");
    framework::ui::type(item(101), "x");
    EXPECT_EQ(framework::ui::text(item(101)), "ro");
    // After the typing, setting the text by hand also notifies with EN_UPDATE and EN_CHANGE.
    // Typing into the read-only edit moves focus from 100 to 101 and sends no change notification.
    std::vector<std::string> want{"100 EN_SETFOCUS", "100 EN_UPDATE", "100 EN_CHANGE", "100 EN_UPDATE", "100 EN_CHANGE",
                                  "100 EN_UPDATE", "100 EN_CHANGE", "100 EN_MAXTEXT", "100 EN_MAXTEXT",
                                  "100 EN_UPDATE", "100 EN_CHANGE", "100 EN_KILLFOCUS", "101 EN_SETFOCUS"};
    EXPECT_EQ(log(), want);
    // retype replaces the whole text instead of appending, leaving "4".
    framework::ui::retype(item(100), "4");
    EXPECT_EQ(framework::ui::text(item(100)), "4");
    BOOL ok = FALSE;
    EXPECT_EQ(GetDlgItemInt(dlg, 100, &ok, FALSE), 4u);
    EXPECT_TRUE(ok);
    // "4x" is not a whole number, so GetDlgItemInt clears ok.
    SetDlgItemTextA(dlg, 100, "4x");
    GetDlgItemInt(dlg, 100, &ok, FALSE);
    EXPECT_FALSE(ok);
}

TEST_F(Controls, ListBoxSortsFindsPrefixesAndNotifiesUserSelection) {
    make({{"ListBox", "", 50, LBS_SORT | LBS_NOTIFY, 0, 0, 0, 80, 60}});
    HWND lb = item(50);
    // LBS_SORT inserts in case-insensitive order and returns the new index. "Apple" goes before
    // "banana" at 0, and "apricot" later lands between them at 1, giving Apple, apricot, banana,
    // cherry.
    EXPECT_EQ(SendMessageA(lb, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("banana")), 0);
    EXPECT_EQ(SendMessageA(lb, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("Apple")), 0);
    EXPECT_EQ(SendMessageA(lb, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("cherry")), 2);
    EXPECT_EQ(SendMessageA(lb, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("apricot")), 1);
    // Index 2 is "banana" at this point. Its data has to move with it when a row above it is
    // deleted.
    SendMessageA(lb, LB_SETITEMDATA, 2, 77);
    // A start of -1 searches from the top, and the prefix match ignores case, so "AP" finds
    // "Apple".
    EXPECT_EQ(SendMessageA(lb, LB_FINDSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>("AP")), 0);
    // The search begins after the given index: starting from 0 it finds "apricot" at 1.
    EXPECT_EQ(SendMessageA(lb, LB_FINDSTRING, 0, reinterpret_cast<LPARAM>("ap")), 1);
    // Starting from 1, it checks banana and cherry first, then comes back to "Apple".
    EXPECT_EQ(SendMessageA(lb, LB_FINDSTRING, 1, reinterpret_cast<LPARAM>("ap")), 0);  // wraps round
    EXPECT_EQ(SendMessageA(lb, LB_FINDSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>("kiwi")), LB_ERR);
    EXPECT_EQ(SendMessageA(lb, LB_SETCURSEL, 1, 0), 1);  // no notification
    // The double click selects row 2, "banana", and logs focus, LBN_SELCHANGE and LBN_DBLCLK in
    // that order.
    framework::ui::doubleClickListItem(lb, 2);
    EXPECT_EQ(SendMessageA(lb, LB_GETCURSEL, 0, 0), 2);
    EXPECT_EQ(SendMessageA(lb, LB_GETITEMDATA, 2, 0), 77);
    // Deleting "Apple" returns the count left, 3. The selection and banana's data both shift down
    // with the row to index 1.
    EXPECT_EQ(SendMessageA(lb, LB_DELETESTRING, 0, 0), 3);
    EXPECT_EQ(SendMessageA(lb, LB_GETCURSEL, 0, 0), 1);
    char buf[16];
    SendMessageA(lb, LB_GETTEXT, 1, reinterpret_cast<LPARAM>(buf));
    EXPECT_STREQ(buf, "banana");
    // Index 9 is past the three remaining rows.
    EXPECT_EQ(SendMessageA(lb, LB_GETTEXT, 9, reinterpret_cast<LPARAM>(buf)), LB_ERR);
    std::vector<std::string> want{"50 LBN_SETFOCUS", "50 LBN_SELCHANGE", "50 LBN_DBLCLK"};
    EXPECT_EQ(log(), want);
}

TEST_F(Controls, ComboSelectionChangeArrivesBeforeTheEditShowsTheRow) {
    make({{"ComboBox", "", 60, CBS_DROPDOWN | CBS_SORT, 0, 0, 0, 80, 60}});
    HWND cb = item(60);
    // CBS_SORT orders the rows alpha, Beta, Zeta regardless of insertion order, so index 0 is
    // "alpha" and index 2 is "Zeta".
    for (const char* s : {"Zeta", "alpha", "Beta"}) SendMessageA(cb, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
    SendMessageA(cb, CB_SETCURSEL, 0, 0);  // quiet
    EXPECT_EQ(framework::ui::text(cb), "alpha");
    EXPECT_TRUE(log().empty());
    // The scripted user opens the list and picks row 2. CBN_SELCHANGE comes last and logs
    // text=alpha while sel is already 2, because the text changes only after the notification.
    framework::ui::selectComboItem(cb, 2);
    EXPECT_EQ(framework::ui::text(cb), "Zeta");
    std::vector<std::string> want{"60 CBN_SETFOCUS", "60 CBN_DROPDOWN", "60 CBN_SELENDOK", "60 CBN_CLOSEUP",
                                  "60 CBN_SELCHANGE text=alpha sel=2"};
    EXPECT_EQ(log(), want);
    log().clear();
    // "be" is a prefix of "Beta" but not a whole row, so no row is selected.
    framework::ui::retype(GetDlgItem(cb, kComboEditId), "be");
    EXPECT_EQ(SendMessageA(cb, CB_GETCURSEL, 0, 0), -1);  // typed text matches no row
    // Appending "ta" makes "beta", which equals "Beta" when case is ignored. So row 1 is selected,
    // and the last notification is CBN_EDITCHANGE.
    framework::ui::typeCombo(cb, "ta");
    EXPECT_EQ(SendMessageA(cb, CB_GETCURSEL, 0, 0), 1);  // "beta" matches "Beta"
    EXPECT_EQ(log().back(), "60 CBN_EDITCHANGE");
}

TEST_F(Controls, DropListShowsTheRowAsItsOwnText) {
    make({{"ComboBox", "", 61, CBS_DROPDOWNLIST, 0, 0, 0, 80, 60}});
    HWND cb = item(61);
    SendMessageA(cb, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("one"));
    SendMessageA(cb, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("two"));
    // A drop list has no edit child; its text is the selected row itself.
    EXPECT_EQ(GetDlgItem(cb, kComboEditId), 0u);
    framework::ui::selectComboItem(cb, 1);
    EXPECT_EQ(framework::ui::text(cb), "two");
    // The text read during the selection notification is still empty, even though sel is already
    // 1.
    EXPECT_EQ(log().back(), "61 CBN_SELCHANGE text= sel=1");
    // Clearing the contents drops both the selection and the shown text.
    SendMessageA(cb, CB_RESETCONTENT, 0, 0);
    EXPECT_EQ(SendMessageA(cb, CB_GETCURSEL, 0, 0), -1);
    EXPECT_EQ(framework::ui::text(cb), "");
}

TEST_F(Controls, TrackbarClampsAndReportsEveryMove) {
    make({{"msctls_trackbar32", "", 70, 0, 0, 0, 0, 80, 20}, {"msctls_trackbar32", "", 71, TBS_VERT, 0, 0, 30, 20, 80}});
    HWND tb = item(70);
    // The range is 1 to 5, so position 9 is clamped to 5. Setting the position by message sends no
    // WM_HSCROLL.
    SendMessageA(tb, TBM_SETRANGE, TRUE, MAKELPARAM(1, 5));
    SendMessageA(tb, TBM_SETPOS, TRUE, 9);
    EXPECT_EQ(SendMessageA(tb, TBM_GETPOS, 0, 0), 5);
    EXPECT_TRUE(log().empty());
    // The drag logs three WM_HSCROLL messages, with codes 5, 4 and 8, each carrying the new
    // position 2.
    framework::ui::dragSlider(tb, 2);
    // The down-arrow key moves the position from 2 to 3 and logs two messages, with codes 1 and 8.
    SendMessageA(tb, WM_KEYDOWN, VK_DOWN, 0);
    // 30 is within the vertical trackbar's range, so it is logged unchanged through WM_VSCROLL
    // with id 71.
    framework::ui::dragSlider(item(71), 30);
    std::vector<std::string> want{"H 5 2 70", "H 4 2 70", "H 8 2 70", "H 1 3 70", "H 8 3 70",
                                  "V 5 30 71", "V 4 30 71", "V 8 30 71"};
    EXPECT_EQ(log(), want);
}

TEST_F(Controls, TrackbarTicksSetByPositionOrFrequency) {
    make({{"msctls_trackbar32", "", 70, 0, 0, 0, 0, 80, 20},
          {"msctls_trackbar32", "", 71, TBS_AUTOTICKS, 0, 0, 30, 80, 20},
          {"msctls_trackbar32", "", 72, TBS_NOTICKS, 0, 0, 60, 80, 20}});
    HWND set = item(70), freq = item(71);
    SendMessageA(set, TBM_SETRANGE, FALSE, MAKELPARAM(1, 4));
    EXPECT_EQ(SendMessageA(set, TBM_GETNUMTICS, 0, 0), 2) << "the two ends";
    EXPECT_TRUE(SendMessageA(set, TBM_SETTIC, 0, 3));
    EXPECT_TRUE(SendMessageA(set, TBM_SETTIC, 0, 2));
    // Setting a tick that already exists still returns TRUE but adds nothing. The count afterwards
    // is 4: the two ends plus 2 and 3.
    EXPECT_TRUE(SendMessageA(set, TBM_SETTIC, 0, 2));
    EXPECT_FALSE(SendMessageA(set, TBM_SETTIC, 0, 5)) << "outside the range";
    EXPECT_EQ(SendMessageA(set, TBM_GETNUMTICS, 0, 0), 4);
    // TBM_GETTIC indexes only the ticks that were set, not the ends, in ascending order: 2, then
    // 3, then -1 past the last.
    EXPECT_EQ(SendMessageA(set, TBM_GETTIC, 0, 0), 2);
    EXPECT_EQ(SendMessageA(set, TBM_GETTIC, 1, 0), 3);
    EXPECT_EQ(SendMessageA(set, TBM_GETTIC, 2, 0), -1);
    SendMessageA(set, TBM_SETTICFREQ, 1, 0);
    EXPECT_EQ(SendMessageA(set, TBM_GETNUMTICS, 0, 0), 4) << "a frequency needs TBS_AUTOTICKS";
    // Clearing removes the ticks that were set but keeps the two ends.
    SendMessageA(set, TBM_CLEARTICS, FALSE, 0);
    EXPECT_EQ(SendMessageA(set, TBM_GETNUMTICS, 0, 0), 2);
    // Automatic ticks: every position, then every tenth from the first; a range change keeps the frequency.
    SendMessageA(freq, TBM_SETRANGEMIN, FALSE, -50);
    SendMessageA(freq, TBM_SETRANGEMAX, FALSE, 50);
    // With TBS_AUTOTICKS, every position from -50 to 50 has a tick, 101 in all.
    EXPECT_EQ(SendMessageA(freq, TBM_GETNUMTICS, 0, 0), 101);
    SendMessageA(freq, TBM_SETTICFREQ, 10, 0);
    // Frequency 10 gives the two ends plus -40 through 40 in steps of 10, which is nine more, for
    // 11.
    EXPECT_EQ(SendMessageA(freq, TBM_GETNUMTICS, 0, 0), 11);
    // Index 0 is the first automatic tick, -40, not the end at -50.
    EXPECT_EQ(SendMessageA(freq, TBM_GETTIC, 0, 0), -40);
    SendMessageA(freq, TBM_SETRANGEMAX, FALSE, 0);
    // Narrowing the range to -50..0 keeps frequency 10: the ends -50 and 0 plus -40, -30, -20 and
    // -10 make 6.
    EXPECT_EQ(SendMessageA(freq, TBM_GETNUMTICS, 0, 0), 6);
    // TBS_NOTICKS reports no ticks at all, not even the ends.
    EXPECT_EQ(SendMessageA(item(72), TBM_GETNUMTICS, 0, 0), 0);
}

TEST_F(Controls, UpDownWritesItsBuddyWhichSendsEnChange) {
    make({{"Edit", "", 80, ES_NUMBER, 0, 0, 0, 40, 12},
          {"msctls_updown32", "", 81, UDS_AUTOBUDDY | UDS_SETBUDDYINT | UDS_ALIGNRIGHT, 0, 40, 0, 10, 12}});
    HWND ud = item(81);
    // UDS_AUTOBUDDY takes the item created before the up-down, the edit 80, as its buddy.
    EXPECT_EQ(SendMessageA(ud, UDM_GETBUDDY, 0, 0), static_cast<LRESULT>(item(80)));
    SendMessageA(ud, UDM_SETRANGE, 0, MAKELPARAM(3, 1));  // max 3, min 1
    // With UDS_SETBUDDYINT the position is written into the buddy as text. The log is cleared
    // afterwards so these notifications are not part of the expected sequence.
    SendMessageA(ud, UDM_SETPOS, 0, MAKELPARAM(2, 0));
    EXPECT_EQ(framework::ui::text(item(80)), "2");
    log().clear();
    // The first step logs UDN_DELTAPOS from 2. Then come the buddy's EN_UPDATE and EN_CHANGE for
    // "3", then two WM_VSCROLL messages carrying position 3.
    framework::ui::spin(ud, +1);
    framework::ui::spin(ud, +1);  // at the top: stays, the same text is not set again
    EXPECT_EQ(framework::ui::text(item(80)), "3");
    std::vector<std::string> want{"DELTAPOS 2 1", "80 EN_UPDATE", "80 EN_CHANGE", "V 4 3 81", "V 8 3 81",
                                  "DELTAPOS 3 1", "V 4 3 81", "V 8 3 81"};
    EXPECT_EQ(log(), want);
    SetWindowTextA(item(80), "1");  // typed by hand: the next step starts from there
    // The step starts from the buddy's text "1", so -1 stays at the minimum of 1.
    framework::ui::spin(ud, -1);
    EXPECT_EQ(SendMessageA(ud, UDM_GETPOS32, 0, 0), 1);
}

TEST_F(Controls, ProgressBarKeepsRangeAndPosition) {
    make({{"msctls_progress32", "", 90, 0, 0, 0, 0, 80, 10}});
    HWND pb = item(90);
    // The range is 0 to 50.
    SendMessageA(pb, PBM_SETRANGE32, 0, 50);
    // PBM_SETPOS returns the previous position, 0, and clamps 70 to 50.
    EXPECT_EQ(SendMessageA(pb, PBM_SETPOS, 70, 0), 0);
    EXPECT_EQ(SendMessageA(pb, PBM_GETPOS, 0, 0), 50);
    // With FALSE, PBM_GETRANGE returns the upper limit.
    EXPECT_EQ(SendMessageA(pb, PBM_GETRANGE, FALSE, 0), 50);
    // PBM_DELTAPOS also returns the previous position, 50, then moves by -20 to 30.
    EXPECT_EQ(SendMessageA(pb, PBM_DELTAPOS, static_cast<WPARAM>(-20), 0), 50);
    EXPECT_EQ(SendMessageA(pb, PBM_GETPOS, 0, 0), 30);
}

}  // namespace
