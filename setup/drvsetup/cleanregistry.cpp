// The registry clean-up of the removal.
#include <cstring>
#include <string>
#include <vector>

#include "platform/base/wstr.h"
#include "platform/registry/registry.h"
#include "setup/drvsetup/names.h"
#include "setup/drvsetup/remove.h"

namespace drvsetup {

namespace {

const std::string kPrintKey = "System\\CurrentControlSet\\Control\\Print";

// Whether any printer's data holds the other product's application id.
bool anyPrinterHasKivApp() {
    for (const std::string& printer : registry::subkeyNames(HKEY_LOCAL_MACHINE, kPrintersKey)) {
        // Opened only: the clean-up creates nothing under other printers.
        HKEY data = 0;
        std::string path = std::string(kPrintersKey) + "\\" + printer + "\\PrinterDriverData";
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_QUERY_VALUE, &data) != ERROR_SUCCESS) continue;
        bool has = RegQueryValueExA(data, "KivApp32AppId", nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
        RegCloseKey(data);
        if (has) return true;
    }
    return false;
}


// The user's default printer, when it is the removed one.
void forgetDefaultPrinter() {
    HKEY windows = 0;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, kUserWindowsKey, 0, KEY_QUERY_VALUE | KEY_SET_VALUE, &windows) !=
        ERROR_SUCCESS)
        return;
    char device[512] = {};
    DWORD type = 0, size = sizeof device - 1;
    if (RegQueryValueExA(windows, "Device", nullptr, &type, reinterpret_cast<BYTE*>(device), &size) ==
            ERROR_SUCCESS &&
        type == REG_SZ) {
        // "printer,spooler,port": only the printer part is compared.
        std::string value(device, strnlen(device, size));
        std::string printer = value.substr(0, value.find(','));
        if (strEqualNoCase(printer, kPrinterName)) RegDeleteValueA(windows, "Device");
    }
    RegCloseKey(windows);
}

}  // namespace

bool keyIsEmpty(HKEY key) {
    DWORD subkeys = 1, values = 1;
    if (RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, &values, nullptr, nullptr,
                         nullptr, nullptr) != ERROR_SUCCESS)
        return false;
    return subkeys == 0 && values == 0;
}

void cleanInstallRegistry(const StillUsed& used, const std::string& printerKeyName) {
    // The spooler's keys go only when empty: a key with subkeys belongs to
    // something that is still there.
    RegDeleteKeyA(HKEY_LOCAL_MACHINE, (kPrintKey + "\\Printers\\" + kPrinterName).c_str());
    if (!used.monitor) RegDeleteKeyA(HKEY_LOCAL_MACHINE, (kPrintKey + "\\Monitors\\" + kMonitorName).c_str());
    RegDeleteKeyA(HKEY_LOCAL_MACHINE,
                  (kPrintKey + "\\Environments\\Windows NT x86\\Print Processors\\" + kProcessorName).c_str());
    if (!used.driver)
        RegDeleteKeyA(HKEY_LOCAL_MACHINE,
                      (kPrintKey + "\\Environments\\Windows NT x86\\Drivers\\Version-2\\" + kDriverName).c_str());
    // The port-sharing key is the package's own, with the subkeys it made.
    SHDeleteKeyA(HKEY_LOCAL_MACHINE, kPortshareKey);

    bool kivApp = anyPrinterHasKivApp();
    HKEY run = 0;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kRunKey, 0, KEY_SET_VALUE, &run) == ERROR_SUCCESS) {
        RegDeleteValueA(run, "Portshare");
        if (!kivApp) RegDeleteValueA(run, "QrvStart");
        // The driver interface's start-up entry names a program in the
        // driver's folder, which goes with the driver.
        if (!used.driver) RegDeleteValueA(run, "Bellwick");
        RegCloseKey(run);
    }
    if (!used.driver) {
        HKEY runOnce = 0;
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kRunOnceKey, 0, KEY_SET_VALUE, &runOnce) == ERROR_SUCCESS) {
            RegDeleteValueA(runOnce, "QrvInstall");
            RegCloseKey(runOnce);
        }
    }
    forgetDefaultPrinter();

    HKEY quorvel = 0;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kQuorvelKey, 0, KEY_ALL_ACCESS, &quorvel) != ERROR_SUCCESS) return;
    if (used.driver) {
        // Other printers of the driver remain: only the removed printer's key goes.
        if (!printerKeyName.empty())
            SHDeleteKeyA(quorvel, (std::string(kStatusProgramKey) + "\\" + printerKeyName).c_str());
    } else {
        // Every per-printer settings key ("OFN1", "OFN11", ...) and the
        // status window's options go with the key that holds them.
        SHDeleteKeyA(quorvel, kStatusProgramKey);
    }
    const bool empty = keyIsEmpty(quorvel);
    RegCloseKey(quorvel);
    // The maker's key goes too once nothing of anyone's is left in it.
    if (empty) RegDeleteKeyA(HKEY_LOCAL_MACHINE, kQuorvelKey);
}

}  // namespace drvsetup
