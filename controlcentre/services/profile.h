// Reading one integer key of an INI file of the machine (a full Windows
// path) through the file layer's private-profile call: sections and keys
// match without case; a missing file, section or key, or an empty value,
// gives the default; a value that does not start with a number gives 0.
#pragma once

#include <string>

#include "platform/base/wintypes.h"

namespace tvn {

UINT profileInt(const std::string& section, const std::string& key, int defaultValue, const std::string& file);

}  // namespace tvn
