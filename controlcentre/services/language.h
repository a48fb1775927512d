// The user's default language id, as the platform answers it: the machine
// setting "UserLanguage" (hexadecimal, e.g. "0c07"), English (United
// States) 0x0409 when unset.
#pragma once

namespace tvn {

unsigned userLanguageId();

}  // namespace tvn
