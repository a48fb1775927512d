// Printer initialisation, connection and deletion run by the spooler (or
// called as the spooler calls them), and what they leave in the printer
// data and the registry.
#include <cstring>
#include <fstream>

#include "driverui/exports.h"
#include "driverui/printer_events.h"
#include "platform/base/machine.h"
#include "platform/base/wstr.h"
#include "platform/ipc/process.h"
#include "platform/registry/registry.h"
#include "tests/driverui/spooler_fixture.h"

namespace {

// Prefix of the per-printer keys under HKEY_LOCAL_MACHINE; it ends in a backslash so that a key
// name such as "OFN1" can be appended directly.
const std::string kQuorvel = "SOFTWARE\\Quorvel\\KT38SW32.EXE\\";
// The spooler's own printers key; a printer's name is appended to read values such as Attributes.
const std::string kPrinters = "SYSTEM\\CurrentControlSet\\Control\\Print\\Printers\\";

// Builds the bytes an ANSI string value comes back as: its characters plus one zero terminator. So
// ansi("") is the single byte 0, which is what CharSet reads as after a delete.
std::vector<uint8_t> ansi(const std::string& s) {
    std::vector<uint8_t> b(s.begin(), s.end());
    b.push_back(0);
    return b;
}

class PrinterEventsTest : public SpoolerTest {};

TEST_F(PrinterEventsTest, InitialisationWritesThePrinterData) {
    HANDLE p = addPrinter(u"Torvane K3820");
    ASSERT_NE(p, 0u);
    DWORD type = 0;
    // UTF-16 without its terminator, readable through the ANSI call as text.
    std::vector<uint8_t> ofn = dataW(p, u"OriginalFriendlyName", &type);
    // Eight bytes are four UTF-16 code units, so the stored size excludes any terminator.
    EXPECT_EQ(type, REG_SZ);
    EXPECT_EQ(ofn, (std::vector<uint8_t>{'O', 0, 'F', 0, 'N', 0, '1', 0}));
    // Only the first four bytes are compared, so whatever the ANSI read returns after "OFN1" is
    // left unasserted.
    std::vector<uint8_t> ofnA = dataA(p, "OriginalFriendlyName");
    EXPECT_EQ(std::string(ofnA.begin(), ofnA.end()).substr(0, 4), "OFN1");
    EXPECT_EQ(dataA(p, "EDF PATH"), ansi("QEDF.DLL"));
    EXPECT_EQ(dataA(p, "CP PATH"), ansi("KT38SW32.EXE"));
    EXPECT_EQ(dataA(p, "CP TITLE"), ansi("Torvane K3820 Control Program"));
    EXPECT_EQ(dataA(p, "RunCP"), ansi("KT38SW32.EXE CART /f"));
    EXPECT_EQ(dataA(p, "CharSet"), ansi("341"));
    // The cartridge values are one-byte REG_BINARY data (3 on the left, 1 on the right), not
    // DWORDs.
    EXPECT_EQ(dataA(p, "CartridgeLeft", &type), std::vector<uint8_t>{3});
    EXPECT_EQ(type, REG_BINARY);
    EXPECT_EQ(dataA(p, "CartridgeRight"), std::vector<uint8_t>{1});
    // CommandSet is a REG_DWORD, so 2 reads back little-endian as the four bytes 2, 0, 0, 0.
    EXPECT_EQ(dataA(p, "CommandSet", &type), (std::vector<uint8_t>{2, 0, 0, 0}));
    EXPECT_EQ(type, REG_DWORD);
    // The "2" subfolder of the driver directory; the help file, the web page and the installers
    // are all expected there.
    const std::string d2 = machine::driverDirectory() + "\\2\\";
    // The help path is quoted so that a driver directory containing spaces stays one argument to
    // winhlp32.
    EXPECT_EQ(dataA(p, "HowTo"), ansi("winhlp32.exe -n 518 \"" + d2 + "KT38NTUI.HLP\""));
    EXPECT_EQ(dataA(p, "RunWWW"), ansi(d2 + "TVNWWW.HTM"));
    // The settings record was primed: 348 bytes of our own layout.
    std::vector<uint8_t> dm = dataA(p, "CurrentDevmode", &type);
    // The size is asserted first so that the indexed reads at bytes 64-65 and 224 stay inside the
    // buffer.
    ASSERT_EQ(dm.size(), 348u);
    EXPECT_EQ(type, REG_BINARY);
    // Bytes 64 and 65 are combined as a little-endian 16-bit word.
    EXPECT_EQ(dm[64] | dm[65] << 8, 0x401);
    // The name at offset 224 is read up to its first zero byte, so the record must hold it
    // zero-terminated.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&dm[224])), "Torvane K3820");

    // The per-printer key, the first-run values and the printer's attributes.
    EXPECT_EQ(hklmValue(kQuorvel + "OFN1", "ShowBellwick", &type), (std::vector<uint8_t>{'1', 0}));
    // Both first-run commands point at programs in the "2" subfolder; the RunOnce command also
    // passes the printer's name as its last quoted argument.
    EXPECT_EQ(hklmValue("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run", "Bellwick"),
              ansi("\"" + d2 + "bellwick.exe\""));
    EXPECT_EQ(hklmValue("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunOnce", "QrvInstall"),
              ansi("\"" + d2 + "qrvgo1.exe\" SETUP \"Torvane K3820\""));
    std::vector<uint8_t> attributes = hklmValue(kPrinters + "Torvane K3820", "Attributes");
    // The value is asserted to be DWORD-sized before its bytes are indexed.
    ASSERT_EQ(attributes.size(), 4u);
    // Only the low 16 bits are compared, so the higher attribute bytes are not checked here.
    EXPECT_EQ(attributes[0] | attributes[1] << 8, 0x804) << "the bidirectional bit is added, the others stay";
    // Initialisation also writes the Monitor value under the driver's Version-2 key, which is
    // named like the printer.
    EXPECT_EQ(hklmValue("SYSTEM\\CurrentControlSet\\Control\\Print\\Environments\\Windows NT x86\\Drivers\\Version-2\\"
                        "Torvane K3820",
                        "Monitor"),
              ansi("Torvane Network Port"));
}

// Each new printer's key name is the previous one with another "1" appended: OFN1, then OFN11,
// then OFN111.
TEST_F(PrinterEventsTest, EachPrinterGetsTheNextFreeKeyName) {
    HANDLE a = addPrinter(u"Printer A");
    HANDLE b = addPrinter(u"Printer B");
    HANDLE c = addPrinter(u"Printer C");
    ASSERT_TRUE(a && b && c);
    // As in the first test, the UTF-16 value has no terminator: five code units make ten bytes.
    EXPECT_EQ(dataW(b, u"OriginalFriendlyName"), (std::vector<uint8_t>{'O', 0, 'F', 0, 'N', 0, '1', 0, '1', 0}));
    std::vector<uint8_t> third = dataA(c, "OriginalFriendlyName");
    // The third printer is read through the ANSI call, and only its six-character prefix is
    // checked.
    EXPECT_EQ(std::string(third.begin(), third.end()).substr(0, 6), "OFN111");
    EXPECT_TRUE(hklmKeyExists(kQuorvel + "OFN11"));
    EXPECT_TRUE(hklmKeyExists(kQuorvel + "OFN111"));
    // No stray driver key is made for a printer named unlike its driver.
    EXPECT_FALSE(hklmKeyExists(
        "SYSTEM\\CurrentControlSet\\Control\\Print\\Environments\\Windows NT x86\\Drivers\\Version-2\\Printer A"));
}

// The CustomInstall DWORD, named after the printer, decides the RunOnce entry: with no value it is
// written, with 1 it is not, and with 2 or 3 it is written.
TEST_F(PrinterEventsTest, CustomInstallDecidesTheFirstRunEntry) {
    struct Case {
        bool present;
        DWORD value;
        bool runOnce;
    } cases[] = {{false, 0, true}, {true, 1, false}, {true, 3, true}, {true, 2, true}};
    // The counter gives every case a fresh printer name, "Printer 0" to "Printer 3", so no case
    // reuses another's key.
    int i = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(i);
        std::u16string name = u"Printer " + toWide(std::to_string(i++));
        // RunOnce is removed before each case, so the check below sees only the entry written for
        // this case's printer.
        RegDeleteKeyA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunOnce");
        // The value is written before the printer is added, because the RunOnce decision is made
        // during initialisation.
        if (c.present) setHklmDword("SOFTWARE\\Quorvel\\CustomInstall", toUtf8(name), c.value);
        ASSERT_NE(addPrinter(name), 0u);
        // An empty result means the QrvInstall value does not exist.
        EXPECT_EQ(!hklmValue("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunOnce", "QrvInstall").empty(), c.runOnce);
    }
}

TEST_F(PrinterEventsTest, CountryChoosesTheCharSet) {
    struct Case {
        const char* country;
        const char* charSet;
    } cases[] = {{"1", "341"}, {"7", "114"}, {"48", "565"}, {"49", "405"}};
    int i = 0;
    for (const auto& c : cases) {
        // The country is set before each addPrinter call because CharSet is chosen at
        // initialisation: "1" gives "341", "7" gives "114", "48" gives "565" and "49" gives "405".
        setCountry(c.country);
        HANDLE p = addPrinter(u"CharSet " + toWide(std::to_string(i++)));
        ASSERT_NE(p, 0u);
        EXPECT_EQ(dataA(p, "CharSet"), ansi(c.charSet)) << c.country;
    }
}

TEST_F(PrinterEventsTest, DeleteClearsTheValues) {
    HANDLE p = addPrinter(u"Torvane K3820");
    ASSERT_NE(p, 0u);
    // The event takes the printer name with ",LocalsplOnly" appended. The same buffer is reused
    // below for the unknown-event call.
    std::u16string name = u"Torvane K3820,LocalsplOnly";
    EXPECT_TRUE(ui.printerEvent(name.data(), PRINTER_EVENT_DELETE, 0, 0));
    DWORD type = 0;
    // After a delete, BlackCur stays a REG_DWORD but is reset to 0.
    EXPECT_EQ(dataA(p, "BlackCur", &type), (std::vector<uint8_t>{0, 0, 0, 0}));
    EXPECT_EQ(type, REG_DWORD);
    // Empty data with type REG_DWORD means the value still exists but has zero length.
    EXPECT_TRUE(dataA(p, "CartridgeLeft", &type).empty());
    EXPECT_EQ(type, REG_DWORD);
    EXPECT_TRUE(dataA(p, "ALIAS", &type).empty());
    EXPECT_EQ(type, REG_BINARY);
    // CharSet stays an empty string: one zero byte.
    EXPECT_EQ(dataA(p, "CharSet"), ansi(""));
    std::u16string missing = u"No Such Printer";
    // A printer that cannot be opened makes the event fail with ERROR_INVALID_PARAMETER.
    EXPECT_FALSE(ui.printerEvent(missing.data(), PRINTER_EVENT_INITIALIZE, 0, 0));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    // 99 is not one of the handled event codes, so the call returns false.
    EXPECT_FALSE(ui.printerEvent(name.data(), 99, 0, 0));
}

TEST_F(PrinterEventsTest, EventsNeedFullAccessToThePrinter) {
    ASSERT_NE(addPrinter(u"Torvane K3820"), 0u);
    // As Guest, both the event and the upgrade fail with ERROR_INVALID_PARAMETER rather than with
    // an access error.
    machine::setSetting("User", "Guest");
    std::u16string name = u"Torvane K3820";
    EXPECT_FALSE(ui.printerEvent(name.data(), PRINTER_EVENT_INITIALIZE, 0, 0));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    // Level-1 upgrade data: the printer name, with the second field left null.
    DriverUpgradeInfo1 info{name.data(), nullptr};
    EXPECT_FALSE(ui.upgradePrinter(1, reinterpret_cast<BYTE*>(&info)));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST_F(PrinterEventsTest, UpgradeRerunsTheScriptOnlyForANewVersion) {
    HANDLE p = addPrinter(u"Torvane K3820");
    ASSERT_NE(p, 0u);
    auto script = machine::hostPath(machine::driverDirectory() + "\\2\\KT38NTD$.INI");
    // The script holds a version tag (ver=7) and one UpdateControl REPLACE line that writes u.ini
    // into the Windows directory.
    std::ofstream(*script, std::ios::binary) << "[KT38DRIV]\r\ntag=K3820\r\nver=7\r\n[UpdateControl]\r\n|REPLACE|0|u.ini|S|K=v\r\n";
    std::u16string name = u"Torvane K3820";
    DriverUpgradeInfo1 info{name.data(), nullptr};
    // The first upgrade finds a version not yet applied and runs the script.
    EXPECT_TRUE(ui.upgradePrinter(1, reinterpret_cast<BYTE*>(&info)));
    auto ini = machine::hostPath(machine::windowsDirectory() + "\\u.ini");
    EXPECT_TRUE(std::filesystem::exists(*ini));
    std::filesystem::remove(*ini);
    // The second upgrade sees the same version, so the script does not run and the removed file
    // stays absent.
    EXPECT_TRUE(ui.upgradePrinter(1, reinterpret_cast<BYTE*>(&info)));
    EXPECT_FALSE(std::filesystem::exists(*ini));
    // Only level 1 is accepted.
    EXPECT_FALSE(ui.upgradePrinter(2, reinterpret_cast<BYTE*>(&info)));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST_F(PrinterEventsTest, AliasDataIsStoredAtInitialisation) {
    auto ini = machine::hostPath(machine::windowsDirectory() + "\\KT38.INI");
    // The ALIAS section maps the key AA to section S, whose two entries become the stored data.
    std::ofstream(*ini, std::ios::binary) << "[ALIAS]\r\nAA=S\r\n[S]\r\nQ1=V1\r\nQ2=V2\r\n";
    HANDLE p = addPrinter(u"Torvane K3820");
    ASSERT_NE(p, 0u);
    // Each entry of S is written as "AA!key=value". The entries are joined by "!", the data ends
    // in ";", and there is no zero terminator (the vector is built without ansi). AA=S with Q1=V1
    // and Q2=V2 gives "AA!Q1=V1!AA!Q2=V2;".
    std::string expected = "AA!Q1=V1!AA!Q2=V2;";
    EXPECT_EQ(dataA(p, "ALIAS"), std::vector<uint8_t>(expected.begin(), expected.end()));
}

TEST_F(PrinterEventsTest, ConnectionInstallerRunsFromTheDriverFolderAndIsWaitedFor) {
    int runs = 0;
    // A fake installer that counts its runs and exits with 0, so the driver's wait returns at
    // once.
    ipc::registerProgram("QRVDRVIN.EXE", [&](const ipc::ProgramStart&) -> DWORD {
        ++runs;
        return 0;
    });
    // Clears earlier starts so that back() below is a start made by this test.
    ipc::clearProgramStarts();
    ASSERT_NE(addPrinter(u"Torvane K3820"), 0u);
    // Adding the printer already runs the installer once.
    EXPECT_EQ(runs, 1);
    std::u16string name = u"Torvane K3820,LocalsplOnly";
    EXPECT_TRUE(ui.printerEvent(name.data(), PRINTER_EVENT_ADD_CONNECTION, 0, 0));
    EXPECT_EQ(runs, 2);
    auto starts = ipc::programStarts();
    ASSERT_FALSE(starts.empty());
    const std::string d2 = machine::driverDirectory() + "\\2\\";
    // The installer and the INF are given as full quoted paths in the "2" subfolder. The UI DLL is
    // given by bare name, and the printer by its name without the ",LocalsplOnly" suffix.
    EXPECT_EQ(starts.back().commandLine, "\"" + d2 + "QRVDRVIN.EXE\" -i \"" + d2 + "KT38.INF\" -d \"KT38UI.DLL\" -n \"Torvane K3820\"");
    EXPECT_EQ(starts.back().showCommand, SW_SHOWNOACTIVATE);
    // From here on, starting QRVDRVIN.EXE fails.
    ipc::unregisterProgram("QRVDRVIN.EXE");
    // An installer that cannot start is skipped, not waited for.
    EXPECT_TRUE(ui.printerEvent(name.data(), PRINTER_EVENT_ADD_CONNECTION, 0, 0));
}

}  // namespace
