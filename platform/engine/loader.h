// Loading the driver's own image: EngLoadModule maps a module file by its
// Windows path (the one EngGetDriverName gives) and EngFreeModule releases
// it. The stand-in loads through the platform's module loader, so the
// driver file is found in the machine's driver folder or the build's
// module folder; live loads are counted for leak checks.
#pragma once

#include <cstddef>

#include "platform/base/wintypes.h"

HANDLE EngLoadModule(LPWSTR pwsz);
void EngFreeModule(HANDLE h);

namespace engine {
size_t liveModules();
}
