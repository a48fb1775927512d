// Editing bitmaps in global memory: a new white page, a rectangle cut out
// of a picture, and one picture combined into another at a place.
#pragma once

#include "platform/base/wintypes.h"

namespace imaging {

// A new white bitmap, 1 bit per pixel (entry 0 black, entry 1 white), of
// the given size and resolution; 0 for a size that cannot be.
HGLOBAL createWhiteDib(int width, int height, int dpi);

// A new bitmap of the same depth and colour table holding the part of the
// picture inside the rectangle (left and top inclusive, right and bottom
// exclusive; y downward from the top row), clipped to the picture; 0 when
// the picture cannot be read or nothing of the rectangle lies inside it.
HGLOBAL cropDib(HGLOBAL dib, int left, int top, int right, int bottom);

// Combines a picture into a 1-bit destination with its top-left corner at
// (x, y), y downward: every source pixel inside the destination takes the
// destination's black or white by its own colour (dark below half grey).
// False when either bitmap cannot be read or the destination is not 1 bit.
bool combineDib(HGLOBAL destination, int x, int y, HGLOBAL source);

}  // namespace imaging
