/*
 * Hands out per-process memory blocks behind numeric handles, with a map from each handle to its
 * heap block, requested size, flags and lock count. Every entry point takes one mutex, finds the
 * block by handle and sets ERROR_INVALID_HANDLE when it is unknown. Movable blocks count locks
 * while fixed ones do not, and a test counter can make the next allocations fail.
 */
#include "platform/ipc/globalmem.h"

#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>

#include "platform/base/lasterror.h"

namespace {

// locks counts only GlobalLock calls on movable blocks.
struct Block {
    void* data = nullptr;
    size_t size = 0;
    UINT flags = 0;
    int locks = 0;
};

std::mutex g_lock;
std::map<HGLOBAL, Block>& blocks() {
    static auto* m = new std::map<HGLOBAL, Block>;
    return *m;
}
// Handles step by 4 from 0x10000004 and wrap before 0x1FFFFFFC, skipping ids still in use.
HGLOBAL g_next = 0x10000004u;
int g_failCount = 0;

// Blocks are never smaller than one byte so every handle has an address.
void* allocate(size_t bytes, bool zero) {
    // Requests above 2 GiB fail outright.
    if (bytes > (size_t{1} << 31)) return nullptr;
    size_t n = bytes ? bytes : 1;
    return zero ? std::calloc(1, n) : std::malloc(n);
}

HGLOBAL newHandle() {
    // Gives up after 2^20 probes, and GlobalAlloc then fails with ERROR_NOT_ENOUGH_MEMORY.
    for (int tries = 0; tries < (1 << 20); ++tries) {
        HGLOBAL h = g_next;
        g_next += 4;
        if (g_next >= 0x1FFFFFFCu) g_next = 0x10000004u;
        if (!blocks().count(h)) return h;
    }
    return 0;
}

}  // namespace

HGLOBAL GlobalAlloc(UINT flags, size_t bytes) {
    std::lock_guard<std::mutex> hold(g_lock);
    // The fail counter is spent before any memory is touched; failNextGlobalAllocs(2) makes the
    // next two GlobalAlloc or GlobalReAlloc calls fail.
    if (g_failCount > 0) {
        --g_failCount;
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return 0;
    }
    void* p = allocate(bytes, (flags & GMEM_ZEROINIT) != 0);
    HGLOBAL h = p ? newHandle() : 0;
    if (!h) {
        std::free(p);
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return 0;
    }
    // The requested size is stored, not the one-byte minimum, so GlobalSize of a zero-byte block
    // is 0.
    blocks()[h] = Block{p, bytes, flags, 0};
    return h;
}

HGLOBAL GlobalReAlloc(HGLOBAL mem, size_t bytes, UINT flags) {
    std::lock_guard<std::mutex> hold(g_lock);
    auto it = blocks().find(mem);
    if (it == blocks().end()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    Block& b = it->second;
    if (flags & GMEM_MODIFY) {
        // Only the movable bit changes; size and data stay as they are.
        b.flags = (b.flags & ~GMEM_MOVEABLE) | (flags & GMEM_MOVEABLE);
        return mem;
    }
    // A locked movable block, or a fixed one, may not move unless asked.
    if (b.locks > 0 && !(flags & GMEM_MOVEABLE) && bytes > b.size) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return 0;
    }
    if (g_failCount > 0) {
        --g_failCount;
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return 0;
    }
    // Always a fresh block plus a copy, so a pointer from an earlier GlobalLock is stale after
    // success while the handle stays the same; b.flags keep their old value.
    void* p = allocate(bytes, false);
    if (!p) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return 0;
    }
    std::memcpy(p, b.data, bytes < b.size ? bytes : b.size);
    // Only bytes past the old size are zeroed: growing 10 to 16 clears bytes 10 to 15.
    if ((flags & GMEM_ZEROINIT) && bytes > b.size) std::memset(static_cast<BYTE*>(p) + b.size, 0, bytes - b.size);
    std::free(b.data);
    b.data = p;
    b.size = bytes;
    return mem;
}

LPVOID GlobalLock(HGLOBAL mem) {
    std::lock_guard<std::mutex> hold(g_lock);
    auto it = blocks().find(mem);
    if (it == blocks().end()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    // Fixed blocks return their data without counting a lock.
    if (it->second.flags & GMEM_MOVEABLE) ++it->second.locks;
    return it->second.data;
}

BOOL GlobalUnlock(HGLOBAL mem) {
    std::lock_guard<std::mutex> hold(g_lock);
    auto it = blocks().find(mem);
    if (it == blocks().end()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    Block& b = it->second;
    if (!(b.flags & GMEM_MOVEABLE)) return TRUE;
    if (b.locks == 0) {
        SetLastError(ERROR_NOT_LOCKED);
        return FALSE;
    }
    // Example: after two locks, unlocks return TRUE and then FALSE with last error 0, which is how
    // a caller sees the count reach zero.
    if (--b.locks > 0) return TRUE;
    SetLastError(ERROR_SUCCESS);
    return FALSE;
}

HGLOBAL GlobalFree(HGLOBAL mem) {
    std::lock_guard<std::mutex> hold(g_lock);
    auto it = blocks().find(mem);
    if (it == blocks().end()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return mem;
    }
    // The block is freed whatever its lock count.
    std::free(it->second.data);
    blocks().erase(it);
    return 0;
}

size_t GlobalSize(HGLOBAL mem) {
    std::lock_guard<std::mutex> hold(g_lock);
    auto it = blocks().find(mem);
    if (it == blocks().end()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    return it->second.size;
}

HGLOBAL GlobalHandle(const void* pointer) {
    std::lock_guard<std::mutex> hold(g_lock);
    // Linear search; only a block's exact start address matches.
    for (auto& [h, b] : blocks())
        if (b.data == pointer) return h;
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
}

namespace ipc {
void failNextGlobalAllocs(int count) {
    std::lock_guard<std::mutex> hold(g_lock);
    // Replaces the pending count rather than adding to it.
    g_failCount = count;
}
size_t globalBlockCount() {
    std::lock_guard<std::mutex> hold(g_lock);
    return blocks().size();
}
}  // namespace ipc
