/*
 * Keeps a machine-wide table of case-insensitive string names, each mapped to a 16-bit id, in a
 * shared section so every process sees the same entries. Every add, find and register goes through
 * lookup, which turns "#n" names into integer atoms without touching the table and otherwise scans
 * the slots under the machine lock to match, count or fill one. A string atom's value is 0xC000
 * plus its slot index, so atomName and GlobalDeleteAtom reach the slot by subtraction. A slot with
 * a zero reference count is free, and permanent entries ignore deletes.
 */
#include "platform/ipc/atom.h"

#include <cstring>
#include <mutex>
#include <string>

#include "platform/base/lasterror.h"
#include "platform/base/machine.h"
#include "platform/base/wstr.h"
#include "platform/ipc/machinelock.h"
#include "platform/ipc/section.h"

namespace {

constexpr int kAtoms = 1024;
constexpr ATOM kFirstString = 0xC000;
constexpr DWORD kPermanent = 1;

// The layout is fixed because every process maps the same bytes; the assert pins 4 + 4 + 256
// two-byte characters, room for a 255-character name plus its terminator.
struct AtomRecord {
    DWORD refs;   // 0: free
    DWORD flags;  // kPermanent
    WCHAR name[256];
};
static_assert(sizeof(AtomRecord) == 520);

struct AtomTable {
    AtomRecord atoms[kAtoms];
};

// Allocated and never freed, so the lock outlives static destruction just as the table does.
ipc::MachineLock& atomLock() {
    static auto* l = new ipc::MachineLock("atoms");
    return *l;
}

AtomTable* table() {
    // Never destroyed: handles closed during process exit still reach it.
    struct Mapped {
        std::mutex m;
        AtomTable* table = nullptr;
        std::string root;
    };
    static auto* state = new Mapped;
    std::lock_guard<std::mutex> hold(state->m);
    std::string root = machine::root().string();
    // Attaching again when the machine root changes makes a process that switches roots use that
    // root's table; a failed attach leaves nullptr, and callers then return 0.
    if (!state->table || root != state->root) {
        // An earlier root's table stays mapped: objects made there may still be in use.
        state->table = static_cast<AtomTable*>(ipc::sectionAttach("atoms", sizeof(AtomTable)));
        state->root = root;
    }
    return state->table;
}

// "#123" -> 123 (0 when not an integer atom name).
int integerAtom(std::u16string_view name) {
    // Returns -1 for anything but '#' followed only by digits, and as soon as the value passes
    // 0xFFFF, so "#70000" falls through to a string atom; "#0" returns 0, which lookup rejects.
    if (name.size() < 2 || name[0] != u'#') return -1;
    long v = 0;
    for (size_t i = 1; i < name.size(); ++i) {
        if (name[i] < u'0' || name[i] > u'9') return -1;
        v = v * 10 + (name[i] - u'0');
        if (v > 0xFFFF) return -1;
    }
    return static_cast<int>(v);
}

enum class Op { Add, Find, Permanent };

ATOM lookup(const WCHAR* name, Op op) {
    if (!name || !*name) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::u16string_view n(name);
    // "#12" yields atom 12 with no table entry; 0 and values from 0xC000 up would clash with "no
    // atom" or with string atoms, so they fail.
    if (int v = integerAtom(n); v >= 0) {
        if (v == 0 || v >= kFirstString) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return 0;
        }
        return static_cast<ATOM>(v);
    }
    if (n.size() > 255) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    AtomTable* t = table();
    if (!t) return 0;
    ipc::MachineLock::Hold hold(atomLock());
    int freeSlot = -1;
    // Every slot is visited even after a free one turns up, since the name may sit in a later
    // slot; the first free index is kept for a new entry. Example: slots 0 and 2 used, 1 free,
    // name absent: the entry goes to slot 1 and 0xC001 is returned.
    for (int i = 0; i < kAtoms; ++i) {
        AtomRecord& r = t->atoms[i];
        if (!r.refs) {
            if (freeSlot < 0) freeSlot = i;
            continue;
        }
        if (wcsEqualNoCase(std::u16string_view(r.name), n)) {
            // Find leaves the count alone; Permanent marks the entry but adds no reference.
            if (op == Op::Add) ++r.refs;
            if (op == Op::Permanent) r.flags |= kPermanent;
            return static_cast<ATOM>(kFirstString + i);
        }
    }
    if (op == Op::Find) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return 0;
    }
    if (freeSlot < 0) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return 0;
    }
    AtomRecord& r = t->atoms[freeSlot];
    // Zeroing first terminates the copied name, since memcpy writes only n.size() characters.
    std::memset(&r, 0, sizeof r);
    r.refs = 1;
    r.flags = op == Op::Permanent ? kPermanent : 0;
    std::memcpy(r.name, n.data(), n.size() * sizeof(WCHAR));
    return static_cast<ATOM>(kFirstString + freeSlot);
}

std::u16string wide(LPCSTR s) { return s ? toWide(s) : std::u16string(); }

// The name of an atom ("#n" for integer atoms); false when unknown.
bool atomName(ATOM atom, std::u16string& out) {
    // Integer atoms are rebuilt as text ("#5" for 5) rather than looked up.
    if (atom == 0) return false;
    if (atom < kFirstString) {
        out = toWide(std::string("#").append(std::to_string(atom)));
        return true;
    }
    int i = atom - kFirstString;
    if (i >= kAtoms) return false;
    AtomTable* t = table();
    if (!t) return false;
    ipc::MachineLock::Hold hold(atomLock());
    // A free slot counts as unknown even though its index is in range.
    if (!t->atoms[i].refs) return false;
    out = t->atoms[i].name;
    return true;
}

}  // namespace

ATOM GlobalAddAtomW(LPCWSTR name) { return lookup(name, Op::Add); }
ATOM GlobalAddAtomA(LPCSTR name) {
    std::u16string w = wide(name);
    return lookup(name ? w.c_str() : nullptr, Op::Add);
}
ATOM GlobalFindAtomW(LPCWSTR name) { return lookup(name, Op::Find); }
ATOM GlobalFindAtomA(LPCSTR name) {
    std::u16string w = wide(name);
    return lookup(name ? w.c_str() : nullptr, Op::Find);
}

ATOM GlobalDeleteAtom(ATOM atom) {
    // Deleting an integer atom succeeds with no effect, since none is stored.
    if (atom != 0 && atom < kFirstString) return 0;
    int i = atom - kFirstString;
    AtomTable* t = table();
    if (atom == 0 || i >= kAtoms || !t) {
        SetLastError(ERROR_INVALID_HANDLE);
        return atom;
    }
    ipc::MachineLock::Hold hold(atomLock());
    AtomRecord& r = t->atoms[i];
    if (!r.refs) {
        SetLastError(ERROR_INVALID_HANDLE);
        return atom;
    }
    // Permanent entries report success but keep their count, so they never leave the table.
    if (r.flags & kPermanent) return 0;
    if (--r.refs == 0) std::memset(&r, 0, sizeof r);
    return 0;
}

UINT GlobalGetAtomNameW(ATOM atom, LPWSTR buffer, int size) {
    std::u16string name;
    if (!buffer || size <= 0 || !atomName(atom, name)) {
        SetLastError(size <= 0 ? ERROR_INSUFFICIENT_BUFFER : ERROR_INVALID_HANDLE);
        return 0;
    }
    return static_cast<UINT>(wcsCopyBounded(buffer, static_cast<size_t>(size), name.c_str()));
}

UINT GlobalGetAtomNameA(ATOM atom, LPSTR buffer, int size) {
    std::u16string name;
    if (!buffer || size <= 0 || !atomName(atom, name)) {
        SetLastError(size <= 0 ? ERROR_INSUFFICIENT_BUFFER : ERROR_INVALID_HANDLE);
        return 0;
    }
    std::string s = toUtf8(name);
    return static_cast<UINT>(strCopyBounded(buffer, static_cast<size_t>(size), s.c_str()));
}

namespace ipc {
ATOM registerAtom(const WCHAR* name) {
    ATOM a = lookup(name, Op::Permanent);
    // Only string atoms count here; "#12" parses as integer atom 12 and yields 0.
    return a >= kFirstString ? a : 0;
}
}  // namespace ipc
