// Per-thread last error, as the platform keeps it.
#pragma once

#include "platform/base/wintypes.h"

void SetLastError(DWORD code);
DWORD GetLastError();
