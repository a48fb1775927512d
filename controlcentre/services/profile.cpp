/*
 * Hands one integer lookup straight to the platform's private-profile call, passing each string as
 * a C string.
 */
#include "controlcentre/services/profile.h"

#include "platform/files/profile.h"

namespace tvn {

UINT profileInt(const std::string& section, const std::string& key, int defaultValue, const std::string& file) {
    return GetPrivateProfileIntA(section.c_str(), key.c_str(), defaultValue, file.c_str());
}

}  // namespace tvn
