/*
 * Holds the document sheet's rules that need no dialog: resetting a DriverDevmode to the third
 * page's defaults, mapping the four quality slider positions to print modes and dots per inch, and
 * converting custom sizes between hundredths of an inch and millimetres with range checks.
 */
#include "driverui/sheet_rules.h"

#include <cmath>

#include "driverui/devmode_rules.h"

void restoreSheetDefaults(DriverDevmode* d) {
    const BOOL letter = isUSA();
    DEVMODEW& dm = d->dm;
    dm.dmPaperLength = 0;
    dm.dmPaperWidth = 0;
    dm.dmColor = 2;
    dm.dmDefaultSource = 1;
    dm.dmMediaType = 1;
    dm.dmOrientation = 1;
    d->dmColorMatching = 0;
    d->dmBrightness = 0;
    d->dmContrast = 0;
    dm.dmCopies = 1;
    dm.dmPrintQuality = 600;
    // isUSA picks the letter set, paper 1 with a custom size of 850 x 1100 hundredths; otherwise
    // paper 9 with 827 x 1170.
    dm.dmPaperSize = letter ? 1 : 9;
    dm.dmCollate = 1;
    d->dmInterface266 = 1;
    d->dmPrintMode = 2;
    d->dmHalftoneMode = 1;
    d->dmCustomDisplayUnit = letter ? 0 : 1;
    d->dmCustomUnit = 0;
    d->dmCustomWidth = letter ? 850 : 827;
    d->dmCustomHeight = letter ? 1100 : 1170;
    d->dmPageParam = 0;
    d->dmReverseOrder = 0;
    dm.dmDuplex = 1;
    d->dmDuplexSheet = 1;
}

void applyQualityPosition(DriverDevmode* dm, int position) {
    static const BYTE modes[4] = {1, 2, 4, 5};
    if (position < 1 || position > 4) return;
    dm->dmPrintMode = modes[position - 1];
    // Only position 1 drops to 300 dpi; e.g. position 3 gives print mode 4 at 600. Positions
    // outside 1..4 change nothing.
    dm->dm.dmPrintQuality = position == 1 ? 300 : 600;
}

int qualityPositionOf(const DriverDevmode* dm) {
    switch (dm->dmPrintMode) {
        case 1:
            return 1;
        case 2:
            return 2;
        case 4:
            return 3;
        case 5:
            return 4;
        default:
            return 0;
    }
}

// E.g. 850 hundredths gives 215.9, rounded to 216 mm.
LONG hundredthsToMillimetres(LONG hundredths) { return LONG(std::lround(hundredths * 0.254)); }

LONG millimetresToHundredths(LONG millimetres) { return LONG(std::lround(millimetres * 3.937007874015748)); }

bool acceptCustomValue(LONG typed, bool millimetres, LONG low, LONG high, LONG* hundredths) {
    LONG v = millimetres ? millimetresToHundredths(typed) : typed;
    if (millimetres) {
        // Rounding can push a border value one past the range: with width 300..850, 76 mm gives
        // 299.2, rounded to 299 and taken as 300; with height 500..1700, 432 mm gives 1700.8,
        // rounded to 1701 and taken as 1700.
        if (v == low - 1) v = low;
        if (v == high + 1) v = high;
    }
    if (v < low || v > high) {
        *hundredths = v < low ? low : high;
        return false;
    }
    *hundredths = v;
    return true;
}
