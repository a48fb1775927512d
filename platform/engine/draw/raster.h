// The engine's pixel layer: a view of a bitmap's rows, pixel access for
// every bitmap format, the ROP3 truth table, and painting of rectangles and
// row spans with a pattern, a source and a mask. Everything the engine's
// drawing functions do ends here.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/base/wintypes.h"

namespace engdraw {

// A bitmap's memory as the engine sees it. Pixel values: the index for 1, 4
// and 8 bits per pixel; the little-endian value of the pixel's bytes for 16,
// 24 and 32 bits (a 24-bit pixel stored R, G, B has the value 0x00BBGGRR).
struct Raster {
    BYTE* scan0 = nullptr;  // first row (top row of the picture)
    LONG delta = 0;         // bytes from one row to the next, may be negative
    LONG cx = 0;
    LONG cy = 0;
    int bpp = 0;

    ULONG get(LONG x, LONG y) const;
    void set(LONG x, LONG y, ULONG v);
    BYTE* row(LONG y) const { return scan0 + static_cast<ptrdiff_t>(y) * delta; }
    ULONG whiteValue() const { return bpp >= 32 ? 0xFFFFFFFFu : ((1u << bpp) - 1u); }
};

// Result of a ROP3 applied bitwise to pattern, source and destination.
ULONG rop3Apply(BYTE rop3, ULONG p, ULONG s, ULONG d);
// ROP3 of a two-operand code (R2_BLACK 1 .. R2_WHITE 16) between pen and
// destination.
BYTE rop2ToRop3(ULONG rop2);
inline bool ropUsesSource(BYTE rop) { return ((rop >> 2) & 0x33) != (rop & 0x33); }
inline bool ropUsesPattern(BYTE rop) { return ((rop >> 4) & 0x0F) != (rop & 0x0F); }

// A pattern tiled from a brush origin; a solid colour is a 1x1 pattern. An
// optional mask marks the foreground dots (a hatch's lines) so that the
// background ROP applies to the others.
struct Pattern {
    LONG cx = 1;
    LONG cy = 1;
    std::vector<ULONG> pixels{0};
    std::vector<BYTE> fore;  // empty: every dot is foreground
    POINTL origin{0, 0};

    static Pattern solid(ULONG v) {
        Pattern p;
        p.pixels[0] = v;
        return p;
    }
    bool isSolid() const { return cx == 1 && cy == 1 && fore.empty(); }
    ULONG at(LONG x, LONG y) const;
    bool foreAt(LONG x, LONG y) const;
};

// The source side of a transfer: pixel (x, y) of the destination reads the
// source at (x + dx, y + dy) and converts it to a destination value.
struct SourceFn {
    virtual ~SourceFn() = default;
    virtual ULONG at(LONG x, LONG y) const = 0;
};

// Paints the pixels [x0, x1) of row y: the foreground ROP3 where the mask is
// set (or everywhere without a mask), the background ROP3 elsewhere.
struct PaintOp {
    BYTE fg = 0xF0;
    BYTE bg = 0xF0;
    const Pattern* pattern = nullptr;
    const SourceFn* source = nullptr;
    const Raster* mask = nullptr;  // 1 bit per pixel
    POINTL maskOffset{0, 0};       // mask pixel = destination pixel + offset
};
void paintSpan(Raster& dst, LONG y, LONG x0, LONG x1, const PaintOp& op);

// Row spans of a shape: for every row of [top, top + rows.size()) a sorted
// list of disjoint half-open [x0, x1) intervals.
struct Span {
    LONG x0;
    LONG x1;
};
class SpanSet {
public:
    SpanSet(LONG top = 0, LONG bottom = 0) : top_(top), rows_(bottom > top ? bottom - top : 0) {}
    LONG top() const { return top_; }
    LONG bottom() const { return top_ + static_cast<LONG>(rows_.size()); }
    void add(LONG y, LONG x0, LONG x1);  // unsorted; normalise() merges
    void normalise();
    const std::vector<Span>& row(LONG y) const { return rows_[y - top_]; }
    bool empty() const;

private:
    LONG top_;
    std::vector<std::vector<Span>> rows_;
};

// Rectangles a drawing is limited to (already intersected with the bitmap).
using ClipRects = std::vector<RECTL>;

// Paints a span set through the clip rectangles.
void paintSpans(Raster& dst, const SpanSet& spans, const ClipRects& clip, const PaintOp& op);
// Paints a rectangle through the clip rectangles.
void paintRect(Raster& dst, const RECTL& r, const ClipRects& clip, const PaintOp& op);

RECTL intersect(const RECTL& a, const RECTL& b);
inline bool isEmpty(const RECTL& r) { return r.left >= r.right || r.top >= r.bottom; }
RECTL ordered(const RECTL& r);

// RGB helpers: colours are 0x00BBGGRR.
inline BYTE redOf(ULONG c) { return static_cast<BYTE>(c); }
inline BYTE greenOf(ULONG c) { return static_cast<BYTE>(c >> 8); }
inline BYTE blueOf(ULONG c) { return static_cast<BYTE>(c >> 16); }
inline ULONG rgb(ULONG r, ULONG g, ULONG b) { return (r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16); }
inline ULONG luminance(ULONG c) { return (30u * redOf(c) + 59u * greenOf(c) + 11u * blueOf(c)) / 100u; }

// Ordered-dither threshold (1..255) of an 8x8 matrix for device dot (x, y).
BYTE ditherThreshold(LONG x, LONG y);

}  // namespace engdraw
