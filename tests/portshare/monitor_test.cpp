// The device monitor: unsolicited packets decoded into WM_PORT_ALERT,
// registrations, link changes, on the stepping clock.
#include "portshare/regutil.h"
#include "tests/portshare/fixture.h"

using namespace portshare;
using sim::Bytes;

namespace {

Bytes alertPacket(BYTE type, BYTE d1, BYTE d2) { return {0xA5, 0x00, 0x08, 0x42, 0x00, 0x73, 0xFF, 0x08, type, d1, d2}; }
Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

class Monitor : public PortshareMachine {
protected:
    void SetUp() override {
        PortshareMachine::SetUp();
        startHost();
        ASSERT_EQ(RegisterForAlert(client, kPrinter, 0), 1u);
        EXPECT_EQ(alerts(client), (std::vector<Alert>{{0x1010, 0}}));  // on-line at once
        pass(300);
        EXPECT_TRUE(alerts(client).empty());
    }
};

TEST_F(Monitor, AlertPacketsBecomeMessages) {
    struct Row {
        const char* what;
        Bytes data;
        std::vector<Alert> expected;
    } rows[] = {
        {"operation 0", alertPacket(1, 0, 9), {{0x1000, 9}}},
        {"operation 2", alertPacket(1, 2, 0), {{0x1002, 0}}},
        {"operation 7 arrives as 6", alertPacket(1, 7, 4), {{0x1006, 4}}},
        {"set time", alertPacket(6, 1, 2), {{0x1007, 0}}},
        {"menu population", alertPacket(7, 3, 1), {{0x1008, 3 << 9}}},
        {"dot count: none", alertPacket(2, 1, 1), {}},
        {"cover open: none", alertPacket(4, 1, 1), {}},
        {"type 3: none", alertPacket(3, 1, 1), {}},
        {"wrong marker", {0xA5, 0x00, 0x08, 0x42, 0x00, 0x73, 0xFE, 0x08, 1, 1, 1}, {}},
        {"class P", {0xA5, 0x00, 0x08, 0x50, 0x00, 0x73, 0xFF, 0x08, 1, 1, 1}, {}},
        {"nine bytes", {0xA5, 0x00, 0x08, 0x42, 0x00, 0x73, 0xFF, 0x08, 1}, {}},
        {"junk before the mark", cat({{0x01, 0x02}, alertPacket(1, 1, 0)}), {{0x1001, 0}}},
        {"two in one read", cat({alertPacket(1, 0, 1), alertPacket(6, 0, 0)}), {{0x1000, 1}, {0x1007, 0}}},
        {"longer than 255: the rest is dropped", cat({alertPacket(1, 1, 1), Bytes(300, 0x00), alertPacket(1, 2, 2)}),
         {{0x1001, 1}}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        device.pushUnsolicited(r.data);
        pass(500);
        EXPECT_EQ(alerts(client), r.expected);
    }
}

// The device's alerts reach the windows while a client works on the port;
// other data read meanwhile is the holder's and is not decoded.
TEST_F(Monitor, AlertsReachTheWindowsWhileAClientHoldsThePort) {
    ASSERT_EQ(RequestCommPriority(newWindow(), kPrinter, 0), 1u);
    device.pushAlert(1, 0, 0);
    device.pushUnsolicited({0x01, 0xA5, 0x00, 0x08, 0x42, 0x00, 0x73, 0xFF, 0x08, 0x01, 0x02, 0x00});
    pass(1000);
    EXPECT_EQ(alerts(client), (std::vector<Alert>{{0x1000, 0}}));
    EXPECT_EQ(port().wReceived, 12u);
}

TEST_F(Monitor, RegistrationsShareTheRecord) {
    HWND second = newWindow();
    EXPECT_EQ(RegisterForAlert(second, kPrinter, 0), 1u);
    EXPECT_TRUE(alerts(second).empty());  // only the opening registration posts the link state
    EXPECT_EQ(monitor().wAlertWindows, 2u);
    for (int i = 2; i < 10; ++i) EXPECT_EQ(RegisterForAlert(newWindow(), kPrinter, 0), 1u);
    EXPECT_EQ(RegisterForAlert(newWindow(), kPrinter, 0), 0u);  // an 11th window
    device.pushAlert(6, 0, 0);
    pass(500);
    EXPECT_EQ(alerts(second), (std::vector<Alert>{{0x1007, 0}}));
    EXPECT_EQ(alerts(client), (std::vector<Alert>{{0x1007, 0}}));
    EXPECT_EQ(UnRegisterForAlert(second, 1), 2u);
    EXPECT_EQ(monitor().wAlertWindows, 9u);
    // A window that died without unregistering frees its slot.
    HWND dying = newWindow();
    DestroyWindow(second);
    EXPECT_EQ(RegisterForAlert(dying, kPrinter, 0), 1u);
    EXPECT_EQ(UnRegisterForAlert(0, 0), 0u);
    EXPECT_EQ(UnRegisterForAlert(0, 2), 0u);  // not active
}

// A window that registers again (the host restarted, say) keeps its one
// slot and gets each alert once.
TEST_F(Monitor, RegisteringAgainKeepsTheWindowsSlot) {
    for (int i = 0; i < 3; ++i) EXPECT_EQ(RegisterForAlert(client, kPrinter, 0), 1u);
    EXPECT_EQ(monitor().wAlertWindows, 1u);
    EXPECT_EQ(monitor().hwndAlert[1], 0u);
    device.pushAlert(1, 0, 0);
    pass(500);
    EXPECT_EQ(alerts(client), (std::vector<Alert>{{0x1000, 0}}));
}

// A print claim may last as long as a window stays open (the status
// window's does): the monitor goes on delivering the device's alerts and
// its link changes meanwhile, the holder's commands go through the host's
// threads, and other clients take their turns on the claimed port without
// ending the claim.
TEST_F(Monitor, APrintClaimLeavesTheMonitorWatching) {
    ASSERT_EQ(RequestPrinter(0, kPrinter, 0), 1u);
    EXPECT_EQ(monitor().wPlay, 1u);
    device.pushAlert(1, 2, 0);
    pass(500);
    EXPECT_EQ(alerts(client), (std::vector<Alert>{{0x1002, 0}}));
    device.unplug();
    pass(500);
    EXPECT_EQ(alerts(client), (std::vector<Alert>{{0x1010, 1}}));
    device.plug();
    pump();
    pass(1500);
    EXPECT_EQ(alerts(client), (std::vector<Alert>{{0x1010, 0}}));

    BYTE reply[64] = {};
    EXPECT_EQ(SendCommand(1, MODE_PACKET, CMD_BUSY_QUERY, 7, reply, sizeof reply), 8);
    EXPECT_EQ(reply[3], 'Q');  // handed on by the reader
    HWND other = newWindow();
    EXPECT_EQ(RequestCommPriority(other, kPrinter, 0), 1u);
    EXPECT_EQ(SendCommand(1, MODE_PACKET, CMD_BUSY_QUERY, 7, reply, sizeof reply), 8);
    EXPECT_EQ(ReleaseCommPriority(other, 1), 1u);
    EXPECT_EQ(port().wFree, 0u);
    EXPECT_EQ(CheckCPortStatus(kPrinter), 1u);
    device.pushAlert(6, 0, 0);
    pass(500);
    EXPECT_EQ(alerts(client), (std::vector<Alert>{{0x1007, 0}}));

    EXPECT_EQ(ReleasePrinter(0, 1), 1u);
    EXPECT_EQ(port().wFree, 1u);
    EXPECT_EQ(RequestCommPriority(other, kPrinter, 0), 1u);
    EXPECT_EQ(RequestCommPriority(newWindow(), kPrinter, 0), PORT_BUSY);  // an ordinary grant is no claim
}

TEST_F(Monitor, LastUnregistrationEndsTheThreads) {
    size_t running = clock.liveTasks();
    EXPECT_EQ(UnRegisterForAlert(client, 1), 1u);
    pass(1000);
    EXPECT_EQ(clock.liveTasks(), running - 2);
    EXPECT_EQ(monitor().wActive, 0u);
}

TEST_F(Monitor, UnplugAndPlugGivePortStatusAlerts) {
    device.unplug();
    pass(500);
    EXPECT_EQ(alerts(client), (std::vector<Alert>{{0x1010, 1}}));
    device.plug();  // device arrival reaches the host window
    pump();
    pass(500);
    EXPECT_EQ(alerts(client), (std::vector<Alert>{{0x1010, 0}}));
    EXPECT_EQ(std::string(port().szDevice), device.interfacePath(sim::Link::Usb));
    device.pushAlert(1, 1, 0);
    pass(500);
    EXPECT_EQ(alerts(client), (std::vector<Alert>{{0x1001, 0}}));
}

class ParallelMonitor : public PortshareMachine {};

TEST_F(ParallelMonitor, AParallelPortWatchedByTheMonitorComesOnline) {
    startHost();
    setPrinterPort(kPrinter, "LPT1");
    device.setAlertLink(sim::Link::Parallel);
    ASSERT_EQ(RegisterForAlert(client, kPrinter, 0), 1u);
    EXPECT_EQ(port().wPortStatus, 1u);  // the reader read the loopback answer
    EXPECT_EQ(alerts(client), (std::vector<Alert>{{0x1010, 0}}));
    device.pushAlert(1, 2, 0);
    pass(3000);
    EXPECT_EQ(alerts(client), (std::vector<Alert>{{0x1002, 0}}));
}

}  // namespace

namespace {

TEST_F(ParallelMonitor, TheScannerGoesDirectlyWhileAGrantPausesTheMonitor) {
    startHost();
    setPrinterPort(kPrinter, "LPT1");
    device.setAlertLink(sim::Link::Parallel);
    ASSERT_EQ(RegisterForAlert(client, kPrinter, 0), 1u);
    pass(1500);
    HWND scanner = newWindow();
    ASSERT_EQ(RequestCommPriority(scanner, kPrinter, 0), 1u);
    EXPECT_EQ(monitor().wPlay, 0u);
    device.clearLog();
    const BYTE version[7] = {0xA5, 0x00, 0x04, 0x50, 0xE0, 0x82, 0x06};
    BYTE reply[16] = {};
    EXPECT_EQ(SendCommandScanner(1, 0, version, 7, reply, 10), 10);
    EXPECT_EQ(Bytes(reply, reply + 10), device.answers().at(0));
    EXPECT_EQ(ReleaseCommPriority(scanner, 1), 1u);
    EXPECT_EQ(monitor().wPlay, 1u);
}

TEST_F(ParallelMonitor, ASixthPrinterGetsNoEntryToWatch) {
    startHost();
    for (int i = 0; i < 5; ++i) {
        std::string name = "Printer " + std::to_string(i);
        setPrinterPort(name.c_str(), "LPT1");
        EXPECT_EQ(RegisterForAlert(newWindow(), name.c_str(), 1), DWORD(i + 1));
    }
    setPrinterPort("Printer 5", "LPT1");
    EXPECT_EQ(RegisterForAlert(newWindow(), "Printer 5", 1), PORT_NOSLOT);
    EXPECT_EQ(monitor(4).wPort, 4u);
}

class Win9xMonitor : public Win9xMachine {};

TEST_F(Win9xMonitor, AGrantPausesTheMonitorAndTransactionsGoDirect) {
    startHost();
    ASSERT_EQ(RegisterForAlert(client, kPrinter, 0), 1u);
    EXPECT_EQ(alerts(client).front(), (Alert{0x1010, 0}));
    pass(1500);
    device.pushAlert(1, 1, 0);
    pass(1500);
    EXPECT_EQ(alerts(client), (std::vector<Alert>{{0x1001, 0}}));  // through the maker's pipes

    HWND owner = newWindow();
    ASSERT_EQ(RequestCommPriority(owner, kPrinter, 0), 1u);
    EXPECT_EQ(monitor().wPlay, 0u);
    device.clearLog();
    BYTE reply[256] = {};
    LONG n = SendCommand(1, MODE_PACKET, CMD_BUSY_QUERY, 7, reply, sizeof reply);
    ASSERT_EQ(device.answers().size(), 1u);
    EXPECT_EQ(n, LONG(device.answers()[0].size()));
    EXPECT_EQ(reply[3], device.answers()[0][3]);  // read directly: the reply as the device sent it
    EXPECT_EQ(ReleaseCommPriority(owner, 1), 1u);
    EXPECT_EQ(monitor().wPlay, 1u);
}

class KivUsbOpen : public PortshareMachine {};

TEST_F(KivUsbOpen, AGrantWithoutMonitorWakesTheUsbPortAndWaitsForTheValue) {
    startHost(false);
    setDword(portshare::kPortshareKey, "KivUsbOpen", 1);
    DWORD start = now();
    EXPECT_EQ(RequestCommPriority(client, kPrinter, 0), 1u);
    EXPECT_EQ(now() - start, 4000u);  // 200 waits of 20 ms: nobody cleared the value
    EXPECT_EQ(writes(), (std::vector<Bytes>{Bytes(LOOPBACK_PROBE, LOOPBACK_PROBE + 7)}));
}

}  // namespace
