// Firmware image files. An image is untrusted input and is checked whole
// before a byte of it goes to the device:
//   0..3   "K38F"
//   4..5   version times 100, big-endian
//   6..9   payload length, big-endian: the bytes after this header
//   10..   payload, whose last 4 bytes are the CRC-32 (the common
//          polynomial 0xEDB88320, reflected, initial and final value
//          0xFFFFFFFF), big-endian, of every byte of the file before them
// The device reads the same header to know where the image ends.
#pragma once

#include <cstdint>
#include <string>

#include "platform/base/wintypes.h"

namespace romflash {

constexpr size_t kImageHeaderSize = 10;
constexpr size_t kImageCrcSize = 4;

enum class ImageProblem {
    None,
    Unreadable,     // a read failed or came short of the size
    TooShort,       // not even a header and a checksum
    BadMagic,
    LengthMismatch, // truncated, or more bytes than the header announces
    WrongVersion,   // not the version the description file promises
    BadChecksum,
};
const char* imageProblemText(ImageProblem p);

struct ImageInfo {
    DWORD size = 0;
    int version = 0;
};

// Reads the open file from its start and checks it; the file pointer is
// at the start again on return. `expectedVersion` < 0 accepts any version.
ImageProblem checkImage(HANDLE file, DWORD size, int expectedVersion, ImageInfo* info);

uint32_t crc32Update(uint32_t crc, const uint8_t* data, size_t size);

}  // namespace romflash
