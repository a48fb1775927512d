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
    // Kept by the pixel rows (pixelrow.h): the runs of pixels they convert
    // without looking here, after runs that found few of their pixels here
    // (a photo's noise, where looking and storing cost more than they
    // save), and the runs in a row that found few.
    ULONG rowBypass;
    ULONG rowPoorRuns;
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

// The slot of a 3-to-4 cache that a key hashes to: the key's 3 bytes, then
// its 4 output bytes.
inline BYTE* CCacheSlotOf(const ColorCache* cache, const BYTE* key) { return cache->entries + CCacheSlot(key) * 7; }

// The output a 3-to-4 cache holds for a key, null when its slot holds
// another key. Before the cache's first use every slot holds black's key
// with no output yet; black is neutral, which the colour functions never
// look up here, so the answer is right for every other key.
inline const BYTE* CCacheHeld(const ColorCache* cache, const BYTE* key) {
    const BYTE* slot = CCacheSlotOf(cache, key);
    return slot[0] == key[0] && slot[1] == key[1] && slot[2] == key[2] ? slot + 3 : nullptr;
}

// Remembers a key's output in its slot of a 3-to-4 cache.
inline void CCacheStore(ColorCache* cache, const BYTE* key, const BYTE* out) {
    BYTE* slot = CCacheSlotOf(cache, key);
    std::memcpy(slot, key, 3);
    std::memcpy(slot + 3, out, 4);
}

// CCache's first look for one pixel, inline for the colour functions: true,
// with its output, when a 3-to-4 cache in use holds the pixel; otherwise
// CCache converts it.
inline bool CCacheFind(const ColorCache* cache, const BYTE* pixel, BYTE* out) {
    if (!cache || !cache->initialised || cache->inputs != 3 || cache->outputs != 4) return false;
    const BYTE* held = CCacheHeld(cache, pixel);
    if (!held) return false;
    std::memcpy(out, held, 4);
    return true;
}
