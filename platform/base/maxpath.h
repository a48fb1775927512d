#pragma once
// The longest path the platform's calls take, with its terminating null.
#include "platform/base/wintypes.h"

constexpr DWORD MAX_PATH = 260;
