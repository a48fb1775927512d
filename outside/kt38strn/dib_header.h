// Writing a packed device-independent bitmap's 40-byte information header,
// little-endian, for the pictures the library builds.
#pragma once

#include <cstdint>
#include <vector>

namespace kt38strn {

inline void put16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}
inline void put32(std::vector<uint8_t>& out, uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

// The header of an uncompressed bottom-up bitmap of one plane; `colours` is
// both the used and the important colour count (0 for none).
inline void putInfoHeader(std::vector<uint8_t>& out, uint32_t width, uint32_t height, uint32_t bitCount,
                          uint32_t imageBytes, uint32_t pixelsPerMetre, uint32_t colours) {
    put32(out, 40);  // biSize
    put32(out, width);
    put32(out, height);  // positive: bottom-up
    put16(out, 1);       // biPlanes
    put16(out, bitCount);
    put32(out, 0);  // biCompression: none
    put32(out, imageBytes);
    put32(out, pixelsPerMetre);
    put32(out, pixelsPerMetre);
    put32(out, colours);  // biClrUsed
    put32(out, colours);  // biClrImportant
}

}  // namespace kt38strn
