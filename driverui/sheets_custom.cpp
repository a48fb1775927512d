// The custom paper size dialog: width and height kept in hundredths of an
// inch (width 300 to 850, height 500 to 1700), shown and typed in the
// chosen unit.
#include <string>

#include "driverui/devmode_rules.h"
#include "driverui/library.h"
#include "driverui/sheet_ids.h"
#include "driverui/sheet_rules.h"
#include "driverui/sheets.h"
#include "driverui/sheets_common.h"
#include "platform/framework/afx.h"
#include "platform/framework/msgbox.h"

namespace {

// The dialog's state, passed in by lParam: the record written on OK, the shown unit (true for
// millimetres), and width and height in hundredths of an inch, which stays the working unit
// whatever is shown.
struct CustomSize {
    DriverDevmode* dm;
    bool mm;
    LONG width, height;
};

// Ties one dimension's edit, up-down and label ids and its limits to the CustomSize member it
// edits, so each step below treats width and height alike.
struct Field {
    int edit, spin, label;
    LONG low, high;
    LONG CustomSize::*value;
};
constexpr Field kWidth{IDC_WIDTH, IDC_WIDTH_SPIN, IDC_WIDTH_LABEL, kCustomMinWidth, kCustomMaxWidth, &CustomSize::width};
constexpr Field kHeight{IDC_HEIGHT, IDC_HEIGHT_SPIN, IDC_HEIGHT_LABEL, kCustomMinHeight, kCustomMaxHeight,
                        &CustomSize::height};

CustomSize* stateOf(HWND d) { return reinterpret_cast<CustomSize*>(GetWindowLongPtrA(d, DWLP_USER)); }

// Limits and values stay in hundredths; only what is put on screen is converted.
LONG shown(const CustomSize* c, LONG hundredths) { return c->mm ? hundredthsToMillimetres(hundredths) : hundredths; }
LONG clampTo(LONG v, LONG lo, LONG hi) { return v < lo ? lo : v > hi ? hi : v; }

void show(HWND d, const CustomSize* c, const Field& f) {
    // One unit beyond the limits on each side, in the shown unit.
    SendDlgItemMessageA(d, f.spin, UDM_SETRANGE32, WPARAM(shown(c, f.low) - 1), shown(c, f.high) + 1);
    LONG v = shown(c, c->*f.value);
    SendDlgItemMessageA(d, f.spin, UDM_SETPOS32, 0, v);
    SetDlgItemInt(d, f.edit, UINT(v), FALSE);
    // Clearing the modify flag after writing the text means only the user's later typing counts as
    // modified.
    SendDlgItemMessageA(d, f.edit, EM_SETMODIFY, FALSE, 0);
}

// A typed value in hundredths, clamped to the limits.
LONG typedValue(HWND d, const CustomSize* c, const Field& f) {
    // A failed read (an empty or non-numeric field) keeps the stored value; either result is then
    // clamped, so a typed value beyond a limit becomes that limit.
    BOOL ok = FALSE;
    LONG typed = LONG(GetDlgItemInt(d, f.edit, &ok, FALSE));
    LONG h = c->mm ? millimetresToHundredths(typed) : typed;
    return clampTo(ok ? h : c->*f.value, f.low, f.high);
}

bool modified(HWND d, const Field& f) { return SendDlgItemMessageA(d, f.edit, EM_GETMODIFY, 0, 0) != 0; }

void takeTyped(HWND d, CustomSize* c) {
    // Used before a unit switch: text typed in the old unit is taken now, before both fields are
    // redrawn in the new unit.
    for (const Field* f : {&kWidth, &kHeight})
        if (modified(d, *f)) c->*f->value = typedValue(d, c, *f);
}

std::string labelText(HWND d, int id) {
    char buffer[128] = {};
    GetDlgItemTextA(d, id, buffer, sizeof buffer);
    std::string out;
    // Mnemonic markers are dropped for the message, so "&Width" gives "Width".
    for (const char* p = buffer; *p; ++p)
        if (*p != '&') out += *p;
    return out;
}

// OK: false (and the dialog stays) when a value is outside its limits.
bool takeField(HWND d, CustomSize* c, const Field& f) {
    BOOL ok = FALSE;
    LONG typed = LONG(GetDlgItemInt(d, f.edit, &ok, FALSE));
    LONG hundredths = 0;
    if (ok && acceptCustomValue(typed, c->mm, f.low, f.high, &hundredths)) {
        c->*f.value = hundredths;
        return true;
    }
    // A rejected value brings a message naming the field and its limits in the shown unit; the
    // field then shows the typed value clamped to the limits, and the focus goes back to it.
    std::string message = framework::format(resourceText(IDS_SIZE_RANGE).c_str(), labelText(d, f.label).c_str(),
                                            int(shown(c, f.low)), int(shown(c, f.high)));
    MessageBoxA(d, message.c_str(), resourceText(IDS_SIZE_CAPTION).c_str(), MB_OK | MB_ICONINFORMATION);
    c->*f.value = typedValue(d, c, f);
    show(d, c, f);
    SetFocus(GetDlgItem(d, f.edit));
    return false;
}

INT_PTR customSizeProc(HWND d, UINT message, WPARAM w, LPARAM l) {
    if (message == WM_INITDIALOG) {
        // lParam is the CustomSize built by runCustomSizeDialog; each later message reads it back
        // from the user word.
        SetWindowLongPtrA(d, DWLP_USER, l);
        CustomSize* c = stateOf(d);
        for (const Field* f : {&kWidth, &kHeight})
            SendDlgItemMessageA(d, f->spin, UDM_SETBUDDY, WPARAM(GetDlgItem(d, f->edit)), 0);
        CheckRadioButton(d, IDC_UNIT_INCH, IDC_UNIT_MM, c->mm ? IDC_UNIT_MM : IDC_UNIT_INCH);
        show(d, c, kWidth);
        show(d, c, kHeight);
        return TRUE;
    }
    CustomSize* c = stateOf(d);
    if (!c) return FALSE;
    if (message == WM_NOTIFY) {
        auto* n = reinterpret_cast<NMUPDOWN*>(l);
        if (!n || n->hdr.code != UDN_DELTAPOS) return FALSE;
        const Field& f = int(n->hdr.idFrom) == IDC_WIDTH_SPIN ? kWidth : kHeight;
        // An arrow starts from the typed text when the field was edited: typing 400 in hundredths
        // and pressing up gives 401. A millimetre step moves 4 hundredths, and the result is
        // clamped to the limits.
        LONG base = modified(d, f) ? typedValue(d, c, f) : c->*f.value;
        LONG step = c->mm ? 4 : 1;
        c->*f.value = clampTo(base + (n->iDelta > 0 ? step : -step), f.low, f.high);
        show(d, c, f);
        SetWindowLongPtrA(d, DWLP_MSGRESULT, TRUE);  // the control takes no step of its own
        return TRUE;
    }
    if (message != WM_COMMAND) return FALSE;
    int id = LOWORD(w);
    WORD code = HIWORD(w);
    if ((id == IDC_WIDTH || id == IDC_HEIGHT) && code == EN_SETFOCUS) {
        // All text is selected on focus and the modify flag cleared, so leaving the field without
        // typing keeps the stored value.
        SendDlgItemMessageA(d, id, EM_SETSEL, 0, -1);
        SendDlgItemMessageA(d, id, EM_SETMODIFY, FALSE, 0);
        return TRUE;
    }
    if ((id == IDC_UNIT_INCH || id == IDC_UNIT_MM) && code == BN_CLICKED) {
        bool mm = id == IDC_UNIT_MM;
        if (mm == c->mm) return TRUE;
        takeTyped(d, c);
        c->mm = mm;
        show(d, c, kWidth);
        show(d, c, kHeight);
        return TRUE;
    }
    if (id == IDOK && code == BN_CLICKED) {
        // Width is checked first and height only once width passes, so one OK brings at most one
        // message.
        if (!takeField(d, c, kWidth) || !takeField(d, c, kHeight)) return TRUE;
        // The record gets unit 0 (hundredths) whichever unit is shown; display unit 1 remembers
        // millimetres for the next opening.
        c->dm->dmCustomUnit = 0;
        c->dm->dmCustomDisplayUnit = c->mm ? 1 : 0;
        c->dm->dmCustomWidth = c->width;
        c->dm->dmCustomHeight = c->height;
        EndDialog(d, IDOK);
        return TRUE;
    }
    if (id == IDCANCEL && code == BN_CLICKED) {
        EndDialog(d, IDCANCEL);
        return TRUE;
    }
    return FALSE;
}

}  // namespace

// A record kept in millimetres (unit 1) is converted and both values are clamped, so the dialog
// always opens within the limits; the record itself changes only through OK.
intptr_t runCustomSizeDialog(HWND owner, DriverDevmode* dm) {
    registerSheetTemplates();
    CustomSize c{dm, dm->dmCustomDisplayUnit == 1, 0, 0};
    // The record keeps its size in its own unit; the dialog works in hundredths.
    LONG w = dm->dmCustomWidth, h = dm->dmCustomHeight;
    if (dm->dmCustomUnit == 1) {
        w = millimetresToHundredths(w);
        h = millimetresToHundredths(h);
    }
    c.width = clampTo(w, kCustomMinWidth, kCustomMaxWidth);
    c.height = clampTo(h, kCustomMinHeight, kCustomMaxHeight);
    return DialogBoxParamA(resourceLibrary(), MAKEINTRESOURCEA(IDD_CUSTOM_SIZE), owner, customSizeProc,
                           reinterpret_cast<LPARAM>(&c));
}
