// The flat look: dialogs attached at their initialisation through the hook,
// controls chosen by class and style, hover tracked by the 100 ms thread
// timer on the virtual clock, borders checked by pixel.
#include <gtest/gtest.h>

#include "controlcentre/app/flatcontrols.h"
#include "controlcentre/app/resources.h"
#include "platform/base/clock.h"
#include "platform/framework/dialog.h"
#include "platform/framework/mouse.h"
#include "platform/framework/msgbox.h"
#include "platform/framework/picture.h"
#include "platform/framework/script.h"
#include "platform/framework/othercontrols.h"
#include "platform/framework/tab.h"
#include "platform/framework/trackbar_geometry.h"
#include "tests/support/testroot.h"

namespace {

uint32_t rgb(COLORREF c) { return static_cast<uint32_t>(GetRValue(c)) << 16 | GetGValue(c) << 8 | GetBValue(c); }
uint32_t sys(int index) { return rgb(GetSysColor(index)); }

constexpr int kDialog = 9300;
enum { kEdit1 = 100, kEdit2, kReadOnly, kOwnerDraw, kGroup, kCheck, kSpin, kPlainEdit, kCombo, kTrack, kTrackDown,
       kTrackLeft, kTrackBoth, kTrackNoThumb };

INT_PTR plainProc(HWND, UINT m, WPARAM, LPARAM) { return m == WM_INITDIALOG; }

class Flat : public ::testing::Test {
protected:
    void SetUp() override {
        InitCommonControls();
        framework::DialogTemplate t;
        t.style = WS_POPUP;
        t.x = 0;
        t.y = 0;
        t.cx = 300;
        t.cy = 200;
        t.items = {{"Edit", "one", kEdit1, 0, WS_EX_CLIENTEDGE, 10, 10, 60, 14},
                   {"Edit", "two", kEdit2, 0, WS_EX_CLIENTEDGE, 10, 40, 60, 14},
                   {"Edit", "ro", kReadOnly, ES_READONLY, WS_EX_CLIENTEDGE, 10, 70, 60, 14},
                   {"Button", "pic", kOwnerDraw, BS_OWNERDRAW, 0, 100, 10, 50, 14},
                   {"Button", "group", kGroup, BS_GROUPBOX, 0, 100, 40, 80, 40},
                   {"Button", "check", kCheck, BS_AUTOCHECKBOX, 0, 200, 10, 60, 10},
                   {"Edit", "5", 120, 0, WS_EX_CLIENTEDGE, 10, 100, 40, 14},
                   {"msctls_updown32", "", kSpin, UDS_AUTOBUDDY | UDS_SETBUDDYINT | UDS_ALIGNRIGHT, 0, 50, 100, 10, 14},
                   {"Edit", "plain", kPlainEdit, 0, 0, 10, 130, 60, 14},
                   {"ComboBox", "", kCombo, CBS_DROPDOWN, 0, 100, 130, 60, 60},
                   {"msctls_trackbar32", "", kTrack, TBS_AUTOTICKS, 0, 10, 160, 120, 16},
                   {"msctls_trackbar32", "", kTrackDown, TBS_VERT, 0, 240, 60, 16, 80},
                   {"msctls_trackbar32", "", kTrackLeft, TBS_VERT | TBS_TOP, 0, 262, 60, 16, 80},
                   {"msctls_trackbar32", "", kTrackBoth, TBS_BOTH, 0, 140, 160, 80, 16},
                   {"msctls_trackbar32", "", kTrackNoThumb, TBS_NOTHUMB, 0, 10, 180, 80, 16}};
        framework::registerDialog(ccapp::kAppModule, kDialog, t);
        CFlatControlsManager::Instance().Install(DWORD(-1), 1);
        dialog = CreateDialogParamA(ccapp::kAppModule, MAKEINTRESOURCEA(kDialog), 0, plainProc, 0);
        ASSERT_TRUE(dialog);
        ShowWindow(dialog, SW_SHOW);
    }
    void TearDown() override {
        if (IsWindow(dialog)) DestroyWindow(dialog);
        CFlatControlsManager::Instance().Uninstall(DWORD(-1));
    }
    HWND item(int id) { return GetDlgItem(dialog, id); }
    CFlatControl* handler(int id) { return CFlatControlsManager::Instance().control(item(id)); }
    // Moves the mouse over a control's middle and lets the timer run once.
    void hover(HWND h) {
        RECT r{};
        GetWindowRect(h, &r);
        SetCursorPos((r.left + r.right) / 2, (r.top + r.bottom) / 2);
        tick();
    }
    void tick() {
        clock.clock().advance(100);
        MSG msg;
        while (PeekMessageA(&msg, 0, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
    }
    // The inner-frame pixel (1, 1) of a control as its top-level window shows it now.
    uint32_t inner(int id) {
        RECT r{}, d{};
        GetWindowRect(item(id), &r);
        GetWindowRect(dialog, &d);
        return framework::currentPicture(dialog).pixel(r.left - d.left + 1, r.top - d.top + 1);
    }
    uint32_t outer(int id) {
        RECT r{}, d{};
        GetWindowRect(item(id), &r);
        GetWindowRect(dialog, &d);
        return framework::currentPicture(dialog).pixel(r.left - d.left, r.top - d.top);
    }
    // A trackbar's channel and thumb as it reports them (no border: client = window).
    RECT channelOf(int id) {
        RECT r{};
        SendMessageA(item(id), TBM_GETCHANNELRECT, 0, reinterpret_cast<LPARAM>(&r));
        return r;
    }
    RECT thumbOf(int id) {
        RECT r{};
        SendMessageA(item(id), TBM_GETTHUMBRECT, 0, reinterpret_cast<LPARAM>(&r));
        return r;
    }
    void away() {
        RECT d{};
        GetWindowRect(dialog, &d);
        SetCursorPos(d.right - 5, d.bottom - 5);
        tick();
    }
    TestRoot root;
    ScopedVirtualClock clock{1000};
    HWND dialog = 0;
};

TEST_F(Flat, ControlsAttachedByClassAndStyle) {
    CFlatControlsManager& m = CFlatControlsManager::Instance();
    EXPECT_TRUE(m.dialogAttached(dialog));
    EXPECT_TRUE(handler(kEdit1));
    EXPECT_TRUE(handler(kReadOnly));
    EXPECT_TRUE(handler(kCheck));
    EXPECT_TRUE(handler(kSpin));
    EXPECT_TRUE(handler(kCombo));
    EXPECT_FALSE(handler(kOwnerDraw));   // picture buttons draw themselves
    EXPECT_FALSE(handler(kGroup));       // group boxes keep their look
    EXPECT_FALSE(handler(kPlainEdit));   // no sunken edge to flatten
    EXPECT_TRUE(m.timerRunning());

    // A child made later is attached through the dialog's parent notice.
    HWND late = CreateWindowExA(WS_EX_CLIENTEDGE, "ListBox", "", WS_CHILD | WS_VISIBLE, 200, 100, 80, 60, dialog, 130,
                                ccapp::kAppModule, nullptr);
    EXPECT_TRUE(m.control(late));

    // A message box is a dialog too: it is attached while it is open.
    bool boxAttached = false;
    framework::script().on(
        framework::ModalKind::MessageBox, [](const framework::Modal&) { return true; },
        [&](framework::Modal& modal) {
            boxAttached = m.dialogAttached(modal.window);
            EndDialog(modal.window, IDOK);
        });
    MessageBoxA(dialog, "flat?", "t", MB_OK);
    EXPECT_TRUE(boxAttached);

    DestroyWindow(dialog);
    EXPECT_FALSE(m.dialogAttached(dialog));
    EXPECT_FALSE(m.control(late));
    EXPECT_FALSE(m.timerRunning());
}

TEST_F(Flat, HoverMovesFromEditToEditAndReadOnlyStaysFlatUntilHot) {
    framework::drawWindow(dialog);
    COLORREF face = GetSysColor(COLOR_BTNFACE);
    auto rgb = [](COLORREF c) { return static_cast<uint32_t>(GetRValue(c)) << 16 | GetGValue(c) << 8 | GetBValue(c); };
    EXPECT_EQ(outer(kReadOnly), rgb(GetSysColor(COLOR_BTNSHADOW)));
    EXPECT_EQ(inner(kReadOnly), rgb(face));
    EXPECT_EQ(inner(kEdit1), rgb(GetSysColor(COLOR_BTNHIGHLIGHT)));  // small: (highlight, light)

    hover(item(kReadOnly));
    EXPECT_EQ(CFlatControlsManager::Instance().hotWindow(), item(kReadOnly));
    EXPECT_EQ(inner(kReadOnly), rgb(GetSysColor(COLOR_3DDKSHADOW)));

    hover(item(kEdit1));
    EXPECT_EQ(inner(kReadOnly), rgb(face));
    EXPECT_EQ(inner(kEdit1), rgb(GetSysColor(COLOR_3DDKSHADOW)));
    hover(item(kEdit2));
    EXPECT_EQ(inner(kEdit1), rgb(GetSysColor(COLOR_BTNHIGHLIGHT)));  // small: (highlight, light)
    EXPECT_EQ(inner(kEdit2), rgb(GetSysColor(COLOR_3DDKSHADOW)));

    // Off every control: nothing hot.
    RECT d{};
    GetWindowRect(dialog, &d);
    SetCursorPos(d.right - 5, d.bottom - 5);
    tick();
    EXPECT_EQ(CFlatControlsManager::Instance().hotWindow(), 0u);
    EXPECT_EQ(inner(kEdit2), rgb(GetSysColor(COLOR_BTNHIGHLIGHT)));  // small: (highlight, light)

    // A focused edit keeps its 3-D border without the mouse.
    SetFocus(item(kEdit1));
    EXPECT_TRUE(handler(kEdit1)->state & CFlatControl::Focused);
    EXPECT_EQ(inner(kEdit1), rgb(GetSysColor(COLOR_3DDKSHADOW)));
}

TEST_F(Flat, CapturePausesTrackingAndTheSpinSharesItsBuddysHotState) {
    SetCapture(item(kEdit1));
    hover(item(kEdit2));
    EXPECT_EQ(CFlatControlsManager::Instance().hotWindow(), 0u);
    ReleaseCapture();
    tick();
    EXPECT_EQ(CFlatControlsManager::Instance().hotWindow(), item(kEdit2));

    HWND buddy = static_cast<HWND>(SendMessageA(item(kSpin), UDM_GETBUDDY, 0, 0));
    ASSERT_TRUE(buddy);
    hover(item(kSpin));
    CFlatControl* b = CFlatControlsManager::Instance().control(buddy);
    ASSERT_TRUE(b);
    EXPECT_TRUE(b->state & CFlatControl::Hot);
    hover(item(kEdit1));
    EXPECT_FALSE(b->state & CFlatControl::Hot);
}

TEST_F(Flat, TrackbarChannelAndPointedThumbFlatUntilHotAndTheThumbFollowsThePosition) {
    framework::drawWindow(dialog);
    HWND h = item(kTrack);
    ASSERT_TRUE(handler(kTrack));
    RECT c = channelOf(kTrack), t = thumbOf(kTrack);
    ASSERT_LT(t.right, c.right - 3) << "the thumb lies at the first position";
    // Not active: channel (shadow, highlight, face, face); thumb (highlight, face, shadow, face).
    framework::Raster p = framework::currentPicture(h);
    EXPECT_EQ(p.pixel(c.right - 2, c.top), sys(COLOR_BTNSHADOW));
    EXPECT_EQ(p.pixel(c.right - 2, c.bottom - 1), sys(COLOR_BTNHIGHLIGHT));
    EXPECT_EQ(p.pixel(c.right - 3, c.top + 1), sys(COLOR_BTNFACE));
    EXPECT_EQ(p.pixel(t.left, t.top), sys(COLOR_BTNHIGHLIGHT));
    EXPECT_EQ(p.pixel(t.right - 1, t.top + 1), sys(COLOR_BTNSHADOW));
    EXPECT_EQ(p.pixel(t.right - 2, t.top + 2), sys(COLOR_BTNFACE));
    LONG tip = (t.left + t.right) / 2;
    EXPECT_EQ(p.pixel(tip, t.bottom - 1), sys(COLOR_BTNSHADOW)) << "the point, towards the ticks";

    // Hot: channel inner frame dark; thumb outer dark side dark, inner shadow.
    hover(h);
    EXPECT_EQ(CFlatControlsManager::Instance().hotWindow(), h);
    p = framework::currentPicture(h);
    EXPECT_EQ(p.pixel(c.right - 3, c.top + 1), sys(COLOR_3DDKSHADOW));
    EXPECT_EQ(p.pixel(t.left, t.top), sys(COLOR_BTNHIGHLIGHT));
    EXPECT_EQ(p.pixel(t.right - 1, t.top + 1), sys(COLOR_3DDKSHADOW));
    EXPECT_EQ(p.pixel(t.right - 2, t.top + 2), sys(COLOR_BTNSHADOW));
    EXPECT_EQ(p.pixel(tip, t.bottom - 1), sys(COLOR_3DDKSHADOW));

    // Moved while not hot: the thumb is drawn flat at its new place only.
    away();
    SendMessageA(h, TBM_SETPOS, TRUE, 100);
    tick();
    RECT moved = thumbOf(kTrack);
    ASSERT_GT(moved.left, t.right);
    p = framework::currentPicture(h);
    EXPECT_EQ(p.pixel(moved.left, moved.top), sys(COLOR_BTNHIGHLIGHT));
    EXPECT_EQ(p.pixel(moved.right - 1, moved.top + 1), sys(COLOR_BTNSHADOW));
    EXPECT_EQ(p.pixel(t.left, t.top), sys(COLOR_BTNFACE));
    EXPECT_EQ(p.pixel(tip + 2, c.top + 1), sys(COLOR_BTNFACE)) << "channel inner frame where the thumb was";
}

TEST_F(Flat, TrackbarVerticalChannelOnTheThumbAxisBothSidesBoxAndNoThumb) {
    framework::drawWindow(dialog);
    // A vertical channel lies across the thumb's centre line, a pixel
    // towards the pointed thumb's flat side.
    struct Vertical {
        int id;
        LONG shift;
    };
    for (const Vertical& v : {Vertical{kTrackDown, -1}, Vertical{kTrackLeft, 1}}) {
        RECT c = channelOf(v.id), t = thumbOf(v.id);
        LONG left = (t.left + t.right) / 2 - (c.bottom - c.top) / 2 + v.shift;
        LONG y = (c.left + c.right) / 2;
        ASSERT_GT(y, t.bottom) << "below the thumb";
        hover(item(v.id));
        framework::Raster p = framework::currentPicture(item(v.id));
        EXPECT_EQ(p.pixel(left, y), sys(COLOR_BTNSHADOW)) << v.id;
        EXPECT_EQ(p.pixel(left + 1, y), sys(COLOR_3DDKSHADOW)) << v.id;
        EXPECT_EQ(p.pixel(left + (c.bottom - c.top) - 1, y), sys(COLOR_BTNHIGHLIGHT)) << v.id;
        EXPECT_EQ(p.pixel(left, c.left), sys(COLOR_BTNSHADOW)) << v.id << " channel from its reported start";
        EXPECT_EQ(p.pixel(left - 1, y), sys(COLOR_BTNFACE)) << v.id;
        // Pointing right, or left with the left-side style.
        LONG mid = (t.top + t.bottom) / 2;
        EXPECT_EQ(p.pixel(v.shift < 0 ? t.right - 1 : t.left, mid), sys(COLOR_3DDKSHADOW)) << v.id << " the point";
    }

    // Both sides: a face box in a double frame.
    RECT t = thumbOf(kTrackBoth);
    framework::Raster p = framework::currentPicture(item(kTrackBoth));
    EXPECT_EQ(p.pixel(t.left, t.top), sys(COLOR_BTNHIGHLIGHT));
    EXPECT_EQ(p.pixel(t.right - 1, t.bottom - 1), sys(COLOR_BTNSHADOW));
    EXPECT_EQ(p.pixel(t.right - 2, t.bottom - 2), sys(COLOR_BTNFACE));
    EXPECT_EQ(p.pixel(t.left + 3, t.top + 3), sys(COLOR_BTNFACE));
    hover(item(kTrackBoth));
    p = framework::currentPicture(item(kTrackBoth));
    EXPECT_EQ(p.pixel(t.right - 1, t.bottom - 1), sys(COLOR_3DDKSHADOW));
    EXPECT_EQ(p.pixel(t.right - 2, t.bottom - 2), sys(COLOR_BTNSHADOW));

    // No thumb: the channel alone.
    RECT c = channelOf(kTrackNoThumb);
    t = thumbOf(kTrackNoThumb);
    p = framework::currentPicture(item(kTrackNoThumb));
    EXPECT_EQ(p.pixel(t.left, t.top), sys(COLOR_BTNFACE));
    EXPECT_EQ(p.pixel(c.left, c.top), sys(COLOR_BTNSHADOW));
}

TEST_F(Flat, EditAndItsAlignedSpinShareOneFrameWithTheBuddyLine) {
    HWND spin = item(kSpin), edit = static_cast<HWND>(SendMessageA(spin, UDM_GETBUDDY, 0, 0));
    ASSERT_EQ(edit, item(120));
    framework::drawWindow(dialog);
    RECT sr{}, er{};
    GetWindowRect(spin, &sr);
    GetWindowRect(edit, &er);
    LONG x = (sr.right - sr.left) / 2, ew = er.right - er.left;
    auto spinAt = [&](LONG px, LONG py) { return framework::currentPicture(spin).pixel(px, py); };
    // Not active: the frame's top over the spin, the buddy line in highlight, the buttons below.
    EXPECT_EQ(spinAt(x, 0), sys(COLOR_BTNSHADOW));
    EXPECT_EQ(spinAt(x, 1), sys(COLOR_BTNHIGHLIGHT));
    EXPECT_EQ(spinAt(sr.right - sr.left - 1, 5), sys(COLOR_BTNHIGHLIGHT)) << "the frame's far side";
    EXPECT_EQ(spinAt(0, 5), sys(COLOR_BTNFACE)) << "the strip continuing the edit's frame";

    // The edit hot: the line dark, the spin's buttons still flat; the
    // edit's own right side stays open towards the spin.
    hover(edit);
    EXPECT_EQ(spinAt(x, 1), sys(COLOR_3DDKSHADOW));
    EXPECT_EQ(spinAt(x, 2), sys(COLOR_BTNHIGHLIGHT));
    EXPECT_NE(framework::currentPicture(edit).pixel(ew - 2, 8), sys(COLOR_3DLIGHT));
    // The spin hot: its buttons active, its buddy hot with it.
    hover(spin);
    EXPECT_EQ(spinAt(x, 2), sys(COLOR_BTNFACE));
    EXPECT_EQ(spinAt(x, 1), sys(COLOR_3DDKSHADOW));

    // Disabled: the line in face.
    away();
    EnableWindow(edit, FALSE);
    EXPECT_EQ(spinAt(x, 1), sys(COLOR_BTNFACE));
    EXPECT_EQ(spinAt(x, 0), sys(COLOR_BTNSHADOW));
}

TEST_F(Flat, HeaderToolbarAndTabItemsFramedByStateWithTheHotItemFollowingTheCursor) {
    CFlatControlsManager& m = CFlatControlsManager::Instance();
    // A dialog of its own; the controls made in it are attached as they come.
    framework::DialogTemplate t;
    t.style = WS_POPUP;
    t.x = 320;
    t.y = 0;
    t.cx = 300;
    t.cy = 220;
    framework::registerDialog(ccapp::kAppModule, kDialog + 1, t);
    HWND items = CreateDialogParamA(ccapp::kAppModule, MAKEINTRESOURCEA(kDialog + 1), 0, plainProc, 0);
    ASSERT_TRUE(items);
    ShowWindow(items, SW_SHOW);
    auto child = [&](const char* cls, DWORD style, DWORD ex, int x, int y, int w, int h, HWND parent) {
        return CreateWindowExA(ex, cls, "", WS_CHILD | WS_VISIBLE | style, x, y, w, h, parent, 0, ccapp::kAppModule,
                               nullptr);
    };
    HWND header = child("SysHeader32", HDS_BUTTONS, 0, 10, 10, 200, 20, items);
    for (int width : {60, 80}) {
        HDITEMA it{};
        it.mask = HDI_WIDTH;
        it.cxy = width;
        SendMessageA(header, HDM_INSERTITEMA, 9, reinterpret_cast<LPARAM>(&it));
    }
    HWND toolbar = child("ToolbarWindow32", 0, 0, 10, 40, 200, 28, items);
    TBBUTTON buttons[4] = {};
    buttons[0].fsState = TBSTATE_ENABLED;
    buttons[1].fsState = TBSTATE_ENABLED | TBSTATE_CHECKED;
    buttons[2].fsStyle = TBSTYLE_SEP;
    buttons[3].fsState = 0;  // disabled
    SendMessageA(toolbar, TB_ADDBUTTONSA, 4, reinterpret_cast<LPARAM>(buttons));
    HWND tab = child("SysTabControl32", 0, 0, 10, 80, 200, 90, items);
    for (const char* name : {"one", "two"}) {
        TCITEMA it{};
        it.mask = TCIF_TEXT;
        it.pszText = const_cast<char*>(name);
        SendMessageA(tab, TCM_INSERTITEMA, 9, reinterpret_cast<LPARAM>(&it));
    }
    HWND list = child("ListBox", 0, WS_EX_CLIENTEDGE, 230, 10, 150, 100, items);
    HWND listHeader = child("SysHeader32", HDS_BUTTONS, 0, 0, 0, 150, 20, list);
    HDITEMA column{};
    column.mask = HDI_WIDTH;
    column.cxy = 100;
    SendMessageA(listHeader, HDM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&column));
    ASSERT_TRUE(m.control(header) && m.control(toolbar) && m.control(tab) && m.control(list));
    ASSERT_TRUE(m.Subclass(listHeader, nullptr));
    framework::drawWindow(items);
    auto at = [](HWND h, LONG x, LONG y) { return framework::currentPicture(h).pixel(x, y); };
    auto point = [](HWND h, LONG x, LONG y) {
        RECT r{};
        GetWindowRect(h, &r);
        SetCursorPos(r.left + x, r.top + y);
    };

    // Header: items (highlight, shadow, face, face) and the space after them likewise.
    EXPECT_EQ(at(header, 0, 0), sys(COLOR_BTNHIGHLIGHT));
    EXPECT_EQ(at(header, 59, 10), sys(COLOR_BTNSHADOW));
    EXPECT_EQ(at(header, 58, 10), sys(COLOR_BTNFACE));
    EXPECT_EQ(at(header, 140, 10), sys(COLOR_BTNHIGHLIGHT));
    EXPECT_EQ(at(header, 199, 10), sys(COLOR_BTNSHADOW));
    // The item under the cursor hot (highlight, dark, light, shadow); moving to
    // the next item of the same header moves the hot look with it.
    point(header, 100, 10);
    tick();
    EXPECT_EQ(at(header, 139, 10), sys(COLOR_3DDKSHADOW));
    EXPECT_EQ(at(header, 138, 10), sys(COLOR_BTNSHADOW));
    EXPECT_EQ(at(header, 59, 10), sys(COLOR_BTNSHADOW));
    point(header, 30, 10);
    tick();
    EXPECT_EQ(at(header, 59, 10), sys(COLOR_3DDKSHADOW));
    EXPECT_EQ(at(header, 139, 10), sys(COLOR_BTNSHADOW));
    EXPECT_EQ(at(header, 199, 10), sys(COLOR_BTNSHADOW)) << "the space after the items is never hot";

    // Toolbar: a checked button (shadow, highlight, face, face); hot (highlight,
    // dark, light, shadow); checked and hot (dark, highlight, shadow, shadow); a
    // disabled button is never hot.
    EXPECT_EQ(at(toolbar, 23, 2), sys(COLOR_BTNSHADOW));
    EXPECT_EQ(at(toolbar, 45, 12), sys(COLOR_BTNHIGHLIGHT));
    EXPECT_EQ(at(toolbar, 22, 12), sys(COLOR_BTNSHADOW));
    point(toolbar, 10, 12);
    tick();
    EXPECT_EQ(at(toolbar, 22, 12), sys(COLOR_3DDKSHADOW));
    EXPECT_EQ(at(toolbar, 23, 2), sys(COLOR_BTNSHADOW));
    point(toolbar, 30, 12);
    tick();
    EXPECT_EQ(at(toolbar, 22, 12), sys(COLOR_BTNSHADOW));
    EXPECT_EQ(at(toolbar, 23, 2), sys(COLOR_3DDKSHADOW));
    EXPECT_EQ(at(toolbar, 24, 3), sys(COLOR_BTNSHADOW));
    point(toolbar, 60, 12);
    tick();
    EXPECT_EQ(at(toolbar, 76, 12), sys(COLOR_BTNSHADOW));
    EXPECT_EQ(at(toolbar, 23, 2), sys(COLOR_BTNSHADOW));

    // Tab: the display area's border and the tabs' outlines in face and
    // shadow; the tab under the cursor hot.
    RECT first{}, second{};
    SendMessageA(tab, TCM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&first));
    SendMessageA(tab, TCM_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&second));
    EXPECT_EQ(at(tab, first.left, first.top), sys(COLOR_BTNFACE));
    EXPECT_EQ(at(tab, first.right - 1, first.top + 5), sys(COLOR_BTNSHADOW));
    EXPECT_EQ(at(tab, 199, first.bottom + 20), sys(COLOR_BTNSHADOW));
    EXPECT_EQ(at(tab, 0, first.bottom + 20), sys(COLOR_BTNFACE));
    point(tab, second.left + 5, second.top + 5);
    tick();
    EXPECT_EQ(at(tab, second.right - 1, second.top + 5), sys(COLOR_3DDKSHADOW));
    EXPECT_EQ(at(tab, second.left, second.top), sys(COLOR_BTNHIGHLIGHT));
    EXPECT_EQ(at(tab, first.right - 1, first.top + 5), sys(COLOR_BTNSHADOW));

    // A header with a hot item makes its attached parent hot, and clears it again.
    point(listHeader, 50, 10);
    tick();
    EXPECT_EQ(m.hotWindow(), listHeader);
    EXPECT_TRUE(m.control(list)->state & CFlatControl::Hot);
    point(tab, 150, 60);
    tick();
    EXPECT_EQ(m.hotWindow(), tab);
    EXPECT_FALSE(m.control(list)->state & CFlatControl::Hot);
    DestroyWindow(items);
}

}  // namespace
