// No-dither and matrix halftoners.
#include "driver/imaging/halftone.h"
#include "driver/imaging/pixelrow.h"

const BYTE HalftoneMatrices[kMatrixBlockBytes] = {
#include "driver/imaging/data/halftone_matrices.inc"
};

// Each matrix is a 16384-byte block indexed by the line and the pixel, both wrapped, so the
// pattern tiles the page; yellow's block holds a 64-by-64 matrix, the others 128-by-128.
BYTE matrixThreshold(MatrixId id, LONG line, LONG x) {
    if (id == YellowMatrix) return HalftoneMatrices[6 * 16384 + (line & 63) * 64 + (x & 63)];
    return HalftoneMatrices[static_cast<int>(id) * 16384 + (line & 127) * 128 + (x & 127)];
}

void MonoNoHalftone(const BYTE* line, BYTE* blackPlane, LONG, LONG first, LONG last, LONG) {
    // An empty or reversed span writes nothing.
    if (!line || !blackPlane || first > last) return;
    BYTE mask = static_cast<BYTE>(0x80 >> (first & 7));
    BYTE acc = 0;
    // The byte holding the first pixel is written whole, so its bits before the first pixel come
    // out clear.
    BYTE* out = blackPlane + first / 8;
    for (LONG x = first; x <= last; ++x) {
        const BYTE* p = line + 3 * x;
        // Only pure white (255, 255, 255) leaves a pixel without a black dot; every other colour
        // gets one.
        if (!(p[0] == 255 && p[1] == 255 && p[2] == 255)) acc |= mask;
        if (mask == 1) {
            *out++ = acc;
            acc = 0;
            mask = 0x80;
        } else {
            mask >>= 1;
        }
    }
    // A span that ends mid-byte still stores its last partial byte.
    if (mask != 0x80) *out = acc;
}

void MatrixHalftone(const HalftoneLine& h) {
    if (h.first > h.last) return;
    PixelRow row = pixelRow(h.toneTable, h.identityTone, h.colorFunction, h.pixel);
    const int config = h.configuration;
    const bool two = h.bitsPerPixel == 2;
    const bool code4 = h.printModeCode == 4;
    const LONG L = h.rasterLine;
    // Each ink's matrix row is chosen once per line, by the configuration and the line wrapped at
    // 128 (yellow's at 64); pixels then index it by x alone.
    const BYTE* rowC = HalftoneMatrices + (config == 3 ? CyanMatrix3 : CyanMatrix4) * 16384 + (L & 127) * 128;
    const BYTE* rowM = HalftoneMatrices + (config == 3 ? MagentaMatrix3 : MagentaMatrix4) * 16384 + (L & 127) * 128;
    const BYTE* rowK = HalftoneMatrices + (config == 1 ? BlackMatrix1 : BlackMatrix4) * 16384 + (L & 127) * 128;
    const BYTE* rowLC = HalftoneMatrices + CyanMatrix4 * 16384 + (L & 127) * 128;
    const BYTE* rowLM = HalftoneMatrices + MagentaMatrix4 * 16384 + (L & 127) * 128;
    const BYTE* rowY = HalftoneMatrices + YellowMatrix * 16384 + (L & 63) * 64;
    const bool hasCMY = config == 3 || config == 4 || config == 6;
    const bool hasK = config == 1 || config == 4 || config == 6;
    const bool hasLight = config == 6;
    BYTE acc[PLANE_INK_COUNT] = {};
    BYTE* out[PLANE_INK_COUNT];
    // Inks the layout lacks get no pointer, so store skips them.
    for (int i = 0; i < PLANE_INK_COUNT; ++i) out[i] = h.planes.plane[i] ? h.planes.plane[i] + h.first / 8 : nullptr;
    BYTE mask = static_cast<BYTE>(0x80 >> (h.first & 7));
    // A dot when the level is nonzero and beats the scaled threshold: scale 4 with threshold 10
    // needs a level above 40.
    auto one = [&](int v, int t, int scale) { return v != 0 && t * scale < v; };
    auto colour = [&](int v, int t, PlaneInk first, PlaneInk second) {
        if (!two) {
            if (one(v, t, code4 ? 2 : 1)) acc[first] |= mask;
            return;
        }
        // Two bits per pixel: a level of 128 or more uses its excess over 128. With t 100, half is
        // 50, so v 200 gives 72 and a second-plane dot, and v 100 gives a first-plane dot.
        int half = t >> 1;
        if (v >= 128) {
            if (half < v - 128)
                acc[second] |= mask;
            else
                acc[first] |= mask;
        } else if (v > half) {
            acc[first] |= mask;
        }
    };
    auto store = [&] {
        for (int i = 0; i < PLANE_INK_COUNT; ++i)
            if (out[i]) {
                *out[i]++ = acc[i];
                acc[i] = 0;
            }
    };
    enum { C = 0, M, Y, K, LC, LM };
    forEachLevelRun(row, h.line, h.first, h.last, 1, [&](LONG from, LONG n, const InkLevels* levels) {
        for (LONG j = 0; j < n; ++j) {
            const LONG x = from + j;
            const BYTE* px = levels[j];
            int xi = x & 127, yi = x & 63;
            if (hasLight) {
                if (one(px[LC], rowLC[xi], code4 ? 4 : 1)) acc[PLANE_LIGHT_CYAN] |= mask;
                if (one(px[LM], rowLM[xi], code4 ? 4 : 1)) acc[PLANE_LIGHT_MAGENTA] |= mask;
            }
            if (hasCMY) {
                colour(px[C], rowC[xi], PLANE_CYAN, PLANE_CYAN2);
                colour(px[M], rowM[xi], PLANE_MAGENTA, PLANE_MAGENTA2);
            }
            if (hasK && one(px[K], rowK[xi], code4 ? 4 : 1)) acc[PLANE_BLACK] |= mask;
            // Yellow reads the 64-wide row with x wrapped at 64.
            if (hasCMY) colour(px[Y], rowY[yi], PLANE_YELLOW, PLANE_YELLOW2);
            if (mask == 1) {
                store();
                mask = 0x80;
            } else {
                mask >>= 1;
            }
        }
    });
    // Flushes the last partial byte of every plane.
    if (mask != 0x80) store();
}
