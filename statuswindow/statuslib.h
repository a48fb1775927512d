// The printer-status library QRVSTAT.DLL, loaded by name once at start and
// kept to the end. Every one of its eleven functions is required.
#pragma once

#include <string>

#include "platform/base/wintypes.h"

namespace sw {

struct StatusLibrary {
    HMODULE module = 0;
    DWORD (*GetDeviceInfo)(const char*, const char*, BYTE*, DWORD) = nullptr;
    DWORD (*GetCartridgeInfo)(const char*, const char*, BYTE*) = nullptr;
    DWORD (*SetCartridgeInfo)(const char*, const char*, const BYTE*, DWORD) = nullptr;
    DWORD (*RegisterForAlerts)(HWND, const char*, const char*, LONG*) = nullptr;
    DWORD (*UnRegisterAlerts)(LONG) = nullptr;
    DWORD (*ReportExistingAlerts)(const char*, const char*) = nullptr;
    DWORD (*SetCancelMode)(const char*, const char*, DWORD) = nullptr;
    DWORD (*DownLoadFile)(const char*, const char*, const char*, DWORD) = nullptr;
    DWORD (*DownLoadMemory)(const char*, const char*, const BYTE*, DWORD, DWORD) = nullptr;
    DWORD (*DownLoadMemory2)(const char*, const char*, const BYTE*, DWORD, DWORD) = nullptr;
    DWORD (*GetPortType)(const char*) = nullptr;
};

constexpr const char* kStatusLibraryName = "QRVSTAT.DLL";
constexpr DWORD kLibPrinting = 0xFFE5;

StatusLibrary& lib();
bool libLoaded();
// Loads the library and binds all eleven functions; false (and nothing
// bound) when the library or any function is missing.
bool BindStatusLibrary();
void UnbindStatusLibrary();

// Port type of a port through the library (0 when it is not loaded).
WORD portTypeOf(const std::string& port);

}  // namespace sw
