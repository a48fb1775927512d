// Palettes a driver reports to the engine: indexed palettes with their
// colours, and bit-field palettes (PAL_RGB: pixel bytes red, green, blue in
// memory order; PAL_BGR the reverse).
#pragma once

#include <cstddef>
#include <vector>

#include "platform/base/wintypes.h"

// iMode: PAL_INDEXED, PAL_BITFIELDS, PAL_RGB or PAL_BGR (defined with the
// colour translation objects, platform/engine/objects.h). Colours are
// 0x00BBGGRR. 0 for a bad mode or an indexed palette without colours.
HPALETTE EngCreatePalette(ULONG iMode, ULONG cColors, ULONG* pulColors, FLONG flRed, FLONG flGreen, FLONG flBlue);
BOOL EngDeletePalette(HPALETTE hpal);

namespace engine {

struct PaletteState {
    ULONG mode = 0;
    std::vector<ULONG> colors;
    FLONG flRed = 0, flGreen = 0, flBlue = 0;
};
// The palette's state (false for an unknown handle).
bool paletteState(HPALETTE hpal, PaletteState& out);
size_t livePalettes();

}  // namespace engine
