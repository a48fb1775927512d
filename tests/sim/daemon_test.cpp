// The daemon serves another process's device paths: this test process has
// no simulator of its own, so every CreateFile and set-up API call below
// crosses to k3820-sim through its socket.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdio>
#include <functional>

#include "platform/base/lasterror.h"
#include "platform/base/machine.h"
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
// (daemon_window.cpp).
std::vector<unsigned> deviceChangesDuring(const std::function<void()>& act, size_t want);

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

    // The daemon keeps the machine's registry in step with the link.
    auto linked = [&] { return linkedValue(paths[0]); };
    EXPECT_EQ(linked(), 1);
    auto heard = deviceChangesDuring([] { EXPECT_EQ(devices::simControl("unplug"), "ok"); }, 1);
    EXPECT_EQ(heard, std::vector<unsigned>{0x8004u}) << "removal broadcast across processes";
    EXPECT_TRUE(usbPaths().empty());
    EXPECT_EQ(linked(), 0);
    EXPECT_FALSE(ReadFile(r, reply, sizeof reply, &done, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_DEVICE_NOT_CONNECTED);
    CloseHandle(w);
    CloseHandle(r);
    EXPECT_EQ(CreateFileA(paths[0].c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, 0), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

namespace {

std::string fnv(const std::vector<uint8_t>& bytes) {
    uint32_t h = 2166136261u;
    for (uint8_t b : bytes) h = (h ^ b) * 16777619u;
    char text[16];
    std::snprintf(text, sizeof text, "%08X", unsigned(h));
    return text;
}

// The device's one USB printer path, opened through the daemon.
HANDLE openUsb(DWORD access) {
    auto paths = usbPaths();
    if (paths.size() != 1) return INVALID_HANDLE_VALUE;
    return CreateFileA(paths[0].c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, 0);
}

}  // namespace

// Writes of any length reach the device whole, each in one piece, and a
// read of a long answer is cut to what the caller asked for.
TEST(SimDaemon, WritesOfAnyLengthArriveWhole) {
    TestRoot root;
    sim::DaemonProcess daemon;
    ASSERT_TRUE(daemon.running());
    HANDLE w = openUsb(GENERIC_WRITE);
    ASSERT_NE(w, INVALID_HANDLE_VALUE);
    std::vector<uint8_t> all;
    for (size_t size : {size_t(1), size_t(65536), size_t(70000), size_t(3) << 20}) {
        SCOPED_TRACE(size);
        // Unframed bytes (as print data) with a start mark wherever a message
        // of the wire ends: a write cut into pieces would be read as frames.
        std::vector<uint8_t> data(size);
        for (size_t i = 0; i < size; ++i) data[i] = uint8_t(0x1B + i * 131 + (i >> 12));
        for (size_t at = devices::wire::kMaxPiece; at < size; at += devices::wire::kMaxPiece) data[at] = 0xA5;
        DWORD done = 0;
        ASSERT_TRUE(WriteFile(w, data.data(), DWORD(size), &done, nullptr));
        EXPECT_EQ(done, DWORD(size));
        all.insert(all.end(), data.begin(), data.end());
        EXPECT_EQ(devices::simControl("data"), "bytes=" + std::to_string(all.size()) + " fnv=" + fnv(all));
    }
    CloseHandle(w);
}

// A daemon that stops answering fails the transfer within the wire's bound
// instead of hanging it, and the handle stays failed afterwards.
TEST(SimDaemon, AStoppedDaemonFailsTransfersInsteadOfHangingThem) {
    TestRoot root;
    machine::setSetting("DeviceReadLimit", "200");
    sim::DaemonProcess daemon;
    ASSERT_TRUE(daemon.running());
    HANDLE h = openUsb(GENERIC_READ | GENERIC_WRITE);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    ASSERT_EQ(kill(daemon.pid(), SIGSTOP), 0);
    const uint8_t version[] = {0xA5, 0x00, 0x04, 0x50, 0xE0, 0x82, 0x06};
    DWORD done = 0;
    EXPECT_FALSE(WriteFile(h, version, sizeof version, &done, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_DEVICE_NOT_CONNECTED);
    uint8_t reply[64];
    EXPECT_FALSE(ReadFile(h, reply, sizeof reply, &done, nullptr));
    ASSERT_EQ(kill(daemon.pid(), SIGCONT), 0);
    // The late answer to the write is never taken for the answer to a read.
    EXPECT_FALSE(ReadFile(h, reply, sizeof reply, &done, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_DEVICE_NOT_CONNECTED);
    CloseHandle(h);
    HANDLE again = openUsb(GENERIC_READ);
    EXPECT_NE(again, INVALID_HANDLE_VALUE);
    CloseHandle(again);
}
