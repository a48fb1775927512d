// Codes that the kernel graphics engine (platform/engine) shares with both
// user-mode drawing call sets (platform/base/gdirecords.h): its drawing
// functions take the two-operand raster operations and stretch modes as
// the calls do, and its logical fonts have the same face-name length.
// Kept apart from the user-mode records so that the rendering driver,
// which sees the engine's headers, does not see those.
#pragma once

#include "platform/base/wintypes.h"

constexpr int LF_FACESIZE = 32;

// Two-operand raster operations between pen and destination (the low
// bytes of a MIX).
constexpr ULONG R2_BLACK = 1;
constexpr ULONG R2_NOTMERGEPEN = 2;
constexpr ULONG R2_MASKNOTPEN = 3;
constexpr ULONG R2_NOTCOPYPEN = 4;
constexpr ULONG R2_MASKPENNOT = 5;
constexpr ULONG R2_NOT = 6;
constexpr ULONG R2_XORPEN = 7;
constexpr ULONG R2_NOTMASKPEN = 8;
constexpr ULONG R2_MASKPEN = 9;
constexpr ULONG R2_NOTXORPEN = 10;
constexpr ULONG R2_NOP = 11;
constexpr ULONG R2_MERGENOTPEN = 12;
constexpr ULONG R2_COPYPEN = 13;
constexpr ULONG R2_MERGEPENNOT = 14;
constexpr ULONG R2_MERGEPEN = 15;
constexpr ULONG R2_WHITE = 16;

// Stretch modes.
constexpr ULONG BLACKONWHITE = 1;
constexpr ULONG WHITEONBLACK = 2;
constexpr ULONG COLORONCOLOR = 3;
constexpr ULONG HALFTONE = 4;
