// The INI update engine's profile calls: the file layer's private-profile
// calls (platform/files/profile.h) under the names the engine uses.
#pragma once

#include "platform/base/wintypes.h"

namespace kt38profile {

DWORD getString(const char* section, const char* key, const char* defaultValue, char* buffer, DWORD size,
                const char* file);
UINT getInt(const char* section, const char* key, int defaultValue, const char* file);
BOOL writeString(const char* section, const char* key, const char* value, const char* file);

}  // namespace kt38profile
