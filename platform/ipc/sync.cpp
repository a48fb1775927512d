/*
 * Provides events, mutexes and the wait functions over them. An unnamed object keeps its SyncState
 * inside the SyncObject, guarded by a std::mutex. Named objects live in a table of 256 records in
 * the "sync" section of the current machine root, guarded by the machine-wide "sync" lock; each
 * record lists the processes that hold handles to it, so holders that have died can be pruned.
 * Waiting polls: WaitForMultipleObjects looks at each object, then sleeps on the table's changes
 * word, which SetEvent, PulseEvent and ReleaseMutex raise with a futex wake. A mutex owner is a
 * pid, a tid and a process start time, so when the owner has died the next taker gets
 * WAIT_ABANDONED.
 */
#include "platform/ipc/sync.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <climits>

#include <chrono>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/clock.h"
#include "platform/base/lasterror.h"
#include "platform/base/machine.h"
#include "platform/base/wstr.h"
#include "platform/ipc/liveness.h"
#include "platform/ipc/machinelock.h"
#include "platform/ipc/section.h"

namespace {

constexpr DWORD kEvent = 1;
constexpr DWORD kMutex = 2;
// At most 16 open handles per named object across processes. A name must be shorter than 128
// UTF-16 units, so a zero terminator always fits.
constexpr int kHolders = 16;
constexpr int kRecords = 256;
constexpr int kNameUnits = 128;

// The state of one event or mutex; in the shared table for named objects.
struct SyncState {
    DWORD kind;
    DWORD manualReset;
    DWORD signalled;  // events: set; mutexes: free
    DWORD ownerPid;
    DWORD ownerTid;
    DWORD recursion;
    uint64_t ownerStart;
};
static_assert(sizeof(SyncState) == 32);

// Each handle opened on the object adds one pid and start-time pair to this record. The asserts
// fix the layout, because every process reads the same bytes.
struct SyncRecord {
    DWORD inUse;
    DWORD holderCount;
    SyncState state;
    DWORD holderPid[kHolders];
    uint64_t holderStart[kHolders];
    WCHAR name[kNameUnits];
    BYTE reserved[24];
};
static_assert(sizeof(SyncRecord) == 512);
static_assert(offsetof(SyncRecord, state) == 8 && offsetof(SyncRecord, name) == 232);

struct SyncTable {
    SyncRecord records[kRecords];
    // Moved on whenever an object becomes signalled (an event set, a mutex
    // freed); a waiter sleeps on this word, so it wakes at once instead of
    // at its next look.
    uint32_t changes;
};

// The machine lock guards every read and write of table records across processes; it is allocated
// on the heap and never freed.
ipc::MachineLock& tableLock() {
    static auto* l = new ipc::MachineLock("sync");
    return *l;
}

// The table of the current machine root (remapped when the root changes).
SyncTable* table() {
    // Never destroyed: handles closed during process exit still reach it.
    struct Mapped {
        std::mutex m;
        SyncTable* table = nullptr;
        std::string root;
    };
    static auto* state = new Mapped;
    std::lock_guard<std::mutex> hold(state->m);
    std::string root = machine::root().string();
    // A first call, or a change of the machine root, attaches the "sync" section of that root.
    if (!state->table || root != state->root) {
        // An earlier root's table stays mapped: objects made there may still be in use.
        state->table = static_cast<SyncTable*>(ipc::sectionAttach("sync", sizeof(SyncTable)));
        state->root = root;
    }
    return state->table;
}

// Wakes every waiter of the machine: one of the objects it waits on may be
// signalled now (each looks again and sleeps on when it was not its own).
void announceChange() {
    SyncTable* t = table();
    if (!t) return;
    // The counter is raised before the wake, so a waiter that read the old value either fails
    // FUTEX_WAIT at once or is woken.
    std::atomic_ref<uint32_t>(t->changes).fetch_add(1);
    syscall(SYS_futex, &t->changes, FUTEX_WAKE, INT_MAX, nullptr, nullptr, 0);
}

// The count of changes, read before a waiter looks at its objects.
uint32_t changesSeen() {
    SyncTable* t = table();
    return t ? std::atomic_ref<uint32_t>(t->changes).load() : 0;
}

// One pause of a waiting loop: on virtual time one millisecond of it (see
// waitPause); otherwise until an object of the machine changes after `seen`
// or a millisecond passes (objects that change without an announcement, a
// process ending or a mutex left by a dead owner, are seen at the next look).
void pauseAfter(uint32_t seen) {
    if (ipc::clockIsVirtual()) {
        ipc::waitPause();
        return;
    }
    SyncTable* t = table();
    if (!t) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return;
    }
    timespec limit{0, 1000000};
    // FUTEX_WAIT returns at once if changes no longer equals seen, so a change between the look
    // and the sleep is not missed; otherwise it sleeps for at most 1 ms.
    syscall(SYS_futex, &t->changes, FUTEX_WAIT, seen, &limit, nullptr, 0);
}

// Strips one "Global\" or "Local\" prefix, so u"Global\\Foo" and u"Foo" name the same record.
std::u16string objectName(std::u16string name) {
    for (const char16_t* prefix : {u"Global\\", u"Local\\"}) {
        std::u16string p(prefix);
        if (name.compare(0, p.size(), p) == 0) return name.substr(p.size());
    }
    return name;
}

// Looks in /proc/self/task, so it only answers for threads of this process.
bool threadAlive(DWORD tid) {
    std::error_code ec;
    return std::filesystem::exists("/proc/self/task/" + std::to_string(tid), ec);
}

// Takes a signalled state; caller holds the state's lock.
DWORD takeState(SyncState& s) {
    DWORD me = GetCurrentThreadId();
    DWORD pid = GetCurrentProcessId();
    if (s.kind == kEvent) {
        if (!s.signalled) return WAIT_TIMEOUT;
        if (!s.manualReset) s.signalled = 0;
        return WAIT_OBJECT_0;
    }
    if (s.signalled) {
        s.signalled = 0;
        s.ownerPid = pid;
        s.ownerTid = me;
        s.ownerStart = ipc::selfStartTime();
        s.recursion = 1;
        return WAIT_OBJECT_0;
    }
    if (s.ownerPid == pid && s.ownerTid == me) {
        ++s.recursion;
        return WAIT_OBJECT_0;
    }
    bool ownerDead = s.ownerPid == pid ? !threadAlive(s.ownerTid) : !ipc::processAlive(s.ownerPid, s.ownerStart);
    if (ownerDead) {
        s.ownerPid = pid;
        s.ownerTid = me;
        s.ownerStart = ipc::selfStartTime();
        s.recursion = 1;
        return WAIT_ABANDONED;
    }
    return WAIT_TIMEOUT;
}

// Gives the same verdict as takeState without changing the state, so wait-all can check every
// object before taking any.
bool peekState(const SyncState& s) {
    if (s.kind == kEvent) return s.signalled != 0;
    if (s.signalled) return true;
    if (s.ownerPid == GetCurrentProcessId()) return s.ownerTid == GetCurrentThreadId() || !threadAlive(s.ownerTid);
    return !ipc::processAlive(s.ownerPid, s.ownerStart);
}

class SyncObject : public WaitableObject {
public:
    // Unnamed object.
    explicit SyncObject(SyncState s) : local_(s) {}
    // Named object in slot `slot` of the table of `tableBase`.
    SyncObject(SyncTable* t, int slot) : table_(t), slot_(slot) {}
    // Removes one holder entry of this pid, matching the one entry namedObject added for this
    // handle, and clears the record once no holder is left. A record in the table of an earlier
    // root is left as it is.
    ~SyncObject() override {
        if (!table_) return;
        ipc::MachineLock::Hold hold(tableLock());
        if (table() != table_) return;  // the machine root changed meanwhile
        SyncRecord& r = table_->records[slot_];
        DWORD pid = GetCurrentProcessId();
        for (DWORD i = 0; i < r.holderCount; ++i) {
            if (r.holderPid[i] == pid) {
                r.holderPid[i] = r.holderPid[r.holderCount - 1];
                r.holderStart[i] = r.holderStart[r.holderCount - 1];
                --r.holderCount;
                break;
            }
        }
        if (r.holderCount == 0) std::memset(&r, 0, sizeof r);
    }

    template <typename F>
    auto withState(F f) {
        if (!table_) {
            std::lock_guard<std::mutex> hold(localLock_);
            return f(local_);
        }
        ipc::MachineLock::Hold hold(tableLock());
        return f(table_->records[slot_].state);
    }

    DWORD tryWait() override {
        return withState([](SyncState& s) { return takeState(s); });
    }
    bool isSignalled() override {
        return withState([](SyncState& s) { return peekState(s); });
    }
    DWORD kind() {
        return withState([](SyncState& s) { return s.kind; });
    }

private:
    std::mutex localLock_;
    SyncState local_{};
    SyncTable* table_ = nullptr;
    int slot_ = -1;
};

// An event starts signalled when initial is set. A mutex with initial set is owned by the calling
// thread with recursion 1; otherwise it starts free.
SyncState initialState(DWORD kind, BOOL manual, BOOL initial) {
    SyncState s{};
    s.kind = kind;
    s.manualReset = manual ? 1 : 0;
    if (kind == kEvent) {
        s.signalled = initial ? 1 : 0;
    } else if (initial) {
        s.ownerPid = GetCurrentProcessId();
        s.ownerTid = GetCurrentThreadId();
        s.ownerStart = ipc::selfStartTime();
        s.recursion = 1;
    } else {
        s.signalled = 1;
    }
    return s;
}

// Creates (create = true) or opens a named object. Sets the last error to
// ERROR_ALREADY_EXISTS / 0 on create.
HANDLE namedObject(std::u16string name, DWORD kind, bool create, BOOL manual, BOOL initial) {
    name = objectName(std::move(name));
    if (name.size() >= kNameUnits) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    SyncTable* t = table();
    if (!t) return 0;
    ipc::MachineLock::Hold hold(tableLock());
    int found = -1, freeSlot = -1;
    // One pass prunes dead holders, clears records left without holders so they can be reused, and
    // finds the record with the name.
    for (int i = 0; i < kRecords; ++i) {
        SyncRecord& r = t->records[i];
        if (!r.inUse) {
            if (freeSlot < 0) freeSlot = i;
            continue;
        }
        // Forget holders that died without closing their handles.
        for (DWORD h = 0; h < r.holderCount;) {
            if (!ipc::processAlive(r.holderPid[h], r.holderStart[h])) {
                r.holderPid[h] = r.holderPid[r.holderCount - 1];
                r.holderStart[h] = r.holderStart[r.holderCount - 1];
                --r.holderCount;
            } else {
                ++h;
            }
        }
        if (r.holderCount == 0) {
            std::memset(&r, 0, sizeof r);
            if (freeSlot < 0) freeSlot = i;
            continue;
        }
        if (std::u16string_view(r.name) == name) found = i;
    }
    int slot = found;
    if (found >= 0) {
        // A name used by the other kind fails with ERROR_INVALID_HANDLE; a full holder list fails
        // with ERROR_NOT_ENOUGH_MEMORY.
        if (t->records[found].state.kind != kind) {
            SetLastError(ERROR_INVALID_HANDLE);
            return 0;
        }
        if (t->records[found].holderCount >= kHolders) {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return 0;
        }
    } else {
        if (!create) {
            SetLastError(ERROR_FILE_NOT_FOUND);
            return 0;
        }
        if (freeSlot < 0) {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return 0;
        }
        slot = freeSlot;
        SyncRecord& r = t->records[slot];
        std::memset(&r, 0, sizeof r);
        r.inUse = 1;
        // The initial state applies only to a new record, so creating an existing mutex with
        // initialOwner does not take it.
        r.state = initialState(kind, manual, initial);
        std::memcpy(r.name, name.data(), name.size() * sizeof(WCHAR));
    }
    SyncRecord& r = t->records[slot];
    r.holderPid[r.holderCount] = GetCurrentProcessId();
    r.holderStart[r.holderCount] = ipc::selfStartTime();
    ++r.holderCount;
    HANDLE h = handleInsert(std::make_shared<SyncObject>(t, slot));
    // Only the create path sets the last error on success; an open leaves it as it was.
    if (h && create) SetLastError(found >= 0 ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    return h;
}

HANDLE createObject(const WCHAR* name, DWORD kind, BOOL manual, BOOL initial) {
    // A null or empty name makes an unnamed object that lives only in this handle.
    if (name && *name) return namedObject(name, kind, true, manual, initial);
    HANDLE h = handleInsert(std::make_shared<SyncObject>(initialState(kind, manual, initial)));
    if (h) SetLastError(ERROR_SUCCESS);
    return h;
}

HANDLE openObject(const WCHAR* name, DWORD kind) {
    if (!name || !*name) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    return namedObject(name, kind, false, FALSE, FALSE);
}

// Fails for a handle of another kind, for example SetEvent given a mutex handle.
std::shared_ptr<SyncObject> syncOf(HANDLE h, DWORD kind) {
    auto obj = handleAs<SyncObject>(h);
    if (!obj || obj->kind() != kind) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return obj;
}

std::u16string wide(LPCSTR s) { return s ? toWide(s) : std::u16string(); }

}  // namespace

HANDLE CreateEventW(void*, BOOL manualReset, BOOL initialState, LPCWSTR name) {
    return createObject(name, kEvent, manualReset, initialState);
}
HANDLE CreateEventA(void* a, BOOL manualReset, BOOL initialState, LPCSTR name) {
    std::u16string w = wide(name);
    // A null name stays null, so the W call makes an unnamed object instead of failing on an empty
    // name.
    return CreateEventW(a, manualReset, initialState, name ? w.c_str() : nullptr);
}
HANDLE OpenEventW(DWORD, BOOL, LPCWSTR name) { return openObject(name, kEvent); }
HANDLE OpenEventA(DWORD access, BOOL inherit, LPCSTR name) {
    std::u16string w = wide(name);
    return OpenEventW(access, inherit, name ? w.c_str() : nullptr);
}

BOOL SetEvent(HANDLE event) {
    auto obj = syncOf(event, kEvent);
    if (!obj) return FALSE;
    obj->withState([](SyncState& s) { s.signalled = 1; });
    // The announcement comes after withState has released the lock, so woken waiters can take the
    // lock at once.
    announceChange();
    return TRUE;
}

BOOL ResetEvent(HANDLE event) {
    auto obj = syncOf(event, kEvent);
    if (!obj) return FALSE;
    // No announcement, because nothing became signalled.
    obj->withState([](SyncState& s) { s.signalled = 0; });
    return TRUE;
}

BOOL PulseEvent(HANDLE event) {
    auto obj = syncOf(event, kEvent);
    if (!obj) return FALSE;
    // Waiters poll; give them a moment to see the set state, then reset.
    obj->withState([](SyncState& s) { s.signalled = 1; });
    announceChange();
    // Waits 2 ms of real time between set and reset. A waiter that looks within that window takes
    // the event, and for an auto-reset event that clears it.
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    obj->withState([](SyncState& s) { s.signalled = 0; });
    return TRUE;
}

HANDLE CreateMutexW(void*, BOOL initialOwner, LPCWSTR name) {
    HANDLE h = createObject(name, kMutex, FALSE, initialOwner);
    // Opening an existing mutex never takes it, even when initialOwner asks.
    return h;
}
HANDLE CreateMutexA(void* a, BOOL initialOwner, LPCSTR name) {
    std::u16string w = wide(name);
    return CreateMutexW(a, initialOwner, name ? w.c_str() : nullptr);
}
HANDLE OpenMutexW(DWORD, BOOL, LPCWSTR name) { return openObject(name, kMutex); }
HANDLE OpenMutexA(DWORD access, BOOL inherit, LPCSTR name) {
    std::u16string w = wide(name);
    return OpenMutexW(access, inherit, name ? w.c_str() : nullptr);
}

BOOL ReleaseMutex(HANDLE mutex) {
    auto obj = syncOf(mutex, kMutex);
    if (!obj) return FALSE;
    bool ok = obj->withState([](SyncState& s) {
        // Only the owning thread may release. A mutex taken twice needs two releases; the second
        // frees it and announces.
        if (s.signalled || s.ownerPid != GetCurrentProcessId() || s.ownerTid != GetCurrentThreadId()) return false;
        if (--s.recursion == 0) {
            s.signalled = 1;
            s.ownerPid = s.ownerTid = 0;
            s.ownerStart = 0;
        }
        return true;
    });
    if (!ok) SetLastError(ERROR_NOT_OWNER);
    if (ok) announceChange();
    return ok ? TRUE : FALSE;
}

namespace ipc {

// Time is virtual when the machine clock is a VirtualClock.
bool clockIsVirtual() { return dynamic_cast<VirtualClock*>(&machineClock()) != nullptr; }

// On virtual time, moves the clock 1 ms forward and yields 100 µs of real time, so other threads
// can run.
void waitPause() {
    if (clockIsVirtual()) {
        machineClock().sleep(1);
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

}  // namespace ipc

DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds) {
    if (count == 0 || count > MAXIMUM_WAIT_OBJECTS || !handles) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return WAIT_FAILED;
    }
    // All handles are resolved before waiting starts, and the shared_ptrs keep the objects alive
    // even if the handles are closed.
    std::vector<std::shared_ptr<WaitableObject>> objects;
    for (DWORD i = 0; i < count; ++i) {
        auto obj = handleAs<WaitableObject>(handles[i]);
        if (!obj) {
            SetLastError(ERROR_INVALID_HANDLE);
            return WAIT_FAILED;
        }
        objects.push_back(std::move(obj));
    }
    DWORD start = GetTickCount();
    for (;;) {
        // The counter is read before looking, so a change after the look makes pauseAfter return
        // at once.
        uint32_t seen = changesSeen();
        if (waitAll) {
            bool all = true;
            for (auto& o : objects) all = all && o->isSignalled();
            if (all) {
                bool abandoned = false;
                // Every object is taken even after one reports abandoned, because tryWait is
                // called before the ||. An abandoned mutex gives plain WAIT_ABANDONED without an
                // index.
                for (auto& o : objects) abandoned = (o->tryWait() == WAIT_ABANDONED) || abandoned;
                return abandoned ? WAIT_ABANDONED : WAIT_OBJECT_0;
            }
        } else {
            for (DWORD i = 0; i < count; ++i) {
                DWORD r = objects[i]->tryWait();
                // The first object in array order wins: a second handle that is abandoned returns
                // WAIT_ABANDONED + 1.
                if (r != WAIT_TIMEOUT) return r + i;
            }
        }
        if (milliseconds == 0) return WAIT_TIMEOUT;
        // The unsigned tick difference stays correct when GetTickCount wraps; a timeout of 0
        // returns after one look.
        if (milliseconds != INFINITE && GetTickCount() - start >= milliseconds) return WAIT_TIMEOUT;
        pauseAfter(seen);
    }
}

// A one-handle wait for any; it returns WAIT_OBJECT_0, WAIT_ABANDONED, WAIT_TIMEOUT or
// WAIT_FAILED.
DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds) {
    return WaitForMultipleObjects(1, &handle, FALSE, milliseconds);
}
