// The permission tool on a machine: its command line, the access list it
// writes in the platform's layout, and what other users of the machine may
// do with the key afterwards.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/base/machine.h"
#include "platform/base/lasterror.h"
#include "platform/framework/msgbox.h"
#include "platform/framework/script.h"
#include "platform/ipc/process.h"
#include "platform/ipc/sync.h"
#include "platform/registry/registry.h"
#include "platform/registry/security.h"
#include "setup/dacl/args.h"
#include "setup/dacl/dacl.h"
#include "tests/support/testroot.h"

namespace {

constexpr const char* kKey = "SYSTEM\\CurrentControlSet\\Enum\\USBPRINT\\Torvane_CorporationTorvane_K3820\\1";

// A device key as the platform keeps it: everyone reads, the local system
// writes, administrators may read and change the access list.
void makeDeviceKey(const char* path) {
    HKEY k = 0;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, (std::string(path) + "\\Device Parameters").c_str(), 0, nullptr, 0,
                              KEY_ALL_ACCESS, nullptr, &k, nullptr),
              0);
    RegCloseKey(k);
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, path, 0, KEY_ALL_ACCESS, &k), 0);
    KeyAce list[] = {registry::makeAce(ACCESS_ALLOWED_ACE_TYPE, CONTAINER_INHERIT_ACE, KEY_READ, SID_EVERYONE),
                     registry::makeAce(ACCESS_ALLOWED_ACE_TYPE, CONTAINER_INHERIT_ACE, KEY_ALL_ACCESS, SID_LOCAL_SYSTEM),
                     registry::makeAce(ACCESS_ALLOWED_ACE_TYPE, CONTAINER_INHERIT_ACE, KEY_READ | WRITE_DAC,
                                       SID_ADMINISTRATORS)};
    ASSERT_EQ(RegSetKeyAcl(k, list, 3), 0);
    RegCloseKey(k);
}

LONG openAs(const char* user, const std::string& path, REGSAM access) {
    machine::setSetting("User", user);
    HKEY k = 0;
    LONG rc = RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, access, &k);
    if (rc == 0) RegCloseKey(k);
    machine::setSetting("User", "Administrator");
    return rc;
}

std::vector<KeyAce> listOf(const std::string& path) {
    HKEY k = 0;
    EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &k), 0);
    std::vector<KeyAce> acl = registry::keyAcl(k);
    RegCloseKey(k);
    return acl;
}

class Dacl : public ::testing::Test {
protected:
    void SetUp() override { framework::script().reset(); }
    void TearDown() override { registry::closeConnection(); }
    TestRoot root_;
};

}  // namespace

TEST(DaclArgs, SwitchesAndKeyPath) {
    struct Case {
        const char* line;
        bool usage;
        dacl::Mode mode;
        const char* path;
    } cases[] = {
        {"/SYSTEM\\x", false, dacl::Mode::Full, "SYSTEM\\x"},  // "/" then any other letter: full, the letter stays
        {"  /C  /KSYSTEM\\x", false, dacl::Mode::Full, "SYSTEM\\x"},
        {"/r /KSYSTEM\\x", false, dacl::Mode::Read, "SYSTEM\\x"},
        {"/R/K SYSTEM\\x", false, dacl::Mode::Read, " SYSTEM\\x"},  // no blanks are skipped after K
        {"/R /C /Ksoft", false, dacl::Mode::Full, "soft"},          // the last mode letter decides
        {"/c/r/Xkey", false, dacl::Mode::Full, "Xkey"},
        {"SYSTEM\\x", true, dacl::Mode::Full, ""},
        {"", true, dacl::Mode::Full, ""},
        {"/R /K", true, dacl::Mode::Read, ""},  // no key: HKEY_LOCAL_MACHINE itself is never changed
        {"/\\", true, dacl::Mode::Full, ""},     // nor through a path of separators only
        {"/K\\\\", true, dacl::Mode::Full, ""},
        {"/\\SYSTEM\\x", false, dacl::Mode::Full, "\\SYSTEM\\x"},
    };
    for (const auto& c : cases) {
        dacl::Args a = dacl::parseArgs(c.line);
        EXPECT_EQ(a.usage, c.usage) << c.line;
        if (c.usage) continue;
        EXPECT_EQ(a.mode, c.mode) << c.line;
        EXPECT_EQ(a.keyPath, c.path) << c.line;
    }
    EXPECT_FALSE(dacl::parseArgs("/" + std::string(291, 'x')).tooLong);
    EXPECT_TRUE(dacl::parseArgs("/" + std::string(292, 'x')).tooLong);
}

TEST(DaclLayout, ObjectEntriesInThePlatformLayout) {
    PSID everyone = nullptr;
    ASSERT_TRUE(AllocateAndInitializeSid(&SECURITY_WORLD_SID_AUTHORITY, 1, 0, 0, 0, 0, 0, 0, 0, 0, &everyone));
    ASSERT_EQ(GetLengthSid(everyone), 12u);
    EXPECT_EQ(registry::sidText(everyone), "S-1-1-0");
    std::vector<BYTE> buf(12 + 52, 0xEE);
    ACL* acl = reinterpret_cast<ACL*>(buf.data());
    ASSERT_TRUE(InitializeAcl(acl, 64, ACL_REVISION_DS));
    ASSERT_TRUE(AddAccessAllowedObjectAce(acl, ACL_REVISION_DS, 0x12, 0xF003F, nullptr, nullptr, everyone));
    const BYTE expected[] = {4, 0, 64, 0, 1, 0, 0, 0,              // list: revision 4, 64 bytes, one entry
                             5, 0x12, 24, 0,                       // object entry, flags, 24 bytes
                             0x3F, 0, 0x0F, 0,                     // all key access
                             0, 0, 0, 0,                           // no object types
                             1, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0};  // S-1-1-0
    EXPECT_EQ(std::vector<BYTE>(buf.begin(), buf.begin() + sizeof expected),
              std::vector<BYTE>(expected, expected + sizeof expected));
    // The list is full after a second SID of the room left: the third does not fit.
    ASSERT_TRUE(AddAccessAllowedObjectAce(acl, ACL_REVISION_DS, 0x12, 0x20019, nullptr, nullptr, everyone));
    EXPECT_FALSE(AddAccessAllowedObjectAce(acl, ACL_REVISION_DS, 0x12, 0x20019, nullptr, nullptr, everyone));
    EXPECT_EQ(GetLastError(), ERROR_ALLOTTED_SPACE_EXCEEDED);
    FreeSid(everyone);
}

TEST_F(Dacl, FullModeOpensTheKeyAndItsSubkeysToEveryone) {
    makeDeviceKey(kKey);
    EXPECT_EQ(openAs("Bob", kKey, KEY_ALL_ACCESS), LONG(ERROR_ACCESS_DENIED));
    EXPECT_EQ(openAs("Administrator", kKey, KEY_SET_VALUE), LONG(ERROR_ACCESS_DENIED));
    EXPECT_EQ(dacl::run(std::string("/") + kKey), 0u);
    auto acl = listOf(kKey);
    ASSERT_EQ(acl.size(), 1u);
    EXPECT_EQ(acl[0].type, ACCESS_ALLOWED_OBJECT_ACE_TYPE);
    EXPECT_EQ(acl[0].flags, 0x12);
    EXPECT_EQ(acl[0].mask, 0xF003Fu);
    EXPECT_STREQ(acl[0].sid, SID_EVERYONE);
    EXPECT_EQ(openAs("Bob", kKey, KEY_ALL_ACCESS), 0);
    EXPECT_EQ(openAs("Bob", std::string(kKey) + "\\Device Parameters", KEY_SET_VALUE), 0);
    EXPECT_TRUE(framework::script().messageBoxes().empty());
}

TEST_F(Dacl, ReadModeLetsEveryoneReadAndOnlyTheSystemWrite) {
    makeDeviceKey(kKey);
    EXPECT_EQ(dacl::run(std::string("/R /K") + kKey), 0u);
    auto acl = listOf(kKey);
    ASSERT_EQ(acl.size(), 2u);
    EXPECT_EQ(acl[0].mask, 0x20019u);
    EXPECT_STREQ(acl[0].sid, SID_EVERYONE);
    EXPECT_EQ(acl[1].mask, 0xF003Fu);
    EXPECT_STREQ(acl[1].sid, SID_LOCAL_SYSTEM);
    EXPECT_EQ(openAs("Bob", kKey, KEY_READ), 0);
    EXPECT_EQ(openAs("Bob", kKey, KEY_SET_VALUE), LONG(ERROR_ACCESS_DENIED));
    EXPECT_EQ(openAs("Administrator", kKey, KEY_SET_VALUE), LONG(ERROR_ACCESS_DENIED));
    EXPECT_EQ(openAs("SYSTEM", kKey, KEY_ALL_ACCESS), 0);
}

TEST_F(Dacl, FailuresAndTheUsageTextAreShownInBoxes) {
    // A missing key: reported with the open's answer, and the exit code says so.
    EXPECT_EQ(dacl::run("/SYSTEM\\NoSuchKey"), DWORD(ERROR_FILE_NOT_FOUND));
    // No switch: the usage box, and nothing failed.
    EXPECT_EQ(dacl::run("SYSTEM\\x"), 0u);
    // A path longer than the tool takes is refused, not cut.
    makeDeviceKey(kKey);
    EXPECT_EQ(dacl::run("/" + std::string(kKey) + std::string(300, 'x')), DWORD(ERROR_INVALID_PARAMETER));
    auto boxes = framework::script().messageBoxes();
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_EQ(boxes[0].title, "RegOpenKeyEx");
    EXPECT_EQ(boxes[0].text, "The system cannot find the file specified.\r\n");
    EXPECT_EQ(boxes[1].title, dacl::kUsageCaption);
    EXPECT_EQ(boxes[1].text, dacl::kUsageText);
    EXPECT_EQ(boxes[1].flags & MB_ICONMASK, MB_ICONINFORMATION);
    EXPECT_EQ(boxes[2].text, "The parameter is incorrect.\r\n");
    // A user who may not change the list gets the registry's refusal.
    machine::setSetting("User", "Bob");
    EXPECT_EQ(dacl::run(std::string("/") + kKey), DWORD(ERROR_ACCESS_DENIED));
    machine::setSetting("User", "Administrator");
}

TEST_F(Dacl, TheProgramRunsAsItsOwnProcess) {
    makeDeviceKey(kKey);
    std::string cmd = std::string("dacl.exe /") + kKey;
    STARTUPINFOA si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    ASSERT_TRUE(CreateProcessA(nullptr, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
    ASSERT_EQ(WaitForSingleObject(pi.hProcess, 60000), WAIT_OBJECT_0);
    DWORD code = 99;
    GetExitCodeProcess(pi.hProcess, &code);
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
    EXPECT_EQ(code, 0u);
    EXPECT_EQ(openAs("Bob", kKey, KEY_ALL_ACCESS), 0);
}
