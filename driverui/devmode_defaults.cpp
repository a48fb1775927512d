// Defaults of the printer settings record, the letter-country test and
// the validity and range checks of records that come from outside.
#include <cstdlib>
#include <cstring>
#include <string>

#include "driverui/devmode_rules.h"
#include "driverui/sysinfo.h"

// Answers 0 both when the locale text cannot be read and when it does not start with digits,
// because atoi gives 0 for text that is not a number.
int GetCountryCode() {
    std::string text;
    if (!localeCountryText(&text) || text.empty()) return 0;
    return std::atoi(text.c_str());
}

// Reads the same locale text as GetCountryCode. Traced: "1" and "52" give TRUE, "55" is turned
// away before the 50..59 range test and gives FALSE, and "44" gives FALSE.
BOOL isUSA() {
    std::string text;
    if (!localeCountryText(&text) || text.empty()) return FALSE;
    int c = std::atoi(text.c_str());
    if (c == 55) return FALSE;
    return (c == 1 || c == 2 || (c >= 50 && c <= 59) || (c >= 500 && c <= 599)) ? TRUE : FALSE;
}

// Expects a record that is already cleared, so fields not named here stay 0. Setting
// dmSpecVersion, dmSize, dmDriverExtra, dmPrivateLayout and all three signatures is what later
// lets hasValidPrivatePart accept this record.
BOOL Get_Defaults(DriverDevmode* d) {
    BOOL letter = isUSA();
    DEVMODEW& dm = d->dm;
    dm.dmSpecVersion = 0x401;
    dm.dmDriverVersion = kDriverVersion;
    dm.dmSize = kDevmodePublicSize;
    dm.dmDriverExtra = kDevmodeDriverExtra;
    dm.dmFields = kDefaultFields;
    dm.dmOrientation = 1;
    // Paper size 1 is the standard letter code and 9 is A4.
    dm.dmPaperSize = letter ? 1 : 9;
    dm.dmPaperLength = 0;
    dm.dmPaperWidth = 0;
    dm.dmScale = 0;
    dm.dmCopies = 1;
    dm.dmDefaultSource = 1;
    dm.dmPrintQuality = 600;
    dm.dmColor = 2;
    dm.dmDuplex = 1;
    dm.dmTTOption = 1;
    dm.dmCollate = 1;
    dm.dmMediaType = 1;
    dm.dmDitherType = 1;
    d->dmSignature = kDevmodeSignature;
    d->dmSignature2 = kDevmodeSignature;
    d->dmSignature3 = kDevmodeSignature;
    d->dmPrivateLayout = kDevmodePrivateLayout;
    d->dmInterface266 = 1;
    d->dmReverseOrder = 0;
    d->dmPrintMode = 2;
    d->dmColorMatching = 0;
    d->dmHalftoneMode = 1;
    d->dmBrightness = 0;
    d->dmContrast = 0;
    d->dmInterface275 = 0;
    d->dmDuplexSheet = 1;
    // Both sizes below are in hundredths of an inch (dmCustomUnit 0): 850 x 1100 is 8.5 x 11 in,
    // and 827 x 1170 is 8.27 x 11.70 in, the A4 size. Outside letter countries the display unit is
    // 1, which is millimetres in clampCustomSize's terms.
    d->dmCustomDisplayUnit = letter ? 0 : 1;
    d->dmCustomUnit = 0;
    d->dmCustomWidth = letter ? 850 : 827;
    d->dmCustomHeight = letter ? 1100 : 1170;
    d->dmPageParam = 0;
    d->dmInterface337 = 0;
    d->dmPageContent = PC_UNCLASSIFIED;
    // Returning the test result tells callers which paper was chosen without reading the locale
    // again.
    return letter;
}

bool hasValidPrivatePart(const DEVMODEW* dm) {
    if (!dm) return false;
    // The header is checked first, so the private fields below are read only when dmSize and
    // dmDriverExtra promise they are present.
    if (dm->dmSpecVersion != 0x401 || dm->dmSize != kDevmodePublicSize || dm->dmDriverExtra != kDevmodeDriverExtra)
        return false;
    const auto* d = reinterpret_cast<const DriverDevmode*>(dm);
    return d->dmPrivateLayout == kDevmodePrivateLayout && d->dmSignature == kDevmodeSignature &&
           d->dmSignature2 == kDevmodeSignature && d->dmSignature3 == kDevmodeSignature;
}

namespace {

// Answers true only when *v was moved to a bound; a value already within [lo, hi] is left alone.
template <typename T>
bool clampTo(T* v, T lo, T hi) {
    if (*v < lo) {
        *v = lo;
        return true;
    }
    if (*v > hi) {
        *v = hi;
        return true;
    }
    return false;
}

}  // namespace

// Any unit other than 1 is treated as hundredths of an inch. Example: unit 0 with 900 x 400
// becomes 850 x 500, and unit 1 with 300 x 100 becomes 216 x 127.
void clampCustomSize(BYTE unit, LONG* width, LONG* height) {
    if (unit == 1) {
        clampTo(width, kCustomMinWidthMm, kCustomMaxWidthMm);
        clampTo(height, kCustomMinHeightMm, kCustomMaxHeightMm);
    } else {
        clampTo(width, kCustomMinWidth, kCustomMaxWidth);
        clampTo(height, kCustomMinHeight, kCustomMaxHeight);
    }
}

bool sanitizeDevmode(DriverDevmode* d) {
    bool changed = false;
    // Each field that is out of range is reset to its Get_Defaults value (print mode 2, colour
    // matching 0, halftone 1) rather than clamped.
    if (d->dmPrintMode < 1 || d->dmPrintMode > 5) {
        d->dmPrintMode = 2;
        changed = true;
    }
    if (d->dmColorMatching > 3) {
        d->dmColorMatching = 0;
        changed = true;
    }
    if (d->dmHalftoneMode < 1 || d->dmHalftoneMode > 4) {
        d->dmHalftoneMode = 1;
        changed = true;
    }
    changed |= clampTo<CHAR>(&d->dmBrightness, -50, 50);
    changed |= clampTo<CHAR>(&d->dmContrast, -50, 50);
    // The units are corrected before the size, so the clamp below works in a unit it knows.
    if (d->dmCustomUnit > 1) {
        d->dmCustomUnit = 0;
        changed = true;
    }
    if (d->dmCustomDisplayUnit > 1) {
        d->dmCustomDisplayUnit = 0;
        changed = true;
    }
    // Clamping copies lets the comparison afterwards tell whether either dimension moved.
    LONG w = d->dmCustomWidth, h = d->dmCustomHeight;
    clampCustomSize(d->dmCustomUnit, &w, &h);
    if (w != d->dmCustomWidth || h != d->dmCustomHeight) {
        d->dmCustomWidth = w;
        d->dmCustomHeight = h;
        changed = true;
    }
    // Any spool type outside the listed set falls back to 0.
    switch (d->dmSpoolType) {
        case 0:
        case SPOOLTYPE_RAW:
        case SPOOLTYPE_EMF:
        case SPOOLTYPE_QEMF:
        case SPOOLTYPE_SYSTEM:
        case SPOOLTYPE_PLAYBACK:
            break;
        default:
            d->dmSpoolType = 0;
            changed = true;
    }
    return changed;
}
