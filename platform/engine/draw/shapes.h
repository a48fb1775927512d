// Scan conversion of flattened figures: filled polygons in both fill modes,
// cosmetic (one-pixel) lines and geometric (wide) strokes with joins, caps
// and styles.
#pragma once

#include <vector>

#include "platform/engine/draw/engobjects.h"

namespace engdraw {

// Pixels whose centres lie inside the figures (all taken as closed), in
// alternate (even-odd) or winding (non-zero) mode, limited to rows
// [top, bottom).
void fillPolygons(const std::vector<Polygon>& polys, bool winding, SpanSet& out);

// A cosmetic stroke: one-pixel lines from pixel to pixel, the last pixel of
// each line left out, styled by a pattern of on/off pixel counts (empty: a
// solid line; alternate lines use {1, 1}), limited to columns [0, width) and
// the rows of out.
void strokeCosmetic(const std::vector<Polygon>& polys, const std::vector<double>& style, bool startGap, LONG width,
                    SpanSet& out);

struct GeometricPen {
    double width = 1;
    ULONG join = JOIN_ROUND;
    ULONG endCap = ENDCAP_ROUND;
    double miterLimit = 10;
    std::vector<double> style;  // dash and gap lengths in device units
    bool startGap = false;
};
// A wide stroke: the union of every segment's rectangle, the joins and the
// end caps.
void strokeGeometric(const std::vector<Polygon>& polys, const GeometricPen& pen, SpanSet& out);

// The row range a set of figures covers, widened by margin, limited to
// [0, height).
void figureRows(const std::vector<Polygon>& polys, double margin, LONG height, LONG& top, LONG& bottom);

}  // namespace engdraw
