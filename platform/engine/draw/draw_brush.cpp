// Brush objects: the driver's realisation on first use, and the pattern the
// engine itself paints with (solid, dithered on one-bit bitmaps, hatched,
// bitmap patterns).
#include <cstdlib>

#include "platform/engine/draw/engobjects.h"

namespace engdraw {

// Starts the brush as if it had no solid colour, no realisation and no colour type, so a driver
// reading it before setup sees zeros.
EngBrush::EngBrush() {
    iSolidColor = 0;
    pvRbrush = nullptr;
    flColorType = 0;
}

// The brush owns the realisation buffer that BRUSHOBJ_pvAllocRbrush stored in rbrush, and releases
// it here.
EngBrush::~EngBrush() { std::free(rbrush); }

// Only objects carrying kObjectMagic count as engine brushes; a BRUSHOBJ built elsewhere yields
// nullptr and is read only through its public fields.
static EngBrush* oursBrush(BRUSHOBJ* p) {
    if (!p) return nullptr;
    EngBrush* b = static_cast<EngBrush*>(p);
    return b->magic == kObjectMagic ? b : nullptr;
}

// Coordinates wrap into an 8x8 cell, so any device point maps onto one repeating tile. For
// example, HS_BDIAGONAL lights (7,0) and (0,7). An unknown style lights no dot, so the cell is all
// background.
bool hatchDot(ULONG hatch, int x, int y) {
    x &= 7;
    y &= 7;
    switch (hatch) {
    case HS_HORIZONTAL: return y == 3;
    case HS_VERTICAL: return x == 3;
    case HS_FDIAGONAL: return x == y;
    case HS_BDIAGONAL: return x == 7 - y;
    case HS_CROSS: return x == 3 || y == 3;
    case HS_DIAGCROSS: return x == y || x == 7 - y;
    default: return false;
    }
}

// A one-bit pattern of a colour: the driver's 32x32 dither when it makes
// one, else an 8x8 ordered dither of the colour's luminance.
static void ditherPattern(EngBrush* b, ULONG colour, Pattern& out) {
    if (b && b->dither) {
        ULONG buf[32 * 32] = {};
        // A return of 1 means the driver filled the buffer. The bits are unpacked as 32 rows of 4
        // bytes, most significant bit first; pixel (9,2) reads byte 9, bit 6.
        if (b->dither(b->ditherPdev, 0, colour, buf) == 1) {
            const BYTE* bits = reinterpret_cast<const BYTE*>(buf);
            out.cx = out.cy = 32;
            out.pixels.assign(32 * 32, 0);
            for (int y = 0; y < 32; ++y)
                for (int x = 0; x < 32; ++x) out.pixels[y * 32 + x] = (bits[y * 4 + x / 8] >> (7 - (x & 7))) & 1u;
            return;
        }
    }
    ULONG g = luminance(colour);
    out.cx = out.cy = 8;
    out.pixels.assign(64, 0);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) out.pixels[y * 8 + x] = g >= ditherThreshold(x, y) ? 1u : 0u;
}

bool brushPattern(BRUSHOBJ* pbo, int bpp, const POINTL* origin, Pattern& out) {
    out = Pattern{};
    if (origin) out.origin = *origin;
    EngBrush* b = oursBrush(pbo);
    if (!pbo) return false;
    if (!b) {
        // A brush from outside the engine has only iSolidColor; BRUSH_NOT_SOLID becomes pixel 0.
        out.pixels[0] = pbo->iSolidColor == BRUSH_NOT_SOLID ? 0 : pbo->iSolidColor;
        return true;
    }
    switch (b->kind) {
    case BrushKind::Null: return false;
    case BrushKind::Solid:
        // On one-bit targets, pure black and pure white map exactly to one pixel, and every other
        // colour is dithered so it keeps its apparent shade.
        if (bpp == 1 && (b->colour & 0xFFFFFF) != 0 && (b->colour & 0xFFFFFF) != 0xFFFFFF) {
            ditherPattern(b, b->colour, out);
            if (origin) out.origin = *origin;
        } else {
            out.pixels[0] = colourToPixel(b->colour, bpp);
        }
        return true;
    case BrushKind::Hatch: {
        out.cx = out.cy = 8;
        out.pixels.assign(64, 0);
        // fore marks foreground cells apart from pixel values, because the foreground and
        // background colours can reduce to the same pixel (for example on one-bit targets).
        out.fore.assign(64, 0);
        ULONG f = colourToPixel(b->colour, bpp), g = colourToPixel(b->background, bpp);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) {
                bool on = hatchDot(b->hatch, x, y);
                out.pixels[y * 8 + x] = on ? f : g;
                out.fore[y * 8 + x] = on ? 1 : 0;
            }
        return true;
    }
    case BrushKind::Pattern: {
        // A pattern whose size is not positive, or whose colour list is shorter than width times
        // height, paints as black instead of reading past the list.
        if (b->patCx <= 0 || b->patCy <= 0 || b->patRgb.size() < static_cast<size_t>(b->patCx) * b->patCy) {
            out.pixels[0] = colourToPixel(0, bpp);
            return true;
        }
        out.cx = b->patCx;
        out.cy = b->patCy;
        out.pixels.resize(b->patRgb.size());
        for (size_t i = 0; i < b->patRgb.size(); ++i) out.pixels[i] = colourToPixel(b->patRgb[i], bpp);
        return true;
    }
    }
    return false;
}

}  // namespace engdraw

using namespace engdraw;

PVOID BRUSHOBJ_pvAllocRbrush(BRUSHOBJ* pbo, ULONG cj) {
    if (!pbo || cj == 0) return nullptr;
    void* p = std::malloc(cj);
    if (!p) return nullptr;
    // For engine brushes the previous buffer is freed and the new one recorded, so the destructor
    // frees exactly the latest allocation.
    if (EngBrush* b = oursBrush(pbo)) {
        std::free(b->rbrush);
        b->rbrush = p;
    }
    pbo->pvRbrush = p;
    return p;
}

PVOID BRUSHOBJ_pvGetRbrush(BRUSHOBJ* pbo) {
    if (!pbo) return nullptr;
    EngBrush* b = oursBrush(pbo);
    // Realisation is attempted at most once. After a failure, later calls return the null pointer
    // without calling the driver again.
    if (!b || pbo->pvRbrush || b->realizeTried) return pbo->pvRbrush;
    b->realizeTried = true;
    if (!b->realize) return nullptr;
    // The driver's realize callback is expected to allocate through BRUSHOBJ_pvAllocRbrush, which
    // sets pvRbrush. On failure, any partial buffer is discarded.
    if (!b->realize(pbo, b->target, b->patternSurface, nullptr, b->patternXlate, b->realizeHatch)) {
        std::free(b->rbrush);
        b->rbrush = nullptr;
        pbo->pvRbrush = nullptr;
    }
    return pbo->pvRbrush;
}

ULONG BRUSHOBJ_ulGetBrushColor(BRUSHOBJ* pbo) {
    EngBrush* b = oursBrush(pbo);
    // Any brush that is not solid reports 0xFFFFFFFF; solid colours are reduced to their 24 RGB
    // bits.
    if (b) return b->kind == BrushKind::Solid ? (b->colour & 0xFFFFFF) : 0xFFFFFFFFu;
    return pbo && pbo->iSolidColor != BRUSH_NOT_SOLID ? pbo->iSolidColor : 0xFFFFFFFFu;
}
