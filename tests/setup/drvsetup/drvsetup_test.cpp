// The installer and the remover on a fresh machine: the package copied
// and registered, a page printed through the installed printer, the
// machine clean again after the removal.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <memory>

#include "platform/base/clock.h"
#include "platform/base/handles.h"
#include "platform/base/machine.h"
#include "platform/base/wstr.h"
#include "platform/files/fileapi.h"
#include "platform/framework/msgbox.h"
#include "platform/framework/script.h"
#include "platform/ipc/process.h"
#include "platform/ipc/sync.h"
#include "platform/registry/registry.h"
#include "platform/spooler/spooler.h"
#include "platform/window/window.h"
#include "setup/drvsetup/drvsetup.h"
#include "setup/drvsetup/filelists.h"
#include "setup/drvsetup/lzexpand.h"
#include "setup/drvsetup/switches.h"
#include "setup/drvsetup/temporaries.h"
#include "tests/setup/drvsetup/package.h"
#include "tests/setup/drvsetup/printpage.h"
#include "tests/setup/drvsetup/snapshot.h"
#include "tests/support/faultloop.h"
#include "tests/support/testroot.h"

namespace fs = std::filesystem;
using setuptest::differences;
using setuptest::readHostFile;
using setuptest::snapshot;
using setuptest::writeHostFile;

namespace {

constexpr const char* kDevice = "SYSTEM\\CurrentControlSet\\Enum\\USBPRINT\\Torvane_CorporationTorvane_K3820";
const std::string kDrivers = "C:\\WINNT\\system32\\spool\\drivers\\w32x86";

fs::path host(const std::string& windowsPath) { return *machine::hostPath(windowsPath); }

bool keyExists(HKEY root, const std::string& path) {
    HKEY k = 0;
    if (RegOpenKeyExA(root, path.c_str(), 0, KEY_READ, &k) != ERROR_SUCCESS) return false;
    RegCloseKey(k);
    return true;
}

std::string stringValue(HKEY root, const std::string& path, const char* name) {
    HKEY k = 0;
    if (RegOpenKeyExA(root, path.c_str(), 0, KEY_READ, &k) != ERROR_SUCCESS) return "<no key>";
    char buf[512] = {};
    DWORD size = sizeof buf - 1, type = 0;
    LONG rc = RegQueryValueExA(k, name, nullptr, &type, reinterpret_cast<BYTE*>(buf), &size);
    RegCloseKey(k);
    return rc == ERROR_SUCCESS ? std::string(buf) : "<none>";
}

std::vector<BYTE> binaryValue(HKEY root, const std::string& path, const char* name) {
    HKEY k = 0;
    if (RegOpenKeyExA(root, path.c_str(), 0, KEY_READ, &k) != ERROR_SUCCESS) return {};
    BYTE buf[64] = {};
    DWORD size = sizeof buf, type = 0;
    LONG rc = RegQueryValueExA(k, name, nullptr, &type, buf, &size);
    RegCloseKey(k);
    return rc == ERROR_SUCCESS ? std::vector<BYTE>(buf, buf + size) : std::vector<BYTE>{};
}

void setDword(const std::string& path, const char* name, DWORD v) {
    HKEY k = 0;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr), 0);
    RegSetValueExA(k, name, 0, REG_DWORD, reinterpret_cast<BYTE*>(&v), sizeof v);
    RegCloseKey(k);
}

// The platform's USB printer instances: the one in use on hub port 3. The
// device keys let administrators only read and change the access list.
void makeUsbInstances() {
    setDword(std::string(kDevice) + "\\5&aa&0&USB002\\Control", "DeviceReference", 0);
    setDword(std::string(kDevice) + "\\6&bb&0&USB003\\Control", "DeviceReference", 7);
    HKEY k = 0;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, (std::string(kDevice) + "\\6&bb&0&USB003\\Device Parameters").c_str(),
                              0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr),
              0);
    RegSetValueExA(k, "PortName", 0, REG_SZ, reinterpret_cast<const BYTE*>("USB003"), 7);
    RegCloseKey(k);
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, kDevice, 0, KEY_ALL_ACCESS, &k), 0);
    KeyAce list[] = {registry::makeAce(ACCESS_ALLOWED_ACE_TYPE, CONTAINER_INHERIT_ACE, KEY_READ, SID_EVERYONE),
                     registry::makeAce(ACCESS_ALLOWED_ACE_TYPE, CONTAINER_INHERIT_ACE, KEY_ALL_ACCESS, SID_LOCAL_SYSTEM),
                     registry::makeAce(ACCESS_ALLOWED_ACE_TYPE, CONTAINER_INHERIT_ACE, KEY_READ | WRITE_DAC,
                                       SID_ADMINISTRATORS)};
    ASSERT_EQ(RegSetKeyAcl(k, list, 3), 0);
    RegCloseKey(k);
}

bool printerExists() {
    HANDLE p = 0;
    if (!OpenPrinterW(u"Torvane K3820", &p, nullptr)) return false;
    ClosePrinter(p);
    return true;
}

class Setup : public ::testing::Test {
protected:
    void SetUp() override {
        framework::script().reset();
        ipc::clearProgramStarts();
        for (const char* p : {"qrvbces.exe", "portshare.exe"})
            ipc::registerProgram(p, [](const ipc::ProgramStart&) { return DWORD(0); });
        debugFile_ = (root_.path() / "debug.txt").string();
        setenv("K3820_DEBUG", debugFile_.c_str(), 1);
    }
    void TearDown() override {
        unsetenv("K3820_DEBUG");
        ipc::clearPrograms();
        registry::closeConnection();
    }
    std::string debugText() {
        auto b = readHostFile(debugFile_);
        return std::string(b.begin(), b.end());
    }
    std::string boxes() {
        std::string all;
        for (const auto& b : framework::script().messageBoxes()) all += b.title + ": " + b.text + "\n";
        return all;
    }
    std::vector<std::string> startsOf(const std::string& word) {
        std::vector<std::string> lines;
        for (const auto& s : ipc::programStarts())
            if (s.commandLine.find(word) != std::string::npos) lines.push_back(s.commandLine);
        return lines;
    }
    TestRoot root_;
    ScopedVirtualClock clock_;
    std::string debugFile_;
};

}  // namespace

TEST(DrvsetupSwitches, OnlyAtTheStartOfAWord) {
    struct Case {
        const char* line;
        bool remove, copy;
        const char* source;
    } cases[] = {
        {"-iC:\\PKG", false, true, "C:\\PKG"},
        {"-r -iC:\\PKG", false, false, "C:\\PKG"},
        {"-iD:\\pkg-data-r", false, true, "D:\\pkg-data-r"},  // "-d"/"-r" inside a directory are no switches
        {"-pUSB002 -d", true, true, ""},
        {"", false, true, ""},
    };
    for (const auto& c : cases) {
        drvsetup::Switches s = drvsetup::parseSwitches(c.line);
        EXPECT_EQ(s.remove, c.remove) << c.line;
        EXPECT_EQ(s.copy, c.copy) << c.line;
        EXPECT_EQ(s.source, c.source) << c.line;
    }
}

TEST(DrvsetupLz, CompressedFilesExpandAndBrokenOnesAreRefused) {
    std::vector<uint8_t> data;
    for (int i = 0; i < 20000; ++i) data.push_back(static_cast<uint8_t>((i * 7) % 13 + (i / 1000)));
    for (const auto& sample : {data, std::vector<uint8_t>{'a', 'b', 'c', 'a', 'b', 'c', 'a', 'b', 'c'},
                               std::vector<uint8_t>{}}) {
        auto packed = setuptest::szddCompress(sample);
        ASSERT_TRUE(drvsetup::lzCompressed(packed));
        auto out = drvsetup::lzExpand(packed);
        ASSERT_TRUE(out.has_value());
        EXPECT_EQ(*out, sample);
    }
    EXPECT_LT(setuptest::szddCompress(data).size(), data.size() / 2);
    // A reference into the space-filled window before anything was written.
    std::vector<uint8_t> spaces = {'S', 'Z', 'D', 'D', 0x88, 0xF0, 0x27, 0x33, 'A', 0, 5, 0, 0, 0, 0x00, 0x00, 0x02};
    EXPECT_EQ(drvsetup::lzExpand(spaces), std::vector<uint8_t>(5, ' '));
    // A stream cut short, and a length the codes do not reach.
    auto cut = setuptest::szddCompress(data);
    cut.resize(cut.size() / 2);
    EXPECT_FALSE(drvsetup::lzExpand(cut).has_value());
    auto forged = setuptest::szddCompress(data);
    forged[13] = 0x7F;
    EXPECT_FALSE(drvsetup::lzExpand(forged).has_value());
    // A plain file is taken as it is.
    EXPECT_EQ(drvsetup::lzExpand(data), data);
}

TEST(DrvsetupLists, DependentFilesEachOnceWithTheExtraZero) {
    std::string list = drvsetup::dependentFileList();
    ASSERT_GE(list.size(), 2u);
    EXPECT_EQ(list.substr(0, 24), std::string("kt38driv.dll\0kt38ui.dll\0", 24));
    EXPECT_EQ(list.substr(list.size() - 2), std::string("\0\0", 2));
    size_t names = 0;
    for (size_t i = 0; i + 1 < list.size(); ++i) names += list[i] == '\0';
    EXPECT_EQ(names, 40u);
}

TEST_F(Setup, InstallPrintAPageAndRemoveAgain) {
    makeUsbInstances();
    auto files = setuptest::makePackage("C:\\PKG", {"kt38driv.dll", "terms.txt", "Usbname.dll"}, true);
    ASSERT_EQ(drvsetup::run("C:\\PKG\\drvsetup.exe"), 0) << debugText() << boxes();
    EXPECT_TRUE(framework::script().messageBoxes().empty());

    // The background programs were stopped first; each file is where it belongs, expanded.
    auto stops = startsOf(" -u");
    ASSERT_EQ(stops.size(), 2u);
    EXPECT_EQ(stops[0], "C:\\WINNT\\system32\\qrvbces.exe -u");
    EXPECT_EQ(stops[1], "C:\\WINNT\\system32\\Portshare.exe -u");
    for (const char* n : drvsetup::kSystemFiles) {
        for (const auto& f : files) {
            if (f.name == n) {
                EXPECT_EQ(readHostFile(host("C:\\WINNT\\system32\\" + f.name)), f.content) << n;
            }
        }
    }
    for (const char* n : drvsetup::kDriverFiles)
        for (const auto& f : files)
            if (f.name == n) {
                EXPECT_EQ(readHostFile(host(kDrivers + "\\" + f.name)), f.content) << n;
                EXPECT_EQ(readHostFile(host(kDrivers + "\\2\\" + f.name)), f.content) << n;
            }
    EXPECT_TRUE(fs::exists(host("C:\\WINNT\\qrvstat.ini")));
    EXPECT_TRUE(fs::exists(host("C:\\WINNT\\system32\\spool\\prtprocs\\w32x86\\k3print.dll")));

    // The spooler's records and the printer on the port of the instance in use.
    HANDLE p = 0;
    ASSERT_TRUE(OpenPrinterW(u"Torvane K3820", &p, nullptr));
    DWORD need = 0;
    GetPrinterA(p, 2, nullptr, 0, &need);
    std::vector<BYTE> buf(need);
    ASSERT_TRUE(GetPrinterA(p, 2, buf.data(), need, &need));
    const auto* info = reinterpret_cast<const PRINTER_INFO_2A*>(buf.data());
    EXPECT_STREQ(info->pPortName, "USB003");
    EXPECT_STREQ(info->pDriverName, "Torvane K3820");
    EXPECT_STREQ(info->pPrintProcessor, "Torvane K3820 Print Processor");
    EXPECT_STREQ(info->pDatatype, "QEMF");
    GetPrinterDriverA(p, nullptr, 3, nullptr, 0, &need);
    buf.assign(need, 0);
    ASSERT_TRUE(GetPrinterDriverA(p, nullptr, 3, buf.data(), need, &need));
    EXPECT_STREQ(reinterpret_cast<const DRIVER_INFO_3A*>(buf.data())->pMonitorName, "Torvane Network Port");
    ClosePrinter(p);
    EXPECT_EQ(stringValue(HKEY_LOCAL_MACHINE, toUtf8(spooler::monitorKeyPath(u"Torvane Network Port")), "Driver"),
              "qrvlmpm.dll");

    // The device keys: dacl ran on each instance, the values are written, and
    // the keys' lists are what they were (no one else may write them).
    auto dacls = startsOf("dacl.exe");
    ASSERT_EQ(dacls.size(), 2u);
    EXPECT_EQ(dacls[1], "C:\\PKG\\dacl.exe /" + std::string(kDevice) + "\\6&bb&0&USB003");
    const std::string inUse = std::string(kDevice) + "\\6&bb&0&USB003";
    EXPECT_EQ(stringValue(HKEY_LOCAL_MACHINE, inUse, "Class"), "Printer");
    EXPECT_EQ(stringValue(HKEY_LOCAL_MACHINE, inUse, "DeviceDesc"), "Torvane K3820");
    EXPECT_EQ(stringValue(HKEY_LOCAL_MACHINE, inUse, "Mfg"), "Torvane");
    HKEY k = 0;
    EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, inUse.c_str(), 0, KEY_SET_VALUE, &k), LONG(ERROR_ACCESS_DENIED));
    machine::setSetting("User", "Bob");
    EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, inUse.c_str(), 0, KEY_SET_VALUE, &k), LONG(ERROR_ACCESS_DENIED));
    machine::setSetting("User", "Administrator");

    // The defaults: the per-printer key that the printer data names, seeded.
    const std::string ofn = "Software\\Quorvel\\kt38SW32.EXE\\OFN1";
    EXPECT_EQ(binaryValue(HKEY_LOCAL_MACHINE, ofn, "AlignB"), std::vector<BYTE>{8});
    EXPECT_EQ(binaryValue(HKEY_LOCAL_MACHINE, ofn, "PhotoAlignD"), std::vector<BYTE>{15});
    EXPECT_EQ(binaryValue(HKEY_LOCAL_MACHINE, ofn, "CartLeft"), std::vector<BYTE>{0x50});
    EXPECT_EQ(binaryValue(HKEY_LOCAL_MACHINE, ofn, "LevelK"), (std::vector<BYTE>{0, 0, 0, 0}));
    EXPECT_EQ(stringValue(HKEY_LOCAL_MACHINE, ofn, "ShowBellwick"), "0");
    EXPECT_EQ(stringValue(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run", "Portshare"),
              "Portshare.exe");
    EXPECT_EQ(stringValue(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunOnce", "QrvInstall"),
              "<none>");
    EXPECT_EQ(stringValue(HKEY_CURRENT_USER, "Software\\Microsoft\\Windows NT\\CurrentVersion\\Windows", "Device"),
              "Torvane K3820,winspool,USB003");
    EXPECT_TRUE(keyExists(HKEY_LOCAL_MACHINE, "Software\\Portshare\\Torvane K3820"));
    EXPECT_EQ(startsOf("Portshare -i").size(), 1u);
    EXPECT_NE(debugText().find("RUN Portshare.EXE\n"), std::string::npos);

    // A page through the installed printer reaches the port as one sheet.
    cmdstream::Stream out = setuptest::printPage(u"USB003");
    EXPECT_TRUE(out.ok) << out.error;
    ASSERT_EQ(out.sheets.size(), 1u);
    EXPECT_FALSE(out.sheets[0].swaths.empty());

    // The removal leaves the machine without the printer, its records and files.
    ipc::clearProgramStarts();
    ASSERT_EQ(drvsetup::run("C:\\PKG\\drvsetup.exe -d"), 0);
    EXPECT_FALSE(printerExists());
    for (const auto& key : {spooler::driverKeyPath(u"Torvane K3820"), spooler::monitorKeyPath(u"Torvane Network Port"),
                            spooler::printProcessorKeyPath(u"Torvane K3820 Print Processor"),
                            spooler::printerKeyPath(u"Torvane K3820")})
        EXPECT_FALSE(keyExists(HKEY_LOCAL_MACHINE, toUtf8(key))) << toUtf8(key);
    EXPECT_FALSE(keyExists(HKEY_LOCAL_MACHINE, "Software\\Portshare"));
    EXPECT_FALSE(keyExists(HKEY_LOCAL_MACHINE, "Software\\Quorvel\\kt38SW32.EXE"));
    EXPECT_EQ(stringValue(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run", "Portshare"),
              "<none>");
    for (const char* n : drvsetup::kDriverFiles) {
        EXPECT_FALSE(fs::exists(host(kDrivers + "\\" + n))) << n;
        EXPECT_FALSE(fs::exists(host(kDrivers + "\\2\\" + n))) << n;
    }
    // What was copied to the system directory, the status library's settings
    // file and the spooler's copy of the processor stay.
    EXPECT_TRUE(fs::exists(host("C:\\WINNT\\system32\\Portshare.dll")));
    EXPECT_TRUE(fs::exists(host("C:\\WINNT\\qrvstat.ini")));
    EXPECT_TRUE(fs::exists(host("C:\\WINNT\\system32\\spool\\prtprocs\\w32x86\\k3print.dll")));
    auto starts = startsOf("qrvbces.exe");
    ASSERT_EQ(starts.size(), 2u);
    EXPECT_EQ(starts[0], "C:\\WINNT\\system32\\qrvbces.exe -u");
    EXPECT_EQ(starts[1], "C:\\WINNT\\system32\\qrvbces.exe");

    // Installing again gives the same printer.
    ASSERT_EQ(drvsetup::run("C:\\PKG\\drvsetup.exe"), 0);
    EXPECT_TRUE(printerExists());
    EXPECT_TRUE(framework::script().messageBoxes().empty());
}

TEST_F(Setup, AFileThatCannotBeCopiedStopsTheInstallation) {
    setuptest::makePackage("C:\\PKG", {});
    fs::remove(host("C:\\PKG\\qedf.dll"));
    EXPECT_EQ(drvsetup::run("drvsetup.exe -iC:\\PKG"), 1);
    auto boxes = framework::script().messageBoxes();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].title, "Printer Installer");
    EXPECT_EQ(boxes[0].text, "cannot find file C:\\PKG\\qedf.dll");
    EXPECT_EQ(boxes[0].flags & (MB_ICONMASK | MB_SETFOREGROUND), MB_ICONERROR | MB_SETFOREGROUND);
    EXPECT_EQ(boxes[1].title, "Fatal Error");
    EXPECT_EQ(boxes[1].text, "Install Failed");
    // The package is placed whole or not at all: no file of it is left, not
    // even the folder made for it, nothing is registered.
    EXPECT_FALSE(fs::exists(host(kDrivers + "\\k3print.dll")));
    EXPECT_FALSE(fs::exists(host(kDrivers + "\\SOUNDS.ZIP")));
    EXPECT_FALSE(fs::exists(host("C:\\WINNT\\system32\\Portshare.dll")));
    EXPECT_FALSE(fs::exists(host(kDrivers)));
    EXPECT_FALSE(printerExists());
    EXPECT_FALSE(keyExists(HKEY_LOCAL_MACHINE, toUtf8(spooler::driverKeyPath(u"Torvane K3820"))));

    // A target held open: an older file is reported, the same file counts as copied.
    setuptest::makePackage("C:\\PKG", {});
    writeHostFile(host(kDrivers + "\\terms.txt"), {'o', 'l', 'd'});
    HANDLE held = CreateFileA((kDrivers + "\\terms.txt").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, 0);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    framework::script().reset();
    EXPECT_EQ(drvsetup::run("drvsetup.exe -iC:\\PKG"), 1);
    ASSERT_FALSE(framework::script().messageBoxes().empty());
    EXPECT_EQ(framework::script().messageBoxes()[0].text, "cannot create file " + kDrivers + "\\terms.txt");
    CloseHandle(held);
    fs::copy_file(host("C:\\PKG\\terms.txt"), host(kDrivers + "\\terms.txt"), fs::copy_options::overwrite_existing);
    held = CreateFileA((kDrivers + "\\terms.txt").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, 0);
    framework::script().reset();
    EXPECT_EQ(drvsetup::run("drvsetup.exe -iC:\\PKG"), 0) << boxes.size();
    EXPECT_TRUE(printerExists());
    CloseHandle(held);
}

TEST_F(Setup, RegisteringWithoutCopyingAndAPortHostThatRuns) {
    setuptest::makePackage("C:\\PKG", {});
    ASSERT_EQ(drvsetup::run("drvsetup.exe -iC:\\PKG"), 0);
    ASSERT_EQ(drvsetup::run("drvsetup.exe -d"), 0);
    // A live port host window, and a package file changed since.
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = DefWindowProcA;
    wc.lpszClassName = "PortshareStandIn";
    RegisterClassExA(&wc);
    HWND hostWindow = CreateWindowExA(0, "PortshareStandIn", "Portshare", 0, 0, 0, 10, 10, 0, 0, 0, nullptr);
    ASSERT_NE(hostWindow, 0u);
    setDword("Software\\Portshare", "hWndPortshare", hostWindow);
    writeHostFile(host("C:\\PKG\\kt38rme.doc"), {'n', 'e', 'w'});
    ipc::clearProgramStarts();
    // The driver files were removed with the printer: without copying, the driver cannot be added.
    EXPECT_EQ(drvsetup::run("drvsetup.exe -r -iC:\\PKG"), 1);
    EXPECT_NE(debugText().find("Failed AddPrinterDriver() - 2\n"), std::string::npos);
    // Put back as copied before, "-r" registers again without copying or stopping anything.
    framework::script().reset();
    setuptest::makePackage(kDrivers, {});
    writeHostFile(host(kDrivers + "\\kt38rme.doc"), {'o', 'l', 'd'});
    ipc::clearProgramStarts();
    EXPECT_EQ(drvsetup::run("drvsetup.exe -r -iC:\\PKG"), 0);
    EXPECT_TRUE(printerExists());
    EXPECT_EQ(readHostFile(host(kDrivers + "\\kt38rme.doc")), (std::vector<uint8_t>{'o', 'l', 'd'}));
    EXPECT_TRUE(startsOf(" -u").empty());
    EXPECT_TRUE(startsOf("Portshare -i").empty());  // it runs already
    // No USB printer instance: no dacl, the first USB port.
    EXPECT_TRUE(startsOf("dacl.exe").empty());
    EXPECT_EQ(stringValue(HKEY_LOCAL_MACHINE, toUtf8(spooler::printerKeyPath(u"Torvane K3820")), "Port"), "USB001");
    DestroyWindow(hostWindow);
}

TEST_F(Setup, RemovingWhatIsNotThereOrStillUsedLosesNothingElse) {
    // Another product's printer with its application id, and INF files: one
    // naming the printer, one not, one whose only mention is split across
    // two 254-character pieces of a long line.
    setDword("System\\CurrentControlSet\\Control\\Print\\Printers\\Kiv Printer\\PrinterDriverData", "KivApp32AppId",
             1);
    HKEY run = 0;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run", 0, nullptr, 0,
                              KEY_ALL_ACCESS, nullptr, &run, nullptr),
              0);
    RegSetValueExA(run, "QrvStart", 0, REG_SZ, reinterpret_cast<const BYTE*>("qrvgo1.exe"), 11);
    RegCloseKey(run);
    auto text = [](const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); };
    writeHostFile(host("C:\\WINNT\\inf\\oem1.inf"), text("[Strings]\nPrinter=\"Torvane K3820\"\n"));
    writeHostFile(host("C:\\WINNT\\inf\\oem2.inf"), text("[Strings]\nPrinter=\"Other\"\n"));
    writeHostFile(host("C:\\WINNT\\inf\\oem3.INF"), text(std::string(250, 'x') + "Torvane K3820\n"));

    // Nothing installed: every deletion fails quietly, the program is started again.
    ASSERT_EQ(drvsetup::run("drvsetup.exe -d"), 0);
    std::string debug = debugText();
    for (const char* line : {"UnintallPrinter\n", "Failed Delete Printer\n", "Failed DeletePrinterDriver() - 1797\n",
                             "Failed DeleteMonitor() - 3000\n", "Failed DeletePrintProcessor() - 1798\n",
                             "DeleteMyInf() - C:\\WINNT\\inf\\*.inf\n", "DeleteMyInf() - Found=Torvane K3820\n"})
        EXPECT_NE(debug.find(line), std::string::npos) << line;
    EXPECT_EQ(startsOf("qrvbces.exe").back(), "C:\\WINNT\\system32\\qrvbces.exe");
    EXPECT_TRUE(framework::script().messageBoxes().empty());
    EXPECT_FALSE(fs::exists(host("C:\\WINNT\\inf\\oem1.inf")));
    EXPECT_TRUE(fs::exists(host("C:\\WINNT\\inf\\oem2.inf")));
    EXPECT_TRUE(fs::exists(host("C:\\WINNT\\inf\\oem3.INF")));
    EXPECT_EQ(stringValue(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run", "QrvStart"),
              "qrvgo1.exe");
    // The other printer's data key was looked at, nothing was made under it.
    EXPECT_TRUE(keyExists(HKEY_LOCAL_MACHINE, "System\\CurrentControlSet\\Control\\Print\\Printers\\Kiv Printer"));

    // Installed with a second printer on the same driver: the removal takes the
    // first printer and its settings key, the driver, its files and the other
    // printer's settings key stay.
    setuptest::makePackage("C:\\PKG", {});
    ASSERT_EQ(drvsetup::run("drvsetup.exe -iC:\\PKG"), 0);
    std::string second = "Torvane K3820 (2)", port = "USB002", drv = "Torvane K3820",
                proc = "Torvane K3820 Print Processor", type = "QEMF";
    PRINTER_INFO_2A p2{};
    p2.pPrinterName = second.data();
    p2.pPortName = port.data();
    p2.pDriverName = drv.data();
    p2.pPrintProcessor = proc.data();
    p2.pDatatype = type.data();
    HANDLE added = AddPrinterA(nullptr, 2, reinterpret_cast<BYTE*>(&p2));
    ASSERT_NE(added, 0u);
    ClosePrinter(added);
    ASSERT_TRUE(keyExists(HKEY_LOCAL_MACHINE, "Software\\Quorvel\\kt38SW32.EXE\\OFN11"));
    ASSERT_EQ(drvsetup::run("drvsetup.exe -d"), 0);
    EXPECT_FALSE(printerExists());
    EXPECT_NE(debugText().find("Failed DeletePrinterDriver() - 3001\n"), std::string::npos);
    EXPECT_TRUE(keyExists(HKEY_LOCAL_MACHINE, toUtf8(spooler::driverKeyPath(u"Torvane K3820"))));
    EXPECT_TRUE(keyExists(HKEY_LOCAL_MACHINE, toUtf8(spooler::monitorKeyPath(u"Torvane Network Port"))));
    EXPECT_TRUE(fs::exists(host(kDrivers + "\\2\\kt38ui.dll")));
    EXPECT_FALSE(keyExists(HKEY_LOCAL_MACHINE, "Software\\Quorvel\\kt38SW32.EXE\\OFN1"));
    EXPECT_TRUE(keyExists(HKEY_LOCAL_MACHINE, "Software\\Quorvel\\kt38SW32.EXE\\OFN11"));
    HANDLE h = 0;
    EXPECT_TRUE(OpenPrinterA(second.data(), &h, nullptr));
    ClosePrinter(h);
}

TEST_F(Setup, TheProgramInstallsAndRemovesAsItsOwnProcess) {
    setuptest::makePackage("C:\\PKG", {});
    // A live port host window: the program does not start one of its own.
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = DefWindowProcA;
    wc.lpszClassName = "PortshareStandIn";
    RegisterClassExA(&wc);
    HWND hostWindow = CreateWindowExA(0, "PortshareStandIn", "Portshare", 0, 0, 0, 10, 10, 0, 0, 0, nullptr);
    setDword("Software\\Portshare", "hWndPortshare", hostWindow);
    auto runProgram = [](std::string cmd) {
        STARTUPINFOA si{};
        si.cb = sizeof si;
        PROCESS_INFORMATION pi{};
        EXPECT_TRUE(CreateProcessA(nullptr, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
        EXPECT_EQ(WaitForSingleObject(pi.hProcess, INFINITE), WAIT_OBJECT_0);
        DWORD code = 99;
        GetExitCodeProcess(pi.hProcess, &code);
        CloseHandle(pi.hProcess);
        CloseHandle(pi.hThread);
        return code;
    };
    EXPECT_EQ(runProgram("C:\\PKG\\drvsetup.exe"), 0u);
    EXPECT_TRUE(printerExists());
    EXPECT_TRUE(keyExists(HKEY_LOCAL_MACHINE, "Software\\Quorvel\\kt38SW32.EXE\\OFN1"));
    EXPECT_EQ(runProgram("C:\\PKG\\drvsetup.exe -d"), 0u);
    EXPECT_FALSE(printerExists());
    EXPECT_FALSE(fs::exists(host(kDrivers + "\\kt38driv.dll")));
    DestroyWindow(hostWindow);
}

TEST_F(Setup, ADeviceKeyWhoseListStaysClosedIsNotWritten) {
    makeUsbInstances();
    setuptest::makePackage("C:\\PKG", {});
    ipc::registerProgram("dacl.exe", [](const ipc::ProgramStart&) { return DWORD(ERROR_ACCESS_DENIED); });
    ASSERT_EQ(drvsetup::run("drvsetup.exe -iC:\\PKG"), 0);
    const std::string inUse = std::string(kDevice) + "\\6&bb&0&USB003";
    EXPECT_EQ(stringValue(HKEY_LOCAL_MACHINE, inUse, "Class"), "<none>");
    EXPECT_NE(debugText().find("dacl failed on " + inUse + " - 5\n"), std::string::npos);
    // The printer is still installed on the port of the instance in use.
    EXPECT_EQ(stringValue(HKEY_LOCAL_MACHINE, toUtf8(spooler::printerKeyPath(u"Torvane K3820")), "Port"), "USB003");
}

// After an installation, a printed page and the removal the machine is as
// it was, but for what the removal keeps on purpose: the files copied to the
// system directory, the status library's settings file, the spooler's copy
// of the print processor, and the device's own key values.
TEST_F(Setup, AfterInstallAndRemovalTheMachineIsAsBefore) {
    makeUsbInstances();
    // The keys a machine has before any printer is installed.
    for (const char* standard :
         {"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run", "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunOnce",
          "System\\CurrentControlSet\\Control\\Print\\Printers", "System\\CurrentControlSet\\Control\\Print\\Monitors",
          "System\\CurrentControlSet\\Control\\Print\\Environments\\Windows NT x86\\Drivers\\Version-2",
          "System\\CurrentControlSet\\Control\\Print\\Environments\\Windows NT x86\\Print Processors"}) {
        HKEY k = 0;
        ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, standard, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr), 0);
        RegCloseKey(k);
    }
    HKEY user = 0;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Microsoft\\Windows NT\\CurrentVersion\\Windows", 0, nullptr,
                              0, KEY_ALL_ACCESS, nullptr, &user, nullptr),
              0);
    RegCloseKey(user);
    setuptest::makePackage("C:\\PKG", {}, true);
    const std::string debugName = fs::relative(debugFile_, root_.path() / "c").string();
    auto before = snapshot(root_.path());
    ASSERT_EQ(drvsetup::run("drvsetup.exe -iC:\\PKG"), 0) << boxes();
    cmdstream::Stream out = setuptest::printPage(u"USB003");
    ASSERT_TRUE(out.ok) << out.error;
    ASSERT_EQ(drvsetup::run("drvsetup.exe -d"), 0);
    EXPECT_EQ(startsOf("Portshare.exe -u").size(), 2u) << "the port host is stopped for the removal too";

    std::vector<std::string> kept;
    for (const char* n : drvsetup::kSystemFiles) kept.push_back("added file WINNT/system32/" + std::string(n));
    kept.push_back("added file WINNT/qrvstat.ini");
    kept.push_back("added file WINNT/system32/spool/prtprocs/w32x86/k3print.dll");
    // The spooler's own job counter.
    kept.push_back("added value HKLM\\System\\CurrentControlSet\\Control\\Print : NextJobId");
    auto keptOnPurpose = [&](const std::string& d) {
        for (const std::string& k : kept)
            if (strEqualNoCase(d, k)) return true;
        // The device keys describe the device, which is still there.
        if (d.find(std::string(" HKLM\\") + kDevice) != std::string::npos) return true;
        return d.find(debugName) != std::string::npos;
    };
    std::vector<std::string> left;
    for (const std::string& d : differences(before, snapshot(root_.path())))
        if (!keptOnPurpose(d)) left.push_back(d);
    EXPECT_TRUE(left.empty()) << ::testing::PrintToString(left);
}

// A compressed file that cannot be expanded never costs the machine the
// installed file it was to replace.
TEST_F(Setup, ADamagedCompressedFileLeavesTheInstalledFileInPlace) {
    setuptest::makePackage("C:\\PKG", {"kt38rme.doc"});
    ASSERT_EQ(drvsetup::run("drvsetup.exe -iC:\\PKG"), 0) << boxes();
    const auto installed = readHostFile(host(kDrivers + "\\kt38rme.doc"));
    ASSERT_FALSE(installed.empty());
    auto packed = readHostFile(host("C:\\PKG\\kt38rme.do_"));
    packed.resize(packed.size() - 3);
    writeHostFile(host("C:\\PKG\\kt38rme.do_"), packed);
    framework::script().reset();
    EXPECT_EQ(drvsetup::run("drvsetup.exe -iC:\\PKG"), 1);
    auto shown = framework::script().messageBoxes();
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown[0].text, "error copying C:\\PKG\\kt38rme.do_ to " + kDrivers + "\\kt38rme.doc");
    EXPECT_EQ(readHostFile(host(kDrivers + "\\kt38rme.doc")), installed);
    for (const auto& e : fs::directory_iterator(host(kDrivers)))
        EXPECT_FALSE(drvsetup::isTemporary(e.path().filename().string())) << e.path() << " left behind";
    EXPECT_TRUE(printerExists());
}

// A fresh installation that fails after its files are placed takes them
// back, with every registry key and folder it made: the machine is as it
// was. The driver registration fails on a file where the spooler's
// version folder must be; the full disk comes once the package's own files
// are in place (its write points counted by the first run).
TEST_F(Setup, AFailedFreshInstallLeavesTheMachineAsItWas) {
    unsigned long copyWrites = 0;
    struct Row {
        const char* what;
        std::function<void()> fault;
    } rows[] = {
        {"a file where spool\\drivers\\w32x86\\2 must be", [&] { writeHostFile(host(kDrivers + "\\2"), {'x'}); }},
        {"C: full once the package's files are placed",
         [&] { faults::failAt(unsigned(copyWrites) + 1, faults::Write, true); }},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        // Each on a fresh machine of its own.
        registry::closeConnection();
        TestRoot machine;
        setuptest::makePackage("C:\\PKG", {"terms.txt"});
        fs::create_directories(host(kDrivers));
        r.fault();
        const auto before = snapshot(machine.path(), true);
        const unsigned long writes = faults::reached(faults::Write);
        framework::script().reset();
        EXPECT_EQ(drvsetup::run("drvsetup.exe -iC:\\PKG"), 1);
        if (!copyWrites) copyWrites = faults::reached(faults::Write) - writes;
        EXPECT_TRUE(!framework::script().messageBoxes().empty() &&
                    framework::script().messageBoxes().back().text == "Install Failed")
            << boxes();
        EXPECT_FALSE(printerExists());
        const auto left = differences(before, snapshot(machine.path(), true));
        std::string listed;
        for (const std::string& d : left) listed += "\n  " + d;
        EXPECT_TRUE(left.empty()) << left.size() << " left:" << listed;
        faults::failAt(0);
        // With the fault lifted the same package installs.
        fs::remove(host(kDrivers + "\\2"));
        framework::script().reset();
        EXPECT_EQ(drvsetup::run("drvsetup.exe -iC:\\PKG"), 0) << boxes();
        EXPECT_TRUE(printerExists());
        registry::closeConnection();
    }
}

namespace {

// A port host that runs: its window named in the registry, ended by its
// "-u" and made again by a start, as the program does.
class RunningPortHost {
public:
    RunningPortHost() {
        WNDCLASSEXA wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = DefWindowProcA;
        wc.lpszClassName = "PortHostStandIn";
        RegisterClassExA(&wc);
        g_host = this;
        start();
        ipc::registerProgram("portshare.exe", [](const ipc::ProgramStart& s) {
            if (s.commandLine.find(" -u") != std::string::npos) g_host->stop();
            else g_host->start();
            return DWORD(0);
        });
    }
    ~RunningPortHost() {
        stop();
        g_host = nullptr;
    }
    bool running() const { return window_ && IsWindow(window_); }

private:
    void start() {
        window_ = CreateWindowExA(0, "PortHostStandIn", "Portshare", 0, 0, 0, 10, 10, 0, 0, 0, nullptr);
        setDword("Software\\Portshare", "hWndPortshare", window_);
    }
    void stop() {
        if (running()) DestroyWindow(window_);
        window_ = 0;
    }
    static inline RunningPortHost* g_host = nullptr;
    HWND window_ = 0;
};

// Every file of the system and driver folders with its bytes.
std::map<std::string, std::vector<uint8_t>> installedFiles() {
    std::map<std::string, std::vector<uint8_t>> out;
    for (const std::string& folder : {std::string("C:\\WINNT\\system32"), kDrivers})
        for (const auto& e : fs::directory_iterator(host(folder)))
            if (e.is_regular_file()) out[folder + "\\" + e.path().filename().string()] = readHostFile(e.path());
    return out;
}

}  // namespace

// Over an installed package, a copy that fails half-way (a file the new
// package lacks) changes no installed file, and the port host it stopped
// runs again.
TEST_F(Setup, AFailedCopyOverAnInstallKeepsTheOldFilesAndStartsThePortHostAgain) {
    setuptest::makePackage("C:\\PKG", {});
    ASSERT_EQ(drvsetup::run("drvsetup.exe -iC:\\PKG"), 0) << boxes();
    const auto before = installedFiles();
    writeHostFile(host("C:\\PKG\\Portshare.dll"), {'n', 'e', 'w'});
    fs::remove(host("C:\\PKG\\SOUNDS.ZIP"));  // far down the driver list
    RunningPortHost portHost;
    ipc::clearProgramStarts();
    framework::script().reset();
    EXPECT_EQ(drvsetup::run("drvsetup.exe -iC:\\PKG"), 1);
    EXPECT_EQ(framework::script().messageBoxes().size(), 2u) << boxes();
    EXPECT_EQ(installedFiles(), before);
    EXPECT_EQ(startsOf("Portshare.exe -u").size(), 1u);
    EXPECT_EQ(startsOf("Portshare -i").size(), 1u);
    EXPECT_TRUE(portHost.running());
}

// The installation on a fresh machine with its fault points failing in
// turn (a file not created, a full disk, a rename or close that fails, a
// registry write refused): it installs whole, or answers failure and
// leaves the machine exactly as it was, every file, folder, key and value
// (no temporary file, no driver file, no key made on the way), and
// installs cleanly once the fault is lifted. Every run is on a fresh
// machine. An installation has some 500 points and takes seconds: the
// loop fails every 59th; every one is a long run, made by the optimised
// build's tests (by hand: --gtest_also_run_disabled_tests).
void installationLoop(unsigned step, const fs::path& root, const fs::path& debugFile);
TEST_F(Setup, FaultLoopOverTheInstallation) { installationLoop(59, root_.path(), debugFile_); }
TEST_F(Setup, DISABLED_FaultLoopOverTheInstallationEveryPoint) { installationLoop(1, root_.path(), debugFile_); }

void installationLoop(unsigned step, const fs::path& root, const fs::path& debugFile) {
    std::vector<setuptest::PackageFile> package;
    std::map<std::string, std::string> before;
    // The machine emptied in place (the libraries the installation loads
    // and keeps loaded stay the same files), the debug output aside.
    auto freshMachine = [&] {
        registry::closeConnection();
        for (const fs::path& e : std::vector<fs::path>(fs::directory_iterator(root), fs::directory_iterator()))
            if (e != debugFile) fs::remove_all(e);
        package = setuptest::makePackage("C:\\PKG", {"terms.txt"});
        // The system's own folders, as every machine has them.
        fs::create_directories(host("C:\\WINNT\\system32"));
        before = snapshot(root, true);
    };
    freshMachine();
    auto placedWhole = [&](const std::string& folder, const auto& names) {
        for (const char* n : names) {
            for (const auto& f : package) {
                if (f.name == n) {
                    EXPECT_EQ(readHostFile(host(folder + "\\" + n)), f.content) << n;
                }
            }
        }
    };
    auto road = [&] { return drvsetup::run("drvsetup.exe -iC:\\PKG") == 0; };
    auto check = [&](bool succeeded) {
        if (succeeded) {
            placedWhole("C:\\WINNT\\system32", drvsetup::kSystemFiles);
            placedWhole(kDrivers, drvsetup::kDriverFiles);
            for (const std::string& folder : {std::string("C:\\WINNT\\system32"), kDrivers})
                for (const auto& e : fs::directory_iterator(host(folder)))
                    EXPECT_FALSE(drvsetup::isTemporary(e.path().filename().string())) << e.path() << " left behind";
            EXPECT_TRUE(printerExists());
            EXPECT_EQ(stringValue(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run", "Portshare"),
                      "Portshare.exe");
            EXPECT_EQ(binaryValue(HKEY_LOCAL_MACHINE, "Software\\Quorvel\\kt38SW32.EXE\\OFN1", "CartRight"),
                      std::vector<BYTE>{0x30});
        }
        std::string left;
        if (!succeeded) {
            for (const std::string& d : differences(before, snapshot(root, true))) left += "\n  " + d;
            EXPECT_EQ(left, "") << "a failed installation left behind";
        }
        framework::script().reset();
        // A machine a failed installation left as it was is still fresh.
        if (succeeded || !left.empty()) freshMachine();
    };
    // The first installation in a process loads the port-name library, which
    // makes its setting once, when loaded: a run ahead of the count makes
    // every counted run alike.
    EXPECT_TRUE(road());
    check(true);
    EXPECT_GT(testfaults::faultLoop(faults::Create | faults::Write | faults::Rename | faults::Close | faults::Registry,
                                    road, check, step),
              0u);
    registry::closeConnection();
}
