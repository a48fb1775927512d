// The K3820 printer installed on the fuzz target's machine, as the
// package's installer leaves it, for the targets that print.
#pragma once

#include "platform/base/wintypes.h"

namespace fuzz {

constexpr const char16_t* kPrinterName = u"Torvane K3820";

// Installs the printer once per process (machine root made first) and
// answers a handle to it with every right.
HANDLE installedPrinter();

}  // namespace fuzz
