// The machine the gallery's programs run on: the K3820 installed as its
// installer leaves it, the simulated device attached in this process and
// the Portshare host on a window of its own. One thread drives everything
// on a stepped clock: the host's monitor, reader and writer passes run
// whenever a program waits, so a program's exchanges with the device are
// served as the host's threads serve them, in virtual time.
#pragma once

#include <string>

#include "platform/window/window.h"
#include "sim/inprocess.h"
#include "platform/base/steppedclock.h"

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
    // The clock the machine's passes run on: a road adds its own (another
    // program at work on the machine meanwhile).
    SteppedClock& clock() { return clock_; }
    // Lets virtual time pass: the host's passes run meanwhile.
    void pass(DWORD ms) { clock_.sleep(ms); }
    // Lets ms of the user's time pass, then handles the messages that came
    // due meanwhile (timers fired, pages updated), as the program's own
    // message loop would.
    void letTimePass(DWORD ms);

private:
    static LRESULT hostProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    void startThreads();

    // The device's links follow the platform setting: it is set first.
    struct Settings {
        Settings();
    } settings_;
    SteppedClock clock_;
    struct ClockInUse {
        explicit ClockInUse(MachineClock* c);
        ~ClockInUse();
    } clockInUse_{&clock_};
    sim::K3820Sim device_;
    sim::InProcessDevice attach_{device_};
    HWND host_ = 0;
    bool served_ = false;
    bool monitorOn_ = true;
    std::string fault_;
};

}  // namespace gallery
