// Ink curves and gamma tables of the colour functions (driver data).
#pragma once

#include "platform/base/wintypes.h"

// Black curve of the black-only function of a media (1 to 6).
const BYTE* blackCurve(int media);
// The six curves (cyan, magenta, yellow, black, light cyan, light
// magenta) of photo function index 0..15 (pn pv cn cv gnn gnm gnh gvn gvm
// gvh tn tv in iv dn dv).
const BYTE* photoCurve(int function, int ink);

// 256 bytes each.
extern const BYTE* const GammaTable;
extern const BYTE* const CompositeGammaTable;
BYTE getGammaValue(LONG level);
BYTE getCompositeGammaValue(LONG level);
