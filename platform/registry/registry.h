// The machine's registry: HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER,
// HKEY_USERS and HKEY_CLASSES_ROOT (HKEY_LOCAL_MACHINE\SOFTWARE\Classes),
// kept in <root>/registry.db (SQLite, WAL, busy time-out) so every process
// of the machine reads and writes it at once and no committed write is lost.
//
// - Key and value names compare case-insensitively and keep the spelling
//   they were created with; subkeys and values enumerate in creation order
//   (rewriting a value keeps its place).
// - Values are stored byte-exact as written. Strings (REG_SZ,
//   REG_EXPAND_SZ, REG_MULTI_SZ) are UTF-16LE; the ANSI calls convert them
//   (UTF-8 is the machine's ANSI code page) both ways, embedded nulls and
//   all, and size queries through them answer the converted size.
// - RegQueryValueEx/RegEnumValue: null data with a size pointer answers
//   the size; a buffer that is too small gives ERROR_MORE_DATA with the
//   needed size; a missing value ERROR_FILE_NOT_FOUND.
// - RegDeleteKey fails with ERROR_ACCESS_DENIED on a key that has subkeys
//   (on Windows 9x machines it deletes the subkeys too, as that platform
//   does); SHDeleteKey deletes a key with everything below it.
// - Keys carry access lists (KeyAce records). A key without its own list
//   takes the inheritable entries of its nearest ancestor that has one; the
//   hive roots default to: HKEY_LOCAL_MACHINE everyone read, Administrators
//   and the local system full; HKEY_CURRENT_USER and HKEY_USERS everyone
//   full. Opening or creating a key checks the requested rights against the
//   list for the current user, machine.ini setting "User": "Administrator"
//   (the default: everyone, Users, Administrators), "SYSTEM" (everyone, the
//   local system, Administrators) or any other name (everyone, Users). A
//   handle then allows what it was opened for: values need KEY_QUERY_VALUE
//   or KEY_SET_VALUE, enumeration KEY_ENUMERATE_SUB_KEYS, access lists
//   READ_CONTROL / WRITE_DAC. Windows 9x machines check nothing.
// - Opening a key, or creating one that exists, only reads: it takes no
//   write lock, so a process stopped inside a write elsewhere does not hold
//   up another's opens.
// - A read-modify-write that must not lose an update runs in a
//   RegistryTransaction (or registry::transact): one write transaction of
//   the whole machine; every registry call of the thread inside it is part
//   of it.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/base/wintypes.h"
#include "platform/registry/regtypes.h"


LONG RegCreateKeyExW(HKEY hKey, const WCHAR* lpSubKey, DWORD Reserved, WCHAR* lpClass, DWORD dwOptions,
                     REGSAM samDesired, const void* lpSecurityAttributes, HKEY* phkResult, DWORD* lpdwDisposition);
LONG RegCreateKeyExA(HKEY hKey, const char* lpSubKey, DWORD Reserved, char* lpClass, DWORD dwOptions,
                     REGSAM samDesired, const void* lpSecurityAttributes, HKEY* phkResult, DWORD* lpdwDisposition);
// The old forms: create or open with all access.
LONG RegCreateKeyW(HKEY hKey, const WCHAR* lpSubKey, HKEY* phkResult);
LONG RegCreateKeyA(HKEY hKey, const char* lpSubKey, HKEY* phkResult);

LONG RegOpenKeyExW(HKEY hKey, const WCHAR* lpSubKey, DWORD ulOptions, REGSAM samDesired, HKEY* phkResult);
LONG RegOpenKeyExA(HKEY hKey, const char* lpSubKey, DWORD ulOptions, REGSAM samDesired, HKEY* phkResult);
LONG RegOpenKeyW(HKEY hKey, const WCHAR* lpSubKey, HKEY* phkResult);
LONG RegOpenKeyA(HKEY hKey, const char* lpSubKey, HKEY* phkResult);

LONG RegCloseKey(HKEY hKey);

LONG RegQueryValueExW(HKEY hKey, const WCHAR* lpValueName, DWORD* lpReserved, DWORD* lpType, BYTE* lpData,
                      DWORD* lpcbData);
LONG RegQueryValueExA(HKEY hKey, const char* lpValueName, DWORD* lpReserved, DWORD* lpType, BYTE* lpData,
                      DWORD* lpcbData);
LONG RegSetValueExW(HKEY hKey, const WCHAR* lpValueName, DWORD Reserved, DWORD dwType, const BYTE* lpData,
                    DWORD cbData);
LONG RegSetValueExA(HKEY hKey, const char* lpValueName, DWORD Reserved, DWORD dwType, const BYTE* lpData,
                    DWORD cbData);
LONG RegDeleteValueW(HKEY hKey, const WCHAR* lpValueName);
LONG RegDeleteValueA(HKEY hKey, const char* lpValueName);

// lpcName/lpcchValueName: in, the buffer's size in characters with the
// terminator; out, the name's length without it.
LONG RegEnumKeyExW(HKEY hKey, DWORD dwIndex, WCHAR* lpName, DWORD* lpcName, DWORD* lpReserved, WCHAR* lpClass,
                   DWORD* lpcClass, FILETIME* lpftLastWriteTime);
LONG RegEnumKeyExA(HKEY hKey, DWORD dwIndex, char* lpName, DWORD* lpcName, DWORD* lpReserved, char* lpClass,
                   DWORD* lpcClass, FILETIME* lpftLastWriteTime);
LONG RegEnumKeyW(HKEY hKey, DWORD dwIndex, WCHAR* lpName, DWORD cchName);
LONG RegEnumKeyA(HKEY hKey, DWORD dwIndex, char* lpName, DWORD cchName);
LONG RegEnumValueW(HKEY hKey, DWORD dwIndex, WCHAR* lpValueName, DWORD* lpcchValueName, DWORD* lpReserved,
                   DWORD* lpType, BYTE* lpData, DWORD* lpcbData);
LONG RegEnumValueA(HKEY hKey, DWORD dwIndex, char* lpValueName, DWORD* lpcchValueName, DWORD* lpReserved,
                   DWORD* lpType, BYTE* lpData, DWORD* lpcbData);

LONG RegDeleteKeyW(HKEY hKey, const WCHAR* lpSubKey);
LONG RegDeleteKeyA(HKEY hKey, const char* lpSubKey);
// Deletes the key with all its subkeys and values (the shell's helper).
LONG SHDeleteKeyW(HKEY hKey, const WCHAR* pszSubKey);
LONG SHDeleteKeyA(HKEY hKey, const char* pszSubKey);

// Counts and longest lengths (names in characters without terminator,
// data in bytes); classes are always empty; the write time is zero.
LONG RegQueryInfoKeyW(HKEY hKey, WCHAR* lpClass, DWORD* lpcClass, DWORD* lpReserved, DWORD* lpcSubKeys,
                      DWORD* lpcMaxSubKeyLen, DWORD* lpcMaxClassLen, DWORD* lpcValues, DWORD* lpcMaxValueNameLen,
                      DWORD* lpcMaxValueLen, DWORD* lpcbSecurityDescriptor, FILETIME* lpftLastWriteTime);
LONG RegQueryInfoKeyA(HKEY hKey, char* lpClass, DWORD* lpcClass, DWORD* lpReserved, DWORD* lpcSubKeys,
                      DWORD* lpcMaxSubKeyLen, DWORD* lpcMaxClassLen, DWORD* lpcValues, DWORD* lpcMaxValueNameLen,
                      DWORD* lpcMaxValueLen, DWORD* lpcbSecurityDescriptor, FILETIME* lpftLastWriteTime);

LONG RegFlushKey(HKEY hKey);

// The key's own access list (replaced whole; count 0 removes the key's own
// list so it inherits again). The handle needs WRITE_DAC. Invalid handles
// answer ERROR_INVALID_HANDLE, as RegSetKeySecurity does.
LONG RegSetKeyAcl(HKEY hKey, const KeyAce* entries, DWORD count);
// The key's effective list (its own, or what it inherits); *count in: room,
// out: entries; ERROR_INSUFFICIENT_BUFFER when there is too little room.
// The handle needs READ_CONTROL.
LONG RegGetKeyAcl(HKEY hKey, KeyAce* entries, DWORD* count);

namespace registry {

// A KeyAce from its parts (the SID text is cut to fit).
KeyAce makeAce(BYTE type, BYTE flags, DWORD mask, const char* sid);
std::vector<KeyAce> keyAcl(HKEY key);  // effective list (empty on failure)

// The names of the key's subkeys, in enumeration order (empty when the
// key cannot be opened for reading).
std::vector<std::string> subkeyNames(HKEY root, const std::string& path);

// The security identifiers of the machine's current user (those of the
// local system inside a SystemAccess scope).
std::vector<std::string> currentUserSids();
// True when the current user is an administrator or the local system.
bool currentUserIsAdministrator();

// While one lives, keys this thread opens or creates are checked against
// the local system's rights: platform services (the spooler) keep their
// own records in the registry whoever calls them. Scopes nest.
class SystemAccess {
public:
    SystemAccess();
    ~SystemAccess();
    SystemAccess(const SystemAccess&) = delete;
    SystemAccess& operator=(const SystemAccess&) = delete;
};
// Ends any SystemAccess of this thread for its life (a service calling
// out to code that runs as its caller), restoring it afterwards.
class CallerAccess {
public:
    CallerAccess();
    ~CallerAccess();
    CallerAccess(const CallerAccess&) = delete;
    CallerAccess& operator=(const CallerAccess&) = delete;

private:
    int saved_;
};

// One write transaction over the machine's registry, held from
// construction to commit() or destruction (which rolls back). Waits for
// other writers (busy time-out); ok() tells whether it began. Nested
// transactions on the same thread join the outer one.
class RegistryTransaction {
public:
    RegistryTransaction();
    ~RegistryTransaction();
    RegistryTransaction(const RegistryTransaction&) = delete;
    RegistryTransaction& operator=(const RegistryTransaction&) = delete;
    bool ok() const { return began_; }
    // ERROR_SUCCESS, or the error that kept the writes from being committed.
    LONG commit();

private:
    bool began_ = false;
    bool done_ = false;
};

// Runs body in one transaction; its writes are committed when it returns
// ERROR_SUCCESS and rolled back otherwise. Answers body's result, or the
// error of beginning or committing.
LONG transact(const std::function<LONG()>& body);

// How this process finds the machine's registry file: usable; read-only
// (its file marked read-only, or on a medium that cannot be written: reads
// are served, every write answers ERROR_ACCESS_DENIED); or unusable (no
// registry at all, a damaged file: every call answers ERROR_BADDB). A file
// found read-only or unusable is looked at again once it changes.
enum class StoreState { Usable, ReadOnly, Unusable };
StoreState storeState();

// The debug line that says the registry file is read-only or unusable,
// naming the program and the file on the host, for the debug output (a
// program's box says it in the program's own words, without the file);
// "" while it is usable. Looks at the file again at each call.
std::string storeProblem(const char* program);
// The same line for a state already looked at ("" for Usable).
std::string storeProblem(const char* program, StoreState state);

// For a resident program: the first time in the process that the registry
// is found read-only or unusable, writes one plain line saying so, naming
// the program and the file, to the debug output and answers it (for the
// program's own window); answers "" otherwise and ever after.
std::string reportStoreOnce(const char* program);

// Closes the process's connection (handles stay valid; the next call opens
// it again). Tests use it to drop state between machine roots.
void closeConnection();

}  // namespace registry
