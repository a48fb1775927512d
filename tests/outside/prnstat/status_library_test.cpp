// The printer-status library (QRVSTAT.DLL) against the simulated K3820
// through Portshare, on both roads: directly in the caller's process, and
// through the host's reader and writer threads while a monitor record is
// open (the control centre registers one whenever it runs). On the second
// road Portshare hands every reply on under its own header, so what the
// library reads must rest on SendCommand's answer and the fields' fixed
// positions alone. Each road is taken with and without the status
// window's print claim held, and with the device's replies whole and in
// parts.
#include <cstring>

#include "outside/prnstat/qrvstat.h"
#include "sim/cartridges.h"
#include "tests/portshare/fixture.h"

using sim::Bytes;

namespace {

struct Road {
    const char* name;
    bool threads;  // a monitor is open: transactions go through the host's threads
    bool claim;    // the status window's print claim holds the port
    size_t parts;  // the device answers in "q" parts of this many body bytes (0: whole)
};

std::ostream& operator<<(std::ostream& os, const Road& r) { return os << r.name; }

class StatusLibrary : public PortshareMachine, public ::testing::WithParamInterface<Road> {
protected:
    void SetUp() override {
        PortshareMachine::SetUp();
        startHost(GetParam().threads);
        if (GetParam().threads) {
            watcher = newWindow();
            ASSERT_EQ(RegisterForAlert(watcher, kPrinter, 0), 1u);
            pass(600);  // past the reader's first (off-line) pause
        }
        if (GetParam().claim) {
            ASSERT_EQ(RequestPrinter(0, kPrinter, 0), 1u);
        }
        auto o = device.options();
        o.partBody = GetParam().parts;
        device.setOptions(o);
        device.clearLog();
    }
    void TearDown() override {
        if (GetParam().claim) ReleasePrinter(0, 1);
        PortshareMachine::TearDown();
    }
    std::string deviceId() {
        std::string id;
        device.deviceId(&id);
        return id;
    }
    HWND watcher = 0;
};

TEST_P(StatusLibrary, TheCartridgeRecordIsReadWhole) {
    sim::CartridgeBay bay;
    bay.stored = {0x60, 0x70};
    bay.detected = {0x60, 0x30};
    bay.inkUsed = {1, 0x01020304, 3, 4, 5, 6, 0xA0B0C0D0};
    bay.alignment[9] = 21;
    device.setCartridgeBay(bay);
    BYTE buffer[2048];
    std::memset(buffer, 0xEE, sizeof buffer);
    ASSERT_EQ(GetCartridgeInfo(kPrinter, "USB001", buffer), 0u);
    const Bytes record = sim::cartridgeRecord(bay, deviceId());
    EXPECT_EQ(Bytes(buffer, buffer + 3), (Bytes{0xE0, 0x82, 0xD0}));
    EXPECT_EQ(Bytes(buffer + 3, buffer + 3 + record.size()), record);
    EXPECT_EQ(Bytes(buffer + 3 + record.size(), buffer + sizeof buffer), Bytes(sizeof buffer - 3 - record.size(), 0));

    // A device that does not answer fails the read; nothing stands in for the record.
    auto f = device.faults();
    f.silent = true;
    device.setFaults(f);
    EXPECT_EQ(GetCartridgeInfo(kPrinter, "USB001", buffer), QRV_FAILED);
}

TEST_P(StatusLibrary, ThePrintersAlertIsReported) {
    LONG handle = -1;
    EXPECT_EQ(RegisterForAlerts(watcher ? watcher : client, kPrinter, "USB001", &handle), 1u);
    EXPECT_GE(handle, 0);
    for (BYTE alert : {3, 1, 0}) {
        SCOPED_TRACE(int(alert));
        device.setPrinterAlert(alert);
        EXPECT_EQ(ReportExistingAlerts(kPrinter, "USB001"), alert ? QRV_ALERT_BASE + alert : 0u);
    }
    EXPECT_EQ(UnRegisterAlerts(handle), 0u);
}

TEST_P(StatusLibrary, BytesGoToThePrinterUnlessItIsPrinting) {
    const BYTE formFeed[8] = {0x1B, 0x2A, 0x07, 0x63, 0x1B, 0x2A, 0x07, 0x65};
    device.setBusy(true);
    EXPECT_EQ(DownLoadMemory(kPrinter, "USB001", formFeed, sizeof formFeed, 1), QRV_PRINTING);
    device.setBusy(false);
    EXPECT_EQ(DownLoadMemory(kPrinter, "USB001", formFeed, sizeof formFeed, 1), 0u);
    ASSERT_FALSE(writes().empty());
    EXPECT_EQ(writes().back(), Bytes(formFeed, formFeed + sizeof formFeed));

    const BYTE record[] = {0x00, 0x01, 0x03, 0x00, 0x01, 0x15};  // alignment A := 21
    EXPECT_EQ(SetCartridgeInfo(kPrinter, "USB001", record, sizeof record), 0u);
    ASSERT_EQ(device.cartridgeBay().recordsReceived.size(), 1u);
    EXPECT_EQ(device.cartridgeBay().recordsReceived[0], Bytes(record, record + sizeof record));
    EXPECT_EQ(device.cartridgeBay().alignment[0], 21);
}

INSTANTIATE_TEST_SUITE_P(Roads, StatusLibrary,
                         ::testing::Values(Road{"Direct", false, false, 0}, Road{"DirectInParts", false, false, 40},
                                           Road{"DirectClaimed", false, true, 0},
                                           Road{"Threads", true, false, 0}, Road{"ThreadsInParts", true, false, 40},
                                           Road{"ThreadsClaimed", true, true, 0},
                                           Road{"ThreadsClaimedInParts", true, true, 40}),
                         [](const ::testing::TestParamInfo<Road>& i) { return std::string(i.param.name); });

}  // namespace
