// The Speed Send page in the settings dialog on the simulated machine: the
// scripted user reaches it through the Fax page's Setup button, edits
// entries and groups, and leaves it with OK; the registry's lists are read
// back and the list the upload put on the simulated device is decoded.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "controlcentre/app/page_speedsend.h"
#include "controlcentre/app/settings_resources.h"
#include "controlcentre/app/settingsdlg.h"
#include "controlcentre/services/mfpservices.h"
#include "controlcentre/services/recordset.h"
#include "controlcentre/services/speedsendrecords.h"
#include "platform/framework/controls.h"
#include "platform/framework/script.h"
#include "platform/framework/ui.h"
#include "tests/controlcentre/services/servicesmachine.h"

namespace {

namespace ui = framework::ui;

// Registry key read and written through CRegRecordSet, one record per stored entry; entries() and
// addEntry() both open it.
const std::string kEntries = "Software\\Torvane\\K3820 All-In-One\\SpeedSendEntries";
// Registry key holding one record per group, read by groups() and written by addGroup().
const std::string kGroups = "Software\\Torvane\\K3820 All-In-One\\SpeedSendGroups";

// Control ids on the Speed Send page, resolved with item() or GetDlgItem on page().m_hWnd.
enum : int {
    kEmail = 2260, kFax = 2261, kClearEntry = 2262, kAdd = 2263, kMembers = 2264, kClearGroup = 2265,
    kRemove = 2266, kEntryNumber = 2267, kEntrySpin = 2268, kGroupNumber = 2269, kGroupSpin = 2270,
    kGroupName = 2271, kInfo = 2272, kTypeEmail = 2273, kTypeFax = 2274, kName = 2275, kFaxNoEmail = 2276,
};

// One entry as read back from the registry. 0xDEAD is a value no test expects, so a DWORD that was
// never filled cannot pass for 0 or 1.
struct Entry {
    std::string name, email, fax;
    DWORD type = 0xDEAD, faxNoEmail = 0xDEAD, to = 0xDEAD, from = 0xDEAD;
};
// One group as read back from the registry; members holds speed numbers, not names.
struct Group {
    std::string name;
    std::vector<int> members;
    DWORD to = 0xDEAD, from = 0xDEAD;
};

// Turns a member bit set into the ascending list of set speed numbers, testing numbers 1 to 70
// only. If bits 3 and 12 are set, for example, the result is {3, 12}.
std::vector<int> membersOf(const BYTE* set) {
    std::vector<int> v;
    for (int n = 1; n <= 70; ++n)
        if (tvn::IsBitSet(n, set)) v.push_back(n);
    return v;
}

// The registry's lists by speed number.
std::map<DWORD, Entry> entries() {
    // Keyed by SpeedSendIndex. A second record with the same index replaces the first, and a key
    // that fails to open gives an empty map.
    std::map<DWORD, Entry> out;
    CRegRecordSet set;
    if (set.Open(kEntries) != 0) return out;
    // Walks every record: the loop stops once the position reaches the record count, so an empty
    // key runs no iterations.
    for (set.MoveFirst(); set.GetPosition() < set.GetRecordCount(); set.MoveNext()) {
        DWORD n = 0;
        Entry e;
        set.GetDWord("SpeedSendIndex", n);
        set.GetString("DisplayName", e.name);
        set.GetString("EmailAddress", e.email);
        set.GetString("FaxNumber", e.fax);
        set.GetDWord("Type", e.type);
        set.GetDWord("FaxNoEmail", e.faxNoEmail);
        set.GetDWord("ControlFormTo", e.to);
        set.GetDWord("ControlFormFrom", e.from);
        out[n] = e;
    }
    return out;
}
std::map<DWORD, Group> groups() {
    std::map<DWORD, Group> out;
    CRegRecordSet set;
    // An unopenable key yields no groups, as in entries().
    if (set.Open(kGroups) != 0) return out;
    for (set.MoveFirst(); set.GetPosition() < set.GetRecordCount(); set.MoveNext()) {
        DWORD n = 0;
        Group g;
        // Zeroed so that bytes GetBinary does not fill read as "no member".
        BYTE members[46] = {};
        set.GetDWord("GroupIndex", n);
        set.GetString("DisplayName", g.name);
        set.GetBinary("GroupMembers", members, sizeof members);
        set.GetDWord("ControlFormTo", g.to);
        set.GetDWord("ControlFormFrom", g.from);
        // Converts to speed numbers here, so tests compare plain vectors such as {3, 7, 8, 12}.
        g.members = membersOf(members);
        out[n] = g;
    }
    return out;
}

// Writes a new entry record directly to the registry, bypassing the page. ControlFormTo is written
// as 1, which later tests check to see that the page kept an existing record's flags. An ASSERT
// failure returns only from this helper, so callers carry on.
void addEntry(DWORD n, const std::string& name, const std::string& email, const std::string& fax, DWORD type) {
    CRegRecordSet set;
    ASSERT_EQ(set.Open(kEntries), 0);
    ASSERT_GE(set.AddNew(), 0);
    // The first pair fixes the element type as pair<const char*, DWORD>; the other braced pairs
    // convert to it.
    for (auto [value, v] : {std::pair{"SpeedSendIndex", n}, {"Type", type}, {"FaxNoEmail", 0u},
                            {"ControlFormTo", 1u}, {"ControlFormFrom", 0u}})
        set.SetDWord(value, v);
    set.SetString("DisplayName", name);
    set.SetString("EmailAddress", email);
    set.SetString("FaxNumber", fax);
}
// Writes a group record directly. Each member number sets its bit in a zeroed 46-byte set, which
// membersOf() turns back into numbers. ControlFormFrom is written as 1 so a test can see whether a
// save rewrote it.
void addGroup(DWORD g, const std::string& name, std::vector<int> members) {
    CRegRecordSet set;
    ASSERT_EQ(set.Open(kGroups), 0);
    ASSERT_GE(set.AddNew(), 0);
    BYTE bits[46] = {};
    for (int m : members) tvn::SetBit(m, bits, true);
    set.SetDWord("GroupIndex", g);
    set.SetString("DisplayName", name);
    set.SetBinary("GroupMembers", bits, sizeof bits);
    set.SetDWord("ControlFormTo", 0);
    set.SetDWord("ControlFormFrom", 1);
}

// One record of the device's Speed Send list.
struct DeviceRecord {
    // Byte 0 of the record.
    int number;
    std::string name;
    // Byte 21; bit 0 selects the group layout for the bytes from 22 on.
    int flags;
    std::string fax;           // entries
    std::vector<int> members;  // groups
};
// Splits one device record: byte 0 is the number, bytes 1 to 20 the name, byte 21 the flags, and
// from byte 22 either a member bit set or a 46-byte fax number.
DeviceRecord decode(const sim::SpeedSendRecord& r) {
    DeviceRecord d;
    d.number = r[0];
    d.name.assign(reinterpret_cast<const char*>(&r[1]), 20);
    // The name is cut at its first NUL, or kept at all 20 bytes when none is found. For example,
    // "Alice" followed by NULs becomes 5 characters.
    d.name.resize(d.name.find('\0') == std::string::npos ? 20 : d.name.find('\0'));
    d.flags = r[21];
    if (d.flags & 1) {
        d.members = membersOf(&r[22]);
    } else {
        // The fax field is read the same way as the name: up to 46 bytes, cut at the first NUL.
        d.fax.assign(reinterpret_cast<const char*>(&r[22]), 46);
        d.fax.resize(d.fax.find('\0') == std::string::npos ? 46 : d.fax.find('\0'));
    }
    return d;
}

// Fixture that builds and shows the settings dialog over the simulated machine. Script state is
// reset on both sides, so message boxes recorded in one test never reach another.
class SpeedSendPage : public ServicesMachine {
protected:
    // Order matters. The machine is set up before the alert window is registered, and both happen
    // before the dialog is created and shown, since open() does nothing on a hidden dialog.
    void SetUp() override {
        ServicesMachine::SetUp();
        framework::script().reset();
        theServices.RegisterAlertWindow(client);
        ASSERT_TRUE(dlg.Create(ccapp::IDD_SETTINGS_FRAME));
        ShowWindow(dlg.m_hWnd, SW_SHOW);
    }
    // Undoes SetUp in reverse order. DestroyWindow runs only when Create produced a window.
    void TearDown() override {
        if (dlg.m_hWnd) dlg.DestroyWindow();
        theServices.UnregisterAlertWindow();
        framework::script().reset();
        ServicesMachine::TearDown();
    }

public:
    // Welcome, Fax, then the Fax page's Setup button.
    void open() {
        // On a hidden dialog open() returns without clicking, and the assertions that follow then
        // fail.
        if (!IsWindowVisible(dlg.m_hWnd)) return;
        ui::click(GetDlgItem(dlg.pages[CSettingsDlg::Welcome]->m_hWnd, 2124));
        ui::click(GetDlgItem(dlg.pages[CSettingsDlg::Fax]->m_hWnd, 2233));
        // Clears the device log once the page shows, so deviceList() and the selector log later
        // reflect only the edits and the OK.
        ASSERT_TRUE(IsWindowVisible(page().m_hWnd));
        device.clearLog();
    }
    // OK: back to the Fax page, the Speed Send page hidden.
    void leave() { ui::click(GetDlgItem(dlg.m_hWnd, ccapp::IDC_SETTINGS_OK)); }
    // The Speed Send page is one of dlg.pages; the cast relies on that slot holding a
    // CSpeedSendPage.
    CSpeedSendPage& page() { return *static_cast<CSpeedSendPage*>(dlg.pages[CSettingsDlg::SpeedSend]); }
    HWND item(int id) { return GetDlgItem(page().m_hWnd, id); }
    bool enabled(int id) { return IsWindowEnabled(item(id)) != FALSE; }
    bool checked(int id) { return IsDlgButtonChecked(page().m_hWnd, id) == BST_CHECKED; }
    std::string text(int id) { return ui::text(item(id)); }
    // Selects a name the way a user would. Opening and closing the drop-down first makes the list
    // current. CB_FINDSTRINGEXACT ignores case, so two names that differ only in case would
    // resolve to the first.
    void chooseName(const std::string& name) {
        HWND combo = item(kName);
        SendMessageA(combo, CB_SHOWDROPDOWN, TRUE, 0);  // the list is rebuilt from the registry
        SendMessageA(combo, CB_SHOWDROPDOWN, FALSE, 0);
        LRESULT at = SendMessageA(combo, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                  reinterpret_cast<LPARAM>(name.c_str()));
        ASSERT_GE(at, 0) << name;
        ui::selectComboItem(combo, static_cast<int>(at));
    }
    // Returns LB_ERR (-1) when no item matches.
    int memberIndex(const std::string& name) {
        return static_cast<int>(SendMessageA(item(kMembers), LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                             reinterpret_cast<LPARAM>(name.c_str())));
    }
    // Reads the member list box top to bottom. LB_GETTEXT writes without a length bound, so the
    // 64-byte buffer must exceed the longest name shown.
    std::vector<std::string> memberNames() {
        std::vector<std::string> v;
        int n = static_cast<int>(SendMessageA(item(kMembers), LB_GETCOUNT, 0, 0));
        for (int i = 0; i < n; ++i) {
            char t[64] = {};
            SendMessageA(item(kMembers), LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(t));
            v.push_back(t);
        }
        return v;
    }
    // Decodes every record the upload left on the simulated device, in the order the device holds
    // them.
    std::vector<DeviceRecord> deviceList() {
        std::vector<DeviceRecord> v;
        for (const auto& r : device.speedSendList()) v.push_back(decode(r));
        return v;
    }
    // Texts of the message boxes recorded since the script was last reset.
    std::vector<std::string> boxTexts() {
        std::vector<std::string> v;
        for (const auto& b : framework::script().messageBoxes()) v.push_back(b.text);
        return v;
    }

    CSettingsDlg dlg;
};

TEST_F(SpeedSendPage, OpensFromTheFaxPageOnEntryOneAndGroupSixty) {
    open();
    EXPECT_EQ(text(kEntryNumber), "1");
    EXPECT_EQ(text(kGroupNumber), "60");
    // The page records that OK should return to the Fax page.
    EXPECT_EQ(dlg.returnPage, CSettingsDlg::Fax);
    // rfind with position 0 is a prefix test: it returns 0 only if the text starts with the
    // sentence.
    EXPECT_EQ(text(kInfo).rfind("This form allows you to setup frequently used fax numbers", 0), 0u);
    EXPECT_EQ(text(2210), "SPEED SEND SETTINGS");
    // Nothing stored yet: the entry's fields wait for a name.
    for (int id : {kEmail, kFax, kTypeEmail, kTypeFax, kFaxNoEmail, kClearEntry, kAdd, kRemove, kMembers})
        EXPECT_FALSE(enabled(id)) << id;
    // A name is what enables the address fields. Add still needs a group name as well.
    ui::typeCombo(item(kName), "Alice");
    EXPECT_TRUE(enabled(kEmail));
    EXPECT_TRUE(enabled(kFax));
    EXPECT_FALSE(enabled(kAdd));  // no group name yet
    leave();
    EXPECT_TRUE(IsWindowVisible(dlg.pages[CSettingsDlg::Fax]->m_hWnd));
}

TEST_F(SpeedSendPage, TypedEntriesReachTheRegistryAndTheDevice) {
    open();
    ui::typeCombo(item(kName), "Alice");
    ui::type(item(kFax), "555-1234");
    // With only a fax number, Fax is the chosen type and Email stays disabled until an address
    // exists.
    EXPECT_TRUE(checked(kTypeFax));
    EXPECT_FALSE(enabled(kTypeEmail));
    ui::type(item(kEmail), "alice@example.com");
    EXPECT_TRUE(checked(kTypeFax));  // the fax number came first
    EXPECT_TRUE(enabled(kTypeEmail));
    // Spinning away is what saves entry 1 and clears the fields for entry 2.
    ui::spin(item(kEntrySpin), +1);  // to entry 2: entry 1 is saved
    EXPECT_EQ(text(kEntryNumber), "2");
    EXPECT_EQ(text(kName), "");

    auto e = entries();
    ASSERT_EQ(e.count(1), 1u);
    EXPECT_EQ(e[1].name, "Alice");
    EXPECT_EQ(e[1].email, "alice@example.com");
    EXPECT_EQ(e[1].fax, "555-1234");
    // The page stores Type 1 for a fax entry and 0 for an email entry (see entry 2 below). A
    // record the page creates has both Control Form flags at 0.
    EXPECT_EQ(e[1].type, 1u);
    EXPECT_EQ(e[1].faxNoEmail, 0u);
    EXPECT_EQ(e[1].to, 0u);
    EXPECT_EQ(e[1].from, 0u);

    ui::typeCombo(item(kName), "Bob");
    ui::type(item(kEmail), "bob@example.com");
    EXPECT_TRUE(checked(kTypeEmail));
    // Fax No Email needs a fax number, so it stays disabled here.
    EXPECT_FALSE(enabled(kFaxNoEmail));  // no fax number to fall back on
    ui::type(item(kFax), "(01) 234#");
    ASSERT_TRUE(enabled(kFaxNoEmail));
    ui::click(item(kFaxNoEmail));
    leave();

    e = entries();
    ASSERT_EQ(e.count(2), 1u);
    EXPECT_EQ(e[2].type, 0u);
    EXPECT_EQ(e[2].faxNoEmail, 1u);
    auto list = deviceList();
    // Three records go to the device: entries 1 and 2, then group 70, which the upload builds from
    // all entries. Its members are therefore {1, 2}.
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].number, 1);
    EXPECT_EQ(list[0].name, "Alice");
    EXPECT_EQ(list[0].flags, 0);
    EXPECT_EQ(list[0].fax, "555-1234");
    EXPECT_EQ(list[1].number, 2);
    // An email entry that falls back to fax carries both flags. Entry 1, a fax entry, has flags 0.
    EXPECT_EQ(list[1].flags, tvn::SPEEDSEND_EMAIL | tvn::SPEEDSEND_FAX_NO_EMAIL);
    EXPECT_EQ(list[1].fax, "(01) 234#");
    EXPECT_EQ(list[2].number, 70);
    EXPECT_EQ(list[2].name, "SEND ALL ENTRIES");
    EXPECT_EQ(list[2].members, (std::vector<int>{1, 2}));

    // Back on the page: entry 2 as stored.
    open();
    EXPECT_EQ(text(kEntryNumber), "2");
    EXPECT_EQ(text(kName), "Bob");
    EXPECT_TRUE(checked(kTypeEmail));
    EXPECT_TRUE(checked(kFaxNoEmail));
}

TEST_F(SpeedSendPage, TypeButtonsAndFallbackFollowTheAddresses) {
    // Entry 6 is stored with Type 0, so loading it checks Email. It is used below to test what
    // counts as a change.
    addEntry(6, "Ida", "ida@example.com", "123", 0);
    open();
    ui::typeCombo(item(kName), "Jo");
    ui::type(item(kEmail), "jo@example.com");
    EXPECT_TRUE(checked(kTypeEmail));
    EXPECT_FALSE(enabled(kTypeFax));
    EXPECT_FALSE(enabled(kFaxNoEmail));
    ui::type(item(kFax), "456");
    EXPECT_TRUE(checked(kTypeEmail));
    EXPECT_TRUE(enabled(kFaxNoEmail));
    // Once Fax No Email is checked, choosing Fax disables it again, and choosing Email re-enables
    // it.
    ui::click(item(kFaxNoEmail));
    ui::click(item(kTypeFax));
    EXPECT_FALSE(enabled(kFaxNoEmail));
    ui::click(item(kTypeEmail));
    EXPECT_TRUE(enabled(kFaxNoEmail));
    // The address erased: the fax number is what is left.
    ui::retype(item(kEmail), "");
    EXPECT_FALSE(checked(kTypeEmail));
    EXPECT_FALSE(enabled(kTypeEmail));
    EXPECT_TRUE(checked(kTypeFax));
    EXPECT_FALSE(checked(kFaxNoEmail));
    EXPECT_FALSE(enabled(kFaxNoEmail));
    ui::retype(item(kFax), "");
    EXPECT_FALSE(checked(kTypeFax));
    EXPECT_FALSE(enabled(kTypeFax));

    // Clicking the type an entry was loaded with is no change.
    ui::click(item(kClearEntry));
    ui::retype(item(kEntryNumber), "6");
    ASSERT_TRUE(checked(kTypeEmail));
    EXPECT_FALSE(page().entryChanged);
    ui::click(item(kTypeEmail));
    EXPECT_FALSE(page().entryChanged);
    ui::click(item(kTypeFax));
    EXPECT_TRUE(page().entryChanged);
    // Spinning to entry 5 saves entry 6 with the Fax type that was clicked.
    ui::spin(item(kEntrySpin), -1);
    EXPECT_EQ(entries()[6].type, 1u);
}

TEST_F(SpeedSendPage, ChoosingANameSavesTheEditedEntryUnderItsOldName) {
    addEntry(3, "Carol", "", "111", 1);
    addEntry(12, "Dave", "dave@example.com", "", 0);
    open();
    ui::retype(item(kEntryNumber), "3");
    EXPECT_EQ(text(kName), "Carol");
    EXPECT_EQ(text(kFax), "111");
    // The combo's edit child, found by kComboEditId, is changed directly, so the name differs from
    // the one stored with entry 3.
    ui::retype(GetDlgItem(item(kName), kComboEditId), "Caroline");
    chooseName("Dave");
    // Entry 3 was saved with the text the box held when the choice was made.
    EXPECT_EQ(entries()[3].name, "Caroline");
    // addEntry wrote ControlFormTo as 1, and saving under the page kept it.
    EXPECT_EQ(entries()[3].to, 1u);  // an existing record keeps its Control Form flags
    EXPECT_EQ(text(kEntryNumber), "12");
    EXPECT_EQ(text(kName), "Dave");
    EXPECT_EQ(text(kEmail), "dave@example.com");
    EXPECT_TRUE(checked(kTypeEmail));
    EXPECT_FALSE(enabled(kTypeFax));
    // Loading the chosen entry leaves nothing unsaved.
    EXPECT_EQ(page().entryChanged, false);
}

TEST_F(SpeedSendPage, GroupMembersAreAddedRemovedAndUploaded) {
    addEntry(3, "Carol", "", "111", 1);
    addEntry(12, "Dave", "", "222", 1);
    addEntry(7, "Bobby", "", "333", 1);
    addEntry(8, "BOB", "", "444", 1);
    open();
    // Typing a group name enables the member list. Add then needs a chosen entry name too.
    ui::retype(item(kGroupNumber), "61");
    ui::type(item(kGroupName), "Friends");
    EXPECT_TRUE(enabled(kMembers));
    for (const char* name : {"Carol", "Dave", "Bobby"}) {
        chooseName(name);
        ASSERT_TRUE(enabled(kAdd)) << name;
        ui::click(item(kAdd));
    }
    // Names show in alphabetical order, not the order they were added.
    EXPECT_EQ(memberNames(), (std::vector<std::string>{"Bobby", "Carol", "Dave"}));
    // "BOB" begins "Bobby" but is another entry: added. No member twice.
    chooseName("BOB");
    ui::click(item(kAdd));
    chooseName("Dave");
    ui::click(item(kAdd));
    // Adding Dave a second time leaves a single Dave.
    EXPECT_EQ(memberNames(), (std::vector<std::string>{"BOB", "Bobby", "Carol", "Dave"}));
    leave();

    auto g = groups();
    ASSERT_EQ(g.count(61), 1u);
    EXPECT_EQ(g[61].name, "Friends");
    // Members are stored by speed number: Carol 3, Bobby 7, BOB 8, Dave 12.
    EXPECT_EQ(g[61].members, (std::vector<int>{3, 7, 8, 12}));
    EXPECT_EQ(g[61].to, 0u);
    EXPECT_EQ(g[61].from, 0u);
    auto list = deviceList();
    // Six records: the four entries at indices 0 to 3, then group 61 at index 4, then group 70,
    // which holds every entry.
    ASSERT_EQ(list.size(), 6u);
    EXPECT_EQ(list[4].number, 61);
    EXPECT_EQ(list[4].flags, tvn::SPEEDSEND_GROUP);
    EXPECT_EQ(list[4].members, (std::vector<int>{3, 7, 8, 12}));
    EXPECT_EQ(list[5].members, (std::vector<int>{3, 7, 8, 12}));

    // Shown again: every member comes back, the one whose name begins
    // another's too; one removed, one double-clicked.
    open();
    EXPECT_EQ(text(kGroupNumber), "61");
    ASSERT_EQ(memberNames(), (std::vector<std::string>{"BOB", "Bobby", "Carol", "Dave"}));
    // Remove is enabled only while a member is selected, and it goes back to disabled once the
    // selected member is removed.
    EXPECT_FALSE(enabled(kRemove));
    ui::selectListItem(item(kMembers), memberIndex("Carol"));
    ASSERT_TRUE(enabled(kRemove));
    ui::click(item(kRemove));
    EXPECT_FALSE(enabled(kRemove));
    // Double-clicking a member loads that entry, Dave being number 12.
    ui::doubleClickListItem(item(kMembers), memberIndex("Dave"));
    EXPECT_EQ(text(kEntryNumber), "12");
    EXPECT_EQ(text(kFax), "222");
    leave();
    // Carol (3) is gone from both the registry group and the device record.
    EXPECT_EQ(groups()[61].members, (std::vector<int>{7, 8, 12}));
    EXPECT_EQ(deviceList()[4].members, (std::vector<int>{7, 8, 12}));
}

// A member whose name begins another member's is a member of its own:
// showing and hiding the page keeps both.
TEST_F(SpeedSendPage, ShowingAGroupKeepsMembersWhoseNamesBeginAnothers) {
    // "Bob" is a prefix of "Bobby"; both are stored as members of group 60.
    addEntry(1, "Bobby", "", "111", 1);
    addEntry(2, "Bob", "", "222", 1);
    addGroup(60, "Pair", {1, 2});
    open();
    EXPECT_EQ(memberNames(), (std::vector<std::string>{"Bob", "Bobby"}));
    leave();
    EXPECT_EQ(groups()[60].members, (std::vector<int>{1, 2}));
}

// What leaving an entry or group deletes, case by case; each case on a
// fresh page and registry.
struct DeleteCase {
    // Names the case; the instantiation's lambda turns it into the test's suffix.
    const char* what;
    // The user's edits, run with entry 5 and group 61 shown.
    std::function<void(SpeedSendPage*)> edit;
    // Entry numbers expected in the registry after OK, in ascending order.
    std::vector<DWORD> entriesLeft;
    std::map<DWORD, std::vector<int>> groupsLeft;  // group 70 not listed
};

class SpeedSendDeletes : public SpeedSendPage, public ::testing::WithParamInterface<DeleteCase> {};

// Starts from entries 3 and 5 and groups 61 {3, 5} and 62 {5}, with entry 5 and group 61 on the
// page, so each edit acts on Eve and Pair.
TEST_P(SpeedSendDeletes, LeavingDeletesWhatIsEmpty) {
    addEntry(5, "Eve", "", "555", 1);
    addEntry(3, "Carol", "carol@example.com", "", 0);
    addGroup(61, "Pair", {3, 5});
    addGroup(62, "Solo", {5});
    open();
    ui::retype(item(kEntryNumber), "5");
    ui::retype(item(kGroupNumber), "61");
    // Both members of group 61 must show before the edit runs.
    ASSERT_EQ(memberNames().size(), 2u);
    GetParam().edit(this);
    leave();
    std::vector<DWORD> left;
    for (const auto& [n, e] : entries()) left.push_back(n);
    EXPECT_EQ(left, GetParam().entriesLeft);
    std::map<DWORD, std::vector<int>> gl;
    for (const auto& [n, g] : groups())
        if (n != 70) gl[n] = g.members;
    EXPECT_EQ(gl, GetParam().groupsLeft);
    // The device got the same list.
    std::vector<int> sent;
    for (const auto& r : deviceList()) sent.push_back(r.number);
    // Expected device numbers are the entries, then groups 60 and up, then 70. Because entries are
    // below 60, this concatenation is already ascending, and sorting the sent numbers makes the
    // order of the upload irrelevant.
    std::vector<int> expected;
    for (DWORD n : GetParam().entriesLeft) expected.push_back(static_cast<int>(n));
    for (const auto& [n, m] : GetParam().groupsLeft) expected.push_back(static_cast<int>(n));
    expected.push_back(70);
    std::sort(sent.begin(), sent.end());
    EXPECT_EQ(sent, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SpeedSendDeletes,
    ::testing::Values(
        // An entry left with only its name goes, and out of every group
        // (the list box too); group 62 keeps its empty member set.
        DeleteCase{"name only",
                   [](SpeedSendPage* t) {
                       // Eve has no email address, so erasing her fax number leaves only the name.
                       ui::retype(GetDlgItem(t->page().m_hWnd, kFax), "");
                       ui::spin(GetDlgItem(t->page().m_hWnd, kEntrySpin), +1);
                       EXPECT_EQ(t->memberNames(), (std::vector<std::string>{"Carol"}));
                   },
                   {3},
                   {{61, {3}}, {62, {}}}},
        DeleteCase{"entry cleared",
                   [](SpeedSendPage* t) { ui::click(GetDlgItem(t->page().m_hWnd, kClearEntry)); },
                   {3},
                   {{61, {3}}, {62, {}}}},
        DeleteCase{"entry name erased",
                   [](SpeedSendPage* t) { ui::retype(GetDlgItem(GetDlgItem(t->page().m_hWnd, kName), kComboEditId), ""); },
                   {3},
                   {{61, {3}}, {62, {}}}},
        // A group without members or without a name goes.
        DeleteCase{"members removed",
                   [](SpeedSendPage* t) {
                       // Removing item 0 twice empties group 61, which had two members.
                       HWND list = GetDlgItem(t->page().m_hWnd, kMembers);
                       for (int i = 0; i < 2; ++i) {
                           ui::selectListItem(list, 0);
                           ui::click(GetDlgItem(t->page().m_hWnd, kRemove));
                       }
                   },
                   {3, 5},
                   {{62, {5}}}},
        DeleteCase{"group cleared",
                   [](SpeedSendPage* t) { ui::click(GetDlgItem(t->page().m_hWnd, kClearGroup)); },
                   {3, 5},
                   {{62, {5}}}},
        DeleteCase{"group name erased",
                   [](SpeedSendPage* t) { ui::retype(GetDlgItem(t->page().m_hWnd, kGroupName), ""); },
                   {3, 5},
                   {{62, {5}}}},
        // A new group with a name and no members is never stored.
        DeleteCase{"new group without members",
                   [](SpeedSendPage* t) {
                       // Groups 63 and 64 get names but no members; moving from 63 to 64 is where
                       // 63 would be saved.
                       ui::retype(GetDlgItem(t->page().m_hWnd, kGroupNumber), "63");
                       ui::type(GetDlgItem(t->page().m_hWnd, kGroupName), "Nobody");
                       ui::retype(GetDlgItem(t->page().m_hWnd, kGroupNumber), "64");
                       ui::type(GetDlgItem(t->page().m_hWnd, kGroupName), "Nobody either");
                       // The entry changes are there only so that leaving uploads a list, which
                       // lets the test check that 63 and 64 are absent from it. Eve is typed back
                       // with her fax number, so entry 5 survives.
                       ui::click(GetDlgItem(t->page().m_hWnd, kClearEntry));  // a change: the list is uploaded
                       ui::typeCombo(GetDlgItem(t->page().m_hWnd, kName), "Eve");
                       ui::type(GetDlgItem(t->page().m_hWnd, kFax), "555");
                   },
                   {3, 5},
                   {{61, {3, 5}}, {62, {5}}}}),
    [](const ::testing::TestParamInfo<DeleteCase>& i) {
        // gtest accepts only letters, digits and underscores in parameter names, so every other
        // character becomes '_'. For example, "name only" becomes name_only.
        std::string n;
        for (const char* c = i.param.what; *c; ++c) n += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
        return n;
    });

TEST_F(SpeedSendPage, FaxNumberCheckedWhenTheFieldIsLeft) {
    open();
    ui::typeCombo(item(kName), "Fred");
    // Each case gives a number and the index of its first rejected character. The first case shows
    // that digits, parentheses, spaces, '-', '#', '*', 'P' and 'p' are accepted.
    const struct {
        const char* number;
        int bad;  // index of the character selected, -1 for a valid number
    } cases[] = {
        {"(01) 23-45#*P9p", -1}, {"555-12a4", 6}, {"1 x", 2}, {"+441234", 0}, {"12P3,4", 4}, {"99.5", 2},
    };
    for (const auto& c : cases) {
        // Reset per case, so each case sees only its own box.
        framework::script().reset();
        ui::retype(item(kFax), c.number);
        // The check runs when the fax field loses the focus, so the field must hold the focus
        // first.
        ASSERT_EQ(GetFocus(), item(kFax));
        SetFocus(item(kEmail));  // the user moves on
        auto boxes = framework::script().messageBoxes();
        if (c.bad < 0) {
            EXPECT_TRUE(boxes.empty()) << c.number;
            EXPECT_EQ(GetFocus(), item(kEmail)) << c.number;
            continue;
        }
        ASSERT_EQ(boxes.size(), 1u) << c.number;
        EXPECT_EQ(boxes[0].text, "Invalid Fax Number!\nPlease enter a valid number to continue.");
        EXPECT_EQ(boxes[0].flags & MB_ICONMASK, MB_ICONSTOP);
        // A rejected number takes the focus back and selects exactly the rejected character: from
        // bad to bad + 1.
        EXPECT_EQ(GetFocus(), item(kFax)) << c.number;
        DWORD from = 0, to = 0;
        SendMessageA(item(kFax), EM_GETSEL, reinterpret_cast<WPARAM>(&from), reinterpret_cast<LPARAM>(&to));
        EXPECT_EQ(from, static_cast<DWORD>(c.bad)) << c.number;
        EXPECT_EQ(to, static_cast<DWORD>(c.bad + 1)) << c.number;
    }
}

// The mouse resting on a picture button while the fax number is wrong: no
// box comes back at each small move, the field keeps the focus, and leaving
// it still reports.
TEST_F(SpeedSendPage, HoveringAButtonLeavesAWrongFaxNumberAlone) {
    open();
    ui::typeCombo(item(kName), "Fred");
    // 'a' makes this number invalid while the field still has the focus.
    ui::retype(item(kFax), "12a4");
    framework::script().reset();
    // Four mouse moves over the clear-entry button; none of them may show a box or take the focus.
    for (int x = 5; x < 9; ++x) SendMessageA(item(kClearEntry), WM_MOUSEMOVE, 0, MAKELPARAM(x, 5));
    EXPECT_TRUE(framework::script().messageBoxes().empty());
    EXPECT_EQ(GetFocus(), item(kFax));
    SetFocus(item(kEmail));
    // Leaving the field afterwards still gives exactly one report.
    EXPECT_EQ(boxTexts(), (std::vector<std::string>{"Invalid Fax Number!\nPlease enter a valid number to continue."}));
}

// The limits of the data exchange: what the user can type, and what the
// next save reports.
TEST_F(SpeedSendPage, NameAndAddressLimits) {
    open();
    // Names are cut at 16 characters: 20 typed, the first 16 kept. The group name follows the same
    // limit.
    ui::typeCombo(item(kName), "ABCDEFGHIJKLMNOPQRST");
    EXPECT_EQ(text(kName), "ABCDEFGHIJKLMNOP");
    ui::type(item(kGroupName), "abcdefghijklmnopqrst");
    EXPECT_EQ(text(kGroupName), "abcdefghijklmnop");
    // Fax numbers and email addresses stop at 46 characters, the fax field's size in a device
    // record.
    const std::string fifty(50, '1');
    ui::type(item(kFax), fifty);
    EXPECT_EQ(text(kFax).size(), 46u);
    ui::type(item(kEmail), std::string(50, 'm'));
    EXPECT_EQ(text(kEmail).size(), 46u);
}

struct ValidationCase {
    const char* what;
    std::function<void(SpeedSendPage*)> edit;
    std::vector<std::string> messages;
    // Compared with the entry number field's text once the edit has run.
    std::string numberShown;  // entry number after the edit
    // Name given to group 60 at setup; one case overrides it with a 20-character name.
    const char* groupName = "Team";
};

class SpeedSendValidation : public SpeedSendPage, public ::testing::WithParamInterface<ValidationCase> {};

TEST_P(SpeedSendValidation, ReportsAndKeepsTheOldNumber) {
    // The stored name has 20 characters, over the page's 16. Entry 4 is also group 60's only
    // member.
    addEntry(4, "Name of twenty chars", "", "123", 1);
    addGroup(60, GetParam().groupName, {4});
    open();
    GetParam().edit(this);
    EXPECT_EQ(boxTexts(), GetParam().messages);
    EXPECT_EQ(text(kEntryNumber), GetParam().numberShown);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SpeedSendValidation,
    ::testing::Values(
        // Typed digit by digit, 60 only reports on the save when the page is left.
        ValidationCase{"entry sixty",
                       [](SpeedSendPage* t) {
                           // Entry numbers run from 1 to 59. Typing 60 reports nothing until OK
                           // triggers a save, and entry 60 is then never stored.
                           ui::retype(GetDlgItem(t->page().m_hWnd, kEntryNumber), "60");
                           EXPECT_TRUE(framework::script().messageBoxes().empty());
                           t->leave();
                           EXPECT_EQ(entries().count(60), 0u);
                       },
                       {"Please enter an integer between 1 and 59."},
                       "60"},
        // A number being typed changes nothing; left empty, the save reports it.
        ValidationCase{"number erased",
                       [](SpeedSendPage* t) {
                           ui::typeCombo(GetDlgItem(t->page().m_hWnd, kName), "Gina");
                           ui::type(GetDlgItem(t->page().m_hWnd, kFax), "12");
                           ui::retype(GetDlgItem(t->page().m_hWnd, kEntryNumber), "");
                           EXPECT_TRUE(framework::script().messageBoxes().empty());
                           // An empty number field does not change entryNumber, which stays 1 both
                           // before and after OK, while nothing is stored under 1.
                           EXPECT_EQ(t->page().entryNumber, 1u);
                           t->leave();
                           EXPECT_EQ(entries().count(1), 0u);
                           EXPECT_EQ(t->page().entryNumber, 1u);
                       },
                       {"Please enter a positive integer."},
                       ""},
        // A stored name longer than the page allows blocks leaving the entry;
        // the edits stay and are saved once the name is shortened.
        ValidationCase{"long entry name",
                       [](SpeedSendPage* t) {
                           HWND page = t->page().m_hWnd;
                           ui::retype(GetDlgItem(page, kEntryNumber), "4");
                           // Reset after loading entry 4, so the expected boxes are just the two
                           // from the blocked save.
                           framework::script().reset();
                           ui::retype(GetDlgItem(page, kFax), "9876");
                           // The 20-character name makes the save fail, so the page stays on entry
                           // 4 and the new fax number is not lost.
                           ui::spin(GetDlgItem(page, kEntrySpin), +1);
                           EXPECT_EQ(ui::text(GetDlgItem(page, kFax)), "9876");
                           ui::retype(GetDlgItem(GetDlgItem(page, kName), kComboEditId), "Short");
                           // With a 5-character name the save succeeds, storing the name and fax
                           // together and moving on to entry 5.
                           ui::spin(GetDlgItem(page, kEntrySpin), +1);
                           EXPECT_EQ(entries()[4].name, "Short");
                           EXPECT_EQ(entries()[4].fax, "9876");
                       },
                       {"Please enter no more than 16 characters.", "Error saving Speed Send entry!"},
                       "5"},
        // Group 69 is the Control Form's own: the page offers 60 to 68.
        ValidationCase{"group sixty-nine",
                       [](SpeedSendPage* t) {
                           // 69 is outside the range the page offers, so groupNumber stays at 60
                           // and nothing is stored under 69.
                           ui::retype(GetDlgItem(t->page().m_hWnd, kGroupNumber), "69");
                           EXPECT_EQ(t->page().groupNumber, 60u);
                           t->leave();
                           EXPECT_EQ(groups().count(69), 0u);
                       },
                       {"Please enter an integer between 60 and 68."},
                       "1"},
        ValidationCase{"long group name",
                       [](SpeedSendPage* t) {
                           HWND page = t->page().m_hWnd;
                           // Removing entry 4 from group 60 (named with 20 characters) is a
                           // change, so moving to another group tries to save it.
                           ui::selectListItem(GetDlgItem(page, kMembers), 0);
                           ui::click(GetDlgItem(page, kRemove));
                           // The save fails on the long name, so the page stays on group 60 and
                           // the registry keeps member 4.
                           ui::spin(GetDlgItem(page, kGroupSpin), +1);
                           EXPECT_EQ(ui::text(GetDlgItem(page, kGroupNumber)), "60");
                           EXPECT_EQ(groups()[60].members, (std::vector<int>{4}));
                       },
                       {"Please enter no more than 16 characters.", "Error saving Group entry!"},
                       "1",
                       "Group of 20 chars..."}),
    [](const ::testing::TestParamInfo<ValidationCase>& i) {
        std::string n;
        for (const char* c = i.param.what; *c; ++c) n += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
        return n;
    });

TEST_F(SpeedSendPage, ShownAndLeftUnchangedUploadsNothing) {
    addEntry(2, "Hank", "", "777", 1);
    addGroup(60, "Team", {2});
    open();
    // Retyping the current number and spinning the group back and forth only move the view.
    ui::retype(item(kEntryNumber), "2");  // moving between entries is no change
    ui::spin(item(kGroupSpin), +1);
    ui::spin(item(kGroupSpin), -1);
    EXPECT_EQ(memberNames(), (std::vector<std::string>{"Hank"}));
    leave();
    // No change means no upload: the device received no list and no clear.
    EXPECT_TRUE(deviceList().empty());
    EXPECT_TRUE(device.clearSelectors().empty());
    auto e = entries();
    ASSERT_EQ(e.size(), 1u);
    EXPECT_EQ(e[2].fax, "777");
    // Both Control Form flags are still the values addEntry and addGroup wrote, so nothing rewrote
    // the records.
    EXPECT_EQ(e[2].to, 1u);
    auto g = groups();
    ASSERT_EQ(g.size(), 1u);
    EXPECT_EQ(g[60].members, (std::vector<int>{2}));
    EXPECT_EQ(g[60].from, 1u);
}

}  // namespace
