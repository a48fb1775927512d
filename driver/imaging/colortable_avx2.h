// The trilinear interpolation built for AVX2 (colortable_avx2.cpp): what
// Interpolate4 runs where the processor has AVX2. Call it only through
// Interpolate4, which checks the processor.
#pragma once

#include "platform/base/wintypes.h"

struct ColorRenderTable;

void interpolate4Avx2(const ColorRenderTable* table, const BYTE* pixels, LONG count, BYTE* out);
