/*
 * Tests how initDvDataRec fills a device state's DvDataRec, plus AbortJob and retrieveDotCounts.
 * The record covers the plane configuration from two cartridge ids, print mode codes, margins, and
 * the paper and page codes. Each case builds a devmode, enables a device state through the fixture
 * and often edits the live PDEV. It then calls initDvDataRec, so the record reflects those edits.
 * Some expectations show the call also writes back into the PDEV, as with numPlanes and
 * colorMatching.
 */
#include "driver/core/dvdata.h"
#include "tests/driver/core/driver_fixture.h"
#include "tests/driver/core/fake_seams.h"

class DvDataTest : public DriverTest {
protected:
    // Every enabled state is recorded so TearDown can disable it.
    PDEV* make(DevmodeBuilder& b, const WCHAR* name = u"K3820") {
        PDEV* pdev = enable(b, name);
        made.push_back(pdev);
        return pdev;
    }
    // States are disabled before the base TearDown runs its live-count checks; otherwise they
    // would be reported as left over.
    void TearDown() override {
        for (PDEV* p : made) DrvDisablePDEV(p);
        DriverTest::TearDown();
    }
    std::vector<PDEV*> made;
};

TEST_F(DvDataTest, ConfigurationTable) {
    const char ids[] = {'x', '0', 'p', 'P'};  // none, black, photo, colour
    // Rows are the left cartridge and columns the right, both in the order of ids. For example,
    // left '0' with right 'P' gives 4, and left 'P' with right 'p' gives 6.
    const BYTE want[4][4] = {{0, 1, 0, 3}, {1, 1, 1, 4}, {0, 1, 0, 6}, {3, 4, 6, 3}};
    DvDataRec rec{};
    for (int l = 0; l < 4; ++l)
        for (int r = 0; r < 4; ++r) {
            rec.leftCartridge = static_cast<BYTE>(ids[l]);
            rec.rightCartridge = static_cast<BYTE>(ids[r]);
            EXPECT_EQ(getNumPlanes(&rec), want[l][r]) << ids[l] << ids[r];
        }
    // Ids outside the four listed also give 4.
    rec.leftCartridge = '@';
    rec.rightCartridge = '`';
    EXPECT_EQ(getNumPlanes(&rec), 4);
}

TEST_F(DvDataTest, ConfigurationAdjustments) {
    struct Case {
        char left, right;
        BYTE halftone, colorMatching;
        BYTE wantConfig, wantMatching;
    } cases[] = {
        {'0', 'p', 1, 1, 1, 3},  // black only forces grey matching
        {'P', '0', 1, 3, 1, 3},  // black and colour with grey matching prints black only
        {'P', '0', 1, 2, 4, 2},
        {'P', 'x', 2, 1, 1, 1},  // one-bit band: colour becomes black
        {'p', 'P', 2, 1, 6, 1},  // except the photo configuration
        {'x', 'x', 2, 1, 1, 1},  // no cartridge at all also becomes black
        {'x', 'x', 1, 1, 0, 1},
    };
    // The plain table would give 1 for '0','p', 4 for 'P','0', 3 for 'P','x', 6 for 'p','P' and 0
    // for 'x','x'. The cases show which of these the halftone and matching settings change.
    for (const Case& c : cases) {
        DevmodeBuilder b;
        b.halftone(c.halftone);
        b.dm().dmColorMatching = c.colorMatching;
        PDEV* pdev = make(b);
        // The ids are placed on the live state after enabling, so the initDvDataRec call below is
        // what reads them.
        pdev->cartridgeIds[0] = static_cast<BYTE>(c.left);
        pdev->cartridgeIds[1] = static_cast<BYTE>(c.right);
        initDvDataRec(pdev);
        EXPECT_EQ(pdev->dvData->numPlanes, c.wantConfig) << c.left << c.right;
        EXPECT_EQ(pdev->numPlanes, c.wantConfig);
        EXPECT_EQ(pdev->colorMatching, c.wantMatching) << c.left << c.right;
    }
}

TEST_F(DvDataTest, PrintModeCodesAndHighQuality) {
    struct Case {
        SHORT quality;
        BYTE printMode;
        const WCHAR* name;
        BYTE wantCode;
        int wantHigh;
    } cases[] = {
        {300, 1, u"K3820", 0, 0}, {300, 1, u"Torvane 9743", 1, 0}, {600, 2, u"K3820", 2, 0},
        {600, 3, u"K3820", 2, 0}, {600, 4, u"K3820", 4, 1},        {600, 4, u"X9743Y", 3, 0},
        {600, 5, u"K3820", 5, 1},
    };
    // Modes 2 and 3 share code 2. The device name alone changes the result: at 300 dpi mode 1 the
    // default name gives 0 and the other gives 1, and at mode 4 only the default name counts as
    // high quality.
    for (const Case& c : cases) {
        DevmodeBuilder b;
        b.quality(c.quality, c.printMode).geometry(c.quality);
        PDEV* pdev = make(b, c.name);
        initDvDataRec(pdev);
        EXPECT_EQ(pdev->dvData->printModeCode, c.wantCode) << int(c.printMode);
        EXPECT_EQ(isReallyHighQuality(pdev), c.wantHigh) << int(c.printMode);
    }
}

TEST_F(DvDataTest, RecordFieldsFromTheDeviceState) {
    DevmodeBuilder b;
    b.dm().dm.dmMediaType = 4;
    b.dm().dm.dmDefaultSource = 4;
    b.dm().dmPageContent = 0x19;
    PDEV* pdev = make(b);
    const BYTE align[6] = {1, 2, 3, 4, 5, 6};
    std::memcpy(pdev->alignment, align, 6);
    pdev->cartridgeIds[0] = 'P';
    pdev->cartridgeIds[1] = '0';
    // The flag is set beforehand to show that initDvDataRec clears it.
    pdev->dvData->abortFlag = 1;
    initDvDataRec(pdev);
    const DvDataRec* r = pdev->dvData;
    // The formatter writes to this device state's printer output.
    EXPECT_NE(r->output.write, nullptr);
    EXPECT_EQ(r->output.context, pdev);
    // The six alignment bytes map in order onto alignA to alignF.
    EXPECT_EQ(r->alignA, 1);
    EXPECT_EQ(r->alignB, 2);
    EXPECT_EQ(r->alignC, 3);
    EXPECT_EQ(r->alignD, 4);
    EXPECT_EQ(r->alignE, 5);
    EXPECT_EQ(r->alignF, 6);
    EXPECT_EQ(r->leftCartridge, 'P');
    EXPECT_EQ(r->rightCartridge, '0');
    // Media type 4 maps to code 3, source 4 to paper code 255 with no sheet feeder, and content
    // 0x19 to page class 2.
    EXPECT_EQ(r->mediaCode, 3);
    EXPECT_EQ(r->paperCode, 255);
    EXPECT_EQ(r->sheetFeeder, 0);
    EXPECT_EQ(r->topMargin, 100);  // top offset at 600 dpi
    EXPECT_EQ(r->leftMargin, 150);
    EXPECT_EQ(r->pageClass, 2);
    EXPECT_EQ(r->compressSwaths, 1);
    EXPECT_EQ(r->bitsPerPixel, 2);  // pm2 with black and colour
    EXPECT_EQ(r->abortFlag, 0);
    EXPECT_EQ(r->widthLimit, 2400);
    EXPECT_EQ(r->envelopeOption, 0);
}

TEST_F(DvDataTest, MarginsPaperCodesAndPageClasses) {
    {  // 300 dpi doubles the top margin; banner paper turns 0 into 40
        DevmodeBuilder b;
        b.quality(300, 1).geometry(300);
        b.dm().dm.dmPaperSize = 261;
        b.dm().dmPageGeometry[PG_TOP_OFFSET] = 0;
        PDEV* pdev = make(b);
        initDvDataRec(pdev);
        // With paper size 261, a top offset of 0 becomes 40, and the paper code is 254.
        EXPECT_EQ(pdev->dvData->topMargin, 40);
        EXPECT_EQ(pdev->dvData->paperCode, 254);
        // The second call reads the live pageGeometry rather than the devmode: 50 doubled at 300
        // dpi is 100.
        pdev->pageGeometry[PG_TOP_OFFSET] = 50;
        initDvDataRec(pdev);
        EXPECT_EQ(pdev->dvData->topMargin, 100);
    }
    {  // landscape swaps the offsets; sheet feeder adds the extra; pm4 doubles, pm5 quadruples
        DevmodeBuilder b;
        b.landscape().quality(600, 4);
        b.dm().dmPageGeometry[PG_EXTRA_LEFT] = 10;
        PDEV* pdev = make(b);
        initDvDataRec(pdev);
        // The default portrait margins were 100 top and 150 left. Landscape puts 150 on top and
        // 100 plus the extra 10 on the left, doubled in mode 4 to 220.
        EXPECT_EQ(pdev->dvData->topMargin, 150);
        EXPECT_EQ(pdev->dvData->leftMargin, (100 + 10) * 2);
        pdev->printMode = 5;
        initDvDataRec(pdev);
        // Mode 5 multiplies by four instead: 110 × 4 = 440.
        EXPECT_EQ(pdev->dvData->leftMargin, (100 + 10) * 4);
    }
    {  // envelope on a monochrome record
        DevmodeBuilder b;
        b.dm().dmPageGeometry[PG_ENVELOPE] = 1;
        b.dm().dm.dmColor = DMCOLOR_MONOCHROME;
        PDEV* pdev = make(b);
        initDvDataRec(pdev);
        EXPECT_EQ(pdev->dvData->paperCode, 253);
        EXPECT_EQ(pdev->dvData->envelopeOption, 1);
    }
    // Pairs of page content and expected class, including zero and an all-ones low word.
    const std::pair<DWORD, BYTE> classes[] = {{0xFFFF, 1}, {0x10, 0}, {0x13, 1}, {0x19, 2}, {0x04, 2}, {0, 1}};
    for (auto [content, want] : classes) {
        DevmodeBuilder b;
        b.dm().dmPageContent = content;
        PDEV* pdev = make(b);
        initDvDataRec(pdev);
        EXPECT_EQ(pdev->dvData->pageClass, want) << content;
    }
}

TEST_F(DvDataTest, AbortJobAndDotCounts) {
    DevmodeBuilder b;
    PDEV* pdev = make(b);
    AbortJob(pdev);
    EXPECT_EQ(pdev->dvData->abortFlag, 1);
    // A null device state is accepted without touching any record.
    AbortJob(nullptr);
    // The fake's counters are reset so the count below covers only these calls.
    fakes::reset();
    fakes::inkUsage[2] = 9;
    DWORD counts[6] = {};
    retrieveDotCounts(pdev, counts);
    EXPECT_EQ(counts[2], 9u);
    // With no buffer the fake is not called, so the count stays at the single call above.
    retrieveDotCounts(pdev, nullptr);
    EXPECT_EQ(fakes::count("FCGetInkUsage"), 1u);
}
