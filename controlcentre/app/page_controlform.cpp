/*
 * Keeps three list views in step with the Speed Send records: All lists every entry, and From and
 * To list those whose ControlFormFrom or ControlFormTo value is 1. Each time the page is shown,
 * both record sets are reopened and Populate rebuilds the lists from the entries set. Add and
 * Remove clicks move the selected items and write the flag to the matching record at once through
 * SetControlFormFlag. Clicks in the lists enable or disable the buttons against the From and To
 * limits. Each item carries its entry number in lParam, which is how items are matched and records
 * found.
 */
#include "controlcentre/app/page_controlform.h"

#include <vector>

#include "controlcentre/app/page_controls.h"
#include "controlcentre/app/page_resources.h"
#include "controlcentre/app/resources.h"
#include "controlcentre/app/settingsdlg.h"
#include "controlcentre/services/mfpservices.h"
#include "platform/framework/controls.h"
#include "platform/framework/listview.h"
#include "platform/framework/shell.h"

namespace {
constexpr int kAll = 2283, kFrom = 2284, kTo = 2285;
constexpr int kAddFrom = 2125, kRemoveFrom = 2122, kAddTo = 2123, kRemoveTo = 2124;
constexpr int kInfo = 2287, kHeading = 2210;
// A list is full at these counts; its Add button is disabled once it holds kFromLimit or kToLimit
// items.
constexpr int kFromLimit = 8, kToLimit = 16;

using ccapp::loadString;
int count(HWND list) { return static_cast<int>(SendMessageA(list, LVM_GETITEMCOUNT, 0, 0)); }
// Returns the index of the next selected item after `after`. An `after` of -1 starts the search at
// the top, and -1 is returned when no further item is selected.
int nextSelected(HWND list, int after) {
    return static_cast<int>(SendMessageA(list, LVM_GETNEXTITEM, static_cast<WPARAM>(after), LVNI_SELECTED));
}
// Returns the entry number that AddToList stored in the item's lParam.
DWORD itemNumber(HWND list, int index) {
    LVITEMA item{};
    item.mask = LVIF_PARAM;
    item.iItem = index;
    SendMessageA(list, LVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&item));
    return static_cast<DWORD>(item.lParam);
}
// Returns the text of one column of an item. The list view copies at most 259 characters and a
// terminator into the 260-byte buffer.
std::string itemText(HWND list, int index, int column) {
    char text[260] = "";
    LVITEMA item{};
    item.mask = LVIF_TEXT;
    item.iItem = index;
    item.iSubItem = column;
    item.pszText = text;
    item.cchTextMax = sizeof text;
    SendMessageA(list, LVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&item));
    return text;
}
// Types 0 to 2 map to strings 5561 to 5563. Any other value gives an empty column, including the
// 0xFFFFFFFF that Populate starts with when no Type is stored.
std::string typeText(DWORD type) { return type <= 2 ? loadString(5561 + type) : std::string(); }
}  // namespace

CControlFormPage::CControlFormPage(CSettingsDlg* dlg) : CSkinDialog(IDD), settings_(dlg) {
    module = ccapp::kAppModule;
    ccapp::registerPageResources();
}

void CControlFormPage::DoDataExchange(framework::CDataExchange* dx) {
    framework::DDX_Control(dx, kHeading, heading);
    framework::DDX_Control(dx, kAddFrom, addFrom);
    framework::DDX_Control(dx, kRemoveFrom, removeFrom);
    framework::DDX_Control(dx, kAddTo, addTo);
    framework::DDX_Control(dx, kRemoveTo, removeTo);
}

// The base OnInitDialog runs first. Then come the button bitmaps, the heading style (only when a
// settings dialog was given), the two columns of each list, both record sets and the info text.
BOOL CControlFormPage::OnInitDialog() {
    CSkinDialog::OnInitDialog();
    for (CSkinButton* b : {&addFrom, &removeFrom, &addTo, &removeTo})
        b->SetBitmaps(ccapp::IDB_BUTTON_NORMAL, ccapp::IDB_BUTTON_PRESSED, ccapp::IDB_BUTTON_FOCUSED, 0);
    if (settings_) settings_->StyleHeaderLabel(heading);
    for (int id : {kAll, kFrom, kTo}) SetupColumns(::GetDlgItem(m_hWnd, id));
    ccapp::openList(entries_, 5533);
    ccapp::openList(groups_, 5534);
    SetDlgItemTextA(m_hWnd, kInfo, loadString(5564).c_str());
    return TRUE;
}

// Splits the list's client width into a name column of two thirds and a type column of one third;
// a 300-pixel list gets columns of 200 and 100.
void CControlFormPage::SetupColumns(HWND list) {
    RECT r{};
    GetClientRect(list, &r);
    const int width = r.right - r.left;
    // The first column is headed by a word for the entry's name: string
    // 508 is the registry value the name is kept in ("DisplayName").
    std::string titles[2] = {loadString(5603), loadString(518)};
    const int widths[2] = {width * 2 / 3, width / 3};
    for (int i = 0; i < 2; ++i) {
        LVCOLUMNA c{};
        c.mask = LVCF_WIDTH | LVCF_TEXT;
        c.cx = widths[i];
        // LVCOLUMNA takes a non-const text pointer, hence the local strings and data().
        c.pszText = titles[i].data();
        SendMessageA(list, LVM_INSERTCOLUMNA, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&c));
    }
}

// Emptying all three lists first makes each call a full rebuild from the entries set.
void CControlFormPage::Populate() {
    HWND all = ::GetDlgItem(m_hWnd, kAll), from = ::GetDlgItem(m_hWnd, kFrom), to = ::GetDlgItem(m_hWnd, kTo);
    for (HWND l : {all, from, to}) SendMessageA(l, LVM_DELETEALLITEMS, 0, 0);
    if (entries_.IsOpen())
        for (entries_.MoveFirst(); entries_.GetPosition() < entries_.GetRecordCount(); entries_.MoveNext()) {
            // When a value is missing, the default stands: number 0, an empty type text, and
            // neither flag set.
            DWORD number = 0, type = 0xFFFFFFFF, toFlag = 0, fromFlag = 0;
            std::string name;
            entries_.GetDWord("SpeedSendIndex", number);
            entries_.GetString("DisplayName", name);
            entries_.GetDWord("Type", type);
            entries_.GetDWord("ControlFormTo", toFlag);
            entries_.GetDWord("ControlFormFrom", fromFlag);
            // `which` is -1 here, so filling the lists from the records writes nothing back.
            AddToList(all, name, typeText(type), number, -1);
            if (toFlag == 1) AddToList(to, name, typeText(type), number, -1);
            if (fromFlag == 1) AddToList(from, name, typeText(type), number, -1);
        }
    // With no entries there is nothing to add, so both Add buttons are disabled.
    if (count(all) == 0) {
        ::EnableWindow(::GetDlgItem(m_hWnd, kAddFrom), FALSE);
        ::EnableWindow(::GetDlgItem(m_hWnd, kAddTo), FALSE);
    }
}

// Items are matched by entry number, so an entry already in the list is skipped, and in that case
// no flag is written either.
void CControlFormPage::AddToList(HWND list, const std::string& name, const std::string& type, DWORD number,
                                 int which) {
    for (int i = 0; i < count(list); ++i)
        if (itemNumber(list, i) == number) return;
    std::string text = name, typeCopy = type;
    LVITEMA item{};
    item.mask = LVIF_TEXT | LVIF_PARAM;
    // Appends at the end; the sub-item text goes to the index the insert actually returned.
    item.iItem = count(list);
    item.pszText = text.data();
    item.lParam = static_cast<LPARAM>(number);
    int at = static_cast<int>(SendMessageA(list, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item)));
    LVITEMA sub{};
    sub.iSubItem = 1;
    sub.pszText = typeCopy.data();
    SendMessageA(list, LVM_SETITEMTEXTA, static_cast<WPARAM>(at), reinterpret_cast<LPARAM>(&sub));
    // A `which` of 0 sets ControlFormTo to 1 on the entry's record, and 1 sets ControlFormFrom.
    if (which != -1) SetControlFormFlag(number, which, 1);
}

// Numbers 60 to 69 are looked up in the groups set by GroupIndex, and all others in the entries
// set by SpeedSendIndex. Returns SetDWord's result for `which` 0 or 1, and true when the record is
// found but `which` is neither. Returns false when the set is closed or no record has the number.
bool CControlFormPage::SetControlFormFlag(DWORD number, int which, DWORD value) {
    const bool group = number >= 60 && number <= 69;
    CRegRecordSet& set = group ? groups_ : entries_;
    const char* index = group ? "GroupIndex" : "SpeedSendIndex";
    if (!set.IsOpen()) return false;
    // The record set's end flag is only set by moving past the last record.
    for (set.MoveFirst(); set.GetPosition() < set.GetRecordCount(); set.MoveNext()) {
        DWORD n = 0;
        if (!set.GetDWord(index, n) || n != number) continue;
        if (which == 0) return set.SetDWord("ControlFormTo", value);
        if (which == 1) return set.SetDWord("ControlFormFrom", value);
        return true;
    }
    return false;
}

// Adds the first selected All item to the target list with its name, type and number, writing the
// flag. Afterwards the Add button is disabled once the list holds `limit` items; for From, the
// eighth add gives 8 > 7.
void CControlFormPage::addSelected(HWND to, int which, int limit, int button) {
    HWND all = ::GetDlgItem(m_hWnd, kAll);
    int sel = nextSelected(all, -1);
    if (sel >= 0)
        AddToList(to, itemText(all, sel, 0), itemText(all, sel, 1), itemNumber(all, sel), which);
    if (count(to) > limit - 1) ::EnableWindow(::GetDlgItem(m_hWnd, button), FALSE);
}

// Indices are gathered before anything is deleted, and the flags are cleared while those indices
// are still valid. Items are then deleted from the highest index down, so each deletion leaves the
// lower indices untouched.
void CControlFormPage::removeSelected(HWND from, int which, int limit, int removeButton, int addButton) {
    std::vector<int> chosen;
    for (int i = nextSelected(from, -1); i >= 0; i = nextSelected(from, i)) chosen.push_back(i);
    for (int i : chosen) SetControlFormFlag(itemNumber(from, i), which, 0);
    for (auto it = chosen.rbegin(); it != chosen.rend(); ++it) SendMessageA(from, LVM_DELETEITEM, *it, 0);
    ::EnableWindow(::GetDlgItem(m_hWnd, removeButton), FALSE);
    // The deletion leaves nothing selected, so Remove is disabled. Add comes back only when the
    // list is below its limit and an All item is still selected.
    if (count(from) < limit && nextSelected(::GetDlgItem(m_hWnd, kAll), -1) >= 0)
        ::EnableWindow(::GetDlgItem(m_hWnd, addButton), TRUE);
}

// Handles a click in one of the lists. A click in From or To enables that list's Remove button
// when it has a selected item. A click in All enables each Add button when an item is selected and
// the target holds fewer than its limit; for example, To with 15 items passes 15 <= 15.
void CControlFormPage::clicked(int id) {
    HWND all = ::GetDlgItem(m_hWnd, kAll), from = ::GetDlgItem(m_hWnd, kFrom), to = ::GetDlgItem(m_hWnd, kTo);
    if (id == kFrom) ::EnableWindow(::GetDlgItem(m_hWnd, kRemoveFrom), nextSelected(from, -1) >= 0);
    if (id == kTo) ::EnableWindow(::GetDlgItem(m_hWnd, kRemoveTo), nextSelected(to, -1) >= 0);
    if (id == kAll) {
        const bool selected = nextSelected(all, -1) >= 0;
        ::EnableWindow(::GetDlgItem(m_hWnd, kAddTo), selected && count(to) <= kToLimit - 1);
        ::EnableWindow(::GetDlgItem(m_hWnd, kAddFrom), selected && count(from) <= kFromLimit - 1);
    }
}

LRESULT CControlFormPage::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_SHOWWINDOW:
        if (wParam) {
            // The Speed Send page may have added or deleted entries meanwhile.
            ccapp::openList(entries_, 5533);
            ccapp::openList(groups_, 5534);
            Populate();
        }
        break;
    // The record sets are closed with the window and reopened on the next show.
    case WM_DESTROY:
        entries_.Close();
        groups_.Close();
        break;
    case WM_NOTIFY: {
        const auto* hdr = reinterpret_cast<const NMHDR*>(lParam);
        // Only clicks are forwarded, with idFrom giving the list's control id.
        if (hdr && hdr->code == NM_CLICK) clicked(static_cast<int>(hdr->idFrom));
        break;
    }
    case WM_COMMAND:
        if (HIWORD(wParam) == BN_CLICKED) {
            HWND from = ::GetDlgItem(m_hWnd, kFrom), to = ::GetDlgItem(m_hWnd, kTo);
            // `which` is 1 for From and 0 for To. Handled clicks return 0 without reaching the
            // base procedure.
            switch (LOWORD(wParam)) {
            case kAddFrom: addSelected(from, 1, kFromLimit, kAddFrom); return 0;
            case kAddTo: addSelected(to, 0, kToLimit, kAddTo); return 0;
            case kRemoveFrom: removeSelected(from, 1, kFromLimit, kRemoveFrom, kAddFrom); return 0;
            case kRemoveTo: removeSelected(to, 0, kToLimit, kRemoveTo, kAddTo); return 0;
            }
        }
        break;
    }
    return CSkinDialog::WindowProc(message, wParam, lParam);
}
