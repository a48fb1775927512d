/*
 * CRegistryKey owns at most one open key handle, closing it on reopen, on Close and on
 * destruction, while Exists and Create use short-lived handles of their own. CSettingsKey builds
 * paths from the base key name held in the services strings. It creates a missing key under
 * HKEY_LOCAL_MACHINE before opening it, and keeps bytes and flags as REG_DWORD values through the
 * inherited accessors.
 */
#include "controlcentre/services/registrykey.h"

#include <vector>

#include "controlcentre/services/strings.h"
#include "platform/base/byteorder.h"
#include "platform/registry/registry.h"

CRegistryKey::~CRegistryKey() { Close(); }

bool CRegistryKey::Open(HKEY root, const std::string& path) {
    // Closing first keeps a reopen from leaking the earlier handle; after a failed open the object
    // is closed, but path_ still holds the old path.
    Close();
    HKEY k = 0;
    if (RegOpenKeyExA(root, path.c_str(), 0, KEY_ALL_ACCESS, &k) != ERROR_SUCCESS) return false;
    key_ = k;
    path_ = path;
    return true;
}

void CRegistryKey::Close() {
    // Calling Close on a closed key does nothing, and path_ is kept.
    if (key_ != 0) RegCloseKey(key_);
    key_ = 0;
}

bool CRegistryKey::Exists(HKEY root, const std::string& path) {
    HKEY k = 0;
    if (RegOpenKeyExA(root, path.c_str(), 0, KEY_ALL_ACCESS, &k) != ERROR_SUCCESS) return false;
    RegCloseKey(k);
    return true;
}

bool CRegistryKey::Create(HKEY root, const std::string& path, DWORD options) {
    HKEY k = 0;
    if (RegCreateKeyExA(root, path.c_str(), 0, nullptr, options, KEY_ALL_ACCESS, nullptr, &k, nullptr) !=
        ERROR_SUCCESS)
        return false;
    RegCloseKey(k);
    return true;
}

bool CRegistryKey::GetString(const std::string& name, std::string& out) const {
    if (key_ == 0) return false;
    DWORD type = 0, size = 0;
    // The first query only learns the size; if the value grows before the second query, that read
    // fails.
    if (RegQueryValueExA(key_, name.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS || type != REG_SZ)
        return false;
    std::vector<BYTE> buffer(size + 1, 0);
    DWORD got = size;
    if (RegQueryValueExA(key_, name.c_str(), nullptr, &type, buffer.data(), &got) != ERROR_SUCCESS ||
        type != REG_SZ)
        return false;
    // The stored text need not be terminated: it ends at its first zero or at its size.
    size_t n = 0;
    while (n < got && buffer[n] != 0) ++n;
    out.assign(reinterpret_cast<const char*>(buffer.data()), n);
    return true;
}

bool CRegistryKey::SetString(const std::string& name, const std::string& text) {
    if (key_ == 0) return false;
    // The size counts the terminator, so "ab" stores 3 bytes.
    return RegSetValueExA(key_, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                          DWORD(text.size() + 1)) == ERROR_SUCCESS;
}

bool CRegistryKey::GetDWord(const std::string& name, DWORD& value) const {
    if (key_ == 0) return false;
    DWORD type = 0, size = 4;
    BYTE data[4] = {};
    // A value longer than 4 bytes fails the query itself.
    if (RegQueryValueExA(key_, name.c_str(), nullptr, &type, data, &size) != ERROR_SUCCESS) return false;
    if (type != REG_DWORD || size != 4) return false;
    value = getU32(data);
    return true;
}

bool CRegistryKey::SetDWord(const std::string& name, DWORD value) {
    if (key_ == 0) return false;
    const BYTE data[4] = {BYTE(value), BYTE(value >> 8), BYTE(value >> 16), BYTE(value >> 24)};
    return RegSetValueExA(key_, name.c_str(), 0, REG_DWORD, data, 4) == ERROR_SUCCESS;
}

// ---------------------------------------------------------------------------

CSettingsKey::~CSettingsKey() { Close(); }

bool CSettingsKey::Open(const std::string& subkey) {
    std::string path = GetBaseKeyName();
    if (!subkey.empty()) path += "\\" + subkey;
    // A failed create is not reported here; the open that follows fails instead. "Fax" opens the
    // base key plus "\Fax", and an empty name opens the base key.
    if (!Exists(HKEY_LOCAL_MACHINE, path)) Create(HKEY_LOCAL_MACHINE, path, 0);
    return CRegistryKey::Open(HKEY_LOCAL_MACHINE, path);
}

std::string CSettingsKey::GetBaseKeyName() { return tvn::servicesString(tvn::IDS_BASE_KEY); }
std::string CSettingsKey::GetSpeedSendEntriesKeyName() { return tvn::servicesString(tvn::IDS_SPEEDSEND_ENTRIES); }
std::string CSettingsKey::GetSpeedSendGroupsKeyName() { return tvn::servicesString(tvn::IDS_SPEEDSEND_GROUPS); }
std::string CSettingsKey::GetScanToEntriesKeyName() { return tvn::servicesString(tvn::IDS_SCANTO_ENTRIES); }
std::string CSettingsKey::ListPath(const std::string& listName) { return GetBaseKeyName() + "\\" + listName; }

bool CSettingsKey::GetByte(const std::string& name, BYTE& out) const {
    DWORD v = 0;
    if (!GetDWord(name, v)) {
        out = 0;
        return false;
    }
    // Only the low byte is kept: 0x1234 gives 0x34.
    out = BYTE(v & 0xFF);
    return true;
}

bool CSettingsKey::SetByte(const std::string& name, BYTE value) { return SetDWord(name, DWORD(value)); }

bool CSettingsKey::GetBool(const std::string& name, bool& out) const {
    DWORD v = 0;
    if (!GetDWord(name, v)) {
        out = false;
        return false;
    }
    // Any non-zero value, such as 2, reads as true; SetBool writes 1.
    out = v != 0;
    return true;
}

bool CSettingsKey::SetBool(const std::string& name, bool flag) { return SetDWord(name, flag ? 1 : 0); }
