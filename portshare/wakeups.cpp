// Wake-ups between the clients and the host's reader and writer threads:
// one named event of the machine per port entry and kind of change, set
// by the side that changed the shared word. The shared words stay what
// counts; an event only ends a wait early, so a wait still looks at its
// word and ends at its bound whatever happens to the events.
//
// Setting an event and sleeping on one each cost a pass through the
// machine's event table, and a hand-over of a piece or a block is answered
// within microseconds while both sides run. So a wait on the real clock
// first looks at its word for a short while, and only then sleeps on the
// event; a side that changes a word sets the event only while a wait
// sleeps on it, which the wait announces in the guards' sleeper count
// before it looks at its word for the last time.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <thread>

#include "platform/base/clock.h"
#include "platform/base/handles.h"
#include "platform/ipc/sync.h"
#include "portshare/internal.h"
#include "portshare/state.h"

namespace portshare {
namespace {

// A wait looks at its word at least this often, whatever the events do.
constexpr DWORD kWakeSliceMs = 50;
// How long a wait on the real clock looks at its word before it sleeps.
constexpr auto kLookBeforeSleeping = std::chrono::microseconds(100);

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

std::atomic_ref<DWORD> sleepers(int index, Wake kind) {
    return std::atomic_ref<DWORD>(guards().sleepers[index][int(kind)]);
}

// Counts a wait among the entry's sleepers while it lives. The count goes
// up before the wait's last look at its word, and a change is stored
// before its maker reads the count: either the maker sees the sleeper and
// sets the event, or the sleeper's look sees the change.
class Sleeper {
public:
    Sleeper(int index, Wake kind) : index_(index), kind_(kind) { sleepers(index_, kind_).fetch_add(1); }
    ~Sleeper() { sleepers(index_, kind_).fetch_sub(1); }
    Sleeper(const Sleeper&) = delete;
    Sleeper& operator=(const Sleeper&) = delete;

private:
    int index_;
    Wake kind_;
};

}  // namespace

void wake(int index, Wake kind) {
    if (!validIndex(index) || sleepers(index, kind).load() == 0) return;
    if (HANDLE h = wakeEvent(index, kind)) SetEvent(h);
}

bool waitWord(const DWORD& word, int index, Wake kind, DWORD ms) {
    return waitUntil([&word] { return get(word) != 0; }, index, kind, ms);
}

bool waitUntil(const std::function<bool()>& done, int index, Wake kind, DWORD ms) {
    if (done()) return true;
    DWORD start = GetTickCount();
    HANDLE h = wakeEvent(index, kind);
    // Time that is not real moves only by Sleep: a test's clock runs the
    // host's passes inside it, so the wait sleeps there instead.
    if (!clockIsReal() || !h) {
        for (;;) {
            if (done()) return true;
            if (GetTickCount() - start >= ms) return false;
            Sleep(1);
        }
    }
    if (ms > 0) {
        auto until = std::chrono::steady_clock::now() + kLookBeforeSleeping;
        do {
            std::this_thread::yield();
            if (done()) return true;
        } while (std::chrono::steady_clock::now() < until);
    }
    Sleeper counted(index, kind);
    for (;;) {
        if (done()) return true;
        DWORD elapsed = GetTickCount() - start;
        if (elapsed >= ms) return false;
        if (WaitForSingleObject(h, std::min(ms - elapsed, kWakeSliceMs)) == WAIT_FAILED) Sleep(1);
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
