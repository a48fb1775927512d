// Shared data sections: a named block of fixed size mapped into every
// process of the machine that attaches it (<root>/shm/<name>.sec).
//
//   struct Tables { DWORD wFree; ... };              // fixed-width fields only
//   auto* t = static_cast<Tables*>(ipc::sectionAttach("portshare", sizeof(Tables),
//                                                     [](void* base) { ...set the non-zero defaults... }));
//   ipc::sharedWord(t->wFree).compare_exchange_strong(expected, 0);   // atomic word access
//   ipc::sectionDetach(t);
//
// The first process of the machine to attach finds the section zero-filled
// and runs the initialiser; later processes see it as it is. "First" is
// decided with file locks that die with their process: when every process
// that had the section attached is gone (ended or crashed), the next
// attach starts from zeros again. Attaching the same name twice in one
// process returns the same mapping and counts; the mapping goes with the
// last detach. A section follows the machine root current at attach time,
// so detach + attach after K3820_ROOT changed maps the new machine's section.
#pragma once

#include <atomic>
#include <cstddef>
#include <string_view>

#include "platform/base/wintypes.h"

namespace ipc {

using SectionInit = void (*)(void* base);

// nullptr with the last error set on failure (bad name, size 0, a section of
// that name with another size still attached elsewhere, mapping failure).
void* sectionAttach(std::string_view name, size_t size, SectionInit init = nullptr);
// Drops one attachment of the section mapped at base (FALSE for an unknown base).
BOOL sectionDetach(void* base);
// True when base is the start of a section this process has attached.
bool sectionAttached(const void* base);

// Atomic view of a 32-bit word of a shared section (4-byte aligned).
inline std::atomic_ref<DWORD> sharedWord(DWORD& word) { return std::atomic_ref<DWORD>(word); }
inline std::atomic_ref<LONG> sharedWord(LONG& word) { return std::atomic_ref<LONG>(word); }

}  // namespace ipc
