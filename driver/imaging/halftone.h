// Per-line halftoners: no dither (one-bit bands), ordered dither with the
// threshold matrices, and error diffusion.
#pragma once

#include <cstdint>

#include "driver/imaging/colorpixel.h"
#include "driver/imaging/planes.h"
#include "platform/base/wintypes.h"

// The seven threshold matrices in one block: CyanMatrix3, BlackMatrix1,
// MagentaMatrix3, CyanMatrix4, BlackMatrix4, MagentaMatrix4 (128 x 128)
// and YellowMatrix (64 x 64).
constexpr size_t kMatrixBlockBytes = 102400;
extern const BYTE HalftoneMatrices[kMatrixBlockBytes];
enum MatrixId { CyanMatrix3 = 0, BlackMatrix1, MagentaMatrix3, CyanMatrix4, BlackMatrix4, MagentaMatrix4, YellowMatrix };
// Threshold of a matrix at raster line and pixel.
BYTE matrixThreshold(MatrixId id, LONG line, LONG x);

// Everything the colour halftoners share for one line.
struct HalftoneLine {
    const BYTE* line;  // 3 bytes per pixel, red green blue
    InkPlanes planes;
    LONG rasterLine;
    LONG first, last;  // inclusive pixel range
    LONG width;        // line width in pixels (entries per error run)
    int configuration; // grey-mapped: 1, 3, 4 or 6
    const BYTE* toneTable;
    PixelFunction colorFunction;
    ColorPixel* pixel;
    bool identityTone;
    int printModeCode;
    int bitsPerPixel;
};

void MonoNoHalftone(const BYTE* line, BYTE* blackPlane, LONG rasterLine, LONG first, LONG last, LONG width);
void MatrixHalftone(const HalftoneLine& h);

// Error diffusion: errorRuns are the runs of the configuration (order of
// errorRunPosition), each width entries.
struct ErrDiffValues {
    int threshold;
    int colourDot;
    int blackDot;
};
void ErrDiffHalftone(const HalftoneLine& h, int16_t* const errorRuns[6], const ErrDiffValues& values);

// One ink decision of error diffusion at pixel p (exposed for tests):
// 0 no dot, 1 a dot (small dot in three-level mode), 2 a large dot.
struct ErrWalk {
    LONG p;
    LONG width;
    bool forward;
};
int applyColor(int level, const ErrWalk& walk, int16_t* run, int threshold, int dot, int mode);
void spreadError(int16_t error, int level, const ErrWalk& walk, int16_t* run);
// Weight set (0 = A .. 11 = L) of a level.
int errorWeightSet(int level);
