// Line helpers of the band dump: inverting, trimming to the inked span,
// mirroring, widening, and building landscape scanlines from band columns.
#pragma once

#include <array>

#include "platform/base/wintypes.h"

struct PDEV;

extern const std::array<BYTE, 256> ReverseTable;
extern const std::array<BYTE, 256> hotBits;

void reverseBytes(BYTE* bytes, LONG count);
// First and last byte that is not zero; FALSE for a blank line.
BOOL findFirstAndLast1BPP(const BYTE* line, LONG count, LONG* first, LONG* last);
// First and last pixel that is not white; FALSE for a blank line.
BOOL findFirstAndLast24BPP(const BYTE* line, LONG pixels, LONG* first, LONG* last);
// out = the bytes first..last of line in reverse order, each bit-reversed
// (byte i lands at count - 1 - i); out is cleared first.
void mirrorBitOrder(const BYTE* line, BYTE* out, LONG count, LONG first, LONG last);
// The same for 3-byte pixels (pixel i lands at pixels - 1 - i).
void mirrorPixelOrder(const BYTE* line, BYTE* out, LONG pixels, LONG first, LONG last);
// The inked span [first, last] of a line of `count` units once the line is mirrored.
void mirrorSpan(LONG count, LONG* first, LONG* last);
// Every pixel repeated 2 or 4 times.
void doubleInputLine(BYTE* out, const BYTE* line, LONG pixels);
void quadrupleInputLine(BYTE* out, const BYTE* line, LONG pixels);
// A 24-bit band column (band-local x) as a scanline in landscapeLine, top
// to bottom (or bottom to top); FALSE for a blank column.
BOOL getscanline(LONG column, PDEV* pdev, LONG* first, LONG* last);
BOOL getReversedScanline(LONG column, PDEV* pdev, LONG* first, LONG* last);
// A one-bit band column packed into planeBuffer, a set bit ink.
BOOL getmonoscanline(LONG column, PDEV* pdev, BYTE* out, LONG* first, LONG* last);
