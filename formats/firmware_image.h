// The firmware image's own header, where an image has one (the device then
// knows where the image ends and programs it only when its checksum holds;
// an image without it goes to the device all the same):
//   0..3  "K38F"
//   4..5  the image's version times 100, big-endian
//   6..9  payload length: the bytes after the header, checksum included,
//         big-endian
//   10..  payload; its last 4 bytes are the CRC-32 (big-endian) of every
//         byte of the image before them
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/base/byteorder.h"

namespace firmwareimage {

constexpr char kMagic[4] = {'K', '3', '8', 'F'};
constexpr size_t kHeaderSize = 10;
constexpr size_t kChecksumSize = 4;

// Whether the `size` bytes at `p` begin with the header.
inline bool hasHeader(const uint8_t* p, size_t size) {
    return size >= kHeaderSize && std::memcmp(p, kMagic, sizeof kMagic) == 0;
}
// The header's fields; only for bytes hasHeader() accepts.
inline unsigned version(const uint8_t* p) { return getBE16(p + 4); }
inline uint32_t payloadLength(const uint8_t* p) { return getBE32(p + 6); }

}  // namespace firmwareimage
