// The machine the gallery's programs run on: the K3820 installed as its
// installer leaves it, the simulated device attached in this process, the
// Portshare host started on a window of its own, on the virtual clock (so
// a program's timers fall due only when the gallery lets time pass).
#pragma once

#include <string>

#include "platform/base/clock.h"
#include "platform/window/window.h"
#include "sim/inprocess.h"

namespace gallery {

class SimulatedMachine {
public:
    SimulatedMachine();
    ~SimulatedMachine();
    SimulatedMachine(const SimulatedMachine&) = delete;
    SimulatedMachine& operator=(const SimulatedMachine&) = delete;

    // Empty, or what could not be set up.
    const std::string& fault() const { return fault_; }
    sim::K3820Sim& device() { return device_; }

private:
    // The device's links follow the platform setting: it is set first.
    struct Settings {
        Settings();
    } settings_;
    ScopedVirtualClock clock_;
    sim::K3820Sim device_;
    sim::InProcessDevice attach_{device_};
    HWND host_ = 0;
    std::string fault_;
};

}  // namespace gallery
