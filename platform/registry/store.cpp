/*
 * Keeps the registry in one SQLite file under the machine root. A connection is opened per process
 * on demand: read-write, read-only, or not at all when the file is no registry. A pool of prepared
 * statements is reused through Stmt. Write transactions nest through a shared depth, as one BEGIN
 * IMMEDIATE with savepoints inside. A map ties handed-out HKEY values to key rows. db() reopens
 * the connection after a fork, a change of machine root, or a change to a read-only or unusable
 * file.
 */
#include "platform/registry/store.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <map>

#include "platform/base/debug.h"
#include "platform/base/faults.h"
#include "platform/base/hostfile.h"
#include "platform/base/machine.h"
#include "platform/base/wstr.h"
#include "platform/registry/registry.h"

namespace registry::detail {

namespace {

constexpr int kBusyTimeoutMs = 30000;

struct Connection {
    sqlite3* db = nullptr;
    std::string path;
    pid_t pid = 0;
    // Open write transactions and savepoints on this connection, shared by WriteScope and
    // RegistryTransaction.
    int depth = 0;
    registry::StoreState state = registry::StoreState::Usable;
    // The file as it was when it was found read-only or unusable: a
    // change (mended, replaced) opens it again.
    std::string signature;
    // Prepared statements not in use, by their SQL text: every registry
    // call runs a handful of the same statements, and preparing one costs
    // far more than running it.
    std::map<std::string, std::vector<sqlite3_stmt*>, std::less<>> idle;
};
Connection g_conn;

// Handles given out by insertHandle, each holding a key row id and the rights granted when it was
// resolved.
std::map<HKEY, KeyRef> g_handles;
HKEY g_nextHandle = 0x60000000u;

// Whether the tables and the hive roots are there already: read, so that
// opening a registry in use takes no write lock.
bool schemaPresent(sqlite3* d) {
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(d, "SELECT count(*) FROM keys WHERE id IN (1, 2, 3) AND parent = 0", -1, &s, nullptr) !=
        SQLITE_OK)
        return false;
    // The three root rows and a readable vals table must both be present; a failure to prepare
    // counts as absent.
    bool present = sqlite3_step(s) == SQLITE_ROW && sqlite3_column_int(s, 0) == 3;
    sqlite3_finalize(s);
    return present && exec(d, "SELECT 1 FROM vals LIMIT 1");
}

bool createSchema(sqlite3* d) {
    if (schemaPresent(d)) return true;
    // IMMEDIATE takes the write lock at once, so two processes creating the schema wait on each
    // other through the busy timeout; IF NOT EXISTS and INSERT OR IGNORE let the second one
    // succeed without changes.
    if (!exec(d, "BEGIN IMMEDIATE")) return false;
    // Names are NOCASE and unique per parent, so two sibling keys or values differing only in case
    // cannot both exist.
    bool ok = exec(d,
                   "CREATE TABLE IF NOT EXISTS keys("
                   " id INTEGER PRIMARY KEY AUTOINCREMENT,"
                   " parent INTEGER NOT NULL,"
                   " name TEXT NOT NULL COLLATE NOCASE,"
                   " acl BLOB,"
                   " UNIQUE(parent, name))") &&
              exec(d,
                   "CREATE TABLE IF NOT EXISTS vals("
                   " id INTEGER PRIMARY KEY AUTOINCREMENT,"
                   " key INTEGER NOT NULL,"
                   " name TEXT NOT NULL COLLATE NOCASE,"
                   " type INTEGER NOT NULL,"
                   " data BLOB NOT NULL,"
                   " UNIQUE(key, name))") &&
              exec(d,
                   "INSERT OR IGNORE INTO keys(id, parent, name) VALUES"
                   " (1, 0, 'HKEY_LOCAL_MACHINE'), (2, 0, 'HKEY_CURRENT_USER'), (3, 0, 'HKEY_USERS')");
    if (!ok) {
        exec(d, "ROLLBACK");
        return false;
    }
    return exec(d, "COMMIT");
}

}  // namespace

void dropConnection() {
    // A connection inherited over fork belongs to the parent: leave it, and
    // its statements, alone.
    if (g_conn.db && g_conn.pid == getpid()) {
        for (auto& [sql, statements] : g_conn.idle)
            for (sqlite3_stmt* st : statements) sqlite3_finalize(st);
        sqlite3_close_v2(g_conn.db);
    }
    // g_conn is reset either way, so the next db() call opens a fresh connection for this process.
    g_conn = Connection{};
}

namespace {

bool current(sqlite3* d) { return d && d == g_conn.db && g_conn.pid == getpid(); }

}  // namespace

std::recursive_mutex& lock() {
    static std::recursive_mutex m;
    return m;
}

namespace {

// The file's identity and state, to notice that it changed.
std::string fileSignature(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return "-";
    return std::to_string(st.st_ino) + ":" + std::to_string(st.st_size) + ":" + std::to_string(st.st_mode) + ":" +
           std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec);
}

sqlite3* openWith(const std::string& name, int flags) {
    sqlite3* d = nullptr;
    if (sqlite3_open_v2(name.c_str(), &d, flags | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
        if (d) sqlite3_close_v2(d);
        return nullptr;
    }
    sqlite3_busy_timeout(d, kBusyTimeoutMs);
    return d;
}

// A registry that cannot be written is opened for reading only, without
// the schema step; one that is no registry at all is not opened.
sqlite3* openStore(const std::string& path, registry::StoreState* state) {
    if (!hostfile::readOnly(path)) {
        if (sqlite3* d = openWith(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE)) {
            // A file SQLite opens read-only despite the flags, or one where WAL or the schema
            // cannot be set up, is closed and tried again read-only below.
            if (!sqlite3_db_readonly(d, "main") && exec(d, "PRAGMA journal_mode=WAL") &&
                exec(d, "PRAGMA synchronous=NORMAL") && createSchema(d)) {
                *state = registry::StoreState::Usable;
                return d;
            }
            sqlite3_close_v2(d);
        }
    }
    // Read-only: through the write-ahead log when its files can be had,
    // else as a file nobody changes.
    for (const std::string& name : {"file:" + path + "?mode=ro", "file:" + path + "?immutable=1"}) {
        if (sqlite3* d = openWith(name, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI)) {
            if (schemaPresent(d)) {
                *state = registry::StoreState::ReadOnly;
                return d;
            }
            sqlite3_close_v2(d);
        }
    }
    *state = registry::StoreState::Unusable;
    return nullptr;
}

}  // namespace

sqlite3* db() {
    // The path is built on every call, so a change of machine root is noticed at the next call.
    std::string path = (machine::root() / "registry.db").string();
    if (g_conn.pid == getpid() && g_conn.path == path) {
        // A usable store stays open; one found read-only or unusable is
        // looked at again once its file has changed.
        if (g_conn.state == registry::StoreState::Usable && g_conn.db) return g_conn.db;
        // The stored connection may be null here when the store is unusable; it is answered as is
        // until the signature changes, so a broken file is not reopened on every call.
        if (g_conn.state != registry::StoreState::Usable && g_conn.signature == fileSignature(path))
            return g_conn.db;
    }
    // Open handles hold row ids of the old file, so they are dropped when the path changes;
    // reopening the same path keeps them.
    if (g_conn.db && g_conn.path != path) clearHandles();
    dropConnection();
    registry::StoreState state = registry::StoreState::Usable;
    sqlite3* d = openStore(path, &state);
    g_conn.db = d;
    g_conn.path = path;
    g_conn.pid = getpid();
    g_conn.state = state;
    if (state != registry::StoreState::Usable) g_conn.signature = fileSignature(path);
    return d;
}

LONG writeRefusal() {
    // A null connection gives ERROR_BADDB, a read-only store ERROR_ACCESS_DENIED, and 0 lets the
    // write go on, so any nonzero result is the error to return.
    if (!db()) return static_cast<LONG>(ERROR_BADDB);
    if (g_conn.state == registry::StoreState::ReadOnly) return static_cast<LONG>(ERROR_ACCESS_DENIED);
    return ERROR_SUCCESS;
}

int& depth() { return g_conn.depth; }

bool exec(sqlite3* d, const char* sql) { return sqlite3_exec(d, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }

Stmt::Stmt(sqlite3* d, const char* sql) {
    // A pooled statement for the same SQL text is taken first; the pool is keyed by the exact
    // text, so one query spelt two ways is prepared twice.
    if (current(d)) {
        auto it = g_conn.idle.find(std::string_view(sql));
        if (it != g_conn.idle.end() && !it->second.empty()) {
            s_ = it->second.back();
            it->second.pop_back();
            return;
        }
    }
    // PERSISTENT tells SQLite the statement is kept for reuse; on failure s_ stays null, bind and
    // step do nothing, and step reports no row.
    if (!d || sqlite3_prepare_v3(d, sql, -1, SQLITE_PREPARE_PERSISTENT, &s_, nullptr) != SQLITE_OK) {
        if (s_) sqlite3_finalize(s_);
        s_ = nullptr;
        rc_ = SQLITE_ERROR;
    }
}
Stmt::~Stmt() {
    if (!s_) return;
    // Reset ends the statement's read of the database at once, as
    // finalising it did; the statement then waits for its next use.
    sqlite3_reset(s_);
    sqlite3_clear_bindings(s_);
    if (current(sqlite3_db_handle(s_)))
        g_conn.idle[sqlite3_sql(s_)].push_back(s_);
    else
        sqlite3_finalize(s_);
}
Stmt& Stmt::bind(int i, int64_t v) {
    if (s_) sqlite3_bind_int64(s_, i, v);
    return *this;
}
Stmt& Stmt::bind(int i, std::string_view text) {
    // SQLITE_TRANSIENT makes SQLite copy the text, so the view need only live until this call
    // returns.
    if (s_) sqlite3_bind_text(s_, i, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    return *this;
}
Stmt& Stmt::bindBlob(int i, const void* data, size_t n) {
    if (!s_) return *this;
    // An empty value is bound as a zero-length blob, never from the data pointer, so it is stored
    // as empty bytes rather than NULL.
    if (n == 0)
        sqlite3_bind_zeroblob(s_, i, 0);
    else
        sqlite3_bind_blob(s_, i, data, static_cast<int>(n), SQLITE_TRANSIENT);
    return *this;
}
bool Stmt::step() {
    if (!s_) return false;
    rc_ = sqlite3_step(s_);
    return rc_ == SQLITE_ROW;
}
int64_t Stmt::integer(int col) const { return sqlite3_column_int64(s_, col); }
std::string Stmt::text(int col) const {
    const unsigned char* t = sqlite3_column_text(s_, col);
    int n = sqlite3_column_bytes(s_, col);
    return t ? std::string(reinterpret_cast<const char*>(t), static_cast<size_t>(n)) : std::string();
}
std::vector<BYTE> Stmt::blob(int col) const {
    const void* b = sqlite3_column_blob(s_, col);
    int n = sqlite3_column_bytes(s_, col);
    if (!b || n <= 0) return {};
    const BYTE* p = static_cast<const BYTE*>(b);
    return std::vector<BYTE>(p, p + n);
}
bool Stmt::isNull(int col) const { return sqlite3_column_type(s_, col) == SQLITE_NULL; }

WriteScope::WriteScope() {
    // A refused write stores its code in error_ and returns before any transaction begins.
    if (LONG refused = writeRefusal()) {
        error_ = refused;
        return;
    }
    db_ = db();
    if (faults::hit(faults::Registry, "registry write")) {
        error_ = static_cast<LONG>(ERROR_ACCESS_DENIED);
        return;
    }
    // Only the outermost scope begins a transaction; nested ones, including those inside a
    // RegistryTransaction, use a savepoint that is undone or merged on its own.
    outer_ = depth() == 0;
    ok_ = exec(db_, outer_ ? "BEGIN IMMEDIATE" : "SAVEPOINT regwrite");
    if (ok_) ++depth();
}
WriteScope::~WriteScope() {
    if (!ok_ || done_) return;
    // A scope ended without commit undoes its work: the outermost rolls back everything, and a
    // nested one rolls back to its savepoint, then releases it so the savepoint stack stays
    // balanced.
    --depth();
    if (outer_) {
        exec(db_, "ROLLBACK");
    } else {
        exec(db_, "ROLLBACK TO regwrite");
        exec(db_, "RELEASE regwrite");
    }
}
bool WriteScope::commit() {
    if (!ok_ || done_) return false;
    bool ok = exec(db_, outer_ ? "COMMIT" : "RELEASE regwrite");
    if (!ok) return false;  // the destructor rolls back
    done_ = true;
    --depth();
    return true;
}

bool isPredefined(HKEY key) { return key >= HKEY_CLASSES_ROOT && key <= HKEY_USERS; }

LONG resolve(HKEY key, KeyRef* out, bool createClassesRoot) {
    if (!db()) return static_cast<LONG>(ERROR_BADDB);
    int64_t id = 0;
    switch (key) {
    case HKEY_LOCAL_MACHINE: id = kRootMachine; break;
    case HKEY_CURRENT_USER: id = kRootUser; break;
    case HKEY_USERS: id = kRootUsers; break;
    // HKEY_CLASSES_ROOT has no row of its own. It resolves to HKEY_LOCAL_MACHINE\SOFTWARE\Classes,
    // which is created here, with SOFTWARE if needed, only when createClassesRoot asks and the
    // store can be written.
    case HKEY_CLASSES_ROOT: {
        int64_t software = findChild(kRootMachine, "SOFTWARE");
        id = software ? findChild(software, "Classes") : 0;
        if (!id) {
            if (!createClassesRoot) return static_cast<LONG>(ERROR_FILE_NOT_FOUND);
            WriteScope w;
            if (!w.ok()) return w.error();
            if (!software) {
                Stmt(db(), "INSERT INTO keys(parent, name) VALUES(?, 'SOFTWARE')").bind(1, kRootMachine).step();
                software = sqlite3_last_insert_rowid(db());
            }
            Stmt(db(), "INSERT INTO keys(parent, name) VALUES(?, 'Classes')").bind(1, software).step();
            id = sqlite3_last_insert_rowid(db());
            if (!w.commit()) return static_cast<LONG>(ERROR_CANTWRITE);
        }
        break;
    }
    default: {
        auto it = g_handles.find(key);
        if (it == g_handles.end()) return static_cast<LONG>(ERROR_INVALID_HANDLE);
        // A handle whose key was deleted after it was opened stays in the map but answers
        // ERROR_KEY_DELETED.
        if (!keyExists(it->second.id)) return static_cast<LONG>(ERROR_KEY_DELETED);
        *out = it->second;
        return ERROR_SUCCESS;
    }
    }
    out->id = id;
    REGSAM granted = 0;
    // The roots get whatever rights the key's list allows; a failed check leaves the reference
    // with no rights rather than failing.
    if (checkAccess(id, MAXIMUM_ALLOWED, &granted) != ERROR_SUCCESS) granted = 0;
    out->granted = granted;
    return ERROR_SUCCESS;
}

HKEY insertHandle(const KeyRef& ref) {
    HKEY h = g_nextHandle;
    while (g_handles.count(h)) h += 4;
    g_nextHandle = h + 4 >= 0x70000000u ? 0x60000000u : h + 4;
    g_handles[h] = ref;
    return h;
}

bool removeHandle(HKEY key) { return g_handles.erase(key) != 0; }
void clearHandles() { g_handles.clear(); }

bool splitPath(std::u16string_view path, std::vector<std::u16string>* parts) {
    parts->clear();
    size_t start = 0;
    // Empty parts from leading, trailing or doubled backslashes are skipped, so A, two
    // backslashes, B, backslash gives A and B. A part longer than kMaxKeyNameChars fails the whole
    // split.
    while (start <= path.size()) {
        size_t end = path.find(u'\\', start);
        if (end == std::u16string_view::npos) end = path.size();
        if (end > start) {
            if (end - start > kMaxKeyNameChars) return false;
            parts->emplace_back(path.substr(start, end - start));
        }
        start = end + 1;
    }
    return true;
}

int64_t findChild(int64_t parent, std::string_view name) {
    Stmt s(db(), "SELECT id FROM keys WHERE parent = ? AND name = ?");
    s.bind(1, parent).bind(2, name);
    return s.step() ? s.integer(0) : 0;
}

bool keyExists(int64_t id) {
    Stmt s(db(), "SELECT 1 FROM keys WHERE id = ?");
    s.bind(1, id);
    return s.step();
}

std::u16string wide(const char* s) { return s ? toWide(s) : std::u16string(); }
std::u16string wide(const WCHAR* s) { return s ? std::u16string(s, wcsLength(s)) : std::u16string(); }

bool isStringType(DWORD type) { return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ; }

std::vector<BYTE> utf16ToAnsiBytes(const std::vector<BYTE>& b) {
    std::u16string w;
    w.reserve(b.size() / 2);
    for (size_t i = 0; i + 1 < b.size(); i += 2) w.push_back(static_cast<char16_t>(b[i] | (b[i + 1] << 8)));
    std::string a = toUtf8(w);
    return std::vector<BYTE>(a.begin(), a.end());
}

std::vector<BYTE> ansiToUtf16Bytes(const BYTE* data, size_t n) {
    std::u16string w = toWide(std::string_view(reinterpret_cast<const char*>(data), n));
    std::vector<BYTE> out;
    out.reserve(w.size() * 2);
    for (char16_t c : w) {
        out.push_back(static_cast<BYTE>(c & 0xFF));
        out.push_back(static_cast<BYTE>(c >> 8));
    }
    return out;
}

}  // namespace registry::detail

namespace registry {

using namespace detail;

RegistryTransaction::RegistryTransaction() {
    lock().lock();
    sqlite3* d = db();
    if (!d || writeRefusal()) return;
    // Shares depth with WriteScope, so a WriteScope inside this transaction becomes a savepoint.
    began_ = exec(d, depth() == 0 ? "BEGIN IMMEDIATE" : "SAVEPOINT regtx");
    if (began_) ++depth();
}

RegistryTransaction::~RegistryTransaction() {
    if (began_ && !done_) {
        sqlite3* d = db();
        --depth();
        if (depth() == 0) {
            exec(d, "ROLLBACK");
        } else {
            exec(d, "ROLLBACK TO regtx");
            exec(d, "RELEASE regtx");
        }
    }
    lock().unlock();
}

LONG RegistryTransaction::commit() {
    if (!began_ || done_) return static_cast<LONG>(ERROR_CANTWRITE);
    sqlite3* d = db();
    // At depth 1 this is the outermost level and COMMIT ends the SQLite transaction; deeper, it
    // only releases its savepoint into the enclosing one.
    bool outer = depth() == 1;
    if (!exec(d, outer ? "COMMIT" : "RELEASE regtx")) return static_cast<LONG>(ERROR_CANTWRITE);
    done_ = true;
    --depth();
    return ERROR_SUCCESS;
}

LONG transact(const std::function<LONG()>& body) {
    RegistryTransaction tx;
    if (!tx.ok()) {
        // When no transaction began, writeRefusal tells why; a store that is usable but could not
        // begin answers ERROR_CANTWRITE.
        LONG refused = writeRefusal();
        return refused ? refused : static_cast<LONG>(ERROR_CANTWRITE);
    }
    LONG rc = body();
    // A failing body returns at once, and the transaction's destructor rolls back all its changes.
    if (rc != ERROR_SUCCESS) return rc;
    return tx.commit();
}

StoreState storeState() {
    std::lock_guard<std::recursive_mutex> g(lock());
    db();
    return g_conn.state;
}

std::string storeProblem(const char* program) { return storeProblem(program, storeState()); }

std::string storeProblem(const char* program, StoreState state) {
    if (state == StoreState::Usable) return "";
    const std::string where = (machine::root() / "registry.db").string();
    return std::string(program) + ": the registry (" + where + ") " +
           (state == StoreState::ReadOnly ? "is read-only: settings are read but cannot be saved"
                                          : "is damaged and cannot be read: settings are not available");
}

std::string reportStoreOnce(const char* program) {
    static std::atomic<bool> reported{false};
    const StoreState state = storeState();
    // exchange lets only the first caller that finds a problem report it, across threads; a usable
    // store does not use up the report.
    if (state == StoreState::Usable || reported.exchange(true)) return "";
    const std::string line = storeProblem(program, state);
    OutputDebugStringA((line + "\n").c_str());
    return line;
}

void closeConnection() {
    std::lock_guard<std::recursive_mutex> g(lock());
    // The connection stays while any transaction or savepoint is open, so a call made during a
    // write does nothing.
    if (depth() != 0) return;
    detail::dropConnection();
}

}  // namespace registry
