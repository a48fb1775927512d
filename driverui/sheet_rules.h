// The rules behind the document sheet's controls that do not depend on
// the dialogs: restoring the defaults, the quality slider, the media list
// and the custom-size units.
#pragma once

#include "formats/devmode.h"
#include "platform/base/wintypes.h"

// Restore defaults of the third page (into the working record): unlike the
// full defaults it leaves dmFields, dmScale, dmTTOption, dmDitherType, the
// bytes at 275, 276 and 337, dmPageContent and dmSpoolType alone.
void restoreSheetDefaults(DriverDevmode* dm);

// Quality slider positions 1..4: print mode and dots per inch; the position
// of a record (0 for print mode 3, which has no position).
void applyQualityPosition(DriverDevmode* dm, int position);
int qualityPositionOf(const DriverDevmode* dm);

// Media list position p selects dmMediaType p + 1; the names' string ids.
constexpr UINT kMediaNameIds[6] = {2, 1, 4, 3, 13, 14};

// Custom size in hundredths of an inch (width 300..850, height 500..1700),
// shown in millimetres rounded from value x 0.254, typed millimetres
// rounded from value x 3.937007874015748.
LONG hundredthsToMillimetres(LONG hundredths);
LONG millimetresToHundredths(LONG millimetres);
// The value the OK button takes from a typed number in the shown unit;
// false when it is outside [low, high] (in hundredths) after the
// millimetre allowance (a converted low-1 counts as low, high+1 as high).
bool acceptCustomValue(LONG typed, bool millimetres, LONG low, LONG high, LONG* hundredths);
