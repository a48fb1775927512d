// Engine devices: the engine's side of one printer DC. The user-mode
// graphics stand-in creates an engine device for each DC before it asks
// the driver for its device state; the device knows the driver's file
// name (EngGetDriverName), the spooler printer handle (for EngCheckAbort)
// and, once enabled, the driver's device state.
#pragma once

#include <string>

#include "platform/base/wintypes.h"
#include "platform/engine/ddi.h"

namespace engine {

// A new engine device for the driver file (a Windows path) and printer.
HDEV createDevice(const std::u16string& driverPath, HANDLE printer);
void destroyDevice(HDEV hdev);
// Records the driver's device state of the engine device.
void setDevicePdev(HDEV hdev, DHPDEV dhpdev);
DHPDEV devicePdev(HDEV hdev);
HANDLE devicePrinter(HDEV hdev);
bool deviceExists(HDEV hdev);

}  // namespace engine

// The driver file's full Windows path as a terminated wide string owned by
// the engine (valid while the device lives); null for an unknown device.
LPWSTR EngGetDriverName(HDEV hdev);
