// The framework's common property-sheet call, reached without its C++
// declaration (the module exports the platform's unmangled name).
#pragma once

#include "platform/base/wintypes.h"

struct PROPSHEETUI_INFO;
using SheetProc = LONG (*)(PROPSHEETUI_INFO* info, LPARAM lParam);

LONG frameworkCommonPropertySheet(HWND owner, SheetProc proc, LPARAM lParam, DWORD* result);
