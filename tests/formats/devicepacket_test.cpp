/*
 * Checks that devicepacket::make builds a 0xA5 head byte, a 16-bit big-endian count, the class
 * byte and then the body, where the count covers the class byte plus the body. For example, a
 * 0x1FF-byte body gives 0x200, with 0x02 at byte 1.
 */
#include "formats/devicepacket.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

TEST(DevicePacket, MadePacketsCarryTheCountOfClassAndBody) {
    EXPECT_EQ(devicepacket::make(devicepacket::kCommand, {0xE0, 0x82, 0x06}),
              (std::vector<uint8_t>{0xA5, 0x00, 0x04, 0x50, 0xE0, 0x82, 0x06}));
    std::vector<uint8_t> body(0x1FF, 0x11);
    const std::vector<uint8_t> long_ = devicepacket::make(devicepacket::kOutside, body.data(), body.size());
    ASSERT_EQ(long_.size(), devicepacket::kHeadSize + body.size());
    EXPECT_EQ(devicepacket::count(long_.data()), 0x200u);
    EXPECT_EQ(long_[1], 0x02);
    EXPECT_EQ(long_[3], devicepacket::kOutside);
    EXPECT_EQ(long_.back(), 0x11);
    // A reply with no body still counts its class byte, so the count is 1.
    EXPECT_EQ(devicepacket::make(devicepacket::kReply, nullptr, 0), (std::vector<uint8_t>{0xA5, 0x00, 0x01, 0x51}));
}

}  // namespace
