// The imaging pipeline of the direct road: document, page and line, each
// handed on to the formatter. Its caller (the core) fills an ImagingPage
// from its own device state at every call and keeps the pipeline's state,
// an ImagingState, between the calls; the pipeline reaches nothing else of
// its caller.
#pragma once

#include "driver/imaging/colorpixel.h"
#include "platform/base/wintypes.h"

struct DvDataRec;
struct HalftoneModule;
struct ColorCache;

// What the pipeline reads of a page: its settings, the line buffers its
// caller allocated for the band, and the formatter record the lines go to.
struct ImagingPage {
    LONG lineWidth;         // printable pixels across a raster line, before widening
    USHORT resolution;      // dots per inch across the line
    BYTE printMode;         // 1 to 5; 4 and 5 widen the line by 2 and 4
    BYTE halftoneMode;
    SHORT configuration;    // the cartridge configuration (1, 3, 4, 6)
    BYTE colorMatching;     // 3 maps the page to grey
    ULONG mediaType;
    const WCHAR* docName;   // null: none
    CHAR brightness;
    CHAR contrast;
    BYTE* planeBuffer;      // the halftoned planes of one line
    ULONG planeBufferSize;
    BYTE* errorBuffer;      // error rows of the diffusion, or the enhanced halftoner's scratch
    ULONG errorBufferSize;
    DvDataRec* formatter;   // null: no formatter job
};

// The pipeline's own state, kept by its caller between the calls, one per
// printer device; zero before the first document.
struct ImagingState {
    BYTE toneTable[256];    // the document's brightness and contrast
    SHORT identityTone;     // 1 when the tone table changes nothing
    PixelFunction colorFunction;
    ColorCache* colorCache;
    HalftoneModule* halftoneModule;
    USHORT errDiffValues[3];
};

// Document start: makes the tone table and starts the formatter's job
// unless it runs already. 1 success, 0 failure (no formatter record, or the
// formatter refused the job).
int NewDoc(const ImagingPage* page, ImagingState* state);
// Page start: releases what an earlier page left, chooses the colour
// function and halftoner, starts the formatter's page. 1 success, 0 failure
// (the page's state is then released).
int NewPage(const ImagingPage* page, ImagingState* state);
// One band line of red, green, blue pixels, first to last pixel, halftoned
// and handed to the formatter; pixels beyond what the buffers hold are
// never converted. With sameLineAgain the widened line just sent is sent
// again (Really High Quality): the enhanced halftoner's scratch still holds
// its ink levels. 0.
int SendLine(const ImagingPage* page, ImagingState* state, BYTE* rgbRow, LONG firstPixel, LONG lastPixel,
             LONG rasterLine, bool sameLineAgain = false);
// One line of halftoned planes (one-bit bands), first to last byte, to the
// formatter: 0.
int SendLineDirect(const ImagingPage* page, BYTE* planes, LONG firstByte, LONG lastByte, LONG rasterLine);
// Page end and document end (an aborted job ends with the document only):
// release the page's state and end the formatter's page or job (null: none).
// 0. The page's dot counts stay with the formatter until its caller reads
// them (FCGetInkUsage).
int FinishPage(ImagingState* state, DvDataRec* formatter);
int FinishDoc(ImagingState* state, DvDataRec* formatter);

enum class Halftoner { Mono, Matrix, ErrDiff, Enhanced };

// The page's halftoner by halftone mode and print mode.
Halftoner chooseHalftoner(int halftoneMode, int printMode);
// The configuration after the grey mapping of colour matching 3.
int imagingGreyConfiguration(int configuration, int colorMatching);
// Ink set of the enhanced halftoner for a grey-mapped configuration.
uint32_t enhancedInkSet(int configuration);
// Threshold and dot values of error diffusion by the record's print-mode
// code (null: the lowest, draft). An ink's dot value is the ink its pen's
// drop lays, so in draft, where every pen's drop covers one pixel's cell,
// black and the light inks take the colour inks' value.
void setErrDiffValues(ImagingState* state, const DvDataRec* rec);
// Line width in pixels and bytes per plane of the page.
LONG imagingLineWidth(const ImagingPage* page);
ULONG imagingPlaneBytes(const ImagingPage* page);
// Releases the page's colour cache and enhanced module (each at most once).
void releasePageImaging(ImagingState* state);
