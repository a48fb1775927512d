// DvDataRec: the formatter's input record, filled by the core from the
// device state and the cartridge data at every document and page start of
// the direct road; and the cartridge configuration derived with it.
#pragma once

#include "driver/core/output.h"
#include "platform/base/wintypes.h"

struct PDEV;

struct DvDataRec {
    void* store;         // the formatter's FormatterStore for the job; the core never touches it
    PDEV* pdev;          // the device state
    int16_t leftMargin;  // device pixels of the widened line
    uint16_t widthLimit; // 2400
    uint16_t topMargin;  // 600-dpi lines
    BYTE alignD;
    BYTE alignC;
    BYTE bitsPerPixel;   // 1 or 2
    BYTE numPlanes;      // configuration 0, 1, 3, 4 or 6
    BYTE compressSwaths; // always 1
    BYTE pageClass;      // 0 text only, 1 mixed or not classified, 2 images
    BYTE alignA;
    BYTE leftCartridge;  // left cartridge type character
    BYTE paperCode;      // 253 envelope, 254 banner, 255 other paper
    BYTE sheetFeeder;    // 0 for manual feed
    BYTE mediaCode;
    BYTE printModeCode;
    BYTE rightCartridge;
    BYTE alignB;
    BYTE alignF;
    BYTE alignE;
    BYTE envelopeOption;
    BYTE abortFlag;      // 1 once the job is aborted
};

// Cartridge configurations (numPlanes).
constexpr BYTE CONFIG_NONE = 0;
constexpr BYTE CONFIG_BLACK = 1;
constexpr BYTE CONFIG_COLOR = 3;
constexpr BYTE CONFIG_BLACK_COLOR = 4;
constexpr BYTE CONFIG_PHOTO_COLOR = 6;

constexpr BYTE PAPERCODE_ENVELOPE = 253;
constexpr BYTE PAPERCODE_BANNER = 254;
constexpr BYTE PAPERCODE_OTHER = 255;
constexpr uint16_t kDvWidthLimit = 2400;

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
