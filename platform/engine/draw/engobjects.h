// The engine's side of the objects of platform/engine/objects.h: what the
// graphics system fills in before it hands an object to a driver hook, and
// what the engine's own drawing functions read back. A driver only ever
// sees the public base records.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/draw/raster.h"
#include "platform/engine/objects.h"

namespace engdraw {

constexpr ULONG kObjectMagic = 0x4B33454Eu;

// ---- Clip -------------------------------------------------------------------
class EngClip : public CLIPOBJ {
public:
    EngClip();
    // A clip that limits nothing inside the given bounds.
    void setTrivial(const RECTL& bounds);
    // A clip of disjoint rectangles (an empty list clips everything away).
    void setRects(const std::vector<RECTL>& rects);
    const std::vector<RECTL>& rects() const { return rects_; }

    ULONG magic = kObjectMagic;
    size_t enumPos = 0;

private:
    std::vector<RECTL> rects_;
};
// The rectangles a drawing on a bitmap of the given size is limited to.
ClipRects clipRects(CLIPOBJ* pco, LONG cx, LONG cy);

// ---- Paths ------------------------------------------------------------------
class EngPath : public PATHOBJ {
public:
    EngPath();
    struct Run {
        bool bezier;
        std::vector<POINTFIX> pts;
    };
    struct Subpath {
        POINTFIX start;
        std::vector<Run> runs;
        bool closed = false;
    };
    void moveTo(POINTFIX p);
    void lineTo(const POINTFIX* p, size_t n);
    void bezierTo(const POINTFIX* p, size_t n);
    void close();
    void offset(LONG dx, LONG dy);  // whole pixels
    const std::vector<Subpath>& subpaths() const { return subs_; }
    std::vector<Subpath>& subpaths() { return subs_; }

    ULONG magic = kObjectMagic;
    size_t enumSub = 0;
    size_t enumRun = 0;
    std::vector<POINTFIX> enumBuf;

private:
    Subpath& current();
    std::vector<Subpath> subs_;
};

// Flattened figures of any path object (Béziers turned into lines), in
// device pixels.
struct PointD {
    double x;
    double y;
};
struct Polygon {
    std::vector<PointD> pts;
    bool closed = false;
};
std::vector<Polygon> flattenPath(PATHOBJ* ppo);

// ---- Transforms -------------------------------------------------------------
class EngXform : public XFORMOBJ {
public:
    EngXform() { ulReserved = 0; }
    double m11 = 1, m12 = 0, m21 = 0, m22 = 1, dx = 0, dy = 0;
    ULONG magic = kObjectMagic;
};

// ---- Colour translation -----------------------------------------------------
// A source format for translation: indexed with a palette, or direct
// colours of 16 (5-5-5), 24 (B, G, R bytes) or 32 (B, G, R, x bytes) bits,
// or the engine's own RGB order (R, G, B bytes).
struct ColourFormat {
    int bpp = 24;
    bool rgbOrder = false;        // 24/32-bit pixels stored R, G, B
    std::vector<ULONG> palette;   // indexed formats: 0x00BBGGRR entries
    ULONG toRgb(ULONG pixel) const;
};
// A target format: 1-bit (palette black, white), 24-bit RGB order, or any
// other bitmap format.
class EngXlate : public XLATEOBJ {
public:
    EngXlate(const ColourFormat& src, const ColourFormat& dst);
    const ColourFormat src;
    const ColourFormat dst;
    ULONG magic = kObjectMagic;
    ULONG toDst(ULONG rgbColour) const;

private:
    std::vector<ULONG> table_;
};
// RGB colour of a source pixel through any translation object (or the
// pixel's own value read as R, G, B bytes without one).
ULONG xlateToRgb(XLATEOBJ* pxlo, ULONG pixel);
ULONG xlateToTarget(XLATEOBJ* pxlo, ULONG pixel);
// The value of an RGB colour on a bitmap of the given format (1-bit: the
// nearer of black and white).
ULONG colourToPixel(ULONG rgbColour, int bpp);
ULONG pixelToColour(ULONG pixel, int bpp);

// ---- Brushes ----------------------------------------------------------------
using PFN_RealizeBrush = BOOL (*)(BRUSHOBJ*, SURFOBJ*, SURFOBJ*, SURFOBJ*, XLATEOBJ*, ULONG);
// DrvDitherColor: (device state, mode, colour, pattern out) -> 1 or 2. The
// pattern is 32 rows of 4 bytes, one bit per dot, most significant first, a
// set bit white.
using PFN_DitherColor = ULONG (*)(void*, ULONG, ULONG, ULONG*);

enum class BrushKind { Solid, Hatch, Pattern, Null };

class EngBrush : public BRUSHOBJ {
public:
    EngBrush();
    ~EngBrush();
    EngBrush(const EngBrush&) = delete;
    EngBrush& operator=(const EngBrush&) = delete;

    ULONG magic = kObjectMagic;
    BrushKind kind = BrushKind::Solid;
    ULONG colour = 0;          // solid colour, or a hatch's foreground (RGB)
    ULONG background = 0xFFFFFF;  // a hatch's background (RGB)
    ULONG hatch = 0;
    // Pattern brushes: the pattern's pixels as RGB colours, top row first,
    // and the pattern bitmap itself for the driver's realisation.
    LONG patCx = 0;
    LONG patCy = 0;
    std::vector<ULONG> patRgb;

    // Realisation by the driver (BRUSHOBJ_pvGetRbrush).
    PFN_RealizeBrush realize = nullptr;
    SURFOBJ* target = nullptr;
    SURFOBJ* patternSurface = nullptr;
    XLATEOBJ* patternXlate = nullptr;
    ULONG realizeHatch = 0;  // argument iHatch for the driver
    bool realizeTried = false;
    void* rbrush = nullptr;

    // Dithering of solid colours on one-bit bitmaps through the driver.
    PFN_DitherColor dither = nullptr;
    void* ditherPdev = nullptr;
};

// The pattern a brush paints on a bitmap of the given format, or false for
// a null brush.
bool brushPattern(BRUSHOBJ* pbo, int bpp, const POINTL* origin, Pattern& out);
// The 8x8 dot mask of a hatch style (1 = line).
bool hatchDot(ULONG hatch, int x, int y);

// ---- Fonts ------------------------------------------------------------------
class FontFace;  // FreeType face of one installed font file
class EngFont : public FONTOBJ {
public:
    // A font of the given face at an em height in device pixels, rotated by
    // escapement tenths of a degree (counter-clockwise).
    EngFont(std::shared_ptr<FontFace> face, double emPixels, double widthScale, LONG escapement);
    ~EngFont();
    ULONG magic = kObjectMagic;
    std::shared_ptr<FontFace> face;
    double emPixels;
    double widthScale;  // horizontal scale relative to the height (1 = normal)
    LONG escapement;
    EngXform xform;      // font units -> device pixels
    std::vector<BYTE> ifi;
    bool underline = false;
    bool strikeOut = false;
    // Glyph data of the last query.
    GLYPHDATA glyph{};
    std::unique_ptr<EngPath> glyphPath;

    // Glyph index of a character (0 when the font lacks it) and its advance
    // vector in device pixels.
    HGLYPH glyphIndex(char32_t c) const;
    PointD advance(HGLYPH g) const;
    // The glyph's outline relative to its origin, in device 28.4 units.
    bool outline(HGLYPH g, EngPath& out) const;
    // A vector in font units (y up) as a device vector.
    PointD toDevice(double fx, double fy) const;
    double ascentPixels() const;
    double descentPixels() const;
    void setSelection(bool underline, bool strikeOut);
};

// An installed font face by family name and style ("Arial", bold, italic),
// or null when no font file is found; faces are kept once loaded.
std::shared_ptr<FontFace> findFontFace(const std::u16string& family, bool bold, bool italic);
// The face names of the installed font families.
std::vector<std::u16string> installedFontFamilies();
// Family, style and full names of a loaded face.
std::u16string faceFamilyName(const FontFace& f);
std::u16string faceStyleName(const FontFace& f);
int faceUnitsPerEm(const FontFace& f);

// ---- Strings ----------------------------------------------------------------
class EngStr : public STROBJ {
public:
    EngStr();
    ULONG magic = kObjectMagic;
    std::vector<GLYPHPOS> glyphs;
    std::u16string text;
    size_t enumPos = 0;
    void sync();  // points the public fields at the vectors
};

// A fresh id for objects whose iUniq tells them apart (fonts, clips).
ULONG nextUniq();

}  // namespace engdraw
