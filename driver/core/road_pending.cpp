// Hooks of the direct road not in this build yet: the driver's own solid
// colour dithering and brush realisation for the band (the engine then
// halftones and realises brushes itself). The realisation answers as a
// failed call (error 120).
#include "driver/core/hooks.h"
#include "driver/core/roads.h"

namespace {
BOOL notBuilt() {
    EngSetLastError(ERROR_CALL_NOT_IMPLEMENTED);
    return FALSE;
}
}  // namespace

ULONG DrvDitherColor(DHPDEV, ULONG, ULONG, ULONG*) { return DCR_HALFTONE; }

BOOL DrvRealizeBrush(BRUSHOBJ*, SURFOBJ*, SURFOBJ*, SURFOBJ*, XLATEOBJ*, ULONG) { return notBuilt(); }
