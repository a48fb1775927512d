// The device packets of the firmware tool.
#pragma once

#include <cstdint>

#include "formats/devicepacket.h"

namespace romflash {

// Version query; the 10-byte answer carries three ASCII digits (the
// version times 100) in bytes 7 to 9.
constexpr uint8_t CMD_FIRMWARE_VERSION[7] = {devicepacket::kStart, 0x00, 0x04, devicepacket::kCommand,
                                               0xE0, 0x82, 0x06};
constexpr int kVersionReplyLength = 10;
// Download start; byte 3 is 'P' in normal mode (an 8-byte answer, byte 7
// zero when the device is ready) and '@' in recovery mode (no answer).
constexpr uint8_t CMD_DOWNLOAD_START[7] = {devicepacket::kStart, 0x00, 0x04, devicepacket::kCommand,
                                             0xE0, 0x82, 0x05};
constexpr uint8_t kNormalClass = devicepacket::kCommand;
constexpr uint8_t kRecoveryClass = devicepacket::kOutside;
constexpr int kDownloadReplyLength = 8;
// Clear with selector 3, sent after an unattended download (9-byte answer).
constexpr uint8_t CMD_CLEAR_3[9] = {devicepacket::kStart, 0x00, 0x06, devicepacket::kCommand,
                                      0xE0, 0x82, 0xC5, 0x44, 0x03};
constexpr int kClearReplyLength = 9;

// The version from a version answer's bytes 7 to 9; -1 when they are not
// three digits.
inline int versionFromReply(const uint8_t* reply) {
    int v = 0;
    for (int i = 7; i <= 9; ++i) {
        if (reply[i] < '0' || reply[i] > '9') return -1;
        v = v * 10 + (reply[i] - '0');
    }
    return v;
}

}  // namespace romflash
