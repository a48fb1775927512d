// Registry look-ups for the daemon test, apart from the file API's names.
#include <string>

#include "platform/devices/paths.h"
#include "platform/registry/registry.h"

// Builds the interface's Control key under the USB print class in DeviceClasses, with the path
// turned into a key name by interfaceKeyName, and answers its Linked value; -1 when the key does
// not open or the value cannot be read into four bytes.
long linkedValue(const std::string& interfacePath) {
    std::string key = std::string("SYSTEM\\CurrentControlSet\\Control\\DeviceClasses\\") + devices::kUsbPrintClass +
                      "\\" + devices::interfaceKeyName(interfacePath) + "\\#\\Control";
    HKEY k = 0;
    DWORD v = 0, size = sizeof v;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ, &k) != ERROR_SUCCESS) return -1;
    LONG rc = RegQueryValueExA(k, "Linked", nullptr, nullptr, reinterpret_cast<BYTE*>(&v), &size);
    RegCloseKey(k);
    return rc == ERROR_SUCCESS ? long(v) : -1;
}
