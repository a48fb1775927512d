// State the framework's controls keep per window in this process.
#pragma once

#include <string>
#include <vector>

#include "platform/framework/controls.h"

namespace framework::detail {

// Private messages of the scripted user (framework/ui.h): a row chosen in a
// list or combo box, a row double-clicked, a trackbar drag, an arrow click.
constexpr UINT kPickRow = 0x7F00;
constexpr UINT kDoubleRow = 0x7F01;
constexpr UINT kUserTrack = 0x7F02;
constexpr UINT kUserSpin = 0x7F03;
// A step to the next tab (wParam TRUE) or the previous one: Ctrl+Tab.
constexpr UINT kStepTab = 0x7F04;

struct ListItem {
    std::string text;
    LPARAM data = 0;
    bool selected = false;
};

struct ControlState {
    // Buttons.
    int check = 0;
    bool pushed = false;
    // Edits.
    UINT limit = 30000;
    DWORD selStart = 0, selEnd = 0;
    bool modified = false;
    // List and combo boxes.
    std::vector<ListItem> items;
    int cur = -1;
    bool dropped = false;
    HWND edit = 0;
    bool quiet = false;  // the box sets its own edit's text: no CBN_EDITCHANGE
    // A drop-down box's window is its closed field; its list, when dropped,
    // is as high as the box was made (the template's height).
    LONG droppedHeight = 0;
    // Trackbars, up-downs, progress bars.
    int minPos = 0, maxPos = 100, pos = 0, page = 20, line = 1, step = 10;
    HWND buddy = 0;
    // Trackbar ticks added with TBM_SETTIC, and the TBS_AUTOTICKS frequency.
    std::vector<int> tics;
    int ticFreq = 1;
    // WM_SETREDRAW(FALSE): paints leave the framebuffer alone until TRUE.
    bool noRedraw = false;
    // Picture statics: the image shown (IMAGE_BITMAP or IMAGE_ICON), and
    // whether the static loaded it itself (and so deletes it).
    HANDLE image = 0;
    UINT imageType = 0;
    bool ownsImage = false;
    // WM_SETFONT's font (0: the dialog face).
    uint32_t font = 0;  // an HFONT
};

// The state of a control of this process (made on first use).
ControlState& state(HWND h);
void dropState(HWND h);
std::string windowText(HWND h);
// WM_COMMAND (id, code, control) to the control's parent.
void notifyParent(HWND control, WORD code);
// Sets a window's text through WM_SETTEXT.
void setText(HWND h, const std::string& text);

LRESULT buttonProc(HWND, UINT, WPARAM, LPARAM);
LRESULT staticProc(HWND, UINT, WPARAM, LPARAM);
LRESULT editProc(HWND, UINT, WPARAM, LPARAM);
LRESULT listBoxProc(HWND, UINT, WPARAM, LPARAM);
LRESULT comboBoxProc(HWND, UINT, WPARAM, LPARAM);
LRESULT trackbarProc(HWND, UINT, WPARAM, LPARAM);
LRESULT upDownProc(HWND, UINT, WPARAM, LPARAM);
LRESULT progressProc(HWND, UINT, WPARAM, LPARAM);

// WM_PAINT of the framework's controls: the default look of the control's
// class and state into the control's DC (the parent asked for colours with
// WM_CTLCOLOR*; an owner-drawn button is drawn by its parent on WM_DRAWITEM).
LRESULT paintControl(HWND h);
template <WNDPROC Proc>
LRESULT painted(HWND h, UINT m, WPARAM w, LPARAM l) {
    if (m == WM_PAINT) return paintControl(h);
    if (m == WM_SETREDRAW) {
        state(h).noRedraw = w == FALSE;
        return 0;
    }
    if (m == WM_SETFONT) {
        state(h).font = static_cast<uint32_t>(w);
        if (l) InvalidateRect(h, nullptr, TRUE);
        return 0;
    }
    if (m == WM_GETFONT) return static_cast<LRESULT>(state(h).font);
    if (m == WM_NCDESTROY) {
        LRESULT r = Proc(h, m, w, l);
        dropState(h);
        return r;
    }
    return Proc(h, m, w, l);
}

// A control class of the framework: its name and window procedure.
struct ControlClass {
    const char* name;
    WNDPROC proc;
};
// Registers each of the classes this process has not registered yet (a
// class an application registered first keeps its own procedure).
void registerControlClasses(const ControlClass* classes, size_t count);
template <size_t N>
void registerControlClasses(const ControlClass (&classes)[N]) {
    registerControlClasses(classes, N);
}
// Registers the list-view, header and date-time picker classes.
void registerListViewClasses();
void registerTabClass();
// List boxes and list views keeping their vertical scroll information
// (one unit a row, a page of the rows that fit).
LRESULT listBoxWithScrollProc(HWND, UINT, WPARAM, LPARAM);
LRESULT listViewWithScrollProc(HWND h, UINT m, WPARAM w, LPARAM l, WNDPROC inner);
// Scroll bars, tree views, toolbars, IP-address and hot-key fields, month
// calendars, extended combo boxes, rich edits.
void registerOtherClasses();

// Case-insensitive comparison of list texts (ASCII letters fold).
int compareNoCase(const std::string& a, const std::string& b);

}  // namespace framework::detail
