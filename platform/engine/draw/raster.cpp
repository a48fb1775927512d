/*
 * Implements the pixel layer. Raster reads and writes single pixels in each packed format,
 * rop3Apply combines whole pixel values by a ROP3 code, and Pattern tiles a brush from its origin.
 * paintSpan is where pixels are combined; paintRect and paintSpans cut their shapes by each clip
 * rectangle into row spans and hand those to it. SpanSet collects spans unsorted through add, and
 * normalise sorts and merges each row.
 */
#include "platform/engine/draw/raster.h"

#include <algorithm>
#include <cstring>

namespace engdraw {

// Packed formats are read high bits first: at 1 bpp pixel 0 is bit 7 of byte 0, and at 4 bpp an
// even x is the high nibble. Wider pixels are assembled little-endian, and an unsupported depth
// reads as 0.
ULONG Raster::get(LONG x, LONG y) const {
    const BYTE* r = row(y);
    switch (bpp) {
    case 1: return (r[x >> 3] >> (7 - (x & 7))) & 1u;
    case 4: return (x & 1) ? (r[x >> 1] & 0x0Fu) : (r[x >> 1] >> 4);
    case 8: return r[x];
    case 16: return r[2 * x] | (ULONG(r[2 * x + 1]) << 8);
    case 24: return r[3 * x] | (ULONG(r[3 * x + 1]) << 8) | (ULONG(r[3 * x + 2]) << 16);
    case 32:
        return r[4 * x] | (ULONG(r[4 * x + 1]) << 8) | (ULONG(r[4 * x + 2]) << 16) | (ULONG(r[4 * x + 3]) << 24);
    default: return 0;
    }
}

// Only the bits of pixel x change; other pixels sharing its byte are kept.
void Raster::set(LONG x, LONG y, ULONG v) {
    BYTE* r = row(y);
    switch (bpp) {
    case 1: {
        BYTE bit = static_cast<BYTE>(0x80u >> (x & 7));
        if (v & 1) r[x >> 3] |= bit;
        else r[x >> 3] &= static_cast<BYTE>(~bit);
        break;
    }
    case 4:
        if (x & 1) r[x >> 1] = static_cast<BYTE>((r[x >> 1] & 0xF0) | (v & 0x0F));
        else r[x >> 1] = static_cast<BYTE>((r[x >> 1] & 0x0F) | ((v & 0x0F) << 4));
        break;
    case 8: r[x] = static_cast<BYTE>(v); break;
    case 16:
        r[2 * x] = static_cast<BYTE>(v);
        r[2 * x + 1] = static_cast<BYTE>(v >> 8);
        break;
    case 24:
        r[3 * x] = static_cast<BYTE>(v);
        r[3 * x + 1] = static_cast<BYTE>(v >> 8);
        r[3 * x + 2] = static_cast<BYTE>(v >> 16);
        break;
    case 32:
        r[4 * x] = static_cast<BYTE>(v);
        r[4 * x + 1] = static_cast<BYTE>(v >> 8);
        r[4 * x + 2] = static_cast<BYTE>(v >> 16);
        r[4 * x + 3] = static_cast<BYTE>(v >> 24);
        break;
    default: break;
    }
}

// The named codes give the same bits as the general loop below; 0xCC, for instance, has its set
// bits at k = 2, 3, 6 and 7, exactly where s is 1. Results can carry bits above the pixel width
// (0xFF, ~s), so callers mask them.
ULONG rop3Apply(BYTE rop, ULONG p, ULONG s, ULONG d) {
    switch (rop) {
    case 0x00: return 0;
    case 0xFF: return 0xFFFFFFFFu;
    case 0xCC: return s;
    case 0xF0: return p;
    case 0xAA: return d;
    case 0x33: return ~s;
    case 0x0F: return ~p;
    case 0x55: return ~d;
    case 0x66: return s ^ d;
    case 0x88: return s & d;
    case 0xEE: return s | d;
    case 0x5A: return p ^ d;
    case 0xA0: return p & d;
    case 0xFA: return p | d;
    case 0xC0: return p & s;
    default: break;
    }
    // Truth table: bit (p<<2 | s<<1 | d) of the code is the result for that
    // combination, applied to every bit position at once.
    ULONG out = 0;
    // Each set bit k adds the bit positions where p, s and d match k's pattern; for 0x66, bits 1,
    // 2, 5 and 6 give the positions where s and d differ.
    for (int k = 0; k < 8; ++k) {
        if (!((rop >> k) & 1)) continue;
        ULONG m = ((k & 4) ? p : ~p) & ((k & 2) ? s : ~s) & ((k & 1) ? d : ~d);
        out |= m;
    }
    return out;
}

BYTE rop2ToRop3(ULONG rop2) {
    // Out-of-range codes become 13. For 13, t = 12 (binary 1100), so the result is 1 whenever pen
    // is 1, whatever the destination.
    if (rop2 < 1 || rop2 > 16) rop2 = 13;
    ULONG t = rop2 - 1;  // bit (pen<<1 | dest) is the result
    BYTE r = 0;
    // Bit k takes pen from bit 2 of k and destination from bit 0, ignoring source; for 13, bits 4
    // to 7 are set, giving 0xF0.
    for (int k = 0; k < 8; ++k) {
        int pen = (k >> 2) & 1, dst = k & 1;
        if ((t >> ((pen << 1) | dst)) & 1) r = static_cast<BYTE>(r | (1 << k));
    }
    return r;
}

// C++ % keeps the sign of v, so the result is shifted into [0, n): wrap(-1, 8) is 7. n must be
// positive.
static LONG wrap(LONG v, LONG n) {
    LONG m = v % n;
    return m < 0 ? m + n : m;
}

ULONG Pattern::at(LONG x, LONG y) const {
    if (cx == 1 && cy == 1) return pixels[0];
    // Offsets count from the brush origin, so the tiling is fixed on the device: with cx = 8 and
    // origin.x = 2, x = 0 reads column 6.
    return pixels[static_cast<size_t>(wrap(y - origin.y, cy)) * cx + wrap(x - origin.x, cx)];
}

bool Pattern::foreAt(LONG x, LONG y) const {
    if (fore.empty()) return true;
    return fore[static_cast<size_t>(wrap(y - origin.y, cy)) * cx + wrap(x - origin.x, cx)] != 0;
}

void paintSpan(Raster& dst, LONG y, LONG x0, LONG x1, const PaintOp& op) {
    if (x0 < 0) x0 = 0;
    if (x1 > dst.cx) x1 = dst.cx;
    if (y < 0 || y >= dst.cy || x0 >= x1) return;
    // Two ROPs only matter when they differ and something marks foreground dots; otherwise fg
    // applies everywhere.
    const bool twoRops = op.fg != op.bg && (op.mask || (op.pattern && !op.pattern->fore.empty()));
    const ULONG mask = dst.whiteValue();
    // Plain fills of a solid colour and plain copies, the common cases.
    if (!twoRops && (op.fg == 0xF0 || op.fg == 0x00 || op.fg == 0xFF) && (op.fg != 0xF0 || (op.pattern && op.pattern->isSolid()))) {
        ULONG v = op.fg == 0x00 ? 0 : op.fg == 0xFF ? mask : (op.pattern->pixels[0] & mask);
        BYTE* r = dst.row(y);
        if (dst.bpp == 24) {
            BYTE b0 = static_cast<BYTE>(v), b1 = static_cast<BYTE>(v >> 8), b2 = static_cast<BYTE>(v >> 16);
            BYTE* p = r + 3 * x0;
            if (b0 == b1 && b1 == b2) {
                std::memset(p, b0, 3 * static_cast<size_t>(x1 - x0));
            } else {
                for (LONG x = x0; x < x1; ++x, p += 3) {
                    p[0] = b0;
                    p[1] = b1;
                    p[2] = b2;
                }
            }
            return;
        }
        if (dst.bpp == 1) {
            // Single pixels up to a byte boundary, then whole bytes by memset, then the tail: x0 =
            // 3, x1 = 21 sets 3 to 7 singly, byte 1 by memset, and 16 to 20 singly.
            LONG x = x0;
            while (x < x1 && (x & 7)) dst.set(x++, y, v);
            if (x + 8 <= x1) {
                LONG bytes = (x1 - x) / 8;
                std::memset(r + x / 8, v ? 0xFF : 0x00, static_cast<size_t>(bytes));
                x += bytes * 8;
            }
            while (x < x1) dst.set(x++, y, v);
            return;
        }
        for (LONG x = x0; x < x1; ++x) dst.set(x, y, v);
        return;
    }
    for (LONG x = x0; x < x1; ++x) {
        BYTE rop = op.fg;
        if (twoRops) {
            bool fore;
            if (op.mask) {
                LONG mx = x + op.maskOffset.x, my = y + op.maskOffset.y;
                // Mask dots outside the mask bitmap count as background.
                fore = mx >= 0 && my >= 0 && mx < op.mask->cx && my < op.mask->cy && op.mask->get(mx, my);
            } else {
                fore = op.pattern->foreAt(x, y);
            }
            rop = fore ? op.fg : op.bg;
        }
        // 0xAA keeps the destination, so the pixel is skipped without a read or write.
        if (rop == 0xAA) continue;
        ULONG p = op.pattern ? op.pattern->at(x, y) : 0;
        ULONG s = (op.source && ropUsesSource(rop)) ? op.source->at(x, y) : 0;
        ULONG d = dst.get(x, y);
        // The mask drops bits that complementing ROPs set above the pixel width.
        dst.set(x, y, rop3Apply(rop, p, s, d) & mask);
    }
}

void SpanSet::add(LONG y, LONG x0, LONG x1) {
    if (y < top_ || y >= bottom() || x0 >= x1) return;
    rows_[y - top_].push_back({x0, x1});
}

void SpanSet::normalise() {
    for (auto& r : rows_) {
        if (r.size() < 2) continue;
        std::sort(r.begin(), r.end(), [](const Span& a, const Span& b) { return a.x0 < b.x0; });
        std::vector<Span> out;
        out.reserve(r.size());
        for (const Span& s : r) {
            // Overlapping and touching spans merge: [0, 3) and [3, 5) become [0, 5).
            if (!out.empty() && s.x0 <= out.back().x1) out.back().x1 = std::max(out.back().x1, s.x1);
            else out.push_back(s);
        }
        r.swap(out);
    }
}

bool SpanSet::empty() const {
    for (const auto& r : rows_)
        if (!r.empty()) return false;
    return true;
}

void paintSpans(Raster& dst, const SpanSet& spans, const ClipRects& clip, const PaintOp& op) {
    for (const RECTL& c : clip) {
        // Rows are limited to both the clip rectangle and the set, so row() is only asked for rows
        // the set holds.
        LONG y0 = std::max(c.top, spans.top()), y1 = std::min(c.bottom, spans.bottom());
        for (LONG y = y0; y < y1; ++y) {
            for (const Span& s : spans.row(y)) {
                LONG a = std::max(s.x0, c.left), b = std::min(s.x1, c.right);
                if (a < b) paintSpan(dst, y, a, b, op);
            }
        }
    }
}

void paintRect(Raster& dst, const RECTL& r, const ClipRects& clip, const PaintOp& op) {
    for (const RECTL& c : clip) {
        RECTL i = intersect(r, c);
        for (LONG y = i.top; y < i.bottom; ++y) paintSpan(dst, y, i.left, i.right, op);
    }
}

// Without overlap the far edge is pulled back to the near one, giving an empty rectangle instead
// of a negative size: {0,0,10,10} with {20,0,30,10} gives left = right = 20.
RECTL intersect(const RECTL& a, const RECTL& b) {
    RECTL r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
    if (r.left > r.right) r.right = r.left;
    if (r.top > r.bottom) r.bottom = r.top;
    return r;
}

RECTL ordered(const RECTL& r) {
    return RECTL{std::min(r.left, r.right), std::min(r.top, r.bottom), std::max(r.left, r.right), std::max(r.top, r.bottom)};
}

BYTE ditherThreshold(LONG x, LONG y) {
    static const BYTE bayer[8][8] = {
        {0, 32, 8, 40, 2, 34, 10, 42},  {48, 16, 56, 24, 50, 18, 58, 26}, {12, 44, 4, 36, 14, 46, 6, 38},
        {60, 28, 52, 20, 62, 30, 54, 22}, {3, 35, 11, 43, 1, 33, 9, 41},  {51, 19, 59, 27, 49, 17, 57, 25},
        {15, 47, 7, 39, 13, 45, 5, 37},  {63, 31, 55, 23, 61, 29, 53, 21}};
    // Coordinates wrap every 8 dots; entries 0 to 63 become evenly spaced thresholds 2, 6, ...,
    // 254.
    return static_cast<BYTE>(bayer[y & 7][x & 7] * 4 + 2);
}

}  // namespace engdraw
