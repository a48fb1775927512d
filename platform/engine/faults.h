// Fault injection over the engine calls a driver guards with structured
// exception handling: allocations, module loads, palette and surface
// creation, surface locks, printer data reads and printer writes. The Nth
// such call from now raises a PlatformFault instead of doing its work.
#pragma once

#include "platform/base/wintypes.h"

namespace engine {

// The nth guarded engine call from now (1 = the next one) faults; 0 cancels.
void faultCall(unsigned nth);
// Guarded engine calls made since the process started.
unsigned long guardedCallCount();

// Called at the start of each guarded engine call: counts it and raises
// the injected fault when its turn has come.
void enterGuardedCall(const char* name);

}  // namespace engine
