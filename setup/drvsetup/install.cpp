#include "setup/drvsetup/install.h"

#include "platform/base/machine.h"
#include "platform/files/fileapi.h"
#include "platform/registry/registry.h"
#include "setup/drvsetup/copyfiles.h"
#include "setup/drvsetup/defaults.h"
#include "setup/drvsetup/filelists.h"
#include "setup/drvsetup/names.h"
#include "setup/drvsetup/programs.h"
#include "setup/drvsetup/registration.h"
#include "setup/drvsetup/report.h"
#include "setup/drvsetup/usbkeys.h"

namespace drvsetup {

namespace {

// Makes each missing folder of a path below the system directory.
void makeFolders(const std::string& system, const std::string& below) {
    std::string path = system;
    size_t at = 0;
    while (at <= below.size()) {
        size_t cut = below.find('\\', at);
        if (cut == std::string::npos) cut = below.size();
        path += '\\';
        path.append(below, at, cut - at);
        if (GetFileAttributesA(path.c_str()) == INVALID_FILE_ATTRIBUTES) CreateDirectoryA(path.c_str(), nullptr);
        at = cut + 1;
    }
}

bool copyPackage(const std::string& sourceDir) {
    const std::string system = machine::systemDirectory();
    const std::string drivers = system + "\\spool\\drivers\\w32x86";
    makeFolders(system, "spool\\drivers\\w32x86");
    PackageCopy package;
    if (!package.stageList(kSystemFiles, sourceDir, system) || !package.stageList(kDriverFiles, sourceDir, drivers) ||
        !package.commit())
        return false;
    // Not counted: the settings file of the status library and the spooler's
    // own copy of the print processor.
    copyPackageFile(joinPath(drivers, "qrvstat.ini"), joinPath(machine::windowsDirectory(), "qrvstat.ini"));
    const std::string processors = system + "\\Spool\\Prtprocs\\w32x86";
    makeFolders(system, "Spool\\Prtprocs\\w32x86");
    copyPackageFile(joinPath(drivers, kProcessorFile), processors + "\\k3print.dll");
    return true;
}

bool createKey(const std::string& path) {
    HKEY key = 0;
    if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) !=
        ERROR_SUCCESS)
        return false;
    RegCloseKey(key);
    return true;
}

}  // namespace

bool installPrinter(bool copy, const std::string& sourceDir) {
    // A failed installation starts the port host again when it stopped it.
    const bool hostRan = copy && portHostRunning();
    auto failed = [hostRan] {
        if (hostRan) startPortHost();
        return false;
    };
    if (copy) {
        stopPackagePrograms();
        if (!copyPackage(sourceDir)) return failed();
    }
    bool driverAdded = registerProcessorMonitorDriver();
    openUsbDeviceKeys(sourceDir);
    std::string port = usbPortName();
    // Without a driver no printer can be added; the failure is reported
    // rather than leaving a machine that prints nothing.
    if (!driverAdded || !addPrinter(port)) return failed();
    // Settings that could not be written are a failed installation too.
    if (!writeInstallDefaults(port) || !createKey(std::string("software\\Portshare\\") + kPrinterName))
        return failed();
    startPortHost();
    return true;
}

}  // namespace drvsetup
