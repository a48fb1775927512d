// The printer's current settings record (printer data "CurrentDevmode").
#pragma once

#include "formats/devmode.h"
#include "platform/base/wintypes.h"

// Fills out with the printer's current record; 1 on success, 0 on failure.
BOOL GetDeviceMode(HANDLE printer, HMODULE module, DriverDevmode* out, LPWSTR name);
// GetDeviceMode, then with DM_MODIFY and a source the merge of the source.
// 1 on success, 0xFFFF when GetDeviceMode failed (callers test bit 15).
WORD MakeDeviceMode(HANDLE printer, HMODULE module, DriverDevmode* out, LPWSTR name, const DEVMODEW* source,
                    DWORD mode);
