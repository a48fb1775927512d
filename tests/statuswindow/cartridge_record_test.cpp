// The cartridge record as the printer reports it (built by the simulated
// printer's own encoder), the gauge levels and the combinations.
#include <gtest/gtest.h>

#include <cstring>

#include "sim/cartridges.h"
#include "statuswindow/cartridge_record.h"

using namespace sw;

namespace {

std::vector<BYTE> buffer(const std::vector<uint8_t>& record) {
    std::vector<BYTE> b(kCartridgeBufferSize, 0);
    b[0] = 0xE0;
    b[1] = 0x82;
    b[2] = 0xD0;
    std::memcpy(b.data() + kRecordOffset, record.data(), std::min(record.size(), b.size() - kRecordOffset));
    return b;
}

}  // namespace

TEST(CartridgeRecord, PrinterRecordIsReadWhole) {
    sim::CartridgeBay bay;
    bay.stored = {0x50, 0x30};
    bay.detected = {0x60, 0x70};
    bay.alignment = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    bay.inkUsed = {0x01020304, 5, 6, 7, 8, 9, 0xFFFFFFFF};
    auto b = buffer(sim::cartridgeRecord(bay, "MFG:Torvane;MDL:K3820;DES:Torvane K3820;"));
    CartridgeState s{};
    std::string id;
    ASSERT_EQ(ParseCartridgeInfo(b.data(), true, &s, &id), 1);
    EXPECT_EQ(id, "MFG:Torvane;MDL:K3820;DES:Torvane K3820;");
    // Both stalls report a change: the detected cartridges become the stored ones.
    EXPECT_EQ(s.leftStored, 0x60u);
    EXPECT_EQ(s.rightStored, 0x70u);
    EXPECT_EQ(s.leftChanged, 1u);
    EXPECT_EQ(s.align[0], 1u);
    EXPECT_EQ(s.align[5], 6u);
    EXPECT_EQ(s.photoAlign[3], 10u);
    EXPECT_EQ(s.ink[0], 0x01020304u);
    EXPECT_EQ(s.ink[6], 0xFFFFFFFFu);
}

TEST(CartridgeRecord, AnotherPrintersRecordIsRejectedOnlyWithTwoWayCommunication) {
    auto b = buffer(sim::cartridgeRecord(sim::CartridgeBay{}, "MFG:Other;MDL:X1;"));
    CartridgeState s{};
    std::string id;
    EXPECT_EQ(ParseCartridgeInfo(b.data(), true, &s, &id), 0);
    EXPECT_EQ(ParseCartridgeInfo(b.data(), false, &s, &id), 1);
}

TEST(CartridgeRecord, OnlyTheFirstValueByteOfACartridgeEntryIsRead) {
    // A type-1 entry with length 2: the walk goes on one byte after its first value byte.
    std::vector<uint8_t> r{0x00, 0x02, 1, 0, 2, 0x50, 1, 1, 1, 0x60};
    auto b = buffer(r);
    CartridgeState s{};
    std::string id;
    ParseCartridgeInfo(b.data(), false, &s, &id);
    EXPECT_EQ(s.leftStored, 0x50u);
    // The second entry starts at the second value byte (0x01): type 1, id 1, length 1, value 0x60.
    EXPECT_EQ(s.leftDetected, 0x60u);
}

TEST(CartridgeRecord, ACountBeyondTheBufferIsRejectedWithoutReadingPastIt) {
    std::vector<uint8_t> r{0xFF, 0xFF};
    for (int i = 0; i < 700; ++i) r.insert(r.end(), {4, 0, 4, 0, 0, 0, 1});  // runs to the buffer's end
    auto b = buffer(r);
    CartridgeState s{};
    std::string id;
    EXPECT_EQ(ParseCartridgeInfo(b.data(), false, &s, &id), 0);
    // Skipped entries of the largest length walk past the end as well.
    std::vector<uint8_t> skip{0x00, 0x09};
    auto b2 = buffer(skip);
    for (size_t at = 5; at + 3 <= kCartridgeBufferSize; at += 258) {
        b2[at] = 9;
        b2[at + 2] = 255;
    }
    EXPECT_EQ(ParseCartridgeInfo(b2.data(), false, &s, &id), 0);
    // A device ID whose text runs to the buffer's end is cut there.
    std::vector<uint8_t> tail{0x00, 0x08};
    for (int i = 0; i < 7; ++i) {
        tail.insert(tail.end(), {7, 0, 255});
        tail.insert(tail.end(), 255, 0xEE);
    }
    tail.insert(tail.end(), {5, 0, 255});
    auto b3 = buffer(tail);
    std::fill(b3.begin() + 1814, b3.end(), 'x');
    ASSERT_EQ(ParseCartridgeInfo(b3.data(), false, &s, &id), 1);
    EXPECT_EQ(id, std::string(kCartridgeBufferSize - 1814, 'x'));
}

TEST(CartridgeLevels, ByShareOfTheCapacityUsed) {
    struct Case {
        int type;
        int inkIndex;
        uint64_t thousandths;
        int level;
    } cases[] = {
        {CART_COLOR, 1, 0, 8},     {CART_COLOR, 1, 116, 8},   {CART_COLOR, 2, 117, 7},   {CART_COLOR, 3, 500, 4},
        {CART_COLOR, 1, 940, 0},   {CART_BLACK, 0, 935, 1},   {CART_PHOTO, 5, 300, 6},   {CART_BLACK_HY, 0, 818, 2},
        {CART_COLOR_HY, 3, 819, 1}, {CART_NONE, 0, 0, 0},
    };
    for (const Case& c : cases) {
        CartridgeState s{};
        uint64_t unit = kCartridgeTypes[c.type].capacity / 1000;
        s.ink[c.inkIndex] = uint32_t(c.thousandths * unit);
        EXPECT_EQ(GetLevelFromID(c.type, s), c.level) << c.type << " " << c.thousandths;
    }
}

TEST(CartridgeCombinations, ValidPairsOnly) {
    EXPECT_TRUE(validCombination(CART_COLOR, CART_BLACK));
    EXPECT_TRUE(validCombination(CART_NONE, CART_BLACK_HY));
    EXPECT_TRUE(validCombination(CART_COLOR_HY, CART_PHOTO));
    EXPECT_FALSE(validCombination(CART_COLOR, CART_COLOR));
    EXPECT_FALSE(validCombination(CART_NONE, CART_NONE));
    EXPECT_FALSE(validCombination(CART_NONE, CART_PHOTO));
    EXPECT_TRUE(isLeftCode(0));
    EXPECT_FALSE(isRightCode(0));
    EXPECT_FALSE(isLeftCode(0x30));
}
