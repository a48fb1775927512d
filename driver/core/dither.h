// Tables and helpers of the driver's one-bit dithering.
#pragma once

#include <array>

#include "driver/core/pdev.h"

extern const std::array<std::array<BYTE, 256>, 9> intensityMap;
extern const std::array<BYTE, 256> pat_6_med;  // 600 dpi thresholds, index column % 16 * 16 + row % 16
extern const std::array<BYTE, 256> pat_3_med;  // 300 dpi

// (5 x red + 9 x green + 2 x blue) / 16 of a 0x00BBGGRR colour.
BYTE luminance(ULONG rgb);
// The intensity of a luminance through the contrast row of the device state.
BYTE intensityOf(const PDEV* pdev, BYTE lum);
// A 32 x 32 one-bit pattern (32 rows of 4 bytes, a set bit white) of the grey level.
void ditherPattern(const PDEV* pdev, BYTE g, BYTE* pattern);

struct XLATEOBJ;
void BuildGrayMap(const PDEV* pdev, ULONG entries, XLATEOBJ* pxlo, BYTE* grayMap);
void ExpandPattern(const BYTE* pattern, BYTE* out, int factor);
void CopyPattern(BYTE* pattern);
// The final 32 x 32 pattern of a brush realised on the direct road.
const BYTE* directBrushPattern(const void* rbrush);
