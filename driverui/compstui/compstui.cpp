// "compstui.dll": the printing platform's common property-sheet UI as a
// module that printer drivers load by name and bind by the entry's name.
#include "driverui/compstui/forward.h"

extern "C" __attribute__((visibility("default"))) LONG CommonPropertySheetUIW(HWND owner, SheetProc proc,
                                                                               LPARAM lParam, DWORD* result) {
    return frameworkCommonPropertySheet(owner, proc, lParam, result);
}
