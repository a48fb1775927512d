// The device's paper formats, page geometry in device pixels and the band
// memory budget.
#pragma once

#include "formats/devmode.h"
#include "platform/base/wintypes.h"

struct PaperFormat {
    DWORD nameId;      // string id in the resource library
    DWORD paperId;     // dmPaperSize
    DWORD width;       // 1/1200 inch (millimetres with unit flag 1)
    DWORD height;
    DWORD top;
    DWORD bottom;
    DWORD side;
    DWORD unitFlag;
    DWORD extraLeft;
    DWORD envelope;
    DWORD reserved;
};
static_assert(sizeof(PaperFormat) == 44);

constexpr int kPaperCount = 22;
constexpr int kCustomPaperRow = 21;
constexpr int kPaperNameChars = 64;
extern const PaperFormat PaperFormats[kPaperCount];

// Round(a * b / c); -1 when c is 0 or the result does not fit.
LONG MulDiv(LONG a, LONG b, LONG c);

// The first row whose paper id matches; row 0 (Letter) when none does.
int GetPaperIndex(int paperId);
// Fills the nine dmPageGeometry words; answers 1.
int GetPaperFormat(LONG* geometry, int row, const DriverDevmode* dm, int orientation, int resolution);
// Paper ids (16-bit slots), names (64-character slots) and sizes (pairs of
// 32-bit values in tenths of a millimetre) of every row; any array may be
// null. Answers 22.
int PclEnumPaperSizes(const DriverDevmode* dm, WORD* ids, WCHAR* names, LONG* sizes);

// dmBandMemory for a DC being created (atCreation) or reset.
DWORD bandMemoryBudget(const DriverDevmode* dm, bool atCreation);
