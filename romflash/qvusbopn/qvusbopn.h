// The maker's USB I/O library "qvusbopn.dll": the device's IEEE 1284 ID
// and raw writes and reads on its USB link, with time-outs given as
// decimal text in milliseconds. Programs load it by name and bind these.
#pragma once

#include "platform/base/wintypes.h"

#define QVUSBOPN_EXPORT extern "C" __attribute__((visibility("default")))

// The ID text (not the driver's length prefix) into a 256-byte buffer,
// its length in *length; 1 when the device answered, else 0.
using GetDeviceIDFn = BOOL (*)(char* buffer, DWORD* length);
// 0 on success, else a platform error code; *done gets the bytes moved.
using WriteToUsbPortFn = DWORD (*)(const BYTE* data, DWORD length, DWORD* written, const char* timeout);
using ReadFromUsbPortFn = DWORD (*)(BYTE* buffer, DWORD length, DWORD* read, const char* timeout);
// The maker driver's control device name (older systems), 1 when found.
using GetControlPortNameFn = BOOL (*)(char* buffer, DWORD size);

QVUSBOPN_EXPORT BOOL GetDeviceID(char* buffer, DWORD* length);
QVUSBOPN_EXPORT DWORD WriteToUsbPort(const BYTE* data, DWORD length, DWORD* written, const char* timeout);
QVUSBOPN_EXPORT DWORD ReadFromUsbPort(BYTE* buffer, DWORD length, DWORD* read, const char* timeout);
QVUSBOPN_EXPORT BOOL GetControlPortName(char* buffer, DWORD size);

// Size of GetDeviceID's buffer.
constexpr DWORD kDeviceIdBufferSize = 256;
