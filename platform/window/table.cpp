// The machine-wide window table: a shared section of fixed rows, one per
// window, under a machine lock. The handle names its row and the row's
// generation, so a handle is not given again soon after its window died.
#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>

#include "platform/base/lasterror.h"
#include "platform/base/machine.h"
#include "platform/ipc/liveness.h"
#include "platform/ipc/machinelock.h"
#include "platform/ipc/section.h"
#include "platform/window/internal.h"

namespace window::detail {

namespace {

// Keeps one WindowRecord per window in a section that table() attaches, plus a header with a
// sequence counter, a search cursor and the foreground handle. Every handle-based call first
// decodes the slot, takes the machine lock, and acts only if the row still holds that exact
// handle, so a stale handle fails instead of reaching a newer window. Releasing a row clears it
// but keeps its generation, so the next handle for that slot differs.
constexpr DWORD kRows = 4096;
constexpr DWORD kHandleBase = 0x20000000u;

struct TableHeader {
    DWORD nextSeq;
    DWORD foreground;
    DWORD cursor;
    BYTE reserved[52];
};
static_assert(sizeof(TableHeader) == 64);

struct WindowTable {
    TableHeader header;
    WindowRecord rows[kRows];
};

ipc::MachineLock& lock() {
    static auto* l = new ipc::MachineLock("windows");
    return *l;
}

WindowTable* table() {
    // Never destroyed: handles closed during process exit still reach it.
    struct Mapped {
        std::mutex m;
        WindowTable* table = nullptr;
        std::string root;
    };
    static auto* state = new Mapped;
    std::lock_guard<std::mutex> hold(state->m);
    std::string root = machine::root().string();
    // A root change attaches that root's table; later calls use it.
    if (!state->table || root != state->root) {
        // An earlier root's table stays mapped: objects made there may still be in use.
        state->table = static_cast<WindowTable*>(ipc::sectionAttach("windows", sizeof(WindowTable)));
        state->root = root;
    }
    return state->table;
}

bool decode(HWND hwnd, DWORD& slot) {
    // Layout: top nibble 0x2, low two bits zero, slot in bits 2-13, generation in bits 14-27.
    // Example: slot 5, generation 3 gives 0x20000000 | 0xC000 | 0x14 = 0x2000C014, which decodes
    // back to slot 5.
    if ((hwnd & 0xF0000003u) != kHandleBase) return false;
    slot = (hwnd >> 2) & 0xFFF;
    return true;
}

// Comparing the start time as well keeps a reused pid from counting as this process.
bool ownRow(const WindowRecord& r) { return r.pid == GetCurrentProcessId() && r.pidStart == ipc::selfStartTime(); }

}  // namespace

HWND tableAllocate(WindowRecord& init) {
    WindowTable* t = table();
    if (!t) return 0;
    ipc::MachineLock::Hold hold(lock());
    for (DWORD n = 0; n < kRows; ++n) {
        DWORD slot = (t->header.cursor + n) % kRows;
        WindowRecord& r = t->rows[slot];
        // A row of a process that is gone may be taken again.
        if (r.hwnd != 0 && (ownRow(r) || ipc::processAlive(r.pid, r.pidStart))) continue;
        // Generations run 1..0x3FFF; after 0x3FFF the mask gives 0, which becomes 1.
        DWORD gen = (r.generation + 1) & 0x3FFF;
        if (gen == 0) gen = 1;
        init.generation = gen;
        init.hwnd = kHandleBase | (gen << 14) | (slot << 2);
        // seq only grows, so sorting by it gives creation order.
        init.seq = ++t->header.nextSeq;
        r = init;
        // Starting the next search after this slot delays reuse of freshly released rows.
        t->header.cursor = (slot + 1) % kRows;
        return init.hwnd;
    }
    // Reached only when all 4096 rows belong to live processes.
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return 0;
}

bool tableRead(HWND hwnd, WindowRecord& out) {
    DWORD slot;
    WindowTable* t = decode(hwnd, slot) ? table() : nullptr;
    if (!t) return false;
    ipc::MachineLock::Hold hold(lock());
    if (t->rows[slot].hwnd != hwnd) return false;
    out = t->rows[slot];
    return true;
}

bool tableUpdate(HWND hwnd, const std::function<void(WindowRecord&)>& change) {
    DWORD slot;
    WindowTable* t = decode(hwnd, slot) ? table() : nullptr;
    if (!t) return false;
    ipc::MachineLock::Hold hold(lock());
    if (t->rows[slot].hwnd != hwnd) return false;
    change(t->rows[slot]);
    // Restoring hwnd keeps the callback from changing which handle owns the row.
    t->rows[slot].hwnd = hwnd;
    return true;
}

void tableRelease(HWND hwnd) {
    DWORD slot;
    WindowTable* t = decode(hwnd, slot) ? table() : nullptr;
    if (!t) return;
    ipc::MachineLock::Hold hold(lock());
    WindowRecord& r = t->rows[slot];
    if (r.hwnd != hwnd) return;
    // The kept generation makes the next allocation of this slot produce a different handle.
    DWORD gen = r.generation;
    std::memset(&r, 0, sizeof r);
    r.generation = gen;
    if (t->header.foreground == hwnd) t->header.foreground = 0;
}

std::vector<WindowRecord> tableSnapshot() {
    std::vector<WindowRecord> rows;
    WindowTable* t = table();
    if (!t) return rows;
    {
        ipc::MachineLock::Hold hold(lock());
        for (const WindowRecord& r : t->rows)
            if (r.hwnd) rows.push_back(r);
    }
    // Sorting happens after the lock is released, on the private copy.
    std::sort(rows.begin(), rows.end(), [](const WindowRecord& a, const WindowRecord& b) { return a.seq < b.seq; });
    return rows;
}

bool recordAlive(const WindowRecord& r) {
    if (!r.hwnd) return false;
    // A row of this process counts only while a local window still exists for it.
    if (ownRow(r)) return localWindow(r.hwnd) != nullptr;
    return ipc::processAlive(r.pid, r.pidStart);
}

HWND tableForeground() {
    WindowTable* t = table();
    if (!t) return 0;
    ipc::MachineLock::Hold hold(lock());
    return t->header.foreground;
}

void tableSetForeground(HWND hwnd) {
    WindowTable* t = table();
    if (!t) return;
    ipc::MachineLock::Hold hold(lock());
    t->header.foreground = hwnd;
}

}  // namespace window::detail
