// Picture files an application prints: PNG, PPM (P6, P3) and BMP
// (uncompressed 8, 24 and 32 bits), read into top-down rows of B, G, R
// bytes, each row padded to 4 bytes (a 24-bit DIB).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct Picture {
    int32_t width = 0;
    int32_t height = 0;
    int32_t stride = 0;
    std::vector<uint8_t> bgr;
};

// False with a message when the file cannot be read or is not a picture
// of a known form (or is larger than 32768 pixels on a side).
bool readPicture(const std::string& path, Picture& out, std::string& error);
