// The simulator's link as the installation services leave it in the
// registry: what the port-discovery code reads back.
#include <gtest/gtest.h>

#include "platform/base/clock.h"
#include "platform/devices/paths.h"
#include "platform/registry/registry.h"
#include "sim/inprocess.h"
#include "tests/support/testroot.h"

namespace {

// DWORD value of a key under HKEY_LOCAL_MACHINE; -1 when missing.
long long readDword(const std::string& key, const char* name) {
    HKEY k = 0;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ, &k) != ERROR_SUCCESS) return -1;
    DWORD type = 0, v = 0, size = sizeof v;
    LONG rc = RegQueryValueExA(k, name, nullptr, &type, reinterpret_cast<BYTE*>(&v), &size);
    RegCloseKey(k);
    return rc == ERROR_SUCCESS && type == REG_DWORD ? (long long)v : -1;
}

std::string linkedKey(const std::string& interfacePath) {
    // The road of the port-status code: path characters turned into the key name.
    return std::string("System\\CurrentControlSet\\Control\\DeviceClasses\\{a5dcbf10-6530-11d2-901f-00c04fb951ed}\\") +
           devices::interfaceKeyName(interfacePath) + "\\#\\Control";
}

std::vector<std::string> subkeys(const std::string& key) {
    std::vector<std::string> out;
    HKEY k = 0;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ, &k) != ERROR_SUCCESS) return out;
    char name[256];
    for (DWORD i = 0;; ++i) {
        DWORD len = sizeof name;
        if (RegEnumKeyExA(k, i, name, &len, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        out.push_back(name);
    }
    RegCloseKey(k);
    return out;
}

}  // namespace

TEST(LinkRegistry, LinkedAndDeviceReferenceFollowPlugUnplugAndHubMoves) {
    TestRoot root;
    ScopedVirtualClock clock;
    sim::K3820Sim device;
    sim::InProcessDevice attach(device);
    const std::string first = device.interfacePath(sim::Link::Usb);
    const std::string usbprint = "System\\CurrentControlSet\\Enum\\USBPRINT";
    EXPECT_EQ(readDword(linkedKey(first), "Linked"), 1);

    device.unplug();
    EXPECT_EQ(readDword(linkedKey(first), "Linked"), 0);
    device.plug();
    EXPECT_EQ(readDword(linkedKey(first), "Linked"), 1);

    device.moveToHubPort(2);
    const std::string second = device.interfacePath(sim::Link::Usb);
    EXPECT_EQ(readDword(linkedKey(first), "Linked"), 0);
    EXPECT_EQ(readDword(linkedKey(second), "Linked"), 1);

    // The printer instance: one device key containing "Torvane_K3820", its
    // instances in order of first use, only the current one referenced.
    auto devicesKeys = subkeys(usbprint);
    ASSERT_EQ(devicesKeys.size(), 1u);
    EXPECT_NE(devicesKeys[0].find("Torvane_K3820"), std::string::npos);
    auto instances = subkeys(usbprint + "\\" + devicesKeys[0]);
    ASSERT_EQ(instances.size(), 2u);
    EXPECT_EQ(instances[0].back(), '1');
    EXPECT_EQ(instances[1].back(), '2');
    std::string base = usbprint + "\\" + devicesKeys[0] + "\\";
    EXPECT_EQ(readDword(base + instances[0] + "\\Control", "DeviceReference"), 0);
    EXPECT_GT(readDword(base + instances[1] + "\\Control", "DeviceReference"), 0);
}
