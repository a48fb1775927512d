// The pixels of a surface object as the engine's raster view.
#pragma once

#include "platform/engine/draw/raster.h"
#include "platform/engine/surface.h"

namespace engdraw {

// False for a surface without pixels (a device surface) or of a format the
// engine cannot draw.
bool surfaceRaster(SURFOBJ* pso, Raster& out);

}  // namespace engdraw
