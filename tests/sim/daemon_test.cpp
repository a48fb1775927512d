// The daemon serves another process's device paths: this test process has
// no simulator of its own, so every CreateFile and set-up API call below
// crosses to k3820-sim through its socket.
#include <gtest/gtest.h>

#include <functional>

#include "platform/base/lasterror.h"
#include "platform/devices/deviceio.h"
#include "platform/devices/setupapi.h"
#include "platform/devices/simwire.h"
#include "platform/files/fileapi.h"
#include "sim/control.h"
#include "sim/daemon_process.h"
#include "tests/support/testroot.h"

// "Linked" of a USB printer interface in the machine's registry, -1 when
// missing (daemon_registry.cpp).
long linkedValue(const std::string& interfacePath);
// Device-change events a window of this process hears while `act` runs
// (daemon_window.cpp); windowsBuilt() says whether windows exist here.
std::vector<unsigned> deviceChangesDuring(const std::function<void()>& act, size_t want);
bool windowsBuilt();

namespace {

std::vector<std::string> usbPaths() {
    std::vector<std::string> out;
    HDEVINFO set = SetupDiGetClassDevsA(&GUID_DEVINTERFACE_USBPRINT, nullptr, 0, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
    for (DWORD i = 0;; ++i) {
        SP_DEVINFO_DATA info{sizeof(SP_DEVINFO_DATA), {}, 0, 0};
        if (!SetupDiEnumDeviceInfo(set, i, &info)) break;
        SP_DEVICE_INTERFACE_DATA data{sizeof(SP_DEVICE_INTERFACE_DATA), {}, 0, 0};
        if (!SetupDiEnumDeviceInterfaces(set, &info, &GUID_DEVINTERFACE_USBPRINT, 0, &data)) continue;
        DWORD need = 0;
        SetupDiGetDeviceInterfaceDetailA(set, &data, nullptr, 0, &need, nullptr);
        std::vector<uint64_t> block((need + 7) / 8, 0);
        auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_A*>(block.data());
        detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A);
        if (SetupDiGetDeviceInterfaceDetailA(set, &data, detail, need, nullptr, nullptr))
            out.push_back(reinterpret_cast<const char*>(block.data()) + 4);
    }
    SetupDiDestroyDeviceInfoList(set);
    return out;
}

}  // namespace

TEST(SimDaemon, ClientProcessExchangesPacketsThroughDevicePaths) {
    TestRoot root;
    sim::DaemonProcess daemon;
    ASSERT_TRUE(daemon.running());
    auto paths = usbPaths();
    ASSERT_EQ(paths.size(), 1u);

    HANDLE w = CreateFileA(paths[0].c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, 0, 0);
    HANDLE r = CreateFileA(paths[0].c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, 0, 0);
    ASSERT_NE(w, INVALID_HANDLE_VALUE);
    ASSERT_NE(r, INVALID_HANDLE_VALUE);

    uint8_t id[256] = {};
    DWORD got = 0;
    ASSERT_TRUE(DeviceIoControl(r, IOCTL_USBPRINT_GET_1284_ID, nullptr, 0, id, sizeof id, &got, nullptr));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(id) + 2, got - 2),
              "MFG:Torvane;MDL:K3820;CLS:PRINTER;DES:Torvane K3820;");

    const uint8_t version[] = {0xA5, 0x00, 0x04, 0x50, 0xE0, 0x82, 0x06};
    DWORD done = 0;
    ASSERT_TRUE(WriteFile(w, version, sizeof version, &done, nullptr));
    EXPECT_EQ(done, 7u);
    uint8_t reply[4096];
    ASSERT_TRUE(ReadFile(r, reply, sizeof reply, &done, nullptr));
    EXPECT_EQ(sim::toHex(sim::Bytes(reply, reply + done)), "A5 00 07 51 E0 82 06 31 30 35");

    EXPECT_EQ(devices::simControl("alert 1 2 0"), "ok");
    ASSERT_TRUE(ReadFile(r, reply, sizeof reply, &done, nullptr));
    EXPECT_EQ(sim::toHex(sim::Bytes(reply, reply + done)), "A5 00 08 42 00 73 FF 08 01 02 00");
    EXPECT_EQ(devices::simControl("writes"), "A5 00 04 50 E0 82 06\n");

#ifdef K3820_SIM_HAVE_REGISTRY
    // The daemon keeps the machine's registry in step with the link.
    auto linked = [&] { return linkedValue(paths[0]); };
    EXPECT_EQ(linked(), 1);
#endif
    auto heard = deviceChangesDuring([] { EXPECT_EQ(devices::simControl("unplug"), "ok"); }, 1);
    if (windowsBuilt()) {
        EXPECT_EQ(heard, std::vector<unsigned>{0x8004u}) << "removal broadcast across processes";
    }
    EXPECT_TRUE(usbPaths().empty());
#ifdef K3820_SIM_HAVE_REGISTRY
    EXPECT_EQ(linked(), 0);
#endif
    EXPECT_FALSE(ReadFile(r, reply, sizeof reply, &done, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_DEVICE_NOT_CONNECTED);
    CloseHandle(w);
    CloseHandle(r);
    EXPECT_EQ(CreateFileA(paths[0].c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, 0), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}
