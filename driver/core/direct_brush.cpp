// Brush realisation of the direct road: solid colours, hatches and pattern
// brushes as 32 x 32 one-bit patterns (a set bit white).
#include <algorithm>
#include <cstring>
#include <vector>

#include "driver/core/dither.h"
#include "driver/core/roads.h"
#include "platform/engine/objects.h"
#include "platform/engine/surface.h"

namespace {

// Every pattern of this file is 32 x 32 dots at one bit each, with a set bit meaning white.
constexpr int kPatternBytes = 128;  // 32 rows of 4 bytes

// The block the engine keeps per realised brush. Only final is read back, through
// directBrushPattern.
struct DirectRealizedBrush {
    BYTE working[kPatternBytes];
    BYTE final[kPatternBytes];
    BYTE kind;     // 0 solid, 2 hatched, 3 pattern
    USHORT value;  // luminance, 512 + hatch index, or 256
};

// Bits are read most significant first (the high nibble first at 4 bpp). Wider pixels are
// assembled little-endian from their bytes, and any other depth is read as 32 bpp.
ULONG pixelAt(const SURFOBJ* pso, LONG x, LONG y, ULONG bpp) {
    const BYTE* row = static_cast<const BYTE*>(pso->pvScan0) + static_cast<ptrdiff_t>(y) * pso->lDelta;
    switch (bpp) {
    case 1: return (row[x >> 3] >> (7 - (x & 7))) & 1;
    case 4: return (x & 1) ? row[x >> 1] & 0x0F : row[x >> 1] >> 4;
    case 8: return row[x];
    case 16: return static_cast<ULONG>(row[2 * x] | (row[2 * x + 1] << 8));
    case 24: return row[3 * x] | (row[3 * x + 1] << 8) | (static_cast<ULONG>(row[3 * x + 2]) << 16);
    default: return row[4 * x] | (row[4 * x + 1] << 8) | (static_cast<ULONG>(row[4 * x + 2]) << 16);
    }
}

// Ink clears a bit, because a set bit is white; isInk is the matching test.
void setInk(BYTE* pattern, int r, int c) { pattern[r * 4 + c / 8] &= static_cast<BYTE>(~(0x80 >> (c % 8))); }
bool isInk(const BYTE* pattern, int r, int c) { return !((pattern[r * 4 + c / 8] >> (7 - c % 8)) & 1); }

}  // namespace

// One grey level per palette entry of the translation.
void BuildGrayMap(const PDEV* pdev, ULONG entries, XLATEOBJ* pxlo, BYTE* grayMap) {
    std::vector<ULONG> pal(entries, 0);
    ULONG got = pxlo ? XLATEOBJ_cGetPalette(pxlo, XO_SRCPALETTE, entries, pal.data()) : 0;
    for (ULONG i = 0; i < entries; ++i) {
        // Entries beyond what the palette returned fall back to an even grey ramp. Example: with
        // 16 entries, i = 5 gives 5 * 255 / 15 = 85, which becomes 0x555555.
        ULONG colour = i < got ? pal[i] : (i * 255 / (entries - 1)) * 0x010101u;
        grayMap[i] = intensityOf(pdev, luminance(colour));
    }
}

// The first 8 x 8 dots scaled by the factor (each dot a factor x factor block).
void ExpandPattern(const BYTE* pattern, BYTE* out, int factor) {
    // Each source dot (r, c) fills rows r*factor to r*factor+factor-1, and the result is clipped
    // at 32.
    std::memset(out, 0xFF, kPatternBytes);
    int size = 8 * factor;
    for (int r = 0; r < size && r < 32; ++r)
        for (int c = 0; c < size && c < 32; ++c)
            if (isInk(pattern, r / factor, c / factor)) setInk(out, r, c);
}

// Tiles the first 16 x 16 dots into the whole 32 x 32 pattern.
void CopyPattern(BYTE* pattern) {
    // The tile is copied first because the pattern is rewritten in place.
    BYTE tile[kPatternBytes];
    std::memcpy(tile, pattern, kPatternBytes);
    std::memset(pattern, 0xFF, kPatternBytes);
    for (int r = 0; r < 32; ++r)
        for (int c = 0; c < 32; ++c)
            if (isInk(tile, r % 16, c % 16)) setInk(pattern, r, c);
}

// Solid colours are dithered with the driver's matrix, hatches only get their kind and value, and
// pattern bitmaps are tiled to 32 x 32 and turned to grey.
BOOL DrvRealizeBrush(BRUSHOBJ* pbo, SURFOBJ* psoTarget, SURFOBJ* psoPattern, SURFOBJ*, XLATEOBJ* pxlo, ULONG iHatch) {
    PDEV* pdev = static_cast<PDEV*>(psoTarget->dhpdev);
    if (pbo == nullptr) return FALSE;
    bool solid = (iHatch & RB_DITHERCOLOR) != 0;
    bool hatch = !solid && iHatch < HS_DDI_MAX;
    ULONG bpp = 0;
    if (!solid && !hatch) {
        if (psoPattern == nullptr || psoPattern->pvScan0 == nullptr) return FALSE;
        bpp = formatBits(psoPattern->iBitmapFormat);
        if (bpp == 0) {
            EngSetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        if (psoPattern->sizlBitmap.cx <= 0 || psoPattern->sizlBitmap.cy <= 0) return FALSE;
    }
    // Both patterns start all white, so a hatch brush returns with white patterns.
    auto* rb = static_cast<DirectRealizedBrush*>(BRUSHOBJ_pvAllocRbrush(pbo, sizeof(DirectRealizedBrush)));
    if (rb == nullptr) return FALSE;
    std::memset(rb->working, 0xFF, kPatternBytes);
    std::memset(rb->final, 0xFF, kPatternBytes);
    if (solid) {
        BYTE lum = luminance(iHatch & 0xFFFFFF);
        rb->kind = 0;
        rb->value = lum;
        // Pure black is all ink and pure white all white; other colours dither.
        if (lum == 0) std::memset(rb->working, 0x00, kPatternBytes);
        else if (lum != 255) ditherPattern(pdev, intensityOf(pdev, lum), rb->working);
        std::memcpy(rb->final, rb->working, kPatternBytes);
        return TRUE;
    }
    if (hatch) {
        rb->kind = 2;
        rb->value = static_cast<USHORT>(512 + iHatch);
        return TRUE;
    }
    rb->kind = 3;
    rb->value = 256;
    // Bitmaps smaller than 32 repeat through c % w and r % h; larger ones are cut at 32.
    LONG w = std::min<LONG>(psoPattern->sizlBitmap.cx, 32), h = std::min<LONG>(psoPattern->sizlBitmap.cy, 32);
    BYTE grayMap[256] = {};
    if (bpp <= 8) BuildGrayMap(pdev, 1u << bpp, pxlo, grayMap);
    const std::array<BYTE, 256>& matrix = pdev->resolution == 300 ? pat_3_med : pat_6_med;
    for (int r = 0; r < 32; ++r)
        for (int c = 0; c < 32; ++c) {
            ULONG pixel = pixelAt(psoPattern, c % w, r % h, bpp);
            BYTE g = bpp <= 8 ? grayMap[pixel & 0xFF] : static_cast<BYTE>(XLATEOBJ_iXlate(pxlo, pixel) & 0xFF);
            // A 1 bpp pattern inks only pure black. Deeper patterns also ink any grey below the
            // matrix threshold, but never pure white.
            bool ink = g == 0 || (bpp > 1 && g != 255 && g < matrix[static_cast<size_t>((c % 16) * 16 + r % 16)]);
            if (ink) setInk(rb->working, r, c);
        }
    // At resolutions other than 300, an 8 x 8 pattern doubles to 16 x 16 and is then tiled to fill
    // all 32 x 32.
    if (w == 8 && h == 8 && pdev->resolution != 300) {
        ExpandPattern(rb->working, rb->final, 2);
        CopyPattern(rb->final);
    } else {
        std::memcpy(rb->final, rb->working, kPatternBytes);
    }
    return TRUE;
}

// rbrush must be a block realised by DrvRealizeBrush above.
const BYTE* directBrushPattern(const void* rbrush) { return static_cast<const DirectRealizedBrush*>(rbrush)->final; }
