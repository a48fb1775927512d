// Choice of the page's pixel colour function, and the pixel functions that
// need no render table.
#pragma once

#include "driver/imaging/colorpixel.h"
#include "platform/base/wintypes.h"

struct ImagingPage;
struct ImagingState;

// The ctma function for a configuration, media, colour matching and print
// mode; null for configurations 0, 2, 5 or a media outside 1 to 6.
PixelFunction getColorFunction(int configuration, int media, int matching, int printMode);
// Sets the page's colour function in the state and, unless the page is
// grey-mapped to black only, its colour cache (null when none can be made).
void setColorFunction(const ImagingPage* page, ImagingState* state);

void pclPixelValue(ColorPixel* pixel);
void pclCompositePixelValue(ColorPixel* pixel);
void cmykPixelValue(ColorPixel* pixel);
void cmyPixelValue(ColorPixel* pixel);
void grayPixelValue(ColorPixel* pixel);
void compositeGrayPixelValue(ColorPixel* pixel);

// The name of a pixel function (for diagnostics and tests), or null.
const char* pixelFunctionName(PixelFunction function);

// The exact document name of the plain-inversion jobs.
bool isDosEmulationJob(const WCHAR* docName);
