/*
 * Routes Sleep and GetTickCount through one process-wide clock: an atomic pointer holds the
 * installed clock, and while it is null the real steady clock answers.
 */
#include "platform/base/clock.h"

#include <chrono>
#include <thread>

namespace {

class RealClock : public MachineClock {
public:
    DWORD tickCount() override {
        using namespace std::chrono;
        // Milliseconds since the steady clock's epoch, cut to 32 bits, so the count wraps about
        // every 49.7 days and only differences between readings are meaningful.
        return static_cast<DWORD>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
    }
    void sleep(DWORD ms) override { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
};

RealClock g_realClock;
std::atomic<MachineClock*> g_clock{nullptr};

}  // namespace

void VirtualClock::sleep(DWORD ms) {
    now_.fetch_add(ms);
    std::this_thread::yield();
}

void setMachineClock(MachineClock* clock) { g_clock.store(clock); }

MachineClock& machineClock() {
    MachineClock* c = g_clock.load();
    return c ? *c : g_realClock;
}

bool clockIsReal() { return g_clock.load() == nullptr; }

void Sleep(DWORD ms) { machineClock().sleep(ms); }
DWORD GetTickCount() { return machineClock().tickCount(); }
