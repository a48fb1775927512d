// Port discovery and port I/O against the simulated K3820.
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/devices/paths.h"
#include "platform/files/fileapi.h"
#include "platform/spooler/spooler.h"
#include "portshare/debuglog.h"
#include "portshare/regutil.h"
#include "tests/portshare/fixture.h"

using namespace portshare;
using sim::Bytes;

namespace {

// Reads the whole of c:\Portshare.log through the machine's host-path mapping. DebugLog compares
// the text before and after a print with it.
std::string logText() {
    auto p = machine::hostPath(std::string_view("c:\\Portshare.log"));
    std::ifstream in(*p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}
bool logExists() { return std::filesystem::exists(*machine::hostPath(std::string_view("c:\\Portshare.log"))); }

class Discovery : public PortshareMachine {};

// A spooler port of LPT2 resolves to PORTTYPE_LPT, with \\.\MeskEcp2 as both the device path and
// the write path.
TEST_F(Discovery, SpoolerPortNamesGiveTheDevicePaths) {
    startHost(false);
    EXPECT_EQ(GetPrinterCID(kPrinter, 0), 1u);
    setPrinterPort("Lpt Printer", "LPT2");
    EXPECT_EQ(GetPrinterCID("Lpt Printer", 0), 2u);
    EXPECT_EQ(port(1).wPortType, PORTTYPE_LPT);
    EXPECT_STREQ(port(1).szDevice, "\\\\.\\MeskEcp2");
    EXPECT_STREQ(port(1).szWritePath, "\\\\.\\MeskEcp2");
    // No "Port" value, or one naming neither kind: looked for on USB.
    setPrinterPort("File Printer", "FILE:");
    EXPECT_EQ(GetPrinterCID("File Printer", 0), 3u);
    EXPECT_STREQ(port(2).szPortName, "USB001");
    EXPECT_EQ(GetPrinterCID("No Key Printer", 0), 4u);
    EXPECT_STREQ(port(3).szPortName, "USB001");
    // A registry port longer than the field is cut to it.
    setPrinterPort("Long Port", "USB" + std::string(900, '1'));
    EXPECT_EQ(GetPrinterCID("Long Port", 0), 5u);
    EXPECT_EQ(std::strlen(port(4).szPortName), 255u);
    // A printer name that does not fit the entry is refused rather than cut.
    EXPECT_EQ(GetPrinterCID(std::string(300, 'P').c_str(), 0), 0u);
}

TEST_F(Discovery, WithoutUsbnameTheUsbEntryStaysUnresolvedAndOffline) {
    startHost(false);
    // The USB name library is looked for under K3820_MODULE_PATH. Pointing it at a missing folder
    // leaves the USB entry unresolved. The old value is put back before the next request, and an
    // unset variable comes back as an empty string rather than as unset.
    const char* saved = std::getenv("K3820_MODULE_PATH");
    std::string keep = saved ? saved : "";
    setenv("K3820_MODULE_PATH", (root.path() / "nothing").c_str(), 1);
    EXPECT_EQ(RequestCommPriority(client, kPrinter, 0), PORT_OFFLINE);
    setenv("K3820_MODULE_PATH", keep.c_str(), 1);
    EXPECT_EQ(port().wPortType, PORTTYPE_UNRESOLVED);
    EXPECT_EQ(port().wFree, 1u);
    // With the library back, the next request resolves the port and is granted.
    EXPECT_EQ(RequestCommPriority(client, kPrinter, 0), 1u);
    EXPECT_EQ(port().wPortType, PORTTYPE_USB);
}

// While unplugged the port stays unresolved and answers offline, and plugging it back lets the
// next request resolve it. GetPortStatus follows the device's link: 1 when plugged, 0 when
// unplugged.
TEST_F(Discovery, UnpluggedUsbDeviceIsOfflineAndFoundAgainWhenPlugged) {
    startHost(false);
    device.unplug();
    EXPECT_EQ(RequestCommPriority(client, kPrinter, 0), PORT_OFFLINE);
    EXPECT_EQ(port().wPortType, PORTTYPE_UNRESOLVED);
    device.plug();
    EXPECT_EQ(RequestCommPriority(client, kPrinter, 0), 1u);
    EXPECT_EQ(GetPortStatus(0), 1u);
    device.unplug();  // "Linked" drops to 0 under the interface key
    EXPECT_EQ(GetPortStatus(0), 0u);
    EXPECT_EQ(RequestCommPriority(newWindow(), kPrinter, 0), PORT_OFFLINE);  // also while held
}

class Win9xDiscovery : public Win9xMachine {};

// On the older system the USB port goes through the maker's interface path: it writes to PIPE00
// and reads from PIPE01. The LPT device is the bare spooler name, LPT2.
TEST_F(Win9xDiscovery, OlderSystemsUseTheMakersDriverWithItsPipes) {
    startHost(false);
    EXPECT_EQ(GetPrinterCID(kPrinter, 0), 1u);
    std::string path = device.interfacePath(sim::Link::UsbMaker);
    EXPECT_EQ(port().wPortType, PORTTYPE_USB);
    EXPECT_EQ(std::string(port().szWritePath), path + "\\PIPE00");
    EXPECT_EQ(std::string(port().szReadPath), path + "\\PIPE01");
    setPrinterPort("Lpt Printer", "LPT2");
    EXPECT_EQ(GetPrinterCID("Lpt Printer", 0), 2u);
    EXPECT_STREQ(port(1).szDevice, "LPT2");
}

TEST_F(Win9xDiscovery, ParallelPortOpensByTheSpoolersPortName) {
    startHost(false);
    setPrinterPort("Lpt Printer", "LPT1");
    ASSERT_EQ(RequestCommPriority(client, "Lpt Printer", 0), 1u);
    // The write path is the spooler's own name, and the 3 bytes reach the device as one write.
    EXPECT_STREQ(port(0).szWritePath, "LPT1");
    ASSERT_EQ(OpenWriteHandle(0), 0);
    BYTE data[3] = {7, 8, 9};
    EXPECT_EQ(SendDataPort(0, 0, data, 3), 3);
    CloseWriteHandle(0);
    EXPECT_EQ(writes(), (std::vector<Bytes>{Bytes{7, 8, 9}}));
    // Only the short port names are the port: anything longer is a file.
    HANDLE file = CreateFileA("c:\\LPT1.txt", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, 0);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    CloseHandle(file);
    EXPECT_TRUE(std::filesystem::exists(*machine::hostPath(std::string_view("c:\\LPT1.txt"))));
    EXPECT_EQ(writes().size(), 1u);
}

class NT4Discovery : public NT4Machine {};

TEST_F(NT4Discovery, UsbIsNotResolvedOnWindowsNT4) {
    startHost(false);
    EXPECT_EQ(RequestCommPriority(client, kPrinter, 0), PORT_OFFLINE);
    EXPECT_EQ(port().wPortType, PORTTYPE_UNRESOLVED);
}

// Every PortIo test begins with the host started and `client` holding entry 0, which is handle 1.
class PortIo : public PortshareMachine {
protected:
    void SetUp() override {
        PortshareMachine::SetUp();
        startHost(false);
        ASSERT_EQ(RequestCommPriority(client, kPrinter, 0), 1u);
    }
};

// For both sizes the exact read returns `size` bytes and stops at the end of that transfer. Only
// the following 3-byte transfer is left pending, and a plain read then takes it.
TEST_F(PortIo, ExactReadOfWholeUsbPacketsTakesTheShortPacketThatEndsThem) {
    for (size_t size : {size_t(128), size_t(100)}) {
        SCOPED_TRACE(size);
        device.pushUnsolicited(Bytes(size, 0x11));  // 128: followed by a zero-length transfer
        device.pushUnsolicited(Bytes{1, 2, 3});
        ASSERT_EQ(OpenReadHandle(0), 0);
        std::vector<BYTE> buf(size);
        EXPECT_EQ(ReadDataPortExact(0, 0, buf.data(), LONG(size)), LONG(size));
        CloseReadHandle(0);
        EXPECT_EQ(device.pending(sim::Link::Usb), 1u);  // only the 3-byte transfer is left
        ASSERT_EQ(OpenReadHandle(0), 0);
        EXPECT_EQ(ReadDataPort(0, 0, buf.data(), 3), 3);
        CloseReadHandle(0);
    }
}

TEST_F(PortIo, ExactReadOfASilentUsbPortEndsAfterThreeFailedReads) {
    ASSERT_EQ(OpenReadHandle(0), 0);
    BYTE buf[64];
    DWORD start = now();
    // A port that stays silent gives 0 from the exact read rather than a partial count.
    EXPECT_EQ(ReadDataPortExact(0, 0, buf, sizeof buf), 0);
    // 3 reads that each wait the driver's limit, with 5 ms between them.
    EXPECT_EQ(now() - start, 3u * (2 + 5));
    CloseReadHandle(0);
}

// 40 bytes are waiting and 10 are asked for: 10 come back, and buf[10] keeps its 0, so nothing is
// written past the asked length.
TEST_F(PortIo, ReadsNeverDeliverMoreThanTheCallersBuffer) {
    device.pushUnsolicited(Bytes(40, 0x22));
    ASSERT_EQ(OpenReadHandle(0), 0);
    BYTE buf[16] = {};
    EXPECT_EQ(ReadDataPort(0, 0, buf, 10), 10);
    EXPECT_EQ(buf[10], 0);
    CloseReadHandle(0);
}

TEST_F(PortIo, DisabledIoAndClosedHandlesWriteNothing) {
    BYTE data[3] = {1, 2, 3};
    EXPECT_EQ(SendDataPort(0, 0, data, 3), 0);  // not open
    OpenWriteHandle(0);
    // ControlProc(0) turns port I/O off, so the write answers 0 even though the handle is open.
    // ControlProc(1) turns it back on, and the same 3 bytes are written.
    ControlProc(0);
    EXPECT_EQ(SendDataPort(0, 0, data, 3), 0);
    ControlProc(1);
    EXPECT_EQ(SendDataPort(0, 0, data, 3), 3);
    CloseWriteHandle(0);
    EXPECT_EQ(port().hWrite, kClosedHandle);
    EXPECT_EQ(writes(), (std::vector<Bytes>{Bytes{1, 2, 3}}));
    // Handles of another process: the shared marker alone opens nothing here.
    EXPECT_EQ(SendDataBlock(1, 0, data, 3), 0);
}

// The ECP read limit is set to 1000 ms, yet the parallel read gives up after the serial time-out's
// read constant of 50 ms.
TEST_F(PortIo, ParallelPortReadsTimeOutOnTheEcpDriversSetting) {
    machine::setSetting("DeviceReadLimit", "1000");
    setPrinterPort("Lpt Printer", "LPT1");
    ASSERT_EQ(RequestCommPriority(client, "Lpt Printer", 0), 2u);
    // The parallel port opens one handle for both directions, so closing the read handle closes
    // the write handle too.
    ASSERT_EQ(OpenReadHandle(1), 0);
    EXPECT_EQ(port(1).hRead, port(1).hWrite);
    BYTE buf[16];
    DWORD start = now();
    EXPECT_EQ(ReadDataPort(1, 0, buf, sizeof buf), 0);
    EXPECT_EQ(now() - start, 50u);  // read constant of the serial time-out request
    CloseReadHandle(1);
    EXPECT_EQ(port(1).hRead, kClosedHandle);
    EXPECT_EQ(port(1).hWrite, kClosedHandle);
}

class DebugLog : public PortshareMachine {};

// The DebugLog value is created as 0, and no log file is written. Setting it to 1 takes effect at
// the next StartPortshare.
TEST_F(DebugLog, RegistrySwitchesTheLogFile) {
    startHost(false);
    EXPECT_EQ(readDword(kPortshareKey, "DebugLog"), 0u);  // created with 0
    RequestCommPriority(client, kPrinter, 0);
    EXPECT_FALSE(logExists());

    setDword(kPortshareKey, "DebugLog", 1);
    StartPortshare(host);
    RequestCommPriority(client, kPrinter, 0);
    std::string log = logText();
    EXPECT_NE(log.find("Portshare : StartPortshare hWndPortshare = "), std::string::npos);
    EXPECT_NE(log.find("Portshare : RequestCommPriority answers"), std::string::npos);

    // A 300-character line plus its line feed is more than the line buffer holds. The file gets
    // only the first 199 characters.
    DebugPrint("%s\n", std::string(300, 'x').c_str());
    std::string after = logText().substr(log.size());
    EXPECT_EQ(after, std::string(199, 'x'));  // cut at the line buffer, without its line feed
}

}  // namespace

namespace {

class HubMove : public PortshareMachine {};

// The spooler record names a driver and Attributes 0x240. ResolvePort runs after the device moves
// to hub port 2, and it updates wUsbPort and the device path. The spooler then names the port
// USB002, with Attributes 0x800.
TEST_F(HubMove, APrinterMovedToAnotherHubPortIsRepointedBySpooler) {
    startHost(false);
    // A spooler printer on USB001 with its driver's record.
    std::string printers = "System\\CurrentControlSet\\Control\\Print\\";
    setString(printers + "Environments\\Windows NT x86\\Drivers\\Version-2\\Torvane K3820", "Driver", "KT38DRIV.DLL");
    std::string key = printers + "Printers\\" + kPrinter;
    setString(key, "Printer Driver", "Torvane K3820");
    setDword(key, "Attributes", 0x240);
    ASSERT_EQ(GetPrinterCID(kPrinter, 0), 1u);
    EXPECT_EQ(port().wUsbPort, 1u);
    device.moveToHubPort(2);
    ResolvePort(0, port().szPortName);
    EXPECT_EQ(port().wUsbPort, 2u);
    EXPECT_EQ(port().wPortType, PORTTYPE_USB);
    EXPECT_EQ(std::string(port().szDevice), device.interfacePath(sim::Link::Usb));
    // The spooler now names the new port, with the bidirectional attribute alone,
    // and the "Port" value that the next look-up reads agrees.
    EXPECT_EQ(portshare::readString(key.c_str(), "Port", 1024).value_or(""), "USB002");
    HANDLE h = 0;
    ASSERT_TRUE(OpenPrinterA(kPrinter, &h, nullptr));
    DWORD need = 0;
    // The first call, with no buffer, only reports the needed size in `need`.
    GetPrinterA(h, 2, nullptr, 0, &need);
    // Using uint64_t elements keeps the block 8-byte aligned for PRINTER_INFO_2A, and need / 8 + 1
    // of them hold at least `need` bytes.
    std::vector<uint64_t> block(need / 8 + 1);
    ASSERT_TRUE(GetPrinterA(h, 2, reinterpret_cast<BYTE*>(block.data()), need, &need));
    auto* info = reinterpret_cast<PRINTER_INFO_2A*>(block.data());
    EXPECT_STREQ(info->pPortName, "USB002");
    EXPECT_EQ(info->Attributes, 0x800u);
    ClosePrinter(h);
}

}  // namespace
