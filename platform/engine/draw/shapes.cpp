/*
 * Turns flattened figures into row spans of a SpanSet. fillPolygons scans pixel centres across
 * sorted edges in even-odd or non-zero mode. strokeCosmetic steps lines pixel by pixel and tests
 * each pixel against a style pattern whose phase runs on across segments. strokeGeometric cuts
 * figures into dashes and builds each stroke from segment rectangles, join pieces and caps, each
 * filled through fillPolygons. Callers size the SpanSet with figureRows; the pieces' spans overlap
 * until SpanSet::normalise merges them.
 */
#include "platform/engine/draw/shapes.h"

#include <algorithm>
#include <cmath>

namespace engdraw {

namespace {

// Stored top to bottom (y0 < y1); dir is +1 when the figure runs down the edge and -1 when it runs
// up, for the winding count.
struct Edge {
    double x0, y0, x1, y1;
    int dir;
};

struct Crossing {
    double x;
    int dir;
};

}  // namespace

// With no points the range is empty, [0, 0). Otherwise it is rounded outward with one extra row,
// so y in [10.2, 20.7] with margin 2 gives rows [7, 24), then clamped to [0, height].
void figureRows(const std::vector<Polygon>& polys, double margin, LONG height, LONG& top, LONG& bottom) {
    double lo = 1e18, hi = -1e18;
    for (const Polygon& p : polys)
        for (const PointD& q : p.pts) {
            lo = std::min(lo, q.y);
            hi = std::max(hi, q.y);
        }
    if (lo > hi) {
        top = bottom = 0;
        return;
    }
    lo = std::floor(lo - margin - 1);
    hi = std::ceil(hi + margin + 1);
    top = static_cast<LONG>(std::clamp(lo, 0.0, static_cast<double>(height)));
    bottom = static_cast<LONG>(std::clamp(hi, 0.0, static_cast<double>(height)));
}

void fillPolygons(const std::vector<Polygon>& polys, bool winding, SpanSet& out) {
    std::vector<Edge> edges;
    for (const Polygon& p : polys) {
        size_t n = p.pts.size();
        if (n < 2) continue;
        for (size_t i = 0; i < n; ++i) {
            PointD a = p.pts[i], b = p.pts[(i + 1) % n];
            // Horizontal edges never cross a row centre, and non-finite points would spoil the
            // crossings, so both are left out.
            if (a.y == b.y) continue;
            if (!std::isfinite(a.x) || !std::isfinite(a.y) || !std::isfinite(b.x) || !std::isfinite(b.y)) continue;
            if (a.y < b.y) edges.push_back({a.x, a.y, b.x, b.y, 1});
            else edges.push_back({b.x, b.y, a.x, a.y, -1});
        }
    }
    if (edges.empty()) return;
    std::sort(edges.begin(), edges.end(), [](const Edge& a, const Edge& b) { return a.y0 < b.y0; });
    size_t next = 0;
    std::vector<const Edge*> active;
    std::vector<Crossing> xs;
    LONG firstRow = static_cast<LONG>(std::max<double>(out.top(), std::floor(edges[0].y0) - 1));
    for (LONG y = firstRow; y < out.bottom(); ++y) {
        // Rows are sampled at pixel centres. An edge is active on [y0, y1), so a vertex shared by
        // two edges counts once.
        double yc = y + 0.5;
        while (next < edges.size() && edges[next].y0 <= yc) active.push_back(&edges[next++]);
        active.erase(std::remove_if(active.begin(), active.end(), [yc](const Edge* e) { return e->y1 <= yc; }), active.end());
        if (active.empty()) {
            if (next >= edges.size()) break;
            continue;
        }
        xs.clear();
        for (const Edge* e : active) {
            if (e->y0 > yc) continue;
            double x = e->x0 + (yc - e->y0) * (e->x1 - e->x0) / (e->y1 - e->y0);
            xs.push_back({x, e->dir});
        }
        std::sort(xs.begin(), xs.end(), [](const Crossing& a, const Crossing& b) { return a.x < b.x; });
        auto emit = [&](double xa, double xb) {
            // ceil(x - 0.5) is the first pixel whose centre x + 0.5 lies at or right of x:
            // crossings 2.3 and 5.5 give pixels [2, 5), with centres 2.5 to 4.5. The clamp keeps
            // the conversion to LONG in range.
            double a = std::ceil(xa - 0.5), b = std::ceil(xb - 0.5);
            a = std::max(a, -1.0e9);
            b = std::min(b, 1.0e9);
            if (a < b) out.add(y, static_cast<LONG>(a), static_cast<LONG>(b));
        };
        if (!winding) {
            for (size_t i = 0; i + 1 < xs.size(); i += 2) emit(xs[i].x, xs[i + 1].x);
        } else {
            int w = 0;
            double start = 0;
            // Non-zero mode fills from where the running direction sum leaves zero to where it
            // returns to zero.
            for (const Crossing& c : xs) {
                int before = w;
                w += c.dir;
                if (before == 0 && w != 0) start = c.x;
                else if (before != 0 && w == 0) emit(start, c.x);
            }
        }
    }
}

// Rounds halves upward: 2.5 gives 3 and -2.5 gives -2.
static LONG pix(double v) { return static_cast<LONG>(std::floor(v + 0.5)); }

void strokeCosmetic(const std::vector<Polygon>& polys, const std::vector<double>& style, bool startGap, LONG width,
                    SpanSet& out) {
    double cycle = 0;
    for (double s : style) cycle += s;
    // Whether style position pos is drawn: with {3, 2} and no start gap, pos 7 (2 into the cycle)
    // is on and pos 8 (3 in) is off. startGap swaps on and off.
    auto on = [&](double pos) {
        if (style.empty() || cycle <= 0) return true;
        double p = std::fmod(pos, cycle);
        bool draw = !startGap;
        for (double s : style) {
            if (p < s) return draw;
            p -= s;
            draw = !draw;
        }
        return draw;
    };
    double pos = 0;  // style position at the start of the segment, in pixels
    for (const Polygon& poly : polys) {
        size_t n = poly.pts.size();
        if (n < 2) continue;
        size_t segs = poly.closed ? n : n - 1;
        for (size_t i = 0; i < segs; ++i) {
            const int64_t x0 = pix(poly.pts[i].x), y0 = pix(poly.pts[i].y);
            const int64_t x1 = pix(poly.pts[(i + 1) % n].x), y1 = pix(poly.pts[(i + 1) % n].y);
            const int64_t adx = x1 > x0 ? x1 - x0 : x0 - x1, ady = y1 > y0 ? y1 - y0 : y0 - y1;
            const int64_t sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
            const bool xMajor = adx >= ady;
            const int64_t steps = xMajor ? adx : ady;
            // Pixel k of the line (k = 0 .. steps - 1; the last pixel is left
            // out): the major coordinate moves by one, the minor one is
            // rounded. Only the steps whose major coordinate is on the bitmap
            // are walked, so the work is bounded by the bitmap, and every band
            // sees the same pixels and style phase.
            int64_t lo = 0, hi = steps;
            // lo and hi narrow k to major coordinates at most one pixel beyond the visible columns
            // or rows, in either direction of travel.
            const int64_t m0 = xMajor ? x0 : y0, ms = xMajor ? sx : sy;
            const int64_t vis0 = xMajor ? -1 : out.top() - 1, vis1 = xMajor ? int64_t{width} + 1 : out.bottom() + 1;
            if (ms > 0) {
                lo = std::max<int64_t>(lo, vis0 - m0);
                hi = std::min<int64_t>(hi, vis1 - m0);
            } else {
                lo = std::max<int64_t>(lo, m0 - vis1);
                hi = std::min<int64_t>(hi, m0 - vis0);
            }
            for (int64_t k = std::max<int64_t>(lo, 0); k < hi; ++k) {
                int64_t major = m0 + ms * k;
                // The minor offset is the minor delta times k / steps, rounded half up: with adx =
                // 4 and ady = 1, k = 1 gives (2 + 4) / 8 = 0 and k = 2 gives 8 / 8 = 1.
                int64_t minor = steps ? (xMajor ? ady : adx) * k * 2 + steps : 0;
                minor = steps ? minor / (2 * steps) : 0;
                int64_t x = xMajor ? major : x0 + sx * minor;
                int64_t y = xMajor ? y0 + sy * minor : major;
                if (y < out.top() || y >= out.bottom() || x < -1 || x > width) continue;
                if (on(pos + static_cast<double>(k))) out.add(static_cast<LONG>(y), static_cast<LONG>(x), static_cast<LONG>(x + 1));
            }
            // The phase advances by each segment's pixel count, so the style continues across
            // vertices and figures; a zero-length segment draws nothing and leaves the phase
            // unchanged.
            pos += static_cast<double>(steps);
        }
    }
}

namespace {

PointD add(PointD a, PointD b) { return {a.x + b.x, a.y + b.y}; }
PointD sub(PointD a, PointD b) { return {a.x - b.x, a.y - b.y}; }
PointD mul(PointD a, double k) { return {a.x * k, a.y * k}; }
double len(PointD a) { return std::hypot(a.x, a.y); }

void fillOne(const std::vector<PointD>& pts, SpanSet& out) {
    std::vector<Polygon> v(1);
    v[0].pts = pts;
    v[0].closed = true;
    // Winding mode, so a piece that crosses over itself is still filled throughout.
    fillPolygons(v, true, out);
}

void circle(PointD c, double r, SpanSet& out) {
    // The inscribed polygon gets about two vertices per unit of radius, between 8 and 128: r = 10
    // gives 20.
    int n = std::clamp(static_cast<int>(std::ceil(r * 2)), 8, 128);
    std::vector<PointD> pts;
    for (int i = 0; i < n; ++i) {
        double a = 2 * M_PI * i / n;
        pts.push_back({c.x + r * std::cos(a), c.y + r * std::sin(a)});
    }
    fillOne(pts, out);
}

// Splits figures into the dashes of a style pattern (open polylines).
std::vector<Polygon> dashes(const std::vector<Polygon>& polys, const std::vector<double>& style, bool startGap) {
    double cycle = 0;
    for (double s : style) cycle += s;
    if (style.empty() || cycle <= 0) return polys;
    // A pattern far finer than the figure (a million dashes and more) is
    // drawn solid rather than piece by piece.
    double total = 0;
    for (const Polygon& poly : polys)
        for (size_t i = 0; i + 1 < poly.pts.size(); ++i) total += len(sub(poly.pts[i + 1], poly.pts[i]));
    if (total / cycle > 1e6) return polys;
    std::vector<Polygon> out;
    // idx, left and draw carry over between segments and figures, so the pattern never restarts.
    // With style {4, 2} along (0,0)-(10,0): a dash to (4,0), a gap to (6,0), then a dash from
    // (6,0) that ends at (10,0) with left = 0.
    size_t idx = 0;
    double left = style[0];
    bool draw = !startGap;
    for (const Polygon& poly : polys) {
        size_t n = poly.pts.size();
        if (n < 2) continue;
        size_t segs = poly.closed ? n : n - 1;
        Polygon cur;
        if (draw) cur.pts.push_back(poly.pts[0]);
        for (size_t i = 0; i < segs; ++i) {
            PointD a = poly.pts[i], b = poly.pts[(i + 1) % n];
            double l = len(sub(b, a)), t = 0;
            // Each pass moves to the next style boundary inside the segment, closing the current
            // dash there or starting a new one.
            while (l - t > left) {
                t += left;
                PointD p = add(a, mul(sub(b, a), t / l));
                if (draw) {
                    cur.pts.push_back(p);
                    out.push_back(cur);
                    cur.pts.clear();
                } else {
                    cur.pts.assign(1, p);
                }
                draw = !draw;
                idx = (idx + 1) % style.size();
                left = style[idx];
                if (left <= 0) left = 1e-6;
            }
            left -= l - t;
            if (draw) cur.pts.push_back(b);
        }
        if (draw && cur.pts.size() >= 2) out.push_back(cur);
    }
    return out;
}

void strokeLine(const Polygon& polyIn, const GeometricPen& pen, SpanSet& out) {
    std::vector<PointD> pts;
    for (const PointD& p : polyIn.pts)
        if (pts.empty() || len(sub(p, pts.back())) > 1e-9) pts.push_back(p);
    bool closed = polyIn.closed && pts.size() > 2;
    if (closed && len(sub(pts.front(), pts.back())) <= 1e-9) pts.pop_back();
    const double h = pen.width / 2;
    // A lone point makes a dot only with a round or square cap; any other cap draws nothing.
    if (pts.size() == 1) {
        if (pen.endCap == ENDCAP_ROUND) circle(pts[0], h, out);
        else if (pen.endCap == ENDCAP_SQUARE)
            fillOne({{pts[0].x - h, pts[0].y - h}, {pts[0].x + h, pts[0].y - h}, {pts[0].x + h, pts[0].y + h}, {pts[0].x - h, pts[0].y + h}}, out);
        return;
    }
    size_t n = pts.size();
    size_t segs = closed ? n : n - 1;
    std::vector<PointD> dirs(segs);
    for (size_t i = 0; i < segs; ++i) {
        PointD d = sub(pts[(i + 1) % n], pts[i]);
        dirs[i] = mul(d, 1.0 / len(d));
    }
    for (size_t i = 0; i < segs; ++i) {
        PointD a = pts[i], b = pts[(i + 1) % n], d = dirs[i];
        if (!closed && pen.endCap == ENDCAP_SQUARE) {
            if (i == 0) a = sub(a, mul(d, h));
            if (i == segs - 1) b = add(b, mul(d, h));
        }
        // Each segment becomes a rectangle h to either side of its centre line; for an open
        // figure, square caps have already lengthened the first and last segment by h.
        PointD nrm{-d.y * h, d.x * h};
        fillOne({add(a, nrm), add(b, nrm), sub(b, nrm), sub(a, nrm)}, out);
    }
    // Joins at every vertex between two segments.
    size_t firstJoin = closed ? 0 : 1, lastJoin = closed ? n : n - 1;
    for (size_t v = firstJoin; v < lastJoin; ++v) {
        PointD p = pts[v];
        PointD d1 = dirs[(v + segs - 1) % segs], d2 = dirs[v % segs];
        if (pen.join == JOIN_ROUND) {
            circle(p, h, out);
            continue;
        }
        // The sign of the cross product picks the outer side of the turn: going +x then +y gives
        // cross 1 and offsets toward -y. Collinear or reversing segments get no join piece.
        double cross = d1.x * d2.y - d1.y * d2.x;
        if (std::fabs(cross) < 1e-12) continue;
        double side = cross > 0 ? -1.0 : 1.0;
        PointD a = mul(PointD{-d1.y, d1.x}, h * side), b = mul(PointD{-d2.y, d2.x}, h * side);
        if (pen.join == JOIN_MITER) {
            double cosPhi = -(d1.x * d2.x + d1.y * d2.y);  // angle between the two lines at the vertex
            double sinHalf = std::sqrt(std::max(0.0, (1 - cosPhi) / 2));
            // The miter reaches h / sin(phi/2) from the vertex and is drawn only while 1 /
            // sin(phi/2) stays within miterLimit; otherwise the bevel triangle below is drawn. At
            // a right angle the ratio is 1.414.
            if (sinHalf > 1e-9 && 1.0 / sinHalf <= pen.miterLimit) {
                PointD u = add(a, b);
                double lu = len(u);
                if (lu > 1e-12) {
                    u = mul(u, 1.0 / lu);
                    double c = (u.x * a.x + u.y * a.y) / h;
                    if (c > 1e-9) {
                        // u bisects the two outer offsets and c is the cosine between u and a, so
                        // the miter point lies h / c along u; at a right angle that is p + a + b,
                        // the corner of the square.
                        PointD m = add(p, mul(u, h / c));
                        fillOne({p, add(p, a), m, add(p, b)}, out);
                        continue;
                    }
                }
            }
        }
        fillOne({p, add(p, a), add(p, b)}, out);
    }
    if (!closed && pen.endCap == ENDCAP_ROUND) {
        circle(pts.front(), h, out);
        circle(pts.back(), h, out);
    }
}

}  // namespace

void strokeGeometric(const std::vector<Polygon>& polys, const GeometricPen& pen, SpanSet& out) {
    // Each dash is stroked on its own, so joins never link one dash to the next.
    for (const Polygon& p : dashes(polys, pen.style, pen.startGap)) strokeLine(p, pen, out);
}

}  // namespace engdraw
