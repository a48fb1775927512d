// Page geometry in device pixels per paper, orientation and resolution;
// the paper list with names and sizes; the band memory budget.
#include <cstring>

#include "driverui/devmode_rules.h"
#include "driverui/paper.h"
#include "platform/base/machine.h"
#include "platform/base/wstr.h"
#include "tests/driverui/fixture.h"

namespace {

class GeometryTest : public DriverUiTest {};

// Each case sets the media, custom size and print mode on the defaults, then compares the nine
// words GetPaperFormat fills. Letter at 600 dpi is 8.5 x 600 = 5100 wide by 11 x 600 = 6600 high,
// and landscape swaps the pair. Custom sizes are in hundredths of an inch, so 827 x 1170 at 600
// gives 4962 x 7020. A too-wide custom size and an unknown paper both come out as Letter.
// Resolution 0 in print mode 1 gives the 300-dpi figures, 2550 x 3300.
TEST_F(GeometryTest, TableOfPapers) {
    struct Case {
        const char* what;
        int paperId;
        int orientation;
        int resolution;
        DWORD media;
        BYTE unit;
        LONG customW, customH;
        BYTE printMode;
        LONG expected[9];
    } cases[] = {
        {"Letter portrait 600", 1, 1, 600, 1, 0, 0, 0, 2, {5100, 6600, 4799, 6260, 150, 40, 0, 0, 0}},
        {"Letter landscape 600", 1, 2, 600, 1, 0, 0, 0, 2, {6600, 5100, 6260, 4799, 40, 150, 300, 0, 0}},
        {"A4 portrait 300", 9, 1, 300, 1, 0, 0, 0, 2, {2480, 3507, 2399, 3337, 40, 20, 0, 0, 0}},
        {"#10 envelope landscape", 20, 2, 600, 1, 0, 0, 0, 2, {5700, 2475, 5360, 2395, 40, 40, 40, 0, 1}},
        {"mirrored media landscape", 1, 2, 600, 5, 0, 0, 0, 2, {6600, 5100, 6260, 4799, 40, 150, 40, 0, 0}},
        {"banner portrait", 261, 1, 600, 1, 0, 0, 0, 2, {5100, 6600, 4799, 6600, 150, 0, 0, 0, 0}},
        {"unknown paper is Letter", 999, 1, 600, 1, 0, 0, 0, 2, {5100, 6600, 4799, 6260, 150, 40, 0, 0, 0}},
        {"custom 850 x 1100", 256, 1, 600, 1, 0, 850, 1100, 2, {5100, 6600, 4799, 6260, 150, 40, 0, 0, 0}},
        {"custom 827 x 1170", 256, 1, 600, 1, 0, 827, 1170, 2, {4962, 7020, 4801, 6680, 80, 40, 0, 0, 0}},
        {"custom 210 x 297 mm", 256, 1, 600, 1, 1, 210, 297, 2, {4960, 7015, 4799, 6675, 80, 40, 0, 0, 0}},
        {"custom too wide is clamped", 256, 1, 600, 1, 0, 5000, 1100, 2, {5100, 6600, 4799, 6260, 150, 40, 0, 0, 0}},
        {"resolution 0 in print mode 1", 1, 1, 0, 1, 0, 0, 0, 1, {2550, 3300, 2399, 3130, 75, 20, 0, 0, 0}},
        {"resolution 1200 unshifted", 1, 1, 1200, 1, 0, 0, 0, 2, {10200, 13200, 9598, 12520, 301, 80, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        DriverDevmode d = defaults();
        d.dm.dmMediaType = c.media;
        d.dmCustomUnit = c.unit;
        // A zero width leaves the defaults' custom size in place, which is 850 x 1100 with country
        // 1.
        if (c.customW) {
            d.dmCustomWidth = c.customW;
            d.dmCustomHeight = c.customH;
        }
        d.dmPrintMode = c.printMode;
        LONG g[9];
        // The 0x55 fill makes any word GetPaperFormat leaves unwritten fail the comparison,
        // instead of passing as a zero.
        std::memset(g, 0x55, sizeof g);
        EXPECT_EQ(GetPaperFormat(g, GetPaperIndex(c.paperId), &d, c.orientation, c.resolution), 1);
        for (int i = 0; i < 9; ++i) EXPECT_EQ(g[i], c.expected[i]) << "word " << i;
    }
}

// Sizes come in pairs in tenths of a millimetre: Letter is 2159 x 2794 at index 0 and A4 is 2100 x
// 2970 at index 3. Each name has a 64-character slot, and the '?' fill shows a slot left
// unwritten. Null arrays are skipped, so a call can ask for the names or the sizes alone.
TEST_F(GeometryTest, PaperListIdsSizesAndNames) {
    DriverDevmode d = defaults();
    WORD ids[22];
    LONG sizes[44];
    std::vector<WCHAR> names(22 * 64, u'?');
    EXPECT_EQ(PclEnumPaperSizes(&d, ids, names.data(), sizes), 22);
    EXPECT_EQ(ids[0], 1);
    EXPECT_EQ(ids[3], 9);
    EXPECT_EQ(ids[21], 256);
    EXPECT_EQ(sizes[0], 2159);
    EXPECT_EQ(sizes[1], 2794);
    EXPECT_EQ(sizes[6], 2100);
    EXPECT_EQ(sizes[7], 2970);
    EXPECT_EQ(toUtf8(&names[0]), "Letter 8.5 x 11 in");
    EXPECT_EQ(toUtf8(&names[21 * 64]), "Custom 850 x 1100 in./100");
    d.dmCustomUnit = 1;
    d.dmCustomWidth = 210;
    d.dmCustomHeight = 297;
    EXPECT_EQ(PclEnumPaperSizes(&d, nullptr, names.data(), nullptr), 22);
    EXPECT_EQ(toUtf8(&names[21 * 64]), "Custom 210 x 297 mm");
    // A custom size given in millimetres is reported in tenths of a millimetre.
    EXPECT_EQ(PclEnumPaperSizes(&d, nullptr, nullptr, sizes), 22);
    EXPECT_EQ(sizes[42], 2100);
    EXPECT_EQ(sizes[43], 2970);
}

// With 64,000,000 bytes of physical memory, the budget is half at the default 600 dpi. At 300 dpi
// it is a quarter when the second argument is true and half when it is false. With Platform NT4
// the whole amount is returned.
TEST_F(GeometryTest, BandMemoryBudget) {
    machine::setSetting("AvailablePhysicalMemory", "64000000");
    DriverDevmode d = defaults();
    EXPECT_EQ(bandMemoryBudget(&d, true), 32000000u);
    d.dm.dmPrintQuality = 300;
    EXPECT_EQ(bandMemoryBudget(&d, true), 16000000u);
    EXPECT_EQ(bandMemoryBudget(&d, false), 32000000u);
    machine::setSetting("Platform", "NT4");
    EXPECT_EQ(bandMemoryBudget(&d, true), 64000000u);
}

// MulDiv rounds halves away from zero, so 5/2 gives 3 and -5/2 gives -3. It returns -1 for a zero
// divisor, or for a result that overflows 32 bits as 0x7FFFFFFF x 4 does.
TEST_F(GeometryTest, MulDivRounds) {
    EXPECT_EQ(MulDiv(10200, 254, 1200), 2159);
    EXPECT_EQ(MulDiv(-5, 1, 2), -3);
    EXPECT_EQ(MulDiv(5, 1, 2), 3);
    EXPECT_EQ(MulDiv(1, 1, 0), -1);
    EXPECT_EQ(MulDiv(0x7FFFFFFF, 4, 1), -1);
}

}  // namespace
