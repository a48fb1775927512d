// The device-node remover on a machine's device tree.
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/base/clock.h"
#include "platform/base/machine.h"
#include "platform/registry/registry.h"
#include "setup/devprune/devprune.h"
#include <fstream>
#include <iterator>
#include "tests/support/testroot.h"

namespace {

// Both prefixes end in a backslash, so the instance paths below are appended to them with no
// separator of their own.
constexpr const char* kEnum = "SYSTEM\\CurrentControlSet\\Enum\\";
constexpr const char* kClasses = "SYSTEM\\CurrentControlSet\\Control\\DeviceClasses\\";

// With a name given, the value is written as REG_SZ and its size counts the terminating zero, so
// "Torvane K3820" (13 characters) is stored as 14 bytes.
void makeKey(const std::string& path, const char* name = nullptr, const std::string& value = "") {
    HKEY k = 0;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr), 0);
    if (name)
        RegSetValueExA(k, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()), DWORD(value.size() + 1));
    RegCloseKey(k);
}

// Any failure to open for reading counts as absent, not only a missing key.
bool exists(const std::string& path) {
    HKEY k = 0;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &k) != ERROR_SUCCESS) return false;
    RegCloseKey(k);
    return true;
}

class Devprune : public ::testing::Test {
protected:
    void SetUp() override {
        // A tree of three devices: a hub, two USB printer instances (the first
        // with its interface), none of them attached.
        makeKey(std::string(kEnum) + "USB\\ROOT_HUB\\4&1b3d");
        makeKey(std::string(kEnum) + "USBPRINT\\Torvane_K3820D4E7\\5&aa&0&USB002", "DeviceDesc", "Torvane K3820");
        makeKey(std::string(kEnum) + "USBPRINT\\Torvane_K3820D4E7\\6&bb&0&USB003", "DeviceDesc", "Torvane K3820");
        // Only the first instance gets an interface entry, and its DeviceInstance value names that
        // instance's full id, which is why the first test expects the entry to vanish with that
        // device.
        makeKey(std::string(kClasses) + "{28d78fad-5a12-11d1-ae5b-0000f803a8c2}\\##?#USBPRINT#Torvane_K3820D4E7#5&aa",
                "DeviceInstance", "USBPRINT\\Torvane_K3820D4E7\\5&aa&0&USB002");
        debugFile_ = (root_.path() / "debug.txt").string();
        // The remover's debug log goes into the test root, so each test reads only its own output
        // through debugText.
        setenv("K3820_DEBUG", debugFile_.c_str(), 1);
    }
    void TearDown() override {
        // Unset so that no later test writes its log into a root that has already been removed.
        unsetenv("K3820_DEBUG");
        registry::closeConnection();
    }
    std::string debugText() {
        std::ifstream in(debugFile_);
        // A missing log file reads as an empty string.
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    TestRoot root_;
    ScopedVirtualClock clock_;
    std::string debugFile_;
};

}  // namespace

TEST_F(Devprune, TheFirstMatchingNodeGoesWhateverTheCase) {
    DWORD before = GetTickCount();
    // The prefix is in lower case and still matches the mixed-case ids, and only the first
    // matching instance is removed.
    EXPECT_EQ(devprune::removeDeviceNode("usbprint\\torvane_k3820"), devprune::kRemoved);
    EXPECT_FALSE(exists(std::string(kEnum) + "USBPRINT\\Torvane_K3820D4E7\\5&aa&0&USB002"));
    EXPECT_TRUE(exists(std::string(kEnum) + "USBPRINT\\Torvane_K3820D4E7\\6&bb&0&USB003"));
    EXPECT_TRUE(exists(std::string(kEnum) + "USB\\ROOT_HUB\\4&1b3d"));
    // Its interface went with it.
    EXPECT_FALSE(exists(std::string(kClasses) + "{28d78fad-5a12-11d1-ae5b-0000f803a8c2}\\##?#USBPRINT#Torvane_K3820D4E7#5&aa"));
    // The removal must take at least 5000 ticks on the scoped clock.
    EXPECT_GE(GetTickCount() - before, 5000u);
    std::string d = debugText();
    EXPECT_NE(d.find("Devprune Starting: CmdLine = [usbprint\\torvane_k3820]\n"), std::string::npos);
    // The hub, which does not match, is still logged, so the log shows every node that was looked
    // at.
    EXPECT_NE(d.find("Found 0: DevInst: 1  DevId: [USB\\ROOT_HUB\\4&1b3d]\n"), std::string::npos) << d;
    EXPECT_NE(d.find("DevId: [USBPRINT\\Torvane_K3820D4E7\\5&aa&0&USB002]\n*** DEVICE REMOVED! ***\n"),
              std::string::npos);
    // The second one is next.
    EXPECT_EQ(devprune::removeDeviceNode("USBPRINT\\TORVANE_K3820D4E7\\6"), devprune::kRemoved);
    EXPECT_FALSE(exists(std::string(kEnum) + "USBPRINT\\Torvane_K3820D4E7\\6&bb&0&USB003"));
}

TEST_F(Devprune, ShortPrefixesNoMatchAndRefusedRemovals) {
    // A prefix this short is refused before any node is listed.
    EXPECT_EQ(devprune::removeDeviceNode("USBPRINT\\"), devprune::kTooShort);  // 9 characters
    EXPECT_EQ(debugText().find("Found"), std::string::npos);                   // nothing was looked at
    EXPECT_EQ(devprune::removeDeviceNode("USBPRINT\\Other_Printer"), devprune::kNotRemoved);
    machine::setSetting("User", "Bob");
    // As Bob the matching node is found but not removed, and the result is the same kNotRemoved as
    // no match at all.
    EXPECT_EQ(devprune::removeDeviceNode("USBPRINT\\Torvane"), devprune::kNotRemoved);
    machine::setSetting("User", "Administrator");
    EXPECT_TRUE(exists(std::string(kEnum) + "USBPRINT\\Torvane_K3820D4E7\\5&aa&0&USB002"));
}
