// Keys: create, open, close, enumerate, query, delete.
#include <algorithm>
#include <cstring>
#include <optional>

#include "platform/base/machine.h"
#include "platform/base/wstr.h"
#include "platform/registry/registry.h"
#include "platform/registry/store.h"

using namespace registry::detail;

namespace {

// Reg calls answer LONG while the error constants are DWORD; this turns one into the other.
constexpr LONG err(DWORD e) { return static_cast<LONG>(e); }

// Follows parts from `from` as far as keys exist; *cur gets the last key
// found and the answer is the number of parts walked.
size_t walkExisting(int64_t from, const std::vector<std::u16string>& parts, int64_t* cur) {
    *cur = from;
    size_t i = 0;
    for (; i < parts.size(); ++i) {
        int64_t child = findChild(*cur, toUtf8(parts[i]));
        if (!child) break;
        *cur = child;
    }
    // Example: parts {A, B, C} where only A and A\B exist answers 2 with *cur the id of A\B; when
    // the first part is missing it answers 0 and *cur stays at from.
    return i;
}

// Runs under the process's recursive lock. Missing parts are inserted one below the other, each
// becoming the parent of the next. Every return before commit() leaves the inserts uncommitted,
// including a final access check that fails after keys were added.
LONG createKey(HKEY hKey, const std::u16string& sub, REGSAM sam, HKEY* result, DWORD* disposition) {
    if (!result) return err(ERROR_INVALID_PARAMETER);
    std::lock_guard<std::recursive_mutex> g(lock());
    KeyRef base;
    LONG rc = resolve(hKey, &base);
    if (rc != ERROR_SUCCESS) return rc;
    std::vector<std::u16string> parts;
    if (!splitPath(sub, &parts)) return err(ERROR_INVALID_PARAMETER);
    // A key that exists is opened with reads alone: no write lock is taken,
    // so a writer stopped elsewhere on the machine does not hold it up.
    int64_t cur = 0;
    size_t found = walkExisting(base.id, parts, &cur);
    std::optional<WriteScope> w;
    // The walk is repeated once the write has begun because another process may have created some
    // parts since the read; starting from the older count would try to insert those parts again.
    if (found < parts.size()) {
        w.emplace();
        if (!w->ok()) return w->error();
        found = walkExisting(base.id, parts, &cur);  // again, inside the write
    }
    bool created = false;
    for (size_t i = found; i < parts.size(); ++i) {
        REGSAM ignored = 0;
        // Only the first inserted part sits directly below the handle's own key, so only it needs
        // the handle's KEY_CREATE_SUB_KEY right. Predefined roots and machines without security
        // checks skip this; later parts hang below keys this call just made.
        if (i == 0 && !isPredefined(hKey) && securityChecked() && !(base.granted & KEY_CREATE_SUB_KEY))
            return err(ERROR_ACCESS_DENIED);
        // The parent's access list for the current user must grant KEY_CREATE_SUB_KEY.
        if (checkAccess(cur, KEY_CREATE_SUB_KEY, &ignored) != ERROR_SUCCESS) return err(ERROR_ACCESS_DENIED);
        Stmt s(db(), "INSERT INTO keys(parent, name) VALUES(?, ?)");
        s.bind(1, cur).bind(2, toUtf8(parts[i]));
        s.step();
        if (s.failed()) return err(ERROR_CANTWRITE);
        // The new row's id is the key just made; it becomes the parent of the next part.
        cur = sqlite3_last_insert_rowid(db());
        created = true;
    }
    KeyRef ref;
    ref.id = cur;
    rc = checkAccess(cur, sam, &ref.granted);
    if (rc != ERROR_SUCCESS) return rc;
    // A write scope exists only when something was missing, so opening an existing key commits
    // nothing.
    if (w && !w->commit()) return err(ERROR_CANTWRITE);
    *result = insertHandle(ref);
    // One inserted part is enough for REG_CREATED_NEW_KEY: creating A\B when only A exists reports
    // a new key.
    if (disposition) *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    return ERROR_SUCCESS;
}

// Walks an existing path below hKey. *id gets the key.
LONG findKey(HKEY hKey, const std::u16string& sub, KeyRef* base, int64_t* id) {
    LONG rc = resolve(hKey, base);
    if (rc != ERROR_SUCCESS) return rc;
    std::vector<std::u16string> parts;
    if (!splitPath(sub, &parts)) return err(ERROR_INVALID_PARAMETER);
    // With no parts the key found is the handle's own key.
    int64_t cur = base->id;
    for (const std::u16string& p : parts) {
        cur = findChild(cur, toUtf8(p));
        if (!cur) return err(ERROR_FILE_NOT_FOUND);
    }
    *id = cur;
    return ERROR_SUCCESS;
}

LONG openKey(HKEY hKey, const std::u16string& sub, REGSAM sam, HKEY* result) {
    if (!result) return err(ERROR_INVALID_PARAMETER);
    std::lock_guard<std::recursive_mutex> g(lock());
    KeyRef base;
    int64_t id = 0;
    LONG rc = findKey(hKey, sub, &base, &id);
    if (rc != ERROR_SUCCESS) return rc;
    // Opening a predefined root itself hands back the same predefined handle with no access check
    // and no table entry, which RegCloseKey accepts without removing anything.
    if (isPredefined(hKey) && id == base.id) {
        *result = hKey;
        return ERROR_SUCCESS;
    }
    KeyRef ref;
    ref.id = id;
    rc = checkAccess(id, sam, &ref.granted);
    if (rc != ERROR_SUCCESS) return rc;
    *result = insertHandle(ref);
    return ERROR_SUCCESS;
}

// The hive roots by id; deleteKey refuses them.
bool isRoot(int64_t id) { return id == kRootMachine || id == kRootUser || id == kRootUsers; }

// Every key of the subtree, the key itself first.
std::vector<int64_t> subtree(int64_t id) {
    // The recursive query starts at id and adds every key whose parent is already in the set.
    std::vector<int64_t> out;
    Stmt s(db(),
           "WITH RECURSIVE t(id) AS (SELECT ? UNION ALL SELECT k.id FROM keys k JOIN t ON k.parent = t.id) "
           "SELECT id FROM t");
    s.bind(1, id);
    while (s.step()) out.push_back(s.integer(0));
    return out;
}

// Values go before their key row. Both statements run before failure is checked; the first failure
// ends the loop, and the remaining deletes stay for the caller's uncommitted write.
LONG deleteKeys(const std::vector<int64_t>& ids) {
    for (int64_t id : ids) {
        Stmt v(db(), "DELETE FROM vals WHERE key = ?");
        v.bind(1, id);
        v.step();
        Stmt k(db(), "DELETE FROM keys WHERE id = ?");
        k.bind(1, id);
        k.step();
        if (v.failed() || k.failed()) return err(ERROR_CANTWRITE);
    }
    return ERROR_SUCCESS;
}

LONG deleteKey(HKEY hKey, const std::u16string& sub, bool recursive) {
    std::lock_guard<std::recursive_mutex> g(lock());
    KeyRef base;
    int64_t id = 0;
    LONG rc = findKey(hKey, sub, &base, &id);
    if (rc != ERROR_SUCCESS) return rc;
    // Hive roots can never be deleted, even with rights.
    if (isRoot(id)) return err(ERROR_ACCESS_DENIED);
    std::vector<int64_t> ids = subtree(id);
    // The list holds the key itself, so more than one entry means it has at least one subkey.
    if (ids.size() > 1 && !recursive) return err(ERROR_ACCESS_DENIED);
    // Every key of the subtree needs DELETE before any write begins, so a refusal deep in the tree
    // deletes nothing.
    for (int64_t k : ids) {
        REGSAM ignored = 0;
        if (checkAccess(k, DELETE, &ignored) != ERROR_SUCCESS) return err(ERROR_ACCESS_DENIED);
    }
    WriteScope w;
    if (!w.ok()) return w.error();
    rc = deleteKeys(ids);
    if (rc != ERROR_SUCCESS) return rc;
    return w.commit() ? ERROR_SUCCESS : err(ERROR_CANTWRITE);
}

// The index-th subkey's name (creation order).
LONG subkeyName(HKEY hKey, DWORD index, std::string* name) {
    KeyRef k;
    LONG rc = resolve(hKey, &k);
    if (rc != ERROR_SUCCESS) return rc;
    if (securityChecked() && !(k.granted & KEY_ENUMERATE_SUB_KEYS)) return err(ERROR_ACCESS_DENIED);
    // Ids grow with each insert, so ordering by id gives creation order; index 2 answers the third
    // subkey created.
    Stmt s(db(), "SELECT name FROM keys WHERE parent = ? ORDER BY id LIMIT 1 OFFSET ?");
    s.bind(1, k.id).bind(2, static_cast<int64_t>(index));
    // No row is ERROR_NO_MORE_ITEMS, which callers take as the end of enumeration; a failed
    // statement is ERROR_CANTREAD instead.
    if (!s.step()) return s.failed() ? err(ERROR_CANTREAD) : err(ERROR_NO_MORE_ITEMS);
    *name = s.text(0);
    return ERROR_SUCCESS;
}

// Classes are never stored, so an empty class is reported: a terminator when there is room, and
// length 0. A null length pointer leaves the buffer alone.
void clearClass(WCHAR* cls, DWORD* ccls) {
    if (ccls) {
        if (cls && *ccls > 0) cls[0] = 0;
        *ccls = 0;
    }
}
void clearClass(char* cls, DWORD* ccls) {
    if (ccls) {
        if (cls && *ccls > 0) cls[0] = 0;
        *ccls = 0;
    }
}

// The W lengths count UTF-16 units and the A lengths UTF-8 bytes, both without terminator;
// maxValueLen counts stored data bytes; aclBytes is the descriptor size.
struct KeyInfo {
    DWORD subkeys = 0, maxSubkeyW = 0, maxSubkeyA = 0;
    DWORD values = 0, maxValueNameW = 0, maxValueNameA = 0, maxValueLen = 0;
    DWORD aclBytes = 0;
};

LONG keyInfo(HKEY hKey, KeyInfo* info) {
    KeyRef k;
    LONG rc = resolve(hKey, &k);
    if (rc != ERROR_SUCCESS) return rc;
    if (securityChecked() && !(k.granted & KEY_QUERY_VALUE)) return err(ERROR_ACCESS_DENIED);
    Stmt s(db(), "SELECT name FROM keys WHERE parent = ?");
    s.bind(1, k.id);
    while (s.step()) {
        std::string n = s.text(0);
        ++info->subkeys;
        // Example: a subkey named "é" is 2 bytes in UTF-8 and 1 UTF-16 unit, giving maxSubkeyA 2
        // and maxSubkeyW 1.
        info->maxSubkeyW = std::max<DWORD>(info->maxSubkeyW, static_cast<DWORD>(toWide(n).size()));
        info->maxSubkeyA = std::max<DWORD>(info->maxSubkeyA, static_cast<DWORD>(n.size()));
    }
    Stmt v(db(), "SELECT name, length(data) FROM vals WHERE key = ?");
    v.bind(1, k.id);
    while (v.step()) {
        std::string n = v.text(0);
        ++info->values;
        info->maxValueNameW = std::max<DWORD>(info->maxValueNameW, static_cast<DWORD>(toWide(n).size()));
        info->maxValueNameA = std::max<DWORD>(info->maxValueNameA, static_cast<DWORD>(n.size()));
        info->maxValueLen = std::max<DWORD>(info->maxValueLen, static_cast<DWORD>(v.integer(1)));
    }
    // Failure is checked only after both loops; a statement that failed simply ended its loop
    // early.
    if (s.failed() || v.failed()) return err(ERROR_CANTREAD);
    // A self-relative descriptor: header, list header, one entry per record.
    info->aclBytes = static_cast<DWORD>(20 + 8 + 28 * effectiveAcl(k.id).size());
    return ERROR_SUCCESS;
}

}  // namespace

// Reserved, class, options and security attributes are not used; the A form converts the path to
// UTF-16 like every other A call here.
LONG RegCreateKeyExW(HKEY hKey, const WCHAR* lpSubKey, DWORD, WCHAR*, DWORD, REGSAM samDesired, const void*,
                     HKEY* phkResult, DWORD* lpdwDisposition) {
    return createKey(hKey, wide(lpSubKey), samDesired, phkResult, lpdwDisposition);
}
LONG RegCreateKeyExA(HKEY hKey, const char* lpSubKey, DWORD, char*, DWORD, REGSAM samDesired, const void*,
                     HKEY* phkResult, DWORD* lpdwDisposition) {
    return createKey(hKey, wide(lpSubKey), samDesired, phkResult, lpdwDisposition);
}
LONG RegCreateKeyW(HKEY hKey, const WCHAR* lpSubKey, HKEY* phkResult) {
    return createKey(hKey, wide(lpSubKey), MAXIMUM_ALLOWED, phkResult, nullptr);
}
LONG RegCreateKeyA(HKEY hKey, const char* lpSubKey, HKEY* phkResult) {
    return createKey(hKey, wide(lpSubKey), MAXIMUM_ALLOWED, phkResult, nullptr);
}

LONG RegOpenKeyExW(HKEY hKey, const WCHAR* lpSubKey, DWORD, REGSAM samDesired, HKEY* phkResult) {
    return openKey(hKey, wide(lpSubKey), samDesired, phkResult);
}
LONG RegOpenKeyExA(HKEY hKey, const char* lpSubKey, DWORD, REGSAM samDesired, HKEY* phkResult) {
    return openKey(hKey, wide(lpSubKey), samDesired, phkResult);
}
LONG RegOpenKeyW(HKEY hKey, const WCHAR* lpSubKey, HKEY* phkResult) {
    return openKey(hKey, wide(lpSubKey), MAXIMUM_ALLOWED, phkResult);
}
LONG RegOpenKeyA(HKEY hKey, const char* lpSubKey, HKEY* phkResult) {
    return openKey(hKey, wide(lpSubKey), MAXIMUM_ALLOWED, phkResult);
}

// Predefined handles never enter the handle table, so closing one always succeeds; an unknown
// handle answers ERROR_INVALID_HANDLE.
LONG RegCloseKey(HKEY hKey) {
    std::lock_guard<std::recursive_mutex> g(lock());
    if (isPredefined(hKey)) return ERROR_SUCCESS;
    return removeHandle(hKey) ? ERROR_SUCCESS : err(ERROR_INVALID_HANDLE);
}

// Each write is committed by its own call, so there is nothing to flush; this answers only whether
// the handle resolves.
LONG RegFlushKey(HKEY hKey) {
    std::lock_guard<std::recursive_mutex> g(lock());
    KeyRef k;
    return resolve(hKey, &k);
}

LONG RegDeleteKeyW(HKEY hKey, const WCHAR* lpSubKey) {
    if (!lpSubKey) return err(ERROR_INVALID_PARAMETER);
    // Deleting a key that has subkeys fails unless the machine is set up as Windows 9x.
    return deleteKey(hKey, wide(lpSubKey), machine::platform() == machine::Platform::Windows9x);
}
LONG RegDeleteKeyA(HKEY hKey, const char* lpSubKey) {
    if (!lpSubKey) return err(ERROR_INVALID_PARAMETER);
    return deleteKey(hKey, wide(lpSubKey), machine::platform() == machine::Platform::Windows9x);
}
LONG SHDeleteKeyW(HKEY hKey, const WCHAR* pszSubKey) { return deleteKey(hKey, wide(pszSubKey), true); }
LONG SHDeleteKeyA(HKEY hKey, const char* pszSubKey) { return deleteKey(hKey, wide(pszSubKey), true); }

// On ERROR_MORE_DATA *lpcName is left as the caller set it. The last write time is always zero.
LONG RegEnumKeyExW(HKEY hKey, DWORD dwIndex, WCHAR* lpName, DWORD* lpcName, DWORD*, WCHAR* lpClass, DWORD* lpcClass,
                   FILETIME* lpftLastWriteTime) {
    std::lock_guard<std::recursive_mutex> g(lock());
    if (!lpName || !lpcName) return err(ERROR_INVALID_PARAMETER);
    std::string name;
    LONG rc = subkeyName(hKey, dwIndex, &name);
    if (rc != ERROR_SUCCESS) return rc;
    std::u16string w = toWide(name);
    // Room is needed for the name and its terminator: "Run" needs *lpcName of at least 4, and
    // success sets it to 3.
    if (*lpcName < w.size() + 1) return err(ERROR_MORE_DATA);
    std::memcpy(lpName, w.c_str(), (w.size() + 1) * sizeof(WCHAR));
    *lpcName = static_cast<DWORD>(w.size());
    clearClass(lpClass, lpcClass);
    if (lpftLastWriteTime) *lpftLastWriteTime = FILETIME{0, 0};
    return ERROR_SUCCESS;
}
LONG RegEnumKeyExA(HKEY hKey, DWORD dwIndex, char* lpName, DWORD* lpcName, DWORD*, char* lpClass, DWORD* lpcClass,
                   FILETIME* lpftLastWriteTime) {
    std::lock_guard<std::recursive_mutex> g(lock());
    if (!lpName || !lpcName) return err(ERROR_INVALID_PARAMETER);
    std::string name;
    LONG rc = subkeyName(hKey, dwIndex, &name);
    if (rc != ERROR_SUCCESS) return rc;
    // Here the check counts UTF-8 bytes, so a name's A length can be more than its W length.
    if (*lpcName < name.size() + 1) return err(ERROR_MORE_DATA);
    std::memcpy(lpName, name.c_str(), name.size() + 1);
    *lpcName = static_cast<DWORD>(name.size());
    clearClass(lpClass, lpcClass);
    if (lpftLastWriteTime) *lpftLastWriteTime = FILETIME{0, 0};
    return ERROR_SUCCESS;
}
// A local copy of the size, so the name's length is not written back to the caller.
LONG RegEnumKeyW(HKEY hKey, DWORD dwIndex, WCHAR* lpName, DWORD cchName) {
    DWORD n = cchName;
    return RegEnumKeyExW(hKey, dwIndex, lpName, &n, nullptr, nullptr, nullptr, nullptr);
}
LONG RegEnumKeyA(HKEY hKey, DWORD dwIndex, char* lpName, DWORD cchName) {
    DWORD n = cchName;
    return RegEnumKeyExA(hKey, dwIndex, lpName, &n, nullptr, nullptr, nullptr, nullptr);
}

LONG RegQueryInfoKeyW(HKEY hKey, WCHAR* lpClass, DWORD* lpcClass, DWORD*, DWORD* lpcSubKeys, DWORD* lpcMaxSubKeyLen,
                      DWORD* lpcMaxClassLen, DWORD* lpcValues, DWORD* lpcMaxValueNameLen, DWORD* lpcMaxValueLen,
                      DWORD* lpcbSecurityDescriptor, FILETIME* lpftLastWriteTime) {
    std::lock_guard<std::recursive_mutex> g(lock());
    KeyInfo info;
    LONG rc = keyInfo(hKey, &info);
    if (rc != ERROR_SUCCESS) return rc;
    clearClass(lpClass, lpcClass);
    if (lpcSubKeys) *lpcSubKeys = info.subkeys;
    // The W form reports lengths in UTF-16 units; RegQueryInfoKeyA reports UTF-8 byte counts
    // instead.
    if (lpcMaxSubKeyLen) *lpcMaxSubKeyLen = info.maxSubkeyW;
    if (lpcMaxClassLen) *lpcMaxClassLen = 0;
    if (lpcValues) *lpcValues = info.values;
    if (lpcMaxValueNameLen) *lpcMaxValueNameLen = info.maxValueNameW;
    if (lpcMaxValueLen) *lpcMaxValueLen = info.maxValueLen;
    if (lpcbSecurityDescriptor) *lpcbSecurityDescriptor = info.aclBytes;
    if (lpftLastWriteTime) *lpftLastWriteTime = FILETIME{0, 0};
    return ERROR_SUCCESS;
}
LONG RegQueryInfoKeyA(HKEY hKey, char* lpClass, DWORD* lpcClass, DWORD*, DWORD* lpcSubKeys, DWORD* lpcMaxSubKeyLen,
                      DWORD* lpcMaxClassLen, DWORD* lpcValues, DWORD* lpcMaxValueNameLen, DWORD* lpcMaxValueLen,
                      DWORD* lpcbSecurityDescriptor, FILETIME* lpftLastWriteTime) {
    std::lock_guard<std::recursive_mutex> g(lock());
    KeyInfo info;
    LONG rc = keyInfo(hKey, &info);
    if (rc != ERROR_SUCCESS) return rc;
    clearClass(lpClass, lpcClass);
    if (lpcSubKeys) *lpcSubKeys = info.subkeys;
    if (lpcMaxSubKeyLen) *lpcMaxSubKeyLen = info.maxSubkeyA;
    if (lpcMaxClassLen) *lpcMaxClassLen = 0;
    if (lpcValues) *lpcValues = info.values;
    if (lpcMaxValueNameLen) *lpcMaxValueNameLen = info.maxValueNameA;
    if (lpcMaxValueLen) *lpcMaxValueLen = info.maxValueLen;
    if (lpcbSecurityDescriptor) *lpcbSecurityDescriptor = info.aclBytes;
    if (lpftLastWriteTime) *lpftLastWriteTime = FILETIME{0, 0};
    return ERROR_SUCCESS;
}

namespace registry {

std::vector<std::string> subkeyNames(HKEY root, const std::string& path) {
    std::vector<std::string> names;
    HKEY key = 0;
    // Opened read-only; failing to open answers an empty list.
    if (RegOpenKeyExA(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return names;
    char name[256];
    for (DWORD i = 0;; ++i) {
        DWORD len = sizeof name;
        // The loop stops at the first index that does not succeed: ERROR_NO_MORE_ITEMS past the
        // last subkey, or ERROR_MORE_DATA for a name of 256 bytes or more.
        if (RegEnumKeyExA(key, i, name, &len, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        // The returned length is the name without its terminator, so it sets the string's size
        // exactly.
        names.emplace_back(name, len);
    }
    RegCloseKey(key);
    return names;
}

}  // namespace registry
