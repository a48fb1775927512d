/*
 * Parses the "UserLanguage" setting as hexadecimal, falling back to 0x0409 when it is empty,
 * starts with no hex digit, or exceeds 16 bits.
 */
#include "controlcentre/services/language.h"

#include <cstdlib>
#include <string>

#include "platform/base/machine.h"

namespace tvn {

unsigned userLanguageId() {
    std::string v = machine::setting("UserLanguage", "");
    if (v.empty()) return 0x0409;
    char* end = nullptr;
    unsigned long id = std::strtoul(v.c_str(), &end, 16);
    if (end == v.c_str() || id > 0xFFFF) return 0x0409;
    return unsigned(id);
}

}  // namespace tvn
