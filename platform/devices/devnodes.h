// Device nodes of the configuration manager: every device instance the
// machine knows, present or not, as the keys
// SYSTEM\CurrentControlSet\Enum\<enumerator>\<device>\<instance> name them
// (the instance ID is "<enumerator>\<device>\<instance>", in the keys'
// spelling and creation order). Removing a node deletes its instance key
// and the interface keys under Control\DeviceClasses that name it.
// Device-instance handles are process-local numbers.
#pragma once

#include "platform/base/wintypes.h"

using DEVINST = DWORD;
using CONFIGRET = DWORD;

constexpr CONFIGRET CR_SUCCESS = 0x00;
constexpr CONFIGRET CR_INVALID_POINTER = 0x03;
constexpr CONFIGRET CR_INVALID_FLAG = 0x04;
constexpr CONFIGRET CR_INVALID_DEVNODE = 0x05;
constexpr CONFIGRET CR_NO_SUCH_DEVNODE = 0x0D;
constexpr CONFIGRET CR_REGISTRY_ERROR = 0x14;
constexpr CONFIGRET CR_BUFFER_SMALL = 0x1A;
constexpr CONFIGRET CR_ACCESS_DENIED = 0x33;

constexpr ULONG CM_GETIDLIST_FILTER_NONE = 0x0;
constexpr ULONG CM_LOCATE_DEVNODE_NORMAL = 0x0;
constexpr ULONG CM_LOCATE_DEVNODE_PHANTOM = 0x1;
// Longest device-instance ID, in characters without the terminator.
constexpr ULONG MAX_DEVICE_ID_LEN = 200;

// Size in characters of the list of every instance ID (each terminated,
// the list ending with an extra terminator).
CONFIGRET CM_Get_Device_ID_List_SizeA(ULONG* length, const char* filter, ULONG flags);
CONFIGRET CM_Get_Device_ID_ListA(const char* filter, char* buffer, ULONG length, ULONG flags);
// The node of an instance ID (compared without regard to case). Nodes of
// devices that are not attached are found only with
// CM_LOCATE_DEVNODE_PHANTOM; every node counts as not attached here unless
// its "Control" subkey holds a nonzero "DeviceReference".
CONFIGRET CM_Locate_DevNodeA(DEVINST* node, const char* deviceId, ULONG flags);
// The node's instance ID; CR_BUFFER_SMALL when it does not fit with its terminator.
CONFIGRET CM_Get_Device_IDA(DEVINST node, char* buffer, ULONG length, ULONG flags);
// Removes the node and its interfaces.
CONFIGRET CM_Uninstall_DevNode(DEVINST node, ULONG flags);
