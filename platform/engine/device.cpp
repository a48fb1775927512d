/*
 * Keeps engine devices in one process-wide map from HDEV ids to records, guarded by a mutex:
 * createDevice takes the next id from a counter starting at 0x100, setDevicePdev later stores the
 * driver's state, lookups answer null or 0 for unknown ids, and destroyDevice frees the record.
 */
#include "platform/engine/device.h"

#include <map>
#include <memory>
#include <mutex>

namespace {

struct Device {
    std::u16string driverPath;
    HANDLE printer = 0;
    DHPDEV dhpdev = nullptr;
};

struct Devices {
    std::mutex lock;
    std::map<HDEV, std::unique_ptr<Device>> map;
    HDEV next = 0x100;
};

Devices& devices() {
    // Allocated once and never deleted, so it stays usable while static objects are destroyed.
    static Devices* d = new Devices;
    return *d;
}

// Takes no lock; every caller holds devices().lock.
Device* find(HDEV hdev) {
    auto it = devices().map.find(hdev);
    return it == devices().map.end() ? nullptr : it->second.get();
}

}  // namespace

namespace engine {

HDEV createDevice(const std::u16string& driverPath, HANDLE printer) {
    Devices& d = devices();
    std::lock_guard<std::mutex> hold(d.lock);
    auto device = std::make_unique<Device>();
    device->driverPath = driverPath;
    device->printer = printer;
    HDEV hdev = d.next++;
    d.map[hdev] = std::move(device);
    return hdev;
}

void destroyDevice(HDEV hdev) {
    Devices& d = devices();
    std::lock_guard<std::mutex> hold(d.lock);
    d.map.erase(hdev);
}

void setDevicePdev(HDEV hdev, DHPDEV dhpdev) {
    std::lock_guard<std::mutex> hold(devices().lock);
    if (Device* device = find(hdev)) device->dhpdev = dhpdev;
}

DHPDEV devicePdev(HDEV hdev) {
    std::lock_guard<std::mutex> hold(devices().lock);
    Device* device = find(hdev);
    return device ? device->dhpdev : nullptr;
}

HANDLE devicePrinter(HDEV hdev) {
    std::lock_guard<std::mutex> hold(devices().lock);
    Device* device = find(hdev);
    return device ? device->printer : 0;
}

bool deviceExists(HDEV hdev) {
    std::lock_guard<std::mutex> hold(devices().lock);
    return find(hdev) != nullptr;
}

}  // namespace engine

LPWSTR EngGetDriverName(HDEV hdev) {
    std::lock_guard<std::mutex> hold(devices().lock);
    Device* device = find(hdev);
    // The pointer outlives the lock and stays valid only until destroyDevice frees the record.
    return device ? device->driverPath.data() : nullptr;
}
