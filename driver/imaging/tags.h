// Engine pool tags of the imaging pipeline's blocks, one per kind of block,
// so that leak checks can tell them apart.
#pragma once

#include "platform/engine/pool.h"

constexpr ULONG kImagingPoolTag = poolTag('K', '3', '8', 'i');  // tone-curve working arrays
constexpr ULONG kColorCachePoolTag = poolTag('K', '3', '8', 'c');  // colour cache
constexpr ULONG kHalftonePoolTag = poolTag('K', '3', '8', 'h');  // enhanced halftone module
