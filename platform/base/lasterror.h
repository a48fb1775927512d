// Per-thread last error, as the platform keeps it.
#pragma once

#include <system_error>

#include "platform/base/wintypes.h"

void SetLastError(DWORD code);
DWORD GetLastError();

// The platform's error code for a host errno value (ENOSPC ->
// ERROR_DISK_FULL, ENOTDIR -> ERROR_PATH_NOT_FOUND, ...); ERROR_GEN_FAILURE
// for one it has no equivalent of.
DWORD errorFromErrno(int e);
// The same for a host error code from the file system library; 0 for none.
DWORD errorFromCode(const std::error_code& ec);
