// The registry clean-up of the removal.
#include <string>
#include <vector>

#include "platform/registry/registry.h"
#include "setup/drvsetup/names.h"
#include "setup/drvsetup/remove.h"

namespace drvsetup {

namespace {

const std::string kPrintKey = "System\\CurrentControlSet\\Control\\Print";

std::vector<std::string> subkeys(HKEY root, const std::string& path) {
    std::vector<std::string> names;
    HKEY key = 0;
    if (RegOpenKeyExA(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return names;
    char name[256];
    for (DWORD i = 0;; ++i) {
        DWORD len = sizeof name;
        if (RegEnumKeyExA(key, i, name, &len, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        names.emplace_back(name, len);
    }
    RegCloseKey(key);
    return names;
}

// Whether any printer's data holds the other product's application id.
bool anyPrinterHasKivApp() {
    for (const std::string& printer : subkeys(HKEY_LOCAL_MACHINE, kPrintersKey)) {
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

}  // namespace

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
        RegCloseKey(run);
    }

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
    RegCloseKey(quorvel);
}

}  // namespace drvsetup
