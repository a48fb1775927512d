/*
 * Forwards each of the INI engine's three calls unchanged to the matching private-profile function
 * and passes back its result, so the engine needs only these names.
 */
#include "driverui/profile.h"

#include "platform/files/profile.h"

namespace kt38profile {

DWORD getString(const char* section, const char* key, const char* defaultValue, char* buffer, DWORD size,
                const char* file) {
    return GetPrivateProfileStringA(section, key, defaultValue, buffer, size, file);
}

UINT getInt(const char* section, const char* key, int defaultValue, const char* file) {
    return GetPrivateProfileIntA(section, key, defaultValue, file);
}

BOOL writeString(const char* section, const char* key, const char* value, const char* file) {
    return WritePrivateProfileStringA(section, key, value, file);
}

}  // namespace kt38profile
