// The registry-permission tool: opens one HKEY_LOCAL_MACHINE key to
// everyone (full mode) or to reading (read mode).
#pragma once

#include <string>

#include "platform/base/wintypes.h"

namespace dacl {

constexpr const char* kUsageText = "Usage: dacl /[C or R] /[K][registrykey]";
constexpr const char* kUsageCaption = "Security Permission Changing Program(DACL) for Windows 2000";

// One run on the text after the program name; answers the exit code:
// 0 after success or the usage box, else the failing step's error code.
DWORD run(const std::string& commandTail);

}  // namespace dacl
