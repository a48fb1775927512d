/*
 * Builds a test machine with the driver installed through the spooler. SetUp sends the driver's
 * debug output to a file under the test root and copies the UI, string and rendering modules into
 * the driver directory. It then registers the driver with AddPrinterDriverW and resolves KT38UI's
 * exports from the copy the spooler made. Tests add printers through addPrinter, whose handles
 * gather in open_ until TearDown closes them, frees the library and drops the registry connection.
 * The data and hklm helpers read values back as byte vectors, empty whenever the call fails.
 */
#include "tests/driverui/spooler_fixture.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/base/machine.h"
#include "platform/registry/registry.h"

namespace fs = std::filesystem;

void SpoolerTest::SetUp() {
    DriverUiTest::SetUp();
    debugFile_ = (root_.path() / "debug.txt").string();
    // The variable is overwritten if already set; it names the file that debugText reads back.
    setenv("K3820_DEBUG", debugFile_.c_str(), 1);
    const std::string dir = machine::driverDirectory();
    installModule("libKT38UI.so", dir, "KT38UI.DLL");
    installModule("KT38STRN.so", dir, "KT38STRN.DLL");
    // The rendering driver when it is built, else a placeholder file.
    if (fs::exists(builtModule("KT38DRIV.so"))) {
        installModule("KT38DRIV.so", dir, "KT38DRIV.DLL");
    } else {
        auto host = machine::hostPath(dir + "\\KT38DRIV.DLL");
        std::ofstream(*host, std::ios::binary) << "render driver";
    }
    // pDependentFiles is a multi-string: each name ends with a NUL and an empty name closes the
    // list, hence the two NULs appended to the contents.
    std::u16string deps = u"KT38STRN.DLL";
    deps.push_back(0);
    deps.push_back(0);
    DRIVER_INFO_3W info{};
    info.cVersion = 2;
    info.pName = const_cast<WCHAR*>(u"Torvane K3820");
    info.pEnvironment = const_cast<WCHAR*>(u"Windows NT x86");
    info.pDriverPath = const_cast<WCHAR*>(u"KT38DRIV.DLL");
    info.pDataFile = const_cast<WCHAR*>(u"KT38UI.DLL");
    info.pConfigFile = const_cast<WCHAR*>(u"KT38UI.DLL");
    info.pDependentFiles = deps.data();
    info.pDefaultDataType = const_cast<WCHAR*>(u"RAW");
    ASSERT_TRUE(AddPrinterDriverW(nullptr, 3, reinterpret_cast<BYTE*>(&info)));
    // The copy loaded is the one in the "2" folder, which AddPrinterDriverW filled; the library
    // under the driver directory itself is not used.
    ui_ = LoadLibraryA((dir + "\\2\\KT38UI.DLL").c_str());
    ASSERT_NE(ui_, 0u);
    ui.convertDevMode = procAs<PFN_DrvConvertDevMode>(ui_, "DrvConvertDevMode");
    ui.deviceCapabilities = procAs<PFN_DrvDeviceCapabilities>(ui_, "DrvDeviceCapabilities");
    ui.documentProperties = procAs<PFN_DrvDocumentProperties>(ui_, "DrvDocumentProperties");
    ui.advancedDocumentProperties = procAs<PFN_DrvAdvancedDocumentProperties>(ui_, "DrvAdvancedDocumentProperties");
    ui.devQueryPrintEx = procAs<LONG (*)(void*)>(ui_, "DevQueryPrintEx");
    ui.documentEvent = procAs<int (*)(HANDLE, HDC, int, ULONG, PVOID, ULONG, PVOID)>(ui_, "DrvDocumentEvent");
    ui.printerEvent = procAs<BOOL (*)(LPWSTR, INT, DWORD, LPARAM)>(ui_, "DrvPrinterEvent");
    ui.upgradePrinter = procAs<BOOL (*)(DWORD, BYTE*)>(ui_, "DrvUpgradePrinter");
    // A failed assertion ends SetUp early, but TearDown still runs, so ui_ may be zero there.
    ASSERT_TRUE(ui.convertDevMode && ui.deviceCapabilities && ui.documentProperties && ui.documentEvent &&
                ui.printerEvent && ui.upgradePrinter && ui.devQueryPrintEx && ui.advancedDocumentProperties);
}

void SpoolerTest::TearDown() {
    // Printers are closed before the library is freed.
    for (HANDLE h : open_) ClosePrinter(h);
    if (ui_) FreeLibrary(ui_);
    unsetenv("K3820_DEBUG");
    registry::closeConnection();
}

HANDLE SpoolerTest::addPrinter(const std::u16string& name, const std::u16string& processor,
                               const std::u16string& datatype, DWORD attributes, DEVMODEW* devmode) {
    // Local copies, because PRINTER_INFO_2W takes non-const pointers; they live until AddPrinterW
    // returns.
    std::u16string n = name, port = u"USB001", driver = u"Torvane K3820", proc = processor, type = datatype;
    PRINTER_INFO_2W p{};
    p.pPrinterName = n.data();
    p.pPortName = port.data();
    p.pDriverName = driver.data();
    p.pPrintProcessor = proc.data();
    p.pDatatype = type.data();
    p.Attributes = attributes;
    p.pDevMode = devmode;
    p.Priority = 1;
    HANDLE added = AddPrinterW(nullptr, 2, reinterpret_cast<BYTE*>(&p));
    EXPECT_NE(added, 0u) << GetLastError();
    // The handle AddPrinterW returns is closed at once, and the printer is reopened with full
    // access. A failed add is only reported, so the open is still tried; a failed open returns 0.
    if (added) ClosePrinter(added);
    PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
    HANDLE h = 0;
    if (!OpenPrinterW(n.c_str(), &h, &all)) return 0;
    open_.push_back(h);
    return h;
}

std::vector<uint8_t> SpoolerTest::dataA(HANDLE printer, const char* name, DWORD* type) {
    DWORD t = 0, needed = 0;
    std::vector<uint8_t> buf(4096);
    // A value over 4096 bytes fails the call and yields an empty vector, as does an empty value
    // after the resize to needed.
    if (GetPrinterDataA(printer, name, &t, buf.data(), DWORD(buf.size()), &needed) != ERROR_SUCCESS) return {};
    buf.resize(needed);
    if (type) *type = t;
    return buf;
}

std::vector<uint8_t> SpoolerTest::dataW(HANDLE printer, const char16_t* name, DWORD* type) {
    DWORD t = 0, needed = 0;
    std::vector<uint8_t> buf(4096);
    if (GetPrinterDataW(printer, name, &t, buf.data(), DWORD(buf.size()), &needed) != ERROR_SUCCESS) return {};
    buf.resize(needed);
    if (type) *type = t;
    return buf;
}

std::string SpoolerTest::debugText() {
    std::ifstream in(debugFile_, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::vector<uint8_t> hklmValue(const std::string& key, const std::string& name, DWORD* type) {
    HKEY k = 0;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ, &k) != ERROR_SUCCESS) return {};
    DWORD t = 0, size = 4096;
    std::vector<uint8_t> buf(size);
    // On success, size is changed from the buffer's length to the value's length; the key is
    // closed before the result is checked.
    LONG r = RegQueryValueExA(k, name.c_str(), nullptr, &t, buf.data(), &size);
    RegCloseKey(k);
    if (r != ERROR_SUCCESS) return {};
    buf.resize(size);
    if (type) *type = t;
    return buf;
}

bool hklmKeyExists(const std::string& key) {
    HKEY k = 0;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ, &k) != ERROR_SUCCESS) return false;
    RegCloseKey(k);
    return true;
}

void setHklmDword(const std::string& key, const std::string& name, DWORD value) {
    HKEY k = 0;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr),
              ERROR_SUCCESS);
    RegSetValueExA(k, name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
    RegCloseKey(k);
}
