/*
 * Checks the spooler against a configured machine through its public printer calls, the registry
 * it keeps, and the files in the driver directory. Each test uses the Spooler fixture's helpers
 * (addPrinter, addDriver, open, info2 and the driverName it installs) and then checks the results
 * in three places: return codes and GetLastError, the printer's registry keys, and the values the
 * configuration library writes back. Size queries follow the same pattern throughout: a call with
 * no buffer fails with ERROR_INSUFFICIENT_BUFFER and fills need, and a second call with that size
 * succeeds. Fault points come from the faults counter.
 */
#include <cstring>
#include <filesystem>

#include "platform/base/faults.h"
#include "platform/registry/registry.h"
#include "tests/platform/spooler/fixture.h"

namespace {

// Maps a null pointer to "(null)", so a missing string fails the comparison with a readable value
// instead of building a u16string from null.
std::u16string w(const WCHAR* s) { return s ? std::u16string(s) : std::u16string(u"(null)"); }

DWORD dataDword(HANDLE h, const char16_t* name) {
    DWORD v = 0, need = 0, type = 0;
    // Only a 4-byte buffer is offered, and any failure returns 0xFFFFFFFF, a value the test
    // expectations never use as a real answer.
    if (GetPrinterDataW(h, name, &type, reinterpret_cast<BYTE*>(&v), 4, &need) != ERROR_SUCCESS) return 0xFFFFFFFF;
    return v;
}

TEST_F(Spooler, DriverDirectoryAndDriverFilesInItsVersionFolder) {
    DWORD need = 0;
    // The first call passes no buffer only to learn the size in need; the second call then fits
    // exactly.
    EXPECT_FALSE(GetPrinterDriverDirectoryW(nullptr, u"Windows NT x86", 1, nullptr, 0, &need));
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    std::vector<BYTE> buf(need);
    ASSERT_TRUE(GetPrinterDriverDirectoryW(nullptr, u"Windows NT x86", 1, buf.data(), need, &need));
    EXPECT_EQ(toUtf8(reinterpret_cast<WCHAR*>(buf.data())), machine::driverDirectory());
    char a[260];
    // A null environment gives the same folder as "Windows NT x86", and for the ANSI form need
    // counts the characters including the terminator.
    ASSERT_TRUE(GetPrinterDriverDirectoryA(nullptr, nullptr, 1, reinterpret_cast<BYTE*>(a), sizeof a, &need));
    EXPECT_EQ(std::string(a), "C:\\WINNT\\system32\\spool\\drivers\\w32x86");
    EXPECT_EQ(need, std::strlen(a) + 1);
    // An environment the spooler does not serve is refused even with a big enough buffer.
    EXPECT_FALSE(GetPrinterDriverDirectoryW(nullptr, u"Windows 4.0", 1, buf.data(), need, &need));

    // The driver's files sit in the "2" subfolder, which matches the cVersion of 2 reported below.
    for (const char* f : {"KT38DRIV.DLL", "kt38ui.dll", "KT38NTUI.HLP", "KT38STRN.DLL"})
        EXPECT_TRUE(std::filesystem::exists(host(machine::driverDirectory() + "\\2\\" + f))) << f;

    HANDLE h = addPrinter(u"Torvane K3820");
    ASSERT_NE(h, 0u);
    ASSERT_FALSE(GetPrinterDriverW(h, nullptr, 3, nullptr, 0, &need));
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    buf.assign(need, 0);
    ASSERT_TRUE(GetPrinterDriverW(h, nullptr, 3, buf.data(), need, &need));
    auto* d = reinterpret_cast<DRIVER_INFO_3W*>(buf.data());
    EXPECT_EQ(d->cVersion, 2u);
    EXPECT_EQ(toUtf8(d->pConfigFile), machine::driverDirectory() + "\\2\\KT38UI.DLL");
    EXPECT_EQ(toUtf8(d->pDependentFiles), machine::driverDirectory() + "\\2\\KT38STRN.DLL");
    EXPECT_EQ(w(d->pMonitorName), u"Torvane Network Port");

    // In use: neither the driver nor its monitor can go.
    EXPECT_FALSE(DeletePrinterDriverW(nullptr, u"Windows NT x86", u"torvane k3820"));
    // The lowercase name still reaches the in-use check instead of ERROR_UNKNOWN_PRINTER_DRIVER,
    // so driver names are matched without regard to case.
    EXPECT_EQ(GetLastError(), ERROR_PRINTER_DRIVER_IN_USE);
    EXPECT_FALSE(DeleteMonitorW(nullptr, nullptr, u"Torvane Network Port"));
    EXPECT_EQ(GetLastError(), ERROR_PRINT_MONITOR_IN_USE);
    ASSERT_TRUE(DeletePrinter(h));
    ClosePrinter(h);
    EXPECT_TRUE(DeletePrinterDriverW(nullptr, u"Windows NT x86", u"Torvane K3820"));
    // A second delete finds nothing, which shows the first one removed the driver's record.
    EXPECT_FALSE(DeletePrinterDriverW(nullptr, u"Windows NT x86", u"Torvane K3820"));
    EXPECT_EQ(GetLastError(), ERROR_UNKNOWN_PRINTER_DRIVER);
    EXPECT_TRUE(DeleteMonitorW(nullptr, nullptr, u"Torvane Network Port"));

    // A missing file adds nothing.
    std::filesystem::remove(host(machine::driverDirectory() + "\\KT38NTUI.HLP"));
    std::filesystem::remove(host(machine::driverDirectory() + "\\2\\KT38NTUI.HLP"));
    std::u16string monitor = u"Torvane Network Port", env = u"Windows NT x86", dll = u"qrvmon.dll";
    MONITOR_INFO_2W m{monitor.data(), env.data(), dll.data()};
    ASSERT_TRUE(AddMonitorW(nullptr, 2, reinterpret_cast<BYTE*>(&m)));
    // Adding the same monitor a second time fails.
    EXPECT_FALSE(AddMonitorW(nullptr, 2, reinterpret_cast<BYTE*>(&m)));
    EXPECT_FALSE(addDriver());
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    HKEY k = 0;
    // The failed addition leaves no registry key for the driver.
    EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, spooler::driverKeyPath(u"Torvane K3820").c_str(), 0, KEY_READ, &k),
              (LONG)ERROR_FILE_NOT_FOUND);
}

// A driver counts as installed when its registry key opens; the key is closed again straight away.
bool driverKnown(const std::u16string& name) {
    HKEY k = 0;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, spooler::driverKeyPath(name).c_str(), 0, KEY_READ, &k) != ERROR_SUCCESS)
        return false;
    RegCloseKey(k);
    return true;
}

// Files the spooler left half-made in the driver's version folder.
size_t halfMadeFiles(const std::filesystem::path& folder) {
    // With the error_code overload, a missing folder yields an end iterator, so the result is zero
    // instead of an exception.
    size_t n = 0;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(folder, ec))
        if (e.path().filename().string().find(".tmp") != std::string::npos) ++n;
    return n;
}

// A file where the version folder must be fails the driver's addition
// with the platform's code instead of ending the process.
TEST_F(Spooler, AFileInTheVersionFoldersPlaceFailsAddingADriver) {
    // The version folder is deleted with its contents and a plain file is written at its path, so
    // the spooler cannot create the folder there.
    const auto folder = host(machine::driverDirectory() + "\\2");
    std::filesystem::remove_all(folder);
    writeFile(folder, "not a folder");
    driverName = u"Second K3820";
    EXPECT_FALSE(addDriver());
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
    EXPECT_FALSE(driverKnown(driverName));
    // Once the file is gone, the same addition succeeds, which shows the earlier failure came from
    // the file alone.
    std::filesystem::remove(folder);
    EXPECT_TRUE(addDriver());
}

// Every file and registry write of adding a driver failing in turn: the
// addition fails, leaves no half-made file and no record, and the same
// addition succeeds once the fault is lifted.
TEST_F(Spooler, AddingADriverFailsWholeAtEachFaultPoint) {
    const auto folder = host(machine::driverDirectory() + "\\2");
    driverName = u"Counted K3820";
    // The number of fault points crossed by one successful addition is the difference in
    // faults::reached across that call.
    unsigned long before = faults::reached();
    ASSERT_TRUE(addDriver());
    const unsigned long points = faults::reached() - before;
    EXPECT_GE(points, 4u * 4u + 1u);  // four files of four steps, and the record
    // A new name makes each faulted attempt a fresh addition, so driverKnown reflects only that
    // attempt.
    driverName = u"Second K3820";
    for (unsigned n = 1; n <= points; ++n) {
        SCOPED_TRACE(n);
        // failAt(n) makes the nth fault point fail, for each n from 1 to points.
        faults::failAt(unsigned(n));
        BOOL added = addDriver();
        // The error code is read before faults::failAt(0) lifts the fault, so nothing runs between
        // the failed call and the read.
        DWORD error = GetLastError();
        faults::failAt(0);
        EXPECT_FALSE(added);
        EXPECT_NE(error, ERROR_SUCCESS);
        EXPECT_FALSE(driverKnown(driverName));
        EXPECT_EQ(halfMadeFiles(folder), 0u);
    }
    EXPECT_TRUE(addDriver());
    EXPECT_TRUE(driverKnown(driverName));
}

TEST_F(Spooler, AddPrinterRunsTheConfigurationLibraryAndKeepsItsRecordInTheRegistry) {
    HANDLE h = addPrinter(u"Torvane K3820", u"USB001");
    ASSERT_NE(h, 0u);
    EXPECT_EQ(dataDword(h, u"InitializeEvent"), 3u);
    // Names are compared without regard to case, so this differently-cased name is a duplicate.
    EXPECT_EQ(addPrinter(u"TORVANE k3820"), 0u);
    EXPECT_EQ(GetLastError(), ERROR_PRINTER_ALREADY_EXISTS);
    EXPECT_EQ(addPrinter(u"Refused"), 0u);  // the library deleted it again
    HANDLE r = 0;
    EXPECT_FALSE(OpenPrinterW(u"Refused", &r, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PRINTER_NAME);
    // An unknown print processor refuses the addition.
    EXPECT_EQ(addPrinter(u"Other", u"USB001", u"No Such Processor"), 0u);
    EXPECT_EQ(GetLastError(), ERROR_UNKNOWN_PRINTPROCESSOR);

    std::vector<BYTE> buf = info2(h);
    auto* p = reinterpret_cast<PRINTER_INFO_2W*>(buf.data());
    EXPECT_EQ(w(p->pPrinterName), u"Torvane K3820");
    EXPECT_EQ(w(p->pPortName), u"USB001");
    EXPECT_EQ(w(p->pDriverName), u"Torvane K3820");
    EXPECT_EQ(w(p->pPrintProcessor), u"WinPrint");
    EXPECT_EQ(w(p->pDatatype), u"RAW");

    // A level-2 change of the port is the registry's "Port"; a direct
    // registry write is seen at once.
    std::u16string port = u"LPT1:";
    // Only the port pointer in the fetched level-2 record is replaced; every other field goes back
    // unchanged.
    p->pPortName = port.data();
    ASSERT_TRUE(SetPrinterW(h, 2, buf.data(), 0));
    HKEY key = 0;
    // The key opens even though the name is written in a different case from the printer's name.
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, spooler::printerKeyPath(u"torvane K3820").c_str(), 0, KEY_ALL_ACCESS,
                            &key),
              ERROR_SUCCESS);
    char text[32];
    DWORD size = sizeof text;
    ASSERT_EQ(RegQueryValueExA(key, "Port", nullptr, nullptr, reinterpret_cast<BYTE*>(text), &size), ERROR_SUCCESS);
    EXPECT_STREQ(text, "LPT1:");
    // This value is written to the registry directly, not through SetPrinter, and the next info2
    // already reports it.
    DWORD attributes = 0x800;
    RegSetValueExA(key, "Attributes", 0, REG_DWORD, reinterpret_cast<BYTE*>(&attributes), 4);
    RegCloseKey(key);
    buf = info2(h);
    EXPECT_EQ(reinterpret_cast<PRINTER_INFO_2W*>(buf.data())->Attributes, 0x800u);

    // The ANSI form of level 2.
    DWORD need = 0;
    EXPECT_FALSE(GetPrinterA(h, 2, nullptr, 0, &need));
    std::vector<BYTE> abuf(need);
    ASSERT_TRUE(GetPrinterA(h, 2, abuf.data(), need, &need));
    EXPECT_STREQ(reinterpret_cast<PRINTER_INFO_2A*>(abuf.data())->pPortName, "LPT1:");

    DWORD returned = 0;
    // Sizing call; its return value is ignored and only need is used.
    EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 4, nullptr, 0, &need, &returned);
    std::vector<BYTE> ebuf(need);
    ASSERT_TRUE(EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 4, ebuf.data(), need, &need, &returned));
    // Only the first printer exists, since "Refused" and "Other" were never kept.
    ASSERT_EQ(returned, 1u);
    EXPECT_EQ(w(reinterpret_cast<PRINTER_INFO_4W*>(ebuf.data())->pPrinterName), u"Torvane K3820");

    ASSERT_TRUE(DeletePrinter(h));
    ClosePrinter(h);
    // Deleting the printer also removes its registry key.
    EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, spooler::printerKeyPath(u"Torvane K3820").c_str(), 0, KEY_READ, &key),
              (LONG)ERROR_FILE_NOT_FOUND);
}

TEST_F(Spooler, OpeningChecksNamesAndRights) {
    HANDLE h = addPrinter(u"Torvane K3820");
    ClosePrinter(h);
    HANDLE x = 0;
    // The ",LocalsplOnly" suffix is accepted, and the name may differ in case.
    EXPECT_TRUE(OpenPrinterW(u"torvane k3820,LocalsplOnly", &x, nullptr));
    ClosePrinter(x);
    EXPECT_FALSE(OpenPrinterW(u"Nobody", &x, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PRINTER_NAME);
    // The ",Job 99" suffix names a job that does not exist, so the open fails.
    EXPECT_FALSE(OpenPrinterW(u"Torvane K3820,Job 99", &x, nullptr));

    // From here the caller is a guest: full access, adding printers and writing printer data are
    // all refused.
    machine::setSetting("User", "Guest");
    PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
    EXPECT_FALSE(OpenPrinterW(u"Torvane K3820", &x, &all));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_EQ(addPrinter(u"Mine"), 0u);
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    HANDLE use = open(u"Torvane K3820");
    DWORD one = 1;
    EXPECT_EQ(SetPrinterDataW(use, u"Permission", REG_DWORD, reinterpret_cast<BYTE*>(&one), 4), ERROR_ACCESS_DENIED);
    // The spooler's own registry writes do not depend on the caller: a
    // plain user still spools a job.
    DOC_INFO_1W doc{nullptr, nullptr, nullptr};
    // StartDocPrinterW returns a job number, so a nonzero result means the job was created.
    EXPECT_NE(StartDocPrinterW(use, 1, reinterpret_cast<BYTE*>(&doc)), 0u);
    // The job is aborted so no job stays behind after the test.
    AbortPrinter(use);
    ClosePrinter(use);
}

TEST_F(Spooler, PrinterDataRoundTripsThroughBothForms) {
    HANDLE h = addPrinter(u"Torvane K3820");
    std::u16string ofn = u"OFN1";
    // UTF-16 written without its terminator, as the driver interface does.
    ASSERT_EQ(SetPrinterDataW(h, u"OriginalFriendlyName", REG_SZ, reinterpret_cast<const BYTE*>(ofn.data()), 8),
              ERROR_SUCCESS);
    // The 9 bytes are "QEDF.DLL" with its ANSI terminator.
    ASSERT_EQ(SetPrinterDataA(h, "EDF PATH", REG_SZ, reinterpret_cast<const BYTE*>("QEDF.DLL"), 9), ERROR_SUCCESS);
    // A null REG_DWORD of zero bytes is stored as an empty value, and reading it back gives need
    // of 0.
    ASSERT_EQ(SetPrinterDataW(h, u"CartridgeLeft", REG_DWORD, nullptr, 0), ERROR_SUCCESS);

    char a[300];
    DWORD type = 0, need = 0;
    ASSERT_EQ(GetPrinterDataA(h, "originalfriendlyname", &type, reinterpret_cast<BYTE*>(a), sizeof a, &need),
              ERROR_SUCCESS);
    EXPECT_EQ(type, REG_SZ);
    // need is 4 bytes: four characters and no terminator, because none was stored.
    EXPECT_EQ(std::string(a, need), "OFN1");
    WCHAR wbuf[16];
    EXPECT_EQ(GetPrinterDataW(h, u"EDF PATH", &type, reinterpret_cast<BYTE*>(wbuf), 4, &need), ERROR_MORE_DATA);
    // 18 bytes is the wide form: 8 characters plus the terminator, at 2 bytes each.
    EXPECT_EQ(need, 18u);
    ASSERT_EQ(GetPrinterDataW(h, u"EDF PATH", &type, reinterpret_cast<BYTE*>(wbuf), sizeof wbuf, &need),
              ERROR_SUCCESS);
    EXPECT_EQ(std::u16string(wbuf), u"QEDF.DLL");
    EXPECT_EQ(GetPrinterDataW(h, u"CartridgeLeft", &type, reinterpret_cast<BYTE*>(wbuf), sizeof wbuf, &need),
              ERROR_SUCCESS);
    EXPECT_EQ(need, 0u);
    EXPECT_EQ(GetPrinterDataW(h, u"Missing", &type, reinterpret_cast<BYTE*>(wbuf), sizeof wbuf, &need),
              ERROR_FILE_NOT_FOUND);
    // 0x1234 did not come from OpenPrinter, so the handle check rejects it before the name is
    // looked up.
    EXPECT_EQ(GetPrinterDataW(0x1234, u"Missing", &type, nullptr, 0, &need), ERROR_INVALID_HANDLE);
    // The engine's entry answers the same.
    EXPECT_EQ(spooler::getPrinterData(h, u"EDF PATH", &type, reinterpret_cast<BYTE*>(wbuf), 4, &need),
              ERROR_MORE_DATA);

    // Enumeration: the sizing call, then each value in creation order.
    DWORD cbName = 0, cbData = 0;
    // Index 0 with no buffers is the sizing call: cbName is the longest value name,
    // "OriginalFriendlyName", which is (20 + 1) * 2 = 42 bytes.
    ASSERT_EQ(EnumPrinterDataW(h, 0, nullptr, 0, &cbName, &type, nullptr, 0, &cbData), ERROR_SUCCESS);
    EXPECT_EQ(cbName, (std::u16string(u"OriginalFriendlyName").size() + 1) * 2);
    std::vector<std::u16string> names;
    // The loop reads indexes until a call fails, and that call must fail with ERROR_NO_MORE_ITEMS.
    for (DWORD i = 0;; ++i) {
        WCHAR name[64];
        BYTE data[64];
        DWORD n = 0, d = 0;
        DWORD rc = EnumPrinterDataW(h, i, name, sizeof name, &n, &type, data, sizeof data, &d);
        if (rc != ERROR_SUCCESS) {
            EXPECT_EQ(rc, ERROR_NO_MORE_ITEMS);
            break;
        }
        names.emplace_back(name);
    }
    // "InitializeEvent" comes first because the configuration library wrote it when the printer
    // was added.
    EXPECT_EQ(names, (std::vector<std::u16string>{u"InitializeEvent", u"OriginalFriendlyName", u"EDF PATH",
                                                  u"CartridgeLeft"}));
    EXPECT_EQ(DeletePrinterDataW(h, u"EDF PATH"), ERROR_SUCCESS);
    // A second delete of the same value finds nothing.
    EXPECT_EQ(DeletePrinterDataW(h, u"EDF PATH"), ERROR_FILE_NOT_FOUND);

    // The printer data are the printer's "PrinterDriverData" key.
    HKEY key = 0;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE,
                            "System\\CurrentControlSet\\Control\\Print\\Printers\\Torvane K3820\\PrinterDriverData", 0,
                            KEY_READ, &key),
              ERROR_SUCCESS);
    DWORD size = 0;
    EXPECT_EQ(RegQueryValueExW(key, u"OriginalFriendlyName", nullptr, nullptr, nullptr, &size), ERROR_SUCCESS);
    // The registry holds the 8 bytes exactly as written, with no terminator added.
    EXPECT_EQ(size, 8u);
    RegCloseKey(key);
    ClosePrinter(h);
}

TEST_F(Spooler, AddingADriverAgainUpgradesItsPrinters) {
    HANDLE h = addPrinter(u"Torvane K3820");
    ASSERT_TRUE(addDriver());
    WCHAR dir[260];
    DWORD need = 0, type = 0;
    // Adding the driver again makes the library write "Upgraded" for the open printer, with the
    // driver's version folder as its value.
    ASSERT_EQ(GetPrinterDataW(h, u"Upgraded", &type, reinterpret_cast<BYTE*>(dir), sizeof dir, &need), ERROR_SUCCESS);
    EXPECT_EQ(toUtf8(dir), machine::driverDirectory() + "\\2");
    ClosePrinter(h);
}

TEST_F(Spooler, DeletePrinterTellsTheLibraryWhileThePrinterStillOpens) {
    HANDLE h = addPrinter(u"Torvane K3820");
    ClosePrinter(h);
    HANDLE use = open(u"Torvane K3820");
    HANDLE admin = open(u"Torvane K3820", PRINTER_ACCESS_ADMINISTER | DELETE);
    // A handle opened with plain use access may not delete the printer.
    EXPECT_FALSE(DeletePrinter(use));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    ASSERT_TRUE(DeletePrinter(admin));
    HANDLE again = 0;
    // Once deleted, the printer can no longer be opened by name.
    EXPECT_FALSE(OpenPrinterW(u"Torvane K3820", &again, nullptr));
    HKEY key = 0;
    // The configuration library records what it received during deletion under this key of the
    // current user.
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\SpoolerTest", 0, KEY_READ, &key), ERROR_SUCCESS);
    DWORD seen = 0, size = 4;
    RegQueryValueExA(key, "DeleteEventSaw", nullptr, nullptr, reinterpret_cast<BYTE*>(&seen), &size);
    EXPECT_EQ(seen, 3u);
    RegCloseKey(key);
    ClosePrinter(use);
    ClosePrinter(admin);
}

}  // namespace

namespace {

TEST_F(Spooler, DocumentPropertiesAndCapabilitiesAreTheConfigurationLibrarysAnswers) {
    HANDLE h = addPrinter(u"Torvane K3820");
    // Mode 0 with no buffers asks for the devmode size, which is 348 bytes.
    EXPECT_EQ(DocumentPropertiesW(0, h, nullptr, nullptr, nullptr, 0), 348);
    DEVMODEW dm{};
    // Mode 2 fills the output devmode and returns 1.
    EXPECT_EQ(DocumentPropertiesW(0, h, u"Torvane K3820", &dm, nullptr, 2), 1);
    EXPECT_EQ(dm.dmSize, sizeof(DEVMODEW));
    WCHAR name[64] = {};
    EXPECT_EQ(DeviceCapabilitiesW(u"torvane k3820", u"USB001", 11, name, nullptr), 110);
    EXPECT_EQ(std::u16string(name), u"Torvane K3820");
    // An unknown printer name gives -1.
    EXPECT_EQ(DeviceCapabilitiesW(u"Nobody", u"USB001", 11, name, nullptr), -1);
    EXPECT_FALSE(PrinterProperties(0, h));  // the library has none
    ClosePrinter(h);
}

}  // namespace

namespace {

// A port change made through the ANSI level-2 record (as the port host
// does) keeps the printer's devmode, private part and all.
TEST_F(Spooler, AnAnsiLevelTwoRoundTripKeepsTheDevmode) {
    HANDLE h = addPrinter(u"Torvane K3820");
    // The devmode is 348 bytes: the 220-byte public part (dmSize) and 128 private bytes
    // (dmDriverExtra).
    std::vector<BYTE> dm(348);
    // Each byte gets i * 7 + 1 (mod 256), so neighbouring bytes differ and any shift or truncation
    // shows in the final comparison.
    for (size_t i = 0; i < dm.size(); ++i) dm[i] = static_cast<BYTE>(i * 7 + 1);
    std::u16string name = u"Torvane K3820";
    // The first 64 bytes hold the 32-character dmDeviceName.
    std::memset(dm.data(), 0, 64);
    std::memcpy(dm.data(), name.data(), name.size() * 2);
    // Offset 102 is dmFormName in DEVMODEW; "Letter" takes 12 bytes, six characters at 2 bytes
    // each.
    std::memset(dm.data() + 102, 0, 64);
    std::memcpy(dm.data() + 102, u"Letter", 12);
    WORD size = 220, extra = 128;
    // Offsets 68 and 70 are dmSize and dmDriverExtra.
    std::memcpy(dm.data() + 68, &size, 2);
    std::memcpy(dm.data() + 70, &extra, 2);
    std::vector<BYTE> buf = info2(h);
    auto* p = reinterpret_cast<PRINTER_INFO_2W*>(buf.data());
    p->pDevMode = reinterpret_cast<DEVMODEW*>(dm.data());
    ASSERT_TRUE(SetPrinterW(h, 2, buf.data(), 0));

    DWORD need = 0;
    GetPrinterA(h, 2, nullptr, 0, &need);
    std::vector<BYTE> abuf(need);
    ASSERT_TRUE(GetPrinterA(h, 2, abuf.data(), need, &need));
    auto* a = reinterpret_cast<PRINTER_INFO_2A*>(abuf.data());
    ASSERT_NE(a->pDevMode, nullptr);
    // In the ANSI record the device name has been narrowed to single-byte characters.
    EXPECT_STREQ(reinterpret_cast<const char*>(a->pDevMode->dmDeviceName), "Torvane K3820");
    std::string port = "USB002";
    a->pPortName = port.data();
    // Only the port changes before the record goes back through the ANSI form.
    ASSERT_TRUE(SetPrinterA(h, 2, abuf.data(), 0));

    buf = info2(h);
    p = reinterpret_cast<PRINTER_INFO_2W*>(buf.data());
    EXPECT_EQ(std::u16string(p->pPortName), u"USB002");
    ASSERT_NE(p->pDevMode, nullptr);
    // All 348 bytes, the private part included, survive the trip from wide to ANSI and back.
    EXPECT_EQ(std::vector<BYTE>(reinterpret_cast<BYTE*>(p->pDevMode), reinterpret_cast<BYTE*>(p->pDevMode) + 348), dm);
    ClosePrinter(h);
}

}  // namespace

namespace {

TEST_F(Spooler, AnsiDocumentPropertiesNarrowTheRecord) {
    HANDLE h = addPrinter(u"Torvane K3820");
    // The ANSI record is 64 bytes shorter: dmDeviceName and dmFormName each shrink from 64 to 32
    // bytes, so 348 - 64 = 284.
    EXPECT_EQ(DocumentPropertiesA(0, h, nullptr, nullptr, nullptr, 0), 348 - 64);
    // The buffer is filled with 0xEE, so a dmSize the library did not write would not match.
    std::vector<BYTE> out(348, 0xEE);
    EXPECT_EQ(DocumentPropertiesA(0, h, "Torvane K3820", reinterpret_cast<DEVMODEA*>(out.data()), nullptr, 2), 1);
    WORD size = 0;
    // Offset 36 follows the 32-byte ANSI dmDeviceName and the two version words.
    std::memcpy(&size, out.data() + 36, 2);  // dmSize of the ANSI record
    EXPECT_EQ(size, sizeof(DEVMODEA));
    ClosePrinter(h);
}

}  // namespace
