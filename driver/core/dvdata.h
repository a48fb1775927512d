// The formatter's input record (DvDataRec, driver/formatter/fcrecord.h),
// filled by the core from the device state and the cartridge data at every
// document and page start of the direct road, with the printer output as
// its output; and the cartridge configuration derived with it.
#pragma once

#include "driver/formatter/fcrecord.h"
#include "platform/base/wintypes.h"

struct PDEV;

// Allocates and clears the record on the device heap into pdev->dvData;
// null when the heap is exhausted.
DvDataRec* allocateDvDataRec(PDEV* pdev);
// Fills the record from the device state (document and page start).
void initDvDataRec(PDEV* pdev);
// Configuration from the record's left and right cartridge characters.
BYTE getNumPlanes(const DvDataRec* rec);
uint16_t getTopMargin(const PDEV* pdev);
int16_t getLeftMargin(const PDEV* pdev, const DvDataRec* rec);
BYTE getBitsPerPixel(const PDEV* pdev, const DvDataRec* rec);
BYTE getEnvelopeOption(const PDEV* pdev);
// 1 when the print-mode code is 4 or 5 (lines are sent twice).
int isReallyHighQuality(const PDEV* pdev);
// The formatter's six dot counts since the last reading.
void retrieveDotCounts(PDEV* pdev, DWORD counts[6]);
// Marks the formatter job aborted.
void AbortJob(PDEV* pdev);
