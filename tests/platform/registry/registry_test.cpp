/*
 * Tests the registry through its Win32 calls. Names fold case but keep their first spelling and
 * list in creation order. Values come back byte for byte through the A and W forms, and
 * RegDeleteKeyA refuses keys with subkeys except on 9x, while SHDeleteKeyA removes a whole tree.
 * Hives stay separate, and transactions commit or roll back whole, also across processes. The
 * Registry fixture creates keys under HKEY_LOCAL_MACHINE with key() and lists subkey names with
 * subkeys(), and each test gets its own TestRoot. The counter test forks registry_counter_helper
 * twice and runs the same read-add-write loop in this process, so a lost update shows as a short
 * total.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <cstring>
#include <string>
#include <vector>

#include "platform/base/machine.h"
#include "platform/registry/registry.h"
#include "tests/support/testroot.h"

namespace {

class Registry : public ::testing::Test {
protected:
    TestRoot root;
    // Creates the key or opens the existing one with full access. A failure is recorded
    // non-fatally, and the caller then goes on with handle 0.
    HKEY key(const char* path) {
        HKEY k = 0;
        EXPECT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr),
                  ERROR_SUCCESS);
        return k;
    }
    // Lists by index from 0 until the first answer that is not success, whether
    // ERROR_NO_MORE_ITEMS or an error.
    std::vector<std::string> subkeys(HKEY k) {
        std::vector<std::string> out;
        char name[256];
        for (DWORD i = 0;; ++i) {
            // n is reset on every round because the call overwrites it with the name's length,
            // which the emplace_back uses.
            DWORD n = sizeof name;
            if (RegEnumKeyExA(k, i, name, &n, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
            out.emplace_back(name, n);
        }
        return out;
    }
};

// Writes each UTF-16 unit as two bytes, low byte first, which is how the W calls store string
// data. For example, u"A" gives 0x41 0x00.
std::vector<BYTE> utf16le(std::u16string_view s) {
    std::vector<BYTE> b;
    for (char16_t c : s) {
        b.push_back(static_cast<BYTE>(c & 0xFF));
        b.push_back(static_cast<BYTE>(c >> 8));
    }
    return b;
}

TEST_F(Registry, NamesFoldCaseKeepSpellingAndEnumerateInCreationOrder) {
    HKEY k = 0;
    DWORD disp = 0;
    // The key is created through the W form with mixed case, and the later A calls reach it under
    // other spellings.
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Quorvel\\Zeta", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                              &k, &disp),
              ERROR_SUCCESS);
    EXPECT_EQ(disp, REG_CREATED_NEW_KEY);
    RegCloseKey(k);
    // SOFTWARE\quorvel opens the key created above as Software\Quorvel, so the three children go
    // under the same parent as Zeta.
    HKEY parent = key("SOFTWARE\\quorvel");
    for (const char* n : {"Record10", "Alpha", "Record2"}) {
        HKEY c = 0;
        ASSERT_EQ(RegCreateKeyA(parent, n, &c), ERROR_SUCCESS);
        RegCloseKey(c);
    }
    // A third spelling reports REG_OPENED_EXISTING_KEY, and the listing below still shows the
    // first spelling, Zeta.
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "software\\QUORVEL\\zeta", 0, nullptr, 0, KEY_READ, nullptr, &k,
                              &disp),
              ERROR_SUCCESS);
    EXPECT_EQ(disp, REG_OPENED_EXISTING_KEY);
    RegCloseKey(k);
    // The order is creation order, not sorted, so Record10 comes before Alpha and Record2. The
    // machine root holds only one Software key, because every spelling reached the same one.
    EXPECT_EQ(subkeys(parent), (std::vector<std::string>{"Zeta", "Record10", "Alpha", "Record2"}));
    EXPECT_EQ(subkeys(HKEY_LOCAL_MACHINE), (std::vector<std::string>{"Software"}));

    // A name buffer that is too small; then the end of the list.
    char small[4];
    DWORD n = sizeof small;
    // Index 1 is Record10, eight characters, which does not fit a four-byte buffer.
    EXPECT_EQ(RegEnumKeyExA(parent, 1, small, &n, nullptr, nullptr, nullptr, nullptr), (LONG)ERROR_MORE_DATA);
    WCHAR wname[16];
    n = 16;
    // For the W form, n counts WCHARs, not bytes, and index 2 is Alpha.
    EXPECT_EQ(RegEnumKeyExW(parent, 2, wname, &n, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
    EXPECT_EQ(std::u16string(wname, n), u"Alpha");
    n = 16;
    // Index 4 is one past the four children.
    EXPECT_EQ(RegEnumKeyExW(parent, 4, wname, &n, nullptr, nullptr, nullptr, nullptr), (LONG)ERROR_NO_MORE_ITEMS);

    EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Missing", 0, KEY_READ, &k), (LONG)ERROR_FILE_NOT_FOUND);
    RegCloseKey(parent);
    // A handle that was closed once is no longer valid for a second close.
    EXPECT_EQ(RegCloseKey(parent), (LONG)ERROR_INVALID_HANDLE);
}

TEST_F(Registry, ValuesAreByteExactAndStringsReadThroughBothForms) {
    HKEY k = key("Software\\Values");
    // REG_SZ is written with its terminator: 13 characters plus 1 give 14 units, which is 28 bytes
    // through the W form.
    std::vector<BYTE> sz = utf16le(std::u16string(u"Torvane K3820") + u'\0');
    // The value holds two strings, a and bc, then the closing empty string, 6 units in all.
    std::vector<BYTE> multi = utf16le(std::u16string(u"a\0bc\0\0", 6));
    std::vector<BYTE> bin = {0x00, 0xFF, 0x10, 0x00};
    DWORD dw = 0x12345678;
    ASSERT_EQ(RegSetValueExW(k, u"Name", 0, REG_SZ, sz.data(), (DWORD)sz.size()), ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExW(k, u"List", 0, REG_MULTI_SZ, multi.data(), (DWORD)multi.size()), ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExW(k, u"Bin", 0, REG_BINARY, bin.data(), (DWORD)bin.size()), ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExA(k, "Count", 0, REG_DWORD, (const BYTE*)&dw, 4), ERROR_SUCCESS);
    // 15 bytes is the 14 characters of %SystemRoot%\x plus the terminator.
    ASSERT_EQ(RegSetValueExA(k, "Path", 0, REG_EXPAND_SZ, (const BYTE*)"%SystemRoot%\\x", 15), ERROR_SUCCESS);
    // A zero-length value with a null data pointer is accepted.
    ASSERT_EQ(RegSetValueExA(k, "Empty", 0, REG_BINARY, nullptr, 0), ERROR_SUCCESS);

    // Each case holds what a W query and an A query must return. String types convert between
    // UTF-16 and single bytes and keep their terminators, while other types come back unchanged.
    // Names such as name and LIST are looked up in another case than they were written in.
    struct Case {
        const char* name;
        DWORD type;
        std::vector<BYTE> wide;
        std::vector<BYTE> ansi;
    } cases[] = {
        {"name", REG_SZ, sz, std::vector<BYTE>((const BYTE*)"Torvane K3820", (const BYTE*)"Torvane K3820" + 14)},
        {"LIST", REG_MULTI_SZ, multi, {'a', 0, 'b', 'c', 0, 0}},
        {"Bin", REG_BINARY, bin, bin},
        {"Count", REG_DWORD, {0x78, 0x56, 0x34, 0x12}, {0x78, 0x56, 0x34, 0x12}},
        {"Path", REG_EXPAND_SZ, utf16le(std::u16string(u"%SystemRoot%\\x") + u'\0'),
         std::vector<BYTE>((const BYTE*)"%SystemRoot%\\x", (const BYTE*)"%SystemRoot%\\x" + 15)},
        {"Empty", REG_BINARY, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (bool ansi : {false, true}) {
            const std::vector<BYTE>& want = ansi ? c.ansi : c.wide;
            std::u16string wn(c.name, c.name + std::strlen(c.name));
            // q runs the same query through either the A or the W form.
            auto q = [&](DWORD* type, BYTE* data, DWORD* size) {
                return ansi ? RegQueryValueExA(k, c.name, nullptr, type, data, size)
                            : RegQueryValueExW(k, wn.c_str(), nullptr, type, data, size);
            };
            // type starts at 99 so the check shows the call wrote it. A null data pointer asks for
            // type and size only.
            DWORD type = 99, size = 0;
            ASSERT_EQ(q(&type, nullptr, &size), ERROR_SUCCESS);
            EXPECT_EQ(type, c.type);
            EXPECT_EQ(size, want.size());
            // The buffer is filled with 0xEE and made 8 bytes longer than needed, so the returned
            // size, not the buffer, marks where the value ends.
            std::vector<BYTE> buf(want.size() + 8, 0xEE);
            if (!want.empty()) {
                // One byte short gives ERROR_MORE_DATA plus the full size. This is skipped for the
                // empty value, where size - 1 would wrap around as a DWORD.
                size = (DWORD)want.size() - 1;
                EXPECT_EQ(q(nullptr, buf.data(), &size), (LONG)ERROR_MORE_DATA);
                EXPECT_EQ(size, want.size());
            }
            size = (DWORD)buf.size();
            ASSERT_EQ(q(nullptr, buf.data(), &size), ERROR_SUCCESS);
            EXPECT_EQ(std::vector<BYTE>(buf.begin(), buf.begin() + size), want);
        }
    }
    DWORD size = 4;
    EXPECT_EQ(RegQueryValueExA(k, "Nothing", nullptr, nullptr, nullptr, &size), (LONG)ERROR_FILE_NOT_FOUND);
    BYTE b[4];
    // A data buffer with no size pointer answers ERROR_INVALID_PARAMETER.
    EXPECT_EQ(RegQueryValueExA(k, "Bin", nullptr, nullptr, b, nullptr), (LONG)ERROR_INVALID_PARAMETER);
    RegCloseKey(k);
}

TEST_F(Registry, RewritingKeepsPlaceAndSpellingAndDeleteRemoves) {
    HKEY k = key("Software\\Order");
    DWORD v = 1;
    for (const char* n : {"First", "Second", "Third"})
        ASSERT_EQ(RegSetValueExA(k, n, 0, REG_DWORD, (BYTE*)&v, 4), ERROR_SUCCESS);
    v = 7;
    // Rewriting First under another spelling and type keeps its place and the spelling First, but
    // takes the new type and its 2 bytes.
    ASSERT_EQ(RegSetValueExA(k, "FIRST", 0, REG_BINARY, (BYTE*)&v, 2), ERROR_SUCCESS);
    ASSERT_EQ(RegDeleteValueA(k, "second"), ERROR_SUCCESS);
    // A second delete of the same value finds nothing.
    EXPECT_EQ(RegDeleteValueA(k, "second"), (LONG)ERROR_FILE_NOT_FOUND);

    char name[32];
    DWORD n = sizeof name, type = 0, size = 8;
    BYTE data[8];
    ASSERT_EQ(RegEnumValueA(k, 0, name, &n, nullptr, &type, data, &size), ERROR_SUCCESS);
    EXPECT_EQ(std::string(name, n), "First");
    EXPECT_EQ(type, REG_BINARY);
    EXPECT_EQ(size, 2u);
    WCHAR wname[32];
    n = 32;
    size = 8;
    // With Second deleted, index 1 is Third. A null data pointer still reports its size of 4.
    ASSERT_EQ(RegEnumValueW(k, 1, wname, &n, nullptr, &type, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(std::u16string(wname, n), u"Third");
    EXPECT_EQ(size, 4u);
    // Three characters cannot hold Third and its terminator.
    n = 3;
    EXPECT_EQ(RegEnumValueA(k, 1, name, &n, nullptr, nullptr, nullptr, nullptr), (LONG)ERROR_MORE_DATA);
    n = 32;
    size = 1;
    // One byte is too small for Third's DWORD, and size comes back as the 4 bytes needed.
    EXPECT_EQ(RegEnumValueA(k, 1, name, &n, nullptr, nullptr, data, &size), (LONG)ERROR_MORE_DATA);
    EXPECT_EQ(size, 4u);
    n = 32;
    EXPECT_EQ(RegEnumValueA(k, 2, name, &n, nullptr, nullptr, nullptr, nullptr), (LONG)ERROR_NO_MORE_ITEMS);

    // subkeys starts at 9 so the 0 proves it was written. maxName is 5 for First and Third,
    // counted without the terminator, and maxLen is 4 from Third's DWORD, larger than First's 2
    // bytes.
    DWORD subkeys = 9, values = 0, maxName = 0, maxLen = 0;
    ASSERT_EQ(RegQueryInfoKeyA(k, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, &values, &maxName, &maxLen,
                               nullptr, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(subkeys, 0u);
    EXPECT_EQ(values, 2u);
    EXPECT_EQ(maxName, 5u);
    EXPECT_EQ(maxLen, 4u);
    RegCloseKey(k);
}

TEST_F(Registry, DeleteKeyRefusesSubkeysAndTheRecursiveHelperRemovesAll) {
    HKEY leaf = key("Software\\Tree\\A\\B");
    HKEY tree = key("Software\\Tree");
    DWORD v = 1;
    RegSetValueExA(leaf, "V", 0, REG_DWORD, (BYTE*)&v, 4);
    // Tree still has subkeys, so RegDeleteKeyA refuses it.
    EXPECT_EQ(RegDeleteKeyA(HKEY_LOCAL_MACHINE, "Software\\Tree"), (LONG)ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegDeleteKeyA(tree, "Missing"), (LONG)ERROR_FILE_NOT_FOUND);
    // The path is relative to tree and folds case. B has no subkeys, so it goes, and the
    // still-open leaf handle then answers ERROR_KEY_DELETED.
    EXPECT_EQ(RegDeleteKeyA(tree, "a\\b"), ERROR_SUCCESS);
    EXPECT_EQ(RegSetValueExA(leaf, "V", 0, REG_DWORD, (BYTE*)&v, 4), (LONG)ERROR_KEY_DELETED);
    RegCloseKey(leaf);
    leaf = key("Software\\Tree\\A\\B");
    HKEY other = key("Software\\Tree\\C");
    // SHDeleteKeyA removes the whole tree, so the open handle to C then refers to a deleted key.
    EXPECT_EQ(SHDeleteKeyA(HKEY_LOCAL_MACHINE, "SOFTWARE\\TREE"), ERROR_SUCCESS);
    HKEY k = 0;
    EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Tree", 0, KEY_READ, &k), (LONG)ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegQueryInfoKeyA(other, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                               nullptr, nullptr, nullptr),
              (LONG)ERROR_KEY_DELETED);
    // The names can be used again; the new key has nothing of the old one.
    HKEY again = key("Software\\Tree\\A\\B");
    DWORD size = 4;
    // The recreated B starts without the V value the old B held.
    EXPECT_EQ(RegQueryValueExA(again, "V", nullptr, nullptr, nullptr, &size), (LONG)ERROR_FILE_NOT_FOUND);
    // Handles to deleted keys still have to be closed.
    for (HKEY h : {leaf, tree, other, again}) RegCloseKey(h);
}

TEST_F(Registry, WindowsNineXDeletesSubkeysWithTheKey) {
    // On 9x, RegDeleteKeyA removes Tree together with its subkey A, which the previous test showed
    // refused otherwise.
    machine::setSetting("Platform", "9x");
    HKEY k = key("Software\\Tree\\A");
    RegCloseKey(k);
    EXPECT_EQ(RegDeleteKeyA(HKEY_LOCAL_MACHINE, "Software\\Tree"), ERROR_SUCCESS);
    EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Tree\\A", 0, KEY_READ, &k), (LONG)ERROR_FILE_NOT_FOUND);
}

TEST_F(Registry, HivesAreSeparateAndClassesRootIsUnderTheMachine) {
    HKEY user = 0, cls = 0, k = 0;
    // The key is made in the user hive, so the same path stays absent from the machine hive.
    ASSERT_EQ(RegCreateKeyA(HKEY_CURRENT_USER, "Software\\Microsoft\\windows NT\\currentversion\\windows", &user),
              ERROR_SUCCESS);
    RegSetValueExA(user, "Device", 0, REG_SZ, (const BYTE*)"Torvane K3820", 14);
    EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Microsoft", 0, KEY_READ, &k), (LONG)ERROR_FILE_NOT_FOUND);
    ASSERT_EQ(RegCreateKeyA(HKEY_CLASSES_ROOT, ".qmf", &cls), ERROR_SUCCESS);
    // A key created under HKEY_CLASSES_ROOT is found under SOFTWARE\Classes in the machine hive,
    // with case folded.
    EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Classes\\.QMF", 0, KEY_READ, &k), ERROR_SUCCESS);
    for (HKEY h : {user, cls, k}) RegCloseKey(h);
}

TEST_F(Registry, TransactionsCommitOrRollBackWhole) {
    HKEY k = key("Software\\Tx");
    DWORD v = 5;
    // The callback's non-success return rolls back both the value and the subkey, and transact
    // passes that code back.
    LONG rc = registry::transact([&] {
        RegSetValueExA(k, "A", 0, REG_DWORD, (BYTE*)&v, 4);
        HKEY sub = 0;
        RegCreateKeyA(k, "Sub", &sub);
        RegCloseKey(sub);
        return (LONG)ERROR_CANCELLED;
    });
    EXPECT_EQ(rc, (LONG)ERROR_CANCELLED);
    // subkeys starts at 1 so a 0 proves the count was written.
    DWORD size = 4, subkeys = 1;
    EXPECT_EQ(RegQueryValueExA(k, "A", nullptr, nullptr, nullptr, &size), (LONG)ERROR_FILE_NOT_FOUND);
    RegQueryInfoKeyA(k, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                     nullptr);
    EXPECT_EQ(subkeys, 0u);
    {
        registry::RegistryTransaction tx;
        ASSERT_TRUE(tx.ok());
        RegSetValueExA(k, "B", 0, REG_DWORD, (BYTE*)&v, 4);
        {
            registry::RegistryTransaction inner;  // joins; rolled back alone
            RegSetValueExA(k, "C", 0, REG_DWORD, (BYTE*)&v, 4);
        }
        // The inner transaction ended without a commit, so only B is committed here.
        EXPECT_EQ(tx.commit(), ERROR_SUCCESS);
    }
    registry::closeConnection();  // what another process sees
    EXPECT_EQ(RegQueryValueExA(k, "B", nullptr, nullptr, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(RegQueryValueExA(k, "C", nullptr, nullptr, nullptr, &size), (LONG)ERROR_FILE_NOT_FOUND);
    RegCloseKey(k);
}

// Forks a child that execs the helper with the iteration count. If execl fails, the child exits
// with 127, which the test's exit-status check rejects. A failed fork returns -1, which the
// caller's check on the pid catches.
pid_t startHelper(int iterations) {
    // The helper is built next to this test program.
    std::string path = (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "registry_counter_helper").string();
    std::string arg = std::to_string(iterations);
    pid_t pid = fork();
    if (pid == 0) {
        execl(path.c_str(), path.c_str(), arg.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    return pid;
}

TEST_F(Registry, TwoProcessesAddingToOneCounterLoseNothing) {
    // Three processes each add 150, so the total reaches 450 only if every read-modify-write runs
    // whole.
    constexpr int kEach = 150;
    pid_t a = startHelper(kEach);
    pid_t b = startHelper(kEach);
    ASSERT_GT(a, 0);
    ASSERT_GT(b, 0);
    // This process adds too, while the others run.
    for (int i = 0; i < kEach; ++i) {
        ASSERT_EQ(registry::transact([] {
                      HKEY k = 0;
                      LONG r = RegCreateKeyA(HKEY_LOCAL_MACHINE, "Software\\CounterTest", &k);
                      // A failure to create the key is returned at once, so transact ends without
                      // the addition.
                      if (r) return r;
                      DWORD v = 0, size = 4;
                      // The query's result is not checked. A missing Count leaves v at 0, so the
                      // very first addition writes 1.
                      RegQueryValueExA(k, "Count", nullptr, nullptr, (BYTE*)&v, &size);
                      ++v;
                      r = RegSetValueExA(k, "Count", 0, REG_DWORD, (BYTE*)&v, 4);
                      RegCloseKey(k);
                      return r;
                  }),
                  ERROR_SUCCESS);
    }
    int sa = 0, sb = 0;
    // Both children are waited for before the total is read, so all their additions have ended.
    waitpid(a, &sa, 0);
    waitpid(b, &sb, 0);
    ASSERT_TRUE(WIFEXITED(sa) && WEXITSTATUS(sa) == 0) << "status " << sa;
    ASSERT_TRUE(WIFEXITED(sb) && WEXITSTATUS(sb) == 0) << "status " << sb;
    HKEY k = 0;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\CounterTest", 0, KEY_READ, &k), ERROR_SUCCESS);
    DWORD v = 0, size = 4;
    ASSERT_EQ(RegQueryValueExA(k, "Count", nullptr, nullptr, (BYTE*)&v, &size), ERROR_SUCCESS);
    EXPECT_EQ(v, 3u * kEach);
    RegCloseKey(k);
}

}  // namespace

#include "platform/registry/shell.h"

namespace {

// The same path exists in both hives with a different ItemCount, and Name1 is only in the
// machine's key.
TEST_F(Registry, UserSpecificCallsPreferTheUserUnlessIgnored) {
    const char* path = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\K3820";
    HKEY user = 0, mach = 0;
    RegCreateKeyA(HKEY_CURRENT_USER, path, &user);
    RegCreateKeyA(HKEY_LOCAL_MACHINE, path, &mach);
    DWORD u = 1, m = 2;
    RegSetValueExA(user, "ItemCount", 0, REG_DWORD, (BYTE*)&u, 4);
    RegSetValueExA(mach, "ItemCount", 0, REG_DWORD, (BYTE*)&m, 4);
    RegSetValueExA(mach, "Name1", 0, REG_SZ, (const BYTE*)"Driver", 7);
    RegCloseKey(user);
    RegCloseKey(mach);

    HUSKEY k = 0;
    // The last argument, fIgnoreHKCU, is TRUE, so the key is opened without the user's part.
    ASSERT_EQ(SHRegOpenUSKeyA(path, KEY_ALL_ACCESS, 0, &k, TRUE), ERROR_SUCCESS);
    DWORD v = 0, size = 4, type = 0;
    ASSERT_EQ(SHRegQueryUSValueA(k, "ItemCount", &type, &v, &size, TRUE, nullptr, 0), ERROR_SUCCESS);
    EXPECT_EQ(v, 2u);
    // With the user's part never opened, even FALSE for fIgnoreHKCU yields the machine's 2.
    ASSERT_EQ(SHRegQueryUSValueA(k, "ItemCount", &type, &v, &size, FALSE, nullptr, 0), ERROR_SUCCESS);
    EXPECT_EQ(v, 2u);  // the user's part was not opened
    char text[16];
    size = sizeof text;
    ASSERT_EQ(SHRegQueryUSValueA(k, "Name1", &type, text, &size, TRUE, nullptr, 0), ERROR_SUCCESS);
    EXPECT_STREQ(text, "Driver");
    size = 4;
    // A value found in neither part, with no default given, answers ERROR_FILE_NOT_FOUND.
    EXPECT_EQ(SHRegQueryUSValueA(k, "Action1", &type, &v, &size, TRUE, nullptr, 0), (LONG)ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(SHRegCloseUSKey(k), ERROR_SUCCESS);

    size = 4;
    // SHRegGetUSValueA opens by path, and with fIgnoreHKCU FALSE the user's 1 wins over the
    // machine's 2.
    ASSERT_EQ(SHRegGetUSValueA(path, "ItemCount", &type, &v, &size, FALSE, nullptr, 0), ERROR_SUCCESS);
    EXPECT_EQ(v, 1u);
    DWORD def = 9;
    size = 4;
    // For a path in neither hive, the given default, 9 in 4 bytes, comes back with success.
    ASSERT_EQ(SHRegGetUSValueA("Software\\None", "ItemCount", &type, &v, &size, TRUE, &def, 4), ERROR_SUCCESS);
    EXPECT_EQ(v, 9u);
}

}  // namespace
