#include "setup/drvsetup/install.h"

#include "platform/base/machine.h"
#include "platform/files/fileapi.h"
#include "platform/base/wstr.h"
#include "platform/registry/registry.h"
#include "platform/spooler/spooler.h"
#include "setup/drvsetup/copyfiles.h"
#include "setup/drvsetup/defaults.h"
#include "setup/drvsetup/filelists.h"
#include "setup/drvsetup/names.h"
#include "setup/drvsetup/programs.h"
#include "setup/drvsetup/registration.h"
#include "setup/drvsetup/temporaries.h"
#include "setup/drvsetup/report.h"
#include "setup/drvsetup/undo.h"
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

// Places the package's files; `package` holds them (and `extras` the two
// copies that are not counted) until the installation is kept or taken back.
bool copyPackage(const std::string& sourceDir, PackageCopy& package, PackageCopy& extras) {
    const std::string system = machine::systemDirectory();
    const std::string drivers = system + "\\" + kDriversFolder;
    makeFolders(system, kDriversFolder);
    if (!package.stageList(kSystemFiles, sourceDir, system) || !package.stageList(kDriverFiles, sourceDir, drivers) ||
        !package.commit())
        return false;
    // Not counted: the settings file of the status library and the spooler's
    // own copy of the print processor.
    const std::string processors = system + "\\" + kProcessorsFolder;
    makeFolders(system, kProcessorsFolder);
    extras.stage(joinPath(drivers, kStatusSettingsFile), joinPath(machine::windowsDirectory(), kStatusSettingsFile));
    extras.stage(joinPath(drivers, kProcessorFile), processors + "\\k3print.dll");
    extras.commit();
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

// Notes, before anything changes, what the installation may change beside
// the package's own files: the folders it makes, the spooler's copies of
// the driver files and every key it or the libraries it loads write (the
// device keys aside: they describe the device and stay). False when an
// old file could not be kept aside.
bool noteWhatChanges(InstallUndo& undo) {
    const std::string system = machine::systemDirectory();
    const std::string versionFolder = system + "\\" + kVersionFolder;
    undo.noteFolder(versionFolder);
    undo.noteFolder(system + "\\" + kProcessorsFolder);
    for (const char* name : kDriverFiles)
        if (!undo.noteFile(versionFolder + "\\" + name)) return false;
    for (const std::u16string& path :
         {spooler::printProcessorKeyPath(toWide(kProcessorName)), spooler::monitorKeyPath(toWide(kMonitorName)),
          spooler::driverKeyPath(toWide(kDriverName)), spooler::printerKeyPath(toWide(kPrinterName))})
        undo.noteKey(HKEY_LOCAL_MACHINE, toUtf8(path));
    for (const char* path : {kRunKey, kRunOnceKey, kPortshareKey})
        undo.noteKey(HKEY_LOCAL_MACHINE, path);
    undo.noteKey(HKEY_LOCAL_MACHINE, std::string(kQuorvelKey) + "\\" + kStatusProgramKey);
    undo.noteKey(HKEY_CURRENT_USER, kUserWindowsKey);
    return true;
}

}  // namespace

bool installPrinter(bool copy, const std::string& sourceDir) {
    // A failed installation starts the port host again when it stopped it.
    const bool hostRan = copy && portHostRunning();
    if (copy) stopPackagePrograms();
    // A failure at any step gives back everything made before it: the
    // package's files (the old ones back in place), then the other files,
    // the keys and the folders.
    // What an installer that died on its way left beside the files goes
    // first, so that this one starts from the machine as it stands.
    sweepInstallerTemporaries();
    InstallUndo undo;
    PackageCopy package, extras;
    auto failed = [&] {
        extras.rollBack();
        package.rollBack();
        undo.giveBack();
        if (hostRan) startPortHost();
        return false;
    };
    if (!noteWhatChanges(undo)) return failed();
    if (copy && !copyPackage(sourceDir, package, extras)) return failed();
    bool driverAdded = registerProcessorMonitorDriver();
    openUsbDeviceKeys(sourceDir);
    std::string port = usbPortName();
    // Without a driver no printer can be added; the failure is reported
    // rather than leaving a machine that prints nothing.
    if (!driverAdded || !addPrinter(port)) return failed();
    // Settings that could not be written are a failed installation too.
    if (!writeInstallDefaults(port) || !createKey(std::string("software\\Portshare\\") + kPrinterName))
        return failed();
    package.keep();
    extras.keep();
    undo.keep();
    startPortHost();
    return true;
}

}  // namespace drvsetup
