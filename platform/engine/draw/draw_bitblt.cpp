// Bit-block transfers: ROP4 blits with pattern, source and mask, copies
// with colour translation, stretches (nearest pixel or halftone) and erase.
#include <algorithm>
#include <cstring>
#include <functional>
#include <map>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/engine/draw.h"
#include "platform/engine/draw/engobjects.h"
#include "platform/engine/draw/surfaces.h"

using namespace engdraw;

namespace {

// Target value of a source pixel.
ULONG translate(XLATEOBJ* pxlo, ULONG v, int srcBpp, int dstBpp) {
    if (pxlo && !(pxlo->flXlate & XO_TRIVIAL)) return XLATEOBJ_iXlate(pxlo, v);
    if (srcBpp == dstBpp) return v;
    return colourToPixel(pixelToColour(v, srcBpp), dstBpp);
}

// RGB colour of a source pixel.
ULONG sourceColour(XLATEOBJ* pxlo, ULONG v, int srcBpp) {
    auto* x = static_cast<EngXlate*>(pxlo);
    if (x && x->magic == kObjectMagic) return x->src.toRgb(v);
    return pixelToColour(v, srcBpp);
}

class BltSource : public SourceFn {
public:
    BltSource(const Raster& src, LONG dx, LONG dy, XLATEOBJ* pxlo, int dstBpp)
        : src_(src), dx_(dx), dy_(dy), pxlo_(pxlo), dstBpp_(dstBpp) {
        if (src.bpp <= 8) {
            // Indexed sources translate through a table made once.
            table_.resize(size_t{1} << src.bpp);
            for (size_t i = 0; i < table_.size(); ++i) table_[i] = translate(pxlo, static_cast<ULONG>(i), src.bpp, dstBpp);
        }
    }
    ULONG at(LONG x, LONG y) const override {
        ULONG v = src_.get(x + dx_, y + dy_);
        if (!table_.empty()) return table_[v & (table_.size() - 1)];
        return translate(pxlo_, v, src_.bpp, dstBpp_);
    }

private:
    const Raster& src_;
    LONG dx_, dy_;
    XLATEOBJ* pxlo_;
    int dstBpp_;
    std::vector<ULONG> table_;
};

// Whether two rasters' rows may lie in the same memory.
bool sharesBytes(const Raster& a, const Raster& b) {
    if (a.cy <= 0 || b.cy <= 0) return false;
    auto span = [](const Raster& r, const BYTE*& lo, const BYTE*& hi) {
        const BYTE* first = r.row(0);
        const BYTE* last = r.row(r.cy - 1);
        lo = std::min(first, last);
        hi = std::max(first, last) + (r.delta < 0 ? -r.delta : r.delta);
    };
    const BYTE *alo, *ahi, *blo, *bhi;
    span(a, alo, ahi);
    span(b, blo, bhi);
    return std::less<const BYTE*>()(alo, bhi) && std::less<const BYTE*>()(blo, ahi);
}

bool trivialXlate(XLATEOBJ* pxlo) { return !pxlo || (pxlo->flXlate & XO_TRIVIAL); }

// Row conversion onto 24-bit targets, the common case of pictures on the
// band: n pixels from source row sy at columns xs[i] into out (R, G, B).
// False when the source format has no fast form.
enum class RowKind { None, Copy24, Swap24, Swap32, Table };
RowKind rowKind(const Raster& src, XLATEOBJ* pxlo, int dstBpp) {
    if (dstBpp != 24) return RowKind::None;
    if (src.bpp <= 8) return RowKind::Table;
    if (trivialXlate(pxlo)) return src.bpp == 24 ? RowKind::Copy24 : RowKind::None;
    auto* x = static_cast<EngXlate*>(pxlo);
    if (x->magic != kObjectMagic || x->dst.bpp != 24 || !x->dst.rgbOrder) return RowKind::None;
    if (src.bpp == 24) return x->src.rgbOrder ? RowKind::Copy24 : RowKind::Swap24;
    if (src.bpp == 32 && !x->src.rgbOrder) return RowKind::Swap32;
    return RowKind::None;
}

void convertRow(RowKind k, const Raster& src, LONG sy, const LONG* xs, LONG n, const BltSource& table, BYTE* out) {
    const BYTE* r = src.row(sy);
    switch (k) {
    case RowKind::Copy24:
        for (LONG i = 0; i < n; ++i, out += 3) {
            const BYTE* q = r + 3 * xs[i];
            out[0] = q[0];
            out[1] = q[1];
            out[2] = q[2];
        }
        break;
    case RowKind::Swap24:
        for (LONG i = 0; i < n; ++i, out += 3) {
            const BYTE* q = r + 3 * xs[i];
            out[0] = q[2];
            out[1] = q[1];
            out[2] = q[0];
        }
        break;
    case RowKind::Swap32:
        for (LONG i = 0; i < n; ++i, out += 3) {
            const BYTE* q = r + 4 * xs[i];
            out[0] = q[2];
            out[1] = q[1];
            out[2] = q[0];
        }
        break;
    default:
        for (LONG i = 0; i < n; ++i, out += 3) {
            ULONG v = table.at(xs[i], sy);
            out[0] = static_cast<BYTE>(v);
            out[1] = static_cast<BYTE>(v >> 8);
            out[2] = static_cast<BYTE>(v >> 16);
        }
        break;
    }
}

// The rounded mean (sum + count / 2) / count of count samples of 0..255,
// by a reciprocal for the box sizes a stretch meets (exact there, since
// the numerator is below 256 x count), by division beyond.
struct Reciprocals {
    uint64_t of[257];
    constexpr Reciprocals() : of() {
        for (uint64_t c = 1; c <= 256; ++c) of[c] = (uint64_t{1} << 32) / c + 1;
    }
};
constexpr Reciprocals kReciprocals;


// The boxes of a halftone stretch's destination columns, clamped to the
// source: box k reads the source pixels whose first bytes are at[k],
// at[k] + 3, ... (width[k] of them; 0: no source pixel, the destination
// pixel is left as it is).
struct Boxes {
    std::vector<size_t> at;
    std::vector<LONG> width;
    // The boxes two columns wide from box k on, one after another (0 when
    // box k is not); the first of them is at the largest count.
    std::vector<LONG> twoWide;
    bool anyTwoWide = false;
};

// The byte columns [from, to) of count rows added up, column by column.
template <typename Sum>
void sumRows(const BYTE* const* rows, size_t count, size_t from, size_t to, Sum* sums) {
    for (size_t j = from; j < to; ++j) sums[j] = static_cast<Sum>(Sum{rows[0][j]} + rows[1][j]);
    for (size_t i = 2; i < count; ++i)
        for (size_t j = from; j < to; ++j) sums[j] = static_cast<Sum>(sums[j] + rows[i][j]);
}

// The rounded mean of sums of count samples, the count's reciprocal looked
// up once (exact for counts up to 256; a division above).
struct MeanOf {
    uint64_t count, half, reciprocal;
    explicit MeanOf(uint64_t c) : count(c), half(c / 2), reciprocal(c <= 256 ? kReciprocals.of[c] : 0) {}
    BYTE operator()(uint64_t sum) const {
        if (reciprocal) return static_cast<BYTE>(((sum + half) * reciprocal) >> 32);
        return static_cast<BYTE>((sum + half) / count);
    }
};

// The means of the boxes two columns wide for the byte columns [lo, hi) of
// sums of count rows, when a whole row of them is quick to make: the mean
// of sums j and j + 3 for lo <= j < hi - 3, made with a shift where 2 count
// is a power of two whose sums fit 16 bits (boxes of one or two rows,
// nearly all of a picture shrunk by less than half), many at a time.
// Returns where the mean of j is at j (null otherwise); the byte before lo
// may be read too.
const BYTE* pairMeans(const BYTE* sums, uint64_t count, size_t lo, size_t hi, std::vector<BYTE>& pairs) {
    if (count != 1 || hi < lo + 3) return nullptr;
    pairs.resize(std::max(pairs.size(), hi + 1));
    BYTE* m = pairs.data() + 1;
    // The rounded-up halves of byte sums: the compiler's byte averages.
    for (size_t j = lo; j < hi - 3; ++j) m[j] = static_cast<BYTE>((sums[j] + sums[j + 3] + 1) >> 1);
    return m;
}
const BYTE* pairMeans(const uint16_t* sums, uint64_t count, size_t lo, size_t hi, std::vector<BYTE>& pairs) {
    if (count > 128 || (count & (count - 1)) != 0 || hi < lo + 3) return nullptr;
    int shift = 1;
    while ((uint64_t{1} << shift) < 2 * count) ++shift;
    pairs.resize(std::max(pairs.size(), hi + 1));
    BYTE* m = pairs.data() + 1;
    // At most 128 x 511: 16 bits hold every sum.
    const uint16_t half = static_cast<uint16_t>(count);
    size_t j = lo;
#if defined(__SSE2__)
    const __m128i h = _mm_set1_epi16(static_cast<short>(half)), by = _mm_cvtsi32_si128(shift);
    auto eight = [&](size_t at) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(sums + at));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(sums + at + 3));
        return _mm_srl_epi16(_mm_add_epi16(_mm_add_epi16(a, b), h), by);
    };
    for (; j + 19 <= hi; j += 16)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(m + j), _mm_packus_epi16(eight(j), eight(j + 8)));
#endif
    for (; j < hi - 3; ++j) m[j] = static_cast<BYTE>(static_cast<uint16_t>(sums[j] + sums[j + 3] + half) >> shift);
    return m;
}
const BYTE* pairMeans(const uint32_t*, uint64_t, size_t, size_t, std::vector<BYTE>&) { return nullptr; }

// The n destination pixels of a row, each the mean of its box: sums holds
// three sums per source pixel (red at byte Red of each, green at 1, blue at
// 2 - Red), each of count rows; out gets R, G, B. pairs, when not null,
// holds the means of the boxes two columns wide (see pairMeans), and
// twoWide counts those boxes (see Boxes).
template <int Red, typename Sum>
void boxMeans(const Sum* sums, uint64_t count, const size_t* at, const LONG* width, const LONG* twoWide, LONG n,
              const BYTE* pairs, BYTE* out) {
    constexpr int Blue = 2 - Red;
    // Boxes one and two columns wide, nearly all of them.
    const MeanOf one(count), two(2 * count);
    for (LONG k = 0; k < n; ++k, out += 3) {
        const LONG w = width[k];
        if (w == 0) continue;
        const Sum* p = sums + at[k];
        if (w == 2) {
            if (pairs) {
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
                // The boxes two columns wide that follow: each pixel's three
                // bytes in one number (with red first, from the byte before
                // them, turned round), stored as four, the fourth written
                // over by the next pixel. The last takes three.
                for (const LONG last = std::min(n, k + twoWide[k]) - 1; k < last; ++k, out += 3) {
                    uint32_t v;
                    std::memcpy(&v, pairs + at[k] - (Red == 0 ? 0 : 1), 4);
                    if constexpr (Red != 0) v = __builtin_bswap32(v);
                    std::memcpy(out, &v, 4);
                }
#else
                (void)twoWide;
#endif
                const BYTE* m = pairs + at[k];
                out[0] = m[Red];
                out[1] = m[1];
                out[2] = m[Blue];
                continue;
            }
            out[0] = two(uint64_t{p[Red]} + p[3 + Red]);
            out[1] = two(uint64_t{p[1]} + p[4]);
            out[2] = two(uint64_t{p[Blue]} + p[3 + Blue]);
            continue;
        }
        if (w == 1) {
            out[0] = one(p[Red]);
            out[1] = one(p[1]);
            out[2] = one(p[Blue]);
            continue;
        }
        uint64_t r = 0, g = 0, b = 0;
        for (LONG x = 0; x < w; ++x, p += 3) {
            r += p[Red];
            g += p[1];
            b += p[Blue];
        }
        const MeanOf mean(uint64_t(w) * count);
        out[0] = mean(r);
        out[1] = mean(g);
        out[2] = mean(b);
    }
}

template <typename Sum>
void boxMeans(const Sum* sums, uint64_t count, const Boxes& boxes, size_t k0, LONG n, int red, size_t lo, size_t hi,
              std::vector<BYTE>& pairs, BYTE* out) {
    const size_t* at = boxes.at.data() + k0;
    const LONG* width = boxes.width.data() + k0;
    const LONG* twoWide = boxes.twoWide.data() + k0;
    const BYTE* twos = boxes.anyTwoWide ? pairMeans(sums, count, lo, hi, pairs) : nullptr;
    if (red == 0) boxMeans<0>(sums, count, at, width, twoWide, n, twos, out);
    else boxMeans<2>(sums, count, at, width, twoWide, n, twos, out);
}

// One halftone row onto a 24-bit target (R, G, B) from the box rows of a
// 24-bit source (red at byte red of each pixel): each of the n pixels from
// box k0 on is the rounded mean of its box in every box row; the boxes read
// source columns [from, to) only. The rows are added up column by column
// first, so that each sum is made once however many boxes share it.
void stretchRow24(const BYTE* const* rows, size_t count, LONG from, LONG to, const Boxes& boxes, size_t k0, LONG n, int red,
                  std::vector<uint16_t>& sums16, std::vector<uint32_t>& sums32, std::vector<BYTE>& pairs, BYTE* out) {
    if (count == 0 || from >= to) return;
    const size_t lo = 3 * static_cast<size_t>(from), hi = 3 * static_cast<size_t>(to);
    if (count == 1) {
        boxMeans(rows[0], 1, boxes, k0, n, red, lo, hi, pairs, out);
    } else if (count <= 257) {
        // 257 rows of 255 still fit 16 bits.
        sums16.resize(std::max(sums16.size(), hi));
        sumRows(rows, count, lo, hi, sums16.data());
        boxMeans(sums16.data(), count, boxes, k0, n, red, lo, hi, pairs, out);
    } else {
        sums32.resize(std::max(sums32.size(), hi));
        sumRows(rows, count, lo, hi, sums32.data());
        boxMeans(sums32.data(), count, boxes, k0, n, red, lo, hi, pairs, out);
    }
}

}  // namespace

BOOL EngBitBlt(SURFOBJ* psoTrg, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* prclTrg,
               POINTL* pptlSrc, POINTL* pptlMask, BRUSHOBJ* pbo, POINTL* pptlBrush, ROP4 rop4) {
    Raster dst;
    if (!surfaceRaster(psoTrg, dst) || !prclTrg) return FALSE;
    PaintOp op;
    op.fg = static_cast<BYTE>(rop4 & 0xFF);
    op.bg = static_cast<BYTE>((rop4 >> 8) & 0xFF);
    bool useMask = op.fg != op.bg;
    const RECTL base = ordered(*prclTrg);
    RECTL rect = intersect(base, RECTL{0, 0, dst.cx, dst.cy});

    // Source and mask pixels of destination (x, y) are (x + dx, y + dy).
    Raster src;
    std::unique_ptr<BltSource> source;
    LONG dx = 0, dy = 0;
    bool needSource = ropUsesSource(op.fg) || (useMask && ropUsesSource(op.bg));
    if (needSource) {
        if (!surfaceRaster(psoSrc, src)) return FALSE;
        POINTL sp = pptlSrc ? *pptlSrc : POINTL{0, 0};
        dx = sp.x - base.left;
        dy = sp.y - base.top;
        // Only where the source has pixels.
        rect = intersect(rect, RECTL{-dx, -dy, src.cx - dx, src.cy - dy});
        source = std::make_unique<BltSource>(src, dx, dy, pxlo, dst.bpp);
        op.source = source.get();
    }
    Pattern pattern;
    bool needPattern = ropUsesPattern(op.fg) || (useMask && ropUsesPattern(op.bg));
    if (needPattern) {
        if (!pbo || !brushPattern(pbo, dst.bpp, pptlBrush, pattern)) return FALSE;
        op.pattern = &pattern;
    }
    Raster mask;
    if (useMask && psoMask) {
        if (!surfaceRaster(psoMask, mask) || mask.bpp != 1) return FALSE;
        POINTL mp = pptlMask ? *pptlMask : POINTL{0, 0};
        op.mask = &mask;
        op.maskOffset = {mp.x - base.left, mp.y - base.top};
    }
    if (isEmpty(rect)) return TRUE;
    ClipRects clip = clipRects(pco, dst.cx, dst.cy);

    // Straight copies of the same format move whole rows.
    if (op.fg == 0xCC && !useMask && trivialXlate(pxlo) && src.bpp == dst.bpp && dst.bpp >= 8) {
        const LONG bytes = dst.bpp / 8;
        for (const RECTL& c : clip) {
            RECTL i = intersect(rect, c);
            if (isEmpty(i)) continue;
            for (LONG y = i.top; y < i.bottom; ++y)
                std::memmove(dst.row(y) + i.left * bytes, src.row(y + dy) + (i.left + dx) * bytes,
                             static_cast<size_t>(i.right - i.left) * bytes);
        }
        return TRUE;
    }
    if (op.fg == 0xCC && !useMask) {
        RowKind k = rowKind(src, pxlo, dst.bpp);
        if (k != RowKind::None) {
            // The table source reads at destination coordinates plus the offset.
            BltSource table(src, 0, 0, pxlo, dst.bpp);
            std::vector<LONG> xs;
            for (const RECTL& c : clip) {
                RECTL i = intersect(rect, c);
                if (isEmpty(i)) continue;
                xs.resize(static_cast<size_t>(i.right - i.left));
                for (LONG x = i.left; x < i.right; ++x) xs[x - i.left] = x + dx;
                for (LONG y = i.top; y < i.bottom; ++y)
                    convertRow(k, src, y + dy, xs.data(), i.right - i.left, table, dst.row(y) + 3 * i.left);
            }
            return TRUE;
        }
    }
    paintRect(dst, rect, clip, op);
    return TRUE;
}

BOOL EngCopyBits(SURFOBJ* psoDest, SURFOBJ* psoSrc, CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* prclDest, POINTL* pptlSrc) {
    return EngBitBlt(psoDest, psoSrc, nullptr, pco, pxlo, prclDest, pptlSrc, nullptr, nullptr, nullptr, 0xCCCC);
}

BOOL EngEraseSurface(SURFOBJ* pso, RECTL* prcl, ULONG iColor) {
    Raster dst;
    if (!surfaceRaster(pso, dst)) return FALSE;
    RECTL r = prcl ? ordered(*prcl) : RECTL{0, 0, dst.cx, dst.cy};
    r = intersect(r, RECTL{0, 0, dst.cx, dst.cy});
    Pattern solid = Pattern::solid(iColor & dst.whiteValue());
    PaintOp op;
    op.pattern = &solid;
    for (LONG y = r.top; y < r.bottom; ++y) paintSpan(dst, y, r.left, r.right, op);
    return TRUE;
}

namespace {

// A stretch's two rectangles, ordered, and whether it mirrors an axis (one
// rectangle's sides run right to left, or bottom to top, and the other's
// not).
struct StretchMap {
    RECTL D, S;
    LONG dw, dh, sw, sh;
    bool mirrorX, mirrorY;
    // The offset of destination column x or row y in the order the source
    // is walked: counted from the far side on a mirrored axis.
    LONG alongX(LONG x) const {
        const LONG u = x - D.left;
        return mirrorX ? dw - 1 - u : u;
    }
    LONG alongY(LONG y) const {
        const LONG v = y - D.top;
        return mirrorY ? dh - 1 - v : v;
    }
    // The source column or row at the centre of destination column x or row y.
    LONG centreX(LONG x) const { return S.left + static_cast<LONG>((2 * int64_t{alongX(x)} + 1) * sw / (2 * int64_t{dw})); }
    LONG centreY(LONG y) const { return S.top + static_cast<LONG>((2 * int64_t{alongY(y)} + 1) * sh / (2 * int64_t{dh})); }
    // The source rows [lo, hi) of destination row y's halftone boxes.
    void boxRows(LONG y, LONG& lo, LONG& hi) const {
        const LONG vv = alongY(y);
        lo = S.top + static_cast<LONG>(int64_t{vv} * sh / dh);
        hi = std::max(lo + 1, S.top + static_cast<LONG>((int64_t{vv + 1} * sh + dh - 1) / dh));
    }
};

// The map from the destination and source rectangles as given; false for
// rectangles beyond 2^27 pixels (refused, so that their sizes cannot
// overflow).
bool stretchMap(const RECTL& dest, const RECTL& source, StretchMap& m) {
    m.mirrorX = (dest.right < dest.left) != (source.right < source.left);
    m.mirrorY = (dest.bottom < dest.top) != (source.bottom < source.top);
    m.D = ordered(dest), m.S = ordered(source);
    const int64_t lim = int64_t{1} << 27;
    for (LONG v : {m.D.left, m.D.top, m.D.right, m.D.bottom, m.S.left, m.S.top, m.S.right, m.S.bottom})
        if (v < -lim || v > lim) return false;
    m.dw = m.D.right - m.D.left, m.dh = m.D.bottom - m.D.top, m.sw = m.S.right - m.S.left, m.sh = m.S.bottom - m.S.top;
    return true;
}

// The halftone boxes of destination columns vx0..vx1 - 1: the source
// columns each averages, cut to the source's width.
Boxes halftoneBoxes(const StretchMap& m, LONG vx0, LONG vx1, LONG sourceWidth) {
    Boxes boxes;
    const size_t count = static_cast<size_t>(vx1 - vx0);
    boxes.at.resize(count);
    boxes.width.resize(count);
    for (LONG x = vx0; x < vx1; ++x) {
        const LONG uu = m.alongX(x), k = x - vx0;
        const LONG lo = m.S.left + static_cast<LONG>(int64_t{uu} * m.sw / m.dw);
        const LONG hi = std::max(lo + 1, m.S.left + static_cast<LONG>((int64_t{uu + 1} * m.sw + m.dw - 1) / m.dw));
        const LONG a = std::max<LONG>(lo, 0), b = std::min<LONG>(hi, sourceWidth);
        boxes.at[k] = a < b ? 3 * static_cast<size_t>(a) : 0;
        boxes.width[k] = a < b ? b - a : 0;
        boxes.anyTwoWide = boxes.anyTwoWide || boxes.width[k] == 2;
    }
    boxes.twoWide.assign(count + 1, 0);
    for (size_t k = count; k-- > 0;) boxes.twoWide[k] = boxes.width[k] == 2 ? boxes.twoWide[k + 1] + 1 : 0;
    return boxes;
}

// The halftone stretch: each destination pixel averages its box of source
// pixels. A 24-bit picture's rows are read as they stand; other sources'
// rows are turned into R, G, B bytes once, and kept while the boxes of the
// rows still to come read them.
class HalftoneStretch {
public:
    HalftoneStretch(Raster& dst, const Raster& src, XLATEOBJ* pxlo, const StretchMap& m, LONG vx0, LONG vx1, POINTL ht)
        : dst_(dst), src_(src), pxlo_(pxlo), m_(m), vx0_(vx0), ht_(ht), boxes_(halftoneBoxes(m, vx0, vx1, src.cx)) {
        const auto* xl24 = static_cast<EngXlate*>(pxlo);
        byteRows_ = src.bpp == 24 && xl24 && xl24->magic == kObjectMagic && xl24->src.bpp == 24;
        redAt_ = !byteRows_ || xl24->src.rgbOrder ? 0 : 2;
        // A row may be copied from the row above only when writing it cannot
        // have changed the source.
        separate_ = dst.delta != 0 && !sharesBytes(dst, src);
    }

    // The destination pixels of rectangle i (inside the destination
    // rectangle and the bitmap).
    void rect(const RECTL& i) {
        const size_t k0 = static_cast<size_t>(i.left - vx0_);
        const LONG n = i.right - i.left;
        // Onto 24-bit targets the pixel bytes are written directly, and a
        // row whose box rows equal those of the row above, and whose every
        // column has source pixels, repeats that row (pictures stretched up
        // repeat rows).
        const bool direct24 = dst_.bpp == 24;
        // The source columns the rectangle's boxes read, and whether every
        // box reads some.
        LONG from = src_.cx, to = 0;
        bool spanFull = direct24;
        for (size_t k = k0; k < k0 + static_cast<size_t>(n); ++k) {
            if (boxes_.width[k] == 0) {
                spanFull = false;
                continue;
            }
            const LONG first = static_cast<LONG>(boxes_.at[k] / 3);
            from = std::min(from, first);
            to = std::max(to, first + boxes_.width[k]);
        }
        LONG prevLo = 0, prevHi = 0;  // the box rows of the row above
        bool havePrev = false;
        for (LONG y = i.top; y < i.bottom; ++y) {
            LONG sy0, sy1;
            m_.boxRows(y, sy0, sy1);
            const LONG rowLo = std::max<LONG>(sy0, 0), rowHi = std::min<LONG>(sy1, src_.cy);
            if (!byteRows_) {
                if (m_.mirrorY) rowCache_.erase(rowCache_.lower_bound(sy1), rowCache_.end());
                else rowCache_.erase(rowCache_.begin(), rowCache_.lower_bound(sy0));
            }
            boxRows_.clear();
            for (LONG yy = rowLo; yy < rowHi; ++yy) boxRows_.push_back(rowBytes(yy));
            if (direct24) {
                const bool full = spanFull && rowLo < rowHi;
                if (full && havePrev && prevLo == rowLo && prevHi == rowHi && separate_) {
                    std::memcpy(dst_.row(y) + 3 * i.left, dst_.row(y - 1) + 3 * i.left, 3 * static_cast<size_t>(n));
                } else {
                    stretchRow24(boxRows_.data(), boxRows_.size(), from, to, boxes_, k0, n, redAt_, sums16_, sums32_,
                                 pairs_, dst_.row(y) + 3 * i.left);
                }
                havePrev = full;
                prevLo = rowLo;
                prevHi = rowHi;
                continue;
            }
            // Another target format: the row's means, then each pixel's
            // colour (or its dot against the dither threshold).
            means_.resize(3 * static_cast<size_t>(n));
            stretchRow24(boxRows_.data(), boxRows_.size(), from, to, boxes_, k0, n, redAt_, sums16_, sums32_, pairs_,
                         means_.data());
            if (boxRows_.empty()) continue;
            for (LONG x = i.left; x < i.right; ++x) {
                const size_t k = static_cast<size_t>(x - i.left);
                if (boxes_.width[k0 + k] == 0) continue;
                const ULONG avg = rgb(means_[3 * k], means_[3 * k + 1], means_[3 * k + 2]);
                if (dst_.bpp == 1) dst_.set(x, y, luminance(avg) >= ditherThreshold(x - ht_.x, y - ht_.y) ? 1 : 0);
                else dst_.set(x, y, colourToPixel(avg, dst_.bpp));
            }
        }
    }

private:
    // Source row sy as R, G, B bytes (or as its own bytes, red at redAt_).
    const BYTE* rowBytes(LONG sy) {
        if (byteRows_) return src_.row(sy);
        auto it = rowCache_.find(sy);
        if (it != rowCache_.end()) return it->second.data();
        std::vector<BYTE>& out = rowCache_[sy];
        out.resize(3 * static_cast<size_t>(src_.cx));
        for (LONG x = 0; x < src_.cx; ++x) {
            const ULONG col = sourceColour(pxlo_, src_.get(x, sy), src_.bpp);
            out[3 * static_cast<size_t>(x)] = redOf(col);
            out[3 * static_cast<size_t>(x) + 1] = greenOf(col);
            out[3 * static_cast<size_t>(x) + 2] = blueOf(col);
        }
        return out.data();
    }

    Raster& dst_;
    const Raster& src_;
    XLATEOBJ* pxlo_;
    const StretchMap& m_;
    LONG vx0_;
    POINTL ht_;
    Boxes boxes_;
    bool byteRows_ = false;
    int redAt_ = 0;
    bool separate_ = false;
    std::map<LONG, std::vector<BYTE>> rowCache_;
    std::vector<const BYTE*> boxRows_;
    std::vector<uint16_t> sums16_;
    std::vector<uint32_t> sums32_;
    std::vector<BYTE> pairs_;  // a row's means of the boxes two columns wide
    std::vector<BYTE> means_;  // a row's R, G, B before it goes to a target of another format
};

// The nearest-pixel stretch of destination columns vx0..vx1 - 1 in the
// clip's rectangles: each destination pixel takes the source pixel at its
// centre; onto 24-bit targets from the common picture formats, whole rows
// at a time.
void nearestStretch(Raster& dst, const Raster& src, XLATEOBJ* pxlo, const StretchMap& m, LONG vx0, LONG vx1,
                    const ClipRects& clip) {
    BltSource direct(src, 0, 0, pxlo, dst.bpp);
    std::vector<LONG> colMap(static_cast<size_t>(vx1 - vx0));
    for (LONG x = vx0; x < vx1; ++x) colMap[x - vx0] = m.centreX(x);
    const RowKind kind = rowKind(src, pxlo, dst.bpp);
    // A row may be copied from the row above only when writing it cannot
    // have changed the source.
    const bool separate = dst.delta != 0 && !sharesBytes(dst, src);
    struct Run {
        LONG start, end;
    };
    std::vector<Run> runs;
    for (const RECTL& c : clip) {
        RECTL i = intersect(m.D, c);
        if (isEmpty(i)) continue;
        // Whole-row roads: the runs of columns inside the source, found once
        // per rectangle, and the source row of the last row written.
        runs.clear();
        if (kind != RowKind::None) {
            LONG x = std::max(i.left, vx0);
            const LONG end = std::min(i.right, vx1);
            while (x < end) {
                while (x < end && (colMap[x - vx0] < 0 || colMap[x - vx0] >= src.cx)) ++x;
                const LONG start = x;
                while (x < end && colMap[x - vx0] >= 0 && colMap[x - vx0] < src.cx) ++x;
                if (x > start) runs.push_back({start, x});
            }
        }
        LONG prevY = i.top - 2, prevSy = 0;
        for (LONG y = i.top; y < i.bottom; ++y) {
            const LONG sy = m.centreY(y);
            if (kind == RowKind::None) {
                for (LONG x = i.left; x < i.right; ++x) {
                    const LONG sx = colMap[x - vx0];
                    if (sx < 0 || sy < 0 || sx >= src.cx || sy >= src.cy) continue;
                    dst.set(x, y, direct.at(sx, sy) & dst.whiteValue());
                }
                continue;
            }
            // Whole rows of a picture: columns inside the source only.
            if (sy < 0 || sy >= src.cy) continue;
            if (y == prevY + 1 && sy == prevSy && separate) {
                // The same source row again: the row above already holds it.
                for (const Run& run : runs)
                    std::memcpy(dst.row(y) + 3 * run.start, dst.row(y - 1) + 3 * run.start,
                                3 * static_cast<size_t>(run.end - run.start));
            } else {
                for (const Run& run : runs)
                    convertRow(kind, src, sy, colMap.data() + (run.start - vx0), run.end - run.start, direct,
                               dst.row(y) + 3 * run.start);
            }
            prevY = y;
            prevSy = sy;
        }
    }
}

}  // namespace

BOOL EngStretchBlt(SURFOBJ* psoDest, SURFOBJ* psoSrc, SURFOBJ*, CLIPOBJ* pco, XLATEOBJ* pxlo, COLORADJUSTMENT*,
                   POINTL* pptlHTOrg, RECTL* prclDest, RECTL* prclSrc, POINTL*, ULONG iMode) {
    Raster dst, src;
    if (!surfaceRaster(psoDest, dst) || !surfaceRaster(psoSrc, src) || !prclDest) return FALSE;
    StretchMap m;
    if (!stretchMap(*prclDest, prclSrc ? *prclSrc : RECTL{0, 0, src.cx, src.cy}, m)) return FALSE;
    if (m.dw <= 0 || m.dh <= 0 || m.sw <= 0 || m.sh <= 0) return TRUE;
    // Only the destination columns on the bitmap are mapped.
    const LONG vx0 = std::max<LONG>(m.D.left, 0), vx1 = std::min<LONG>(m.D.right, dst.cx);
    if (vx0 >= vx1) return TRUE;
    const ClipRects clip = clipRects(pco, dst.cx, dst.cy);
    if (iMode != HALFTONE) {
        nearestStretch(dst, src, pxlo, m, vx0, vx1, clip);
        return TRUE;
    }
    HalftoneStretch halftone(dst, src, pxlo, m, vx0, vx1, pptlHTOrg ? *pptlHTOrg : POINTL{0, 0});
    for (const RECTL& c : clip) {
        const RECTL i = intersect(m.D, c);
        if (!isEmpty(i)) halftone.rect(i);
    }
    return TRUE;
}
