/*
 * Adapts a K3820Sim to the device layer. SimBackend lists and opens interfaces by asking the
 * simulator, and each SimChannel forwards writes, reads and identity queries to it.
 * InProcessDevice installs the drivers and attaches a shared SimBackend for its lifetime,
 * detaching it in its destructor.
 */
#include "sim/inprocess.h"

#include "platform/devices/deviceio.h"

namespace sim {

namespace {

// One open handle: the link and pipe it names, checked against the device
// on every operation (an unplugged or moved device fails the old handle).
class SimChannel : public devices::DeviceChannel {
public:
    SimChannel(K3820Sim& sim, devices::DevicePath path) : sim_(sim), path_(std::move(path)) {}
    devices::WriteOutcome write(const uint8_t* data, size_t size) override {
        if (!stillThere()) return lost<devices::WriteOutcome>();
        return sim_.onWrite(path_.kind, data, size);
    }
    devices::ReadOutcome tryRead(size_t max) override {
        if (!stillThere()) return lost<devices::ReadOutcome>();
        return sim_.read(path_.kind, max);
    }
    DWORD deviceId(std::string* id) override {
        if (!stillThere()) return ERROR_DEVICE_NOT_CONNECTED;
        return sim_.deviceId(id);
    }

private:
    bool stillThere() const {
        // Parallel handles are not rechecked, so they outlive unplug; the simulator's own link
        // checks then decide what writes and reads return.
        if (path_.kind == devices::PortKind::Parallel) return true;
        DWORD error = 0;
        return sim_.canOpen(path_, &error);
    }
    // Builds the failed outcome for either outcome type; both types have a status, a Failed value
    // and an error field.
    template <typename T>
    T lost() const {
        T t;
        t.status = T::Failed;
        t.error = ERROR_DEVICE_NOT_CONNECTED;
        return t;
    }
    K3820Sim& sim_;
    devices::DevicePath path_;
};

}  // namespace

std::vector<std::string> SimBackend::interfaces(devices::PortKind kind) { return sim_.interfaces(kind); }

std::unique_ptr<devices::DeviceChannel> SimBackend::open(const devices::DevicePath& path, DWORD* error) {
    if (!sim_.canOpen(path, error)) return nullptr;
    return std::make_unique<SimChannel>(sim_, path);
}

InProcessDevice::InProcessDevice(K3820Sim& sim) : backend_(std::make_shared<SimBackend>(sim)), publisher_(sim) {
    devices::installDrivers();
    devices::attachBackend(backend_);
}

InProcessDevice::~InProcessDevice() { devices::detachBackend(); }

}  // namespace sim
