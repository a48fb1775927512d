// DevicePacket: the frame of the device's commands, replies and alerts.
//   0     0xA5 start mark
//   1..2  count of the bytes after this field (class and body), big-endian
//   3     class: 'P' command, '@' command sent outside Portshare, 'q' one
//         part of a reply in several parts, 'Q' a reply, 'B' an alert
//   4..   body (count - 1 bytes)
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "platform/base/byteorder.h"

namespace devicepacket {
constexpr uint8_t kStart = 0xA5;
constexpr uint8_t kCommand = 0x50;     // 'P'
constexpr uint8_t kOutside = 0x40;     // '@'
constexpr uint8_t kReplyPart = 0x71;   // 'q'
constexpr uint8_t kReply = 0x51;       // 'Q'
constexpr uint8_t kAlert = 0x42;       // 'B'
constexpr size_t kHeadSize = 4;

inline unsigned count(const uint8_t* p) { return getBE16(p + 1); }

// Writes at `p` the head of a packet of class `kind` whose body takes
// `bodySize` bytes (at most 0xFFFE: the count holds the class too).
inline void putHead(uint8_t* p, uint8_t kind, size_t bodySize) {
    p[0] = kStart;
    putBE16(p + 1, uint16_t(bodySize + 1));
    p[3] = kind;
}

// A packet of class `kind` around the body's bytes.
inline std::vector<uint8_t> make(uint8_t kind, const uint8_t* body, size_t bodySize) {
    std::vector<uint8_t> packet(kHeadSize + bodySize);
    putHead(packet.data(), kind, bodySize);
    if (bodySize) std::memcpy(packet.data() + kHeadSize, body, bodySize);
    return packet;
}
inline std::vector<uint8_t> make(uint8_t kind, std::initializer_list<uint8_t> body) {
    return make(kind, body.begin(), body.size());
}
}  // namespace devicepacket

// The link test: the device answers 7 bytes with bytes 4 and 5 = 03 04.
constexpr uint8_t LOOPBACK_PROBE[7] = {0xA5, 0x00, 0x04, 0x50, 0x03, 0x04, 0x00};
// Whether a read of `size` bytes is the device's answer to the link test.
inline bool isLoopbackAnswer(const uint8_t* p, size_t size) { return size == 7 && p[4] == 0x03 && p[5] == 0x04; }
// The busy question: byte 7 of the reply is nonzero while the device is busy.
constexpr uint8_t CMD_BUSY_QUERY[7] = {0xA5, 0x00, 0x04, 0x50, 0xE0, 0x82, 0x03};

// Transaction modes.
constexpr int32_t MODE_SEND_ONLY = 0x1001;
constexpr int32_t MODE_RAW = 1;
constexpr int32_t MODE_PACKET = 0;
