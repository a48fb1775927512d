// The per-printer settings key shared with the status window: paths, the
// one-byte reads, and ink additions from two processes at once.
#include <sys/wait.h>
#include <unistd.h>

#include "driverui/printerkey/printerkey.h"
#include "platform/registry/registry.h"
#include "tests/driverui/fixture.h"

namespace {

// Uses the plain driver fixture; no printer is added.
class PrinterKeyTest : public DriverUiTest {};

TEST_F(PrinterKeyTest, PathsAndDefaults) {
    // Both paths are relative, with no hive prefix. A printer key is the main key, a backslash and
    // the key name.
    EXPECT_EQ(printerkey::mainKeyPath(), "Software\\Quorvel\\KT38SW32.EXE");
    EXPECT_EQ(printerkey::printerKeyPath("OFN11"), "Software\\Quorvel\\KT38SW32.EXE\\OFN11");
    EXPECT_EQ(printerkey::kDefaultOptions, 0x2A);
}

TEST_F(PrinterKeyTest, ByteReadsTakeTheFirstByte) {
    HKEY key = 0;
    // On success the key is left open in `key`, and the caller must close it.
    ASSERT_EQ(printerkey::createPrinterKey("OFN1", &key), ERROR_SUCCESS);
    const BYTE two[2] = {0x70, 0x01};
    RegSetValueExA(key, "CartRight", 0, REG_BINARY, two, 2);
    // CartLeft is written with zero length, to test a value that exists but holds no byte.
    RegSetValueExA(key, "CartLeft", 0, REG_BINARY, two, 0);
    BYTE v = 0xEE;
    // Only the first of the two stored bytes is returned.
    EXPECT_TRUE(printerkey::readByte(key, "CartRight", &v));
    EXPECT_EQ(v, 0x70);
    v = 0xEE;
    // A zero-length value fails like a missing one.
    EXPECT_FALSE(printerkey::readByte(key, "CartLeft", &v));
    EXPECT_FALSE(printerkey::readByte(key, "AlignA", &v));
    // Both failed reads leave the output byte untouched.
    EXPECT_EQ(v, 0xEE);
    // A missing DWORD reads as 0 rather than as an error.
    EXPECT_EQ(printerkey::readDword(key, "BlackCur"), 0u);
    RegCloseKey(key);
}

TEST_F(PrinterKeyTest, AdditionsNeedTheKey) {
    // Adding does not create the key, so it fails before createPrinterKey.
    EXPECT_NE(printerkey::addToValues("OFN1", {{"BlackCur", 5}}), ERROR_SUCCESS);
    HKEY key = 0;
    ASSERT_EQ(printerkey::createPrinterKey("OFN1", &key), ERROR_SUCCESS);
    // One call can add to several values, creating those that are missing.
    EXPECT_EQ(printerkey::addToValues("OFN1", {{"BlackCur", 5}, {"LIFE_PAGES", 2}}), ERROR_SUCCESS);
    // Additions accumulate: 5 + 7 = 12.
    EXPECT_EQ(printerkey::addToValues("OFN1", {{"BlackCur", 7}}), ERROR_SUCCESS);
    EXPECT_EQ(printerkey::readDword(key, "BlackCur"), 12u);
    EXPECT_EQ(printerkey::readDword(key, "LIFE_PAGES"), 2u);
    RegCloseKey(key);
}

TEST_F(PrinterKeyTest, TwoProcessesAddingLoseNothing) {
    HKEY key = 0;
    ASSERT_EQ(printerkey::createPrinterKey("OFN1", &key), ERROR_SUCCESS);
    RegCloseKey(key);
    constexpr int kEach = 60;
    // The parent drops its registry connection before forking, and each child drops the one it
    // inherited, so every process opens its own.
    registry::closeConnection();
    pid_t children[2];
    for (pid_t& child : children) {
        child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            registry::closeConnection();
            int failures = 0;
            for (int i = 0; i < kEach; ++i)
                if (printerkey::addToValues("OFN1", {{"CyanCur", 1}, {"LIFE_PAGES", 2}}) != ERROR_SUCCESS) ++failures;
            // _exit leaves the child without running the test framework's teardown or exit
            // handlers, which belong to the parent.
            _exit(failures == 0 ? 0 : 1);
        }
    }
    for (pid_t child : children) {
        int status = 0;
        waitpid(child, &status, 0);
        // A child passes only if it exited normally and every one of its additions succeeded.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    ASSERT_EQ(printerkey::openPrinterKey("OFN1", KEY_READ, &key), ERROR_SUCCESS);
    EXPECT_EQ(printerkey::readDword(key, "CyanCur"), DWORD(2 * kEach));
    EXPECT_EQ(printerkey::readDword(key, "LIFE_PAGES"), DWORD(4 * kEach));
    RegCloseKey(key);
}

}  // namespace
