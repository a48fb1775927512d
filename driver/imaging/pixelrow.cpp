// Ink levels a run of pixels at a time.
#include "driver/imaging/pixelrow.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "driver/imaging/colorcache.h"
#include "driver/imaging/colorconvert.h"

namespace {

// Pixels converted together; the run's misses are gathered on the stack.
constexpr LONG kRun = kLevelRun;

// A repeat's place until the levels before it are known: real levels
// never have byte 7 set.
constexpr BYTE kRepeatMark = 1;

inline uint32_t rawOf(const BYTE* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16);
}

// True when the 16 pixels after the one at p in walking order each equal
// the pixel before them (their predecessor lies at p, so it is in the line).
inline bool sixteenRepeats(const BYTE* p, LONG step) {
#if defined(__SSE2__)
    // Forward the 16 pixels start one pixel after p, backward they end one
    // before it; either way each equals its neighbour three bytes toward p.
    const BYTE* a = step > 0 ? p + 3 : p - 48;
    const BYTE* b = step > 0 ? p : p - 45;
    int same = 0xFFFF;
    for (int k = 0; k < 3; ++k)
        same &= _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a + 16 * k)),
                                                 _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + 16 * k))));
    return same == 0xFFFF;
#else
    (void)p, (void)step;
    return false;
#endif
}

// A table conversion's four outputs as the converter's levels; kept holds
// the levels the converter does not write.
template <int Converter>
inline void finish(const PixelRow& row, const BYTE* cmyk, const BYTE kept[8], BYTE* out) {
    std::memcpy(out, kept, 8);
    if constexpr (Converter == 6) {
        photoInks(cmyk, row.curve, out);
    } else {
        std::memcpy(out, cmyk, 4);
        if constexpr (Converter == 3) out[3] = 0;
    }
}

// The raw value, and the pixel after the tone table, of the pixel at p.
inline void toned(const PixelRow& row, const BYTE* p, BYTE rgb[3]) {
    if (row.loop.identity) {
        rgb[0] = p[0], rgb[1] = p[1], rgb[2] = p[2];
    } else {
        const BYTE* tone = row.loop.tone;
        rgb[0] = tone[p[0]], rgb[1] = tone[p[1]], rgb[2] = tone[p[2]];
    }
}

// Marks the repeats of a run: out[i] gets the repeat mark for each pixel
// equal to the one before it; fn(i, p) is called for every other pixel.
// True when the run has a repeat.
template <typename Changed>
inline bool walkRun(PixelRow& row, const BYTE* line, LONG x, LONG count, LONG step, InkLevels* out, Changed fn) {
    uint32_t previous = row.loop.previous;
    bool inRepeat = false, repeats = false;
    for (LONG i = 0; i < count; ++i) {
        const BYTE* p = line + 3 * (x + step * i);
        const uint32_t raw = rawOf(p);
        if (raw == previous) {
            out[i][7] = kRepeatMark;
            // The first repeat of a run looks for sixteen more at once (a
            // run that is longer, as white is, is then skipped in blocks).
            if (!inRepeat) {
                inRepeat = repeats = true;
                while (i + 16 < count && sixteenRepeats(p, step)) {
                    for (int k = 1; k <= 16; ++k) out[i + k][7] = kRepeatMark;
                    i += 16;
                    p += 48 * step;
                }
            }
            continue;
        }
        inRepeat = false;
        previous = raw;
        fn(i, p);
    }
    row.loop.previous = previous;
    return repeats;
}

// Gives each repeat the levels before it (the row's current levels at
// the run's start), when the run has any, and keeps the last levels as the
// row's.
inline void fillRepeats(PixelRow& row, bool repeats, LONG count, InkLevels* out) {
    if (repeats) {
        // The levels before each pixel are held in a register: read back
        // from the pixel just written, each repeat would wait for the store
        // before it, and a long white stretch is one such chain.
        uint64_t before;
        std::memcpy(&before, row.current, 8);
        for (LONG i = 0; i < count; ++i) {
            if (out[i][7] == kRepeatMark) std::memcpy(out[i], &before, 8);
            else std::memcpy(&before, out[i], 8);
        }
    }
    std::memcpy(row.current, out[count - 1], 8);
}

// Runs that go past the colour cache after two runs in a row found fewer
// than a quarter of their pixels there (the second sees what the first
// stored): then looking up and storing cost more than the hits save.
constexpr ULONG kCacheBypassRuns = 30;

inline void noteCacheHits(ColorCache* cache, LONG hits, LONG misses) {
    if (4 * hits >= hits + misses) {
        cache->rowPoorRuns = 0;
    } else if (++cache->rowPoorRuns == 2) {
        cache->rowPoorRuns = 0;
        cache->rowBypass = kCacheBypassRuns;
    }
}

template <int Converter>
void tableRun(PixelRow& row, const BYTE* line, LONG x, LONG count, LONG step, InkLevels* out) {
    const ColorRenderTable* t = row.table;
    ColorCache* cache = row.cache;
    if (cache && cache->rowBypass) {
        --cache->rowBypass;
        cache = nullptr;
    }
    // The levels a converter does not write stay as the colour pixel held
    // them, as the current levels still do.
    BYTE kept[8];
    std::memcpy(kept, row.current, 8);
    BYTE keys[3 * kRun];
    BYTE converted[4 * kRun];
    uint16_t missAt[kRun];
    LONG misses = 0, hits = 0;
    const bool repeats = walkRun(row, line, x, count, step, out, [&](LONG i, const BYTE* p) {
        BYTE rgb[3];
        toned(row, p, rgb);
        if (rgb[0] == rgb[1] && rgb[1] == rgb[2]) {
            finish<Converter>(row, t->grey[rgb[0]], kept, out[i]);
            return;
        }
        // Neutral pixels never come here, so the cache is read even
        // before its first use (see CCacheHeld).
        if (cache) {
            if (const BYTE* held = CCacheHeld(cache, rgb)) {
                finish<Converter>(row, held, kept, out[i]);
                ++hits;
                return;
            }
        }
        std::memcpy(keys + 3 * misses, rgb, 3);
        missAt[misses++] = static_cast<uint16_t>(i);
    });
    Interpolate4(t, keys, misses, converted);
    for (LONG j = 0; j < misses; ++j) {
        if (cache) CCacheStore(cache, keys + 3 * j, converted + 4 * j);
        finish<Converter>(row, converted + 4 * j, kept, out[missAt[j]]);
    }
    if (cache) noteCacheHits(cache, hits, misses);
    fillRepeats(row, repeats, count, out);
}

void blackRun(PixelRow& row, const BYTE* line, LONG x, LONG count, LONG step, InkLevels* out) {
    // The levels a converter does not write stay as the colour pixel held
    // them, as the current levels still do.
    BYTE kept[8];
    std::memcpy(kept, row.current, 8);
    const BYTE* curve = row.curve[0];
    const bool repeats = walkRun(row, line, x, count, step, out, [&](LONG i, const BYTE* p) {
        BYTE rgb[3];
        toned(row, p, rgb);
        std::memcpy(out[i], kept, 8);
        out[i][3] = blackLevel(rgb[0], rgb[1], rgb[2], curve);
    });
    fillRepeats(row, repeats, count, out);
}

// Any other function, called pixel by pixel.
void callRun(PixelRow& row, const BYTE* line, LONG x, LONG count, LONG step, InkLevels* out) {
    const BYTE* pixel = reinterpret_cast<const BYTE*>(row.loop.pixel);
    for (LONG i = 0; i < count; ++i) {
        row.loop.take(line + 3 * (x + step * i));
        std::memcpy(out[i], pixel, 6);
        out[i][6] = out[i][7] = 0;
    }
    std::memcpy(row.current, out[count - 1], 8);
}

}  // namespace

PixelRow pixelRow(const BYTE* tone, bool identityTone, PixelFunction function, ColorPixel* pixel) {
    PixelRow row{};
    row.loop = PixelLoop{0xFFFFFF, tone, identityTone, function, pixel};
    std::memcpy(row.current, pixel, 6);
    const CtmaSetup* s = findCtmaSetup(function);
    if (!s || (s->converter != 1 && !s->table)) return row;  // no table: the function writes nothing, called as it is
    row.converter = s->converter;
    row.table = s->table;
    std::memcpy(row.curve, s->curve, sizeof row.curve);
    if (s->converter == 1) return row;
    ColorCache* c = pixel->cache;
    row.cache = c && c->inputs == 3 && c->outputs == 4 ? c : nullptr;
    return row;
}

void takeLevels(PixelRow& row, const BYTE* line, LONG x, LONG count, LONG step, InkLevels* out) {
    for (LONG done = 0; done < count;) {
        const LONG n = count - done < kRun ? count - done : kRun;
        const LONG at = x + step * done;
        switch (row.converter) {
            case 1: blackRun(row, line, at, n, step, out + done); break;
            case 3: tableRun<3>(row, line, at, n, step, out + done); break;
            case 4: tableRun<4>(row, line, at, n, step, out + done); break;
            case 6: tableRun<6>(row, line, at, n, step, out + done); break;
            default: callRun(row, line, at, n, step, out + done); break;
        }
        done += n;
    }
    if (count > 0 && row.converter) std::memcpy(reinterpret_cast<BYTE*>(row.loop.pixel), row.current, 6);
}
