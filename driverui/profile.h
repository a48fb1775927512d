// Profile (INI) files for the INI update engine, with the platform's
// profile-call rules: names compare without case; a file name without a
// folder means the Windows directory; reading all key names of a section
// (null key) gives a double-terminated list, or the default when the
// section is missing or has no keys; values lose surrounding quotes;
// values are cut at size-1 characters and lists at size-2; a write with a
// null key deletes the section and one with a null value deletes the key;
// writing creates the file and the section when they are missing.
#pragma once

#include <string>

#include "platform/base/wintypes.h"

namespace kt38profile {

DWORD getString(const char* section, const char* key, const char* defaultValue, char* buffer, DWORD size,
                const char* file);
UINT getInt(const char* section, const char* key, int defaultValue, const char* file);
BOOL writeString(const char* section, const char* key, const char* value, const char* file);
// The Windows path a profile file name stands for.
std::string resolve(const char* file);

}  // namespace kt38profile
