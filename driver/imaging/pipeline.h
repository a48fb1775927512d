// The imaging pipeline of the direct road: document, page and line. It
// keeps no state of its own; everything lives in the device state and the
// formatter record. The core calls the entry points of
// driver/core/imaging_seam.h.
#pragma once

#include "driver/core/imaging_seam.h"
#include "platform/base/wintypes.h"

struct PDEV;
struct DvDataRec;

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
