// Dialog data exchange and validation. Loading sets a control's text only
// when it differs, so a control's change handler is not run for nothing;
// saving parses and validates, and on failure shows the framework's
// message, focuses (and for an edit selects) the control and stops.
#include <cctype>
#include <climits>
#include <string>

#include "platform/framework/afx.h"
#include "platform/framework/control_state.h"

namespace framework {

// Looks the control up among the exchanging dialog's children and records it as the one Fail
// returns to. It clears the edit flag, so a failure on a button or combo box never sends EM_SETSEL
// to it.
HWND CDataExchange::PrepareCtrl(int id) {
    HWND h = ::GetDlgItem(m_pDlgWnd->m_hWnd, id);
    m_idLastControl = h;
    m_bEditLastControl = false;
    return h;
}

// This is the same lookup as PrepareCtrl, and it then marks the control as an edit, so that Fail
// selects all of its text (EM_SETSEL 0 to -1).
HWND CDataExchange::PrepareEditCtrl(int id) {
    HWND h = PrepareCtrl(id);
    m_bEditLastControl = true;
    return h;
}

// Focus moves only while saving. Either way, UserException unwinds out of the whole exchange, so
// the first invalid field stops every later DDX/DDV call.
void CDataExchange::Fail() {
    if (m_bSaveAndValidate && m_idLastControl) {
        SetFocus(m_idLastControl);
        if (m_bEditLastControl) SendMessageA(m_idLastControl, EM_SETSEL, 0, -1);
    }
    throw UserException{};
}

namespace {

// Accepts blanks and tabs, then at least one digit, then only blanks and tabs, so a sign or an
// empty text fails. The limit is tested after each digit, so v never exceeds limit before the next
// multiply. With limit UINT_MAX, "4294967296" fails on its last digit. On failure out is left
// untouched.
bool parseUnsigned(const std::string& text, unsigned long long limit, unsigned long long& out) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    if (i >= text.size() || !std::isdigit(static_cast<unsigned char>(text[i]))) return false;
    unsigned long long v = 0;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
        v = v * 10 + static_cast<unsigned>(text[i] - '0');
        if (v > limit) return false;
    }
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    if (i != text.size()) return false;
    out = v;
    return true;
}

}  // namespace

void DDX_Text(CDataExchange* dx, int id, std::string& value) {
    HWND h = dx->PrepareEditCtrl(id);
    if (dx->m_bSaveAndValidate) value = detail::windowText(h);
    else setWindowTextIfDifferent(h, value);
}

void DDX_Text(CDataExchange* dx, int id, unsigned& value) {
    HWND h = dx->PrepareEditCtrl(id);
    if (!dx->m_bSaveAndValidate) {
        setWindowTextIfDifferent(h, std::to_string(value));
        return;
    }
    unsigned long long v = 0;
    if (!parseUnsigned(detail::windowText(h), UINT_MAX, v)) {
        AfxMessageBox("Please enter a positive integer.", MB_ICONEXCLAMATION);
        dx->Fail();
    }
    // Reached only when parsing succeeded, because Fail throws. v is then at most UINT_MAX, so the
    // cast keeps the value.
    value = static_cast<unsigned>(v);
}

void DDX_Text(CDataExchange* dx, int id, int& value) {
    HWND h = dx->PrepareEditCtrl(id);
    if (!dx->m_bSaveAndValidate) {
        setWindowTextIfDifferent(h, std::to_string(value));
        return;
    }
    std::string t = detail::windowText(h);
    size_t i = 0;
    while (i < t.size() && t[i] == ' ') ++i;
    // Only spaces are skipped before a minus sign; the rest goes to parseUnsigned without the
    // sign. A negative number gets a limit one higher, so "-2147483648" parses to v = 2147483648.
    bool negative = i < t.size() && t[i] == '-';
    unsigned long long v = 0;
    if (!parseUnsigned(t.substr(i + (negative ? 1 : 0)), negative ? 2147483648ull : 2147483647ull, v)) {
        AfxMessageBox("Please enter an integer.", MB_ICONEXCLAMATION);
        dx->Fail();
    }
    // Negating in long long keeps the extreme case exact: v = 2147483648 becomes -2147483648,
    // which fits in int.
    value = negative ? static_cast<int>(-static_cast<long long>(v)) : static_cast<int>(v);
}

void DDX_CBIndex(CDataExchange* dx, int id, int& index) {
    HWND h = dx->PrepareCtrl(id);
    // Saving stores CB_ERR (-1) when nothing is selected. Loading uses CB_SETCURSEL, which sends
    // no CBN_SELCHANGE.
    if (dx->m_bSaveAndValidate) index = static_cast<int>(SendMessageA(h, CB_GETCURSEL, 0, 0));
    else SendMessageA(h, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
}

void DDX_Check(CDataExchange* dx, int id, int& value) {
    HWND h = dx->PrepareCtrl(id);
    // Loading maps any value outside 0..2 to unchecked, so only BST_UNCHECKED, BST_CHECKED or
    // BST_INDETERMINATE is ever sent.
    if (dx->m_bSaveAndValidate) value = static_cast<int>(SendMessageA(h, BM_GETCHECK, 0, 0));
    else SendMessageA(h, BM_SETCHECK, static_cast<WPARAM>(value < 0 || value > 2 ? 0 : value), 0);
}

// Walks the siblings from the id's control up to the next WS_GROUP control. Only radio buttons are
// counted, so the value is an index among radios. For the group radio, static, checked radio, the
// value is 1. When saving and none is checked, the value stays -1.
void DDX_Radio(CDataExchange* dx, int id, int& value) {
    HWND first = dx->PrepareCtrl(id);
    if (dx->m_bSaveAndValidate) value = -1;
    int index = 0;
    for (HWND w = first; w; w = GetWindow(w, GW_HWNDNEXT)) {
        if (w != first && (GetWindowLongA(w, GWL_STYLE) & WS_GROUP)) break;
        DWORD type = static_cast<DWORD>(GetWindowLongA(w, GWL_STYLE)) & BS_TYPEMASK;
        if (type != BS_RADIOBUTTON && type != BS_AUTORADIOBUTTON) continue;
        if (dx->m_bSaveAndValidate) {
            if (SendMessageA(w, BM_GETCHECK, 0, 0) == BST_CHECKED) value = index;
        } else {
            SendMessageA(w, BM_SETCHECK, index == value ? BST_CHECKED : BST_UNCHECKED, 0);
        }
        ++index;
    }
}

void DDX_Control(CDataExchange* dx, int id, CWnd& control) {
    // A control already attached to a window is left alone, so repeated exchanges do not subclass
    // it twice. A failed subclass fails without a message.
    if (control.m_hWnd) return;
    HWND h = dx->PrepareCtrl(id);
    if (!control.SubclassWindow(h)) dx->Fail();
}

void DDV_MaxChars(CDataExchange* dx, const std::string& value, int count) {
    if (!dx->m_bSaveAndValidate) {
        // Loading applies the limit to the last prepared control, so this must follow the DDX_Text
        // call for that edit.
        if (dx->m_idLastControl) SendMessageA(dx->m_idLastControl, EM_LIMITTEXT, static_cast<WPARAM>(count), 0);
        return;
    }
    // size() counts bytes, so each non-ASCII character in the UTF-8 text counts by its encoded
    // length.
    if (static_cast<int>(value.size()) > count) {
        AfxMessageBox(formatString("Please enter no more than %1 characters.", std::to_string(count)),
                      MB_ICONEXCLAMATION);
        dx->Fail();
    }
}

void DDV_MinMaxUInt(CDataExchange* dx, unsigned value, unsigned min, unsigned max) {
    // The range is inclusive, and loading does nothing.
    if (!dx->m_bSaveAndValidate || (value >= min && value <= max)) return;
    AfxMessageBox(formatString("Please enter an integer between %1 and %2.", std::to_string(min), std::to_string(max)),
                  MB_ICONEXCLAMATION);
    dx->Fail();
}

void DDV_MinMaxInt(CDataExchange* dx, int value, int min, int max) {
    if (!dx->m_bSaveAndValidate || (value >= min && value <= max)) return;
    AfxMessageBox(formatString("Please enter an integer between %1 and %2.", std::to_string(min), std::to_string(max)),
                  MB_ICONEXCLAMATION);
    dx->Fail();
}

}  // namespace framework
