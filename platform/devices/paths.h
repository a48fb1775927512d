// Device paths and interface classes of the device drivers.
#pragma once

#include <optional>
#include <string>

#include "platform/devices/backend.h"

namespace devices {

// Device-interface classes, lower-case as interface paths carry them.
constexpr const char* kUsbPrintClass = "{a5dcbf10-6530-11d2-901f-00c04fb951ed}";  // platform USB printer
constexpr const char* kMakerUsbClass = "{76f4b720-f62f-11d1-9c52-000083612aa1}";  // maker's USB driver
constexpr const char* kEcpStem = "\\\\.\\MeskEcp";
constexpr const char* kLptStem = "\\\\.\\LPT";  // the platform's own parallel port (older systems)
constexpr const char* kPortLockPath = "\\\\.\\SpPortEx1";
constexpr const char* kWritePipe = "\\PIPE00";
constexpr const char* kReadPipe = "\\PIPE01";

// The interface class of a USB kind.
const char* interfaceClass(PortKind kind);

// Recognises "\\.\MeskEcp<n>", "\\.\LPT<n>" (both parallel port n), "\\?\usb#...#{class}" (plus "\PIPE00" or
// "\PIPE01" for the maker's class). Case-insensitive.
std::optional<DevicePath> parseDevicePath(const std::string& path);

// "\\?\usb#vid_<vid>&pid_<pid>#<instance>#<class>" for a USB kind.
std::string makeInterfacePath(PortKind kind, const std::string& vid, const std::string& pid,
                              const std::string& instance);

// The registry key name of an interface: "##?#USB#Vid_..&Pid_..#..#{class}",
// the form under which the installation services keep the interface.
std::string interfaceKeyName(const std::string& interfacePath);

bool isPortLockPath(const std::string& path);

}  // namespace devices
