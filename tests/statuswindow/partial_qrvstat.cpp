// A printer-status library that lacks one of the functions the status
// window needs (GetPortType).
#include "platform/base/wintypes.h"

// extern "C" keeps each name unmangled and default visibility exports it, so a lookup of any of
// these functions by its plain name finds it.
#define EXPORT extern "C" __attribute__((visibility("default")))

// Every stub ignores its arguments and returns a fixed value, 0 or 1 depending on the function,
// whatever printer name is passed.
EXPORT DWORD GetDeviceInfo(const char*, const char*, BYTE*, DWORD) { return 0; }
EXPORT DWORD GetCartridgeInfo(const char*, const char*, BYTE*) { return 1; }
EXPORT DWORD SetCartridgeInfo(const char*, const char*, const BYTE*, DWORD) { return 1; }
EXPORT DWORD RegisterForAlerts(HWND, const char*, const char*, LONG*) { return 0; }
EXPORT DWORD UnRegisterAlerts(LONG) { return 0; }
EXPORT DWORD ReportExistingAlerts(const char*, const char*) { return 0; }
EXPORT DWORD SetCancelMode(const char*, const char*, DWORD) { return 0; }
EXPORT DWORD DownLoadFile(const char*, const char*, const char*, DWORD) { return 1; }
EXPORT DWORD DownLoadMemory(const char*, const char*, const BYTE*, DWORD, DWORD) { return 1; }
EXPORT DWORD DownLoadMemory2(const char*, const char*, const BYTE*, DWORD, DWORD) { return 1; }
