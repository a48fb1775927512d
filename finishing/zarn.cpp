/*
 * Throws ZarnException with the given code, line and module; the last-error variant sends
 * GetLastError through the same zero check.
 */
#include "finishing/zarn.h"

#include "platform/base/lasterror.h"

void zarnRaise(DWORD code, int line, const char* module) {
    throw ZarnException{code == 0 ? ERROR_INVALID_DATA : code, line, module};
}

void zarnRaiseLastError(int line, const char* module) { zarnRaise(GetLastError(), line, module); }
