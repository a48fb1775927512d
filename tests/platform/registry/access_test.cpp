/*
 * Tests that registry calls check access as the user named by the machine's User setting. A plain
 * user reads HKEY_LOCAL_MACHINE but cannot change it, a handle allows only the rights it was
 * opened with, and an access list set on a key governs that key and keys created below it. The 9x
 * platform checks nothing. Before each test, SetUp creates the Printers key under the default
 * user, and open() tries one open and closes any handle at once, so that only the result code
 * counts.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "platform/base/machine.h"
#include "platform/registry/registry.h"
#include "tests/support/testroot.h"

namespace {

constexpr const char* kPrinters = "SYSTEM\\CurrentControlSet\\Control\\Print\\Printers";

class RegistryAccess : public ::testing::Test {
protected:
    TestRoot root;
    void SetUp() override {
        HKEY k = 0;
        ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, kPrinters, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr),
                  ERROR_SUCCESS);
        RegCloseKey(k);
    }
    LONG open(const char* path, REGSAM sam) {
        HKEY k = 0;
        LONG rc = RegOpenKeyExA(HKEY_LOCAL_MACHINE, path, 0, sam, &k);
        if (rc == ERROR_SUCCESS) RegCloseKey(k);
        return rc;
    }
};

TEST_F(RegistryAccess, PlainUserReadsTheMachineHiveButCannotChangeIt) {
    machine::setSetting("User", "Guest");
    EXPECT_EQ(open(kPrinters, KEY_READ), ERROR_SUCCESS);
    // KEY_ALL_ACCESS adds write rights to reading, and those are what Guest lacks. The KEY_READ
    // open just above succeeded.
    EXPECT_EQ(open(kPrinters, KEY_ALL_ACCESS), (LONG)ERROR_ACCESS_DENIED);
    HKEY k = 0;
    EXPECT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\New", 0, nullptr, 0, KEY_READ, nullptr, &k, nullptr),
              (LONG)ERROR_ACCESS_DENIED);
    // Deleting a machine key is refused for Guest like creating one.
    EXPECT_EQ(RegDeleteKeyA(HKEY_LOCAL_MACHINE, kPrinters), (LONG)ERROR_ACCESS_DENIED);
    // The user's own hive is the user's.
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Mine", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k,
                              nullptr),
              ERROR_SUCCESS);
    RegCloseKey(k);
    // A handle allows what it was opened for.
    machine::setSetting("User", "Administrator");
    // Even as Administrator this handle holds only KEY_READ, so setting a value and creating a
    // subkey through it are both refused.
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, kPrinters, 0, KEY_READ, &k), ERROR_SUCCESS);
    DWORD v = 1;
    EXPECT_EQ(RegSetValueExA(k, "X", 0, REG_DWORD, (BYTE*)&v, 4), (LONG)ERROR_ACCESS_DENIED);
    HKEY sub = 0;
    EXPECT_EQ(RegCreateKeyA(k, "Sub", &sub), (LONG)ERROR_ACCESS_DENIED);
    RegCloseKey(k);
    // No security on Windows 9x.
    machine::setSetting("User", "Guest");
    machine::setSetting("Platform", "9x");
    EXPECT_EQ(open(kPrinters, KEY_ALL_ACCESS), ERROR_SUCCESS);
}

TEST_F(RegistryAccess, AnAccessListSetOnAKeyDecidesForItAndItsSubkeys) {
    // This is a device instance key, created by the default user, that Guest cannot open for full
    // access until an access list grants it.
    const char* inst = "SYSTEM\\CurrentControlSet\\Enum\\USBPRINT\\Dev\\7&1";
    HKEY k = 0;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, inst, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(k);
    machine::setSetting("User", "Guest");
    EXPECT_EQ(open(inst, KEY_ALL_ACCESS), (LONG)ERROR_ACCESS_DENIED);

    // Everyone full access, inherited by containers.
    machine::setSetting("User", "SYSTEM");
    // RegSetKeyAcl needs WRITE_DAC on the handle, and READ_CONTROL lets keyAcl read the list back.
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, inst, 0, WRITE_DAC | READ_CONTROL, &k), ERROR_SUCCESS);
    // The entry grants KEY_ALL_ACCESS to the Everyone SID, which keyAcl reports back as S-1-1-0.
    KeyAce full = registry::makeAce(ACCESS_ALLOWED_OBJECT_ACE_TYPE, 0x12, KEY_ALL_ACCESS, SID_EVERYONE);
    ASSERT_EQ(RegSetKeyAcl(k, &full, 1), ERROR_SUCCESS);
    std::vector<KeyAce> acl = registry::keyAcl(k);
    ASSERT_EQ(acl.size(), 1u);
    EXPECT_EQ(acl[0].mask, KEY_ALL_ACCESS);
    EXPECT_STREQ(acl[0].sid, "S-1-1-0");
    RegCloseKey(k);

    machine::setSetting("User", "Guest");
    EXPECT_EQ(open(inst, KEY_ALL_ACCESS), ERROR_SUCCESS);
    // A subkey created below inst is open to Guest too, while Enum, above the key that holds the
    // list, still refuses.
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, (std::string(inst) + "\\Device Parameters").c_str(), 0, nullptr, 0,
                              KEY_ALL_ACCESS, nullptr, &k, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(k);
    EXPECT_EQ(open("SYSTEM\\CurrentControlSet\\Enum", KEY_ALL_ACCESS), (LONG)ERROR_ACCESS_DENIED);

    // Read mode: everyone reads, the local system has full access.
    machine::setSetting("User", "SYSTEM");
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, inst, 0, WRITE_DAC, &k), ERROR_SUCCESS);
    KeyAce readMode[] = {registry::makeAce(ACCESS_ALLOWED_OBJECT_ACE_TYPE, 0x12, KEY_READ, SID_EVERYONE),
                         registry::makeAce(ACCESS_ALLOWED_OBJECT_ACE_TYPE, 0x12, KEY_ALL_ACCESS, SID_LOCAL_SYSTEM)};
    ASSERT_EQ(RegSetKeyAcl(k, readMode, 2), ERROR_SUCCESS);
    RegCloseKey(k);
    // Still running as SYSTEM, which the second entry gives full access.
    EXPECT_EQ(open(inst, KEY_ALL_ACCESS), ERROR_SUCCESS);
    machine::setSetting("User", "Administrator");
    EXPECT_EQ(open(inst, KEY_READ), ERROR_SUCCESS);
    // Administrator is matched only by the Everyone entry here, so it reads but cannot set values.
    EXPECT_EQ(open(inst, KEY_SET_VALUE), (LONG)ERROR_ACCESS_DENIED);

    // Setting a list needs WRITE_DAC on the handle; a bad handle is refused.
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, kPrinters, 0, KEY_READ, &k), ERROR_SUCCESS);
    // The kPrinters handle was opened with KEY_READ only, so it lacks WRITE_DAC.
    EXPECT_EQ(RegSetKeyAcl(k, &full, 1), (LONG)ERROR_ACCESS_DENIED);
    RegCloseKey(k);
    // A zero handle answers ERROR_INVALID_HANDLE.
    EXPECT_EQ(RegSetKeyAcl(0, &full, 1), (LONG)ERROR_INVALID_HANDLE);
}

}  // namespace
