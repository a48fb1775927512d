// Port grants and transaction flags held by a process: each is one word
// that changes in one atomic step (grant, release, take-over), with the
// holder's details beside it, so a holder that dies at any point is seen
// dead and replaced at once, and a release by anyone but the holder changes
// nothing.
#include <cstring>

#include "platform/base/clock.h"
#include "platform/ipc/liveness.h"
#include "platform/window/window.h"
#include "portshare/debuglog.h"
#include "portshare/internal.h"

namespace portshare {
namespace {

DWORD holderOf(uint64_t word) { return DWORD(word & 0xFFFFFFFFu); }
DWORD generationOf(uint64_t word) { return DWORD(word >> 32); }
uint64_t makeWord(DWORD generation, DWORD pid) { return uint64_t(generation) << 32 | pid; }

std::atomic_ref<uint64_t> grantWord(int index) { return std::atomic_ref<uint64_t>(guards().grants[index].word); }

}  // namespace

bool hostAlive() {
    HWND host = get(header().hwndHost);
    return host != 0 && IsWindow(host);
}

bool portHeld(int index) { return validIndex(index) && holderOf(grantWord(index).load()) != 0; }

DWORD portHolder(int index) { return validIndex(index) ? holderOf(grantWord(index).load()) : 0; }

bool holderLive(int index) {
    uint64_t word = grantWord(index).load();
    DWORD pid = holderOf(word);
    if (pid == 0) return false;
    PortGrant& g = guards().grants[index];
    // The details belong to this grant only when written for its generation;
    // a holder that died before writing them is judged by its process alone.
    DWORD before = get(g.generation);
    DWORD window = get(g.window);
    uint64_t started = get(g.started);
    bool recorded = before == generationOf(word) && get(g.generation) == before;
    if (!ipc::processAlive(pid, recorded ? started : 0)) return false;
    return !recorded || window == 0 || IsWindow(window);
}

bool grantPort(int index, DWORD namedWindow) {
    uint64_t seen = grantWord(index).load();
    if (holderOf(seen) != 0 && holderLive(index)) return false;
    DWORD pid = GetCurrentProcessId();
    DWORD generation = generationOf(seen) + 1;
    if (!grantWord(index).compare_exchange_strong(seen, makeWord(generation, pid))) return false;
    PortGrant& g = guards().grants[index];
    put(g.window, namedWindow);
    put(g.started, ipc::selfStartTime());
    put(g.generation, generation);
    return true;
}

bool releasePort(int index, bool anyCaller) {
    uint64_t seen = grantWord(index).load();
    DWORD holder = holderOf(seen);
    if (holder == 0) return false;
    if (!anyCaller && holder != GetCurrentProcessId() && holderLive(index)) {
        DebugPrint("Portshare : release refused: the port is held by another process\n");
        return false;
    }
    return grantWord(index).compare_exchange_strong(seen, makeWord(generationOf(seen) + 1, 0));
}

void forgetGrant(int index) {
    uint64_t seen = grantWord(index).load();
    if (holderOf(seen) != 0) grantWord(index).compare_exchange_strong(seen, makeWord(generationOf(seen) + 1, 0));
}

// --- transaction flags ---------------------------------------------------

namespace {

std::atomic_ref<DWORD> busyWord(int rec) { return std::atomic_ref<DWORD>(guards().busy[rec]); }

}  // namespace

void takeBusy(int rec) {
    MonitorRecord& r = record(rec);
    DWORD self = GetCurrentProcessId();
    for (int waited = 0;; waited += 5) {
        DWORD expected = 0;
        bool taken = busyWord(rec).compare_exchange_strong(expected, self);
        // The holder died inside its transaction: take its flag over at once.
        if (!taken && expected != self && !ipc::processAlive(expected, 0)) {
            DebugPrint("Portshare : transaction flag of a dead process taken over\n");
            taken = busyWord(rec).compare_exchange_strong(expected, self);
        }
        if (!taken && waited >= kBusyWaitMs) {
            // A live holder that never ends its transaction does not hold the
            // others back for ever.
            DebugPrint("Portshare : transaction flag taken over\n");
            busyWord(rec).store(self);
            taken = true;
        }
        if (taken) {
            put(r.wBusy, 1);
            return;
        }
        Sleep(5);
    }
}

void takeDirect(int index) {
    put(guards().direct[index], GetCurrentProcessId());
    // A read the host's reader began before (its threads ending) ends with
    // the link test written to end it, or at its read limit.
    for (int waited = 0; waited < kBusyWaitMs && get(entry(index).wReading) != 0; ++waited) Sleep(1);
}

void giveDirect(int index) {
    DWORD self = GetCurrentProcessId();
    std::atomic_ref<DWORD>(guards().direct[index]).compare_exchange_strong(self, 0);
}

bool directRunning(int index) {
    DWORD pid = get(guards().direct[index]);
    if (pid == 0) return false;
    if (ipc::processAlive(pid, 0)) return true;
    std::atomic_ref<DWORD>(guards().direct[index]).compare_exchange_strong(pid, 0);
    return false;
}

void giveBusy(int rec) {
    DWORD self = GetCurrentProcessId();
    busyWord(rec).compare_exchange_strong(self, 0);
    if (busyWord(rec).load() == 0) put(record(rec).wBusy, 0);
}

void clearBusy(int rec) {
    busyWord(rec).store(0);
    put(record(rec).wBusy, 0);
}

}  // namespace portshare
