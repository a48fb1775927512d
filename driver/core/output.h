// Printer output of the driver and the two row coders. SendCommand writes
// the printer command stream of the direct road; myWrite and _myWriteSpool
// write the QEMF spool stream. Both go through the device state's 32 KB
// outputBuffer and hand the spooler pieces of at most 32,768 bytes.
#pragma once

#include "platform/base/wintypes.h"

struct PDEV;

constexpr DWORD kOutputBufferSize = 32768;

// Writes count bytes to the printer (direct road). A write that takes
// nothing, fails or faults sets the abort bit of docState and drops the
// rest of this call; a short write is followed by the rest of its piece.
void SendCommand(PDEV* pdev, const BYTE* bytes, DWORD count);

// Appends count bytes to the QEMF stream (QEMF road); streamOffset counts
// them first.
void myWrite(PDEV* pdev, const void* bytes, DWORD count);
// Sends the waiting bytes of outputBuffer to the spooler; answers the bytes
// offered when the last write took something, else 0. A failed write sets
// the abort bit (the stream is broken from there on).
DWORD _myWriteSpool(PDEV* pdev);

// 24-bit row code of rows of width pixels, rows strideBytes apart; the
// length of the code, or -1 when it does not fit capacity - 4 bytes.
LONG compressTriBYTE(const BYTE* src, LONG capacity, BYTE* dst, LONG rows, LONG strideBytes, LONG width);
// PackBits code of count bytes; -1 for fewer than 3 bytes or when the code
// grows past count - 2. dst must hold count + 10 bytes.
LONG compressBYTE(const BYTE* src, BYTE* dst, LONG count);
