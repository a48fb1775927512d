// Portshare's debug lines: the log file is on while the host has read a
// nonzero "DebugLog" into the shared header.
#include <cstdarg>

#include "portshare/debuglog.h"
#include "portshare/tables.h"

int DebugPrint(const char* format, ...) {
    va_list args;
    va_start(args, format);
    portshare::debugLine(portshare::get(portshare::header().wDebugLog) != 0, format, args);
    va_end(args);
    return 0;
}
