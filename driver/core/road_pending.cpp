// The direct road's brush realisation is not in this build yet: it answers
// as a failed call (error 120) and the engine realises brushes itself.
#include "driver/core/hooks.h"
#include "driver/core/roads.h"

namespace {
BOOL notBuilt() {
    EngSetLastError(ERROR_CALL_NOT_IMPLEMENTED);
    return FALSE;
}
}  // namespace

BOOL DrvRealizeBrush(BRUSHOBJ*, SURFOBJ*, SURFOBJ*, SURFOBJ*, XLATEOBJ*, ULONG) { return notBuilt(); }
