// The formatter's working store for one print job and its internal routines.
#pragma once

#include <cstdint>

#include "driver/formatter/fcintfc.h"
#include "driver/formatter/fcrecord.h"

constexpr int kFcPlanes = 6;
constexpr int kFcMaxChunks = 8;
constexpr uint32_t kFcChunkLimit = 9999999;
constexpr int kFcSliceColumns = 30000;
constexpr uint32_t kFcSliceBytes = 780000;
constexpr int kFcMaxSlices = 8;
constexpr int kFcHeaderSize = 34;
constexpr uint8_t kFcCodeDone = 24;

// Pen groups.
constexpr int kGroupColour = 0;
constexpr int kGroupPhoto = 1;
constexpr int kGroupBlack = 3;

struct FcPlane {
    uint8_t bits;
    uint32_t bitPlanes;
    uint8_t penType;
    uint16_t extraNozzles;
    int32_t rowOffset;
    int32_t ringSize;
    // Data ring: per bit-plane, chunks of whole lines.
    BYTE* chunk[2][kFcMaxChunks];
    int32_t linesPerChunk;
    // Line arrays, indexed by raster line modulo ringLines.
    int16_t* firstByte;
    int16_t* endByte;
    uint8_t* lineCode;
    int16_t* linePhase;
    // Next-line mark: one past the newest raster line stored (modes 1 to 3);
    // the next data slot (modes 4 and 5).
    int32_t nextLine;
    int32_t passMark[3];   // pass indexes 4, 5, 6
    uint16_t passLines;
    int32_t passBottom;    // first raster line of the pass's window
    int32_t asked;         // advance asked in the last pre-pass adjustment
    int32_t nozzlePos;
    bool near;
    bool lines;
    uint32_t drops;
};

struct FormatterStore {
    // Job settings.
    uint8_t config;
    uint8_t bpp;
    uint8_t resolutionMode;
    uint8_t shingleMode;
    uint8_t layoutCode;
    uint8_t printModeCode;
    uint16_t hFactor;
    uint16_t vFactor;
    uint16_t leftMargin;
    uint16_t topMargin;
    uint8_t envelopeMargin;
    // Settings the buffers were sized for (sizedValid 0: none).
    uint8_t sizedValid;
    uint8_t sizedConfig;
    uint8_t sizedBpp;
    uint8_t sizedMode;
    uint16_t sizedWidth;
    bool hasBuffers;
    bool startMarkSent;
    bool pageOpen;

    // Line geometry.
    uint16_t wordsPerLine;
    uint16_t bytesPerLine;
    uint16_t columnCapacity;

    FcPlane plane[kFcPlanes];
    int planeCount;

    // Pen geometry.
    uint16_t swathHeight;
    uint16_t colourNozzles;
    uint16_t blackNozzles;
    uint16_t colourShift;
    uint16_t blackShift;
    uint16_t firstPlane;
    uint16_t planesHandled;

    // Swath state.
    int32_t ringLines;
    int32_t lineCount;
    int32_t dueCount;
    int32_t lastLine;
    uint16_t lineSeen;
    int32_t headLine;
    int32_t resetLine;   // first raster line of the rings since the last reset
    int32_t storedLine;  // newest raster line stored in the rings
    int32_t colourRun;
    uint16_t passIndex;
    int32_t pendingMove;
    int32_t pendingAdvance;
    bool heldSwath;
    bool paperLoadPending;
    bool pageStartMove;
    // Direction state.
    uint8_t altState;
    uint8_t colourState;
    uint8_t lastDir;
    bool colourAltFlag;
    bool blackAltFlag;
    // Next swath (from the swath margins).
    int nextGroup;
    uint8_t nextPenId;
    uint8_t nextFixedDir;
    int32_t nextFirstByte;
    int32_t nextEndByte;
    // The held swath.
    int swGroup;
    uint8_t swPenId;
    uint8_t swFixedDir;
    uint8_t swDir;
    bool swInterlaced;
    uint8_t swBytesPerColumn;
    uint16_t swNozzles;
    int32_t swColumns;
    int32_t swFirstColumn;
    int32_t swLastColumn;
    uint32_t swathDots[3];
    uint32_t swathTotal;
    // Interlace start slices per group (0 colour, 1 photo, 2 black) and
    // pass index (0: index 5, 1: any other).
    uint16_t startSlice[3][2];
    uint16_t blackPassCounter[3];

    // Buffers.
    BYTE* swathOut;
    uint32_t swathOutSize;
    BYTE* slice[kFcMaxSlices];
    int sliceCount;
    bool firstSliceOwn;
    BYTE* compress[2];
    BYTE* bitCount;
    BYTE* lineArrays;
    BYTE* envelopeLine;
    BYTE* workLine;
    uint16_t bitMask[2][16];
    uint16_t passOffset[3][24];
    uint16_t masks2[2];
    uint16_t masks4[4];
    uint16_t masks3[3];
    uint16_t masks6[6];
    uint16_t masks8[8];

    uint32_t dotCounters[kFcPlanes];
};

inline FormatterStore* fcStore(DvDataRec* rec) {
    return rec ? static_cast<FormatterStore*>(rec->store) : nullptr;
}

// Store sizing.
bool FCInitStore(DvDataRec* rec, FormatterStore* st);
void FCFreeBuffers(FormatterStore* st);
void FCSetPlaneBits(FormatterStore* st);
void GetResolution(DvDataRec* rec, FormatterStore* st);

// Raster lines and swaths.
void ResetBuffers(int32_t line, DvDataRec* rec);
void FlushBuffers(DvDataRec* rec, bool final);
void PrintSwath(DvDataRec* rec, int32_t line, bool final);
uint8_t GetShingleMode(DvDataRec* rec);
void LoadShingleMasks(FormatterStore* st);
uint16_t GetRasterLineShingleMask(FormatterStore* st, int plane, int slot, int half);
uint16_t GetRasterLineShingleMask2(FormatterStore* st, int plane, int slot);
// Plane p of the store (cyan, magenta, yellow, then black or the photo
// pen's black, light cyan, light magenta) is plane fcCallerPlane(...) of the
// caller's buffer, whose order is the imaging's (the photo pen's inks there
// light cyan, light magenta, black); with two bits each colour ink's first
// level (the second follows it).
int fcCallerPlane(int config, bool twoBits, int p);
BYTE* fcSlotData(FormatterStore* st, int plane, int bitPlane, int32_t slot);
int32_t fcDataSlot(FormatterStore* st, int plane, int32_t line);
uint8_t fcLineCode(FormatterStore* st, int plane, int32_t line);
void fcStepCode(FormatterStore* st, int plane, int32_t line);

// Pen groups.
int fcGroupPlanes(FormatterStore* st, int group, int planes[3]);
uint16_t fcPlaneNozzles(FormatterStore* st, int plane);
bool fcInterlaced(FormatterStore* st, int group);

// Pass bookkeeping and rotation.
int32_t PreSwathAdjust(DvDataRec* rec, int32_t line);
int32_t PostSwathAdjust(DvDataRec* rec, int32_t line);
int32_t HiResPreSwathAdjust(DvDataRec* rec, int32_t line);
int32_t HiResPostSwathAdjust(DvDataRec* rec, int32_t line);
void SwathMargins(DvDataRec* rec, int group, int32_t line);
uint8_t GetPrintDir(DvDataRec* rec, int group);
int Rotate(DvDataRec* rec, int group, int32_t line);
// The bits of a raster word that a swath takes (take) and, for word bit b,
// the column its pixel goes to within the word's columns (column[b]).
// direct holds when every bit mask is a single bit of its own, so that a
// set bit leads straight to its column.
// When the taken bits are evenly spaced, step apart from bit low (spread),
// a line is also taken 64 dots at a time: block bit j * (16 / step) + q is
// word j's q-th taken bit, and blockColumn gives its column in the block.
struct FcWordBits {
    bool direct = false;
    uint16_t take = 0;
    int8_t column[16] = {};
    bool spread = false;
    int low = 0;
    uint8_t blockColumn[64] = {};
    // Step 4 spread, for a shuffle of 32 words: bit b of mask half h is
    // the bit shuffleControl[h][b] of its 64-bit group of four words, at
    // column shuffleColumn[h][b] of the 32 words.
    uint8_t shuffleControl[2][64] = {};
    uint8_t shuffleColumn[2][64] = {};
};
FcWordBits fcWordBits(const uint16_t bitMask[16], int slice, int step);
// One raster line's share of a swath: words [fromWord, toWord) of its data
// (d1, and d2 for a second bit plane, nullptr without one) under the
// shingle masks m1 and m2 go to the swath's columns from its first word
// firstWord, pixel slice, slice + step... of each word, stagger columns on;
// a dot sets bit in byte byteInCol of its column (bpc bytes each), up to
// columns columns.
struct FcLineRotation {
    const BYTE* d1 = nullptr;
    const BYTE* d2 = nullptr;
    uint16_t m1 = 0xFFFF;
    uint16_t m2 = 0xFFFF;
    int32_t fromWord = 0;
    int32_t toWord = 0;
    int32_t firstWord = 0;
    int slice = 0;
    int step = 1;
    int32_t stagger = 0;
    int32_t columns = 0;
    uint32_t bpc = 24;
    int byteInCol = 0;
    BYTE bit = 0x80;
};
// Both put the line's dots and answer the dots put. The plain form takes any
// bit masks and columns in any slice of slices; the fast form needs direct
// word bits and all the columns in slice0, and puts the same dots.
uint32_t fcRotateLinePlain(const FcLineRotation& r, const uint16_t bitMask[16], BYTE* const* slices);
// The fast form's roads: the best the processor has, or one of them (step
// 4's taken bits gathered by the processor's bit shuffle and listed, the
// dots listed with the processor's compress, blocks of 64 possible dots
// with their taken bits gathered by the processor's bit extract, blocks
// gathered with vector shifts, or word by word); the tests compare them
// all. A road a line cannot take falls back to the next one down.
enum class FcRotateRoad { Best, Listed, Blocks, Words, Shuffled, Extracted };
bool fcRotateRoadAvailable(FcRotateRoad road);
uint32_t fcRotateLine(const FcLineRotation& r, const FcWordBits& bits, BYTE* slice0,
                      FcRotateRoad road = FcRotateRoad::Best);
uint16_t GetHiResStartSlice(FormatterStore* st, int passIndex, int group);
void fcInitStartSlices(DvDataRec* rec, FormatterStore* st);

// Output.
void OutputSwath(DvDataRec* rec);
void LineFeed(DvDataRec* rec);
void ClearPrintSwath(FormatterStore* st);
uint32_t Compress(DvDataRec* rec, const BYTE* swath);
// The same encoding without the processor's packing instructions (Compress
// uses them where the processor has them: fcPackedCompression).
uint32_t CompressPlain(DvDataRec* rec, const BYTE* swath);
bool fcPackedCompression();
// The processor has the AVX-512 16-bit and byte compress (F, BW, VL, VBMI2)
// and POPCNT: the packed encoding and the listed rotations need them.
bool fcCompressInstructions();
// The word masks of one swath column of words 16-bit words (1..13): bit w
// of zero for a word that is zero, of repeat for a word (w > 0) equal to the
// word before it. The vector form (SSE2) and the plain form give the same
// masks; Compress uses the vector form where the build has it.
struct FcColumnMasks {
    uint16_t zero;
    uint16_t repeat;
};
FcColumnMasks fcColumnMasksPlain(const BYTE* col, uint32_t words);
FcColumnMasks fcColumnMasks(const BYTE* col, uint32_t words);
uint8_t fcPenCode(FormatterStore* st, int group);
// The set bits of count bytes: from a table of the bits of each byte value,
// or eight bytes at a time with the processor's population count where it
// has one (fcPackedBitCounts).
uint64_t fcCountBitsPlain(const BYTE* table, const BYTE* bytes, size_t count);
uint64_t fcCountBits(const BYTE* bytes, size_t count);
bool fcPackedBitCounts();

// Hardware layer.
void HwStartPrintJob(DvDataRec* rec);
void HwStartPage(DvDataRec* rec);
void HwEndPage(DvDataRec* rec);
void HwEndJob(DvDataRec* rec);
void HwPaperLoad(DvDataRec* rec);
void FCSetHeadTypes(DvDataRec* rec);

