#include "tools/install/install.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <vector>

#include "platform/base/lasterror.h"
#include "platform/base/machine.h"
#include "platform/base/wstr.h"
#include "platform/registry/registry.h"
#include "platform/spooler/spooler.h"

namespace fs = std::filesystem;

namespace install {
namespace {

std::string copyModule(const std::string& built, const std::string& windowsDir, const std::string& name) {
    auto dir = machine::hostPath(windowsDir);
    if (!dir) return "no folder " + windowsDir;
    std::error_code ec;
    fs::create_directories(*dir, ec);
    // A module already in place may be loaded by a running program: the new
    // copy gets a name of its own and then takes the old one's place, so the
    // loaded image is never rewritten under it.
    const fs::path target = *dir / name, fresh = *dir / (name + ".new");
    fs::copy_file(fs::path(builtModuleFolder()) / built, fresh, fs::copy_options::overwrite_existing, ec);
    if (!ec) fs::rename(fresh, target, ec);
    if (ec) fs::remove(fresh);
    return ec ? "cannot copy " + built + ": " + ec.message() : "";
}

std::string lastError(const std::string& what) { return what + " failed with " + std::to_string(GetLastError()); }

}  // namespace

std::string builtModuleFolder() {
    if (const char* env = std::getenv("K3820_MODULE_PATH")) {
        std::string first(env);
        return first.substr(0, first.find(':'));
    }
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    return (exe.parent_path().parent_path() / "modules").string();
}

std::string installK3820(const Options& o) {
    const std::string drivers = machine::driverDirectory();
    for (auto [built, name] : {std::pair{"KT38DRIV.so", "KT38DRIV.DLL"}, std::pair{"libKT38UI.so", "KT38UI.DLL"},
                               std::pair{"KT38STRN.so", "KT38STRN.DLL"}})
        if (auto e = copyModule(built, drivers, name); !e.empty()) return e;
    const std::string processors = machine::systemDirectory() + "\\spool\\prtprocs\\w32x86";
    if (auto e = copyModule("libk3print.so", processors, "k3print.dll"); !e.empty()) return e;

    std::u16string deps = u"KT38STRN.DLL";
    deps.push_back(0);
    deps.push_back(0);
    DRIVER_INFO_3W driver{};
    driver.cVersion = 2;
    driver.pName = const_cast<WCHAR*>(u"Torvane K3820");
    driver.pEnvironment = const_cast<WCHAR*>(u"Windows NT x86");
    driver.pDriverPath = const_cast<WCHAR*>(u"KT38DRIV.DLL");
    driver.pDataFile = const_cast<WCHAR*>(u"KT38UI.DLL");
    driver.pConfigFile = const_cast<WCHAR*>(u"KT38UI.DLL");
    driver.pDependentFiles = deps.data();
    driver.pDefaultDataType = const_cast<WCHAR*>(u"QEMF");
    if (!AddPrinterDriverW(nullptr, 3, reinterpret_cast<BYTE*>(&driver))) return lastError("AddPrinterDriver");
    if (!AddPrintProcessorW(nullptr, u"Windows NT x86", u"k3print.dll", u"Torvane K3820 Print Processor") &&
        GetLastError() != ERROR_PRINT_PROCESSOR_ALREADY_INSTALLED)
        return lastError("AddPrintProcessor");

    std::u16string name = o.printer, port = o.port, drv = u"Torvane K3820", proc = u"Torvane K3820 Print Processor",
                   type = u"QEMF";
    PRINTER_INFO_2W p{};
    p.pPrinterName = name.data();
    p.pPortName = port.data();
    p.pDriverName = drv.data();
    p.pPrintProcessor = proc.data();
    p.pDatatype = type.data();
    p.Priority = 1;
    // A machine set up before keeps its printer: the driver files above
    // were brought up to date, the printer and its data stay as they are.
    HANDLE added = AddPrinterW(nullptr, 2, reinterpret_cast<BYTE*>(&p));
    if (!added && GetLastError() != ERROR_PRINTER_ALREADY_EXISTS) return lastError("AddPrinter");
    if (added) ClosePrinter(added);

    // The status window's per-printer key, named by the printer data that
    // the interface library wrote when the printer was added, records the
    // cartridges the driver is told of.
    HANDLE printer = 0;
    if (!OpenPrinterW(o.printer.c_str(), &printer, nullptr)) return lastError("OpenPrinter");
    char ofn[64] = {};
    DWORD valueType = 0, needed = 0;
    DWORD r = GetPrinterDataA(printer, "OriginalFriendlyName", &valueType, reinterpret_cast<BYTE*>(ofn), sizeof ofn - 1,
                              &needed);
    ClosePrinter(printer);
    if (r != ERROR_SUCCESS) return "the printer has no OriginalFriendlyName";
    HKEY key = 0;
    if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, (std::string("Software\\Quorvel\\KT38SW32.EXE\\") + ofn).c_str(), 0,
                        nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) != ERROR_SUCCESS)
        return "cannot create the per-printer key";
    RegSetValueExA(key, "CartLeft", 0, REG_BINARY, &o.cartridgeLeft, 1);
    RegSetValueExA(key, "CartRight", 0, REG_BINARY, &o.cartridgeRight, 1);
    RegCloseKey(key);
    return "";
}

void restartDone() {
    HKEY k = 0;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunOnce", 0, KEY_ALL_ACCESS,
                      &k) != ERROR_SUCCESS)
        return;
    RegDeleteValueA(k, "QrvInstall");
    RegCloseKey(k);
}

}  // namespace install
