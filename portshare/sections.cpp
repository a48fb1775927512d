// The two shared sections, attached when first used and detached when the
// library unloads. The first process of the machine to attach them finds
// them zeroed and sets the two words that start at 1. A machine whose
// sections cannot be mapped gets no port: every export answers its failure
// code (sectionsMapped), and nothing is thrown to the callers.
#include <cstring>
#include <mutex>

#include "platform/base/debug.h"
#include "portshare/internal.h"
#include "portshare/portshare.h"
#include "portshare/state.h"
#include "portshare/tables.h"

namespace portshare {

LibraryState g_portshare;

namespace {

void initTables(void* base) {
    auto* t = static_cast<PortshareTables*>(base);
    t->header.wIOEnabled = 1;
    t->header.wDirectRequest = 1;
}

bool allMapped(const LibraryState& s) { return s.tables && s.flags && s.guards; }

bool attachLocked(LibraryState& s) {
    if (allMapped(s)) return true;
    if (!s.tables)
        s.tables = static_cast<PortshareTables*>(ipc::sectionAttach("portshare", sizeof(PortshareTables), initTables));
    if (!s.flags) s.flags = static_cast<PortshareFlags*>(ipc::sectionAttach("portshare-mydata", sizeof(PortshareFlags)));
    if (!s.guards)
        s.guards = static_cast<PortshareGuards*>(ipc::sectionAttach("portshare-guards", sizeof(PortshareGuards)));
    if (allMapped(s)) return true;
    OutputDebugStringA("Portshare : the shared sections cannot be mapped\n");
    return false;
}

void detachLocked(LibraryState& s) {
    if (s.tables) ipc::sectionDetach(s.tables);
    if (s.flags) ipc::sectionDetach(s.flags);
    if (s.guards) ipc::sectionDetach(s.guards);
    s.tables = nullptr;
    s.flags = nullptr;
    s.guards = nullptr;
}

}  // namespace

LibraryState::LibraryState() {
    for (int i = 0; i < kPortEntries; ++i) readHandles[i] = writeHandles[i] = INVALID_HANDLE_VALUE;
}

LibraryState::~LibraryState() {
    std::lock_guard<std::mutex> hold(attachLock);
    detachLocked(*this);
}

bool sectionsMapped() {
    LibraryState& s = g_portshare;
    if (std::atomic_ref<PortshareTables*>(s.tables).load() && std::atomic_ref<PortshareFlags*>(s.flags).load() &&
        std::atomic_ref<PortshareGuards*>(s.guards).load())
        return true;
    std::lock_guard<std::mutex> hold(s.attachLock);
    return attachLocked(s);
}

// Each answers the mapped section, or its stand-in while the sections
// cannot be mapped.
PortshareTables& tables() {
    sectionsMapped();
    PortshareTables* t = std::atomic_ref<PortshareTables*>(g_portshare.tables).load();
    return t ? *t : g_portshare.standbyTables;
}

PortshareFlags& flags() {
    sectionsMapped();
    PortshareFlags* f = std::atomic_ref<PortshareFlags*>(g_portshare.flags).load();
    return f ? *f : g_portshare.standbyFlags;
}

PortshareGuards& guards() {
    sectionsMapped();
    PortshareGuards* g = std::atomic_ref<PortshareGuards*>(g_portshare.guards).load();
    return g ? *g : g_portshare.standbyGuards;
}

void reattach() {
    forgetWakeups();
    forgetHandles();
    std::lock_guard<std::mutex> hold(g_portshare.attachLock);
    detachLocked(g_portshare);
    attachLocked(g_portshare);
}

void copyText(char* field, size_t fieldSize, const char* text) {
    if (fieldSize == 0) return;
    size_t n = text ? strnlen(text, fieldSize - 1) : 0;
    if (n) std::memcpy(field, text, n);
    field[n] = 0;
}

}  // namespace portshare

void PortshareReattach() { portshare::reattach(); }

BOOL DllMain(HMODULE, DWORD, void*) { return 1; }
