/*
 * Loads the USB library and then the port library by name, binding three functions from each. The
 * load stops at the first failure and leaves whatever it already loaded or bound in place, so the
 * caller frees afterwards. free releases both modules and resets every field to empty.
 */
#include "romflash/libraries.h"

#include "platform/framework/afx.h"

namespace romflash {

bool DeviceLibraries::load(std::string* failure) {
    usb = LoadLibraryA(kUsbLibrary);
    if (!usb) {
        *failure = framework::format("File open error...(%s)", kUsbLibrary);
        return false;
    }
    // The tool's one text for a missing function names the USB library,
    // whichever library lacks it.
    const std::string missing = "Function inport failed from'qvusbopn.dll' file";
    getDeviceId = procAs<GetDeviceIDFn>(usb, "GetDeviceID");
    writeUsb = procAs<WriteToUsbPortFn>(usb, "WriteToUsbPort");
    readUsb = procAs<ReadFromUsbPortFn>(usb, "ReadFromUsbPort");
    // Any one missing function fails the whole load, while the USB module stays loaded until free.
    if (!getDeviceId || !writeUsb || !readUsb) {
        *failure = missing;
        return false;
    }
    port = LoadLibraryA(kPortLibrary);
    if (!port) {
        *failure = framework::format("File open error...(%s)", kPortLibrary);
        return false;
    }
    requestPort = procAs<RequestCommPriorityFn>(port, "RequestCommPriority");
    releasePort = procAs<ReleaseCommPriorityFn>(port, "ReleaseCommPriority");
    sendCommand = procAs<SendCommandFn>(port, "SendCommand");
    if (!requestPort || !releasePort || !sendCommand) {
        *failure = missing;
        return false;
    }
    return true;
}

// Only the six function pointers are checked, not the module handles.
bool DeviceLibraries::bound() const {
    return getDeviceId && writeUsb && readUsb && requestPort && releasePort && sendCommand;
}

// Resetting to an empty value lets free run more than once without freeing a module twice, as
// happens after a failed load, in exitTool or unattendedRun, and again in the destructor.
void DeviceLibraries::free() {
    if (port) FreeLibrary(port);
    if (usb) FreeLibrary(usb);
    *this = DeviceLibraries{};
}

}  // namespace romflash
