// Objects the graphics engine hands to a driver's drawing hooks and takes
// back in its own drawing functions: clip, brush, colour translation, path,
// line attributes, transform, font and string objects, with the query
// functions a driver calls on them. The public part of each object is the
// record a driver reads; the engine keeps its own state behind it (see
// platform/engine/draw/engobjects.h).
#pragma once

#include "platform/base/drawcodes.h"
#include "platform/base/wintypes.h"

struct SURFOBJ;

using FIX = LONG;  // 28.4 fixed point
using FLOATL = float;
using HGLYPH = ULONG;
using ROP4 = ULONG;
using MIX = ULONG;

union FLOAT_LONG {
    FLOATL e;
    LONG l;
};
static_assert(sizeof(FLOAT_LONG) == 4);

struct POINTFIX {
    FIX x;
    FIX y;
};
struct RECTFX {
    FIX xLeft;
    FIX yTop;
    FIX xRight;
    FIX yBottom;
};
struct POINTFL {
    FLOATL x;
    FLOATL y;
};
static_assert(sizeof(POINTFIX) == 8 && sizeof(RECTFX) == 16);

inline FIX LTOFX(LONG v) { return static_cast<FIX>(static_cast<uint32_t>(v) << 4); }

// ---- Clip objects -------------------------------------------------------
constexpr BYTE DC_TRIVIAL = 0;
constexpr BYTE DC_RECT = 1;
constexpr BYTE DC_COMPLEX = 3;
constexpr BYTE FC_RECT = 1;
constexpr BYTE FC_RECT4 = 2;
constexpr BYTE FC_COMPLEX = 3;
constexpr BYTE TC_RECTANGLES = 0;
constexpr ULONG CT_RECTANGLES = 0;
constexpr ULONG CD_RIGHTDOWN = 0;
constexpr ULONG CD_LEFTDOWN = 1;
constexpr ULONG CD_RIGHTUP = 2;
constexpr ULONG CD_LEFTUP = 3;
constexpr ULONG CD_ANY = 4;

struct CLIPOBJ {
    ULONG iUniq;  // stable per distinct complex clip, 0 otherwise
    RECTL rclBounds;
    BYTE iDComplexity;
    BYTE iFComplexity;
    BYTE iMode;
    BYTE fjOptions;
};

struct ENUMRECTS {
    ULONG c;
    RECTL arcl[1];
};

// Starts a rectangle enumeration; answers the rectangle count (bAll or not,
// the engine always enumerates every rectangle of the clip).
ULONG CLIPOBJ_cEnumStart(CLIPOBJ* pco, BOOL bAll, ULONG iType, ULONG iDirection, ULONG cLimit);
// Fills an ENUMRECTS of cj bytes with the next rectangles; TRUE while more
// follow.
BOOL CLIPOBJ_bEnum(CLIPOBJ* pco, ULONG cj, ULONG* pv);

struct PATHOBJ;
// The clip's outline as a path the caller deletes with EngDeletePath, or
// null (a trivial clip has no outline).
PATHOBJ* CLIPOBJ_ppoGetPath(CLIPOBJ* pco);

// ---- Brush objects --------------------------------------------------------
constexpr ULONG BRUSH_NOT_SOLID = 0xFFFFFFFFu;
constexpr ULONG RB_DITHERCOLOR = 0x80000000u;
constexpr ULONG HS_HORIZONTAL = 0;
constexpr ULONG HS_VERTICAL = 1;
constexpr ULONG HS_FDIAGONAL = 2;
constexpr ULONG HS_BDIAGONAL = 3;
constexpr ULONG HS_CROSS = 4;
constexpr ULONG HS_DIAGCROSS = 5;
constexpr ULONG HS_DDI_MAX = 6;

struct BRUSHOBJ {
    ULONG iSolidColor;  // colour index on the target, or BRUSH_NOT_SOLID
    PVOID pvRbrush;     // the driver's realisation, once made
    FLONG flColorType;
};

// Memory for the driver's realisation (not cleared); it lives as long as the
// brush object.
PVOID BRUSHOBJ_pvAllocRbrush(BRUSHOBJ* pbo, ULONG cj);
// The driver's realisation, calling its DrvRealizeBrush on first use; null
// when the driver does not realise brushes or its realisation failed.
PVOID BRUSHOBJ_pvGetRbrush(BRUSHOBJ* pbo);
// The brush's RGB colour (0x00BBGGRR) for a solid brush, else 0xFFFFFFFF.
ULONG BRUSHOBJ_ulGetBrushColor(BRUSHOBJ* pbo);

// ---- Colour translation -------------------------------------------------
constexpr FLONG XO_TRIVIAL = 0x1;
constexpr FLONG XO_TABLE = 0x2;
constexpr FLONG XO_TO_MONO = 0x4;
constexpr ULONG XO_SRCPALETTE = 1;
constexpr ULONG XO_DESTPALETTE = 2;
constexpr USHORT PAL_INDEXED = 0x1;
constexpr USHORT PAL_BITFIELDS = 0x2;
constexpr USHORT PAL_RGB = 0x4;
constexpr USHORT PAL_BGR = 0x8;

struct XLATEOBJ {
    ULONG iUniq;
    FLONG flXlate;
    USHORT iSrcType;
    USHORT iDstType;
    ULONG cEntries;   // entries of pulXlate for indexed sources
    ULONG* pulXlate;  // source index -> target index
};

// Target index of a source pixel value.
ULONG XLATEOBJ_iXlate(XLATEOBJ* pxlo, ULONG iColor);
// The source (XO_SRCPALETTE) or target (XO_DESTPALETTE) palette as RGB
// colours 0x00BBGGRR; with pPal null answers the entry count.
ULONG XLATEOBJ_cGetPalette(XLATEOBJ* pxlo, ULONG iPal, ULONG cPal, ULONG* pPal);

// ---- Paths --------------------------------------------------------------
constexpr FLONG PD_BEGINSUBPATH = 0x1;
constexpr FLONG PD_ENDSUBPATH = 0x2;
constexpr FLONG PD_RESETSTYLE = 0x4;
constexpr FLONG PD_CLOSEFIGURE = 0x8;
constexpr FLONG PD_BEZIERS = 0x10;
constexpr FLONG PO_BEZIERS = 0x1;
constexpr FLONG PO_ELLIPSE = 0x2;
constexpr FLONG FP_ALTERNATEMODE = 1;
constexpr FLONG FP_WINDINGMODE = 2;

struct PATHOBJ {
    FLONG fl;
    ULONG cCurves;
};
struct PATHDATA {
    FLONG flags;
    ULONG count;
    POINTFIX* pptfx;
};

void PATHOBJ_vEnumStart(PATHOBJ* ppo);
// One subpath (or the next part of one) per call; FALSE with the last.
BOOL PATHOBJ_bEnum(PATHOBJ* ppo, PATHDATA* ppd);
void PATHOBJ_vGetBounds(PATHOBJ* ppo, RECTFX* prectfx);
PATHOBJ* EngCreatePath();
void EngDeletePath(PATHOBJ* ppo);
BOOL PATHOBJ_bMoveTo(PATHOBJ* ppo, POINTFIX ptfx);
BOOL PATHOBJ_bPolyLineTo(PATHOBJ* ppo, const POINTFIX* pptfx, ULONG cptfx);
BOOL PATHOBJ_bPolyBezierTo(PATHOBJ* ppo, const POINTFIX* pptfx, ULONG cptfx);
BOOL PATHOBJ_bCloseFigure(PATHOBJ* ppo);

// ---- Line attributes ----------------------------------------------------
constexpr FLONG LA_GEOMETRIC = 0x1;
constexpr FLONG LA_ALTERNATE = 0x2;
constexpr FLONG LA_STARTGAP = 0x4;
constexpr FLONG LA_STYLED = 0x8;
constexpr ULONG JOIN_ROUND = 0;
constexpr ULONG JOIN_BEVEL = 1;
constexpr ULONG JOIN_MITER = 2;
constexpr ULONG ENDCAP_ROUND = 0;
constexpr ULONG ENDCAP_SQUARE = 1;
constexpr ULONG ENDCAP_BUTT = 2;

// elWidth: a long for cosmetic lines, a float (device units after the
// transform) for geometric ones; pstyle likewise (cosmetic style entries are
// counted in pixels).
struct LINEATTRS {
    FLONG fl;
    ULONG iJoin;
    ULONG iEndCap;
    FLOAT_LONG elWidth;
    FLOATL eMiterLimit;
    ULONG cstyle;
    FLOAT_LONG* pstyle;
    FLOAT_LONG elStyleState;
};

// ---- Transforms -----------------------------------------------------------
constexpr ULONG XF_LTOL = 0;
constexpr ULONG XF_INV_LTOL = 1;
constexpr ULONG XF_LTOFX = 2;
constexpr ULONG XF_INV_FXTOL = 3;
constexpr ULONG GX_IDENTITY = 0;
constexpr ULONG GX_OFFSET = 1;
constexpr ULONG GX_SCALE = 2;
constexpr ULONG GX_GENERAL = 3;

struct XFORMOBJ {
    ULONG ulReserved;
};
struct XFORML {
    FLOATL eM11, eM12, eM21, eM22, eDx, eDy;
};

// Applies the transform to cPoints POINTL (XF_LTOL, XF_INV_LTOL) or from
// POINTL to POINTFIX (XF_LTOFX) or POINTFIX to POINTL (XF_INV_FXTOL). The
// vector forms ignore the translation.
BOOL XFORMOBJ_bApplyXform(XFORMOBJ* pxo, ULONG iMode, ULONG cPoints, PVOID pvIn, PVOID pvOut);
ULONG XFORMOBJ_iGetFloatObjXform(XFORMOBJ* pxo, XFORML* pxform);

// ---- Fonts --------------------------------------------------------------
constexpr FLONG FO_TYPE_RASTER = 0x1;
constexpr FLONG FO_TYPE_DEVICE = 0x2;
constexpr FLONG FO_TYPE_TRUETYPE = 0x4;
constexpr FLONG FO_SIM_BOLD = 0x2000;
constexpr FLONG FO_SIM_ITALIC = 0x4000;
constexpr FLONG DEVICE_FONTTYPE = 0x2;  // flFontType bit of a device font
constexpr ULONG FO_HGLYPHS = 0;
constexpr ULONG FO_GLYPHBITS = 1;
constexpr ULONG FO_PATHOBJ = 2;
constexpr USHORT FM_SEL_ITALIC = 0x0001;
constexpr USHORT FM_SEL_UNDERSCORE = 0x0002;
constexpr USHORT FM_SEL_STRIKEOUT = 0x0010;
constexpr USHORT FM_SEL_BOLD = 0x0020;
constexpr USHORT FM_SEL_REGULAR = 0x0040;

struct FONTOBJ {
    ULONG iUniq;  // 0 for a font that must not be cached
    ULONG iFace;
    ULONG cxMax;
    FLONG flFontType;
    ULONG_PTR iTTUniq;
    ULONG_PTR iFile;
    SIZEL sizLogResPpi;
    ULONG ulStyleSize;
    PVOID pvConsumer;
    PVOID pvProducer;
};

// Font metrics. Name offsets are byte offsets from the start of the record
// to zero-terminated UTF-16 names stored behind it; sizes are font units of
// the em square (the font transform maps them to device pixels).
struct IFIMETRICS {
    ULONG cjThis;
    ULONG cjIfiExtra;
    LONG dpwszFamilyName;
    LONG dpwszStyleName;
    LONG dpwszFaceName;
    LONG dpwszUniqueName;
    LONG dpFontSim;
    LONG lEmbedId;
    LONG lItalicAngle;
    LONG lCharBias;
    LONG dpCharSets;
    BYTE jWinCharSet;
    BYTE jWinPitchAndFamily;
    USHORT usWinWeight;
    ULONG flInfo;
    USHORT fsSelection;
    USHORT fsType;
    SHORT fwdUnitsPerEm;
    SHORT fwdLowestPPEm;
    SHORT fwdWinAscender;
    SHORT fwdWinDescender;
    SHORT fwdMacAscender;
    SHORT fwdMacDescender;
    SHORT fwdMacLineGap;
    SHORT fwdTypoAscender;
    SHORT fwdTypoDescender;
    SHORT fwdTypoLineGap;
    SHORT fwdAveCharWidth;
    SHORT fwdMaxCharInc;
    SHORT fwdCapHeight;
    SHORT fwdXHeight;
    SHORT fwdUnderscoreSize;
    SHORT fwdUnderscorePosition;
    SHORT fwdStrikeoutSize;
    SHORT fwdStrikeoutPosition;
};

union GLYPHDEF {
    void* pgb;
    PATHOBJ* ppo;
};
struct GLYPHDATA {
    GLYPHDEF gdf;
    HGLYPH hg;
    FIX fxD;  // advance along the baseline
    FIX fxA;
    FIX fxAB;
    FIX fxInkTop;
    FIX fxInkBottom;
    RECTL rclInk;
    POINTFIX ptqD;  // advance vector
};

IFIMETRICS* FONTOBJ_pifi(FONTOBJ* pfo);
// Notional (font unit) to device transform of the font.
XFORMOBJ* FONTOBJ_pxoGetXform(FONTOBJ* pfo);
// FO_PATHOBJ: the outline of one glyph, relative to its origin on the
// baseline, in device 28.4 coordinates; answers the glyph count (0 on
// failure). The data stays valid until the next call on the font.
ULONG FONTOBJ_cGetGlyphs(FONTOBJ* pfo, ULONG iMode, ULONG cGlyph, HGLYPH* phg, PVOID* ppvGlyph);

// ---- Strings --------------------------------------------------------------
struct GLYPHPOS {
    HGLYPH hg;
    GLYPHDEF* pgdf;
    POINTL ptl;  // the glyph's origin in device coordinates
};

struct STROBJ {
    ULONG cGlyphs;
    FLONG flAccel;
    ULONG ulCharInc;  // fixed advance, 0 when the glyphs are positioned
    RECTL rclBkGround;
    GLYPHPOS* pgp;
    LPWSTR pwszOrg;
};

void STROBJ_vEnumStart(STROBJ* pstro);
BOOL STROBJ_bEnum(STROBJ* pstro, ULONG* pc, GLYPHPOS** ppgpos);

// ---- Colour adjustment ----------------------------------------------------
struct COLORADJUSTMENT {
    WORD caSize;
    WORD caFlags;
    WORD caIlluminantIndex;
    WORD caRedGamma;
    WORD caGreenGamma;
    WORD caBlueGamma;
    WORD caReferenceBlack;
    WORD caReferenceWhite;
    SHORT caContrast;
    SHORT caBrightness;
    SHORT caColorfulness;
    SHORT caRedGreenTint;
};
static_assert(sizeof(COLORADJUSTMENT) == 24);

// Stretch modes (iMode of EngStretchBlt) and the two-operand raster
// operations (the low bytes of a MIX): platform/base/drawcodes.h.
