// Speed Send and Scan To lists: registry records read back by number, the
// member sets, and the uploads through Portshare checked in the simulated
// device's Speed Send list and Scan To menu.
#include <algorithm>
#include <cstring>

#include "controlcentre/services/recordset.h"
#include "controlcentre/services/registrykey.h"
#include "tests/controlcentre/services/servicesmachine.h"

using namespace tvn;

namespace {

const std::string kBase = "Software\\Torvane\\K3820 All-In-One";

// Fields that addEntry writes into one Speed Send record; noEmail defaults to 0 so five-field
// initialisers leave it out.
struct Entry {
    DWORD index;
    std::string name;
    DWORD type;  // 0 e-mail, 1 fax
    std::string number;
    std::string address;
    DWORD noEmail = 0;
};

// Each entry is marked ControlFormTo 1 and ControlFormFrom 0, which GetSpeedSendEntry later reads
// back as to true, from false. ASSERT in a void helper only ends the helper, so a failed Open
// leaves the test running with no record written.
void addEntry(const Entry& e) {
    CRegRecordSet set;
    ASSERT_EQ(set.Open(kBase + "\\SpeedSendEntries"), 0);
    ASSERT_GE(set.AddNew(), 0);
    set.SetDWord("SpeedSendIndex", e.index);
    set.SetString("DisplayName", e.name);
    set.SetDWord("Type", e.type);
    set.SetString("EmailAddress", e.address);
    set.SetString("FaxNumber", e.number);
    set.SetDWord("FaxNoEmail", e.noEmail);
    set.SetDWord("ControlFormTo", 1);
    set.SetDWord("ControlFormFrom", 0);
    set.ClearNewFlag();
}

// Writes one Scan To record; index 0 is accepted here but never reaches the device's menu.
void addScanTo(DWORD index, const std::string& name, DWORD type, const std::string& app) {
    CRegRecordSet set;
    ASSERT_EQ(set.Open(kBase + "\\ScanToEntries"), 0);
    ASSERT_GE(set.AddNew(), 0);
    set.SetDWord("ScanToIndex", index);
    set.SetString("DisplayName", name);
    set.SetString("Application", app);
    set.SetDWord("FileType", type);
    set.ClearNewFlag();
}

// Speed number n sets bit (n - 1) % 8 of byte (n - 1) / 8, as the uploads show: 3 gives 0x04 in
// byte 0, 12 gives 0x08 in byte 1.
std::vector<BYTE> members(std::initializer_list<int> numbers) {
    std::vector<BYTE> set(kMemberSetSize, 0);
    for (int n : numbers) SetBit(n, set.data(), true);
    return set;
}

// Stops at the first NUL or after n bytes, so a field filled to the end with no terminator still
// comes back whole.
std::string text(const uint8_t* p, size_t n) {
    size_t i = 0;
    while (i < n && p[i]) ++i;
    return std::string(reinterpret_cast<const char*>(p), i);
}

using Lists = ServicesMachine;

// An uploaded record holds the speed number in byte 0, the name in bytes 1 to 20, type flags in
// byte 21 and, from byte 22, the fax number or member set. With no entries only group 70 is sent,
// with an empty member set, after a single clear with selector 2.
TEST_F(Lists, EmptyListsUploadSendAllEntriesAndCreateGroup70) {
    EXPECT_EQ(services.UploadSpeedSendList(), TX_OK);
    auto list = device.speedSendList();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0][0], 70);
    EXPECT_EQ(list[0][21], SPEEDSEND_GROUP);
    for (size_t i = 22; i < 68; ++i) EXPECT_EQ(list[0][i], 0);
    EXPECT_EQ(device.clearSelectors(), (std::vector<int>{2}));
    std::string name;
    BYTE set[kMemberSetSize];
    ASSERT_TRUE(CMFPServices::GetSpeedSendGroup(70, name, set));
    EXPECT_EQ(name, "SEND ALL ENTRIES");
    CRegistryKey k;
    ASSERT_TRUE(k.Open(HKEY_LOCAL_MACHINE, kBase + "\\SpeedSendGroups\\Record0"));
    // Preset to 9 so the check fails if GetDWord leaves the value unwritten.
    DWORD v = 9;
    EXPECT_TRUE(k.GetDWord("ControlFormTo", v));
    EXPECT_EQ(v, 0u);
}

// Records go out in speed-number order: entries 3 and 12, groups 61 and 69, then group 70. The
// 25-character name is cut to 20 bytes with no terminator, and an e-mail entry with noEmail set
// carries both flags.
TEST_F(Lists, EntriesThenGroupsThenSendAll) {
    addEntry({3, std::string(25, 'A'), 1, "5550003", ""});
    addEntry({12, "Mail", 0, "", "someone@example.com", 1});
    auto m61 = members({3, 12});
    ASSERT_TRUE(CMFPServices::SetSpeedSendGroup(61, "Both", m61.data(), true, false));
    auto m69 = members({12});
    ASSERT_TRUE(CMFPServices::SetSpeedSendGroup(69, "Temp", m69.data(), false, false));

    ASSERT_EQ(services.UploadSpeedSendList(), TX_OK);
    auto first = device.speedSendList();
    ASSERT_EQ(first.size(), 5u);
    EXPECT_EQ(first[0][0], 3);
    EXPECT_EQ(std::string(first[0].begin() + 1, first[0].begin() + 21), std::string(20, 'A'));  // no terminator
    EXPECT_EQ(first[0][21], 0);
    EXPECT_EQ(text(first[0].data() + 22, 46), "5550003");
    EXPECT_EQ(first[1][0], 12);
    EXPECT_EQ(first[1][21], SPEEDSEND_EMAIL | SPEEDSEND_FAX_NO_EMAIL);
    for (size_t i = 22; i < 68; ++i) EXPECT_EQ(first[1][i], 0);  // an e-mail entry has no number
    EXPECT_EQ(first[2][0], 61);
    EXPECT_EQ(first[2][21], SPEEDSEND_GROUP);
    EXPECT_EQ(first[2][22], 0x04);
    EXPECT_EQ(first[2][23], 0x08);
    EXPECT_EQ(first[3][0], 69);  // the Control Form's group goes like a user group
    EXPECT_EQ(first[3][23], 0x08);
    EXPECT_EQ(first[4][0], 70);
}

// Entries 0, 60 and 300 are dropped; 300 must not wrap to its low byte 44. Of the two entries
// numbered 5 only the first, "Five", is sent. Groups 5, 59 and 71 are dropped, and of the two
// records for 62 the first wins. Group 70 then holds only entry 5, the one entry sent.
TEST_F(Lists, SpeedNumbersOutOfTheirRangesStayOffTheDevice) {
    addEntry({0, "Zero", 1, "5550000", ""});
    addEntry({300, "Far", 1, "5550300", ""});  // its low byte is 44
    addEntry({60, "A group's number", 1, "5550060", ""});
    addEntry({5, "Five", 1, "5550005", ""});
    addEntry({5, "Five again", 1, "5550055", ""});
    auto five = members({5});
    for (int group : {5, 59, 62, 71})
        ASSERT_TRUE(CMFPServices::SetSpeedSendGroup(group, "Group", five.data(), false, false));
    // A second record of group 62 (SetSpeedSendGroup would find the first).
    {
        CRegRecordSet set;
        ASSERT_EQ(set.Open(kBase + "\\SpeedSendGroups"), 0);
        ASSERT_GE(set.AddNew(), 0);
        set.SetDWord("GroupIndex", 62);
        set.SetString("DisplayName", "Second 62");
        set.SetBinary("GroupMembers", five.data(), DWORD(five.size()));
        set.ClearNewFlag();
    }
    ASSERT_EQ(services.UploadSpeedSendList(), TX_OK);
    auto list = device.speedSendList();
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0][0], 5);
    EXPECT_EQ(text(list[0].data() + 1, 20), "Five");
    EXPECT_EQ(list[1][0], 62);
    EXPECT_EQ(text(list[1].data() + 1, 20), "Group");
    EXPECT_EQ(list[2][0], 70);
    EXPECT_EQ(std::vector<BYTE>(list[2].begin() + 22, list[2].end()), five);
}

// A second upload clears again with selector 2 and sends identical records, and no block written
// to the device carries the e-mail address.
TEST_F(Lists, UploadsRepeatAndAddressesStayOnThePc) {
    addEntry({3, "Fax three", 1, "5550003", ""});
    addEntry({12, "Mail", 0, "", "someone@example.com", 0});
    auto m61 = members({3, 12});
    ASSERT_TRUE(CMFPServices::SetSpeedSendGroup(61, "Both", m61.data(), false, true));
    ASSERT_EQ(services.UploadSpeedSendList(), TX_OK);
    auto first = device.speedSendList();
    ASSERT_EQ(first.size(), 4u);
    EXPECT_EQ(first[3][0], 70);
    EXPECT_EQ(text(first[3].data() + 1, 20), "SEND ALL ENTRIES");
    EXPECT_EQ(first[3][22], 0x04);  // entry 3: bit 2 of byte 0
    EXPECT_EQ(first[3][23], 0x08);  // entry 12: bit 3 of byte 1
    ASSERT_EQ(services.UploadSpeedSendList(), TX_OK);
    EXPECT_EQ(device.speedSendList(), first);  // cleared first, then the same records
    EXPECT_EQ(device.clearSelectors(), (std::vector<int>{2, 2}));
    const std::string address = "someone@example.com";
    for (const auto& w : writes())
        EXPECT_EQ(std::search(w.begin(), w.end(), address.begin(), address.end()), w.end());
}

// For a fax entry the number comes back in the address argument, and null from/to pointers are
// accepted. An entry of type 2 is not returned. ExpandSpeedSendIndex appends to the vector: group
// 62 adds its members in ascending order (1, 5), and a plain number 7 adds itself. It returns
// false for 63, which is not a group.
TEST_F(Lists, EntriesAndGroupsByNumber) {
    addEntry({3, "Fax three", 1, "5550003", ""});
    addEntry({12, "Mail", 0, "", "someone@example.com", 0});
    std::string name, address;
    DWORD type = 9;
    bool from = true, to = false;
    ASSERT_TRUE(CMFPServices::GetSpeedSendEntry(12, name, address, type, &from, &to));
    EXPECT_EQ(name, "Mail");
    EXPECT_EQ(address, "someone@example.com");
    EXPECT_EQ(type, 0u);
    EXPECT_FALSE(from);
    EXPECT_TRUE(to);
    ASSERT_TRUE(CMFPServices::GetSpeedSendEntry(3, name, address, type, nullptr, nullptr));
    EXPECT_EQ(address, "5550003");
    EXPECT_FALSE(CMFPServices::GetSpeedSendEntry(4, name, address, type, nullptr, nullptr));
    addEntry({5, "Odd", 2, "1", ""});
    EXPECT_FALSE(CMFPServices::GetSpeedSendEntry(5, name, address, type, nullptr, nullptr));

    auto m62 = members({5, 1});
    ASSERT_TRUE(CMFPServices::SetSpeedSendGroup(62, "Two", m62.data(), false, false));
    std::vector<int> numbers;
    ASSERT_TRUE(CMFPServices::ExpandSpeedSendIndex(62, numbers));
    ASSERT_TRUE(CMFPServices::ExpandSpeedSendIndex(7, numbers));
    EXPECT_EQ(numbers, (std::vector<int>{1, 5, 7}));
    EXPECT_FALSE(CMFPServices::ExpandSpeedSendIndex(63, numbers));
    // Rewriting a group keeps its record.
    auto m62b = members({59});
    ASSERT_TRUE(CMFPServices::SetSpeedSendGroup(62, "Renamed", m62b.data(), true, true));
    CRegRecordSet groups;
    ASSERT_EQ(groups.Open(kBase + "\\SpeedSendGroups"), 0);
    EXPECT_EQ(groups.GetRecordCount(), 1);
    EXPECT_EQ(CMFPServices::FindSpeedSendRecord(groups, 62), 0);
    EXPECT_EQ(CMFPServices::FindSpeedSendRecord(groups, 65), RS_NO_VALUE);
    BYTE set[kMemberSetSize];
    ASSERT_TRUE(CMFPServices::GetSpeedSendGroup(62, name, set));
    EXPECT_EQ(name, "Renamed");
    EXPECT_TRUE(IsBitSet(59, set));
    EXPECT_FALSE(IsBitSet(5, set));
}

// A name gets ":n" appended when it fits; "A rather long application name" is cut to 16 bytes with
// no suffix, and the registry read returns the same cut name. Entry 0 gets no place, so the menu
// holds 1, 3 and 4.
TEST_F(Lists, ScanToMenuNamesAndNumbers) {
    addScanTo(1, "User Folder", 0, "c:\\My Documents\\My Pictures");
    addScanTo(3, "ABCDEFGHIJKL", 2, "C:\\Apps\\paint.exe");
    addScanTo(4, "A rather long application name", 1, "C:\\Apps\\x.exe");
    addScanTo(0, "Nowhere", 1, "C:\\Apps\\y.exe");  // no place in the menu
    device.clearLog();
    ASSERT_EQ(services.UploadScanToMenu(), TX_OK);
    auto menu = device.scanToMenu();
    ASSERT_EQ(menu.size(), 3u);
    EXPECT_EQ(text(menu[1].name.data(), 16), "User Folder:1");
    EXPECT_EQ(text(menu[3].name.data(), 16), "ABCDEFGHIJKL:3");
    EXPECT_EQ(menu[3].fileType, 2);
    EXPECT_EQ(std::string(menu[4].name.begin(), menu[4].name.end()), "A rather long ap");
    // Fourteen clears, then the entries in their order.
    auto w = writes();
    ASSERT_EQ(w.size(), 17u);
    for (int n = 1; n <= 14; ++n) {
        EXPECT_EQ(w[size_t(n - 1)].size(), 9u);
        EXPECT_EQ(w[size_t(n - 1)][8], n + 99);
    }
    EXPECT_EQ(w[15].size(), 26u);
    EXPECT_EQ(w[15][8], 102);
    EXPECT_EQ(w[15][9], 2);

    ScanToMenuEntry e;
    ASSERT_EQ(CMFPServices::GetScanToEntry(e, 4), 0);
    EXPECT_EQ(e.Name, "A rather long ap");
    EXPECT_EQ(e.Application, "C:\\Apps\\x.exe");
    EXPECT_EQ(e.FileType, 1);
    // GetScanToEntry returns 0 when found and 1 for a missing number; slot 0 is refused by both
    // the send and the clear.
    EXPECT_EQ(CMFPServices::GetScanToEntry(e, 9), 1);
    EXPECT_EQ(services.SendScanToEntry(e, 0), TX_NO_PRIORITY);
    EXPECT_EQ(services.ClearScanToEntry(0), TX_NO_PRIORITY);
}

// With the device silent, the upload stops after the 14 clears and the write for slot 1, never
// sends slot 2, and the refresh stays pending.
TEST_F(Lists, RefusedScanToEntryStopsTheMenuAndLeavesRefreshPending) {
    addScanTo(1, "User Folder", 0, "c:\\x");
    addScanTo(2, "Email", 3, "c:\\x");
    sim::Faults f;
    f.silent = true;
    device.setFaults(f);
    device.clearLog();
    EXPECT_EQ(services.UploadScanToMenu(), TX_BAD_REPLY);
    EXPECT_EQ(writes().size(), 15u);  // the clears and the first entry only
    EXPECT_TRUE(CMFPServices::IsRefreshPending());
}

}  // namespace
