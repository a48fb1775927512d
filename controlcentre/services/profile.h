// Reading one integer key of an INI file of the machine, as the platform's
// private-profile call does: sections and keys match without case; a
// missing file, section or key gives the default; a value that does not
// start with a number gives 0.
#pragma once

#include <string>

#include "platform/base/wintypes.h"

namespace tvn {

UINT profileInt(const std::string& section, const std::string& key, int defaultValue, const std::string& file);

}  // namespace tvn
