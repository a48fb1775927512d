// The simulator as this process's device: device paths opened through the
// file API reach the K3820Sim directly.
#pragma once

#include <memory>

#include "platform/devices/backend.h"
#include "sim/k3820_sim.h"
#include "sim/link_publisher.h"

namespace sim {

// A device backend over one simulator (used in process and by the daemon).
class SimBackend : public devices::DeviceBackend {
public:
    explicit SimBackend(K3820Sim& sim) : sim_(sim) {}
    std::vector<std::string> interfaces(devices::PortKind kind) override;
    std::unique_ptr<devices::DeviceChannel> open(const devices::DevicePath& path, DWORD* error) override;

private:
    K3820Sim& sim_;
};

// Attaches the simulator to this process's device layer for the life of
// the object, and publishes its link to the machine (registry entries,
// device-change broadcasts).
class InProcessDevice {
public:
    explicit InProcessDevice(K3820Sim& sim);
    ~InProcessDevice();
    InProcessDevice(const InProcessDevice&) = delete;
    InProcessDevice& operator=(const InProcessDevice&) = delete;

    LinkPublisher& publisher() { return publisher_; }

private:
    std::shared_ptr<SimBackend> backend_;
    LinkPublisher publisher_;
};

}  // namespace sim
