// Scanio's exports, called by the scanner's TWAIN data source.
#pragma once

#include "platform/base/wintypes.h"
#include "scanio/records.h"

#define SCANIO_EXPORT extern "C" __attribute__((visibility("default")))

// One client drives one scan at a time from one thread: ZD_Open, then
// ZD_Command 0x21 (parameters, may be repeated), 0x31 (start), ZD_Read until
// the lines are delivered, 0x32 (end), and ZD_Close. Each answers ZD_OK (0),
// ZD_REQUEST_ERROR (1, the error code in the status record: a wrong state,
// a missing argument, a parameter refused), ZD_TABLE_MEMORY (2, no memory
// for a table) or ZD_DEVICE_ERROR (3, the port or the device; the failing
// sequence, step and device status byte are in the status record). The handle is neither written nor read.
// The caller sets the status record's size word; at most that many bytes
// (at most 24) are copied back.

// Reserves the device's port and asks the device who it is; the scan state
// is then idle. A port that cannot be had shows the "port not available"
// message and answers ZD_DEVICE_ERROR; a failed open holds nothing, and
// only then is the status record written.
SCANIO_EXPORT DWORD ZD_Open(DWORD* handle, WORD unused, scanio::ScanStatus* status);
// Ends a scan under way and gives the port back; answers ZD_OK, also when
// nothing is open.
SCANIO_EXPORT DWORD ZD_Close(DWORD handle, scanio::ScanStatus* status);
// Runs the numbered command (the client lock 1 and 0x41, capabilities 4,
// scan size 5, parameters 0x21, start 0x31, end 0x32, INI texts 0x54);
// copies the status record back except when command 1 grants the lock.
// An unknown code or one in the wrong state answers ZD_REQUEST_ERROR.
SCANIO_EXPORT DWORD ZD_Command(DWORD handle, WORD code, void* in, void* out, scanio::ScanStatus* status);
// After the start: fills the buffer with whole image lines, as many as fit
// and remain, and sets produced to their bytes (0 on a failure). A buffer
// shorter than one line, missing arguments, or a read before the start or
// after the last line answers ZD_REQUEST_ERROR; the status record is
// written only on a failure.
SCANIO_EXPORT DWORD ZD_Read(DWORD handle, BYTE* buffer, DWORD length, DWORD* produced, scanio::ScanStatus* status);

// Signatures for GetProcAddress.
using ZD_OpenFn = DWORD (*)(DWORD*, WORD, scanio::ScanStatus*);
using ZD_CloseFn = DWORD (*)(DWORD, scanio::ScanStatus*);
using ZD_CommandFn = DWORD (*)(DWORD, WORD, void*, void*, scanio::ScanStatus*);
using ZD_ReadFn = DWORD (*)(DWORD, BYTE*, DWORD, DWORD*, scanio::ScanStatus*);
