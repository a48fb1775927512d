// Scanio's exports, called by the scanner's TWAIN data source.
#pragma once

#include "platform/base/wintypes.h"
#include "scanio/records.h"

#define SCANIO_EXPORT extern "C" __attribute__((visibility("default")))

SCANIO_EXPORT DWORD ZD_Open(DWORD* handle, WORD unused, scanio::ScanStatus* status);
SCANIO_EXPORT DWORD ZD_Close(DWORD handle, scanio::ScanStatus* status);
SCANIO_EXPORT DWORD ZD_Command(DWORD handle, WORD code, void* in, void* out, scanio::ScanStatus* status);
SCANIO_EXPORT DWORD ZD_Read(DWORD handle, BYTE* buffer, DWORD length, DWORD* produced, scanio::ScanStatus* status);

// Signatures for GetProcAddress.
using ZD_OpenFn = DWORD (*)(DWORD*, WORD, scanio::ScanStatus*);
using ZD_CloseFn = DWORD (*)(DWORD, scanio::ScanStatus*);
using ZD_CommandFn = DWORD (*)(DWORD, WORD, void*, void*, scanio::ScanStatus*);
using ZD_ReadFn = DWORD (*)(DWORD, BYTE*, DWORD, DWORD*, scanio::ScanStatus*);
