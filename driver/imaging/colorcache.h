// The per-page colour cache: 16,384 slots remembering the last conversion
// that hashed to each, with misses converted in runs of up to 64 pixels.
#pragma once

#include <cstring>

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

// The slot a pixel's key hashes to.
inline ULONG CCacheSlot(const BYTE* key) {
    return ((((static_cast<ULONG>(key[0]) << 3) ^ key[1]) << 3) ^ key[2]) & (kCacheSlots - 1);
}

// CCache's first look for one pixel, inline for the colour functions: true,
// with its output, when a 3-to-4 cache in use holds the pixel; otherwise
// CCache converts it.
inline bool CCacheFind(const ColorCache* cache, const BYTE* pixel, BYTE* out) {
    if (!cache || !cache->initialised || cache->inputs != 3 || cache->outputs != 4) return false;
    const BYTE* slot = cache->entries + CCacheSlot(pixel) * 7;
    if (slot[0] != pixel[0] || slot[1] != pixel[1] || slot[2] != pixel[2]) return false;
    std::memcpy(out, slot + 3, 4);
    return true;
}
