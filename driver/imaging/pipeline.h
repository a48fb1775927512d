// The imaging pipeline of the direct road: document, page and line, each
// handed on to the formatter. It keeps no state of its own; everything
// lives in the device state and the formatter record. The core calls it.
#pragma once

#include "platform/base/wintypes.h"

struct PDEV;
struct DvDataRec;

// Document and page start: 1 success, 0 failure.
int NewDoc(PDEV* pdev);
int NewPage(PDEV* pdev);
// One band line of red, green, blue pixels, first to last pixel: 0.
int SendLine(PDEV* pdev, BYTE* rgbRow, LONG firstPixel, LONG lastPixel, LONG rasterLine);
// One line of halftoned planes (one-bit bands), first to last byte: 0.
int SendLineDirect(PDEV* pdev, BYTE* planes, LONG firstByte, LONG lastByte, LONG rasterLine);
// Page end and document end: 0. The page's dot counts stay with the
// formatter until its caller reads them (FCGetInkUsage).
int FinishPage(PDEV* pdev);
int FinishDoc(PDEV* pdev);

enum class Halftoner { Mono, Matrix, ErrDiff, Enhanced };

// The page's halftoner by halftone mode and print mode.
Halftoner chooseHalftoner(int halftoneMode, int printMode);
// The configuration after the grey mapping of colour matching 3.
int imagingGreyConfiguration(const PDEV* pdev);
// Ink set of the enhanced halftoner for a grey-mapped configuration.
uint32_t enhancedInkSet(int configuration);
// Threshold and dot values of error diffusion by the record's print-mode code.
void setErrDiffValues(PDEV* pdev, const DvDataRec* rec);
// Line width in pixels and bytes per plane of the page.
LONG imagingLineWidth(const PDEV* pdev);
ULONG imagingPlaneBytes(const PDEV* pdev);
// Releases the page's colour cache and enhanced module (each at most once).
void releasePageImaging(PDEV* pdev);
