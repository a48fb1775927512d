// Geometry helpers of the QEMF writer.
#pragma once

#include "driver/core/output.h"
#include "platform/base/wintypes.h"

// The integer length of the vector (a, b): the smallest n with n * n >= a * a + b * b.
LONG iHipot(LONG a, LONG b);
// Intersects a with b in place.
void UtilIntersectRect(RECTL& a, const RECTL& b);
