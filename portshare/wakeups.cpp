// Wake-ups between the clients and the host's reader and writer threads:
// one named event of the machine per port entry and kind of change, set
// by the side that changed the shared word. The shared words stay what
// counts; an event only ends a wait early, so a wait still looks at its
// word and ends at its bound whatever happens to the events.
#include <algorithm>
#include <cstdio>
#include <mutex>

#include "platform/base/clock.h"
#include "platform/base/handles.h"
#include "platform/ipc/sync.h"
#include "portshare/internal.h"
#include "portshare/state.h"

namespace portshare {
namespace {

// A wait looks at its word at least this often, whatever the events do.
constexpr DWORD kWakeSliceMs = 50;

// The event of this process for the entry and kind, made (or opened) on
// first use; 0 when the platform has none to give.
HANDLE wakeEvent(int index, Wake kind) {
    if (!validIndex(index)) return 0;
    std::lock_guard<std::mutex> hold(g_portshare.wakeLock);
    HANDLE& h = g_portshare.wakeEvents[index][int(kind)];
    if (!h) {
        static const char* const kNames[kWakeKinds] = {"queued", "sent", "received"};
        char name[48];
        std::snprintf(name, sizeof name, "Portshare-%s-%d", kNames[int(kind)], index);
        h = CreateEventA(nullptr, FALSE, FALSE, name);
    }
    return h;
}

}  // namespace

void wake(int index, Wake kind) {
    if (HANDLE h = wakeEvent(index, kind)) SetEvent(h);
}

bool waitWord(const DWORD& word, int index, Wake kind, DWORD ms) {
    return waitUntil([&word] { return get(word) != 0; }, index, kind, ms);
}

bool waitUntil(const std::function<bool()>& done, int index, Wake kind, DWORD ms) {
    HANDLE h = wakeEvent(index, kind);
    DWORD start = GetTickCount();
    for (;;) {
        if (done()) return true;
        DWORD elapsed = GetTickCount() - start;
        if (elapsed >= ms) return false;
        // Time that is not real moves only by Sleep: a test's clock runs the
        // host's passes inside it, so the wait sleeps there instead.
        if (!clockIsReal() || !h || WaitForSingleObject(h, std::min(ms - elapsed, kWakeSliceMs)) == WAIT_FAILED)
            Sleep(1);
    }
}

void forgetWakeups() {
    std::lock_guard<std::mutex> hold(g_portshare.wakeLock);
    for (auto& kinds : g_portshare.wakeEvents)
        for (HANDLE& h : kinds) {
            if (h) CloseHandle(h);
            h = 0;
        }
}

}  // namespace portshare
