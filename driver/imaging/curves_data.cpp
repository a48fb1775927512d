// Ink curves and gamma tables: the data files of data/.
#include "driver/imaging/curves.h"

namespace {

const BYTE kBlackCurves[6 * 256] = {
#include "driver/imaging/data/black_curves.inc"
};
const BYTE kPhotoCurves[16 * 6 * 256] = {
#include "driver/imaging/data/photo_curves.inc"
};
const BYTE kGammaTables[2 * 256] = {
#include "driver/imaging/data/gamma_tables.inc"
};

}  // namespace

const BYTE* const GammaTable = kGammaTables;
const BYTE* const CompositeGammaTable = kGammaTables + 256;

const BYTE* blackCurve(int media) {
    // A media outside 1 to 6 takes media 1's curve.
    if (media < 1 || media > 6) media = 1;
    return kBlackCurves + 256 * (media - 1);
}

const BYTE* photoCurve(int function, int ink) {
    // An out-of-range index falls back to 0; function 2, ink 3 starts at byte 3840.
    if (function < 0 || function > 15) function = 0;
    if (ink < 0 || ink > 5) ink = 0;
    return kPhotoCurves + 256 * (6 * function + ink);
}

// Only the low 8 bits index the table, so -1 reads entry 255.
BYTE getGammaValue(LONG level) { return kGammaTables[static_cast<ULONG>(level) & 255]; }
BYTE getCompositeGammaValue(LONG level) { return kGammaTables[256 + (static_cast<ULONG>(level) & 255)]; }
