// Device paths through the file API, driven against the simulated K3820
// running in this process, on the virtual machine clock.
#include <gtest/gtest.h>

#include <cstring>
#include <thread>

#include "platform/base/clock.h"
#include "platform/base/faults.h"
#include "platform/base/lasterror.h"
#include "platform/base/machine.h"
#include "platform/devices/deviceio.h"
#include "platform/devices/paths.h"
#include "platform/devices/setupapi.h"
#include "platform/files/fileapi.h"
#include "sim/control.h"
#include "sim/inprocess.h"
#include "tests/support/testroot.h"

using sim::Bytes;

namespace {

const Bytes kVersionQuery{0xA5, 0x00, 0x04, 0x50, 0xE0, 0x82, 0x06};
const Bytes kLoopback{0xA5, 0x00, 0x04, 0x50, 0x03, 0x04, 0x00};

// Members are built in declaration order, so the test root and the virtual clock exist before the
// simulated device is attached, and the attachment is destroyed before the device it refers to.
class DevicesTest : public ::testing::Test {
protected:
    // OPEN_EXISTING means a path with no device behind it fails with INVALID_HANDLE_VALUE instead
    // of creating anything, and the shared read and write flags let a test hold several handles on
    // one path.
    HANDLE open(const std::string& path, DWORD access) {
        return CreateFileA(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, 0);
    }
    // The byte count goes out only when the caller passes a place for it; the return value is
    // WriteFile's result.
    bool write(HANDLE h, const Bytes& b, DWORD* done = nullptr) {
        DWORD n = 0;
        BOOL ok = WriteFile(h, b.data(), DWORD(b.size()), &n, nullptr);
        if (done) *done = n;
        return ok;
    }
    // One ReadFile; nullopt when it fails.
    std::optional<Bytes> read(HANDLE h, DWORD max = 4096) {
        // The buffer is sized to max and then shrunk to the count read, so a successful
        // zero-length transfer comes back as an empty vector, which tests tell apart from the
        // nullopt of a failed read.
        Bytes b(max);
        DWORD n = 0;
        if (!ReadFile(h, b.data(), max, &n, nullptr)) return std::nullopt;
        b.resize(n);
        return b;
    }
    // Tests subtract two readings and compare the difference with exact milliseconds, which holds
    // because waits advance the clock by exactly their length.
    DWORD now() { return GetTickCount(); }

    TestRoot root;
    ScopedVirtualClock clock{10000};
    sim::K3820Sim device;
    sim::InProcessDevice attach{device};
};

// Enumerates an interface class the way callers do: size first, then data.
std::vector<std::string> enumerate(const GUID& guid) {
    std::vector<std::string> out;
    // DIGCF_PRESENT keeps only attached devices, so an unplugged device drops out of the list.
    HDEVINFO set = SetupDiGetClassDevsA(&guid, nullptr, 0, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
    EXPECT_NE(set, INVALID_HANDLE_VALUE);
    // The loop ends on the first failed SetupDiEnumDeviceInfo; any error other than
    // ERROR_NO_MORE_ITEMS is flagged but still ends it.
    for (DWORD i = 0;; ++i) {
        SP_DEVINFO_DATA info{sizeof(SP_DEVINFO_DATA), {}, 0, 0};
        if (!SetupDiEnumDeviceInfo(set, i, &info)) {
            EXPECT_EQ(GetLastError(), ERROR_NO_MORE_ITEMS);
            break;
        }
        SP_DEVICE_INTERFACE_DATA data{sizeof(SP_DEVICE_INTERFACE_DATA), {}, 0, 0};
        EXPECT_TRUE(SetupDiEnumDeviceInterfaces(set, &info, &guid, 0, &data));
        // Each device must expose exactly one interface of the class, so asking for index 1 has to
        // fail.
        EXPECT_FALSE(SetupDiEnumDeviceInterfaces(set, &info, &guid, 1, &data));
        DWORD need = 0;
        // With no buffer the call only reports the size it needs, through need.
        EXPECT_FALSE(SetupDiGetDeviceInterfaceDetailA(set, &data, nullptr, 0, &need, nullptr));
        EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
        // Whole 8-byte words give an aligned buffer of at least need bytes: a need of 87 rounds up
        // to 11 words, 88 bytes.
        std::vector<uint64_t> block((need + 7) / 8, 0);
        auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_A*>(block.data());
        detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A);
        // One byte short must be refused, which proves need is the exact size and not a loose
        // upper bound.
        EXPECT_FALSE(SetupDiGetDeviceInterfaceDetailA(set, &data, detail, need - 1, nullptr, nullptr));
        EXPECT_TRUE(SetupDiGetDeviceInterfaceDetailA(set, &data, detail, need, nullptr, nullptr));
        // In the ANSI detail structure the path follows the 4-byte cbSize field.
        const char* path = reinterpret_cast<const char*>(block.data()) + 4;
        // need is those 4 bytes, the path and its terminating zero: a path of 80 characters gives
        // 85.
        EXPECT_EQ(std::strlen(path) + 5, need);
        out.push_back(path);
    }
    EXPECT_TRUE(SetupDiDestroyDeviceInfoList(set));
    // After the list is destroyed its handle is no longer valid, so a second destroy must fail.
    EXPECT_FALSE(SetupDiDestroyDeviceInfoList(set));
    return out;
}

}  // namespace

TEST_F(DevicesTest, UsbPrinterClassEnumeratesOpensAndAnswersTheDeviceId) {
    auto paths = enumerate(GUID_DEVINTERFACE_USBPRINT);
    ASSERT_EQ(paths.size(), 1u);
    EXPECT_EQ(paths[0], "\\\\?\\usb#vid_0f3e&pid_3820#5&1c2d3e4f&0&1#{a5dcbf10-6530-11d2-901f-00c04fb951ed}");
    EXPECT_EQ(devices::interfaceKeyName(paths[0]),
              "##?#USB#Vid_0f3e&Pid_3820#5&1c2d3e4f&0&1#{a5dcbf10-6530-11d2-901f-00c04fb951ed}");
    EXPECT_TRUE(enumerate(GUID_MAKER_USB_INTERFACE).empty()) << "Windows 2000 machine: no maker driver";

    HANDLE h = open(paths[0], GENERIC_READ | GENERIC_WRITE);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    uint8_t in[256] = {}, out[256] = {};
    DWORD got = 0;
    // The first two bytes hold the total length, high byte first, counting themselves: the
    // 52-character ID gives 54.
    ASSERT_TRUE(DeviceIoControl(h, IOCTL_USBPRINT_GET_1284_ID, in, 256, out, 256, &got, nullptr));
    std::string id = "MFG:Torvane;MDL:K3820;CLS:PRINTER;DES:Torvane K3820;";
    EXPECT_EQ(got, id.size() + 2);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[1], id.size() + 2);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out) + 2, id.size()), id);
    // A short buffer gets the cut ID; no buffer is refused.
    ASSERT_TRUE(DeviceIoControl(h, IOCTL_USBPRINT_GET_1284_ID, nullptr, 0, out, 6, &got, nullptr));
    EXPECT_EQ(got, 6u);
    EXPECT_FALSE(DeviceIoControl(h, IOCTL_USBPRINT_GET_1284_ID, nullptr, 0, out, 1, &got, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    // The USB printer handle rejects the serial time-out request that the ECP port accepts further
    // down.
    EXPECT_FALSE(DeviceIoControl(h, IOCTL_SERIAL_SET_TIMEOUTS, in, 20, nullptr, 0, &got, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_FUNCTION);

    ASSERT_TRUE(write(h, kVersionQuery));
    EXPECT_EQ(read(h), (Bytes{0xA5, 0x00, 0x07, 0x51, 0xE0, 0x82, 0x06, '1', '0', '5'}));
    // The simulator records each write as it arrived, so one write must show as exactly one entry.
    EXPECT_EQ(device.writes(), std::vector<Bytes>{kVersionQuery});
    CloseHandle(h);
}

TEST_F(DevicesTest, UsbReadsBlockUntilDataOrTheDriverLimitOnTheMachineClock) {
    std::string path = device.interfacePath(sim::Link::Usb);
    HANDLE h = open(path, GENERIC_READ);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    // The setting is read as a decimal count of milliseconds.
    machine::setSetting("DeviceReadLimit", "2500");
    DWORD start = now();
    EXPECT_FALSE(read(h));
    EXPECT_EQ(GetLastError(), ERROR_SEM_TIMEOUT);
    // A read that gets no data fails after exactly the limit on the virtual clock, here 2500.
    EXPECT_EQ(now() - start, 2500u);
    // A changed setting reaches a handle that is open already.
    machine::setSetting("DeviceReadLimit", "700");
    start = now();
    EXPECT_FALSE(read(h));
    EXPECT_EQ(now() - start, 700u);
    // A read-only handle cannot write.
    EXPECT_FALSE(write(h, kVersionQuery));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    // Exactly 64 bytes are followed by a zero-length transfer.
    device.pushUnsolicited(Bytes(64, 0x33));
    EXPECT_EQ(read(h)->size(), 64u);
    // The empty transfer counts as a successful read, unlike the timed-out reads above.
    auto zlp = read(h, 10);
    ASSERT_TRUE(zlp);
    EXPECT_TRUE(zlp->empty());
    CloseHandle(h);
}

TEST_F(DevicesTest, UnplugAndHubMoveFailOldHandlesAndChangeTheList) {
    std::string path = device.interfacePath(sim::Link::Usb);
    HANDLE h = open(path, GENERIC_READ | GENERIC_WRITE);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    device.unplug();
    EXPECT_TRUE(enumerate(GUID_DEVINTERFACE_USBPRINT).empty());
    EXPECT_FALSE(read(h));
    EXPECT_EQ(GetLastError(), ERROR_DEVICE_NOT_CONNECTED);
    EXPECT_FALSE(write(h, kVersionQuery));
    EXPECT_EQ(GetLastError(), ERROR_DEVICE_NOT_CONNECTED);
    uint8_t out[256];
    DWORD got = 0;
    EXPECT_FALSE(DeviceIoControl(h, IOCTL_USBPRINT_GET_1284_ID, nullptr, 0, out, 256, &got, nullptr));
    // New opens fail with ERROR_FILE_NOT_FOUND, while the old handle reports
    // ERROR_DEVICE_NOT_CONNECTED.
    EXPECT_EQ(open(path, GENERIC_READ), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    device.plug();
    // Plugging back in keeps the interface path unchanged, so the old handle works again.
    EXPECT_TRUE(write(h, kVersionQuery)) << "the same interface is back";
    // Another hub port gives a new interface path, so the old handle stays failed for good.
    device.moveToHubPort(2);
    EXPECT_FALSE(write(h, kVersionQuery));
    auto paths = enumerate(GUID_DEVINTERFACE_USBPRINT);
    ASSERT_EQ(paths.size(), 1u);
    EXPECT_NE(paths[0], path);
    // Each change is announced: removal, arrival, then the move as removal of
    // the old interface and arrival of the new one.
    auto notices = attach.publisher().notices();
    // Unplug and plug give one notice each and the move gives two, four in all.
    ASSERT_EQ(notices.size(), 4u);
    EXPECT_EQ(notices[0].event, 0x8004u);
    EXPECT_EQ(notices[0].path, path);
    EXPECT_EQ(notices[1].event, 0x8000u);
    EXPECT_EQ(notices[2].event, 0x8004u);
    EXPECT_EQ(notices[2].path, path);
    EXPECT_EQ(notices[3].event, 0x8000u);
    EXPECT_EQ(notices[3].path, paths[0]);
    HANDLE moved = open(paths[0], GENERIC_READ | GENERIC_WRITE);
    ASSERT_NE(moved, INVALID_HANDLE_VALUE);
    ASSERT_TRUE(write(moved, kLoopback));
    EXPECT_EQ(read(moved)->size(), 7u);
    CloseHandle(moved);
    CloseHandle(h);
}

TEST_F(DevicesTest, EcpPortTakesItsSettingsAndSerialTimeOuts) {
    HANDLE h = open("\\\\.\\MeskEcp1", GENERIC_READ | GENERIC_WRITE);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    // Only port 1 exists while the parallel link is attached.
    EXPECT_EQ(open("\\\\.\\MeskEcp2", GENERIC_READ), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    BYTE zero = 0, seven = 7;
    DWORD got = 0;
    // Each ECP setting takes a single input byte and returns no output.
    EXPECT_TRUE(DeviceIoControl(h, IOCTL_ECP_SETTING_A, &zero, 1, nullptr, 0, &got, nullptr));
    EXPECT_TRUE(DeviceIoControl(h, IOCTL_ECP_SETTING_B, &seven, 1, nullptr, 0, &got, nullptr));
    COMMTIMEOUTS t{};
    ASSERT_TRUE(GetCommTimeouts(h, &t));
    t.ReadIntervalTimeout = 50;
    t.ReadTotalTimeoutMultiplier = 1;
    t.ReadTotalTimeoutConstant = 1;
    ASSERT_TRUE(SetCommTimeouts(h, &t));
    // The ECP request overrides them: {1, 0, 50, 0, 1000}, little-endian words.
    uint8_t words[20] = {1, 0, 0, 0, 0, 0, 0, 0, 50, 0, 0, 0, 0, 0, 0, 0, 0xE8, 0x03, 0, 0};
    ASSERT_TRUE(DeviceIoControl(h, IOCTL_SERIAL_SET_TIMEOUTS, words, 20, nullptr, 0, &got, nullptr));
    ASSERT_TRUE(GetCommTimeouts(h, &t));
    // The five words fill the COMMTIMEOUTS fields in declaration order, so word 2 (50) becomes
    // ReadTotalTimeoutConstant and word 4 (0x03E8, 1000) becomes WriteTotalTimeoutConstant.
    EXPECT_EQ(t.ReadTotalTimeoutConstant, 50u);
    EXPECT_EQ(t.WriteTotalTimeoutConstant, 1000u);

    // The loopback answers at once; a silent device reads 0 bytes after 50 ms.
    ASSERT_TRUE(write(h, kLoopback));
    EXPECT_EQ(read(h), (Bytes{0xA5, 0x00, 0x04, 0x51, 0x03, 0x04, 0x00}));
    DWORD start = now();
    auto empty = read(h);
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->empty());
    // Unlike the USB path, the ECP read succeeds with zero bytes when its time-out runs out.
    EXPECT_EQ(now() - start, 50u);
    // An unplugged device takes nothing: TRUE, 0 written, after the write constant.
    device.unplug();
    // done starts at 99 so that a write which never set the count would be caught.
    DWORD done = 99;
    start = now();
    EXPECT_TRUE(write(h, kLoopback, &done));
    EXPECT_EQ(done, 0u);
    EXPECT_EQ(now() - start, 1000u);
    CloseHandle(h);
}

TEST_F(DevicesTest, MakerDriverPipesAndDecimalTimeOuts) {
    // With only the maker link attached, the ECP port below does not exist.
    device.setAttached(sim::Link::Parallel, false);
    device.setAttached(sim::Link::Usb, false);
    device.setAttached(sim::Link::UsbMaker, true);
    auto paths = enumerate(GUID_MAKER_USB_INTERFACE);
    ASSERT_EQ(paths.size(), 1u);
    EXPECT_EQ(open("\\\\.\\MeskEcp1", GENERIC_READ), INVALID_HANDLE_VALUE);
    HANDLE control = open(paths[0], GENERIC_READ | GENERIC_WRITE);
    // The control handle takes requests, pipe 00 only writes and pipe 01 only reads.
    HANDLE pw = open(paths[0] + "\\PIPE00", GENERIC_WRITE);
    HANDLE pr = open(paths[0] + "\\PIPE01", GENERIC_READ);
    ASSERT_NE(control, INVALID_HANDLE_VALUE);
    ASSERT_NE(pw, INVALID_HANDLE_VALUE);
    ASSERT_NE(pr, INVALID_HANDLE_VALUE);
    uint8_t out[256];
    DWORD got = 0;
    ASSERT_TRUE(DeviceIoControl(control, IOCTL_MAKER_GET_DEVICE_ID, nullptr, 0, out, 256, &got, nullptr));
    // This skips the two length bytes and checks only the first 12 characters of the ID.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out) + 2, got - 2).substr(0, 12), "MFG:Torvane;");
    // The time-out travels as a decimal string in a 10-byte buffer; the "x" below is refused with
    // ERROR_INVALID_PARAMETER.
    char ms[10] = "300";
    char echo[10];
    ASSERT_TRUE(DeviceIoControl(control, IOCTL_MAKER_SET_READ_TIMEOUT, ms, 10, echo, 10, &got, nullptr));
    EXPECT_FALSE(DeviceIoControl(control, IOCTL_MAKER_SET_WRITE_TIMEOUT, "x", 1, echo, 10, &got, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    CloseHandle(control);  // the time-out stays with the device

    ASSERT_TRUE(write(pw, kVersionQuery));
    EXPECT_EQ(read(pr)->size(), 10u);
    DWORD start = now();
    EXPECT_FALSE(read(pr));
    EXPECT_EQ(GetLastError(), ERROR_SEM_TIMEOUT);
    // The 300 ms set through the control handle still applies after that handle is closed.
    EXPECT_EQ(now() - start, 300u);
    // A pipe refuses transfers against its direction.
    EXPECT_FALSE(write(pr, kVersionQuery));
    EXPECT_FALSE(read(pw));
    CloseHandle(pw);
    CloseHandle(pr);
}

TEST_F(DevicesTest, PortLockDriverAbsentByDefaultThenRefusesAndGrants) {
    auto tryLock = [&](BYTE* answer) {
        // Even with OPEN_ALWAYS, opening fails with ERROR_FILE_NOT_FOUND while the driver is off,
        // so no file is created under this name.
        HANDLE h = CreateFileA("\\\\.\\SpPortEx1", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS, 0, 0);
        if (h == INVALID_HANDLE_VALUE) return false;
        BYTE in = 1;
        DWORD got = 0;
        // The answer byte is 1 for a grant and 0 for a refusal.
        EXPECT_TRUE(DeviceIoControl(h, IOCTL_PORTLOCK_ACQUIRE, &in, 1, answer, 1, &got, nullptr));
        CloseHandle(h);
        return true;
    };
    BYTE answer = 9;
    EXPECT_FALSE(tryLock(&answer));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);

    devices::setPortLock(true, 2);
    // The fourth request is refused because the lock is still held.
    for (BYTE expected : {0, 0, 1, 0}) {  // two refusals, the grant, then held
        ASSERT_TRUE(tryLock(&answer));
        EXPECT_EQ(answer, expected);
    }
    HANDLE h = CreateFileA("\\\\.\\SpPortEx1", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS, 0, 0);
    BYTE in = 1, out = 0;
    DWORD got = 0;
    // Releasing answers 1, after which the next request is granted at once.
    EXPECT_TRUE(DeviceIoControl(h, IOCTL_PORTLOCK_RELEASE, &in, 1, &out, 1, &got, nullptr));
    EXPECT_EQ(out, 1);
    CloseHandle(h);
    ASSERT_TRUE(tryLock(&answer));
    EXPECT_EQ(answer, 1);
    auto state = devices::portLockState();
    // Only grants are counted as acquisitions, the third request and the one after the release, so
    // the refusals add nothing.
    EXPECT_EQ(state.acquisitions, 2);
    EXPECT_EQ(state.releases, 1);
    EXPECT_TRUE(state.held);
}

TEST_F(DevicesTest, PathParsing) {
    struct Row {
        const char* path;
        bool valid;
        devices::PortKind kind;
        devices::Pipe pipe;
    } rows[] = {
        {"\\\\.\\MeskEcp3", true, devices::PortKind::Parallel, devices::Pipe::Device},
        {"//./meskecp1", true, devices::PortKind::Parallel, devices::Pipe::Device},
        {"\\\\.\\MeskEcp", false, {}, {}},
        {"\\\\.\\LPT2:", true, devices::PortKind::Parallel, devices::Pipe::Device},
        {"\\\\.\\MeskEcp1x", false, {}, {}},
        {"\\\\?\\USB#Vid_1&Pid_2#3#{A5DCBF10-6530-11D2-901F-00C04FB951ED}", true, devices::PortKind::Usb,
         devices::Pipe::Device},
        {"\\\\?\\usb#vid_1&pid_2#3#{a5dcbf10-6530-11d2-901f-00c04fb951ed}\\PIPE00", false, {}, {}},
        {"\\\\?\\usb#vid_1&pid_2#3#{76f4b720-f62f-11d1-9c52-000083612aa1}\\pipe01", true,
         devices::PortKind::UsbMaker, devices::Pipe::Read},
        {"\\\\?\\usb#vid_1&pid_2#3#{00000000-0000-0000-0000-000000000000}", false, {}, {}},
    };
    // The rows show that slashes and letter case are ignored, that LPT names with a colon count as
    // parallel, that a port name needs a number and nothing after it, and that pipe suffixes are
    // accepted only under the maker class GUID.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.path);
        auto p = devices::parseDevicePath(row.path);
        ASSERT_EQ(p.has_value(), row.valid);
        if (!p) continue;
        EXPECT_EQ(p->kind, row.kind);
        EXPECT_EQ(p->pipe, row.pipe);
    }
    GUID g{};
    ASSERT_TRUE(guidFromString("{A5DCBF10-6530-11D2-901F-00C04FB951ED}", &g));
    EXPECT_TRUE(g == GUID_DEVINTERFACE_USBPRINT);
    // guidToString must give exactly the text form of the maker class constant.
    EXPECT_EQ(guidToString(GUID_MAKER_USB_INTERFACE), devices::kMakerUsbClass);
    // A GUID one hex digit short is rejected.
    EXPECT_FALSE(guidFromString("{A5DCBF10-6530-11D2-901F-00C04FB951E}", &g));
}

// The host program's road: a reader thread blocked in ReadFile on the USB
// class path while another thread writes the command. Real threads and the
// real clock; the outcome only (the driver limit is far above any wait).
TEST(DevicesThreads, BlockedReaderGetsTheAnswerToAnotherThreadsWrite) {
    // With no fixture there is no virtual clock, so the reader blocks on the real clock until the
    // write's answer arrives.
    TestRoot root;
    sim::K3820Sim device;
    sim::InProcessDevice attach(device);
    std::string path = device.interfacePath(sim::Link::Usb);
    HANDLE r = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, 0);
    HANDLE w = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, 0);
    ASSERT_NE(r, INVALID_HANDLE_VALUE);
    ASSERT_NE(w, INVALID_HANDLE_VALUE);
    Bytes got;
    std::thread reader([&] {
        uint8_t buf[4096];
        DWORD n = 0;
        // got is filled only on success, so a failed read leaves it empty and the comparison below
        // fails.
        if (ReadFile(r, buf, sizeof buf, &n, nullptr)) got.assign(buf, buf + n);
    });
    DWORD done = 0;
    EXPECT_TRUE(WriteFile(w, kLoopback.data(), 7, &done, nullptr));
    // Joining before the check means got is read only after the reader thread has finished with
    // it.
    reader.join();
    EXPECT_EQ(got, (Bytes{0xA5, 0x00, 0x04, 0x51, 0x03, 0x04, 0x00}));
    CloseHandle(r);
    CloseHandle(w);
}

namespace {

// The device wire failing at each of its points: the open, a write, a read.
// Each answers the platform's code, a failed write reaches no device, and
// the next call runs clean.
TEST_F(DevicesTest, TheDeviceWireFailsEachPointInTurn) {
    const std::string path = enumerate(GUID_DEVINTERFACE_USBPRINT).at(0);
    // faults::reached is a running count, so the test measures the difference across one open,
    // write and read.
    unsigned long before = faults::reached(faults::Device);
    HANDLE h = open(path, GENERIC_READ | GENERIC_WRITE);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    ASSERT_TRUE(write(h, kVersionQuery));
    ASSERT_TRUE(read(h));
    CloseHandle(h);
    EXPECT_EQ(faults::reached(faults::Device) - before, 3u) << "open, write, read";
    for (unsigned n = 1; n <= 3; ++n) {
        SCOPED_TRACE(n);
        const size_t writesBefore = device.writes().size();
        // failAt(n) makes the n-th device fault point fail, so each pass breaks one step in turn:
        // the open, the write, then the read.
        faults::failAt(n, faults::Device);
        h = open(path, GENERIC_READ | GENERIC_WRITE);
        // Each error is captured at once, because the next call may overwrite the last-error
        // value.
        DWORD openError = GetLastError();
        // Short-circuiting skips the write when the open failed, and skips the read when the write
        // failed.
        bool wrote = h != INVALID_HANDLE_VALUE && write(h, kVersionQuery);
        DWORD writeError = GetLastError();
        bool answered = wrote && read(h).has_value();
        DWORD readError = GetLastError();
        // The fault is cleared before any check, so later calls, including the next pass's open,
        // run without it.
        faults::failAt(0);
        if (n == 1) {
            EXPECT_EQ(h, INVALID_HANDLE_VALUE);
            EXPECT_EQ(openError, ERROR_FILE_NOT_FOUND);
        } else if (n == 2) {
            EXPECT_FALSE(wrote);
            EXPECT_EQ(writeError, ERROR_GEN_FAILURE);
            EXPECT_EQ(device.writes().size(), writesBefore) << "a failed write reaches no device";
        } else {
            EXPECT_FALSE(answered);
            EXPECT_EQ(readError, ERROR_GEN_FAILURE);
        }
        if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    }
}

}  // namespace
