// PDEV: the rendering driver's device state, one per printer DC, held on
// its own device heap. It holds the imaging pipeline's state for it; the
// pipeline is handed what it reads of the page at every call (band.cpp).
#pragma once

#include "driver/core/heap.h"
#include "driver/core/output.h"
#include "driver/imaging/pipeline.h"
#include "formats/devmode.h"
#include "platform/base/wintypes.h"
#include "platform/engine/ddi.h"

struct DvDataRec;
struct SURFOBJ;

constexpr USHORT kSignaturePortrait = 0x8888;
constexpr USHORT kSignatureLandscape = 0x8889;

// docState bits.
constexpr SHORT DOC_OPEN = 0x1;
constexpr SHORT DOC_PAGE_OR_ABORT = 0x2;  // QEMF: a page is open; direct: the job is aborted

// spoolFlags bits.
constexpr BYTE SPOOLFLAG_OUTPUT_TO_FILE = 0x1;

constexpr ULONG kPageTableSize = 65520;
constexpr ULONG kObjectCacheSize = 3072;

// Drawing state mirror of the QEMF writer: what the playback DC holds.
struct QemfClipState {
    ULONG uniq;
    ULONG active;
    ULONG kind;  // 1 rectangle, 3 complex path
    RECTL rect;
};
struct QemfPenState {
    ULONG fl;
    ULONG iJoin;
    ULONG iEndCap;
    ULONG width;
    ULONG miterLimit;
    ULONG cstyle;
    ULONG pstyle;
    ULONG styleState;
    ULONG* styleCopy;  // device-heap copy of the style array
    ULONG color;       // 0xFFFFFFFF after a simple solid pen
};
struct QemfDrawState {
    ULONG bkMode;
    ULONG rop2;
    ULONG fillMode;
    ULONG stretchMode;
    ULONG bkColor;
    ULONG textColor;
    float miterLimit;
    QemfClipState clipState;
    QemfPenState penState;
};

// QEMF writer state.
struct QemfState {
    ULONG nextObjectId;
    BYTE* objectCache;  // 3 x 64 entries: fonts, brushes, pens
    ULONG fontCacheCount;
    ULONG brushCacheCount;
    ULONG penCacheCount;
    ULONG objectCacheSize;
    ULONG fontListCount;
    BYTE* fontList;  // fontListCount records of 64 bytes
    QemfDrawState draw;
    ULONG streamOffset;
    BYTE* pageTable;  // kPageTableSize bytes laid out as the page index body
    BYTE streamBroken;  // a spool write failed: the stream is incomplete
};

struct PDEV {
    HANDLE driverModule;
    DeviceHeap* deviceHeap;
    HANDLE printerHandle;
    WCHAR* docName;
    HDEV engineDevice;
    HSURF deviceSurface;
    ULONG bandMemory;
    HBITMAP bandBitmap;
    SURFOBJ* bandSurface;
    BYTE* bandBits;
    HPALETTE palette;
    LONG pageGeometry[PG_COUNT];
    USHORT signature;
    SHORT bandIndex;
    SHORT docState;
    USHORT outputFill;
    SHORT bandExtent;
    SHORT bandCount;
    SHORT copies;
    SHORT paperSource;
    SHORT paperSize;
    BYTE layoutChanged;
    CHAR contrast;
    USHORT resolution;
    BYTE printMode;
    ULONG mediaType;
    BYTE halftoneMode;
    CHAR brightness;
    BYTE colorMatching;
    BYTE collate;
    DriverDevmode* devmodeCopy;
    BYTE spoolType;
    BYTE spoolFlags;
    QemfState qemf;
    WCHAR deviceName[32];
    WCHAR portName[32];
    BYTE outputBuffer[kOutputBufferSize];
    LONG rasterLine;
    LONG linesDumped;
    SHORT pageCounters[4];
    ULONG dotTotals[6];
    BYTE alignment[6];
    BYTE cartridgeIds[2];
    SHORT pageCount;
    SHORT inkCountOff;
    SHORT numPlanes;
    DvDataRec* dvData;
    ImagingState imaging;
    BYTE* planeBuffer;
    ULONG planeBufferSize;
    BYTE* errorBuffer;
    ULONG errorBufferSize;
    BYTE* landscapeLine;
    ULONG landscapeLineSize;
    BYTE* wideLine;
    ULONG wideLineSize;
    ULONG compressRows;
};

// TRUE for a device state with a valid signature.
BOOL bValidatePDEV(const PDEV* pdev);
// Makes resolution and printMode agree.
void VerifyResAndQuality(PDEV* pdev);
// Frees everything of the device state, the state itself included.
void freePDEV(PDEV* pdev);
// Replaces the document name with a copy of `name` (null: none) on the
// device heap; FALSE when the copy cannot be allocated.
BOOL setDocumentName(PDEV* pdev, const WCHAR* name);
// Releases the band bitmap, the line buffers and the device surface.
void releaseSurfaces(PDEV* pdev);
// Convenience readers of the page geometry.
inline bool isLandscape(const PDEV* pdev) { return pdev->signature == kSignatureLandscape; }
inline bool isBannerPaper(const PDEV* pdev) { return pdev->paperSize == kPaperBanner1 || pdev->paperSize == kPaperBanner2; }
