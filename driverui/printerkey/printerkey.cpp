/*
 * Builds the registry paths of the main and per-printer keys under HKEY_LOCAL_MACHINE, opens or
 * creates per-printer keys, reads one-byte and DWORD values, and adds amounts to DWORD values
 * inside one registry transaction. Handles returned by the open and create calls belong to the
 * caller, who must close them; addToValues opens and closes its own.
 */
#include "driverui/printerkey/printerkey.h"

#include <cstring>

#include "platform/registry/registry.h"

namespace printerkey {

std::string mainKeyPath() { return std::string(kSoftwareKey) + kProgram; }

std::string printerKeyPath(const std::string& friendlyName) { return mainKeyPath() + "\\" + friendlyName; }

LONG openPrinterKey(const std::string& friendlyName, DWORD access, HKEY* key) {
    *key = 0;
    return RegOpenKeyExA(HKEY_LOCAL_MACHINE, printerKeyPath(friendlyName).c_str(), 0, access, key);
}

LONG createPrinterKey(const std::string& friendlyName, HKEY* key) {
    *key = 0;
    // A writable copy of the class text, because RegCreateKeyExA takes a non-const string.
    char keyClass[] = "SW?";
    DWORD disposition = 0;
    return RegCreateKeyExA(HKEY_LOCAL_MACHINE, printerKeyPath(friendlyName).c_str(), 0, keyClass,
                           REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, key, &disposition);
}

bool readByte(HKEY key, const char* name, BYTE* value) {
    BYTE buf[1] = {0};
    DWORD type = 0, size = 1;
    LONG r = RegQueryValueExA(key, name, nullptr, &type, buf, &size);
    // A longer value still gives its first byte.
    if (r == ERROR_MORE_DATA) {
        std::vector<BYTE> all(size);
        r = RegQueryValueExA(key, name, nullptr, &type, all.data(), &size);
        if (r == ERROR_SUCCESS && size > 0) buf[0] = all[0];
    }
    // A missing value, any other error, or a zero-length value leaves *value untouched and answers
    // false.
    if (r != ERROR_SUCCESS || size == 0) return false;
    *value = buf[0];
    return true;
}

DWORD readDword(HKEY key, const char* name) {
    // Answers 0 on any error and also when the value is not exactly four bytes, so a missing
    // counter starts from 0.
    DWORD v = 0, type = 0, size = sizeof v;
    if (RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&v), &size) != ERROR_SUCCESS ||
        size != sizeof v)
        return 0;
    return v;
}

LONG addToValues(const std::string& friendlyName, const std::vector<InkAddition>& additions) {
    return registry::transact([&]() -> LONG {
        HKEY key = 0;
        LONG r = openPrinterKey(friendlyName, KEY_QUERY_VALUE | KEY_SET_VALUE, &key);
        if (r != ERROR_SUCCESS) return r;
        for (const auto& a : additions) {
            // Reading and writing inside the transaction callback keeps each read-add-write
            // together.
            DWORD v = readDword(key, a.name) + a.amount;
            r = RegSetValueExA(key, a.name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), sizeof v);
            // The first failed write stops the loop and its error is returned; the key is closed
            // either way.
            if (r != ERROR_SUCCESS) break;
        }
        RegCloseKey(key);
        return r;
    });
}

}  // namespace printerkey
