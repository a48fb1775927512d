// Scroll bars: the "ScrollBar" control (SBS_VERT for a vertical one) and
// the scroll information every window keeps for its own bars (SB_HORZ,
// SB_VERT), read and set with the same calls (SB_CTL for a control).
// Setting never notifies; a user's click on an arrow or the page area
// (framework::ui::scroll) sends the parent WM_HSCROLL / WM_VSCROLL with the
// scroll code, then SB_ENDSCROLL, and the parent moves the bar itself.
#pragma once

#include "platform/framework/controls.h"

constexpr DWORD SBS_HORZ = 0x0;
constexpr DWORD SBS_VERT = 0x1;
constexpr DWORD SBS_SIZEBOX = 0x8;
constexpr DWORD SBS_SIZEGRIP = 0x10;
constexpr int SB_HORZ = 0;
constexpr int SB_VERT = 1;
constexpr int SB_CTL = 2;
constexpr int SB_BOTH = 3;
// The other scroll codes are with the controls (framework/controls.h).
constexpr WORD SB_LINELEFT = 0;
constexpr WORD SB_LINERIGHT = 1;
constexpr WORD SB_PAGELEFT = 2;
constexpr WORD SB_PAGERIGHT = 3;
constexpr WORD SB_TOP = 6;
constexpr WORD SB_BOTTOM = 7;

constexpr UINT SBM_SETPOS = 0x00E0;
constexpr UINT SBM_GETPOS = 0x00E1;
constexpr UINT SBM_SETRANGE = 0x00E2;
constexpr UINT SBM_GETRANGE = 0x00E3;
constexpr UINT SBM_ENABLE_ARROWS = 0x00E4;
constexpr UINT SBM_SETRANGEREDRAW = 0x00E6;
constexpr UINT SBM_SETSCROLLINFO = 0x00E9;
constexpr UINT SBM_GETSCROLLINFO = 0x00EA;

constexpr UINT SIF_RANGE = 0x1;
constexpr UINT SIF_PAGE = 0x2;
constexpr UINT SIF_POS = 0x4;
constexpr UINT SIF_DISABLENOSCROLL = 0x8;
constexpr UINT SIF_TRACKPOS = 0x10;
constexpr UINT SIF_ALL = SIF_RANGE | SIF_PAGE | SIF_POS | SIF_TRACKPOS;

struct SCROLLINFO {
    UINT cbSize;
    UINT fMask;
    int nMin;
    int nMax;
    UINT nPage;
    int nPos;
    int nTrackPos;
};
static_assert(sizeof(SCROLLINFO) == 28);

// The position after setting (clamped to nMin .. nMax - nPage + 1).
int SetScrollInfo(HWND hwnd, int bar, const SCROLLINFO* info, BOOL redraw);
BOOL GetScrollInfo(HWND hwnd, int bar, SCROLLINFO* info);
int SetScrollPos(HWND hwnd, int bar, int pos, BOOL redraw);  // the previous position
int GetScrollPos(HWND hwnd, int bar);
BOOL SetScrollRange(HWND hwnd, int bar, int min, int max, BOOL redraw);
BOOL GetScrollRange(HWND hwnd, int bar, int* min, int* max);
// Adds or removes WS_HSCROLL / WS_VSCROLL (SB_CTL: shows or hides the control).
BOOL ShowScrollBar(HWND hwnd, int bar, BOOL show);

namespace framework::ui {
// A user's click on a scroll-bar control: WM_HSCROLL / WM_VSCROLL (code,
// the bar) to its parent, then SB_ENDSCROLL.
void scroll(HWND scrollBar, WORD code);
}  // namespace framework::ui
