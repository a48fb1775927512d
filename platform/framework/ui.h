// A user at the keyboard and mouse, for tests: each call sends the
// messages a real user's action makes, synchronously, so the controls
// notify their parents in the platform's order.
#pragma once

#include <string>

#include "platform/framework/controls.h"

namespace framework::ui {

// Mouse down and up on a button (nothing when disabled).
void click(HWND control);
// Focus, then one WM_CHAR per character (edits honour their limit and styles).
void type(HWND edit, const std::string& text);
// Replaces an edit's whole text as a user would: select all, then type.
void retype(HWND edit, const std::string& text);
// A key pressed on a window of a dialog: Enter, Esc and Tab act as the
// dialog manager makes them; other keys go to the window as WM_KEYDOWN.
void pressKey(HWND window, WPARAM key);
// The same with Ctrl (and Shift) held down: Ctrl+Tab and Ctrl+Page Down
// step a dialog's tabs.
void pressControlKey(HWND window, WPARAM key, bool shift = false);
// List box: a click on row `index` (LBN_SELCHANGE) or a double click (also LBN_DBLCLK).
void selectListItem(HWND list, int index);
void doubleClickListItem(HWND list, int index);
// Combo box: opens the list (CBN_DROPDOWN), picks row `index`
// (CBN_SELENDOK, CBN_CLOSEUP, CBN_SELCHANGE while the edit still shows the
// old text), then the edit shows the row.
void selectComboItem(HWND combo, int index);
// Types into a drop-down combo box's edit (CBN_EDITUPDATE, CBN_EDITCHANGE).
void typeCombo(HWND combo, const std::string& text);
// Drags a trackbar's thumb to `pos` (WM_HSCROLL/WM_VSCROLL: TB_THUMBTRACK,
// TB_THUMBPOSITION, TB_ENDTRACK).
void dragSlider(HWND trackbar, int pos);
// Clicks an up-down arrow: +1 up (or right), -1 down.
void spin(HWND updown, int direction);
// The window's text.
std::string text(HWND window);

}  // namespace framework::ui
