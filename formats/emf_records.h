// The enhanced-metafile records of the QEMF spool stream (their ids are in
// formats/qemf_records.h), in their published layouts: written by the
// rendering driver's QEMF writer and played by the print processor. Every
// field is a little-endian 32-bit word unless its type says otherwise;
// offsets are bytes from the start of the record, whose first two words are
// its type and its whole size. The layouts are checked below.
//
// A record made of 32-bit words only is encoded and decoded a word at a time
// (putRecord, getRecord), never by casting the stream's bytes; getRecord
// answers false when the record is shorter than the struct. The font record,
// which holds bytes and UTF-16 names, is read and written at its fields'
// offsets.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "platform/base/byteorder.h"

namespace qemf {

struct Bounds {
    int32_t left, top, right, bottom;
};

// A record of one value: the drawing state setters (SETBKMODE,
// SETPOLYFILLMODE, SETROP2, SETSTRETCHBLTMODE, SETTEXTALIGN, SETTEXTCOLOR,
// SETBKCOLOR; SETMITERLIMIT with the bits of a float), SELECTCLIPPATH (the
// mode), and SELECTOBJECT and DELETEOBJECT (the object's index).
struct ValueRecord {
    uint32_t type, size;
    uint32_t value;
};

// A record of one point: SETBRUSHORGEX, MOVETOEX.
struct PointRecord {
    uint32_t type, size;
    int32_t x, y;
};

// A record of its bounds only (0 as the driver writes them): FILLPATH,
// STROKEPATH, STROKEANDFILLPATH.
struct BoundsRecord {
    uint32_t type, size;
    Bounds bounds;
};

// CREATEPEN: a cosmetic pen, kept by the player at `index`.
struct PenRecord {
    uint32_t type, size;
    uint32_t index;
    uint32_t style;
    int32_t widthX, widthY;
    uint32_t colour;  // 0x00BBGGRR
};

// CREATEBRUSHINDIRECT: a solid or hatched brush.
struct BrushRecord {
    uint32_t type, size;
    uint32_t index;
    uint32_t style;
    uint32_t colour;
    uint32_t hatch;
};

// CREATEDIBPATTERNBRUSHPT: a pattern brush; its bitmap info and bits lie in
// the record at the offsets given.
struct PatternBrushRecord {
    uint32_t type, size;
    uint32_t index;
    uint32_t usage;
    uint32_t bmiOffset, bmiSize;
    uint32_t bitsOffset, bitsSize;
};

// EXTCREATEPEN: then `entryCount` style entries (one zero word when there
// are none), then for a pattern pen its bitmap info and bits at the offsets
// given.
struct ExtPenRecord {
    uint32_t type, size;
    uint32_t index;
    uint32_t bmiOffset, bmiSize;
    uint32_t bitsOffset, bitsSize;
    uint32_t penStyle;
    uint32_t width;
    uint32_t brushStyle, brushColour, brushHatch;  // the pen's brush
    uint32_t entryCount;
};

// POLYBEZIERTO, POLYLINETO: then `count` points.
struct FigureRecord {
    uint32_t type, size;
    Bounds bounds;
    uint32_t count;
};
struct Point {
    int32_t x, y;
};

// EXTSELECTCLIPRGN: then `dataSize` bytes of region data, a RegionHeader and
// its rectangles (Bounds). No data with the copy mode clears the clip; the
// driver writes such a record with one zero word of data padding.
constexpr uint32_t kClipCopy = 5;  // the mode that replaces the clip
struct ClipRegionRecord {
    uint32_t type, size;
    uint32_t dataSize;
    uint32_t mode;
};
struct RegionHeader {
    uint32_t headerSize;  // 32
    uint32_t regionType;
    uint32_t count;       // rectangles
    uint32_t rectsSize;
    Bounds bounds;
};

// EXTCREATEFONTINDIRECTW: the logical font (height to face name, what the
// player reads), the full and style names, and the rest of the extended
// font description, zero as the driver writes it.
struct FontRecord {
    uint32_t type, size;
    uint32_t index;
    int32_t height, width, escapement, orientation, weight;
    uint8_t italic, underline, strikeOut, charSet;
    uint8_t outPrecision, clipPrecision, quality, pitchAndFamily;
    char16_t faceName[32];
    char16_t fullName[64];
    char16_t style[32];
    uint8_t rest[36];
};
// The part a player needs: through the face name.
constexpr uint32_t kFontLogicalEnd = offsetof(FontRecord, fullName);

// EXTTEXTOUTW: then the string's UTF-16 units and the advances (one word
// per unit) at the offsets given.
struct TextRecord {
    uint32_t type, size;
    Bounds bounds;
    uint32_t graphicsMode;
    uint32_t xScale, yScale;  // the bits of floats
    int32_t x, y;             // the reference point
    uint32_t count;
    uint32_t stringOffset;
    uint32_t options;
    Bounds rect;  // opaque or clipping rectangle
    uint32_t advancesOffset;
};

static_assert(sizeof(Bounds) == 16 && sizeof(Point) == 8);
static_assert(sizeof(ValueRecord) == 12 && offsetof(ValueRecord, value) == 8);
static_assert(sizeof(PointRecord) == 16 && offsetof(PointRecord, x) == 8 && offsetof(PointRecord, y) == 12);
static_assert(sizeof(BoundsRecord) == 24 && offsetof(BoundsRecord, bounds) == 8);
static_assert(sizeof(PenRecord) == 28);
static_assert(offsetof(PenRecord, index) == 8 && offsetof(PenRecord, style) == 12);
static_assert(offsetof(PenRecord, widthX) == 16 && offsetof(PenRecord, widthY) == 20);
static_assert(offsetof(PenRecord, colour) == 24);
static_assert(sizeof(BrushRecord) == 24);
static_assert(offsetof(BrushRecord, index) == 8 && offsetof(BrushRecord, style) == 12);
static_assert(offsetof(BrushRecord, colour) == 16 && offsetof(BrushRecord, hatch) == 20);
static_assert(sizeof(PatternBrushRecord) == 32);
static_assert(offsetof(PatternBrushRecord, index) == 8 && offsetof(PatternBrushRecord, usage) == 12);
static_assert(offsetof(PatternBrushRecord, bmiOffset) == 16 && offsetof(PatternBrushRecord, bmiSize) == 20);
static_assert(offsetof(PatternBrushRecord, bitsOffset) == 24 && offsetof(PatternBrushRecord, bitsSize) == 28);
static_assert(sizeof(ExtPenRecord) == 52);
static_assert(offsetof(ExtPenRecord, index) == 8 && offsetof(ExtPenRecord, bmiOffset) == 12);
static_assert(offsetof(ExtPenRecord, bmiSize) == 16 && offsetof(ExtPenRecord, bitsOffset) == 20);
static_assert(offsetof(ExtPenRecord, bitsSize) == 24 && offsetof(ExtPenRecord, penStyle) == 28);
static_assert(offsetof(ExtPenRecord, width) == 32 && offsetof(ExtPenRecord, brushStyle) == 36);
static_assert(offsetof(ExtPenRecord, brushColour) == 40 && offsetof(ExtPenRecord, brushHatch) == 44);
static_assert(offsetof(ExtPenRecord, entryCount) == 48);
static_assert(sizeof(FigureRecord) == 28 && offsetof(FigureRecord, bounds) == 8 && offsetof(FigureRecord, count) == 24);
static_assert(sizeof(ClipRegionRecord) == 16);
static_assert(offsetof(ClipRegionRecord, dataSize) == 8 && offsetof(ClipRegionRecord, mode) == 12);
static_assert(sizeof(RegionHeader) == 32 && offsetof(RegionHeader, count) == 8 && offsetof(RegionHeader, bounds) == 16);
static_assert(sizeof(FontRecord) == 332);
static_assert(offsetof(FontRecord, index) == 8 && offsetof(FontRecord, height) == 12);
static_assert(offsetof(FontRecord, width) == 16 && offsetof(FontRecord, escapement) == 20);
static_assert(offsetof(FontRecord, orientation) == 24 && offsetof(FontRecord, weight) == 28);
static_assert(offsetof(FontRecord, italic) == 32 && offsetof(FontRecord, underline) == 33);
static_assert(offsetof(FontRecord, strikeOut) == 34 && offsetof(FontRecord, charSet) == 35);
static_assert(offsetof(FontRecord, outPrecision) == 36 && offsetof(FontRecord, clipPrecision) == 37);
static_assert(offsetof(FontRecord, quality) == 38 && offsetof(FontRecord, pitchAndFamily) == 39);
static_assert(offsetof(FontRecord, faceName) == 40 && offsetof(FontRecord, fullName) == 104);
static_assert(offsetof(FontRecord, style) == 232 && offsetof(FontRecord, rest) == 296);
static_assert(kFontLogicalEnd == 104);
static_assert(sizeof(TextRecord) == 76);
static_assert(offsetof(TextRecord, bounds) == 8 && offsetof(TextRecord, graphicsMode) == 24);
static_assert(offsetof(TextRecord, xScale) == 28 && offsetof(TextRecord, yScale) == 32);
static_assert(offsetof(TextRecord, x) == 36 && offsetof(TextRecord, y) == 40);
static_assert(offsetof(TextRecord, count) == 44 && offsetof(TextRecord, stringOffset) == 48);
static_assert(offsetof(TextRecord, options) == 52 && offsetof(TextRecord, rect) == 56);
static_assert(offsetof(TextRecord, advancesOffset) == 72);

// Encodes a record of 32-bit words to its sizeof(R) bytes at `out`.
template <typename R>
void putRecord(uint8_t* out, const R& r) {
    static_assert(std::is_trivially_copyable_v<R> && std::has_unique_object_representations_v<R>);
    static_assert(sizeof(R) % 4 == 0 && alignof(R) == 4, "a record of 32-bit words");
    for (size_t at = 0; at < sizeof(R); at += 4) {
        uint32_t word;
        std::memcpy(&word, reinterpret_cast<const uint8_t*>(&r) + at, 4);
        putU32(out + at, word);
    }
}

// Decodes a record of 32-bit words from the start of `bytes`; false when
// they are fewer than sizeof(R).
template <typename R>
bool getRecord(const ByteView& bytes, R& r) {
    static_assert(std::is_trivially_copyable_v<R> && std::has_unique_object_representations_v<R>);
    static_assert(sizeof(R) % 4 == 0 && alignof(R) == 4, "a record of 32-bit words");
    if (!bytes.has(0, sizeof(R))) return false;
    for (size_t at = 0; at < sizeof(R); at += 4) {
        const uint32_t word = getU32(bytes.p + at);
        std::memcpy(reinterpret_cast<uint8_t*>(&r) + at, &word, 4);
    }
    return true;
}

}  // namespace qemf
