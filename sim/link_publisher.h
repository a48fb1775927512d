// Tells the machine about the simulator's link, as the platform's device
// installation does for a real device:
// - the registry entries of the installation services: under
//   "SYSTEM\CurrentControlSet\Control\DeviceClasses\{class}\<interface key>"
//   the values "DeviceInstance" and "#\SymbolicLink" and the DWORD
//   "#\Control\Linked" (1 while connected, 0 after removal); under
//   "SYSTEM\CurrentControlSet\Enum\USBPRINT\<device>\<instance>\Control"
//   the DWORD "DeviceReference" (nonzero for the instance in use, 0 for the
//   instances of earlier hub ports);
// - WM_DEVICECHANGE to every top-level window: DBT_DEVICEREMOVECOMPLETE for
//   each interface that went away and DBT_DEVICEARRIVAL for each one that
//   came, with a DEV_BROADCAST_DEVICEINTERFACE record naming it.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "sim/k3820_sim.h"

namespace sim {

class LinkPublisher {
public:
    // Publishes the current state at once (without broadcasts) and after
    // every change.
    explicit LinkPublisher(K3820Sim& sim);
    ~LinkPublisher();
    LinkPublisher(const LinkPublisher&) = delete;
    LinkPublisher& operator=(const LinkPublisher&) = delete;

    // The broadcasts sent so far (event code and interface path), for tests.
    struct Notice {
        WPARAM event;
        std::string path;
    };
    std::vector<Notice> notices() const;

private:
    void publish(const LinkState& state, bool broadcast);

    K3820Sim& sim_;
    mutable std::mutex m_;
    std::vector<std::string> present_;  // interface paths published as present
    std::vector<Notice> notices_;
};

// Interface paths present in a link state.
std::vector<std::string> presentInterfaces(const LinkState& s);

}  // namespace sim
