// Surfaces: bitmaps over caller memory or engine memory, and device
// surfaces that a driver owns and draws on itself. A driver associates a
// surface with its engine device (naming the drawing calls it hooks),
// locks it to get the SURFOBJ its hooks receive, marks a device surface
// for banding, and deletes it.
#pragma once

#include <cstddef>

#include "platform/base/wintypes.h"
#include "platform/engine/ddi.h"

// iBitmapFormat values.
constexpr ULONG BMF_1BPP = 1;
constexpr ULONG BMF_4BPP = 2;
constexpr ULONG BMF_8BPP = 3;
constexpr ULONG BMF_16BPP = 4;
constexpr ULONG BMF_24BPP = 5;
constexpr ULONG BMF_32BPP = 6;
constexpr ULONG BMF_4RLE = 7;
constexpr ULONG BMF_8RLE = 8;

// Bits a pixel of a bitmap format; 0 for the run-length formats and
// anything else that has no fixed pixel size.
inline ULONG formatBits(ULONG format) {
    switch (format) {
    case BMF_1BPP: return 1;
    case BMF_4BPP: return 4;
    case BMF_8BPP: return 8;
    case BMF_16BPP: return 16;
    case BMF_24BPP: return 24;
    case BMF_32BPP: return 32;
    default: return 0;
    }
}

// fjBitmap and EngCreateBitmap flags.
constexpr ULONG BMF_TOPDOWN = 0x0001;
constexpr ULONG BMF_NOZEROINIT = 0x0002;
constexpr ULONG BMF_DONTCACHE = 0x0004;
constexpr ULONG BMF_USERMEM = 0x0008;

// iType values.
constexpr USHORT STYPE_BITMAP = 0;
constexpr USHORT STYPE_DEVICE = 1;
constexpr USHORT STYPE_DEVBITMAP = 3;

// Drawing calls a driver hooks on a surface (EngAssociateSurface).
constexpr FLONG HOOK_BITBLT = 0x00000001;
constexpr FLONG HOOK_STRETCHBLT = 0x00000002;
constexpr FLONG HOOK_PLGBLT = 0x00000004;
constexpr FLONG HOOK_TEXTOUT = 0x00000008;
constexpr FLONG HOOK_PAINT = 0x00000010;
constexpr FLONG HOOK_STROKEPATH = 0x00000020;
constexpr FLONG HOOK_FILLPATH = 0x00000040;
constexpr FLONG HOOK_STROKEANDFILLPATH = 0x00000080;
constexpr FLONG HOOK_LINETO = 0x00000100;
constexpr FLONG HOOK_COPYBITS = 0x00000400;

struct SURFOBJ {
    DHSURF dhsurf;   // the driver's data of a device surface
    HSURF hsurf;
    DHPDEV dhpdev;   // the driver's device state, once associated
    HDEV hdev;
    SIZEL sizlBitmap;
    ULONG cjBits;    // bytes of the pixel block (bitmaps)
    PVOID pvBits;    // start of the pixel block (lowest address)
    PVOID pvScan0;   // first scan line (the top row)
    LONG lDelta;     // bytes from one row to the next (negative bottom-up)
    ULONG iUniq;
    ULONG iBitmapFormat;
    USHORT iType;
    USHORT fjBitmap;
};

// Bytes of one row of a bitmap in the format: rows are padded to 4 bytes.
LONG bitmapRowBytes(ULONG iFormat, LONG width);

// A bitmap surface. With pvBits the pixels are the caller's memory of
// rows lDelta bytes apart (lDelta 0: the padded row size), top row first
// with BMF_TOPDOWN; without pvBits the engine allocates the block (cleared
// unless BMF_NOZEROINIT). 0 on failure (bad size or format, no memory).
HBITMAP EngCreateBitmap(SIZEL sizl, LONG lWidth, ULONG iFormat, FLONG fl, PVOID pvBits);
// A device surface without pixels, drawn by the driver's hooks.
HSURF EngCreateDeviceSurface(DHSURF dhsurf, SIZEL sizl, ULONG iFormatCompat);
// Associates the surface with the engine device and sets the hooked calls.
BOOL EngAssociateSurface(HSURF hsurf, HDEV hdev, FLONG flHooks);
// Makes the device surface a banding surface: the engine journals each
// page and replays it band by band.
BOOL EngMarkBandingSurface(HSURF hsurf);
// The surface object of the surface (one per surface, stable while it
// lives), or null; each lock takes a count EngUnlockSurface gives back.
SURFOBJ* EngLockSurface(HSURF hsurf);
void EngUnlockSurface(SURFOBJ* pso);
// Deletes the surface (its engine-owned pixel block too). FALSE for an
// unknown handle.
BOOL EngDeleteSurface(HSURF hsurf);

namespace engine {

// What the engine knows of a surface beyond its SURFOBJ.
struct SurfaceState {
    SURFOBJ so;
    FLONG flHooks = 0;
    bool associated = false;
    bool banding = false;
    bool ownsBits = false;
    int locks = 0;
};

// The state of a live surface, or null.
SurfaceState* surfaceState(HSURF hsurf);
SurfaceState* surfaceState(const SURFOBJ* pso);
size_t liveSurfaces();
size_t lockedSurfaces();

}  // namespace engine
