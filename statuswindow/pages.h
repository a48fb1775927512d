// The four pages of the status window's property sheet.
#pragma once

#include "platform/framework/dialog.h"

namespace sw {

INT_PTR StatusPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CartridgePageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR OptionsPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR AboutPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);

}  // namespace sw
