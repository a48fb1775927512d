/*
 * Keeps the process's handles in one map from handle value to a shared object reference, guarded
 * by one mutex. handleInsert hands out the next free value, and handleLookup returns a further
 * reference. CloseHandle removes the entry before it asks the object to close.
 */
#include "platform/base/handles.h"

#include <map>
#include <mutex>

#include "platform/base/lasterror.h"

namespace {
std::mutex g_handleLock;
std::map<HANDLE, std::shared_ptr<KernelObject>> g_handles;
HANDLE g_nextHandle = 0x100;
}  // namespace

HANDLE handleInsert(std::shared_ptr<KernelObject> object) {
    if (!object) return 0;
    std::lock_guard<std::mutex> hold(g_handleLock);
    // Skip values still in use after a wrap-around (practically never).
    for (int tries = 0; tries < (1 << 20); ++tries) {
        HANDLE h = g_nextHandle;
        g_nextHandle += 4;
        // Values run 0x100, 0x104, ... up to below 0x10000000, then start again at 0x100.
        if (g_nextHandle >= 0x10000000u) g_nextHandle = 0x100;
        if (!g_handles.count(h)) {
            g_handles.emplace(h, std::move(object));
            return h;
        }
    }
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return 0;
}

std::shared_ptr<KernelObject> handleLookup(HANDLE handle) {
    std::lock_guard<std::mutex> hold(g_handleLock);
    auto it = g_handles.find(handle);
    return it == g_handles.end() ? nullptr : it->second;
}

BOOL CloseHandle(HANDLE handle) {
    std::shared_ptr<KernelObject> dying;
    {
        std::lock_guard<std::mutex> hold(g_handleLock);
        auto it = g_handles.find(handle);
        if (it == g_handles.end()) {
            SetLastError(ERROR_INVALID_HANDLE);
            return FALSE;
        }
        // If a handleLookup result still holds the object, close is skipped and CloseHandle
        // answers TRUE; the object then dies with that last reference.
        dying = std::move(it->second);
        g_handles.erase(it);
    }
    // The object's close and destructor run outside the table lock.
    return dying.use_count() == 1 ? dying->close() : TRUE;
}

size_t openHandleCount() {
    std::lock_guard<std::mutex> hold(g_handleLock);
    return g_handles.size();
}
