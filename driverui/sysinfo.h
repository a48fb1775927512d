// What the driver interface asks of the system: the user locale's country
// code, the available physical memory and the system's major version.
// The simulated machine answers from machine.ini: "Country" (the locale's
// country code as text, default "1"; an empty value means the locale
// cannot be read) and "AvailablePhysicalMemory" (bytes; default the host's
// free memory, at most 4 GB - 1).
#pragma once

#include <string>

#include "platform/base/wintypes.h"

bool localeCountryText(std::string* text);
DWORD availablePhysicalMemory();
DWORD systemMajorVersion();
