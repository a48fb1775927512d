/*
 * Reads and writes DWORD and string values under HKEY_LOCAL_MACHINE, opening the key for each call
 * and closing it before returning; any failed open, query or type check answers nullopt or false.
 */
#include "portshare/regutil.h"

#include <vector>

#include "platform/registry/registry.h"

namespace portshare {

std::optional<DWORD> readDword(const char* keyPath, const char* value, bool create) {
    HKEY key = 0;
    // With create set, a missing key is made, so only a missing value answers nullopt.
    LONG rc = create ? RegCreateKeyExA(HKEY_LOCAL_MACHINE, keyPath, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr)
                     : RegOpenKeyExA(HKEY_LOCAL_MACHINE, keyPath, 0, KEY_READ, &key);
    if (rc != ERROR_SUCCESS) return std::nullopt;
    DWORD data = 0, size = sizeof data, type = 0;
    rc = RegQueryValueExA(key, value, nullptr, &type, reinterpret_cast<BYTE*>(&data), &size);
    RegCloseKey(key);
    // A value of another type or size answers nullopt rather than its first bytes.
    if (rc != ERROR_SUCCESS || type != REG_DWORD || size != sizeof data) return std::nullopt;
    return data;
}

bool writeDword(const char* keyPath, const char* value, DWORD data) {
    HKEY key = 0;
    if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, keyPath, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) !=
        ERROR_SUCCESS)
        return false;
    LONG rc = RegSetValueExA(key, value, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&data), sizeof data);
    RegCloseKey(key);
    return rc == ERROR_SUCCESS;
}

std::optional<std::string> readString(const char* keyPath, const char* value, DWORD maxBytes) {
    HKEY key = 0;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, keyPath, 0, KEY_READ, &key) != ERROR_SUCCESS) return std::nullopt;
    // The spare zeroed byte holds the terminator even when size reaches maxBytes; the string ends
    // at the first NUL.
    std::vector<BYTE> buf(maxBytes + 1, 0);
    DWORD size = maxBytes, type = 0;
    LONG rc = RegQueryValueExA(key, value, nullptr, &type, buf.data(), &size);
    RegCloseKey(key);
    if (rc != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) return std::nullopt;
    if (size > maxBytes) size = maxBytes;
    buf[size] = 0;
    return std::string(reinterpret_cast<const char*>(buf.data()));
}

}  // namespace portshare
