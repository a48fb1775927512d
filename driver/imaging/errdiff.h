// Error diffusion's two walks of a line. The lane walk takes the inks of a
// pixel side by side in the lanes of one vector; the scalar walk takes them
// one after the other. Both leave the same dots and the same error runs;
// ErrDiffHalftone takes the lane walk for several inks wherever its
// arithmetic is exact for the line's values (Best); tests run each walk by
// name to compare them. Lanes is the lane walk for the x86-64 baseline
// (SSE2), LanesBlend the one for processors with SSE4.1, LanesAvx2 the one
// for processors with AVX2 (Best takes the widest the processor has); all
// fall back to the scalar walk only where the lanes cannot hold the
// values, LanesAvx2 to LanesBlend on a processor without AVX2 and
// LanesBlend to Lanes on one without SSE4.1.
#pragma once

#include <cstdint>

#include "driver/imaging/halftone.h"

enum class ErrDiffPath { Best, Scalar, Lanes, LanesBlend, LanesAvx2 };
void ErrDiffHalftonePath(ErrDiffPath path, const HalftoneLine& h, int16_t* const errorRuns[6], const ErrDiffValues& values);
// Whether this build has the lane walk, and whether this processor takes
// its SSE4.1 and its AVX2 form.
bool errDiffLanesAvailable();
bool errDiffBlendAvailable();
bool errDiffAvx2Available();
