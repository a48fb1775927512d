/*
 * Wraps the Win32 messages that the settings pages send to their dialog's controls, each looking
 * the control up by id on the given page. Also loads strings from the application module and finds
 * and opens record sets.
 */
#include "controlcentre/app/page_controls.h"

#include "controlcentre/app/resources.h"
#include "controlcentre/services/mfpservices.h"
#include "platform/framework/controls.h"
#include "platform/framework/shell.h"

namespace ccapp {

namespace {
HWND item(framework::CWnd& page, int id) { return GetDlgItem(page.m_hWnd, id); }
}  // namespace

void setSliderRange(framework::CWnd& page, int id, int min, int max) {
    // MAKELPARAM packs the minimum into the low word and the maximum into the high word, so each
    // is cut to 16 bits.
    SendMessageA(item(page, id), TBM_SETRANGE, TRUE, MAKELPARAM(static_cast<WORD>(min), static_cast<WORD>(max)));
}

void setSlider(framework::CWnd& page, int id, int position) { SendMessageA(item(page, id), TBM_SETPOS, TRUE, position); }

int slider(framework::CWnd& page, int id) { return static_cast<int>(SendMessageA(item(page, id), TBM_GETPOS, 0, 0)); }

void setComboSelection(framework::CWnd& page, int id, int index) {
    SendMessageA(item(page, id), CB_SETCURSEL, static_cast<WPARAM>(index), 0);
}

int comboSelection(framework::CWnd& page, int id) {
    return static_cast<int>(SendMessageA(item(page, id), CB_GETCURSEL, 0, 0));
}

void addComboItems(framework::CWnd& page, int id, const UINT* stringIds, int count) {
    HWND combo = item(page, id);
    for (int i = 0; i < count; ++i) {
        std::string text = loadString(stringIds[i]);
        SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
    }
}

void setItemText(framework::CWnd& page, int id, const std::string& text) {
    framework::setWindowTextIfDifferent(item(page, id), text);
}

std::string itemText(framework::CWnd& page, int id) {
    HWND h = item(page, id);
    int length = GetWindowTextLengthA(h);
    // One extra character leaves room for the terminator that GetWindowTextA writes. The string is
    // then cut to the count actually copied, so a failing call gives an empty string.
    std::string text(static_cast<size_t>(length < 0 ? 0 : length) + 1, '\0');
    int got = GetWindowTextA(h, text.data(), static_cast<int>(text.size()));
    text.resize(static_cast<size_t>(got < 0 ? 0 : got));
    return text;
}

void enableItem(framework::CWnd& page, int id, bool enable) { EnableWindow(item(page, id), enable ? TRUE : FALSE); }

std::string loadString(UINT id) { return framework::loadString(kAppModule, id); }

std::string tableString(UINT firstId, int index, int count) {
    // An out-of-range index, such as a slider position beyond the table, gives an empty string
    // instead of a neighbouring string id.
    if (index < 0 || index >= count) return "";
    return loadString(firstId + static_cast<UINT>(index));
}

int findRecord(CRegRecordSet& set, const std::string& index, unsigned number) {
    // A closed or empty set has no match and its position is left as it is.
    if (!set.IsOpen() || set.GetRecordCount() == 0) return RS_NO_VALUE;
    // The end flag is only set by moving past the last record: walk by position.
    for (set.MoveFirst(); set.GetPosition() < set.GetRecordCount(); set.MoveNext()) {
        DWORD v = 0;
        if (set.GetDWord(index, v) && v == number) return set.GetPosition();
    }
    return RS_NO_VALUE;
}

void openList(CRegRecordSet& set, UINT listId) {
    if (set.IsOpen()) set.Close();
    set.Open(CMFPServices::GetRootKeyName() + "\\" + loadString(listId));
}

}  // namespace ccapp
