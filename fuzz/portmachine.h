// A machine with the simulated K3820 on USB001 in this process, for the
// targets that read what the device sends: the Portshare sections of the
// machine, a port host window whose "start the monitor" message adds the
// reader and writer passes to a stepped virtual clock, and the monitor's
// own pass on the same clock while time is let pass.
#pragma once

#include <memory>

#include "platform/window/window.h"
#include "sim/inprocess.h"
#include "platform/base/steppedclock.h"

namespace fuzz {

class PortMachine {
public:
    static constexpr const char* kPrinter = "Torvane K3820";

    // Made once per process (machine root, platform "2000", host started).
    static PortMachine& get();

    sim::K3820Sim& device() { return *device_; }
    HWND client() const { return client_; }
    HWND watcher() const { return watcher_; }
    // Registers the watcher window for alerts and waits past the reader's
    // first (off-line) pause, so the host's reader and writer serve the port.
    void watchAlerts();
    // Lets virtual time pass with the monitor's passes running.
    void pass(DWORD ms);
    // Takes every transfer the device still holds and clears its log.
    void drainDevice();
    // Throws away every message queued for a window.
    static void drainQueue(HWND window);

private:
    PortMachine();
    static LRESULT hostProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

    SteppedClock clock_;
    std::unique_ptr<sim::K3820Sim> device_;
    std::unique_ptr<sim::InProcessDevice> attach_;
    HWND host_ = 0, client_ = 0, watcher_ = 0;
    bool monitorOn_ = false;
};

}  // namespace fuzz
