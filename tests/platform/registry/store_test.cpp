// The registry file in trouble: read-only or damaged, a write failing, and
// another process stopped inside a write.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "platform/base/faults.h"
#include "platform/registry/registry.h"
#include "tests/support/testroot.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kPath = "Software\\Quorvel\\Settings";

LONG createKey(const char* path, HKEY* k, DWORD* disposition = nullptr) {
    return RegCreateKeyExA(HKEY_LOCAL_MACHINE, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, k, disposition);
}

LONG setDword(HKEY k, const char* name, DWORD v) {
    return RegSetValueExA(k, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), sizeof v);
}

// The value, or ~0 when it cannot be read (with the error in *rc).
DWORD readDword(const char* name, LONG* rc) {
    HKEY k = 0;
    *rc = RegOpenKeyExA(HKEY_LOCAL_MACHINE, kPath, 0, KEY_READ, &k);
    if (*rc != ERROR_SUCCESS) return ~0u;
    DWORD v = 0, size = sizeof v;
    *rc = RegQueryValueExA(k, name, nullptr, nullptr, reinterpret_cast<BYTE*>(&v), &size);
    RegCloseKey(k);
    return *rc == ERROR_SUCCESS ? v : ~0u;
}

class RegistryStore : public ::testing::Test {
protected:
    void SetUp() override {
        HKEY k = 0;
        ASSERT_EQ(createKey(kPath, &k), ERROR_SUCCESS);
        ASSERT_EQ(setDword(k, "Width", 640), ERROR_SUCCESS);
        RegCloseKey(k);
        registry::closeConnection();
    }
    void TearDown() override {
        faults::failAt(0);
        std::error_code ec;
        fs::permissions(file(), fs::perms::owner_write, fs::perm_options::add, ec);
        registry::closeConnection();
    }
    fs::path file() const { return root.path() / "registry.db"; }
    TestRoot root;
};

// A registry file marked read-only still serves every read; each write
// answers ERROR_ACCESS_DENIED; opening or creating a key that exists works.
TEST_F(RegistryStore, AReadOnlyRegistryServesReadsAndRefusesWrites) {
    fs::permissions(file(), fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    EXPECT_EQ(registry::storeState(), registry::StoreState::ReadOnly);
    LONG rc = 0;
    EXPECT_EQ(readDword("Width", &rc), 640u);
    EXPECT_EQ(rc, ERROR_SUCCESS);
    HKEY k = 0;
    DWORD disposition = 0;
    ASSERT_EQ(createKey(kPath, &k, &disposition), ERROR_SUCCESS);
    EXPECT_EQ(disposition, DWORD(REG_OPENED_EXISTING_KEY));
    struct Write {
        const char* what;
        std::function<LONG()> call;
    } writes[] = {
        {"set a value", [&] { return setDword(k, "Width", 800); }},
        {"delete a value", [&] { return RegDeleteValueA(k, "Width"); }},
        {"create a key", [] {
             HKEY n = 0;
             return createKey("Software\\Quorvel\\New", &n);
         }},
        {"delete a key", [] { return RegDeleteKeyA(HKEY_LOCAL_MACHINE, kPath); }},
        {"a transaction", [] { return registry::transact([] { return LONG(ERROR_SUCCESS); }); }},
    };
    for (const Write& w : writes) EXPECT_EQ(w.call(), LONG(ERROR_ACCESS_DENIED)) << w.what;
    RegCloseKey(k);
    EXPECT_EQ(readDword("Width", &rc), 640u) << "nothing was changed";

    // Writable again: the next write goes through.
    fs::permissions(file(), fs::perms::owner_write, fs::perm_options::add);
    ASSERT_EQ(createKey(kPath, &k), ERROR_SUCCESS);
    EXPECT_EQ(setDword(k, "Width", 800), ERROR_SUCCESS);
    RegCloseKey(k);
    EXPECT_EQ(registry::storeState(), registry::StoreState::Usable);
}

// A file that is no registry fails every call with ERROR_BADDB at once.
TEST_F(RegistryStore, ADamagedRegistryAnswersBadDatabase) {
    fs::remove(file());
    fs::remove(root.path() / "registry.db-wal");
    fs::remove(root.path() / "registry.db-shm");
    std::ofstream(file(), std::ios::binary) << std::string(8192, 'j');
    EXPECT_EQ(registry::storeState(), registry::StoreState::Unusable);
    LONG rc = 0;
    readDword("Width", &rc);
    EXPECT_EQ(rc, LONG(ERROR_BADDB));
    HKEY k = 0;
    EXPECT_EQ(createKey(kPath, &k), LONG(ERROR_BADDB));
    EXPECT_EQ(std::string(8192, 'j').size(), fs::file_size(file())) << "the damaged file is left as it was";
}

// A resident program says so once, plainly.
TEST_F(RegistryStore, AnUnusableRegistryIsReportedOnce) {
    EXPECT_EQ(registry::reportStoreOnce("Test"), "");
    fs::permissions(file(), fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    registry::closeConnection();  // as a program starting on it finds it
    std::string line = registry::reportStoreOnce("Test");
    EXPECT_NE(line.find("Test: the registry ("), std::string::npos) << line;
    EXPECT_NE(line.find("is read-only"), std::string::npos) << line;
    EXPECT_EQ(registry::reportStoreOnce("Test"), "");
}

// A registry write failing (the fault switch): it answers the platform's
// code and changes nothing; reads never reach a fault point.
TEST_F(RegistryStore, AFailedWriteChangesNothing) {
    HKEY k = 0;
    ASSERT_EQ(createKey(kPath, &k), ERROR_SUCCESS);
    unsigned long before = faults::reached(faults::Registry);
    LONG rc = 0;
    readDword("Width", &rc);
    EXPECT_EQ(faults::reached(faults::Registry), before) << "reads and opens of existing keys write nothing";
    faults::failAt(1, faults::Registry);
    EXPECT_EQ(setDword(k, "Width", 1024), LONG(ERROR_ACCESS_DENIED));
    EXPECT_EQ(faults::failures(), 1u);
    EXPECT_EQ(readDword("Width", &rc), 640u);
    EXPECT_EQ(setDword(k, "Width", 1024), ERROR_SUCCESS) << "the fault was one write";
    RegCloseKey(k);
}

// Another process stopped inside a registry write does not hold up this
// one's opens, nor its creation of a key that exists.
TEST_F(RegistryStore, AWriterStoppedElsewhereDoesNotHoldUpOpens) {
    const fs::path marker = root.path() / "holding";
    std::string helper = (fs::read_symlink("/proc/self/exe").parent_path() / "registry_counter_helper").string();
    pid_t pid = fork();
    if (pid == 0) {
        execl(helper.c_str(), helper.c_str(), "hold", marker.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    ASSERT_GT(pid, 0);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!fs::exists(marker) && std::chrono::steady_clock::now() < until) usleep(10000);
    ASSERT_TRUE(fs::exists(marker)) << "the helper never began its write";

    const auto began = std::chrono::steady_clock::now();
    HKEY k = 0;
    DWORD disposition = 0;
    EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, kPath, 0, KEY_READ, &k), ERROR_SUCCESS);
    RegCloseKey(k);
    EXPECT_EQ(createKey(kPath, &k, &disposition), ERROR_SUCCESS);
    EXPECT_EQ(disposition, DWORD(REG_OPENED_EXISTING_KEY));
    RegCloseKey(k);
    LONG rc = 0;
    EXPECT_EQ(readDword("Width", &rc), 640u);
    const auto took = std::chrono::steady_clock::now() - began;
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    // Far below the registry's 30-second wait for a writer: no wait was made.
    EXPECT_LT(took, std::chrono::seconds(20));
}

}  // namespace
