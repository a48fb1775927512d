// The command set: parameter checks, the resolution the device scans at,
// scan sizes, the gamma table and the capability records.
#pragma once

#include <vector>

#include "platform/base/wintypes.h"
#include "scanio/records.h"
#include "scanio/state.h"

namespace scanio {

// Samples across an extent of E 1/1200 inch at a resolution of at most 300
// (the optical positions left after the device drops those at 300k div (300 - R)).
DWORD scanCount(DWORD extent, DWORD resolution);
// The four words of command 5 for a type, bits, alignment, resolutions and area.
ScanSize scanSize(BYTE type, BYTE bits, BYTE align, WORD x, WORD y, WORD left, WORD top, WORD right, WORD bottom);

struct ResolutionChoice {
    WORD x, y;
    BYTE codeX, codeY;
    bool grayInstead;  // line art scanned as 8-bit gray at 300 x 300
};
ResolutionChoice chooseResolution(WORD flags, WORD x, WORD y, BYTE type);

// The first failing parameter check of command 0x21 (0 when all pass).
DWORD checkParameters(const Scan& scan, WORD maxWidth, WORD maxLength);
// Builds the kept gamma table of a gray or colour scan (empty when none is
// needed); *misfit is set when a table does not fit the window's bits.
std::vector<BYTE> buildGammaTable(const Scan& scan, const UserGammaHead* user, const BYTE* userTable, bool* misfit);

// Capability records A to E from the inquiry.
std::vector<BYTE> capabilityRecord(int which, const Inquiry& q);

DWORD runCommand(WORD code, void* in, void* out);

}  // namespace scanio
