// The two shared sections, attached when first used and detached when the
// library unloads. The first process of the machine to attach them finds
// them zeroed and sets the two words that start at 1.
#include <cstring>
#include <mutex>
#include <stdexcept>

#include "portshare/internal.h"
#include "portshare/portshare.h"
#include "portshare/tables.h"

namespace portshare {
namespace {

std::mutex gAttachLock;
PortshareTables* gTables = nullptr;
PortshareFlags* gFlags = nullptr;
PortshareGuards* gGuards = nullptr;

void initTables(void* base) {
    auto* t = static_cast<PortshareTables*>(base);
    t->header.wIOEnabled = 1;
    t->header.wDirectRequest = 1;
}

void attachLocked() {
    if (gTables && gFlags && gGuards) return;
    if (!gTables)
        gTables = static_cast<PortshareTables*>(ipc::sectionAttach("portshare", sizeof(PortshareTables), initTables));
    if (!gFlags) gFlags = static_cast<PortshareFlags*>(ipc::sectionAttach("portshare-mydata", sizeof(PortshareFlags)));
    if (!gGuards)
        gGuards = static_cast<PortshareGuards*>(ipc::sectionAttach("portshare-guards", sizeof(PortshareGuards)));
    if (!gTables || !gFlags || !gGuards) throw std::runtime_error("Portshare: the shared sections cannot be mapped");
}

void detachLocked() {
    if (gTables) ipc::sectionDetach(gTables);
    if (gFlags) ipc::sectionDetach(gFlags);
    if (gGuards) ipc::sectionDetach(gGuards);
    gTables = nullptr;
    gFlags = nullptr;
    gGuards = nullptr;
}

struct Unload {
    ~Unload() {
        std::lock_guard<std::mutex> g(gAttachLock);
        detachLocked();
    }
} gUnload;

}  // namespace

PortshareTables& tables() {
    PortshareTables* t = std::atomic_ref<PortshareTables*>(gTables).load();
    if (t) return *t;
    std::lock_guard<std::mutex> g(gAttachLock);
    attachLocked();
    return *gTables;
}

PortshareFlags& flags() {
    PortshareFlags* f = std::atomic_ref<PortshareFlags*>(gFlags).load();
    if (f) return *f;
    std::lock_guard<std::mutex> g(gAttachLock);
    attachLocked();
    return *gFlags;
}

PortshareGuards& guards() {
    PortshareGuards* g = std::atomic_ref<PortshareGuards*>(gGuards).load();
    if (g) return *g;
    std::lock_guard<std::mutex> hold(gAttachLock);
    attachLocked();
    return *gGuards;
}

void reattach() {
    forgetWakeups();
    forgetHandles();
    std::lock_guard<std::mutex> g(gAttachLock);
    detachLocked();
    attachLocked();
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
