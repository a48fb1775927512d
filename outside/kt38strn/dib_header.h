// Writing a packed device-independent bitmap's 40-byte information header,
// little-endian, for the pictures the library builds.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/base/byteorder.h"
namespace kt38strn {

// The header of an uncompressed bottom-up bitmap of one plane; `colours` is
// both the used and the important colour count (0 for none).
inline void putInfoHeader(std::vector<uint8_t>& out, uint32_t width, uint32_t height, uint32_t bitCount,
                          uint32_t imageBytes, uint32_t pixelsPerMetre, uint32_t colours) {
    appendU32(out, 40);  // biSize
    appendU32(out, width);
    appendU32(out, height);  // positive: bottom-up
    appendU16(out, 1);       // biPlanes
    appendU16(out, bitCount);
    appendU32(out, 0);  // biCompression: none
    appendU32(out, imageBytes);
    appendU32(out, pixelsPerMetre);
    appendU32(out, pixelsPerMetre);
    appendU32(out, colours);  // biClrUsed
    appendU32(out, colours);  // biClrImportant
}

}  // namespace kt38strn
