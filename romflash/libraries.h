// The two libraries the tool talks to the device through: the maker's USB
// I/O library (every download byte) and Portshare (port reservation, and
// the version query on Windows 2000). Both are loaded by name and freed
// again; all six functions are required.
#pragma once

#include <string>

#include "platform/base/module.h"
#include "romflash/qvusbopn/qvusbopn.h"

namespace romflash {

using RequestCommPriorityFn = DWORD (*)(HWND owner, const char* printer, DWORD ignored);
using ReleaseCommPriorityFn = DWORD (*)(HWND window, DWORD handle);
using SendCommandFn = LONG (*)(DWORD handle, LONG mode, const BYTE* command, LONG length, BYTE* reply,
                               LONG replyLength);

constexpr const char* kUsbLibrary = "qvusbopn.dll";
constexpr const char* kPortLibrary = "Portshare.dll";

struct DeviceLibraries {
    HMODULE usb = 0;
    HMODULE port = 0;
    GetDeviceIDFn getDeviceId = nullptr;
    WriteToUsbPortFn writeUsb = nullptr;
    ReadFromUsbPortFn readUsb = nullptr;
    RequestCommPriorityFn requestPort = nullptr;
    ReleaseCommPriorityFn releasePort = nullptr;
    SendCommandFn sendCommand = nullptr;

    // Loads and binds both; on failure the text of the message to show.
    bool load(std::string* failure);
    void free();
    // True while all six functions are bound.
    bool bound() const;
};

}  // namespace romflash
