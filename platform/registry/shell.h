// The shell's user-specific registry calls: a key opened under both
// HKEY_CURRENT_USER and HKEY_LOCAL_MACHINE, values looked up in the
// user's part first unless it is ignored, then in the machine's, with an
// optional default for a value found in neither.
#pragma once

#include "platform/registry/registry.h"

using HUSKEY = uint32_t;

// hRelativeUSKey must be 0 (keys are opened from the roots).
LONG SHRegOpenUSKeyW(const WCHAR* pszPath, REGSAM samDesired, HUSKEY hRelativeUSKey, HUSKEY* phNewUSKey,
                     BOOL fIgnoreHKCU);
LONG SHRegOpenUSKeyA(const char* pszPath, REGSAM samDesired, HUSKEY hRelativeUSKey, HUSKEY* phNewUSKey,
                     BOOL fIgnoreHKCU);
// Answers as RegQueryValueEx; a value found nowhere answers the default
// (ERROR_SUCCESS, its bytes as far as the buffer holds) when one is given.
LONG SHRegQueryUSValueW(HUSKEY hUSKey, const WCHAR* pszValue, DWORD* pdwType, void* pvData, DWORD* pcbData,
                        BOOL fIgnoreHKCU, const void* pvDefaultData, DWORD dwDefaultDataSize);
LONG SHRegQueryUSValueA(HUSKEY hUSKey, const char* pszValue, DWORD* pdwType, void* pvData, DWORD* pcbData,
                        BOOL fIgnoreHKCU, const void* pvDefaultData, DWORD dwDefaultDataSize);
// Open, query and close in one call.
LONG SHRegGetUSValueW(const WCHAR* pszSubKey, const WCHAR* pszValue, DWORD* pdwType, void* pvData, DWORD* pcbData,
                      BOOL fIgnoreHKCU, const void* pvDefaultData, DWORD dwDefaultDataSize);
LONG SHRegGetUSValueA(const char* pszSubKey, const char* pszValue, DWORD* pdwType, void* pvData, DWORD* pcbData,
                      BOOL fIgnoreHKCU, const void* pvDefaultData, DWORD dwDefaultDataSize);
LONG SHRegCloseUSKey(HUSKEY hUSKey);
