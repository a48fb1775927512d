// What a device path talks to. The device layer turns CreateFile on a
// device path into a channel of the attached device backend: the
// simulated K3820 running in this process, or the k3820-sim daemon of the
// machine reached through its socket under run/. The drivers' own
// behaviour (time-outs, device control requests, access checks) lives in
// the device layer; the backend only moves transfers.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/wintypes.h"

namespace devices {

// The port kinds a device can be reached on.
enum class PortKind : uint8_t {
    Parallel = 1,  // "\\.\MeskEcp<n>", the ECP driver of parallel port n
    Usb = 2,       // the platform's USB printer class (Windows 2000)
    UsbMaker = 3,  // the maker's own USB driver (older systems)
};

// Which part of a maker's USB device a path names.
enum class Pipe : uint8_t {
    Device = 0,  // the device itself (control requests; on the other kinds all I/O)
    Write = 1,   // "\PIPE00"
    Read = 2,    // "\PIPE01"
};

struct DevicePath {
    PortKind kind = PortKind::Parallel;
    int lpt = 0;                // parallel port number
    Pipe pipe = Pipe::Device;
    std::string interfacePath;  // USB: the interface path without a pipe suffix
};

// One read attempt that does not wait.
struct ReadOutcome {
    enum Status : uint8_t { Data = 0, Empty = 1, Failed = 2 } status = Empty;
    std::vector<uint8_t> bytes;  // Data: one transfer (may be empty: a zero-length packet)
    DWORD error = 0;             // Failed: the platform error code
};

// One write.
struct WriteOutcome {
    enum Status : uint8_t { Accepted = 0, Stalled = 1, Failed = 2 } status = Accepted;
    DWORD error = 0;
};

class DeviceChannel {
public:
    virtual ~DeviceChannel() = default;
    virtual WriteOutcome write(const uint8_t* data, size_t size) = 0;
    // Takes at most max bytes of the next transfer, without waiting.
    virtual ReadOutcome tryRead(size_t max) = 0;
    // The same, waiting at most timeoutMs for a transfer to come (by
    // default polling tryRead on the machine clock).
    virtual ReadOutcome waitRead(size_t max, DWORD timeoutMs);
    // The IEEE 1284 device ID text; a platform error code when there is none.
    virtual DWORD deviceId(std::string* id) = 0;
};

class DeviceBackend {
public:
    virtual ~DeviceBackend() = default;
    // Interface paths of the present devices of one USB kind.
    virtual std::vector<std::string> interfaces(PortKind kind) = 0;
    // A channel for a parsed device path, or nullptr with *error set.
    virtual std::unique_ptr<DeviceChannel> open(const DevicePath& path, DWORD* error) = 0;
};

// Attaches a backend for this process (tests running the simulator in
// process). While none is attached, the machine's daemon is used when its
// socket exists.
void attachBackend(std::shared_ptr<DeviceBackend> backend);
void detachBackend();
// The backend in force, or nullptr when the machine has no device.
std::shared_ptr<DeviceBackend> currentBackend();

}  // namespace devices
