#pragma once

#include <cstdint>
#include <vector>

// The manual-duplex instruction pictures as packed device-independent
// bitmaps: 1181 for pages turned on the long edge, 1182 for the short edge.
const std::vector<uint8_t>& duplexInstructionBitmap(uint32_t id);
