/*
 * Checks the byte-order helpers. These are the little- and big-endian getters and putters on raw
 * pointers, the appends onto a vector, and ByteView. ByteView checks each field against its length
 * and yields 0 for any field that does not fully fit.
 */
#include "platform/base/byteorder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

namespace {

// The bytes 0x82 and 0xF4 have their high bits set, so a read that sign-extends or swaps the order
// shows up.
const uint8_t kBytes[] = {0x01, 0x82, 0x03, 0xF4, 0x55};

TEST(ByteOrder, ReadsBothOrdersWithHighBitsSet) {
    EXPECT_EQ(getU16(kBytes), 0x8201u);
    EXPECT_EQ(getU32(kBytes), 0xF4038201u);
    EXPECT_EQ(getI16(kBytes + 1), int16_t(0x0382));
    EXPECT_EQ(getI32(kBytes), int32_t(0xF4038201u));
    EXPECT_EQ(getBE16(kBytes), 0x0182u);
    EXPECT_EQ(getBE32(kBytes + 1), 0x8203F455u);
}

TEST(ByteOrder, WritesWhatItReads) {
    uint8_t b[4] = {};
    putU32(b, 0xF4038201u);
    EXPECT_EQ(getU32(b), 0xF4038201u);
    EXPECT_EQ(b[0], 0x01);
    putBE32(b, 0xF4038201u);
    EXPECT_EQ(getBE32(b), 0xF4038201u);
    EXPECT_EQ(b[0], 0xF4);
    putU16(b, 0xABCD);
    EXPECT_EQ(b[0], 0xCD);
    EXPECT_EQ(b[1], 0xAB);
    putBE16(b + 2, 0xABCD);
    EXPECT_EQ(b[2], 0xAB);
    EXPECT_EQ(getBE16(b + 2), 0xABCDu);
    std::vector<uint8_t> built{0x7E};
    appendU16(built, 0xABCD);
    appendU32(built, 0xF4038201u);
    EXPECT_EQ(built, (std::vector<uint8_t>{0x7E, 0xCD, 0xAB, 0x01, 0x82, 0x03, 0xF4}));
    // u32(3) reads bytes 3 to 6 (01 82 03 F4). u32(4) would need a byte at index 7 of this
    // seven-byte vector, so it reads 0.
    EXPECT_EQ(byteView(built).u32(3), 0xF4038201u);
    EXPECT_EQ(byteView(built).u32(4), 0u);
}

TEST(ByteView, ChecksEveryFieldAgainstItsBytes) {
    const ByteView v{kBytes, sizeof kBytes};
    const size_t huge = std::numeric_limits<size_t>::max();
    struct Case {
        size_t offset, bytes;
        bool inside;
    } cases[] = {
        {0, 5, true},   {1, 4, true},  {5, 0, true},    {2, 4, false},  {5, 1, false},
        {6, 0, false},  {huge, 2, false}, {2, huge, false}, {huge, huge, false},
    };
    // A range is inside only if all of it fits in the 5 bytes. {5,0} is an empty range at the end,
    // while {6,0} starts past it. The huge cases must not wrap offset plus bytes into a small sum.
    for (const Case& c : cases) EXPECT_EQ(v.has(c.offset, c.bytes), c.inside) << c.offset << "+" << c.bytes;
    // Bytes 82 03 F4 55 read little-endian give 0x55F40382.
    EXPECT_EQ(v.u32(1), 0x55F40382u);
    EXPECT_EQ(v.be32(1), 0x8203F455u);
    // A field past the end reads 0, whatever lies behind the bytes.
    EXPECT_EQ(v.u32(2), 0u);
    EXPECT_EQ(v.be16(4), 0u);
    EXPECT_EQ(v.u8(5), 0u);
    // An offset near the top of size_t must read 0, not wrap back to the start.
    EXPECT_EQ(v.i32(huge - 1), 0);
    EXPECT_EQ(ByteView{}.u16(0), 0u);
}

}  // namespace
