/*
 * Passes the module's exported sheet call on to the framework's CommonPropertySheetUIW, with all
 * arguments unchanged.
 */
#include "driverui/compstui/forward.h"

#include "platform/framework/compstui.h"

LONG frameworkCommonPropertySheet(HWND owner, SheetProc proc, LPARAM lParam, DWORD* result) {
    return CommonPropertySheetUIW(owner, proc, lParam, result);
}
