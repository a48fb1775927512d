// The machine the QEMF road tests print on: the printer installed, printer
// DCs connected to the spooler, and the spooler's own copy of the print
// processor loaded, so that a test can set its hooks.
#pragma once

#include "outside/k3print/k3print.h"
#include "platform/base/wintypes.h"

namespace k3printtest {

// Sets the machine up; answers the processor's module (0 when a step failed).
HMODULE setUpProcessorMachine();
// Gives the processor the test's hooks (null: none).
void setProcessorHooks(HMODULE processor, const k3print::Hooks* hooks);

}  // namespace k3printtest
