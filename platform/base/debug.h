// The debugger output channel: every line goes to the file named by the
// environment variable K3820_DEBUG (or nowhere when it is not set).
#pragma once

#include "platform/base/wintypes.h"

void OutputDebugStringA(const char* text);
void OutputDebugStringW(const WCHAR* text);
// True while the debugger output goes somewhere (K3820_DEBUG is set), so
// a caller can skip building lines nobody reads.
BOOL IsDebuggerPresent();
