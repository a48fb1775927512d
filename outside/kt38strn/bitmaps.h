#pragma once

#include <cstdint>
#include <vector>

// The manual-duplex instruction pictures as packed device-independent
// bitmaps: 1181 for pages turned on the long edge, 1182 for the short edge.
const std::vector<uint8_t>& duplexInstructionBitmap(uint32_t id);

// The pictures of the property sheets as packed 24-bit device-independent
// bitmaps (empty for an id the library does not hold): each control's
// picture (80 x 30), the quality pictures 103 to 105 (56 x 28), the first
// page's picture 166 (280 x 160) and the web button's faces 167 (pressed)
// and 168 (216 x 64).
const std::vector<uint8_t>& sheetBitmap(uint32_t id);
// The ids sheetBitmap holds, in ascending order.
const std::vector<uint32_t>& sheetBitmapIds();
