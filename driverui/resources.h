// Strings and raw resources of the resource library "KT38STRN.DLL", and
// the library's own string table.
#pragma once

#include <string>
#include <vector>

#include "platform/base/wintypes.h"

// Copies string id (at most max-1 units, terminated) and answers its
// length; 0 when the string is missing.
int LoadResourceString(UINT id, WCHAR* buffer, int max);
int LoadResourceStringA(UINT id, char* buffer, int max);
// The raw bytes of a bitmap resource (RT_BITMAP), or null.
const void* FindBitmapResource(UINT id, DWORD* size);
// The ids of every bitmap resource of the library, in table order.
std::vector<UINT> bitmapResourceIds();
// Strings compiled into the library itself ("UpdateControl", "Permission").
constexpr UINT IDS_UPDATECONTROL = 15007;
constexpr UINT IDS_PERMISSION = 15008;
std::string ownString(UINT id);
