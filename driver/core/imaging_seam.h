// The calls the core makes into the imaging pipeline on the direct road.
// The imaging subsystem (driver/imaging) implements them.
#pragma once

#include "platform/base/wintypes.h"

struct PDEV;

// Document and page start: 1 success, 0 failure.
int NewDoc(PDEV* pdev);
int NewPage(PDEV* pdev);
// One band line of red, green, blue pixels, first to last pixel: 0.
int SendLine(PDEV* pdev, BYTE* rgbRow, LONG firstPixel, LONG lastPixel, LONG rasterLine);
// One line of halftoned planes (one-bit bands), first to last byte: 0.
int SendLineDirect(PDEV* pdev, BYTE* planes, LONG firstByte, LONG lastByte, LONG rasterLine);
// Page end (reads the dot counts through GetInkCounts) and document end: 0.
int FinishPage(PDEV* pdev);
int FinishDoc(PDEV* pdev);
