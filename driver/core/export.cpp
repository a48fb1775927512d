// The driver module's exported entry point: the engine looks it up by name,
// so the module keeps it even though nothing inside calls it.
#include "driver/core/hooks.h"

__attribute__((used)) static const PFN_DrvEnableDriver kEntryPoint = &DrvEnableDriver;
