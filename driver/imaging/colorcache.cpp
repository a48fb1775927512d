// Colour cache.
#include "driver/imaging/colorcache.h"

#include <cstring>

#include "driver/imaging/tags.h"

ColorCache* InitCache() { return NewColorCache(3, 4); }

ColorCache* NewColorCache(ULONG inputs, ULONG outputs) {
    if (inputs >= 4 || inputs == 0 || outputs == 0 || outputs > 4) return nullptr;
    auto* cache = static_cast<ColorCache*>(imagingAlloc(FL_ZERO_MEMORY, sizeof(ColorCache), kColorCachePoolTag));
    if (!cache) return nullptr;
    ULONG width = inputs + outputs;
    cache->entries = static_cast<BYTE*>(imagingAlloc(FL_ZERO_MEMORY, width * kCacheSlots, kColorCachePoolTag));
    cache->run = static_cast<BYTE*>(imagingAlloc(FL_ZERO_MEMORY, width * kCacheRun, kColorCachePoolTag));
    if (!cache->entries || !cache->run) {
        DestroyColorCache(cache);
        return nullptr;
    }
    cache->inputs = inputs;
    cache->outputs = outputs;
    cache->direction = inputs < outputs ? -1 : 0;
    return cache;
}

void DestroyColorCache(ColorCache* cache) {
    if (!cache) return;
    EngFreeMem(cache->run);
    EngFreeMem(cache->entries);
    EngFreeMem(cache);
}

namespace {

// The cached conversion of count pixels (cache initialised, 3 inputs and 4
// outputs): hits are copied, misses converted in runs of up to kCacheRun.
[[gnu::noinline]] void cachedRuns(const BYTE* pixels, LONG count, ColorCache* cache, ColorTransform transform,
                                  const ColorRenderTable* table, BYTE* out) {
    BYTE* runKeys = cache->run;
    BYTE* runOut = cache->run + 3 * kCacheRun;
    LONG runIndex[kCacheRun];
    ULONG pending = 0;
    auto flush = [&] {
        transform(runKeys, static_cast<LONG>(pending), table, runOut);
        for (ULONG k = 0; k < pending; ++k) {
            CCacheStore(cache, runKeys + 3 * k, runOut + 4 * k);
            std::memcpy(out + 4 * runIndex[k], runOut + 4 * k, 4);
        }
        pending = 0;
    };
    LONG step = cache->direction < 0 ? -1 : 1;
    LONG i = step < 0 ? count - 1 : 0;
    while (i >= 0 && i < count) {
        const BYTE* key = pixels + 3 * i;
        if (const BYTE* held = CCacheHeld(cache, key)) {
            if (pending) {
                flush();  // then take this pixel again: the run may have rewritten its slot
                continue;
            }
            std::memcpy(out + 4 * i, held, 4);
        } else {
            // The key marks the slot as taken by the run, so a repeat of
            // it within the run finds it and flushes the run first.
            std::memcpy(CCacheSlotOf(cache, key), key, 3);
            std::memcpy(runKeys + 3 * pending, key, 3);
            runIndex[pending++] = i;
            if (pending == kCacheRun) flush();
        }
        i += step;
    }
    if (pending) flush();
}

}  // namespace

void CCache(const BYTE* pixels, LONG count, ColorCache* cache, ColorTransform transform,
            const ColorRenderTable* table, BYTE* out) {
    if (!transform || count <= 0) return;
    if (!cache || cache->inputs != 3 || cache->outputs != 4) {
        transform(pixels, count, table, out);
        return;
    }
    // The cache is built for 3 inputs and 4 outputs (the only shape the
    // colour functions use).
    if (!cache->initialised) {
        static const BYTE black[3] = {0, 0, 0};
        std::memset(cache->entries, 0, 3);
        transform(black, 1, table, cache->entries + 3);
        cache->initialised = 1;
    }
    // One pixel (the colour functions ask one pixel at a time): found, its
    // output; missed, converted straight into its slot. Neither needs the
    // run set-up, so a photo that misses nearly every time costs little
    // more than a flat page that hits.
    if (count == 1) {
        BYTE* slot = CCacheSlotOf(cache, pixels);
        if (!CCacheHeld(cache, pixels)) {
            transform(pixels, 1, table, slot + 3);
            std::memcpy(slot, pixels, 3);
        }
        std::memcpy(out, slot + 3, 4);
        return;
    }
    cachedRuns(pixels, count, cache, transform, table, out);
}
