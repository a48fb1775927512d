// The per-page colour cache: 16,384 slots remembering the last conversion
// that hashed to each, with misses converted in runs of up to 64 pixels.
#pragma once

#include "driver/imaging/colortable.h"
#include "platform/base/wintypes.h"

constexpr ULONG kCacheSlots = 16384;
constexpr ULONG kCacheRun = 64;

struct ColorCache {
    BYTE* entries;  // kCacheSlots x (inputs + outputs): key, then output
    BYTE* run;      // kCacheRun x (inputs + outputs): keys, then outputs of one run of misses
    ULONG initialised;
    ULONG inputs;
    ULONG outputs;
    LONG direction;  // -1: walk last to first (inputs fewer than outputs)
};

using ColorTransform = void (*)(const BYTE* pixels, LONG count, const ColorRenderTable* table, BYTE* out);

ColorCache* InitCache();
// Null for 4 or more inputs or when any allocation fails (then nothing
// stays allocated).
ColorCache* NewColorCache(ULONG inputs, ULONG outputs);
void DestroyColorCache(ColorCache* cache);
// Converts count pixels of 3 bytes into 4-byte outputs, through the cache
// when there is one.
void CCache(const BYTE* pixels, LONG count, ColorCache* cache, ColorTransform transform,
            const ColorRenderTable* table, BYTE* out);
