// Typed access to one open registry key, and the control centre's settings
// key: the base key "Software\Torvane\K3820 All-In-One" under
// HKEY_LOCAL_MACHINE or one of its flat subkeys ("Fax", "Copy", "Scan",
// "FaxForward", "Debug"), created when missing, with byte and boolean
// settings kept as REG_DWORD.
#pragma once

#include <string>

#include "platform/base/wintypes.h"
#include "platform/registry/regtypes.h"

class CRegistryKey {
public:
    CRegistryKey() = default;
    CRegistryKey(const CRegistryKey&) = delete;
    CRegistryKey& operator=(const CRegistryKey&) = delete;
    virtual ~CRegistryKey();

    // Opens the key with full access and keeps its handle and path.
    bool Open(HKEY root, const std::string& path);
    void Close();
    // Whether the key can be opened (it is closed again at once).
    static bool Exists(HKEY root, const std::string& path);
    // Creates the key with full access and closes it.
    static bool Create(HKEY root, const std::string& path, DWORD options);

    // The value must be REG_SZ; its size is asked first, then it is read.
    bool GetString(const std::string& name, std::string& out) const;
    // REG_SZ of the text and its terminator.
    bool SetString(const std::string& name, const std::string& text);
    // The value must exist and be REG_DWORD; otherwise false and `value` is left as it was.
    bool GetDWord(const std::string& name, DWORD& value) const;
    bool SetDWord(const std::string& name, DWORD value);

    bool IsOpen() const { return key_ != 0; }
    HKEY Handle() const { return key_; }
    const std::string& Path() const { return path_; }

protected:
    HKEY key_ = 0;
    std::string path_;
};

class CSettingsKey : public CRegistryKey {
public:
    CSettingsKey() = default;
    ~CSettingsKey() override;

    // The base key for an empty name, else the base key's subkey of that
    // name; created (options 0) when missing, then opened.
    bool Open(const std::string& subkey);

    static std::string GetBaseKeyName();
    static std::string GetSpeedSendEntriesKeyName();
    static std::string GetSpeedSendGroupsKeyName();
    static std::string GetScanToEntriesKeyName();
    // The full path of a list: the base key, "\" and the list's name.
    static std::string ListPath(const std::string& listName);

    // The low byte of a REG_DWORD; a missing or non-DWORD value gives 0 and false.
    bool GetByte(const std::string& name, BYTE& out) const;
    bool SetByte(const std::string& name, BYTE value);
    // A missing value gives false; otherwise true when the value is non-zero.
    bool GetBool(const std::string& name, bool& out) const;
    bool SetBool(const std::string& name, bool flag);
};
