// Device-interface enumeration of the installation services: the present
// devices of an interface class (the platform's USB printer class, the
// maker's USB driver class) with their interface paths, as the attached
// device backend reports them.
#pragma once

#include <string>

#include "platform/base/wintypes.h"

// The 8-4-4 digit groups of the text form are Data1 to Data3; the last two groups are Data4[0..1]
// and Data4[2..7].
struct GUID {
    DWORD Data1;
    WORD Data2;
    WORD Data3;
    BYTE Data4[8];
};
static_assert(sizeof(GUID) == 16);

// Two GUIDs are equal only when all three fields and all eight Data4 bytes match;
// SetupDiGetClassDevsA uses this to pick the interface class.
inline bool operator==(const GUID& a, const GUID& b) {
    if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3) return false;
    for (int i = 0; i < 8; ++i)
        if (a.Data4[i] != b.Data4[i]) return false;
    return true;
}

// "{a5dcbf10-6530-11d2-901f-00c04fb951ed}" (lower case).
std::string guidToString(const GUID& g);
// Accepts the braced form in either case; false when malformed.
bool guidFromString(const std::string& text, GUID* out);

// guidToString of these two gives exactly kUsbPrintClass and kMakerUsbClass, the spelling that
// interface paths carry.
constexpr GUID GUID_DEVINTERFACE_USBPRINT = {0xA5DCBF10, 0x6530, 0x11D2, {0x90, 0x1F, 0x00, 0xC0, 0x4F, 0xB9, 0x51, 0xED}};
constexpr GUID GUID_MAKER_USB_INTERFACE = {0x76F4B720, 0xF62F, 0x11D1, {0x9C, 0x52, 0x00, 0x00, 0x83, 0x61, 0x2A, 0xA1}};

using HDEVINFO = HANDLE;

// These are bits to be combined; only DIGCF_ALLCLASSES and DIGCF_DEVICEINTERFACE change what
// SetupDiGetClassDevsA does.
constexpr DWORD DIGCF_DEFAULT = 0x1;
constexpr DWORD DIGCF_PRESENT = 0x2;
constexpr DWORD DIGCF_ALLCLASSES = 0x4;
constexpr DWORD DIGCF_PROFILE = 0x8;
constexpr DWORD DIGCF_DEVICEINTERFACE = 0x10;

// Set on every interface that SetupDiEnumDeviceInterfaces returns.
constexpr DWORD SPINT_ACTIVE = 0x1;
constexpr DWORD ERROR_INVALID_USER_BUFFER = 1784;

// cbSize must equal the structure's size before each call; DevInst and Reserved are filled with
// the device's index in its set.
struct SP_DEVINFO_DATA {
    DWORD cbSize;
    GUID ClassGuid;
    DWORD DevInst;
    DWORD Reserved;
};
static_assert(sizeof(SP_DEVINFO_DATA) == 28);

// Reserved holds the index of the interface's path within its set.
struct SP_DEVICE_INTERFACE_DATA {
    DWORD cbSize;
    GUID InterfaceClassGuid;
    DWORD Flags;
    DWORD Reserved;
};
static_assert(sizeof(SP_DEVICE_INTERFACE_DATA) == 28);

// Variable length: DevicePath runs past its one declared character up to the path's terminator,
// within the size the caller passes.
struct SP_DEVICE_INTERFACE_DETAIL_DATA_A {
    DWORD cbSize;
    CHAR DevicePath[1];
};
struct SP_DEVICE_INTERFACE_DETAIL_DATA_W {
    DWORD cbSize;
    WCHAR DevicePath[1];
};
static_assert(offsetof(SP_DEVICE_INTERFACE_DETAIL_DATA_A, DevicePath) == 4);
static_assert(offsetof(SP_DEVICE_INTERFACE_DETAIL_DATA_W, DevicePath) == 4);

HDEVINFO SetupDiGetClassDevsA(const GUID* classGuid, const char* enumerator, HWND parent, DWORD flags);
HDEVINFO SetupDiGetClassDevsW(const GUID* classGuid, const WCHAR* enumerator, HWND parent, DWORD flags);
BOOL SetupDiEnumDeviceInfo(HDEVINFO set, DWORD index, SP_DEVINFO_DATA* info);
BOOL SetupDiEnumDeviceInterfaces(HDEVINFO set, SP_DEVINFO_DATA* info, const GUID* interfaceGuid, DWORD index,
                                 SP_DEVICE_INTERFACE_DATA* data);
BOOL SetupDiGetDeviceInterfaceDetailA(HDEVINFO set, SP_DEVICE_INTERFACE_DATA* data,
                                      SP_DEVICE_INTERFACE_DETAIL_DATA_A* detail, DWORD detailSize,
                                      DWORD* requiredSize, SP_DEVINFO_DATA* info);
BOOL SetupDiGetDeviceInterfaceDetailW(HDEVINFO set, SP_DEVICE_INTERFACE_DATA* data,
                                      SP_DEVICE_INTERFACE_DETAIL_DATA_W* detail, DWORD detailSize,
                                      DWORD* requiredSize, SP_DEVINFO_DATA* info);
BOOL SetupDiDestroyDeviceInfoList(HDEVINFO set);
