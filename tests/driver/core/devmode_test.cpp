/*
 * Pins the stored byte layout of DriverDevmode and the order of the Datatypes table. The layout
 * test sets fields on a DevmodeBuilder devmode and copies the first kDriverDevmodeSize bytes of
 * the struct. It then compares chosen offsets with expected little-endian bytes; any byte not
 * listed goes unchecked. The datatype test walks the table with a range loop, so the trailing
 * empty entry is part of what is compared.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "formats/devmode.h"
#include "tests/support/devmode_builder.h"

namespace {
// One expected byte run, starting at offset within the copied devmode.
struct Golden {
    size_t offset;
    std::vector<BYTE> bytes;
};
}  // namespace

TEST(DriverDevmode, ByteLayoutMatchesTheStoredFormat) {
    DevmodeBuilder b;
    DriverDevmode& dm = b.dm();
    dm.dm.dmOrientation = 2;
    dm.dm.dmPaperSize = 261;
    dm.dm.dmCopies = 3;
    dm.dm.dmDefaultSource = 4;
    dm.dm.dmPrintQuality = -3;
    dm.dm.dmColor = 1;
    dm.dm.dmDuplex = 2;
    dm.dm.dmCollate = 1;
    dm.dm.dmMediaType = 5;
    dm.dmInterface266 = 0xA6;
    dm.dmReverseOrder = 1;
    dm.dmPrintMode = 4;
    dm.dmColorMatching = 0;
    dm.dmHalftoneMode = 3;
    dm.dmBrightness = -5;
    dm.dmContrast = 7;
    dm.dmInterface275 = 0xB3;
    dm.dmInterface276 = 0xB4;
    dm.dmDuplexSheet = 1;
    // Geometry entries are four bytes each from offset 280, so entry 8 lands at 280 + 8 × 4 = 312.
    dm.dmPageGeometry[0] = 0x01020304;
    dm.dmPageGeometry[8] = 1;
    dm.dmBandMemory = 0x00200000;
    dm.dmSpoolType = 4;
    dm.dmCustomDisplayUnit = 2;
    dm.dmCustomUnit = 1;
    dm.dmCustomWidth = 2159;
    dm.dmCustomHeight = -1;
    dm.dmPageParam = 1;
    dm.dmInterface337 = 0xC1;
    dm.dmPageContent = 0x31;

    BYTE bytes[kDriverDevmodeSize];
    std::memcpy(bytes, &dm, sizeof(bytes));
    // Values are little-endian: paper size 261 is 0x0105, stored as 05 01, and custom width 2159
    // is 0x086F, stored as 6F 08. −1 fills four bytes with 0xFF, and brightness −5 takes one byte,
    // 0xFB. Entries not matching an assignment above come from the state DevmodeBuilder starts
    // with.
    const Golden golden[] = {
        {0, {'K', 0, '3', 0, '8', 0, '2', 0, '0', 0, 0, 0}},
        {64, {0x01, 0x04}},        // dmSpecVersion 0x401
        {68, {220, 0, 128, 0}},    // dmSize, dmDriverExtra
        {76, {2, 0, 0x05, 0x01}},  // dmOrientation, dmPaperSize 261
        {86, {3, 0, 4, 0, 0xFD, 0xFF, 1, 0, 2, 0}},  // copies, source, quality -3, colour, duplex
        {100, {1, 0}},             // dmCollate
        {196, {5, 0, 0, 0}},       // dmMediaType
        {220, {'K', 'T', '3', '8'}},
        {224, {'K', '3', '8', '2', '0', 0}},
        {256, {0x38, 0x01}},       // private layout 312
        {260, {'K', 'T', '3', '8'}},
        {266, {0xA6, 1}},
        {270, {4, 0, 3, 0xFB, 7, 0xB3, 0xB4, 1}},
        {280, {0x04, 0x03, 0x02, 0x01}},
        {312, {1, 0, 0, 0}},
        {316, {0x00, 0x00, 0x20, 0x00}},
        {320, {4, 2, 1}},
        {324, {0x6F, 0x08, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}},
        {332, {'K', 'T', '3', '8'}},
        {336, {1, 0xC1}},
        {344, {0x31, 0, 0, 0}},
    };
    // The message names the exact failing offset.
    for (const Golden& g : golden)
        for (size_t i = 0; i < g.bytes.size(); ++i)
            EXPECT_EQ(bytes[g.offset + i], g.bytes[i]) << "offset " << g.offset + i;
}

TEST(DriverDevmode, DatatypesInOrderEndedByAnEmptyEntry) {
    std::vector<std::pair<std::string, int>> got;
    for (const DatatypeEntry& e : Datatypes) got.emplace_back(e.name, e.spoolType);
    std::vector<std::pair<std::string, int>> want = {
        {"RAW", 1}, {"RAW [FF appended]", 1}, {"RAW [FF auto]", 1}, {"NT EMF 1.003", 2}, {"TEXT", 1}, {"QEMF", 4}, {"", 0}};
    EXPECT_EQ(got, want);
}
