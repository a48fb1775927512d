// Table-driven colour conversion: neutral and chromatic pixels through a
// render table and the colour cache, the converters of each cartridge
// configuration, and the ctma family of pixel functions.
#pragma once

#include "driver/imaging/colorcache.h"
#include "driver/imaging/colorpixel.h"
#include "driver/imaging/colortable.h"

void ConvertCMY(ColorPixel* pixel, const ColorRenderTable* table);
void ConvertGray(ColorPixel* pixel, const ColorRenderTable* table);
void ColorConvert4(ColorPixel* pixel, const ColorRenderTable* table);
void ColorConvert3(ColorPixel* pixel, const ColorRenderTable* table);
void ColorConvert6(ColorPixel* pixel, const ColorRenderTable* table, const BYTE* const curves[6]);
void ColorConvert1(ColorPixel* pixel, const BYTE* curve);

// The converters' arithmetic, shared by the pixel functions and the row
// conversion (pixelrow.h), which must give the same levels.

// ConvertGray's blend of the two grid greys lo and hi around a level with
// weight w = level & 15 for hi: the weights add up to 15, so the blend
// keeps 15/16 of the grid inks.
inline void blendGrey(const BYTE lo[4], const BYTE hi[4], int w, BYTE out[4]) {
    for (int i = 0; i < 4; ++i) out[i] = static_cast<BYTE>((lo[i] * (15 - w) + hi[i] * w) >> 4);
}

// ColorConvert6's step from a table's four inks to the photo cartridge's
// six (cyan, magenta, yellow, black, light cyan, light magenta): each ink
// through its curve, black taken out of the three colours.
inline void photoInks(const BYTE cmyk[4], const BYTE* const curves[6], BYTE out[6]) {
    const int c = curves[0][cmyk[0]], m = curves[1][cmyk[1]], y = curves[2][cmyk[2]], k = curves[3][cmyk[3]];
    out[4] = curves[4][cmyk[0]];
    out[5] = curves[5][cmyk[1]];
    out[0] = static_cast<BYTE>(c > k ? c - k : 0);
    out[1] = static_cast<BYTE>(m > k ? m - k : 0);
    out[2] = static_cast<BYTE>(y > k ? y - k : 0);
    out[3] = static_cast<BYTE>(k);
}

// ColorConvert1's black: the pixel's darkness (3 red, 4 green, 1 blue in
// eighths) through the media's curve.
inline BYTE blackLevel(BYTE red, BYTE green, BYTE blue, const BYTE* curve) {
    return curve[255 - ((3 * red + 4 * green + blue) >> 3)];
}

// One function of the ctma family: its name, the converter it runs and
// what it binds.
struct CtmaBinding {
    const char* name;
    PixelFunction function;
    int converter;          // 1, 3, 4 or 6
    const char* tableName;  // null for converter 1
    int curveSet;           // media for converter 1, photo function index for 6
};
// What a ctma function converts with, looked up once for the whole run of
// the program: its converter, its render table (null when the function's
// table is missing, and for converter 1) and its curves (converter 6: the
// six photo curves; converter 1: curve[0] is the media's black curve).
struct CtmaSetup {
    int converter;
    const ColorRenderTable* table;
    const BYTE* curve[6];
};
// The 50 functions.
const CtmaBinding* ctmaBindings(size_t* count);
// The function of a name, null when there is none.
PixelFunction findCtmaFunction(const char* name);
// The binding of a function, null when it is not one of the family.
const CtmaBinding* findCtmaBinding(PixelFunction function);
// The set-up of a function, null when it is not one of the family.
const CtmaSetup* findCtmaSetup(PixelFunction function);
