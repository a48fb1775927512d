/*
 * Keeps the registry and the device-change broadcasts in step with the simulator's link state. The
 * constructor publishes the current state without broadcasting and registers a listener, so every
 * later plug, unplug or move publishes again; the destructor removes that listener. Each publish
 * compares the interface paths now present with those last published, turns the difference into
 * removal and arrival notices, and rewrites the registry entries for every hub port in the
 * history. Only after that does it broadcast the notices, which are also kept under a mutex for
 * tests.
 */
#include "sim/link_publisher.h"

#include <algorithm>
#include <cstring>

#include "platform/devices/setupapi.h"

#include "platform/devices/paths.h"

#include "platform/registry/registry.h"
#include "platform/window/window.h"

namespace sim {

namespace {

constexpr WPARAM kArrival = 0x8000;         // DBT_DEVICEARRIVAL
constexpr WPARAM kRemoveComplete = 0x8004;  // DBT_DEVICEREMOVECOMPLETE
constexpr DWORD kDevTypeInterface = 5;      // DBT_DEVTYP_DEVICEINTERFACE

// DEV_BROADCAST_DEVICEINTERFACE_A: size, type, reserved, class, name.
std::vector<uint8_t> interfaceRecord(Link link, const std::string& path) {
    GUID g = link == Link::UsbMaker ? GUID_MAKER_USB_INTERFACE : GUID_DEVINTERFACE_USBPRINT;
    // The record is a 12-byte header (size, device type, reserved), the 16-byte GUID from offset
    // 12, then the path and a terminating zero from offset 28; a 40-character path gives 12 + 16 +
    // 41 = 69 bytes.
    std::vector<uint8_t> rec(12 + sizeof(GUID) + path.size() + 1, 0);
    // Stores a DWORD little-endian, lowest byte first, as the record layout expects.
    auto put = [&](size_t at, DWORD v) {
        for (int i = 0; i < 4; ++i) rec[at + i] = uint8_t(v >> (8 * i));
    };
    put(0, DWORD(rec.size()));
    put(4, kDevTypeInterface);
    // The GUID goes in field by field, little-endian: Data1 at 12, Data2 at 16, Data3 at 18, and
    // the eight Data4 bytes as they are at 20.
    put(12, g.Data1);
    rec[16] = uint8_t(g.Data2);
    rec[17] = uint8_t(g.Data2 >> 8);
    rec[18] = uint8_t(g.Data3);
    rec[19] = uint8_t(g.Data3 >> 8);
    std::memcpy(rec.data() + 20, g.Data4, 8);
    std::memcpy(rec.data() + 28, path.data(), path.size());
    return rec;
}

// A path containing this text is taken as the maker interface; any other path is taken as the USB
// printer class interface.
Link linkOfPath(const std::string& path) {
    return path.find("76f4b720") != std::string::npos ? Link::UsbMaker : Link::Usb;
}

void broadcast(WPARAM event, const std::string& path) {
    auto rec = interfaceRecord(linkOfPath(path), path);
    window::broadcastDeviceChange(event, rec.data(), rec.size());
}

bool setString(const std::string& key, const char* name, const std::string& value) {
    HKEY k = 0;
    if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr,
                        &k, nullptr) != ERROR_SUCCESS)
        return false;
    // The size passed counts the terminating zero, which REG_SZ data includes.
    RegSetValueExA(k, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()), DWORD(value.size() + 1));
    RegCloseKey(k);
    return true;
}

bool setDword(const std::string& key, const char* name, DWORD value) {
    HKEY k = 0;
    if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr,
                        &k, nullptr) != ERROR_SUCCESS)
        return false;
    // REG_DWORD data is the value's four bytes, lowest first.
    BYTE b[4] = {BYTE(value), BYTE(value >> 8), BYTE(value >> 16), BYTE(value >> 24)};
    RegSetValueExA(k, name, 0, REG_DWORD, b, 4);
    RegCloseKey(k);
    return true;
}

// Every interface and printer instance the device ever had on this machine
// stays in the registry; only the one in use is linked.
void writeRegistry(const LinkState& s) {
    // Only attached USB kinds get entries, and each gets one key per hub port in the history. A
    // device moved from hub 1 to hub 3 keeps both keys, with Linked 0 at hub 1 and 1 at hub 3
    // while plugged.
    for (Link l : {Link::Usb, Link::UsbMaker}) {
        if (!s.attached[size_t(l)]) continue;
        const std::string classKey =
            std::string("SYSTEM\\CurrentControlSet\\Control\\DeviceClasses\\") + devices::interfaceClass(l);
        for (int hub : s.hubHistory) {
            std::string path = K3820Sim::interfacePathAt(l, hub);
            std::string key = classKey + "\\" + devices::interfaceKeyName(path);
            // Unplugging keeps every entry but marks all of them unlinked.
            bool linked = s.plugged && hub == s.hubPort;
            setString(key, "DeviceInstance", K3820Sim::deviceInstanceAt(hub));
            setString(key + "\\#", "SymbolicLink", path);
            setDword(key + "\\#\\Control", "Linked", linked ? 1 : 0);
        }
    }
    // Printer instance keys exist only for the printer class link, one per hub port ever used.
    if (s.attached[size_t(Link::Usb)]) {
        const std::string deviceKey =
            std::string("SYSTEM\\CurrentControlSet\\Enum\\USBPRINT\\") + K3820Sim::usbprintDeviceKey();
        for (int hub : s.hubHistory) {
            std::string key = deviceKey + "\\" + K3820Sim::usbprintInstanceAt(hub);
            setString(key, "DeviceDesc", "Torvane K3820");
            // Any nonzero reference marks the instance in use.
            setDword(key + "\\Control", "DeviceReference", (s.plugged && hub == s.hubPort) ? 0x89A0E0u + DWORD(hub) : 0);
        }
    }
}

}  // namespace

std::vector<std::string> presentInterfaces(const LinkState& s) {
    std::vector<std::string> out;
    // An unplugged device has no interfaces, whatever is attached; a plugged one has one per
    // attached USB kind, at the current hub port only.
    if (!s.plugged) return out;
    for (Link l : {Link::Usb, Link::UsbMaker})
        if (s.attached[size_t(l)]) out.push_back(K3820Sim::interfacePathAt(l, s.hubPort));
    return out;
}

LinkPublisher::LinkPublisher(K3820Sim& sim) : sim_(sim) {
    // The first publish writes the registry but records and sends nothing, so notices start empty.
    publish(sim_.linkState(), false);
    // The listener captures this, so the destructor must clear it before the publisher is gone.
    sim_.setLinkListener([this](LinkEvent, const LinkState& s) { publish(s, true); });
}

LinkPublisher::~LinkPublisher() { sim_.setLinkListener(nullptr); }

std::vector<LinkPublisher::Notice> LinkPublisher::notices() const {
    std::lock_guard<std::mutex> hold(m_);
    return notices_;
}

// Removals are listed before arrivals, so a hub move gives, for each attached kind, a removal of
// the old path and then an arrival of the new one.
void LinkPublisher::publish(const LinkState& state, bool announce) {
    std::vector<Notice> todo;
    {
        std::lock_guard<std::mutex> hold(m_);
        auto now = presentInterfaces(state);
        for (const auto& p : present_)
            if (std::find(now.begin(), now.end(), p) == now.end()) todo.push_back({kRemoveComplete, p});
        for (const auto& p : now)
            if (std::find(present_.begin(), present_.end(), p) == present_.end()) todo.push_back({kArrival, p});
        // present_ is updated even when nothing is announced, so the next change is compared with
        // the state the registry now shows.
        present_ = now;
        if (announce) notices_.insert(notices_.end(), todo.begin(), todo.end());
    }
    // The registry first: a window that hears of the arrival finds the entries.
    writeRegistry(state);
    // Broadcasts are sent after m_ is released, so nothing the receivers do waits on this
    // publisher's lock.
    if (announce)
        for (const auto& n : todo) broadcast(n.event, n.path);
}

}  // namespace sim
