// Messages of the control centre's hidden window that other programs send.
#pragma once

#include "platform/window/window.h"

constexpr UINT WM_SETTINGS_OPEN = WM_USER + 200;  // open the settings dialog
constexpr UINT WM_SETTINGS_QUIT = WM_USER + 201;  // end the program
