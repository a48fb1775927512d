/*
 * Edits the device's Speed Send list in two halves over two registry record sets: an entry (name,
 * fax number, e-mail address, send type) numbered 1 to tvn::kLastEntry, and a group (name and
 * member entries) numbered tvn::kFirstGroup to tvn::kLastUserGroup. DoDataExchange moves either
 * half alone between the members and the controls, and FindEntry or FindGroup puts its record set
 * on the record that Load and Save then read or write. Edits mark a half as changed, and moving to
 * another number or name saves the shown record under its old number before the new one is loaded.
 * Showing the page reopens both sets and reloads both halves; hiding it saves both and uploads the
 * list when anything changed. The writing_ counter is raised around the page's own writes to
 * controls, so the notifications they cause are not taken as user edits.
 */
#include "controlcentre/app/page_speedsend.h"

#include <mutex>
#include <utility>

#include "controlcentre/app/page_controls.h"
#include "controlcentre/app/resources.h"
#include "controlcentre/app/settingsdlg.h"
#include "controlcentre/services/mfpservices.h"
#include "controlcentre/services/speedsendrecords.h"
#include "platform/framework/controls.h"
#include "platform/framework/dialog.h"
#include "platform/framework/resources.h"
#include "platform/framework/shell.h"

using ccapp::findRecord;
using ccapp::loadString;

namespace {

// Control ids shared by the dialog template below and the command handler in WindowProc.
enum : int {
    kHeading = 2210,
    kEmail = 2260, kFax = 2261, kClearEntry = 2262, kAdd = 2263, kMembers = 2264, kClearGroup = 2265,
    kRemove = 2266, kEntryNumber = 2267, kEntrySpin = 2268, kGroupNumber = 2269, kGroupSpin = 2270,
    kGroupName = 2271, kInfo = 2272, kTypeEmail = 2273, kTypeFax = 2274, kName = 2275, kFaxNoEmail = 2276,
};
// Most characters in an entry or group name, checked by DDV_MaxChars and, for the combo box's
// edit, set with CB_LIMITTEXT.
constexpr int kNameLimit = 16;
// Most characters in an e-mail address or a fax number.
constexpr int kAddressLimit = 46;

// String ids: list keys, value names, messages.
enum : UINT {
    // IDS_NAME and IDS_GROUP_NAME resolve to the same value name, because each is read from its
    // own list.
    IDS_INDEX = 507, IDS_NAME = 508, IDS_EMAIL_ADDRESS = 509, IDS_FAX_NUMBER = 510, IDS_FAX_NO_EMAIL = 511,
    IDS_GROUP_INDEX = 512, IDS_GROUP_NAME = 513, IDS_GROUP_MEMBERS = 514, IDS_ENTRY_ERROR = 516,
    IDS_GROUP_ERROR = 517, IDS_TYPE = 518, IDS_CONTROLFORM_TO = 531, IDS_CONTROLFORM_FROM = 532,
    IDS_ENTRIES = 5533, IDS_GROUPS = 5534, IDS_INFO = 5565, IDS_INVALID_FAX = 5580,
};

using framework::DialogItem;
using framework::DialogTemplate;

// Laid out in dialog units over the settings frame's 353 x 236 page area:
// the entry on the left, the group on the right, the info text below.
DialogTemplate speedSendTemplate() {
    // Style shared by the four edits; ES_AUTOHSCROLL lets the text grow past the visible width up
    // to its limit.
    constexpr DWORD kEdit = WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL;
    // The up-down takes the control before it as its buddy, sits at its right edge and writes its
    // position into it as an integer; OnInitDialog sets buddy, range and position explicitly as
    // well.
    constexpr DWORD kSpin = UDS_SETBUDDYINT | UDS_ALIGNRIGHT | UDS_AUTOBUDDY | UDS_ARROWKEYS;
    // Owner-drawn so that CSkinButton paints them with the bitmaps set in OnInitDialog.
    constexpr DWORD kButton = BS_OWNERDRAW | WS_TABSTOP;
    // Every label uses IDC_STATIC and is 10 units high, so no handler reacts to it.
    auto label = [](const char* text, int x, int y, int cx) {
        return DialogItem{"Static", text, IDC_STATIC, 0, 0, x, y, cx, 10};
    };
    DialogTemplate t;
    // A child control dialog, embedded in the settings frame rather than shown as a window of its
    // own.
    t.style = WS_CHILD | DS_CONTROL;
    t.cx = 353;
    t.cy = 236;
    // The item order fixes the tab order and the WS_GROUP runs: E-mail starts a radio group that
    // Fax ends, so DDX_Radio reads 0 for E-mail and 1 for Fax, and each auto-buddy spin must come
    // straight after its edit.
    t.items = {
        {"Static", "SPEED SEND SETTINGS", kHeading, 0, 0, 10, 6, 250, 16},
        {"Button", "Speed Send Entry", IDC_STATIC, BS_GROUPBOX, 0, 10, 26, 165, 152},
        label("Entry Number:", 18, 40, 56),
        {"Edit", "1", kEntryNumber, kEdit, 0, 78, 38, 26, 12},
        {"msctls_updown32", "", kEntrySpin, kSpin, 0, 104, 38, 10, 12},
        label("Name:", 18, 56, 56),
        {"ComboBox", "", kName, CBS_DROPDOWN | CBS_SORT | WS_VSCROLL | WS_TABSTOP, 0, 78, 54, 90, 80},
        label("Fax Number:", 18, 72, 56),
        {"Edit", "", kFax, kEdit, 0, 78, 70, 90, 12},
        label("E-mail Address:", 18, 88, 56),
        {"Edit", "", kEmail, kEdit, 0, 78, 86, 90, 12},
        label("Send by:", 18, 104, 56),
        {"Button", "E-mail", kTypeEmail, BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP, 0, 78, 104, 42, 10},
        {"Button", "Fax", kTypeFax, BS_AUTORADIOBUTTON, 0, 124, 104, 42, 10},
        {"Button", "Fax if e-mail not available", kFaxNoEmail, BS_AUTOCHECKBOX | WS_GROUP | WS_TABSTOP, 0, 18, 120,
         150, 10},
        {"Button", "Clear", kClearEntry, kButton, 0, 118, 158, 50, 14},
        {"Button", "Speed Send Group", IDC_STATIC, BS_GROUPBOX | WS_GROUP, 0, 183, 26, 160, 152},
        label("Group Number:", 191, 40, 56),
        {"Edit", "60", kGroupNumber, kEdit, 0, 251, 38, 26, 12},
        {"msctls_updown32", "", kGroupSpin, kSpin, 0, 277, 38, 10, 12},
        label("Name:", 191, 56, 56),
        {"Edit", "", kGroupName, kEdit, 0, 251, 54, 84, 12},
        label("Members:", 191, 72, 56),
        {"ListBox", "", kMembers, LBS_SORT | LBS_NOTIFY | WS_VSCROLL | WS_BORDER | WS_TABSTOP, 0, 191, 82, 90, 90},
        {"Button", "Add", kAdd, kButton | WS_DISABLED, 0, 287, 82, 50, 14},
        {"Button", "Remove", kRemove, kButton | WS_DISABLED, 0, 287, 100, 50, 14},
        {"Button", "Clear", kClearGroup, kButton, 0, 287, 158, 50, 14},
        {"Static", "", kInfo, 0, 0, 10, 184, 333, 48},
    };
    return t;
}

// Shared app resources are registered on every call; this page's template and strings only on the
// first, through call_once, however many pages are built.
void registerSpeedSendResources() {
    ccapp::registerResources();
    static std::once_flag once;
    std::call_once(once, [] {
        framework::registerDialog(ccapp::kAppModule, CSpeedSendPage::IDD, speedSendTemplate());
        // Value names in this table decide which registry values are read and written, so changing
        // one points the page at other data.
        const std::pair<UINT, const char*> strings[] = {
            {IDS_INDEX, "SpeedSendIndex"}, {IDS_NAME, "DisplayName"}, {IDS_EMAIL_ADDRESS, "EmailAddress"},
            {IDS_FAX_NUMBER, "FaxNumber"}, {IDS_FAX_NO_EMAIL, "FaxNoEmail"}, {IDS_GROUP_INDEX, "GroupIndex"},
            {IDS_GROUP_NAME, "DisplayName"}, {IDS_GROUP_MEMBERS, "GroupMembers"}, {IDS_TYPE, "Type"},
            {IDS_CONTROLFORM_TO, "ControlFormTo"}, {IDS_CONTROLFORM_FROM, "ControlFormFrom"},
            {IDS_ENTRIES, "SpeedSendEntries"}, {IDS_GROUPS, "SpeedSendGroups"},
            {IDS_ENTRY_ERROR, "Error saving Speed Send entry!"}, {IDS_GROUP_ERROR, "Error saving Group entry!"},
            {IDS_INFO,
             "This form allows you to setup frequently used fax numbers and e-mail addresses so that they may be "
             "accessed from the front panel of your Torvane K3820 All-In-One.  You may also create groups of entries "
             "to easily send documents to several people at once.  To specify entries to be included on Control "
             "Forms, please navigate to the Control Form Settings page."},
            {IDS_INVALID_FAX, "Invalid Fax Number!\nPlease enter a valid number to continue."},
        };
        for (const auto& [id, text] : strings) framework::registerString(ccapp::kAppModule, id, text);
    });
}

// Accepts a space, the digits and the characters # * ( ) - P p; checkFaxNumber stops at the first
// character outside this set.
bool faxCharacter(char c) {
    return c == ' ' || c == '#' || c == '(' || c == ')' || c == '*' || c == '-' || (c >= '0' && c <= '9') ||
           c == 'P' || c == 'p';
}

}  // namespace

// The template and strings are registered before the window is created, so loading IDD from
// ccapp::kAppModule finds them.
CSpeedSendPage::CSpeedSendPage(CSettingsDlg* dlg) : CSkinDialog(IDD, dlg), settings_(dlg) {
    module = ccapp::kAppModule;
    registerSpeedSendResources();
}

// Null when the page has no control with this id.
HWND CSpeedSendPage::item(int id) const { return ::GetDlgItem(m_hWnd, id); }

// A missing control or empty text gives an empty string; for a length of 5 the buffer holds 6
// characters, room for the terminator, and is cut back to the count actually copied.
std::string CSpeedSendPage::text(int id) const {
    HWND h = item(id);
    int length = h ? GetWindowTextLengthA(h) : 0;
    if (length <= 0) return std::string();
    std::string t(static_cast<size_t>(length) + 1, '\0');
    int got = GetWindowTextA(h, t.data(), length + 1);
    // Covers text that shrank between the two calls, and a failed read, which leaves the string
    // empty.
    t.resize(got > 0 ? static_cast<size_t>(got) : 0);
    return t;
}

// The skinned controls are always bound; the entry and group fields only while their flag is set,
// so ExchangeEntry and ExchangeGroup can each move one half without reading, validating or
// overwriting the other.
void CSpeedSendPage::DoDataExchange(framework::CDataExchange* dx) {
    framework::DDX_Control(dx, kHeading, heading);
    framework::DDX_Control(dx, kClearEntry, clearEntryButton);
    framework::DDX_Control(dx, kAdd, addButton);
    framework::DDX_Control(dx, kRemove, removeButton);
    framework::DDX_Control(dx, kClearGroup, clearGroupButton);
    if (exchangeEntry_) {
        framework::DDX_Text(dx, kName, entryName);
        framework::DDV_MaxChars(dx, entryName, kNameLimit);
        // The name is typed into the combo box's own edit.
        if (!dx->m_bSaveAndValidate) SendMessageA(item(kName), CB_LIMITTEXT, kNameLimit, 0);
        framework::DDX_Check(dx, kFaxNoEmail, faxNoEmail);
        framework::DDX_Text(dx, kEmail, emailAddress);
        framework::DDV_MaxChars(dx, emailAddress, kAddressLimit);
        framework::DDX_Text(dx, kFax, faxNumber);
        framework::DDV_MaxChars(dx, faxNumber, kAddressLimit);
        // The type before the number: a number that does not validate
        // leaves every other field read.
        framework::DDX_Radio(dx, kTypeEmail, type);
        framework::DDX_Text(dx, kEntryNumber, entryNumber);
        framework::DDV_MinMaxUInt(dx, entryNumber, 1, tvn::kLastEntry);
    }
    if (exchangeGroup_) {
        framework::DDX_Text(dx, kGroupName, groupName);
        framework::DDV_MaxChars(dx, groupName, kNameLimit);
        // Only kFirstGroup to kLastUserGroup; the spin offers the same range.
        framework::DDX_Text(dx, kGroupNumber, groupNumber);
        framework::DDV_MinMaxUInt(dx, groupNumber, tvn::kFirstGroup, tvn::kLastUserGroup);
    }
}

// writing_ stays raised through setup, so the notifications caused by the base class's first
// exchange and by setting the spins are not taken as edits.
BOOL CSpeedSendPage::OnInitDialog() {
    ++writing_;
    // The base class's initial exchange fills both halves.
    exchangeEntry_ = exchangeGroup_ = true;
    CSkinDialog::OnInitDialog();
    for (CSkinButton* b : {&clearEntryButton, &addButton, &removeButton, &clearGroupButton})
        b->SetBitmaps(ccapp::IDB_BUTTON_NORMAL, ccapp::IDB_BUTTON_PRESSED, ccapp::IDB_BUTTON_FOCUSED, 0);
    // Each spin gets its buddy, a 32-bit range and its start position from the current member
    // number.
    const struct { int spin, buddy, min, max; unsigned pos; } spins[] = {
        {kEntrySpin, kEntryNumber, 1, tvn::kLastEntry, entryNumber},
        {kGroupSpin, kGroupNumber, tvn::kFirstGroup, tvn::kLastUserGroup, groupNumber},
    };
    for (const auto& s : spins) {
        HWND spin = item(s.spin);
        SendMessageA(spin, UDM_SETBUDDY, static_cast<WPARAM>(item(s.buddy)), 0);
        SendMessageA(spin, UDM_SETRANGE32, static_cast<WPARAM>(s.min), s.max);
        SendMessageA(spin, UDM_SETPOS32, 0, static_cast<LPARAM>(s.pos));
    }
    if (settings_) settings_->StyleHeaderLabel(heading);
    // Opened here and reopened on every show, so records added elsewhere are seen.
    ccapp::openList(entries_, IDS_ENTRIES);
    ccapp::openList(groups_, IDS_GROUPS);
    SetDlgItemTextA(m_hWnd, kInfo, loadString(IDS_INFO).c_str());
    --writing_;
    // Whatever the setup's notifications marked is discarded, and from here entryNumberChanged and
    // groupNumberChanged act on edits.
    entryChanged = groupChanged = listChanged = false;
    initialised = true;
    return TRUE;
}

// The group flag is off only for this call. A load raises writing_ so the EN_CHANGE of each
// written field is not an edit; on success entryChanged is cleared, because members and controls
// now agree in both directions.
bool CSpeedSendPage::ExchangeEntry(bool save) {
    const unsigned number = entryNumber;
    exchangeGroup_ = false;
    if (!save) ++writing_;
    bool ok = UpdateData(save ? TRUE : FALSE) != FALSE;
    if (!save) --writing_;
    exchangeGroup_ = true;
    // A number that failed its range check is not taken.
    if (!ok) entryNumber = number;
    if (ok) entryChanged = false;
    return ok;
}

// Works as ExchangeEntry does, for the group half.
bool CSpeedSendPage::ExchangeGroup(bool save) {
    const unsigned number = groupNumber;
    exchangeEntry_ = false;
    if (!save) ++writing_;
    bool ok = UpdateData(save ? TRUE : FALSE) != FALSE;
    if (!save) --writing_;
    exchangeEntry_ = true;
    // A number that failed its range check is not taken.
    if (!ok) groupNumber = number;
    if (ok) groupChanged = false;
    return ok;
}

// LoadEntry and SaveEntry read and write the set's current record straight after a non-negative
// result, relying on the search to leave the set on the match.
int CSpeedSendPage::FindEntry(int n) { return findRecord(entries_, loadString(IDS_INDEX), static_cast<unsigned>(n)); }

int CSpeedSendPage::FindGroup(int g) {
    return findRecord(groups_, loadString(IDS_GROUP_INDEX), static_cast<unsigned>(g));
}

// Deletes the record the set stands on, found by its name (the record
// just added included).
bool CSpeedSendPage::deleteCurrent(CRegRecordSet& set) {
    // An empty current name means the set stands on no record and nothing is deleted; Delete takes
    // an index, so the names are scanned for it, and only a result of 1 counts as success.
    const std::string name = set.GetCurrentName();
    if (name.empty()) return false;
    for (int i = 0; i < set.GetRecordCount(); ++i)
        if (set.GetRecordName(i) == name) return set.Delete(i) == 1;
    return false;
}

// Only values present in the record are taken; a missing one keeps the member's last value, which
// is why callers clear the fields first. The result, and so whether the controls are enabled,
// follows the read of the FaxNoEmail value.
bool CSpeedSendPage::LoadEntry(int n) {
    bool ok = false;
    if (FindEntry(n) >= 0) {
        std::string s;
        DWORD v = 0;
        if (entries_.GetString(loadString(IDS_NAME), s)) entryName = s;
        if (entries_.GetString(loadString(IDS_EMAIL_ADDRESS), s)) emailAddress = s;
        if (entries_.GetString(loadString(IDS_FAX_NUMBER), s)) faxNumber = s;
        // 0 checks E-mail and 1 checks Fax; any other stored value gives -1, which leaves both
        // radios unchecked.
        if (entries_.GetDWord(loadString(IDS_TYPE), v)) type = v <= 1 ? static_cast<int>(v) : -1;
        v = 0;
        ok = entries_.GetDWord(loadString(IDS_FAX_NO_EMAIL), v);
        // Only a stored 1 checks the box.
        faxNoEmail = ok && v == 1 ? 1 : 0;
    }
    // Written to the controls whether or not a record was found, so a missing entry shows the
    // cleared fields.
    ExchangeEntry(false);
    EnableEntryControls(ok);
    return ok;
}

bool CSpeedSendPage::SaveEntry(int n) {
    // A field that does not validate has been shown to the user; nothing
    // half-read is written.
    if (!ExchangeEntry(true)) return false;
    // With no record for n a new one is added; added lets the ControlForm values start at 0 on new
    // records only.
    bool added = false;
    if (FindEntry(n) < 0) {
        if (entries_.AddNew() < 0) return false;
        added = true;
    }
    bool ok = false;
    // An entry is kept only with a name and at least one address; a name with only a fax number is
    // written, while a name with both addresses empty deletes the record (one just added included)
    // and takes n out of every group.
    if (!entryName.empty() && (!emailAddress.empty() || !faxNumber.empty())) {
        ok = entries_.SetDWord(loadString(IDS_INDEX), static_cast<DWORD>(n));
        ok = entries_.SetString(loadString(IDS_NAME), entryName);
        ok = entries_.SetString(loadString(IDS_EMAIL_ADDRESS), emailAddress);
        ok = entries_.SetString(loadString(IDS_FAX_NUMBER), faxNumber);
        ok = entries_.SetDWord(loadString(IDS_TYPE), static_cast<DWORD>(type));
        ok = entries_.SetDWord(loadString(IDS_FAX_NO_EMAIL), faxNoEmail == 1 ? 1 : 0);
        if (added) {
            ok = entries_.SetDWord(loadString(IDS_CONTROLFORM_TO), 0);
            ok = entries_.SetDWord(loadString(IDS_CONTROLFORM_FROM), 0);
        }
    } else {
        // No name, or neither address: the entry does not exist.
        ok = deleteCurrent(entries_);
        RemoveFromGroups(n);
    }
    // The set's new-record state is cleared on both branches.
    entries_.ClearNewFlag();
    entryChanged = false;
    return ok;
}

// Numbers outside 1 to kLastEntry are ignored. Each group record that has bit n loses it, and then
// the rows of the shown member list whose item data is n are removed.
void CSpeedSendPage::RemoveFromGroups(int n) {
    if (n < 1 || n > tvn::kLastEntry) return;
    if (groups_.IsOpen() && groups_.GetRecordCount() > 0) {
        const std::string members = loadString(IDS_GROUP_MEMBERS);
        for (groups_.MoveFirst(); groups_.GetPosition() < groups_.GetRecordCount(); groups_.MoveNext()) {
            BYTE set[tvn::kMemberSetSize] = {};
            // A member set that cannot be read is left alone (never
            // overwritten with an empty one).
            if (!groups_.GetBinary(members, set, sizeof set) || !tvn::IsBitSet(n, set)) continue;
            tvn::SetBit(n, set, false);
            groups_.SetBinary(members, set, sizeof set);
        }
    }
    HWND list = item(kMembers);
    // Walked from the end, so a deletion does not shift rows not yet visited.
    for (int i = static_cast<int>(SendMessageA(list, LB_GETCOUNT, 0, 0)) - 1; i >= 0; --i)
        if (SendMessageA(list, LB_GETITEMDATA, static_cast<WPARAM>(i), 0) == n)
            SendMessageA(list, LB_DELETESTRING, static_cast<WPARAM>(i), 0);
}

// Rows are appended, so callers empty the list first (ClearGroup). Each member bit i shows the
// name of entry i, with i as the row's data; FindEntry moves the entries set as it checks each
// one. The result is whether the member set could be read.
bool CSpeedSendPage::LoadGroup(int g) {
    bool ok = false;
    if (FindGroup(g) >= 0) {
        std::string s;
        if (groups_.GetString(loadString(IDS_GROUP_NAME), s)) groupName = s;
        BYTE set[tvn::kMemberSetSize] = {};
        ok = groups_.GetBinary(loadString(IDS_GROUP_MEMBERS), set, sizeof set);
        HWND list = item(kMembers);
        for (int i = 1; i <= tvn::kLastEntry; ++i) {
            std::string name;
            // Members without an entry record are not shown.
            if (!tvn::IsBitSet(i, set) || FindEntry(i) < 0 || !entries_.GetString(loadString(IDS_NAME), name))
                continue;
            // Members are told apart by their entry numbers: a name that
            // begins another member's (or equals it) is a member of its own.
            if (memberListed(i)) continue;
            // The list is sorted, so the row's index comes back from LB_ADDSTRING and the entry
            // number is attached at that index.
            LRESULT at = SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str()));
            SendMessageA(list, LB_SETITEMDATA, static_cast<WPARAM>(at), i);
        }
    }
    ExchangeGroup(false);
    EnableGroupControls(ok);
    return ok;
}

// Same order as SaveEntry: validate, then find or add the record; a group is kept only with a name
// and at least one member row, otherwise its record is deleted.
bool CSpeedSendPage::SaveGroup(int g) {
    if (!ExchangeGroup(true)) return false;
    bool added = false;
    if (FindGroup(g) < 0) {
        if (groups_.AddNew() < 0) return false;
        added = true;
    }
    HWND list = item(kMembers);
    // Members come from the list rows, not from the registry, so rows added or removed since the
    // load decide the stored set.
    const int count = static_cast<int>(SendMessageA(list, LB_GETCOUNT, 0, 0));
    bool ok = false;
    if (!groupName.empty() && count > 0) {
        ok = groups_.SetDWord(loadString(IDS_GROUP_INDEX), static_cast<DWORD>(g));
        ok = groups_.SetString(loadString(IDS_GROUP_NAME), groupName);
        BYTE set[tvn::kMemberSetSize] = {};
        for (int i = 0; i < count; ++i) {
            // The row's data is cut to its low byte, and only numbers 1 to kControlFormGroup set a
            // bit; a row with data 12 sets bit 12.
            int number = static_cast<int>(SendMessageA(list, LB_GETITEMDATA, static_cast<WPARAM>(i), 0) & 0xFF);
            if (number >= 1 && number <= tvn::kControlFormGroup) tvn::SetBit(number, set, true);
        }
        // The whole set is written, replacing the stored members.
        ok = groups_.SetBinary(loadString(IDS_GROUP_MEMBERS), set, sizeof set);
        if (added) {
            ok = groups_.SetDWord(loadString(IDS_CONTROLFORM_TO), 0);
            ok = groups_.SetDWord(loadString(IDS_CONTROLFORM_FROM), 0);
        }
    } else {
        // No name or no members: the group does not exist.
        ok = deleteCurrent(groups_);
    }
    groups_.ClearNewFlag();
    groupChanged = false;
    return ok;
}

// The entry number stays; only the fields are emptied and written to the controls, with type -1
// leaving both radios unchecked, and the controls stay disabled until a name is typed or an entry
// is loaded.
void CSpeedSendPage::ClearEntry() {
    entryName.clear();
    faxNumber.clear();
    emailAddress.clear();
    type = -1;
    faxNoEmail = 0;
    ccapp::enableItem(*this, kFaxNoEmail, false);
    ExchangeEntry(false);
    EnableEntryControls(false);
}

void CSpeedSendPage::ClearGroup() {
    groupName.clear();
    // The member list is not part of DoDataExchange, so it is emptied directly.
    SendMessageA(item(kMembers), LB_RESETCONTENT, 0, 0);
    ExchangeGroup(false);
    EnableGroupControls(false);
}

namespace {
bool checked(HWND page, int id) { return IsDlgButtonChecked(page, id) == BST_CHECKED; }
}  // namespace

// Works from what the controls show, not from the members: each radio needs its address, the
// fax-if-no-email box needs a fax number with E-mail chosen, and Add needs both an entry name and
// a group name. Remove is only ever turned off here.
void CSpeedSendPage::EnableEntryControls(bool on) {
    const bool email = !text(kEmail).empty(), fax = !text(kFax).empty();
    ccapp::enableItem(*this, kEmail, on);
    ccapp::enableItem(*this, kFax, on);
    ccapp::enableItem(*this, kTypeEmail, on && email);
    ccapp::enableItem(*this, kTypeFax, on && fax);
    ccapp::enableItem(*this, kFaxNoEmail, on && fax && checked(m_hWnd, kTypeEmail));
    const bool add = on && !text(kGroupName).empty() && !text(kName).empty();
    ccapp::enableItem(*this, kAdd, add);
    if (!add) ccapp::enableItem(*this, kRemove, false);
    ccapp::enableItem(*this, kClearEntry, on);
}

// Remove also needs a selected member, so a fresh load leaves it disabled.
void CSpeedSendPage::EnableGroupControls(bool on) {
    ccapp::enableItem(*this, kMembers, on);
    const bool add = on && !text(kGroupName).empty() && !text(kName).empty();
    ccapp::enableItem(*this, kAdd, add);
    // Remove needs a chosen member.
    ccapp::enableItem(*this, kRemove, add && SendMessageA(item(kMembers), LB_GETCURSEL, 0, 0) >= 0);
    ccapp::enableItem(*this, kClearGroup, on);
}

// listChanged means an upload is due when the page is hidden; the per-half flags say which half
// must be saved before moving on.
void CSpeedSendPage::markEntryChanged() { entryChanged = listChanged = true; }
void CSpeedSendPage::markGroupChanged() { groupChanged = listChanged = true; }

// Saves the shown entry under its current number before moving away. On failure the number is put
// back in the member and in the edit (writing_ so that EN_CHANGE is ignored), and the entry is
// marked changed again so the edits are saved later.
bool CSpeedSendPage::leaveEntry() {
    if (!entryChanged) return true;
    const unsigned old = entryNumber;
    if (SaveEntry(static_cast<int>(old))) return true;
    framework::AfxMessageBox(loadString(IDS_ENTRY_ERROR), MB_ICONEXCLAMATION);
    // Back on the old number; the unsaved edits stay in the controls and
    // are still to be saved.
    entryNumber = old;
    ++writing_;
    framework::setWindowTextIfDifferent(item(kEntryNumber), std::to_string(old));
    --writing_;
    markEntryChanged();
    return false;
}

namespace {
// The number the user has typed, when it is a whole one of the range; a
// number still being typed (or out of range) changes nothing until it is,
// and the next save of that half reports what is wrong with it.
bool typedNumber(HWND page, int id, unsigned min, unsigned max, unsigned& number) {
    // Read as unsigned; empty or non-numeric text such as "7x" leaves translated FALSE, and 0
    // fails a minimum of 1.
    BOOL translated = FALSE;
    UINT n = GetDlgItemInt(page, id, &translated, FALSE);
    if (!translated || n < min || n > max) return false;
    number = n;
    return true;
}
}  // namespace

// Fires on typing and on the spin's updates to its buddy, but not during the page's own writes or
// before initialisation. An invalid or unchanged number does nothing; when the changed entry
// cannot be saved the page stays on the old number.
void CSpeedSendPage::entryNumberChanged() {
    if (writing_ || !initialised) return;
    unsigned n = 0;
    if (!typedNumber(m_hWnd, kEntryNumber, 1, tvn::kLastEntry, n) || n == entryNumber) return;
    if (entryChanged) {
        // Saved under the old number; the save reads the new one.
        if (!leaveEntry()) return;
    }
    // Set before the load, whose exchange writes it back to the edit under writing_.
    entryNumber = n;
    ClearEntry();
    LoadEntry(static_cast<int>(entryNumber));
}

// Works as leaveEntry does, for the group half.
bool CSpeedSendPage::leaveGroup() {
    if (!groupChanged) return true;
    const unsigned old = groupNumber;
    if (SaveGroup(static_cast<int>(old))) return true;
    framework::AfxMessageBox(loadString(IDS_GROUP_ERROR), MB_ICONEXCLAMATION);
    groupNumber = old;
    ++writing_;
    framework::setWindowTextIfDifferent(item(kGroupNumber), std::to_string(old));
    --writing_;
    markGroupChanged();
    return false;
}

void CSpeedSendPage::groupNumberChanged() {
    if (writing_ || !initialised) return;
    unsigned g = 0;
    if (!typedNumber(m_hWnd, kGroupNumber, tvn::kFirstGroup, tvn::kLastUserGroup, g) || g == groupNumber) return;
    // Called without checking groupChanged: leaveGroup returns at once when nothing changed.
    if (!leaveGroup()) return;
    groupNumber = g;
    ClearGroup();
    LoadGroup(static_cast<int>(groupNumber));
}

// Used by the name box and by a double-click on a member; when the shown entry cannot be saved,
// false is returned and the page stays on it.
bool CSpeedSendPage::chooseEntry(DWORD number) {
    if (!leaveEntry()) return false;
    ClearEntry();
    entryNumber = number;
    LoadEntry(static_cast<int>(entryNumber));
    return true;
}

void CSpeedSendPage::nameChosen() {
    // The box still shows the old name: the changed entry is saved with it.
    HWND combo = item(kName);
    // No selection (-1) changes nothing.
    const LRESULT sel = SendMessageA(combo, CB_GETCURSEL, 0, 0);
    if (sel < 0) return;
    const DWORD number = static_cast<DWORD>(SendMessageA(combo, CB_GETITEMDATA, static_cast<WPARAM>(sel), 0));
    // Taken before the move, so a failed move can put it back.
    const std::string shown = text(kName);
    if (chooseEntry(number)) return;
    // Failed: the box keeps the unsaved name instead of the chosen one.
    ++writing_;
    // The selection is dropped so the box's edit can show the unsaved name, which may not be one
    // of the list's items.
    SendMessageA(combo, CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
    SetWindowTextA(combo, shown.c_str());
    --writing_;
}

// Refilled from the registry each time the list drops down, from every record with a name and an
// index from 1 to kLastEntry; the entry number is the item data, so two entries of the same name
// stay apart.
void CSpeedSendPage::rebuildNameList() {
    HWND combo = item(kName);
    const std::string keep = text(kName);
    ++writing_;
    SendMessageA(combo, CB_RESETCONTENT, 0, 0);
    if (entries_.IsOpen() && entries_.GetRecordCount() > 0) {
        const std::string nameValue = loadString(IDS_NAME), indexValue = loadString(IDS_INDEX);
        for (entries_.MoveFirst(); entries_.GetPosition() < entries_.GetRecordCount(); entries_.MoveNext()) {
            std::string name;
            DWORD n = 0;
            if (!entries_.GetString(nameValue, name) || !entries_.GetDWord(indexValue, n)) continue;
            if (n < 1 || n > static_cast<DWORD>(tvn::kLastEntry)) continue;
            LRESULT at = SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str()));
            SendMessageA(combo, CB_SETITEMDATA, static_cast<WPARAM>(at), static_cast<LPARAM>(n));
        }
    }
    // CB_RESETCONTENT empties the box's edit too, so the typed text is written back when it was
    // lost.
    if (text(kName) != keep) SetWindowTextA(combo, keep.c_str());
    --writing_;
}

// Keeps the radios in step with the addresses: a typed e-mail enables E-mail and chooses it unless
// Fax is chosen; an empty one unchecks and disables E-mail, chooses Fax when there is a fax
// number, and clears the fax-if-no-email box, which needs E-mail chosen.
void CSpeedSendPage::emailEdited() {
    if (writing_) return;
    markEntryChanged();
    if (!text(kEmail).empty()) {
        ccapp::enableItem(*this, kTypeEmail, true);
        if (!checked(m_hWnd, kTypeFax)) CheckRadioButton(m_hWnd, kTypeEmail, kTypeFax, kTypeEmail);
    } else {
        CheckDlgButton(m_hWnd, kTypeEmail, BST_UNCHECKED);
        if (!text(kFax).empty()) CheckRadioButton(m_hWnd, kTypeEmail, kTypeFax, kTypeFax);
        ccapp::enableItem(*this, kTypeEmail, false);
        CheckDlgButton(m_hWnd, kFaxNoEmail, BST_UNCHECKED);
        ccapp::enableItem(*this, kFaxNoEmail, false);
    }
}

// Mirrors emailEdited for the fax number; the box is enabled only with both addresses and E-mail
// chosen, and Fax is chosen when E-mail is not.
void CSpeedSendPage::faxEdited() {
    if (writing_) return;
    markEntryChanged();
    const bool email = !text(kEmail).empty();
    if (!text(kFax).empty()) {
        ccapp::enableItem(*this, kTypeFax, true);
        ccapp::enableItem(*this, kFaxNoEmail, email && checked(m_hWnd, kTypeEmail));
        if (!checked(m_hWnd, kTypeEmail)) CheckRadioButton(m_hWnd, kTypeEmail, kTypeFax, kTypeFax);
    } else {
        CheckDlgButton(m_hWnd, kTypeFax, BST_UNCHECKED);
        if (email) CheckRadioButton(m_hWnd, kTypeEmail, kTypeFax, kTypeEmail);
        ccapp::enableItem(*this, kTypeFax, false);
        CheckDlgButton(m_hWnd, kFaxNoEmail, BST_UNCHECKED);
        ccapp::enableItem(*this, kFaxNoEmail, false);
    }
}

// On leaving the fax field, the first character outside faxCharacter is reported and selected with
// the focus back in the field; in "555-12a4" the check stops at index 6 and selects the "a".
void CSpeedSendPage::checkFaxNumber() {
    // Focus lost because the page goes away is no leaving of the field.
    if (!IsWindowVisible(m_hWnd)) return;
    const std::string number = text(kFax);
    for (size_t i = 0; i < number.size(); ++i) {
        if (faxCharacter(number[i])) continue;
        framework::AfxMessageBox(loadString(IDS_INVALID_FAX), MB_ICONSTOP);
        HWND fax = item(kFax);
        SetFocus(fax);
        SendMessageA(fax, EM_SETSEL, static_cast<WPARAM>(i), static_cast<LPARAM>(i + 1));
        SendMessageA(fax, EM_SCROLLCARET, 0, 0);
        return;
    }
}

void CSpeedSendPage::addMember() {
    // A changed entry is saved first, so the row shows what is stored; an entry that the save
    // deletes fails FindEntry and adds no row.
    if (entryChanged) SaveEntry(static_cast<int>(entryNumber));
    HWND list = item(kMembers);
    // Only an entry that exists in the list, and once (by its number: two
    // entries may share a name, or one's name begin the other's).
    if (!entryName.empty() && !memberListed(static_cast<int>(entryNumber)) &&
        FindEntry(static_cast<int>(entryNumber)) >= 0) {
        LRESULT at = SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(entryName.c_str()));
        SendMessageA(list, LB_SETITEMDATA, static_cast<WPARAM>(at), static_cast<LPARAM>(entryNumber));
    }
    // Marked changed even when no row was added.
    markGroupChanged();
}

// Compared by item data, the entry number, never by the row's text.
bool CSpeedSendPage::memberListed(int number) const {
    HWND list = item(kMembers);
    const int count = static_cast<int>(SendMessageA(list, LB_GETCOUNT, 0, 0));
    for (int i = 0; i < count; ++i)
        if (SendMessageA(list, LB_GETITEMDATA, static_cast<WPARAM>(i), 0) == static_cast<LRESULT>(number)) return true;
    return false;
}

void CSpeedSendPage::removeMember() {
    HWND list = item(kMembers);
    const LRESULT sel = SendMessageA(list, LB_GETCURSEL, 0, 0);
    if (sel >= 0) SendMessageA(list, LB_DELETESTRING, static_cast<WPARAM>(sel), 0);
    // The deleted row was the selection, so nothing is left for Remove.
    ccapp::enableItem(*this, kRemove, false);
    markGroupChanged();
}

LRESULT CSpeedSendPage::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_SHOWWINDOW:
        if (wParam) {
            // The registry is the master copy: the page shows it afresh. A
            // group of the user's kept under the Control Form's number 69
            // first moves to a number the page offers (and to the device
            // when the page is left).
            const bool moved = CMFPServices::FreeControlFormGroup() > 0;
            // Records added or deleted elsewhere meanwhile (a Control Form
            // fax run from the dialog's loop stores group 69) are counted.
            ccapp::openList(entries_, IDS_ENTRIES);
            ccapp::openList(groups_, IDS_GROUPS);
            // Cleared first because LoadEntry and LoadGroup overwrite only values that are stored.
            ClearEntry();
            ClearGroup();
            LoadEntry(static_cast<int>(entryNumber));
            LoadGroup(static_cast<int>(groupNumber));
            // Only a moved group counts as a change, so a visit without edits uploads nothing.
            listChanged = moved;
            if (settings_) settings_->returnPage = CSettingsDlg::Fax;
        } else {
            // On hide both halves are saved whatever their flags, and the list is uploaded once
            // when anything changed since the page was shown.
            SaveEntry(static_cast<int>(entryNumber));
            SaveGroup(static_cast<int>(groupNumber));
            if (listChanged) {
                theServices.UploadSpeedSendList();
                listChanged = false;
            }
        }
        break;
    case WM_DESTROY:
        // Closed with the window; OnInitDialog opens them again.
        entries_.Close();
        groups_.Close();
        break;
    case WM_COMMAND: {
        const int id = LOWORD(wParam);
        const WORD code = HIWORD(wParam);
        switch (id) {
        case kEntryNumber: if (code == EN_CHANGE) entryNumberChanged(); return 0;
        case kGroupNumber: if (code == EN_CHANGE) groupNumberChanged(); return 0;
        case kName:
            // Dropping the list refreshes it from the registry, a choice moves to that entry, and
            // typing enables the controls only while the name is not empty.
            if (code == CBN_DROPDOWN) rebuildNameList();
            else if (code == CBN_SELCHANGE) nameChosen();
            else if (code == CBN_EDITCHANGE && !writing_) {
                EnableEntryControls(!text(kName).empty());
                markEntryChanged();
            }
            return 0;
        case kEmail: if (code == EN_CHANGE) emailEdited(); return 0;
        case kFax:
            // Characters are checked only on leaving the field, not on each change.
            if (code == EN_CHANGE) faxEdited();
            else if (code == EN_KILLFOCUS) checkFaxNumber();
            return 0;
        case kGroupName:
            if (code == EN_CHANGE && !writing_) {
                markGroupChanged();
                EnableGroupControls(!text(kGroupName).empty());
            }
            return 0;
        case kMembers:
            if (code == LBN_SELCHANGE) {
                ccapp::enableItem(*this, kRemove, SendMessageA(item(kMembers), LB_GETCURSEL, 0, 0) >= 0);
            } else if (code == LBN_DBLCLK) {
                const LRESULT sel = SendMessageA(item(kMembers), LB_GETCURSEL, 0, 0);
                if (sel >= 0)
                    chooseEntry(static_cast<DWORD>(
                        SendMessageA(item(kMembers), LB_GETITEMDATA, static_cast<WPARAM>(sel), 0)));
            }
            return 0;
        default: break;
        }
        // The remaining ids act only on clicks.
        if (code != BN_CLICKED) break;
        switch (id) {
        case kTypeEmail:
            // type is the member last exchanged, so clicking the type already stored marks
            // nothing; the box is enabled because it applies only with E-mail chosen.
            if (type != 0) markEntryChanged();
            ccapp::enableItem(*this, kFaxNoEmail, true);
            return 0;
        case kTypeFax:
            if (type != 1) markEntryChanged();
            ccapp::enableItem(*this, kFaxNoEmail, false);
            return 0;
        case kFaxNoEmail: markEntryChanged(); return 0;
        case kClearEntry:
            // Marked changed so the emptied entry is saved on leaving; with no name and no address
            // that save deletes its record.
            ClearEntry();
            markEntryChanged();
            return 0;
        case kClearGroup:
            // Marked changed so that saving the emptied group deletes its record.
            ClearGroup();
            markGroupChanged();
            return 0;
        case kAdd: addMember(); return 0;
        case kRemove: removeMember(); return 0;
        default: break;
        }
        break;
    }
    default: break;
    }
    // Everything not returned above reaches the base class, WM_SHOWWINDOW and WM_DESTROY included
    // after their handling here.
    return CSkinDialog::WindowProc(message, wParam, lParam);
}
