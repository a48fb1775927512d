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

// One function of the ctma family: its name, the converter it runs and
// what it binds.
struct CtmaBinding {
    const char* name;
    PixelFunction function;
    int converter;          // 1, 3, 4 or 6
    const char* tableName;  // null for converter 1
    int curveSet;           // media for converter 1, photo function index for 6
};
// The 50 functions.
const CtmaBinding* ctmaBindings(size_t* count);
// The function of a name, null when there is none.
PixelFunction findCtmaFunction(const char* name);
// The binding of a function, null when it is not one of the family.
const CtmaBinding* findCtmaBinding(PixelFunction function);
