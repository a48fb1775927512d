// ZarnException: the one exception type inside the finishing library. It
// carries a platform error code (or one of the library's own results),
// the source line and the name of the module that raised it. It never
// leaves the library: every export catches it and answers its code.
#pragma once

#include <cstdint>

#include "platform/base/wintypes.h"

struct ZarnException {
    DWORD code;
    int line;
    const char* module;
};

// Raises code; a code of 0 (a failed call that left no last error) would
// read as success to the caller, so it is raised as ERROR_INVALID_DATA.
[[noreturn]] void zarnRaise(DWORD code, int line, const char* module);
// Raises the calling thread's last error (never 0).
[[noreturn]] void zarnRaiseLastError(int line, const char* module);

// Results of the exports besides platform error codes.
constexpr DWORD EDF_FINISHING_NEEDED = 0x20000000u;
constexpr DWORD EDF_FINISHING_NOT_NEEDED = 0x20000001u;
constexpr DWORD EDF_COPY_FAILED = 0x20000002u;
