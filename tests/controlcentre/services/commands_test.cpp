// The device command layer on the real road: a panel event pushed on the
// simulated device and read back, the firmware check against the
// description file, bad replies and the link-state notices, refusals
// without an alert window, while another program holds the port, and on
// re-entry.
#include <cstring>

#include "platform/ipc/process.h"
#include "tests/controlcentre/services/servicesmachine.h"

using tvn::PanelEvent;

namespace {

const Alert kLost{0x1010, 1};
const Alert kBack{0x1010, 0};

using Commands = ServicesMachine;

TEST_F(Commands, PanelEventPushedOnTheDeviceIsReadBack) {
    sim::PanelEvent e{};
    e.kind = sim::PANEL_SCAN;
    e.value = 3 + 99;
    e.mode = 2;
    e.contrast = 4;
    e.fileType = 1;
    device.pushPanelEvent(e);
    PanelEvent got{};
    ASSERT_EQ(services.GetPanelEvent(got), tvn::TX_OK);
    EXPECT_EQ(got.kind, tvn::PANEL_SCAN);
    EXPECT_EQ(got.zero, 0);
    EXPECT_EQ(got.value, 102);
    EXPECT_EQ(got.mode, 2);
    EXPECT_EQ(got.contrast, 4);
    EXPECT_EQ(got.fileType, 1);
    EXPECT_EQ(device.panelEventsQueued(), 0u);
    // The device saw exactly the 7-byte request.
    EXPECT_EQ(writes(), (std::vector<sim::Bytes>{{0xA5, 0x00, 0x04, 0x50, 0xE0, 0x82, 0xC0}}));
    // The priority is held only for the exchange.
    EXPECT_EQ(services.PortHandle(), DWORD(-1));
    EXPECT_EQ(port().wFree, 1u);
    EXPECT_TRUE(alerts(client).empty());
}

TEST_F(Commands, FirmwareVersionAgainstTheDescriptionFile) {
    device.setFirmwareVersion(105);
    float dev = 0, file = 0;
    // No description file: false, whatever the device reports.
    EXPECT_FALSE(services.CheckFirmwareVersion(&dev, &file));
    EXPECT_FLOAT_EQ(dev, 1.05f);
    EXPECT_EQ(file, 0.0f);

    writeMachineFile("Program Files/Torvane/fwdesc.ini", "[Download]\nModel=Torvane K3820\n\n[Torvane K3820]\nFW_File=k3820.bin\nFile_Ver=110\n");
    EXPECT_TRUE(services.CheckFirmwareVersion(&dev, &file));
    EXPECT_FLOAT_EQ(file, 1.10f);
    writeMachineFile("Program Files/Torvane/fwdesc.ini", "[Torvane K3820]\nFile_Ver=105\n");
    EXPECT_FALSE(services.CheckFirmwareVersion(nullptr, nullptr));
    writeMachineFile("Program Files/Torvane/fwdesc.ini", "[Torvane K3820]\nFile_Ver=0\n");
    file = 7;
    EXPECT_FALSE(services.CheckFirmwareVersion(&dev, &file));
    EXPECT_EQ(file, 7.0f);
    // Garbled version digits propose no upgrade, however old they would read.
    writeMachineFile("Program Files/Torvane/fwdesc.ini", "[Torvane K3820]\nFile_Ver=110\n");
    for (const sim::Bytes& garbled : {sim::Bytes{'1', ' ', '5'}, sim::Bytes{'-', '0', '5'}, sim::Bytes{0, 0, 0},
                                      sim::Bytes{'1', '0', 'x'}}) {
        sim::Faults f;
        f.versionBytes = garbled;
        setFaults(f);
        EXPECT_FALSE(services.CheckFirmwareVersion(&dev, &file)) << int(garbled[0]) << int(garbled[1]);
    }
    setFaults(sim::Faults{});
    EXPECT_TRUE(services.CheckFirmwareVersion(&dev, &file));
}

TEST_F(Commands, ShortAndWrongRepliesAndOneNoticePerChange) {
    sim::Faults f;
    f.shortBy = 1;  // 17 bytes
    setFaults(f);
    PanelEvent got;
    std::memset(&got, 0x77, sizeof got);
    EXPECT_EQ(services.GetPanelEvent(got), tvn::TX_BAD_REPLY);
    EXPECT_EQ(got.kind, 0x77);
    EXPECT_FALSE(services.LinkAvailable());
    setFaults(sim::Faults{});
    EXPECT_EQ(services.GetPanelEvent(got), tvn::TX_OK);
    EXPECT_EQ(alerts(client), (std::vector<Alert>{kLost, kBack}));

    // Junk before the reply is no part of it: the port hands on the reply
    // that answers the command, whole.
    f = sim::Faults{};
    f.junk = {0x00};
    setFaults(f);
    float dev = 0;
    services.CheckFirmwareVersion(&dev, nullptr);
    EXPECT_EQ(dev, 1.05f);
    BYTE packet[7] = {}, reply[10] = {};
    EXPECT_EQ(services.Transact(tvn::CMD_FIRMWARE_VERSION, packet, 7, reply, 10), tvn::TX_OK);
    EXPECT_EQ(reply[0], 0xA5);
    EXPECT_TRUE(services.LinkAvailable());
}

TEST_F(Commands, NoAlertWindowSendsNothing) {
    services.UnregisterAlertWindow();
    device.clearLog();
    PanelEvent got{};
    EXPECT_EQ(services.GetPanelEvent(got), tvn::TX_NO_PRIORITY);
    EXPECT_TRUE(writes().empty());
    EXPECT_TRUE(services.LinkAvailable());
}

TEST_F(Commands, PortHeldByAnotherProgramRefusesButKeepsTheLink) {
    HWND other = newWindow();
    ASSERT_EQ(RequestCommPriority(other, kPrinter, 0), 1u);
    PanelEvent got{};
    EXPECT_EQ(services.GetPanelEvent(got), tvn::TX_NO_PRIORITY);
    EXPECT_TRUE(services.LinkAvailable());
    EXPECT_TRUE(alerts(client).empty());
    ReleaseCommPriority(other, 1);
    EXPECT_EQ(services.GetPanelEvent(got), tvn::TX_OK);
}

TEST_F(Commands, ATransactionStartedDuringAnotherIsRefused) {
    int nested = -1;
    // Runs at the first wait inside the outer exchange, as a message
    // dispatched meanwhile would.
    clock.add([&] {
        PanelEvent e{};
        nested = services.GetPanelEvent(e);
        return SteppedClock::kEnd;
    });
    float dev = 0;
    services.CheckFirmwareVersion(&dev, nullptr);
    EXPECT_EQ(nested, tvn::TX_NO_PRIORITY);
    EXPECT_FLOAT_EQ(dev, 1.05f);
}

TEST_F(Commands, FirmwareToolStartsQuotedBesideTheProgram) {
    ipc::clearProgramStarts();
    ipc::registerProgram("romflash.exe", [](const ipc::ProgramStart&) { return DWORD(0); });
    EXPECT_TRUE(services.StartFirmwareUpgrade());
    auto starts = ipc::programStarts();
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(starts[0].commandLine, "\"C:\\Program Files\\Torvane\\romflash.exe\" /silent");
    EXPECT_EQ(starts[0].args, (std::vector<std::string>{"C:\\Program Files\\Torvane\\romflash.exe", "/silent"}));
    EXPECT_EQ(starts[0].showCommand, SW_SHOWNORMAL);
    ipc::unregisterProgram("romflash.exe");
    EXPECT_EQ(CMFPServices::GetFormFilePath(), "C:\\Program Files\\Torvane\\FormLayout.cf");
}

TEST(CommandsSystem, ControlProgramByPlatform) {
    TestRoot root;
    ipc::clearProgramStarts();
    for (const char* name : {"kt38sw32.exe", "kt38stmn.exe"})
        ipc::registerProgram(name, [](const ipc::ProgramStart&) { return DWORD(0); });
    machine::setSetting("Platform", "2000");
    EXPECT_TRUE(CMFPServices::StartControlProgram());
    machine::setSetting("Platform", "NT4");
    EXPECT_TRUE(CMFPServices::StartControlProgram());
    auto starts = ipc::programStarts();
    ASSERT_EQ(starts.size(), 2u);
    const std::string system = machine::systemDirectory();
    EXPECT_EQ(starts[0].args, (std::vector<std::string>{system + "\\spool\\drivers\\w32x86\\2\\kt38sw32.exe"}));
    EXPECT_EQ(starts[1].args, (std::vector<std::string>{system + "\\kt38stmn.exe"}));
    EXPECT_EQ(starts[1].showCommand, SW_SHOWNORMAL);
    for (const char* name : {"kt38sw32.exe", "kt38stmn.exe"}) ipc::unregisterProgram(name);
    // No printer installed on a fresh machine.
    EXPECT_FALSE(CMFPServices::IsPrinterInstalled(""));
    CMFPServices services;
    services.ShowPrinterProperties("");  // a printer that cannot be opened: nothing happens
}

TEST(CommandsSystem, OsKindFollowsThePlatform) {
    TestRoot root;
    const std::pair<const char*, int> table[] = {{"2000", 6}, {"NT4", 5}, {"9x", 3}};
    for (auto [platform, kind] : table) {
        machine::setSetting("Platform", platform);
        EXPECT_EQ(CMFPServices::GetOSKind(), kind) << platform;
    }
}

}  // namespace
