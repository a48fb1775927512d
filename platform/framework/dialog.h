// Dialogs built from templates written in code.
//
//   framework::DialogTemplate t{WS_POPUP | WS_CAPTION | WS_SYSMENU, 0, 0, 0, 180, 60, "Settings"};
//   t.items = {{"Edit", "", 100, WS_TABSTOP | ES_NUMBER, 0, 10, 10, 60, 12},
//              {"Button", "OK", IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP, 0, 120, 40, 50, 14}};
//   framework::registerDialog(module, 511, t);
//   INT_PTR r = DialogBoxParamA(module, MAKEINTRESOURCEA(511), owner, proc, 0);
//
// Positions and sizes are dialog units: a horizontal unit is a quarter and
// a vertical unit an eighth of the base unit of the 8-point face, 6 x 13
// pixels. The dialog's client area is the template's size (no frame).
//
// A modal dialog disables its owner, shows itself after WM_INITDIALOG
// (which the dialog gets with its WM_SHOWWINDOW after), and runs a nested
// message loop that dispatches posted and sent messages and timers for
// every window of the thread. When that loop has nothing left to do it asks
// the test script (framework/script.h) for the next step; with no step that
// fits, the dialog ends with its default answer (IDCANCEL), so a test never
// blocks. WM_QUIT ends the loop; it is posted again for the outer loop and
// the dialog returns 0.
//
// The dialog procedure's answer: for most messages TRUE means handled and
// the message's result is the DWLP_MSGRESULT word; WM_INITDIALOG, the
// WM_CTLCOLOR messages and WM_COMPAREITEM return the answer itself. With
// FALSE the dialog manager's default runs: WM_CLOSE sends IDCANCEL; Enter
// (WM_KEYDOWN VK_RETURN to the dialog or a control) sends the default
// button's id (IDOK when none), Esc sends IDCANCEL.
#pragma once

#include <string>
#include <vector>

#include "platform/framework/controls.h"

using INT_PTR = intptr_t;
using DLGPROC = INT_PTR (*)(HWND, UINT, WPARAM, LPARAM);

constexpr DWORD DS_MODALFRAME = 0x80;
constexpr DWORD DS_SETFONT = 0x40;
constexpr DWORD DS_CONTROL = 0x400;
constexpr DWORD DS_CENTER = 0x800;
constexpr int DWLP_MSGRESULT = 0;
constexpr int DWLP_USER = 8;
constexpr int DWL_MSGRESULT = DWLP_MSGRESULT;
constexpr int DLGWINDOWEXTRA = 16;
constexpr UINT DM_GETDEFID = WM_USER;
constexpr UINT DM_SETDEFID = WM_USER + 1;
constexpr WORD DC_HASDEFID = 0x534B;

// An id as a resource name.
inline LPCSTR MAKEINTRESOURCEA(int id) { return reinterpret_cast<LPCSTR>(static_cast<uintptr_t>(static_cast<WORD>(id))); }
inline bool IS_INTRESOURCE(LPCSTR name) { return (reinterpret_cast<uintptr_t>(name) >> 16) == 0; }

namespace framework {

struct DialogItem {
    std::string className;  // "Button", "Edit", "Static", "ComboBox", ...
    std::string text;
    int id = IDC_STATIC;
    DWORD style = 0;  // WS_CHILD | WS_VISIBLE are added
    DWORD exStyle = 0;
    int x = 0, y = 0, cx = 0, cy = 0;  // dialog units
    // Adds no WS_VISIBLE: the control starts hidden.
    bool hidden = false;
};

struct DialogTemplate {
    DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU;
    DWORD exStyle = 0;
    int x = 0, y = 0, cx = 0, cy = 0;  // dialog units
    std::string caption;
    std::vector<DialogItem> items;
    std::string className;  // empty: the dialog class "#32770"
};

// Dialog units to pixels with the fixed base units (6 x 13).
int dluToPixelsX(int units);
int dluToPixelsY(int units);

// Templates as resources of a module, by id.
void registerDialog(HINSTANCE module, int id, const DialogTemplate& t);
const DialogTemplate* findDialog(HINSTANCE module, LPCSTR name);
// Every template registered so far, by module and id (for a gallery of a
// program's dialogs).
struct RegisteredDialog {
    HINSTANCE module = 0;
    int id = 0;
    DialogTemplate dialog;
};
std::vector<RegisteredDialog> registeredDialogs();

// Registers "#32770" (done by InitCommonControls).
void registerDialogClass();

// True while the dialog's modal loop runs and EndDialog has not been called.
bool isModalRunning(HWND dialog);
// True once EndDialog was called for the dialog; its result in *result.
bool dialogEnded(HWND dialog, INT_PTR* result);

}  // namespace framework

HWND CreateDialogIndirectParamA(HINSTANCE module, const framework::DialogTemplate* t, HWND parent, DLGPROC proc,
                                LPARAM param);
HWND CreateDialogParamA(HINSTANCE module, LPCSTR name, HWND parent, DLGPROC proc, LPARAM param);
INT_PTR DialogBoxIndirectParamA(HINSTANCE module, const framework::DialogTemplate* t, HWND owner, DLGPROC proc,
                                LPARAM param);
INT_PTR DialogBoxParamA(HINSTANCE module, LPCSTR name, HWND owner, DLGPROC proc, LPARAM param);
BOOL EndDialog(HWND dialog, INT_PTR result);
LRESULT DefDlgProcA(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
// Keyboard handling of a modeless dialog's loop: TRUE when the message was
// the dialog's (Enter, Esc) and has been handled.
BOOL IsDialogMessageA(HWND dialog, MSG* msg);
BOOL MapDialogRect(HWND dialog, RECT* rect);
HWND GetNextDlgTabItem(HWND dialog, HWND control, BOOL previous);
