// Scripted user actions.
#include "platform/framework/ui.h"

#include "platform/framework/control_state.h"
#include "platform/framework/dialog.h"

namespace framework::ui {

using detail::kDoubleRow;
using detail::kPickRow;
using detail::kUserSpin;
using detail::kUserTrack;

void click(HWND control) {
    // wParam 1 marks the left button as held on the way down; the up message sends 0 because no
    // button is held after release.
    if (!IsWindow(control) || !IsWindowEnabled(control)) return;
    SendMessageA(control, WM_LBUTTONDOWN, 1, 0);
    SendMessageA(control, WM_LBUTTONUP, 0, 0);
}

void type(HWND edit, const std::string& text) {
    if (!IsWindow(edit) || !IsWindowEnabled(edit)) return;
    // SetFocus is called only when focus is elsewhere, so an edit that already has focus gets no
    // extra focus change.
    if (GetFocus() != edit) SetFocus(edit);
    // The cast to unsigned char keeps bytes above 0x7F from sign-extending into a huge WPARAM.
    for (char c : text) SendMessageA(edit, WM_CHAR, static_cast<unsigned char>(c), 0);
}

void retype(HWND edit, const std::string& text) {
    if (!IsWindow(edit) || !IsWindowEnabled(edit)) return;
    if (GetFocus() != edit) SetFocus(edit);
    // Selecting from 0 to -1 covers the whole text, so the next character typed replaces it
    // instead of adding to it.
    SendMessageA(edit, EM_SETSEL, 0, -1);
    // With nothing to type, a backspace deletes the selection and leaves the edit empty; otherwise
    // the first typed character overwrites it.
    if (text.empty()) SendMessageA(edit, WM_CHAR, VK_BACK, 0);
    for (char c : text) SendMessageA(edit, WM_CHAR, static_cast<unsigned char>(c), 0);
}

void pressKey(HWND window, WPARAM key) {
    MSG msg{};
    msg.hwnd = window;
    msg.message = WM_KEYDOWN;
    msg.wParam = key;
    // The walk climbs from the window through its parents while each one has WS_CHILD; a top-level
    // window is checked last and then ends the walk.
    for (HWND w = window; w; w = (GetWindowLongA(w, GWL_STYLE) & WS_CHILD) ? GetParent(w) : 0) {
        char cls[16];
        // The first dialog-class ancestor whose IsDialogMessageA takes the key consumes it.
        // Sixteen bytes hold "#32770" with room to spare, and longer class names are truncated and
        // never match.
        if (GetClassNameA(w, cls, sizeof cls) > 0 && std::string(cls) == "#32770" && IsDialogMessageA(w, &msg)) return;
    }
    // No dialog took the key, so it goes straight to the window that was pressed.
    SendMessageA(window, WM_KEYDOWN, key, 0);
}

namespace {
// These flags are per thread and are set only while pressControlKey runs; GetKeyState below reads
// them.
thread_local bool g_control = false, g_shift = false;
bool keyHeld(int key) { return (key == static_cast<int>(VK_CONTROL) && g_control) || (key == static_cast<int>(VK_SHIFT) && g_shift); }
}  // namespace

void pressControlKey(HWND window, WPARAM key, bool shift) {
    g_control = true;
    g_shift = shift;
    pressKey(window, key);
    // Both flags are cleared afterwards, so any GetKeyState call made after the key press sees
    // Ctrl and Shift as up.
    g_control = g_shift = false;
}

void selectListItem(HWND list, int index) {
    if (IsWindowEnabled(list)) SendMessageA(list, kPickRow, static_cast<WPARAM>(index), 0);
}

void doubleClickListItem(HWND list, int index) {
    if (IsWindowEnabled(list)) SendMessageA(list, kDoubleRow, static_cast<WPARAM>(index), 0);
}

void selectComboItem(HWND combo, int index) {
    if (IsWindowEnabled(combo)) SendMessageA(combo, kPickRow, static_cast<WPARAM>(index), 0);
}

void typeCombo(HWND combo, const std::string& text) {
    // Only a combo box with a kComboEditId child gets the text; one without that child is left
    // unchanged.
    HWND edit = GetDlgItem(combo, kComboEditId);
    if (edit) type(edit, text);
}

void dragSlider(HWND trackbar, int pos) {
    if (IsWindowEnabled(trackbar)) SendMessageA(trackbar, kUserTrack, 0, pos);
}

void spin(HWND updown, int direction) {
    if (IsWindowEnabled(updown)) SendMessageA(updown, kUserSpin, 0, direction);
}

std::string text(HWND window) { return detail::windowText(window); }

}  // namespace framework::ui

// Reports the down bit 0x8000 only for Ctrl, or Shift, while pressControlKey holds it. Every other
// key, and these two outside that call, read as up with no toggle bit.
SHORT GetKeyState(int key) { return framework::ui::keyHeld(key) ? static_cast<SHORT>(0x8000) : 0; }
