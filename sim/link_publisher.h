// Tells the machine about the simulator's link: the installation services'
// registry entries ("Linked" under each interface key, the USBPRINT
// instance with "DeviceReference") and the WM_DEVICECHANGE broadcast on
// arrival and removal.
#pragma once

#include "sim/k3820_sim.h"

namespace sim {

class LinkPublisher {
public:
    // Publishes the current state at once and after every change.
    explicit LinkPublisher(K3820Sim& sim);
    ~LinkPublisher();
    LinkPublisher(const LinkPublisher&) = delete;
    LinkPublisher& operator=(const LinkPublisher&) = delete;

    static void publish(const LinkState& state);

private:
    K3820Sim& sim_;
};

}  // namespace sim
