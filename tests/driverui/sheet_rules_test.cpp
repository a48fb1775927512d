// The document sheet's rules that do not need the dialogs.
#include <cstring>

#include "driverui/devmode_rules.h"
#include "driverui/docevents.h"
#include "driverui/sheet_rules.h"
#include "platform/base/wstr.h"
#include "tests/driverui/fixture.h"

namespace {

// Uses the plain driver fixture; no printer or dialog is involved.
class SheetRulesTest : public DriverUiTest {};

TEST_F(SheetRulesTest, RestoreDefaultsLeavesTheUnlistedFields) {
    for (bool letter : {true, false}) {
        // Country "1" gives Letter defaults and "49" gives A4 defaults, so both branches of the
        // reset are checked.
        setCountry(letter ? "1" : "49");
        DriverDevmode d;
        // The record is zeroed first, so that any field Get_Defaults leaves unset is zero.
        std::memset(&d, 0, sizeof d);
        Get_Defaults(&d);
        DriverDevmode changed = d;
        changed.dm.dmPaperSize = 5;
        changed.dm.dmCopies = 9;
        changed.dmPrintMode = 5;
        changed.dmCustomWidth = 400;
        changed.dm.dmDuplex = 3;
        changed.dmReverseOrder = 1;
        changed.dm.dmFields = 0x1234;
        changed.dm.dmTTOption = 3;
        changed.dmInterface275 = 7;
        // These last five fields are changed as well; the checks below show that the reset keeps
        // them.
        changed.dmSpoolType = SPOOLTYPE_QEMF;
        changed.dmPageContent = 0x10;
        restoreSheetDefaults(&changed);
        // The listed fields return to the country's defaults: Letter gives paper 1 and 850×1100 in
        // unit 0, while A4 gives paper 9 and 827×1170 in unit 1.
        EXPECT_EQ(changed.dm.dmPaperSize, letter ? 1 : 9);
        EXPECT_EQ(changed.dm.dmCopies, 1);
        EXPECT_EQ(changed.dmPrintMode, 2);
        EXPECT_EQ(changed.dm.dmPrintQuality, 600);
        EXPECT_EQ(changed.dmCustomWidth, letter ? 850 : 827);
        EXPECT_EQ(changed.dmCustomHeight, letter ? 1100 : 1170);
        EXPECT_EQ(changed.dmCustomDisplayUnit, letter ? 0 : 1);
        EXPECT_EQ(changed.dm.dmDuplex, 1);
        EXPECT_EQ(changed.dmReverseOrder, 0);
        // dmFields, dmTTOption, dmInterface275, dmSpoolType and dmPageContent keep their changed
        // values.
        EXPECT_EQ(changed.dm.dmFields, 0x1234u);
        EXPECT_EQ(changed.dm.dmTTOption, 3);
        EXPECT_EQ(changed.dmInterface275, 7);
        EXPECT_EQ(changed.dmSpoolType, SPOOLTYPE_QEMF);
        EXPECT_EQ(changed.dmPageContent, 0x10u);
    }
}

TEST_F(SheetRulesTest, QualitySlider) {
    DriverDevmode d{};
    struct Case {
        int position;
        BYTE mode;
        SHORT dpi;
    } cases[] = {{1, 1, 300}, {2, 2, 600}, {3, 4, 600}, {4, 5, 600}};
    for (const auto& c : cases) {
        applyQualityPosition(&d, c.position);
        EXPECT_EQ(d.dmPrintMode, c.mode);
        EXPECT_EQ(d.dm.dmPrintQuality, c.dpi);
        EXPECT_EQ(qualityPositionOf(&d), c.position);
    }
    // Mode 3 matches no slider position, so its position reads as 0.
    d.dmPrintMode = 3;
    EXPECT_EQ(qualityPositionOf(&d), 0);
}

TEST_F(SheetRulesTest, CustomSizeUnits) {
    LONG v = 0;
    // 76 mm = 299.2 hundredths of an inch, rounded to 299.
    EXPECT_EQ(millimetresToHundredths(76), 299);
    // In millimetres, a value that falls just under the minimum is accepted and raised to it: 299
    // becomes 300.
    EXPECT_TRUE(acceptCustomValue(76, true, 300, 850, &v));
    EXPECT_EQ(v, 300);
    // 77 mm = 303.1 hundredths, kept as 303.
    EXPECT_TRUE(acceptCustomValue(77, true, 300, 850, &v));
    EXPECT_EQ(v, 303);
    // 2 mm is far below the minimum, so it is rejected, and the output is set to the minimum, 300.
    EXPECT_FALSE(acceptCustomValue(2, true, 300, 850, &v));
    EXPECT_EQ(v, 300);
    EXPECT_FALSE(acceptCustomValue(299, false, 300, 850, &v)) << "in inches there is no allowance";
    // 432 mm = 1700.8 hundredths, accepted and held at the maximum, 1700.
    EXPECT_TRUE(acceptCustomValue(432, true, 500, 1700, &v));
    EXPECT_EQ(v, 1701 - 1);
    // A rejected value above the range sets the output to the maximum.
    EXPECT_FALSE(acceptCustomValue(1800, false, 500, 1700, &v));
    EXPECT_EQ(v, 1700);
    // 850 hundredths = 215.9 mm, shown as 216; 1170 = 297.2 mm, shown as 297.
    EXPECT_EQ(hundredthsToMillimetres(850), 216);
    EXPECT_EQ(hundredthsToMillimetres(1170), 297);
}

TEST_F(SheetRulesTest, StartDocFlagsFromTheOutput) {
    struct Case {
        const char16_t* output;
        BYTE noInk;
        bool toFile;
    } cases[] = {{u"FILE:", 1, false},       {u"LPT1:", 0, false}, {u"C:\\x.prn", 1, true},
                 {u"", 0, false},            {nullptr, 0, false},  {u"LPT1", 0, true},
                 {u"\\\\server\\LPT", 0, true}, {u"COM1:", 1, false}};
    for (const auto& c : cases) {
        // Both outputs start at values no case expects, so the call must write each of them, even
        // for null.
        BYTE noInk = 9;
        bool toFile = true;
        startDocFlags(c.output, &noInk, &toFile);
        EXPECT_EQ(noInk, c.noInk) << (c.output ? toUtf8(c.output) : "(null)");
        EXPECT_EQ(toFile, c.toFile) << (c.output ? toUtf8(c.output) : "(null)");
    }
}

}  // namespace
