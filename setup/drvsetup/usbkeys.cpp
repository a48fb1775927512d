#include "setup/drvsetup/usbkeys.h"

#include <cstring>
#include <vector>

#include "platform/base/module.h"
#include "platform/ipc/cmdline.h"
#include "platform/ipc/process.h"
#include "platform/ipc/sync.h"
#include "platform/registry/registry.h"
#include "setup/drvsetup/copyfiles.h"
#include "setup/drvsetup/names.h"
#include "setup/drvsetup/programs.h"
#include "setup/drvsetup/report.h"

namespace drvsetup {

namespace {

// The tool always ends (its boxes are answered or dismissed), so it is waited for
// without a time limit.
constexpr DWORD kDaclWaitMs = INFINITE;

// The key's access list before the tool changes it: its own entries, or
// none when everything it has is inherited.
struct SavedAcl {
    bool read = false;
    std::vector<KeyAce> own;
};

SavedAcl saveAcl(const std::string& path) {
    SavedAcl s;
    HKEY key = 0;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, READ_CONTROL, &key) != ERROR_SUCCESS) return s;
    std::vector<KeyAce> all = registry::keyAcl(key);
    RegCloseKey(key);
    s.read = !all.empty();
    bool inheritedOnly = true;
    for (const KeyAce& a : all) inheritedOnly = inheritedOnly && (a.flags & INHERITED_ACE);
    if (!inheritedOnly) s.own = all;
    return s;
}

void restoreAcl(const std::string& path, const SavedAcl& s) {
    if (!s.read) return;
    HKEY key = 0;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, WRITE_DAC, &key) != ERROR_SUCCESS) {
        debugLine("Cannot restore the access list of %s", path.c_str());
        return;
    }
    if (RegSetKeyAcl(key, s.own.data(), static_cast<DWORD>(s.own.size())) != ERROR_SUCCESS)
        debugLine("Cannot restore the access list of %s", path.c_str());
    RegCloseKey(key);
}

void setString(HKEY key, const char* name, const char* value) {
    RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value), static_cast<DWORD>(strlen(value) + 1));
}

}  // namespace

int openUsbDeviceKeys(const std::string& sourceDir) {
    const std::string devicePath = std::string(kUsbDeviceKey) + "\\" + kUsbDeviceName;
    int written = 0;
    for (const std::string& instance : registry::subkeyNames(HKEY_LOCAL_MACHINE, devicePath)) {
        const std::string path = devicePath + "\\" + instance;
        SavedAcl saved = saveAcl(path);
        // The tool is waited for: the values are written only once the
        // key's list lets them be written.
        std::string command = ipc::quoteArgument(joinPath(sourceDir, "dacl.exe")) + " /" + path;
        DWORD code = STILL_ACTIVE;
        if (!startProgram(command, SW_SHOWNORMAL, kDaclWaitMs, &code) || code != 0) {
            debugLine("dacl failed on %s - %ld", path.c_str(), static_cast<long>(code));
            continue;  // the key's list is unchanged, so nothing is written
        }
        HKEY key = 0;
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_ALL_ACCESS, &key) == ERROR_SUCCESS) {
            DWORD zero = 0;
            RegSetValueExA(key, "ConfigFlags", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&zero), sizeof zero);
            setString(key, "Class", "Printer");
            setString(key, "DeviceDesc", "Torvane K3820");
            setString(key, "Mfg", "Torvane");
            HKEY params = 0;
            if (RegOpenKeyExA(key, "Device Parameters", 0, KEY_QUERY_VALUE, &params) == ERROR_SUCCESS) {
                char port[256] = {};
                DWORD size = sizeof port - 1, type = 0;
                RegQueryValueExA(params, "PortName", nullptr, &type, reinterpret_cast<BYTE*>(port), &size);
                RegCloseKey(params);
            }
            RegCloseKey(key);
            ++written;
        } else {
            debugLine("Cannot open %s", path.c_str());
        }
        // Everyone's full access was only for these writes.
        restoreAcl(path, saved);
    }
    return written;
}

std::string usbPortName() {
    int n = 0;
    // The library stays loaded for the rest of the run: the device layer it
    // brings along registers itself with the file layer while loaded.
    if (HMODULE lib = LoadLibraryA("Usbname.dll")) {
        if (auto fn = procAs<int (*)(const char*)>(lib, "GetUSBPortNumber2k")) n = fn(kPrinterName);
    }
    debugLine("Find port");
    if (n <= 0 || n > 9) return "USB001";
    return "USB00" + std::to_string(n);
}

}  // namespace drvsetup
