// The paper table and the page geometry computed from it.
#include "driverui/paper.h"

#include <cstdio>
#include <cstring>

#include "driverui/devmode_rules.h"
#include "driverui/resources.h"
#include "driverui/sysinfo.h"
#include "platform/base/wstr.h"

// Fields in order: name id, paper id, width, height, top, bottom, side, unit flag, extra left,
// envelope, reserved. Sizes are in 1/1200 inch, so row 0's 10200 x 13200 is 8.5 x 11 in. The width
// and height of the last row are not used, because the custom size comes from the devmode.
const PaperFormat PaperFormats[kPaperCount] = {
    {16, 1, 10200, 13200, 80, 600, 301, 0, 0, 0, 0},
    {15, 5, 10200, 16800, 80, 600, 301, 0, 0, 0, 0},
    {17, 13, 8598, 12142, 80, 600, 160, 0, 0, 0, 0},
    {18, 9, 9921, 14031, 80, 600, 161, 0, 0, 0, 0},
    {22, 7, 8700, 12600, 80, 600, 160, 0, 0, 0, 0},
    {23, 11, 6992, 9922, 80, 600, 160, 0, 0, 0, 0},
    {26, 257, 4724, 6992, 80, 600, 160, 0, 0, 0, 0},
    {30, 285, 4961, 6992, 80, 600, 160, 0, 0, 0, 0},
    {25, 259, 4800, 7200, 80, 600, 160, 0, 0, 0, 0},
    {24, 260, 3600, 6000, 80, 600, 160, 0, 0, 0, 0},
    {27, 261, 10200, 13200, 0, 0, 301, 0, 0, 0, 0},
    {28, 262, 9921, 14031, 0, 0, 161, 0, 0, 0, 0},
    {31, 287, 4650, 9000, 80, 600, 80, 0, 0, 1, 0},
    {32, 19, 4650, 10650, 80, 600, 80, 0, 0, 1, 0},
    {33, 20, 4950, 11400, 80, 600, 80, 0, 0, 1, 0},
    {34, 27, 5197, 10394, 80, 600, 80, 0, 0, 1, 0},
    {35, 28, 7654, 10819, 80, 600, 80, 0, 0, 1, 0},
    {36, 31, 5386, 7654, 80, 600, 80, 0, 0, 1, 0},
    {37, 34, 8315, 11811, 80, 600, 80, 0, 0, 1, 0},
    {38, 263, 5250, 6750, 80, 600, 80, 0, 0, 1, 0},
    {39, 264, 4350, 7800, 80, 600, 80, 0, 0, 1, 0},
    {42, 256, 850, 1100, 80, 600, 301, 0, 0, 0, 0},
};

// Rounds half away from zero by adding d/2 to the magnitude. For example, MulDiv(10200, 254, 1200)
// is 2159, and a negative c first flips the signs of both parts.
LONG MulDiv(LONG a, LONG b, LONG c) {
    if (c == 0) return -1;
    long long n = (long long)a * b, d = c;
    if (d < 0) {
        n = -n;
        d = -d;
    }
    long long r = n >= 0 ? (n + d / 2) / d : -((-n + d / 2) / d);
    // Results outside the 32-bit signed range give -1, the same as a zero divisor.
    if (r > 0x7FFFFFFFll || r < -0x7FFFFFFFll - 1) return -1;
    return LONG(r);
}

int GetPaperIndex(int paperId) {
    for (int i = 0; i < kPaperCount; ++i)
        if (int(PaperFormats[i].paperId) == paperId) return i;
    return 0;
}

int GetPaperFormat(LONG* g, int row, const DriverDevmode* dm, int orientation, int resolution) {
    if (row < 0 || row >= kPaperCount) row = 0;
    const PaperFormat& p = PaperFormats[row];
    g[PG_ENVELOPE] = LONG(p.envelope);
    LONG w, h, extra;
    LONG unit;
    if (row == kCustomPaperRow) {
        // The custom size is outside input: keep it within what the device prints.
        unit = dm->dmCustomUnit == 1 ? 1 : 0;
        w = dm->dmCustomWidth;
        h = dm->dmCustomHeight;
        clampCustomSize(BYTE(unit), &w, &h);
        if (unit == 0) {
            // Hundredths of an inch times 12 gives 1/1200 inch; for example, 850 becomes 10200.
            w *= 12;
            h *= 12;
        }
        extra = 0;
    } else {
        w = LONG(p.width);
        h = LONG(p.height);
        unit = LONG(p.unitFlag);
        extra = LONG(p.extraLeft);
    }
    const LONG t = LONG(p.top), b = LONG(p.bottom);
    // Millimetres to 1/1200 inch; for example, MulDiv(210, 12000, 254) gives 9921, the A4 width in
    // the table.
    if (unit == 1) {
        w = MulDiv(w, 12000, 254);
        h = MulDiv(h, 12000, 254);
    }
    LONG s = LONG(p.side);
    // A custom page narrower than 8.5 in gets the smaller side margin.
    if (row == kCustomPaperRow) s = w < 10200 ? 161 : 301;

    // In landscape the margins turn with the page: the top margin becomes the left offset and the
    // side margin becomes the top offset. Width and height are then swapped so the physical size
    // describes the turned page.
    if (orientation == 2) {
        g[PG_PRINTABLE_HEIGHT] = w - 2 * s;
        g[PG_TOP_OFFSET] = s;
        g[PG_PRINTABLE_WIDTH] = h - t - b;
        g[PG_LEFT_OFFSET] = t;
        // Mirrored media and envelopes keep the top margin as the landscape bottom; other pages
        // use the bottom margin.
        g[PG_LANDSCAPE_BOTTOM] = (dm->dm.dmMediaType == kMediaMirrored || p.envelope) ? t : b;
        LONG tmp = w;
        w = h;
        h = tmp;
    } else {
        g[PG_LEFT_OFFSET] = s;
        g[PG_PRINTABLE_WIDTH] = w - 2 * s;
        g[PG_TOP_OFFSET] = t;
        g[PG_PRINTABLE_HEIGHT] = h - t - b;
        // Only landscape pages have a separate bottom margin.
        g[PG_LANDSCAPE_BOTTOM] = 0;
    }
    g[PG_EXTRA_LEFT] = extra;
    g[PG_PHYSICAL_WIDTH] = w;
    g[PG_PHYSICAL_HEIGHT] = h;
    if (resolution == 0) resolution = dm->dmPrintMode == 1 ? 300 : 600;
    // The values are in 1/1200 inch, so 600 dpi halves them (10200 becomes 5100) and 300 dpi
    // quarters them; any other resolution, such as 1200, leaves them unchanged.
    int shift = resolution == 600 ? 1 : resolution == 300 ? 2 : 0;
    // Entries indexed below PG_ENVELOPE are scaled; the envelope flag is left as it is.
    for (int i = 0; i < PG_ENVELOPE; ++i) g[i] >>= shift;
    return 1;
}

int PclEnumPaperSizes(const DriverDevmode* dm, WORD* ids, WCHAR* names, LONG* sizes) {
    for (int i = 0; i < kPaperCount; ++i) {
        const PaperFormat& p = PaperFormats[i];
        if (ids) ids[i] = WORD(p.paperId);
        if (names) {
            WCHAR* slot = names + i * kPaperNameChars;
            int n = LoadResourceString(p.nameId, slot, kPaperNameChars);
            if (n < 0) n = 0;
            slot[n] = 0;
            // The custom row's name gets its current size added, cut so the name keeps a
            // terminator within its 64-character slot.
            if (i == kCustomPaperRow) {
                char suffix[64];
                std::snprintf(suffix, sizeof suffix, dm->dmCustomUnit == 1 ? " %d x %d mm" : " %d x %d in./100",
                              int(dm->dmCustomWidth), int(dm->dmCustomHeight));
                std::u16string w = toWide(suffix);
                for (size_t k = 0; k < w.size() && n < kPaperNameChars - 1; ++k) slot[n++] = w[k];
                slot[n] = 0;
            }
        }
        if (sizes) {
            LONG g[PG_COUNT] = {};
            // Portrait at 1200 dpi leaves the geometry in 1/1200 inch, so the conversion gives
            // tenths of a millimetre; for example, Letter is 2159 x 2794.
            GetPaperFormat(g, i, dm, 1, 1200);
            sizes[2 * i] = MulDiv(g[PG_PHYSICAL_WIDTH], 254, 1200);
            sizes[2 * i + 1] = MulDiv(g[PG_PHYSICAL_HEIGHT], 254, 1200);
        }
    }
    return kPaperCount;
}

// On system versions above 4 the budget is half of the available memory, or a quarter when a DC is
// created with print quality 300; otherwise it is all of it.
DWORD bandMemoryBudget(const DriverDevmode* dm, bool atCreation) {
    DWORD avail = availablePhysicalMemory();
    if (systemMajorVersion() > 4) {
        if (atCreation && dm->dm.dmPrintQuality == 300) return avail / 4;
        return avail / 2;
    }
    return avail;
}
