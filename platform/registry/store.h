// Inside the registry: the process's SQLite connection, statements, write
// scopes, key handles, path walks and access checks.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include <sqlite3.h>

#include "platform/base/wintypes.h"
#include "platform/registry/regtypes.h"

namespace registry::detail {

constexpr int64_t kRootMachine = 1;
constexpr int64_t kRootUser = 2;
constexpr int64_t kRootUsers = 3;
constexpr DWORD ERROR_NOACCESS_ = 998;
constexpr size_t kMaxKeyNameChars = 255;
constexpr size_t kMaxValueNameChars = 16383;

// Held by every registry call (and by a transaction for its whole life).
std::recursive_mutex& lock();

// The connection for the current machine root (opened on first use, again
// after a fork or a change of root); nullptr when the file cannot be opened.
sqlite3* db();
// Closes this process's connection with its prepared statements.
void dropConnection();

class Stmt {
public:
    Stmt(sqlite3* db, const char* sql);
    ~Stmt();
    Stmt(const Stmt&) = delete;
    Stmt& operator=(const Stmt&) = delete;
    bool ok() const { return s_ != nullptr; }
    Stmt& bind(int i, int64_t v);
    Stmt& bind(int i, std::string_view text);
    Stmt& bindBlob(int i, const void* data, size_t n);
    // true with a row; false when done or on error (see failed()).
    bool step();
    bool failed() const { return rc_ != SQLITE_ROW && rc_ != SQLITE_DONE; }
    int64_t integer(int col) const;
    std::string text(int col) const;
    std::vector<BYTE> blob(int col) const;
    bool isNull(int col) const;

private:
    sqlite3_stmt* s_ = nullptr;
    int rc_ = SQLITE_OK;
};

bool exec(sqlite3* db, const char* sql);

// A write that is all-or-nothing: its own IMMEDIATE transaction, or a
// savepoint inside the thread's open transaction. Each one is a registry
// fault point (platform/base/faults.h).
class WriteScope {
public:
    WriteScope();
    ~WriteScope();
    bool ok() const { return ok_; }
    // Why the scope did not begin: ERROR_ACCESS_DENIED for a registry that
    // cannot be written (or an injected fault), ERROR_CANTWRITE otherwise.
    LONG error() const { return error_; }
    bool commit();

private:
    sqlite3* db_ = nullptr;
    bool ok_ = false;
    LONG error_ = static_cast<LONG>(ERROR_CANTWRITE);
    bool outer_ = false;
    bool done_ = false;
};
// What a write meets before it begins: ERROR_ACCESS_DENIED for a store
// opened read-only, ERROR_BADDB for one that could not be opened, else
// ERROR_SUCCESS.
LONG writeRefusal();
// Transaction depth of the connection (0: none open).
int& depth();

// An open key: what the handle names and the rights it was opened with.
struct KeyRef {
    int64_t id = 0;
    REGSAM granted = 0;
};
// Resolves a handle (predefined or opened) to a live key. Errors:
// ERROR_INVALID_HANDLE, ERROR_KEY_DELETED.
LONG resolve(HKEY key, KeyRef* out, bool createClassesRoot = true);
HKEY insertHandle(const KeyRef& ref);
bool removeHandle(HKEY key);
void clearHandles();
bool isPredefined(HKEY key);

// Path components (empty ones skipped); false when one is too long.
bool splitPath(std::u16string_view path, std::vector<std::u16string>* parts);
// The child's id, 0 when there is none.
int64_t findChild(int64_t parent, std::string_view name);
bool keyExists(int64_t id);

// Access lists.
std::vector<KeyAce> effectiveAcl(int64_t id);
std::vector<KeyAce> decodeAcl(const std::vector<BYTE>& blob);
std::vector<BYTE> encodeAcl(const KeyAce* entries, size_t count);
// Checks requested rights against the key's list for the current user;
// *granted gets the handle's rights. ERROR_ACCESS_DENIED when refused.
LONG checkAccess(int64_t id, REGSAM requested, REGSAM* granted);
bool securityChecked();

// String conversions for the ANSI calls.
std::u16string wide(const char* s);
std::u16string wide(const WCHAR* s);
bool isStringType(DWORD type);
std::vector<BYTE> utf16ToAnsiBytes(const std::vector<BYTE>& utf16le);
std::vector<BYTE> ansiToUtf16Bytes(const BYTE* data, size_t n);

}  // namespace registry::detail
