/*
 * Loads and frees modules through the platform's LoadLibraryW and FreeLibrary, keeping an atomic
 * count of live loads that engine::liveModules reports.
 */
#include "platform/engine/loader.h"

#include <atomic>

#include "platform/base/module.h"
#include "platform/engine/faults.h"

namespace {
std::atomic<size_t> g_live{0};
}

HANDLE EngLoadModule(LPWSTR pwsz) {
    engine::enterGuardedCall("EngLoadModule");
    if (pwsz == nullptr) return 0;
    HMODULE module = LoadLibraryW(pwsz);
    if (module != 0) ++g_live;
    return module;
}

void EngFreeModule(HANDLE h) {
    if (h == 0) return;
    // The count drops only when FreeLibrary succeeds, matching the increment on a successful load.
    if (FreeLibrary(h)) --g_live;
}

namespace engine {
size_t liveModules() { return g_live.load(); }
}  // namespace engine
