// Records a rendering driver exchanges with the graphics engine: the entry
// record and hook table (DRVENABLEDATA, DRVFN), the capability records the
// driver fills at device creation (GDIINFO, DEVINFO with its LOGFONTW), the
// public 220-byte DEVMODEW, and the engine's handle types.
//
// GDIINFO and DEVINFO keep the platform's 32-bit layout (264 and 296
// bytes): handles are 32-bit ids here, so the records have no pointer
// fields and their size is the same as on the original platform.
#pragma once

#include <cstddef>

#include "platform/base/drawcodes.h"  // LF_FACESIZE
#include "platform/base/wintypes.h"

// ---- Engine handles -------------------------------------------------------
using HDEV = uint32_t;     // the engine's device
using HSURF = uint32_t;    // a surface (bitmap or device surface)
using HBITMAP = uint32_t;  // a bitmap surface
using DHPDEV = void*;      // the driver's device state
using DHSURF = void*;      // the driver's surface data
using PFN = void (*)();

// ---- Entry record -----------------------------------------------------------
// DrvEnableDriver's answer to an engine it cannot serve.
constexpr DWORD ERROR_BAD_DRIVER_LEVEL = 119;
// Engine DDI versions that an entry record's iDriverVersion can name; the version sits in the
// upper 16 bits, so 0x20000 and 0x30000 differ only there.
constexpr ULONG DDI_DRIVER_VERSION_NT4 = 0x20000;
constexpr ULONG DDI_DRIVER_VERSION_NT5 = 0x30000;

// One hook: iFunc is one of the INDEX_ values below and pfn is the driver's function, stored as a
// plain PFN, so a caller must cast it back to the hook's own signature before calling it.
struct DRVFN {
    ULONG iFunc;
    PFN pfn;
};

// The table DrvEnableDriver fills: c counts the DRVFN entries that pdrvfn points to.
struct DRVENABLEDATA {
    ULONG iDriverVersion;
    ULONG c;
    DRVFN* pdrvfn;
};
// The two ULONGs fill bytes 0 to 7, so pdrvfn starts at 8 with no padding whether pointers are 4
// or 8 bytes; only the record's total size differs between the two.
static_assert(offsetof(DRVENABLEDATA, iDriverVersion) == 0);
static_assert(offsetof(DRVENABLEDATA, c) == 4);
static_assert(offsetof(DRVENABLEDATA, pdrvfn) == 8);

// Standard function indexes of the driver hooks.
constexpr ULONG INDEX_DrvEnablePDEV = 0;
constexpr ULONG INDEX_DrvCompletePDEV = 1;
constexpr ULONG INDEX_DrvDisablePDEV = 2;
constexpr ULONG INDEX_DrvEnableSurface = 3;
constexpr ULONG INDEX_DrvDisableSurface = 4;
constexpr ULONG INDEX_DrvAssertMode = 5;
// The values are fixed indexes, not positions: 6 and 8 to 11 are skipped here, and an array
// indexed by them needs 63 slots to reach INDEX_DrvQuerySpoolType.
constexpr ULONG INDEX_DrvResetPDEV = 7;
constexpr ULONG INDEX_DrvRealizeBrush = 12;
constexpr ULONG INDEX_DrvDitherColor = 13;
constexpr ULONG INDEX_DrvStrokePath = 14;
constexpr ULONG INDEX_DrvFillPath = 15;
constexpr ULONG INDEX_DrvStrokeAndFillPath = 16;
constexpr ULONG INDEX_DrvPaint = 17;
constexpr ULONG INDEX_DrvBitBlt = 18;
constexpr ULONG INDEX_DrvCopyBits = 19;
constexpr ULONG INDEX_DrvStretchBlt = 20;
constexpr ULONG INDEX_DrvTextOut = 23;
constexpr ULONG INDEX_DrvEscape = 24;
constexpr ULONG INDEX_DrvDrawEscape = 25;
constexpr ULONG INDEX_DrvSendPage = 32;
constexpr ULONG INDEX_DrvStartPage = 33;
constexpr ULONG INDEX_DrvEndDoc = 34;
constexpr ULONG INDEX_DrvStartDoc = 35;
constexpr ULONG INDEX_DrvStartBanding = 57;
constexpr ULONG INDEX_DrvNextBand = 58;
constexpr ULONG INDEX_DrvQuerySpoolType = 62;

// ---- Capability records -------------------------------------------------------
struct CIECHROMA {
    // CIE chromaticity coordinates x and y and the luminance Y of one colour.
    LONG x;
    LONG y;
    LONG Y;
};
// Three 4-byte LONGs with no padding.
static_assert(sizeof(CIECHROMA) == 12);

struct COLORINFO {
    CIECHROMA Red;
    CIECHROMA Green;
    CIECHROMA Blue;
    CIECHROMA Cyan;
    CIECHROMA Magenta;
    CIECHROMA Yellow;
    CIECHROMA AlignmentWhite;
    LONG RedGamma;
    LONG GreenGamma;
    LONG BlueGamma;
    LONG MagentaInCyanDye;
    LONG YellowInCyanDye;
    LONG CyanInMagentaDye;
    LONG YellowInMagentaDye;
    LONG CyanInYellowDye;
    LONG MagentaInYellowDye;
};
// Seven CIECHROMA of 12 bytes (84) plus nine LONGs (36) make 120.
static_assert(sizeof(COLORINFO) == 120);

// The ulTechnology value of a raster printer.
constexpr ULONG DT_RASPRINTER = 2;

// Every field is 4 bytes or built only of 4-byte parts, so no padding enters and the asserted
// offsets below follow by counting.
struct GDIINFO {
    ULONG ulVersion;
    ULONG ulTechnology;
    ULONG ulHorzSize;
    ULONG ulVertSize;
    ULONG ulHorzRes;
    ULONG ulVertRes;
    ULONG cBitsPixel;
    ULONG cPlanes;
    ULONG ulNumColors;
    ULONG flRaster;
    ULONG ulLogPixelsX;
    ULONG ulLogPixelsY;
    ULONG flTextCaps;
    ULONG ulDACRed;
    ULONG ulDACGreen;
    ULONG ulDACBlue;
    ULONG ulAspectX;
    ULONG ulAspectY;
    ULONG ulAspectXY;
    LONG xStyleStep;
    LONG yStyleStep;
    LONG denStyleStep;
    POINTL ptlPhysOffset;
    SIZEL szlPhysSize;
    ULONG ulNumPalReg;
    COLORINFO ciDevice;
    ULONG ulDevicePelsDPI;
    ULONG ulPrimaryOrder;
    ULONG ulHTPatternSize;
    ULONG ulHTOutputFormat;
    ULONG flHTFlags;
    ULONG ulVRefresh;
    ULONG ulBltAlignment;
    ULONG ulPanningHorzRes;
    ULONG ulPanningVertRes;
};
// Twenty-two ULONG and LONG fields end at 88; ptlPhysOffset and szlPhysSize take 16 more and
// ulNumPalReg 4, so ciDevice starts at 108 when POINTL and SIZEL are 8 bytes each; its 120 bytes
// and two ULONGs bring ulHTPatternSize to 236, and seven more ULONGs end the record at 264.
static_assert(sizeof(GDIINFO) == 264);
static_assert(offsetof(GDIINFO, ptlPhysOffset) == 88);
static_assert(offsetof(GDIINFO, ciDevice) == 108);
static_assert(offsetof(GDIINFO, ulHTPatternSize) == 236);

struct LOGFONTW {
    LONG lfHeight;
    LONG lfWidth;
    LONG lfEscapement;
    LONG lfOrientation;
    LONG lfWeight;
    BYTE lfItalic;
    BYTE lfUnderline;
    BYTE lfStrikeOut;
    BYTE lfCharSet;
    BYTE lfOutPrecision;
    BYTE lfClipPrecision;
    BYTE lfQuality;
    BYTE lfPitchAndFamily;
    WCHAR lfFaceName[LF_FACESIZE];
};
// Five LONGs (20 bytes) and eight BYTEs put lfFaceName at 28; the 92-byte total leaves 64 bytes
// for it, which holds only when LF_FACESIZE WCHARs take 64 bytes, such as 32 of two bytes each.
static_assert(sizeof(LOGFONTW) == 92);
static_assert(offsetof(LOGFONTW, lfFaceName) == 28);

// Graphics capabilities (flGraphicsCaps).
constexpr FLONG GCAPS_BEZIERS = 0x00000001;
// Each flag is one bit ORed into DEVINFO.flGraphicsCaps; the values between them, such as 0x200,
// are not defined here.
constexpr FLONG GCAPS_GEOMETRICWIDE = 0x00000002;
constexpr FLONG GCAPS_ALTERNATEFILL = 0x00000004;
constexpr FLONG GCAPS_WINDINGFILL = 0x00000008;
constexpr FLONG GCAPS_HALFTONE = 0x00000010;
constexpr FLONG GCAPS_COLOR_DITHER = 0x00000020;
constexpr FLONG GCAPS_HORIZSTRIKE = 0x00000040;
constexpr FLONG GCAPS_VERTSTRIKE = 0x00000080;
constexpr FLONG GCAPS_OPAQUERECT = 0x00000100;
constexpr FLONG GCAPS_MONO_DITHER = 0x00000400;
constexpr FLONG GCAPS_DONTJOURNAL = 0x00002000;
constexpr FLONG GCAPS_DITHERONREALIZE = 0x00200000;

struct DEVINFO {
    FLONG flGraphicsCaps;
    LOGFONTW lfDefaultFont;
    LOGFONTW lfAnsiVarFont;
    LOGFONTW lfAnsiFixFont;
    ULONG cFonts;
    ULONG iDitherFormat;
    USHORT cxDither;
    USHORT cyDither;
    HPALETTE hpalDefault;
};
// flGraphicsCaps (4 bytes) and three 92-byte LOGFONTWs bring cFonts to 280; cFonts, iDitherFormat
// and the two USHORTs reach 292, and a 4-byte HPALETTE ends the record at 296.
static_assert(sizeof(DEVINFO) == 296);
static_assert(offsetof(DEVINFO, cFonts) == 280);
static_assert(offsetof(DEVINFO, hpalDefault) == 292);

// ---- Public printer settings record ---------------------------------------------
constexpr int CCHDEVICENAME = 32;
constexpr int CCHFORMNAME = 32;
// The value dmSpecVersion carries for this DEVMODEW layout.
constexpr WORD DM_SPECVERSION = 0x0401;

// dmFields bits.
constexpr DWORD DM_ORIENTATION = 0x00000001;
constexpr DWORD DM_PAPERSIZE = 0x00000002;
constexpr DWORD DM_PAPERLENGTH = 0x00000004;
constexpr DWORD DM_PAPERWIDTH = 0x00000008;
constexpr DWORD DM_SCALE = 0x00000010;
constexpr DWORD DM_COPIES = 0x00000100;
constexpr DWORD DM_DEFAULTSOURCE = 0x00000200;
constexpr DWORD DM_PRINTQUALITY = 0x00000400;
constexpr DWORD DM_COLOR = 0x00000800;
constexpr DWORD DM_DUPLEX = 0x00001000;
constexpr DWORD DM_YRESOLUTION = 0x00002000;
constexpr DWORD DM_TTOPTION = 0x00004000;
constexpr DWORD DM_COLLATE = 0x00008000;
constexpr DWORD DM_FORMNAME = 0x00010000;
constexpr DWORD DM_MEDIATYPE = 0x02000000;
constexpr DWORD DM_DITHERTYPE = 0x04000000;

constexpr SHORT DMORIENT_PORTRAIT = 1;
constexpr SHORT DMORIENT_LANDSCAPE = 2;
constexpr SHORT DMCOLOR_MONOCHROME = 1;
constexpr SHORT DMCOLOR_COLOR = 2;
constexpr SHORT DMDUP_SIMPLEX = 1;
constexpr SHORT DMDUP_VERTICAL = 2;
constexpr SHORT DMDUP_HORIZONTAL = 3;
// Negative dmPrintQuality values name a quality level; a positive value is a resolution in dots
// per inch.
constexpr SHORT DMRES_DRAFT = -1;
constexpr SHORT DMRES_LOW = -2;
constexpr SHORT DMRES_MEDIUM = -3;
constexpr SHORT DMRES_HIGH = -4;
constexpr SHORT DMBIN_MANUAL = 4;

// The standard 220-byte public part; every field at its standard offset.
struct DEVMODEW {
    // 32 WCHARs of two bytes take 64 bytes, so dmSpecVersion lands at 64.
    WCHAR dmDeviceName[CCHDEVICENAME];
    WORD dmSpecVersion;
    WORD dmDriverVersion;
    // dmSize is the length of this public part and dmDriverExtra the count of driver-private bytes
    // stored right after it; the whole record is dmSize + dmDriverExtra bytes.
    WORD dmSize;
    WORD dmDriverExtra;
    // Each DM_ bit set here marks the matching field below as holding a value; fields whose bit is
    // clear are to be ignored.
    DWORD dmFields;
    SHORT dmOrientation;
    SHORT dmPaperSize;
    SHORT dmPaperLength;
    SHORT dmPaperWidth;
    SHORT dmScale;
    SHORT dmCopies;
    SHORT dmDefaultSource;
    SHORT dmPrintQuality;
    SHORT dmColor;
    SHORT dmDuplex;
    SHORT dmYResolution;
    SHORT dmTTOption;
    SHORT dmCollate;
    // Another 64 bytes from 102 put dmLogPixels at 166; its two bytes end at 168, a multiple of
    // four, so the DWORDs that follow need no padding.
    WCHAR dmFormName[CCHFORMNAME];
    WORD dmLogPixels;
    DWORD dmBitsPerPel;
    DWORD dmPelsWidth;
    DWORD dmPelsHeight;
    DWORD dmDisplayFlags;
    DWORD dmDisplayFrequency;
    DWORD dmICMMethod;
    DWORD dmICMIntent;
    DWORD dmMediaType;
    DWORD dmDitherType;
    DWORD dmReserved1;
    DWORD dmReserved2;
    DWORD dmPanningWidth;
    DWORD dmPanningHeight;
};
// Thirteen DWORDs from 168 take 52 bytes and end at 220.
static_assert(sizeof(DEVMODEW) == 220);
static_assert(offsetof(DEVMODEW, dmSpecVersion) == 64);
static_assert(offsetof(DEVMODEW, dmDriverVersion) == 66);
static_assert(offsetof(DEVMODEW, dmSize) == 68);
static_assert(offsetof(DEVMODEW, dmDriverExtra) == 70);
static_assert(offsetof(DEVMODEW, dmFields) == 72);
static_assert(offsetof(DEVMODEW, dmOrientation) == 76);
static_assert(offsetof(DEVMODEW, dmPaperSize) == 78);
static_assert(offsetof(DEVMODEW, dmPaperLength) == 80);
static_assert(offsetof(DEVMODEW, dmPaperWidth) == 82);
static_assert(offsetof(DEVMODEW, dmScale) == 84);
static_assert(offsetof(DEVMODEW, dmCopies) == 86);
static_assert(offsetof(DEVMODEW, dmDefaultSource) == 88);
static_assert(offsetof(DEVMODEW, dmPrintQuality) == 90);
static_assert(offsetof(DEVMODEW, dmColor) == 92);
static_assert(offsetof(DEVMODEW, dmDuplex) == 94);
static_assert(offsetof(DEVMODEW, dmYResolution) == 96);
static_assert(offsetof(DEVMODEW, dmTTOption) == 98);
static_assert(offsetof(DEVMODEW, dmCollate) == 100);
static_assert(offsetof(DEVMODEW, dmFormName) == 102);
static_assert(offsetof(DEVMODEW, dmLogPixels) == 166);
static_assert(offsetof(DEVMODEW, dmBitsPerPel) == 168);
static_assert(offsetof(DEVMODEW, dmPelsWidth) == 172);
static_assert(offsetof(DEVMODEW, dmPelsHeight) == 176);
static_assert(offsetof(DEVMODEW, dmDisplayFlags) == 180);
static_assert(offsetof(DEVMODEW, dmDisplayFrequency) == 184);
static_assert(offsetof(DEVMODEW, dmICMMethod) == 188);
static_assert(offsetof(DEVMODEW, dmICMIntent) == 192);
static_assert(offsetof(DEVMODEW, dmMediaType) == 196);
static_assert(offsetof(DEVMODEW, dmDitherType) == 200);
static_assert(offsetof(DEVMODEW, dmReserved1) == 204);
static_assert(offsetof(DEVMODEW, dmReserved2) == 208);
static_assert(offsetof(DEVMODEW, dmPanningWidth) == 212);
static_assert(offsetof(DEVMODEW, dmPanningHeight) == 216);

// ---- Engine services that are not objects -----------------------------------------
// The engine's last error is the thread's last error.
void EngSetLastError(ULONG code);
// Reads back the code EngSetLastError last stored for the calling thread.
ULONG EngGetLastError();

// a*b/c with a 64-bit product, rounded half away from zero; -1 when c is 0
// or the result does not fit 32 bits.
LONG EngMulDiv(LONG a, LONG b, LONG c);
