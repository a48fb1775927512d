// The control centre's registry classes on a fresh machine: the record set
// over numbered "Record" subkeys, its positions, free numbers, refusals of
// values an old record lacks, the fixed 260-byte strings, and the byte and
// flag settings of the settings key.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "controlcentre/services/recordset.h"
#include "controlcentre/services/registrykey.h"
#include "platform/registry/registry.h"
#include "tests/support/testroot.h"

namespace {

// kBase is the key CSettingsKey works under: Open("Fax") makes kBase\Fax, and ListPath of the Scan
// To list name gives kBase\ScanToEntries (checked at the end). kList is the record list the
// CRegRecordSet tests open.
const std::string kBase = "Software\\Torvane\\K3820 All-In-One";
const std::string kList = kBase + "\\SpeedSendEntries";

// RegCreateKeyExA also creates any missing parent keys. A failed ASSERT here returns only from
// this helper, not from the calling test.
void makeKey(const std::string& path) {
    HKEY k = 0;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(k);
}

// Raw type and bytes of a value, as another program would read them.
bool rawValue(const std::string& path, const char* name, DWORD* type, std::vector<BYTE>* data) {
    HKEY k = 0;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &k) != ERROR_SUCCESS) return false;
    DWORD size = 0;
    // The first query passes no buffer and only learns the size. The second query fills a buffer
    // of exactly that size. A missing key or value gives false.
    LONG r = RegQueryValueExA(k, name, nullptr, type, nullptr, &size);
    if (r == ERROR_SUCCESS) {
        data->assign(size, 0);
        r = RegQueryValueExA(k, name, nullptr, type, data->data(), &size);
    }
    RegCloseKey(k);
    return r == ERROR_SUCCESS;
}

class RecordSet : public ::testing::Test {
protected:
    TestRoot root;
};

// Close on a set that was never opened answers RS_ALREADY_OPEN, and a second Open on an open set
// is refused the same way.
TEST_F(RecordSet, MissingListIsCreatedEmpty) {
    CRegRecordSet set;
    EXPECT_EQ(set.Open(""), RS_EMPTY_PATH);
    EXPECT_EQ(set.Close(), RS_ALREADY_OPEN);
    ASSERT_EQ(set.Open(kList), 0);
    EXPECT_TRUE(set.IsOpen());
    EXPECT_EQ(set.GetRecordCount(), 0);
    EXPECT_EQ(set.Open(kList), RS_ALREADY_OPEN);
    // On an empty set, MoveFirst still returns 0 and IsEOF stays false until MoveNext runs past
    // the end. That is why callers check the count first.
    EXPECT_EQ(set.MoveFirst(), 0);
    EXPECT_FALSE(set.IsEOF());  // callers test the count first
    EXPECT_EQ(set.MoveNext(), RS_END);
    EXPECT_TRUE(set.IsEOF());
    EXPECT_TRUE(CRegistryKey::Exists(HKEY_LOCAL_MACHINE, kList));
    EXPECT_EQ(set.Close(), 0);
    EXPECT_FALSE(set.IsOpen());
}

TEST_F(RecordSet, FreeNumbersFillGapsAndWalkEndsAfterTheLast) {
    // Record0 and Record2 are made directly, leaving number 1 free.
    makeKey(kList + "\\Record0");
    makeKey(kList + "\\Record2");
    CRegRecordSet set;
    ASSERT_EQ(set.Open(kList), 0);
    ASSERT_EQ(set.GetRecordCount(), 2);
    // The lowest unused number is returned: 0 is taken, so 1.
    EXPECT_EQ(set.GetFreeRecordNumber(), 1);
    // AddNew returns the old count (2) as the new position, but names the record by the free
    // number, so it is Record1.
    EXPECT_EQ(set.AddNew(), 2);  // position = old count
    EXPECT_EQ(set.GetCurrentName(), "Record1");
    EXPECT_EQ(set.GetRecordCount(), 3);
    EXPECT_EQ(set.GetFreeRecordNumber(), 3);  // 0, 1, 2 all exist
    EXPECT_EQ(set.AddNew(), 3);
    EXPECT_EQ(set.GetCurrentName(), "Record3");

    // Walk: the registry's order (creation order here).
    std::vector<std::string> names;
    ASSERT_EQ(set.MoveFirst(), 0);
    while (!set.IsEOF()) {
        names.push_back(set.GetCurrentName());
        // MoveNext returns the position it left: 0, 1, 2, then 3 for the last record, after which
        // IsEOF ends the loop.
        int left = set.GetPosition();
        EXPECT_EQ(set.MoveNext(), left);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"Record0", "Record2", "Record1", "Record3"}));
    // Past the end the name is empty, and further moves keep answering RS_END.
    EXPECT_EQ(set.GetCurrentName(), "");
    EXPECT_EQ(set.MoveNext(), RS_END);

    // Delete keeps position and name; the count drops.
    EXPECT_EQ(set.Delete(1), 1);
    // Position 1 in the walk was Record2, so the count drops from 4 to 3. Delete(7) is past the
    // end and removes nothing. Record2's number becomes the lowest free one.
    EXPECT_EQ(set.GetRecordCount(), 3);
    EXPECT_EQ(set.Delete(7), 0);
    EXPECT_FALSE(CRegistryKey::Exists(HKEY_LOCAL_MACHINE, kList + "\\Record2"));
    EXPECT_EQ(set.GetFreeRecordNumber(), 2);
}

TEST_F(RecordSet, ValuesOfNewAndOldRecords) {
    {
        // The inner scope destroys this set before the raw reads below.
        CRegRecordSet set;
        ASSERT_EQ(set.Open(kList), 0);
        ASSERT_EQ(set.AddNew(), 0);
        EXPECT_TRUE(set.SetDWord("SpeedSendIndex", 7));
        // 300 characters are cut to the fixed 260-byte form: 259 characters and a terminator, as
        // the raw read shows.
        EXPECT_TRUE(set.SetString("DisplayName", std::string(300, 'x')));
        const BYTE members[3] = {1, 2, 3};
        EXPECT_TRUE(set.SetBinary("GroupMembers", members, 3));
        set.ClearNewFlag();
        // An existing record takes only values it has, of the same type.
        EXPECT_FALSE(set.SetDWord("ControlFormTo", 1));
        EXPECT_FALSE(set.SetString("SpeedSendIndex", "8"));
        EXPECT_TRUE(set.SetDWord("SpeedSendIndex", 8));
        // FindValue answers 0 for a present value, and RS_NO_VALUE for an absent one or a name
        // whose case differs.
        EXPECT_EQ(set.FindValue("ControlFormTo"), RS_NO_VALUE);
        EXPECT_EQ(set.FindValue("SpeedSendIndex"), 0);
        EXPECT_EQ(set.FindValue("speedsendindex"), RS_NO_VALUE);  // names match exactly
    }
    DWORD type = 0;
    std::vector<BYTE> raw;
    ASSERT_TRUE(rawValue(kList + "\\Record0", "DisplayName", &type, &raw));
    EXPECT_EQ(type, REG_SZ);
    ASSERT_EQ(raw.size(), 260u);
    EXPECT_EQ(std::string(raw.begin(), raw.begin() + 259), std::string(259, 'x'));
    EXPECT_EQ(raw[259], 0);
    // The refused ControlFormTo was never written to the registry.
    EXPECT_FALSE(rawValue(kList + "\\Record0", "ControlFormTo", &type, &raw));

    CRegRecordSet set;
    ASSERT_EQ(set.Open(kList), 0);
    ASSERT_EQ(set.GetRecordCount(), 1);
    set.MoveFirst();
    // v starts at 99 to show that failed reads leave it as it was.
    DWORD v = 99;
    EXPECT_TRUE(set.GetDWord("SpeedSendIndex", v));
    EXPECT_EQ(v, 8u);
    v = 99;
    EXPECT_FALSE(set.GetDWord("DisplayName", v));  // wrong type
    EXPECT_FALSE(set.GetDWord("Missing", v));
    EXPECT_EQ(v, 99u);
    std::string name;
    EXPECT_TRUE(set.GetString("DisplayName", name));
    EXPECT_EQ(name, std::string(259, 'x'));
    BYTE members[46];
    // After the 3 stored bytes, GetBinary zeroes the rest of the 46-byte buffer, overwriting the
    // 0xEE fill.
    std::memset(members, 0xEE, sizeof members);
    EXPECT_TRUE(set.GetBinary("GroupMembers", members, 46));
    EXPECT_EQ(members[0], 1);
    EXPECT_EQ(members[2], 3);
    for (int i = 3; i < 46; ++i) EXPECT_EQ(members[i], 0) << i;
    BYTE small[2];
    EXPECT_FALSE(set.GetBinary("GroupMembers", small, 2));  // larger than the buffer
}

TEST_F(RecordSet, LongStringsWrittenByOthersAreRefused) {
    makeKey(kList + "\\Record0");
    HKEY k = 0;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, (kList + "\\Record0").c_str(), 0, KEY_ALL_ACCESS, &k), 0);
    std::string longText(400, 'y');
    // 400 characters plus the terminator make 401 bytes, more than the 260 a record string may
    // hold, so GetString below refuses it and keeps "kept".
    RegSetValueExA(k, "DisplayName", 0, REG_SZ, reinterpret_cast<const BYTE*>(longText.c_str()), 401);
    RegCloseKey(k);
    CRegRecordSet set;
    ASSERT_EQ(set.Open(kList), 0);
    set.MoveFirst();
    std::string name = "kept";
    EXPECT_FALSE(set.GetString("DisplayName", name));
    EXPECT_EQ(name, "kept");
}

TEST_F(RecordSet, SettingsKeyBytesAndFlags) {
    CSettingsKey key;
    ASSERT_TRUE(key.Open("Fax"));
    EXPECT_TRUE(CRegistryKey::Exists(HKEY_LOCAL_MACHINE, kBase + "\\Fax"));
    // SetByte stores a 4-byte REG_DWORD, here {2, 0, 0, 0}.
    EXPECT_TRUE(key.SetByte("RingerVolume", 2));
    EXPECT_TRUE(key.SetString("SystemID", "12345"));
    BYTE b = 7;
    EXPECT_TRUE(key.GetByte("RingerVolume", b));
    EXPECT_EQ(b, 2);
    b = 7;
    EXPECT_FALSE(key.GetByte("SystemID", b));  // a REG_SZ value
    // Unlike the record set, a failed GetByte here sets b to 0.
    EXPECT_EQ(b, 0);
    bool flag = true;
    // A missing flag reads as false and the call fails.
    EXPECT_FALSE(key.GetBool("SyncTime", flag));
    EXPECT_FALSE(flag);
    key.SetDWord("SyncTime", 0x100);
    EXPECT_TRUE(key.GetBool("SyncTime", flag));
    // Any nonzero DWORD reads as true: 0x100 does, though its low byte is 0.
    EXPECT_TRUE(flag);
    EXPECT_TRUE(key.GetByte("SyncTime", b));
    EXPECT_EQ(b, 0);  // the low byte only
    std::string s;
    EXPECT_TRUE(key.GetString("SystemID", s));
    EXPECT_EQ(s, "12345");
    DWORD type = 0;
    std::vector<BYTE> raw;
    ASSERT_TRUE(rawValue(kBase + "\\Fax", "SystemID", &type, &raw));
    // The settings key stores strings unpadded: "12345" is 5 characters plus a terminator, not the
    // 260 bytes of a record string.
    EXPECT_EQ(raw.size(), 6u);  // text and terminator
    ASSERT_TRUE(rawValue(kBase + "\\Fax", "RingerVolume", &type, &raw));
    EXPECT_EQ(type, REG_DWORD);
    EXPECT_EQ(raw, (std::vector<BYTE>{2, 0, 0, 0}));
    EXPECT_EQ(CSettingsKey::ListPath(CSettingsKey::GetScanToEntriesKeyName()), kBase + "\\ScanToEntries");
}

}  // namespace
