/*
 * Provides the shell's user-specific registry calls on top of the plain registry. An open pairs a
 * HKEY_CURRENT_USER key with a HKEY_LOCAL_MACHINE key under a small handle kept in a map guarded
 * by g_lock. A query tries the user key, then the machine key, then falls back to a caller's
 * default. Closing removes the entry and closes both keys; the Get calls open, query and close in
 * one step.
 */
#include "platform/registry/shell.h"

#include <cstring>
#include <algorithm>
#include <map>
#include <mutex>

#include "platform/base/wstr.h"

namespace {

// Either key is 0 when its side could not be opened or was ignored; an entry stored by openUs has
// at least one.
struct UsKey {
    HKEY user = 0;
    HKEY machine = 0;
};

std::mutex g_lock;
std::map<HUSKEY, UsKey> g_keys;
// Next handle to give out; each successful open advances it by 4.
HUSKEY g_next = 0x68000000u;

constexpr LONG err(DWORD e) { return static_cast<LONG>(e); }

LONG openUs(const std::u16string& path, REGSAM sam, HUSKEY relative, HUSKEY* out, BOOL ignoreUser) {
    if (!out || relative) return err(ERROR_INVALID_PARAMETER);
    *out = 0;
    UsKey k;
    // The user side's result is ignored: the open fails only when neither root has the path, and
    // then answers the machine side's error.
    if (!ignoreUser) RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, sam, &k.user);
    LONG rc = RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, sam, &k.machine);
    if (!k.user && !k.machine) return rc;
    std::lock_guard<std::mutex> g(g_lock);
    HUSKEY h = g_next;
    g_next += 4;
    g_keys[h] = k;
    *out = h;
    return ERROR_SUCCESS;
}

// The caller's default data in place of a value that is not there (cut to
// the caller's buffer).
LONG giveDefault(const void* def, DWORD defSize, void* data, DWORD* size) {
    // With size null nothing is copied, and with data null only the full default size is reported.
    // With a 4-byte default and *size 2, 2 bytes are copied, *size becomes 2, and the answer is
    // still ERROR_SUCCESS.
    DWORD n = defSize;
    if (size) {
        if (data) n = std::min(n, *size);
        if (data) std::memcpy(data, def, n);
        *size = n;
    }
    return ERROR_SUCCESS;
}

template <typename Ch>
LONG queryUs(HUSKEY h, const Ch* value, DWORD* type, void* data, DWORD* size, BOOL ignoreUser, const void* def,
             DWORD defSize) {
    UsKey k;
    {
        std::lock_guard<std::mutex> g(g_lock);
        auto it = g_keys.find(h);
        if (it == g_keys.end()) return err(ERROR_INVALID_HANDLE);
        k = it->second;
    }
    LONG rc = err(ERROR_FILE_NOT_FOUND);
    // The first answer other than ERROR_FILE_NOT_FOUND ends the search, errors included, so a user
    // value hides the machine's.
    for (HKEY key : {ignoreUser ? HKEY(0) : k.user, k.machine}) {
        if (!key) continue;
        if constexpr (sizeof(Ch) == 1)
            rc = RegQueryValueExA(key, value, nullptr, type, static_cast<BYTE*>(data), size);
        else
            rc = RegQueryValueExW(key, value, nullptr, type, static_cast<BYTE*>(data), size);
        if (rc != err(ERROR_FILE_NOT_FOUND)) return rc;
    }
    // The default is used only when neither side had the value, and only if it has bytes.
    if (def && defSize) return giveDefault(def, defSize, data, size);
    return rc;
}

template <typename Ch>
LONG getUs(const Ch* subKey, const Ch* value, DWORD* type, void* data, DWORD* size, BOOL ignoreUser, const void* def,
           DWORD defSize) {
    HUSKEY h = 0;
    LONG rc;
    if constexpr (sizeof(Ch) == 1)
        rc = SHRegOpenUSKeyA(subKey, KEY_QUERY_VALUE, 0, &h, ignoreUser);
    else
        rc = SHRegOpenUSKeyW(subKey, KEY_QUERY_VALUE, 0, &h, ignoreUser);
    // A path missing under both roots also falls back to the default when one is given.
    if (rc != ERROR_SUCCESS) {
        if (!def || !defSize) return rc;
        return giveDefault(def, defSize, data, size);
    }
    rc = queryUs(h, value, type, data, size, ignoreUser, def, defSize);
    SHRegCloseUSKey(h);
    return rc;
}

}  // namespace

LONG SHRegOpenUSKeyW(const WCHAR* pszPath, REGSAM samDesired, HUSKEY hRelativeUSKey, HUSKEY* phNewUSKey,
                     BOOL fIgnoreHKCU) {
    return openUs(pszPath ? std::u16string(pszPath) : std::u16string(), samDesired, hRelativeUSKey, phNewUSKey,
                  fIgnoreHKCU);
}
LONG SHRegOpenUSKeyA(const char* pszPath, REGSAM samDesired, HUSKEY hRelativeUSKey, HUSKEY* phNewUSKey,
                     BOOL fIgnoreHKCU) {
    return openUs(pszPath ? toWide(pszPath) : std::u16string(), samDesired, hRelativeUSKey, phNewUSKey, fIgnoreHKCU);
}
LONG SHRegQueryUSValueW(HUSKEY hUSKey, const WCHAR* pszValue, DWORD* pdwType, void* pvData, DWORD* pcbData,
                        BOOL fIgnoreHKCU, const void* pvDefaultData, DWORD dwDefaultDataSize) {
    return queryUs(hUSKey, pszValue, pdwType, pvData, pcbData, fIgnoreHKCU, pvDefaultData, dwDefaultDataSize);
}
LONG SHRegQueryUSValueA(HUSKEY hUSKey, const char* pszValue, DWORD* pdwType, void* pvData, DWORD* pcbData,
                        BOOL fIgnoreHKCU, const void* pvDefaultData, DWORD dwDefaultDataSize) {
    return queryUs(hUSKey, pszValue, pdwType, pvData, pcbData, fIgnoreHKCU, pvDefaultData, dwDefaultDataSize);
}

LONG SHRegCloseUSKey(HUSKEY hUSKey) {
    UsKey k;
    {
        std::lock_guard<std::mutex> g(g_lock);
        auto it = g_keys.find(hUSKey);
        if (it == g_keys.end()) return err(ERROR_INVALID_HANDLE);
        k = it->second;
        g_keys.erase(it);
    }
    if (k.user) RegCloseKey(k.user);
    if (k.machine) RegCloseKey(k.machine);
    return ERROR_SUCCESS;
}

LONG SHRegGetUSValueW(const WCHAR* pszSubKey, const WCHAR* pszValue, DWORD* pdwType, void* pvData, DWORD* pcbData,
                      BOOL fIgnoreHKCU, const void* pvDefaultData, DWORD dwDefaultDataSize) {
    return getUs(pszSubKey, pszValue, pdwType, pvData, pcbData, fIgnoreHKCU, pvDefaultData, dwDefaultDataSize);
}

LONG SHRegGetUSValueA(const char* pszSubKey, const char* pszValue, DWORD* pdwType, void* pvData, DWORD* pcbData,
                      BOOL fIgnoreHKCU, const void* pvDefaultData, DWORD dwDefaultDataSize) {
    return getUs(pszSubKey, pszValue, pdwType, pvData, pcbData, fIgnoreHKCU, pvDefaultData, dwDefaultDataSize);
}
