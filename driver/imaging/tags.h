// Engine pool tags of the imaging pipeline's blocks, one per kind of block,
// so that leak checks can tell them apart, and the pipeline's allocation.
#pragma once

#include "platform/base/exception.h"
#include "platform/engine/pool.h"

constexpr ULONG kImagingPoolTag = poolTag('K', '3', '8', 'i');  // tone-curve working arrays
constexpr ULONG kColorCachePoolTag = poolTag('K', '3', '8', 'c');  // colour cache
constexpr ULONG kHalftonePoolTag = poolTag('K', '3', '8', 'h');  // enhanced halftone module

// A pool block, or null when the pool has none: a faulting allocation
// answers null like a refused one, so that a half-built object is always
// taken down by its own failure path.
inline void* imagingAlloc(ULONG fl, ULONG cj, ULONG tag) {
    try {
        return EngAllocMem(fl, cj, tag);
    } catch (const PlatformFault&) {
        return nullptr;
    }
}
