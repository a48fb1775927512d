// The machine clock. Sleep and GetTickCount go through one replaceable
// clock: real time by default, virtual time in tests, so polling loops
// and time-outs are tested by outcome and virtual time, never wall time.
#pragma once

#include <atomic>

#include "platform/base/wintypes.h"

class MachineClock {
public:
    virtual ~MachineClock() = default;
    virtual DWORD tickCount() = 0;
    virtual void sleep(DWORD ms) = 0;
};

// Virtual time: sleep advances the time at once (and yields so other
// threads polling the same clock make progress); advance() moves it by hand.
class VirtualClock : public MachineClock {
public:
    explicit VirtualClock(DWORD start = 1000) : now_(start) {}
    DWORD tickCount() override { return now_.load(); }
    void sleep(DWORD ms) override;
    void advance(DWORD ms) { now_.fetch_add(ms); }

private:
    std::atomic<DWORD> now_;
};

// Installs a clock for the whole process (nullptr restores real time).
// The caller keeps ownership and must outlive its use.
void setMachineClock(MachineClock* clock);
MachineClock& machineClock();
// True while no clock is installed: time is real.
bool clockIsReal();

void Sleep(DWORD ms);
DWORD GetTickCount();

// RAII helper for tests: installs a virtual clock for the scope.
class ScopedVirtualClock {
public:
    explicit ScopedVirtualClock(DWORD start = 1000) : clock_(start) { setMachineClock(&clock_); }
    ~ScopedVirtualClock() { setMachineClock(nullptr); }
    VirtualClock& clock() { return clock_; }

private:
    VirtualClock clock_;
};
