// Error diffusion's two walks of a line. The lane walk takes the inks of a
// pixel side by side in the lanes of one vector; the scalar walk takes them
// one after the other. Both leave the same dots and the same error runs;
// ErrDiffHalftone takes the lane walk for several inks wherever its
// arithmetic is exact for the line's values (Best); tests run each walk by
// name to compare them (Lanes: the lane walk even for one ink). The lane
// walk is compiled for the x86-64 baseline (SSE2), for SSE4.1 and for
// AVX2, and runs in the widest form usable (platform/base/cpu.h); it falls
// back to the scalar walk only where the lanes cannot hold the values.
#pragma once

#include <cstdint>

#include "driver/imaging/halftone.h"

enum class ErrDiffPath { Best, Scalar, Lanes };
void ErrDiffHalftonePath(ErrDiffPath path, const HalftoneLine& h, int16_t* const errorRuns[6], const ErrDiffValues& values);
// Whether this build has the lane walk.
bool errDiffLanesAvailable();
