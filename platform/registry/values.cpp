// Values: query, set, enumerate, delete; the ANSI calls convert strings.
#include <cstring>

#include "platform/base/wstr.h"
#include "platform/registry/registry.h"
#include "platform/registry/store.h"

using namespace registry::detail;

namespace {

constexpr LONG err(DWORD e) { return static_cast<LONG>(e); }

// Hands a value's bytes to the caller as the platform does: size only
// without a buffer, ERROR_MORE_DATA with the needed size when too small.
LONG giveData(DWORD type, const std::vector<BYTE>& bytes, DWORD* lpType, BYTE* lpData, DWORD* lpcbData) {
    // The type is reported even when no size pointer is given, so a caller can ask for the type
    // alone; with lpcbData null nothing else is written and the call succeeds.
    if (lpType) *lpType = type;
    if (!lpcbData) return ERROR_SUCCESS;
    // This is the byte count handed out; for an ANSI query of a string value it is already the
    // narrowed length, because query converts the bytes before calling here.
    DWORD n = static_cast<DWORD>(bytes.size());
    if (!lpData) {
        *lpcbData = n;
        return ERROR_SUCCESS;
    }
    // Example: a 10-byte value with *lpcbData of 6 returns ERROR_MORE_DATA and sets *lpcbData to
    // 10, leaving lpData untouched.
    if (*lpcbData < n) {
        *lpcbData = n;
        return err(ERROR_MORE_DATA);
    }
    // An empty value skips the copy, so a zero-length value with a real buffer just reports 0
    // bytes.
    if (n) std::memcpy(lpData, bytes.data(), n);
    *lpcbData = n;
    return ERROR_SUCCESS;
}

// Fetches the stored type and raw bytes of one value; callers hold lock() around it. Errors come
// in order: from resolve, then the access check, then the lookup.
LONG readValue(HKEY hKey, const std::u16string& name, DWORD* type, std::vector<BYTE>* data) {
    KeyRef k;
    LONG rc = resolve(hKey, &k);
    if (rc != ERROR_SUCCESS) return rc;
    // The handle's granted rights matter only when securityChecked() is on; otherwise any handle
    // that resolves may read.
    if (securityChecked() && !(k.granted & KEY_QUERY_VALUE)) return err(ERROR_ACCESS_DENIED);
    Stmt s(db(), "SELECT type, data FROM vals WHERE key = ? AND name = ?");
    s.bind(1, k.id).bind(2, toUtf8(name));
    // No row means the name is absent (ERROR_FILE_NOT_FOUND); a failed step becomes
    // ERROR_CANTREAD, so a storage error is not taken for a missing value.
    if (!s.step()) return s.failed() ? err(ERROR_CANTREAD) : err(ERROR_FILE_NOT_FOUND);
    *type = static_cast<DWORD>(s.integer(0));
    *data = s.blob(1);
    return ERROR_SUCCESS;
}

LONG query(HKEY hKey, const std::u16string& name, bool ansi, DWORD* lpType, BYTE* lpData, DWORD* lpcbData) {
    // A buffer without a size is refused before the lock is taken, since giveData would have
    // nothing to check the buffer against.
    if (lpData && !lpcbData) return err(ERROR_INVALID_PARAMETER);
    std::lock_guard<std::recursive_mutex> g(lock());
    DWORD type = 0;
    std::vector<BYTE> data;
    LONG rc = readValue(hKey, name, &type, &data);
    if (rc != ERROR_SUCCESS) return rc;
    // Stored strings are UTF-16LE bytes; the ANSI call narrows them before sizing, so the size it
    // reports is the narrowed one. Other types pass through unchanged.
    if (ansi && isStringType(type)) data = utf16ToAnsiBytes(data);
    return giveData(type, data, lpType, lpData, lpcbData);
}

LONG setValue(HKEY hKey, const std::u16string& name, DWORD type, const BYTE* data, DWORD size) {
    // Null data with a nonzero size is refused before any lookup; null data with size 0 stores an
    // empty value.
    if (!data && size) return err(ERROR_NOACCESS_);
    // The limit counts UTF-16 units of the name and is checked before the lock is taken.
    if (name.size() > kMaxValueNameChars) return err(ERROR_INVALID_PARAMETER);
    std::lock_guard<std::recursive_mutex> g(lock());
    KeyRef k;
    LONG rc = resolve(hKey, &k);
    if (rc != ERROR_SUCCESS) return rc;
    if (securityChecked() && !(k.granted & KEY_SET_VALUE)) return err(ERROR_ACCESS_DENIED);
    WriteScope w;
    // The scope's own error is returned as is, so a read-only store reports access denied rather
    // than a write failure.
    if (!w.ok()) return w.error();
    // The upsert keeps one row per key and name: an existing value gets its type and data replaced
    // in the same row, so its id, and with it its place in enumeration, stays the same.
    Stmt s(db(),
           "INSERT INTO vals(key, name, type, data) VALUES(?, ?, ?, ?) "
           "ON CONFLICT(key, name) DO UPDATE SET type = excluded.type, data = excluded.data");
    s.bind(1, k.id).bind(2, toUtf8(name)).bind(3, static_cast<int64_t>(type)).bindBlob(4, data, size);
    s.step();
    // A failed statement and a failed commit both come out as ERROR_CANTWRITE.
    if (s.failed() || !w.commit()) return err(ERROR_CANTWRITE);
    return ERROR_SUCCESS;
}

LONG deleteValue(HKEY hKey, const std::u16string& name) {
    std::lock_guard<std::recursive_mutex> g(lock());
    KeyRef k;
    LONG rc = resolve(hKey, &k);
    if (rc != ERROR_SUCCESS) return rc;
    if (securityChecked() && !(k.granted & KEY_SET_VALUE)) return err(ERROR_ACCESS_DENIED);
    WriteScope w;
    if (!w.ok()) return w.error();
    Stmt s(db(), "DELETE FROM vals WHERE key = ? AND name = ?");
    s.bind(1, k.id).bind(2, toUtf8(name));
    s.step();
    if (s.failed()) return err(ERROR_CANTWRITE);
    // sqlite3_changes counts the rows the DELETE just removed; zero means the value did not exist,
    // and the call returns ERROR_FILE_NOT_FOUND without committing the scope.
    if (!sqlite3_changes(db())) return err(ERROR_FILE_NOT_FOUND);
    return w.commit() ? ERROR_SUCCESS : err(ERROR_CANTWRITE);
}

// The index-th value (creation order).
LONG valueAt(HKEY hKey, DWORD index, std::string* name, DWORD* type, std::vector<BYTE>* data) {
    KeyRef k;
    LONG rc = resolve(hKey, &k);
    if (rc != ERROR_SUCCESS) return rc;
    if (securityChecked() && !(k.granted & KEY_QUERY_VALUE)) return err(ERROR_ACCESS_DENIED);
    // OFFSET walks the rows in id order, so index 0 is the lowest id; an index past the last row
    // gives no row and ERROR_NO_MORE_ITEMS. Each call runs the query again, so deleting a value
    // while enumerating moves every later index down by one.
    Stmt s(db(), "SELECT name, type, data FROM vals WHERE key = ? ORDER BY id LIMIT 1 OFFSET ?");
    s.bind(1, k.id).bind(2, static_cast<int64_t>(index));
    if (!s.step()) return s.failed() ? err(ERROR_CANTREAD) : err(ERROR_NO_MORE_ITEMS);
    *name = s.text(0);
    *type = static_cast<DWORD>(s.integer(1));
    *data = s.blob(2);
    return ERROR_SUCCESS;
}

}  // namespace

LONG RegQueryValueExW(HKEY hKey, const WCHAR* lpValueName, DWORD*, DWORD* lpType, BYTE* lpData, DWORD* lpcbData) {
    // The reserved parameter is ignored; the ANSI form differs only in narrowing string data on
    // the way out.
    return query(hKey, wide(lpValueName), false, lpType, lpData, lpcbData);
}
LONG RegQueryValueExA(HKEY hKey, const char* lpValueName, DWORD*, DWORD* lpType, BYTE* lpData, DWORD* lpcbData) {
    return query(hKey, wide(lpValueName), true, lpType, lpData, lpcbData);
}

LONG RegSetValueExW(HKEY hKey, const WCHAR* lpValueName, DWORD, DWORD dwType, const BYTE* lpData, DWORD cbData) {
    return setValue(hKey, wide(lpValueName), dwType, lpData, cbData);
}
LONG RegSetValueExA(HKEY hKey, const char* lpValueName, DWORD, DWORD dwType, const BYTE* lpData, DWORD cbData) {
    if (!lpData && cbData) return err(ERROR_NOACCESS_);
    // String types arrive as ANSI bytes and are widened here, so the store always holds UTF-16LE;
    // with cbData 0 there is nothing to convert and the empty data goes straight to setValue.
    if (isStringType(dwType) && cbData) {
        std::vector<BYTE> w = ansiToUtf16Bytes(lpData, cbData);
        // The size passed on is the widened byte count, not cbData.
        return setValue(hKey, wide(lpValueName), dwType, w.data(), static_cast<DWORD>(w.size()));
    }
    return setValue(hKey, wide(lpValueName), dwType, lpData, cbData);
}

LONG RegDeleteValueW(HKEY hKey, const WCHAR* lpValueName) { return deleteValue(hKey, wide(lpValueName)); }
LONG RegDeleteValueA(HKEY hKey, const char* lpValueName) { return deleteValue(hKey, wide(lpValueName)); }

LONG RegEnumValueW(HKEY hKey, DWORD dwIndex, WCHAR* lpValueName, DWORD* lpcchValueName, DWORD*, DWORD* lpType,
                   BYTE* lpData, DWORD* lpcbData) {
    if (!lpValueName || !lpcchValueName || (lpData && !lpcbData)) return err(ERROR_INVALID_PARAMETER);
    std::lock_guard<std::recursive_mutex> g(lock());
    std::string name;
    DWORD type = 0;
    std::vector<BYTE> data;
    LONG rc = valueAt(hKey, dwIndex, &name, &type, &data);
    if (rc != ERROR_SUCCESS) return rc;
    // Names are stored as UTF-8, so they are widened first and the buffer check counts UTF-16
    // units.
    std::u16string w = toWide(name);
    // On input *lpcchValueName must leave room for the terminator; on success it holds the length
    // without it. Example: the name "abc" needs 4, so 3 gives ERROR_MORE_DATA, and success sets it
    // to 3.
    if (*lpcchValueName < w.size() + 1) return err(ERROR_MORE_DATA);
    std::memcpy(lpValueName, w.c_str(), (w.size() + 1) * sizeof(WCHAR));
    *lpcchValueName = static_cast<DWORD>(w.size());
    // The name is copied before the data is sized, so a data buffer that is too small still leaves
    // the name filled in.
    return giveData(type, data, lpType, lpData, lpcbData);
}

LONG RegEnumValueA(HKEY hKey, DWORD dwIndex, char* lpValueName, DWORD* lpcchValueName, DWORD*, DWORD* lpType,
                   BYTE* lpData, DWORD* lpcbData) {
    if (!lpValueName || !lpcchValueName || (lpData && !lpcbData)) return err(ERROR_INVALID_PARAMETER);
    std::lock_guard<std::recursive_mutex> g(lock());
    std::string name;
    DWORD type = 0;
    std::vector<BYTE> data;
    LONG rc = valueAt(hKey, dwIndex, &name, &type, &data);
    if (rc != ERROR_SUCCESS) return rc;
    // The ANSI form measures the stored UTF-8 bytes directly, with no conversion of the name.
    if (*lpcchValueName < name.size() + 1) return err(ERROR_MORE_DATA);
    std::memcpy(lpValueName, name.c_str(), name.size() + 1);
    *lpcchValueName = static_cast<DWORD>(name.size());
    // String data is narrowed only after the name check, so a name buffer that is too small
    // returns before any conversion.
    if (isStringType(type)) data = utf16ToAnsiBytes(data);
    return giveData(type, data, lpType, lpData, lpcbData);
}
