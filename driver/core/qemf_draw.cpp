// The QEMF road's drawing hooks: each drawing call becomes enhanced-
// metafile records, with a mirror of the playback DC's state (a state
// record only when the value changes) and least-recently-used caches of
// fonts, brushes and pens. Every record is built whole in memory before it
// is written, so no partial record reaches the stream.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "platform/engine/surface.h"
#include "driver/core/coders.h"
#include "driver/core/guard.h"
#include "driver/core/heap.h"
#include "driver/core/output.h"
#include "driver/core/qemf_draw.h"
#include "driver/core/qemf_records.h"
#include "driver/core/qemf_writer.h"
#include "driver/core/roads.h"
#include "formats/emf_records.h"
#include "platform/base/gdirecords.h"
#include "platform/engine/draw.h"
#include "platform/engine/objects.h"
#include "platform/engine/pool.h"

using qemfdraw::CACHE_BRUSH;
using qemfdraw::CACHE_FONT;
using qemfdraw::CACHE_PEN;
using qemfdraw::CacheTable;

namespace {

using Bytes = RecordBytes;

// Each of the three tables holds 64 entries, and table t starts t * 64 entries into objectCache.
constexpr ULONG kCacheEntries = 64;
// Entry layout: the object id at 0, the two keys at 4 and 8, and the age at 12.
constexpr ULONG kEntrySize = 16;

// ---- Record building -----------------------------------------------------------

void add32(Bytes& b, ULONG v) {
    // Appends one 32-bit value through putU32.
    BYTE p[4];
    putU32(p, v);
    b.insert(b.end(), p, p + 4);
}

// Patches the size word at offset 4 with the final length and writes the record in one call. The
// buffer must start with a type and size pair, as begin() and recordOf() produce.
void finishAndWrite(PDEV* pdev, Bytes& b) {
    putU32(b.data() + 4, static_cast<ULONG>(b.size()));
    myWrite(pdev, b.data(), static_cast<DWORD>(b.size()));
}

// The size word stays 0 until finishAndWrite patches it.
Bytes begin(ULONG type) {
    Bytes b;
    add32(b, type);
    add32(b, 0);
    return b;
}

// A record of fixed 32-bit values, written whole.
void simple(PDEV* pdev, ULONG type, std::initializer_list<ULONG> values) {
    Bytes b = begin(type);
    for (ULONG v : values) add32(b, v);
    finishAndWrite(pdev, b);
}

// Appends a record's fixed part, or a part of its data, laid out as its
// struct in formats/emf_records.h; the record's size is set when it is
// finished.
template <typename R>
void append(Bytes& b, const R& part) {
    const size_t at = b.size();
    // Grows the buffer first, then putRecord fills the new bytes in place.
    b.resize(at + sizeof part);
    qemf::putRecord(b.data() + at, part);
}

template <typename R>
Bytes recordOf(const R& fixed) {
    Bytes b;
    append(b, fixed);
    return b;
}

template <typename R>
void writeRecord(PDEV* pdev, const R& fixed) {
    Bytes b = recordOf(fixed);
    finishAndWrite(pdev, b);
}

// The size 0 is a placeholder that finishAndWrite replaces.
void valueRecord(PDEV* pdev, ULONG type, ULONG value) { writeRecord(pdev, qemf::ValueRecord{type, 0, value}); }

void pointRecord(PDEV* pdev, ULONG type, LONG x, LONG y) { writeRecord(pdev, qemf::PointRecord{type, 0, x, y}); }

// The bounds rectangle is all zero.
void bounded(PDEV* pdev, ULONG type) {  // records with zero bounds only
    writeRecord(pdev, qemf::BoundsRecord{type, 0, {}});
}

// A clip record without region data (one zero word of padding): with the
// copy mode it clears the clip.
void clipReset(PDEV* pdev) {
    // The same record shape as the clip in writeDefaultStates, here built and sized on its own.
    Bytes b = recordOf(qemf::ClipRegionRecord{EMR_EXTSELECTCLIPRGN, 0, 0, qemf::kClipCopy});
    add32(b, 0);
    finishAndWrite(pdev, b);
}

// ---- Content flags -------------------------------------------------------------------

void TestQEMFColor(PDEV* pdev, ULONG colour) {
    // Channels come from 0x00BBGGRR. Black and white add nothing, other greys add PC_GRAY, and
    // anything with unequal channels adds PC_GRAY and PC_COLOR. 0x808080 gives PC_GRAY, 0x0000FF
    // gives both.
    BYTE r = colour & 0xFF, g = (colour >> 8) & 0xFF, b = (colour >> 16) & 0xFF;
    if (r == g && g == b) {
        if (r != 0 && r != 0xFF) qemfAddContent(pdev, PC_GRAY);
    } else {
        qemfAddContent(pdev, PC_GRAY | PC_COLOR);
    }
}

// ---- State mirror ------------------------------------------------------------------

void setState(PDEV* pdev, ULONG& mirror, ULONG type, ULONG value) {
    // No record when the playback DC already holds the value. The mirror is reset to the page
    // defaults at each page's start.
    if (mirror == value) return;
    mirror = value;
    valueRecord(pdev, type, value);
}

void bkModeFromMix(PDEV* pdev, ULONG mix) {
    // The background mix in bits 8 to 15 picks TRANSPARENT (1) when it is R2_NOP and OPAQUE (2)
    // otherwise.
    setState(pdev, pdev->qemf.draw.bkMode, EMR_SETBKMODE, ((mix >> 8) & 0xFF) == R2_NOP ? 1 : 2);
}
// The low byte is the foreground mix. A mix of 0x0D0D gives rop2 13, R2_COPYPEN.
void rop2FromMix(PDEV* pdev, ULONG mix) { setState(pdev, pdev->qemf.draw.rop2, EMR_SETROP2, mix & 0xFF); }
void fillMode(PDEV* pdev, ULONG mode) { setState(pdev, pdev->qemf.draw.fillMode, EMR_SETPOLYFILLMODE, mode); }

void bkColor(PDEV* pdev, ULONG colour) {
    // This early return means only a colour change is checked for content flags, so the page's
    // default white background adds nothing.
    if (pdev->qemf.draw.bkColor == colour) return;
    setState(pdev, pdev->qemf.draw.bkColor, EMR_SETBKCOLOR, colour);
    TestQEMFColor(pdev, colour);
}

void miterLimit(PDEV* pdev, float limit) {
    // The limit is compared as a float but written as its bit pattern, since the record holds a
    // ULONG.
    if (pdev->qemf.draw.miterLimit == limit) return;
    pdev->qemf.draw.miterLimit = limit;
    ULONG bits;
    std::memcpy(&bits, &limit, 4);
    valueRecord(pdev, EMR_SETMITERLIMIT, bits);
}

void brushOrigin(PDEV* pdev, const POINTL* origin, bool writeZeroWhenMissing) {
    // Not mirrored: a missing origin writes (0,0) when asked, and a non-zero origin is written on
    // every call.
    if (origin == nullptr) {
        if (writeZeroWhenMissing) pointRecord(pdev, EMR_SETBRUSHORGEX, 0, 0);
        return;
    }
    if (origin->x == 0 && origin->y == 0) return;
    pointRecord(pdev, EMR_SETBRUSHORGEX, origin->x, origin->y);
}

// ---- Object caches -----------------------------------------------------------------

ULONG& cacheCount(PDEV* pdev, CacheTable t) {
    // Selects the count for the table; the one returned for any value other than font or brush is
    // the pen count.
    return t == CACHE_FONT ? pdev->qemf.fontCacheCount : t == CACHE_BRUSH ? pdev->qemf.brushCacheCount : pdev->qemf.penCacheCount;
}
// Needs a non-null objectCache; no check is made here.
BYTE* cacheEntry(PDEV* pdev, CacheTable t, ULONG i) { return pdev->qemf.objectCache + (t * kCacheEntries + i) * kEntrySize; }

}  // namespace

// Scans the table for both keys and returns the stored id, or -1 when neither matches. On a hit,
// every entry younger than the hit ages by one and the hit gets age 1. With ages A 1, B 2, C 3, a
// hit on C gives A 2, B 3, C 1.
LONG qemfdraw::findId(PDEV* pdev, CacheTable t, ULONG k1, ULONG k2) {
    ULONG count = cacheCount(pdev, t);
    for (ULONG i = 0; i < count; ++i) {
        BYTE* e = cacheEntry(pdev, t, i);
        if (getU32(e + 4) != k1 || getU32(e + 8) != k2) continue;
        USHORT age = getU16(e + 12);
        for (ULONG j = 0; j < count; ++j) {
            BYTE* o = cacheEntry(pdev, t, j);
            if (getU16(o + 12) < age) putU16(o + 12, static_cast<USHORT>(getU16(o + 12) + 1));
        }
        putU16(e + 12, 1);
        return static_cast<LONG>(getU32(e));
    }
    return -1;
}

// Ages stay a permutation of 1..count. A new entry while there is room takes age 1 and all others
// age by one. In a full table the entry of age 64, the oldest, is replaced, and its object gets a
// delete record so playback drops it. Slot 0 is used if no entry has age 64.
void qemfdraw::cacheId(PDEV* pdev, CacheTable t, ULONG k1, ULONG k2, ULONG index) {
    ULONG& count = cacheCount(pdev, t);
    BYTE* slot = nullptr;
    if (count < kCacheEntries) {
        slot = cacheEntry(pdev, t, count++);
        putU16(slot + 12, 0);
    } else {
        for (ULONG i = 0; i < count; ++i)
            if (getU16(cacheEntry(pdev, t, i) + 12) == kCacheEntries) slot = cacheEntry(pdev, t, i);
        if (slot == nullptr) slot = cacheEntry(pdev, t, 0);
        valueRecord(pdev, EMR_DELETEOBJECT, getU32(slot));
    }
    for (ULONG j = 0; j < count; ++j) {
        BYTE* o = cacheEntry(pdev, t, j);
        if (o != slot) putU16(o + 12, static_cast<USHORT>(getU16(o + 12) + 1));
    }
    putU32(slot, index);
    putU32(slot + 4, k1);
    putU32(slot + 8, k2);
    putU16(slot + 12, 1);
}

namespace {

// Ids start at 1 after a zeroed counter and rise by one per object within a job.
ULONG newObjectId(PDEV* pdev) {
    if (pdev->qemf.nextObjectId == 0) pdev->qemf.nextObjectId = 1;
    return pdev->qemf.nextObjectId++;
}

void selectObject(PDEV* pdev, ULONG index) { valueRecord(pdev, EMR_SELECTOBJECT, index); }

}  // namespace

// ---- Geometry helpers ------------------------------------------------------------------

LONG iHipot(LONG a, LONG b) {
    // Returns the smallest n with n * n >= a * a + b * b, the integer ceiling of the hypotenuse,
    // with squares in 64 bits. The search starts at max(|a|, |b|) or near the floating root and
    // steps to the exact value. (3, 4) gives 5, and (3, 5) gives 6, since 5 * 5 = 25 < 34.
    int64_t x = std::llabs(a), y = std::llabs(b);
    int64_t target = x * x + y * y;
    int64_t n = std::max(x, y);
    if (n > 0) {
        // Start near the root and settle on the smallest n with n * n >= target.
        auto guess = static_cast<int64_t>(std::sqrt(static_cast<double>(target)));
        n = std::max(n, guess - 1);
    }
    while (n * n < target) ++n;
    while (n > 0 && (n - 1) * (n - 1) >= target) --n;
    return static_cast<LONG>(n);
}

// Can leave right < left or bottom < top for rectangles that do not meet; callers check the width
// and height.
void UtilIntersectRect(RECTL& a, const RECTL& b) {
    a.left = std::max(a.left, b.left);
    a.top = std::max(a.top, b.top);
    a.right = std::min(a.right, b.right);
    a.bottom = std::min(a.bottom, b.bottom);
}

namespace {

// ---- Paths and clips ------------------------------------------------------------------

bool commonPath(PDEV* pdev, PATHOBJ* ppo, const POINTL* offset) {
    // Points are 28.4 fixed; the shift by 4 keeps the integer part before the offset is added, so
    // 0x35 (3.3125) becomes 3 + dx.
    if (ppo == nullptr) return false;
    LONG dx = offset ? offset->x : 0, dy = offset ? offset->y : 0;
    // Collect the records first: a bad subpath must leave nothing written.
    Bytes out;
    // Each record's size is patched as it joins the buffer, so all the records go out in one write
    // at the end.
    auto emit = [&](Bytes rec) {
        putU32(rec.data() + 4, static_cast<ULONG>(rec.size()));
        out.insert(out.end(), rec.begin(), rec.end());
    };
    emit(begin(EMR_BEGINPATH));
    PATHOBJ_vEnumStart(ppo);
    PATHDATA pd{};
    BOOL more;
    do {
        more = PATHOBJ_bEnum(ppo, &pd);
        ULONG n = pd.count;
        const POINTFIX* p = pd.pptfx;
        // An empty batch writes nothing, but the enumeration still runs until more is false.
        if (n == 0 || p == nullptr) continue;
        auto point = [&](const POINTFIX& f) {
            return qemf::Point{static_cast<LONG>(static_cast<ULONG>((f.x >> 4) + dx)),
                               static_cast<LONG>(static_cast<ULONG>((f.y >> 4) + dy))};
        };
        // The first point of a subpath becomes a move, and the rest become lines or curves.
        if (pd.flags & PD_BEGINSUBPATH) {
            const qemf::Point start = point(p[0]);
            emit(recordOf(qemf::PointRecord{EMR_MOVETOEX, 0, start.x, start.y}));
            ++p;
            --n;
        }
        if (n > 0) {
            bool bez = (pd.flags & PD_BEZIERS) != 0;
            // Beziers come as control, control, end; any other count fails while nothing has been
            // written.
            if (bez && n % 3 != 0) {
                EngSetLastError(ERROR_INVALID_PARAMETER);
                return false;
            }
            Bytes l = recordOf(qemf::FigureRecord{bez ? EMR_POLYBEZIERTO : EMR_POLYLINETO, 0, {}, n});
            for (ULONG i = 0; i < n; ++i) append(l, point(p[i]));
            emit(l);
        }
        // A closing record only when the batch both ends the subpath and closes the figure.
        if ((pd.flags & PD_ENDSUBPATH) && (pd.flags & PD_CLOSEFIGURE)) emit(begin(EMR_CLOSEFIGURE));
    } while (more);
    emit(begin(EMR_ENDPATH));
    myWrite(pdev, out.data(), static_cast<DWORD>(out.size()));
    return true;
}

bool doClip(PDEV* pdev, CLIPOBJ* pco) {
    // Handles three cases. A trivial or missing clip resets only an active clip. A rectangle
    // becomes a path and is selected as the clip, unless it equals the last rectangle. A complex
    // clip has its outline selected as the clip path, unless it carries the same non-zero iUniq as
    // the last one.
    QemfClipState& clip = pdev->qemf.draw.clipState;
    if (pco == nullptr || pco->iDComplexity == DC_TRIVIAL) {
        if (clip.active) {
            clipReset(pdev);
            clip = QemfClipState{};
        }
        return true;
    }
    if (pco->iDComplexity != DC_COMPLEX) {
        const RECTL& r = pco->rclBounds;
        if (clip.active && clip.kind == 1 && std::memcmp(&clip.rect, &r, sizeof(r)) == 0) return true;
        // The rectangle as a path, the clip set to it.
        Bytes out = begin(EMR_BEGINPATH);
        // The rec lambda patches only the records it appends, so the leading begin-path record
        // gets its size of 8 here.
        putU32(out.data() + 4, 8);
        auto rec = [&](Bytes b) {
            putU32(b.data() + 4, static_cast<ULONG>(b.size()));
            out.insert(out.end(), b.begin(), b.end());
        };
        // Moves to top-left, then lines through bottom-left, bottom-right and top-right, then
        // closes the figure.
        rec(recordOf(qemf::PointRecord{EMR_MOVETOEX, 0, r.left, r.top}));
        Bytes outline = recordOf(qemf::FigureRecord{EMR_POLYLINETO, 0, {}, 3});
        for (const qemf::Point& corner : {qemf::Point{r.left, r.bottom}, qemf::Point{r.right, r.bottom},
                                          qemf::Point{r.right, r.top}})
            append(outline, corner);
        rec(outline);
        rec(begin(EMR_CLOSEFIGURE));
        rec(begin(EMR_ENDPATH));
        rec(recordOf(qemf::ValueRecord{EMR_SELECTCLIPPATH, 0, qemf::kClipCopy}));
        myWrite(pdev, out.data(), static_cast<DWORD>(out.size()));
        clip.active = 1;
        clip.kind = 1;
        clip.rect = r;
        return true;
    }
    // A zero iUniq is never taken as a match, so such clips are written every time.
    if (clip.active && clip.kind == 3 && clip.uniq == pco->iUniq && pco->iUniq != 0) return true;
    PATHOBJ* outline = CLIPOBJ_ppoGetPath(pco);
    if (outline == nullptr) return false;
    // The clip path is selected under alternate fill mode, with the mirror updated so later fills
    // restore their own mode.
    fillMode(pdev, 1);
    bool ok = commonPath(pdev, outline, nullptr);
    // The outline is deleted before ok is tested, so it is released on both outcomes.
    EngDeletePath(outline);
    // After a failure nothing of the path has been written, and the clip mirror is unchanged.
    if (!ok) return false;
    valueRecord(pdev, EMR_SELECTCLIPPATH, qemf::kClipCopy);
    clip.active = 1;
    clip.kind = 3;
    clip.uniq = pco->iUniq;
    return true;
}

// ---- Bitmaps ------------------------------------------------------------------------

ULONG readPixel(const BYTE* row, LONG x, ULONG bpp) {
    // Pixels at 1 bit are read most significant bit first and at 4 bits high nibble first. At 24
    // bits the three bytes build a value low to high, and any width not listed reads 32 bits.
    switch (bpp) {
    case 1: return (row[x >> 3] >> (7 - (x & 7))) & 1;
    case 4: return (x & 1) ? row[x >> 1] & 0x0F : row[x >> 1] >> 4;
    case 8: return row[x];
    case 16: return getU16(row + 2 * x);
    case 24: return row[3 * x] | (row[3 * x + 1] << 8) | (static_cast<ULONG>(row[3 * x + 2]) << 16);
    default: return getU32(row + 4 * x);
    }
}

// Colour of a direct-colour source pixel as 0x00BBGGRR.
ULONG directColour(XLATEOBJ* pxlo, ULONG pixel, ULONG bpp) {
    // A non-trivial translation gives the colour directly. Otherwise a 16-bit 5-5-5 pixel is
    // scaled to 8 bits per channel: 31 becomes 255 and 16 becomes 131.
    if (pxlo && !(pxlo->flXlate & XO_TRIVIAL)) return XLATEOBJ_iXlate(pxlo, pixel) & 0xFFFFFF;
    if (bpp == 16) {  // 5-5-5
        ULONG r = (pixel >> 10) & 31, g = (pixel >> 5) & 31, b = pixel & 31;
        return (r * 255 / 31) | ((g * 255 / 31) << 8) | ((b * 255 / 31) << 16);
    }
    // Blue, green, red bytes in memory.
    return ((pixel >> 16) & 0xFF) | (pixel & 0xFF00) | ((pixel & 0xFF) << 16);
}

// The bitmap info and bits of one blit, built apart so that the record's offsets can be computed
// from their sizes.
struct DibPart {
    Bytes info;  // BITMAPINFOHEADER and palette (or one zero DWORD)
    Bytes bits;
    LONG width = 0;  // header width in pixels
    LONG rows = 0;
    ULONG bpp = 0;
};

// The part (x, y, cols, rows) of a source bitmap as a device-independent
// bitmap: sub-byte rows realigned to the part's first pixel, direct colours
// as blue, green, red; rows in the source's memory order.
bool buildDib(PDEV* pdev, SURFOBJ* src, XLATEOBJ* pxlo, LONG x, LONG y, LONG cols, LONG rows, DibPart& out) {
    // Sources deeper than 8 bits become 24-bit. The header width covers the padded row: 3 columns
    // at 1 bit give a 4-byte row and width 32, and 3 columns at 24 bits give 12 bytes and width 4.
    ULONG srcBpp = formatBits(src->iBitmapFormat);
    if (srcBpp == 0 || src->pvScan0 == nullptr) return false;
    ULONG bpp = srcBpp > 8 ? 24 : srcBpp;
    LONG rowBytes = static_cast<LONG>(((static_cast<int64_t>(cols) * bpp + 31) / 32) * 4);
    bool topDown = src->lDelta > 0;
    out.bpp = bpp;
    out.rows = rows;
    out.width = static_cast<LONG>(static_cast<int64_t>(rowBytes) * 8 / bpp);
    ULONG colours = bpp == 1 ? 2 : bpp == 4 ? 16 : bpp == 8 ? 256 : 0;
    Bytes& info = out.info;
    add32(info, 40);
    add32(info, static_cast<ULONG>(out.width));
    // Negative height marks a top-down bitmap, so playback reads rows in the order they are copied
    // below.
    add32(info, static_cast<ULONG>(topDown ? -rows : rows));
    info.push_back(1);
    info.push_back(0);
    info.push_back(static_cast<BYTE>(bpp));
    info.push_back(0);
    for (int i = 0; i < 3; ++i) add32(info, 0);  // compression, image size, x resolution
    add32(info, 0);                              // y resolution
    // Colours used, then colours important at 0.
    add32(info, colours);
    add32(info, 0);
    if (colours) {
        std::vector<ULONG> pal(colours, 0);
        ULONG got = pxlo ? XLATEOBJ_cGetPalette(pxlo, XO_SRCPALETTE, colours, pal.data()) : 0;
        // A ramp from black to white, so 2 colours give 0 and 255 and 16 colours step by 17.
        if (got == 0) {  // no palette given: a grey ramp
            for (ULONG i = 0; i < colours; ++i) {
                ULONG v = i * 255 / (colours - 1);
                pal[i] = v | (v << 8) | (v << 16);
            }
        }
        // Each entry, taken as 0x00BBGGRR, is stored blue, green, red, zero, and checked for
        // content flags.
        for (ULONG c : pal) {
            info.push_back(static_cast<BYTE>(c >> 16));
            info.push_back(static_cast<BYTE>(c >> 8));
            info.push_back(static_cast<BYTE>(c));
            info.push_back(0);
            TestQEMFColor(pdev, c);
        }
        // Only 8-bit palettes mark the page indexed.
        if (colours == 256) qemfAddContent(pdev, PC_INDEXED);
    } else {
        add32(info, 0);
        qemfAddContent(pdev, PC_GRAY | PC_COLOR | PC_TRUECOLOR);
    }
    // Zeroed because sub-byte pixels are ORed into place.
    out.bits.assign(static_cast<size_t>(rowBytes) * static_cast<size_t>(rows), 0);
    const BYTE* scan0 = static_cast<const BYTE*>(src->pvScan0);
    for (LONG i = 0; i < rows; ++i) {
        // A bottom-up source starting at row 10 with 3 rows is copied as rows 12, 11, 10.
        LONG row = topDown ? y + i : y + rows - 1 - i;  // memory order
        const BYTE* s = scan0 + static_cast<ptrdiff_t>(row) * src->lDelta;
        BYTE* d = out.bits.data() + static_cast<size_t>(i) * static_cast<size_t>(rowBytes);
        // One byte per pixel, so the copy starts at byte x and takes cols bytes.
        if (srcBpp == 8) {
            std::memcpy(d, s + x, static_cast<size_t>(cols));
        } else if (srcBpp < 8) {
            // Each pixel moves from source column x + c to column c, so a part starting mid-byte
            // begins at bit 7 or at the high nibble.
            for (LONG c = 0; c < cols; ++c) {
                ULONG v = readPixel(s, x + c, srcBpp);
                if (srcBpp == 1) d[c >> 3] |= static_cast<BYTE>(v << (7 - (c & 7)));
                else d[c >> 1] |= static_cast<BYTE>((c & 1) ? v : v << 4);
            }
        } else {
            // Neighbouring pixels of a row are often equal (flat areas,
            // gradients): each new value is translated once.
            ULONG pixel = 0, colour = 0;
            for (LONG c = 0; c < cols; ++c) {
                const ULONG next = readPixel(s, x + c, srcBpp);
                // A pixel equal to its left neighbour reuses that neighbour's colour without
                // calling the translation again.
                if (c == 0 || next != pixel) pixel = next, colour = directColour(pxlo, pixel, srcBpp);
                d[3 * c] = static_cast<BYTE>(colour >> 16);
                d[3 * c + 1] = static_cast<BYTE>(colour >> 8);
                d[3 * c + 2] = static_cast<BYTE>(colour);
            }
        }
    }
    return true;
}

// The coded bits when the printer data allows coding and the code is not
// longer; false keeps the plain bits.
bool codeBits(PDEV* pdev, const DibPart& dib, Bytes& code) {
    // No coding without the row-coding setting or with no bits. The output buffer gets 10 bytes
    // more than the plain bits for the coder's use.
    if (!pdev->compressRows || dib.bits.empty()) return false;
    code.assign(dib.bits.size() + 10, 0);
    LONG n;
    // 24-bit bits go to the row-aware coder with rows, row bytes and width; other depths go to the
    // byte coder.
    if (dib.bpp == 24) {
        LONG rowBytes = static_cast<LONG>(dib.bits.size() / static_cast<size_t>(dib.rows));
        n = compressTriBYTE(dib.bits.data(), static_cast<LONG>(dib.bits.size()) + 4, code.data(), dib.rows, rowBytes,
                            dib.width);
    } else {
        n = compressBYTE(dib.bits.data(), code.data(), static_cast<LONG>(dib.bits.size()));
    }
    // A coder error or a longer result keeps the plain bits; a result of equal length is still
    // used.
    if (n < 0 || static_cast<size_t>(n) > dib.bits.size()) return false;
    code.resize(static_cast<size_t>(n));
    return true;
}

bool bitBltRecord(PDEV* pdev, const RECTL& dst, ULONG rop3, const POINTL* srcPt, SURFOBJ* src, XLATEOBJ* pxlo) {
    // The blit is written with OPAQUE background mode.
    setState(pdev, pdev->qemf.draw.bkMode, EMR_SETBKMODE, 2);
    LONG sx = srcPt ? srcPt->x : 0, sy = srcPt ? srcPt->y : 0;
    // A negative source origin draws nothing and still reports success.
    if (sx < 0 || sy < 0) return true;
    // Only what lies inside the source is read.
    LONG cols = std::min<LONG>(dst.right - dst.left, src->sizlBitmap.cx - sx);
    LONG rows = std::min<LONG>(dst.bottom - dst.top, src->sizlBitmap.cy - sy);
    if (cols <= 0 || rows <= 0) return true;
    DibPart dib;
    if (!buildDib(pdev, src, pxlo, sx, sy, cols, rows, dib)) return false;
    Bytes code;
    bool coded = codeBits(pdev, dib, code);
    const Bytes& bits = coded ? code : dib.bits;
    // The coded flag in the type tells playback the bits are coded; the plain size written below
    // gives their decoded size.
    Bytes r = begin(EMR_BITBLT_QEMF | (coded ? QEMR_COMPRESSED : 0));
    // Four zero words for the bounds.
    for (int i = 0; i < 4; ++i) add32(r, 0);
    add32(r, static_cast<ULONG>(dst.left));
    add32(r, static_cast<ULONG>(dst.top));
    add32(r, static_cast<ULONG>(cols));
    add32(r, static_cast<ULONG>(rows));
    // Only the ROP3 byte of the raster operation is kept.
    add32(r, rop3 & 0xFF);
    add32(r, 0);
    add32(r, 0);
    for (int i = 0; i < 6; ++i) add32(r, 0);  // source transform
    add32(r, 0);                              // background colour
    add32(r, 0);                              // colour usage
    add32(r, qemf::bitblt::kHeaderSize);  // the bitmap info right after the header
    add32(r, static_cast<ULONG>(dib.info.size()));
    add32(r, qemf::bitblt::kHeaderSize + static_cast<ULONG>(dib.info.size()));
    add32(r, static_cast<ULONG>(bits.size()));
    // Always the plain size, coded or not.
    add32(r, static_cast<ULONG>(dib.bits.size()));
    r.insert(r.end(), dib.info.begin(), dib.info.end());
    r.insert(r.end(), bits.begin(), bits.end());
    finishAndWrite(pdev, r);
    return true;
}

// ---- Brushes ------------------------------------------------------------------------

// The realized brush of this road, followed by pattern bits and palette.
struct RealizedBrush {
    BYTE kind;     // 0 solid, 2 hatched, 3 pattern
    USHORT value;  // grey level, hatch index, or 256
    ULONG colour;  // 0x00BBGGRR
    ULONG background;
    // The next object id when the brush was realized; with kind it forms the cache key for hatched
    // and pattern brushes and pens.
    ULONG stamp;
    LONG width, height;
    ULONG format;  // 1, 2, 3 for 1-, 4-, 8-bit; 5 for 24-bit
    ULONG flags;   // bit 0 top-down
    ULONG paletteCount;
    ULONG paletteOffset;
    ULONG bitsSize;
};
// Pattern bits start right after the struct in the same allocation.
constexpr ULONG kBrushBitsOffset = sizeof(RealizedBrush);

// A pattern brush's or pattern pen's bitmap: header, palette (or one zero
// DWORD) and bits, with the content flags it brings.
void patternDib(PDEV* pdev, const RealizedBrush* rb, Bytes& info, Bytes& bits) {
    // Formats 1, 2 and 3 give 1, 4 and 8 bits per pixel; any other gives 24.
    ULONG bpp = rb->format == 1 ? 1 : rb->format == 2 ? 4 : rb->format == 3 ? 8 : 24;
    ULONG colours = bpp == 24 ? 0 : rb->paletteCount;
    add32(info, 40);
    add32(info, static_cast<ULONG>(rb->width));
    // Flag bit 0 gives a negative, top-down height.
    add32(info, static_cast<ULONG>((rb->flags & 1) ? -rb->height : rb->height));
    info.push_back(1);
    info.push_back(0);
    info.push_back(static_cast<BYTE>(bpp));
    info.push_back(0);
    // Compression, image size, and x and y resolution, all zero.
    for (int i = 0; i < 4; ++i) add32(info, 0);
    add32(info, colours);
    add32(info, 0);
    const BYTE* base = reinterpret_cast<const BYTE*>(rb);
    if (colours) {
        for (ULONG i = 0; i < colours; ++i) {
            // Palette entries are read at paletteOffset from the brush's start, each stored blue,
            // green, red, zero.
            ULONG c = getU32(base + rb->paletteOffset + 4 * i);
            info.push_back(static_cast<BYTE>(c >> 16));
            info.push_back(static_cast<BYTE>(c >> 8));
            info.push_back(static_cast<BYTE>(c));
            info.push_back(0);
            TestQEMFColor(pdev, c);
        }
        if (colours == 256) qemfAddContent(pdev, PC_INDEXED);
    } else {
        add32(info, 0);
        if (bpp == 24) qemfAddContent(pdev, PC_GRAY | PC_COLOR | PC_TRUECOLOR);
    }
    // Copies exactly bitsSize bytes from the bits that follow the struct.
    bits.assign(base + kBrushBitsOffset, base + kBrushBitsOffset + rb->bitsSize);
}

// Solid brushes are cached by (0, colour), hatched ones by (2, stamp) and pattern ones by (3,
// stamp). A miss creates the object under a new id and caches it, which can delete an evicted
// object; either way the brush ends up selected.
bool sendBrush(PDEV* pdev, BRUSHOBJ* pbo) {
    if (pbo == nullptr) return false;
    auto solid = [&](ULONG colour) {
        LONG index = findId(pdev, CACHE_BRUSH, 0, colour);
        if (index < 0) {
            index = static_cast<LONG>(newObjectId(pdev));
            writeRecord(pdev, qemf::BrushRecord{.type = EMR_CREATEBRUSHINDIRECT, .size = 0, .index = static_cast<ULONG>(index),
                                                .style = BS_SOLID, .colour = colour, .hatch = 0});
            cacheId(pdev, CACHE_BRUSH, 0, colour, static_cast<ULONG>(index));
        }
        // Solid colours are checked for content flags on every use, hits included.
        TestQEMFColor(pdev, colour);
        return index;
    };
    LONG index;
    if (pbo->iSolidColor != BRUSH_NOT_SOLID) {
        // Only the low 24 bits are kept as the colour.
        index = solid(pbo->iSolidColor & 0xFFFFFF);
    } else {
        auto* rb = static_cast<RealizedBrush*>(BRUSHOBJ_pvGetRbrush(pbo));
        if (rb == nullptr) return false;
        if (rb->kind == 0) {
            index = solid(rb->colour);
        } else if (rb->kind == 2) {
            // The hatch background uses the DC's background colour, so that colour is set before
            // the brush.
            bkColor(pdev, rb->background);
            index = findId(pdev, CACHE_BRUSH, 2, rb->stamp);
            if (index < 0) {
                index = static_cast<LONG>(newObjectId(pdev));
                writeRecord(pdev, qemf::BrushRecord{.type = EMR_CREATEBRUSHINDIRECT, .size = 0, .index = static_cast<ULONG>(index),
                                                    .style = BS_HATCHED, .colour = rb->colour, .hatch = rb->value});
                cacheId(pdev, CACHE_BRUSH, 2, rb->stamp, static_cast<ULONG>(index));
            }
            TestQEMFColor(pdev, rb->colour);
        } else {
            index = findId(pdev, CACHE_BRUSH, 3, rb->stamp);
            if (index < 0) {
                index = static_cast<LONG>(newObjectId(pdev));
                Bytes info, bits;
                patternDib(pdev, rb, info, bits);
                // The bitmap info right after the fixed part, then the bits.
                constexpr ULONG infoAt = sizeof(qemf::PatternBrushRecord);
                Bytes r = recordOf(qemf::PatternBrushRecord{.type = EMR_CREATEDIBPATTERNBRUSHPT, .size = 0,
                                                            .index = static_cast<ULONG>(index),
                                                            .usage = 0,
                                                            .bmiOffset = infoAt,
                                                            .bmiSize = static_cast<ULONG>(info.size()),
                                                            .bitsOffset = infoAt + static_cast<ULONG>(info.size()),
                                                            .bitsSize = static_cast<ULONG>(bits.size())});
                r.insert(r.end(), info.begin(), info.end());
                r.insert(r.end(), bits.begin(), bits.end());
                finishAndWrite(pdev, r);
                cacheId(pdev, CACHE_BRUSH, 3, rb->stamp, static_cast<ULONG>(index));
            }
        }
    }
    selectObject(pdev, static_cast<ULONG>(index));
    return true;
}

// ---- Pens ---------------------------------------------------------------------------

void forgetPen(PDEV* pdev) {
    // Frees the style copy and clears the mirror. No colour that sendPen compares can equal all
    // ones, since solid colours fit in 24 bits and brush keys set exactly one of the two high
    // bits, so the next extended pen is always written.
    QemfPenState& pen = pdev->qemf.draw.penState;
    if (pen.styleCopy) HEAPFREE(pdev->deviceHeap, pen.styleCopy);
    pen = QemfPenState{};
    pen.color = 0xFFFFFFFFu;
}

// Rounds the length, maps the vector (length, 0) through the transform and returns its integer
// hypotenuse; a scale of 2 turns 10 into 20. A failed transform returns the rounded length
// unchanged.
LONG transformedLength(XFORMOBJ* pxo, float length) {
    if (pxo == nullptr) return static_cast<LONG>(std::lround(length));
    POINTL in{static_cast<LONG>(std::lround(length)), 0};
    POINTL out{};
    if (!XFORMOBJ_bApplyXform(pxo, XF_LTOL, 1, &in, &out)) return in.x;
    return iHipot(out.x, out.y);
}

bool sendPen(PDEV* pdev, XFORMOBJ* pxo, BRUSHOBJ* pbo, LINEATTRS* pla) {
    if (pbo == nullptr || pla == nullptr) return false;
    bool geometric = (pla->fl & LA_GEOMETRIC) != 0;
    bool hasStyle = pla->pstyle != nullptr && pla->cstyle > 0;
    // A cosmetic, solid, unstyled pen is a plain solid pen cached by (width, colour). Selecting it
    // replaces any extended pen, so the extended pen mirror is forgotten.
    if (pbo->iSolidColor != BRUSH_NOT_SOLID && !geometric && !(pla->fl & LA_ALTERNATE) && !hasStyle) {
        ULONG colour = pbo->iSolidColor & 0xFFFFFF;
        // A cosmetic pen's width is read from the integer member of the union.
        auto width = static_cast<ULONG>(pla->elWidth.l);
        LONG index = findId(pdev, CACHE_PEN, width, colour);
        if (index < 0) {
            index = static_cast<LONG>(newObjectId(pdev));
            writeRecord(pdev, qemf::PenRecord{.type = EMR_CREATEPEN, .size = 0, .index = static_cast<ULONG>(index), .style = 0,
                                              .widthX = static_cast<LONG>(width), .widthY = 0, .colour = colour});
            cacheId(pdev, CACHE_PEN, width, colour, static_cast<ULONG>(index));
            TestQEMFColor(pdev, colour);
        }
        selectObject(pdev, static_cast<ULONG>(index));
        forgetPen(pdev);
        return true;
    }

    RealizedBrush* rb = nullptr;
    ULONG colour = pbo->iSolidColor;
    if (colour == BRUSH_NOT_SOLID) {
        rb = static_cast<RealizedBrush*>(BRUSHOBJ_pvGetRbrush(pbo));
        if (rb == nullptr) return false;
        // Hatched and pattern pens are told apart by their brush's stamp;
        // solid colours never set the two high bits.
        colour = (rb->kind == 3 ? 0x80000000u : 0x40000000u) | (rb->stamp & 0x3FFFFFFFu);
    } else {
        colour &= 0xFFFFFF;
    }
    std::vector<ULONG> styles;
    if (hasStyle)
        for (ULONG i = 0; i < pla->cstyle; ++i) styles.push_back(static_cast<ULONG>(pla->pstyle[i].l));
    ULONG widthBits = static_cast<ULONG>(pla->elWidth.l);
    ULONG styleState = static_cast<ULONG>(pla->elStyleState.l);
    QemfPenState& pen = pdev->qemf.draw.penState;
    // Every attribute is compared, the style array's contents included. On a match the same pen is
    // still selected and no record is written.
    bool same = pen.fl == pla->fl && pen.iJoin == pla->iJoin && pen.iEndCap == pla->iEndCap && pen.width == widthBits &&
                pen.cstyle == styles.size() && pen.styleState == styleState && pen.color == colour &&
                (styles.empty() || (pen.styleCopy && std::memcmp(pen.styleCopy, styles.data(), 4 * styles.size()) == 0));
    if (same) return true;

    // The miter limit is set only for geometric pens, before the pen is created.
    if (geometric) miterLimit(pdev, pla->eMiterLimit);
    ULONG style = 0;
    // Sets the GDI pen-style bits for geometric, bevel or miter joins and square or flat caps;
    // round joins and caps add no bits. A style array adds user style (7), and alternate adds 8.
    if (geometric) {
        style |= 0x10000;
        if (pla->iJoin == JOIN_BEVEL) style |= 0x1000;
        else if (pla->iJoin == JOIN_MITER) style |= 0x2000;
        if (pla->iEndCap == ENDCAP_SQUARE) style |= 0x100;
        else if (pla->iEndCap == ENDCAP_BUTT) style |= 0x200;
    }
    if (hasStyle) style |= 7;
    else if (pla->fl & LA_ALTERNATE) style |= 8;
    // Geometric widths and style entries are taken as floats through the transform; cosmetic ones
    // keep their integer values.
    ULONG width = geometric ? static_cast<ULONG>(transformedLength(pxo, pla->elWidth.e)) : widthBits;
    std::vector<ULONG> entries;
    for (ULONG i = 0; i < styles.size(); ++i)
        entries.push_back(geometric ? static_cast<ULONG>(transformedLength(pxo, pla->pstyle[i].e)) : styles[i]);

    // Brush style 2 is hatched and 6 is a DIB pattern, whose colour is 0; a solid pen keeps style
    // 0.
    ULONG brushStyle = 0, brushColour = rb ? rb->colour : colour, hatch = 0;
    Bytes info, bits;
    if (rb && rb->kind == 2) {
        brushStyle = 2;
        hatch = rb->value;
        bkColor(pdev, rb->background);
    } else if (rb && rb->kind == 3) {
        brushStyle = 6;
        brushColour = 0;
        patternDib(pdev, rb, info, bits);
    }
    if (brushStyle != 6) TestQEMFColor(pdev, brushColour);

    // Extended pens are not cached: each new pen gets a fresh id, and only the mirror prevents
    // repeats.
    ULONG index = newObjectId(pdev);
    // The style entries after the fixed part (one zero word when none),
    // then a pattern pen's bitmap info and bits.
    const ULONG infoAt =
        sizeof(qemf::ExtPenRecord) + 4 * static_cast<ULONG>(std::max<size_t>(entries.size(), 1));
    Bytes r = recordOf(qemf::ExtPenRecord{.type = EMR_EXTCREATEPEN, .size = 0,
                                          .index = index,
                                          .bmiOffset = info.empty() ? 0 : infoAt,
                                          .bmiSize = static_cast<ULONG>(info.size()),
                                          .bitsOffset = info.empty() ? 0 : infoAt + static_cast<ULONG>(info.size()),
                                          .bitsSize = static_cast<ULONG>(bits.size()),
                                          .penStyle = style,
                                          .width = width,
                                          .brushStyle = brushStyle,
                                          .brushColour = brushColour,
                                          .brushHatch = hatch,
                                          .entryCount = static_cast<ULONG>(entries.size())});
    if (entries.empty()) add32(r, 0);
    for (ULONG e : entries) add32(r, e);
    r.insert(r.end(), info.begin(), info.end());
    r.insert(r.end(), bits.begin(), bits.end());
    finishAndWrite(pdev, r);

    // Remember the pen, with a copy of its style array on this state's heap.
    forgetPen(pdev);
    pen.fl = pla->fl;
    pen.iJoin = pla->iJoin;
    pen.iEndCap = pla->iEndCap;
    // The raw width bits are stored, not the transformed width, so the next call compares like
    // with like.
    pen.width = widthBits;
    pen.cstyle = static_cast<ULONG>(styles.size());
    pen.styleState = styleState;
    pen.color = colour;
    if (!styles.empty()) {
        pen.styleCopy = static_cast<ULONG*>(HEAPALLOC(pdev->deviceHeap, static_cast<ULONG>(4 * styles.size())));
        if (pen.styleCopy) std::memcpy(pen.styleCopy, styles.data(), 4 * styles.size());
        else pen.fl = 0xFFFFFFFFu;  // nothing to compare with: the next pen is written again
    }
    selectObject(pdev, index);
    return true;
}

PDEV* pdevOf(SURFOBJ* pso) { return static_cast<PDEV*>(pso->dhpdev); }

// The twelve raster operations that read pattern and destination but not source. The four that
// read neither pattern nor source (0x00, 0x55, 0xAA, 0xFF) are handled apart in DrvBitBltQEMF.
bool isPatternOnly(ULONG rop3) {
    switch (rop3) {
    case 0x05: case 0x0A: case 0x0F: case 0x50: case 0x5A: case 0x5F:
    case 0xA0: case 0xA5: case 0xAF: case 0xF0: case 0xF5: case 0xFA: return true;
    default: return false;
    }
}

void patFill(PDEV* pdev, const RECTL* r, ULONG rop3) {
    // Four zero words, then left, top, width and height, then the ROP3.
    simple(pdev, QEMR_PATFILL,
           {0, 0, 0, 0, static_cast<ULONG>(r->left), static_cast<ULONG>(r->top), static_cast<ULONG>(r->right - r->left),
            static_cast<ULONG>(r->bottom - r->top), rop3});
}

}  // namespace

// ---- Hooks -----------------------------------------------------------------------------

BOOL DrvStrokePathQEMF(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ* pxo, BRUSHOBJ* pbo, POINTL* pptlBrushOrg,
                       LINEATTRS* plineattrs, ULONG mix) {
    PDEV* pdev = pdevOf(pso);
    // A missing brush draws nothing and reports success.
    if (pbo == nullptr) return TRUE;
    // State records, the pen and the clip precede the path, and the stroke record follows it.
    bkModeFromMix(pdev, mix);
    rop2FromMix(pdev, mix);
    brushOrigin(pdev, pptlBrushOrg, true);
    if (!sendPen(pdev, pxo, pbo, plineattrs)) return FALSE;
    if (!doClip(pdev, pco)) return FALSE;
    if (!commonPath(pdev, ppo, nullptr)) return FALSE;
    bounded(pdev, EMR_STROKEPATH);
    qemfAddContent(pdev, PC_GRAPHICS);
    return TRUE;
}

BOOL DrvFillPathQEMF(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, BRUSHOBJ* pbo, POINTL* pptlBrushOrg, ULONG mix,
                     FLONG flOptions) {
    PDEV* pdev = pdevOf(pso);
    if (pbo == nullptr) return TRUE;
    // FP_WINDINGMODE gives WINDING (2), and anything else gives ALTERNATE (1).
    fillMode(pdev, flOptions == FP_WINDINGMODE ? 2 : 1);
    bkModeFromMix(pdev, mix);
    rop2FromMix(pdev, mix);
    brushOrigin(pdev, pptlBrushOrg, true);
    if (!sendBrush(pdev, pbo)) return FALSE;
    if (!doClip(pdev, pco)) return FALSE;
    if (!commonPath(pdev, ppo, nullptr)) return FALSE;
    bounded(pdev, EMR_FILLPATH);
    qemfAddContent(pdev, PC_GRAPHICS);
    return TRUE;
}

BOOL DrvStrokeAndFillPathQEMF(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ* pxo, BRUSHOBJ* pboStroke,
                              LINEATTRS* plineattrs, BRUSHOBJ* pboFill, POINTL* pptlBrushOrg, ULONG mixFill,
                              FLONG flOptions) {
    if (pboStroke == nullptr) return DrvFillPathQEMF(pso, ppo, pco, pboFill, pptlBrushOrg, mixFill, flOptions);
    // Mix 0x0D0D copies the pen for foreground and background, so the background mode becomes
    // OPAQUE.
    if (pboFill == nullptr) return DrvStrokePathQEMF(pso, ppo, pco, pxo, pboStroke, pptlBrushOrg, plineattrs, 0x0D0D);
    PDEV* pdev = pdevOf(pso);
    fillMode(pdev, flOptions == FP_WINDINGMODE ? 2 : 1);
    bkModeFromMix(pdev, mixFill);
    rop2FromMix(pdev, mixFill);
    brushOrigin(pdev, pptlBrushOrg, true);
    // The brush and then the pen are selected before the clip and path.
    if (!sendBrush(pdev, pboFill)) return FALSE;
    if (!sendPen(pdev, pxo, pboStroke, plineattrs)) return FALSE;
    if (!doClip(pdev, pco)) return FALSE;
    if (!commonPath(pdev, ppo, nullptr)) return FALSE;
    bounded(pdev, EMR_STROKEANDFILLPATH);
    qemfAddContent(pdev, PC_GRAPHICS);
    return TRUE;
}

BOOL DrvBitBltQEMF(SURFOBJ* psoTrg, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* prclTrg,
                   POINTL* pptlSrc, POINTL*, BRUSHOBJ* pbo, POINTL* pptlBrush, ULONG rop4) {
    PDEV* pdev = pdevOf(psoTrg);
    // Blits with a mask, or without a target rectangle, are refused.
    if (psoMask != nullptr || prclTrg == nullptr) return FALSE;
    ULONG rop3 = rop4 & 0xFF;
    // These operations need neither source nor brush and become a bare pattern-fill record.
    if (rop3 == 0x00 || rop3 == 0x55 || rop3 == 0xAA || rop3 == 0xFF) {
        if (!doClip(pdev, pco)) return FALSE;
        patFill(pdev, prclTrg, rop3);
    } else if (isPatternOnly(rop3)) {
        if (pbo == nullptr) return FALSE;
        // A background operation of 0xAA, destination unchanged, gives TRANSPARENT mode.
        setState(pdev, pdev->qemf.draw.bkMode, EMR_SETBKMODE, ((rop4 >> 8) & 0xFF) == 0xAA ? 1 : 2);
        brushOrigin(pdev, pptlBrush, false);
        if (!sendBrush(pdev, pbo)) return FALSE;
        if (!doClip(pdev, pco)) return FALSE;
        patFill(pdev, prclTrg, rop3);
    } else {
        if (psoSrc == nullptr || formatBits(psoSrc->iBitmapFormat) == 0) {
            EngSetLastError(ERROR_INVALID_PIXEL_FORMAT);
            return FALSE;
        }
        // A ROP3 reads the pattern exactly when its high and low nibbles differ. 0xCC selects no
        // brush, while 0xB8 does.
        if ((rop3 >> 4) != (rop3 & 0x0F)) {
            if (pbo == nullptr) return FALSE;
            brushOrigin(pdev, pptlBrush, false);
            if (!sendBrush(pdev, pbo)) return FALSE;
        }
        if (!doClip(pdev, pco)) return FALSE;
        if (!bitBltRecord(pdev, *prclTrg, rop3, pptlSrc, psoSrc, pxlo)) return FALSE;
    }
    qemfAddContent(pdev, PC_GRAPHICS);
    return TRUE;
}

BOOL DrvCopyBitsQEMF(SURFOBJ* psoDest, SURFOBJ* psoSrc, CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* prclDest,
                     POINTL* pptlSrc) {
    PDEV* pdev = pdevOf(psoDest);
    if (psoSrc == nullptr || prclDest == nullptr) return FALSE;
    // A source that is not a bitmap is answered by erasing the destination to white.
    if (psoSrc->iType != STYPE_BITMAP) return EngEraseSurface(psoDest, prclDest, 0xFFFFFF);
    // Copies only onto this state's device surface.
    if (psoDest->hsurf != pdev->deviceSurface) {
        EngSetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (prclDest->right < prclDest->left || prclDest->bottom < prclDest->top || formatBits(psoSrc->iBitmapFormat) == 0) {
        EngSetLastError(ERROR_INVALID_PIXEL_FORMAT);
        return FALSE;
    }
    if (!doClip(pdev, pco)) return FALSE;
    if (!bitBltRecord(pdev, *prclDest, 0xCC, pptlSrc, psoSrc, pxlo)) return FALSE;
    qemfAddContent(pdev, PC_GRAPHICS);
    return TRUE;
}

BOOL DrvStretchBltQEMF(SURFOBJ* psoDest, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo,
                       COLORADJUSTMENT* pca, POINTL* pptlHTOrg, RECTL* prclDest, RECTL* prclSrc, POINTL*, ULONG iMode) {
    PDEV* pdev = pdevOf(psoDest);
    if (psoMask != nullptr || psoSrc == nullptr || prclDest == nullptr || prclSrc == nullptr) return FALSE;
    if (prclDest->right < prclDest->left || prclDest->bottom < prclDest->top || formatBits(psoSrc->iBitmapFormat) == 0) {
        EngSetLastError(ERROR_INVALID_PIXEL_FORMAT);
        return FALSE;
    }
    RECTL dst = *prclDest;
    RECTL srcRect = *prclSrc;
    int64_t dw = dst.right - dst.left, dh = dst.bottom - dst.top;
    int64_t sw = srcRect.right - srcRect.left, sh = srcRect.bottom - srcRect.top;
    if (dw <= 0 || dh <= 0 || sw <= 0 || sh <= 0) return TRUE;  // nothing to draw

    // The stretch mode is mirrored. A halftone origin is written on each call that gives one.
    setState(pdev, pdev->qemf.draw.stretchMode, EMR_SETSTRETCHBLTMODE, iMode);
    if (iMode == HALFTONE && pptlHTOrg) pointRecord(pdev, EMR_SETBRUSHORGEX, pptlHTOrg->x, pptlHTOrg->y);
    setState(pdev, pdev->qemf.draw.bkMode, EMR_SETBKMODE, 2);
    if (pca) {
        // Carries the 24 bytes of the COLORADJUSTMENT structure as they are.
        Bytes r = begin(EMR_SETCOLORADJUSTMENT);
        const BYTE* p = reinterpret_cast<const BYTE*>(pca);
        r.insert(r.end(), p, p + 24);
        finishAndWrite(pdev, r);
    }

    int64_t srcLeft = srcRect.left, srcTop = srcRect.top, srcW = sw, srcH = sh;
    // Without a complex clip, any active clip is reset and the destination is cut to the clip
    // rectangle, with the source cut in proportion. For a destination 200 wide over a 100-wide
    // source, clipped from x 50, the source starts at 25 and is 75 wide.
    if (pco == nullptr || pco->iDComplexity != DC_COMPLEX) {
        if (!doClip(pdev, nullptr)) return FALSE;
        RECTL clipped = dst;
        if (pco && pco->iDComplexity == DC_RECT) UtilIntersectRect(clipped, pco->rclBounds);
        int64_t cw = clipped.right - clipped.left, ch = clipped.bottom - clipped.top;
        if (cw <= 0 || ch <= 0) return TRUE;
        auto u16 = [](int64_t v) { return static_cast<int64_t>(static_cast<uint16_t>(v)); };
        srcLeft = u16(srcRect.left + (clipped.left - dst.left) * sw / dw);
        srcTop = u16(srcRect.top + (clipped.top - dst.top) * sh / dh);
        srcW = u16(cw * sw / dw);
        srcH = u16(ch * sh / dh);
        // At least one source pixel is kept.
        if (srcW == 0) srcW = 1;
        if (srcH == 0) srcH = 1;
        dst = clipped;
    } else if (!doClip(pdev, pco)) {
        return FALSE;
    }
    // Only what lies inside the source is read.
    srcW = std::min<int64_t>(srcW, psoSrc->sizlBitmap.cx - srcLeft);
    srcH = std::min<int64_t>(srcH, psoSrc->sizlBitmap.cy - srcTop);
    if (srcLeft < 0 || srcTop < 0 || srcW <= 0 || srcH <= 0) return TRUE;

    DibPart dib;
    if (!buildDib(pdev, psoSrc, pxlo, static_cast<LONG>(srcLeft), static_cast<LONG>(srcTop), static_cast<LONG>(srcW),
                  static_cast<LONG>(srcH), dib))
        return FALSE;
    Bytes code;
    bool coded = codeBits(pdev, dib, code);
    const Bytes& bits = coded ? code : dib.bits;
    Bytes r = begin(EMR_STRETCHDIBITS_QEMF | (coded ? QEMR_COMPRESSED : 0));
    for (int i = 0; i < 4; ++i) add32(r, 0);
    add32(r, static_cast<ULONG>(dst.left));
    add32(r, static_cast<ULONG>(dst.top));
    // A source origin of zero, since the bitmap holds only the part read.
    add32(r, 0);
    add32(r, 0);
    add32(r, static_cast<ULONG>(srcW));
    add32(r, static_cast<ULONG>(srcH));
    add32(r, qemf::stretch::kHeaderSize);  // the bitmap info right after the header
    add32(r, static_cast<ULONG>(dib.info.size()));
    add32(r, qemf::stretch::kHeaderSize + static_cast<ULONG>(dib.info.size()));
    add32(r, static_cast<ULONG>(bits.size()));
    add32(r, static_cast<ULONG>(dib.bits.size()));
    add32(r, 0);
    // Usage 0, the SRCCOPY raster operation, then the destination width and height.
    add32(r, 0xCC);
    add32(r, static_cast<ULONG>(dst.right - dst.left));
    add32(r, static_cast<ULONG>(dst.bottom - dst.top));
    r.insert(r.end(), dib.info.begin(), dib.info.end());
    r.insert(r.end(), bits.begin(), bits.end());
    finishAndWrite(pdev, r);
    qemfAddContent(pdev, PC_GRAPHICS);
    return TRUE;
}

BOOL DrvRealizeBrushQEMF(BRUSHOBJ* pbo, SURFOBJ* psoTarget, SURFOBJ* psoPattern, SURFOBJ*, XLATEOBJ* pxlo,
                         ULONG iHatch) {
    PDEV* pdev = pdevOf(psoTarget);
    if (pbo == nullptr) return FALSE;
    // A dithered colour becomes a solid realized brush. Its grey level uses weights 5, 9 and 2
    // that sum to 16, so white gives (1275 + 2295 + 510) / 16 = 255.
    if (iHatch & RB_DITHERCOLOR) {
        auto* rb = static_cast<RealizedBrush*>(BRUSHOBJ_pvAllocRbrush(pbo, sizeof(RealizedBrush)));
        if (rb == nullptr) return FALSE;
        std::memset(rb, 0, sizeof(*rb));
        ULONG c = iHatch & 0xFFFFFF;
        rb->kind = 0;
        rb->value = static_cast<USHORT>((5 * (c & 0xFF) + 9 * ((c >> 8) & 0xFF) + 2 * ((c >> 16) & 0xFF)) / 16);
        rb->colour = c;
        return TRUE;
    }
    // Foreground and background are translated from indices 1 and 0.
    if (iHatch < HS_DDI_MAX) {
        auto* rb = static_cast<RealizedBrush*>(BRUSHOBJ_pvAllocRbrush(pbo, sizeof(RealizedBrush)));
        if (rb == nullptr) return FALSE;
        std::memset(rb, 0, sizeof(*rb));
        rb->kind = 2;
        rb->value = static_cast<USHORT>(iHatch);
        rb->colour = XLATEOBJ_iXlate(pxlo, 1) & 0xFFFFFF;
        rb->background = XLATEOBJ_iXlate(pxlo, 0) & 0xFFFFFF;
        rb->stamp = pdev->qemf.nextObjectId;
        return TRUE;
    }
    if (psoPattern == nullptr || psoPattern->pvScan0 == nullptr) return FALSE;
    ULONG srcBpp = formatBits(psoPattern->iBitmapFormat);
    if (srcBpp == 0) {
        EngSetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    LONG w = psoPattern->sizlBitmap.cx, h = psoPattern->sizlBitmap.cy;
    // Patterns are limited to 4096 pixels a side.
    if (w <= 0 || h <= 0 || w > 4096 || h > 4096) return FALSE;
    ULONG bpp = srcBpp > 8 ? 24 : srcBpp;
    ULONG rowBytes = ((static_cast<ULONG>(w) * bpp + 31) / 32) * 4;
    // The room per row counts 32 bits per pixel for direct colour, so it can exceed the stored
    // row. A width of 5 gives a 16-byte row in 20 bytes of room; the palette follows the room.
    ULONG roomRow = ((static_cast<ULONG>(w) * (srcBpp > 8 ? 32 : srcBpp) + 31) / 32) * 4;
    ULONG colours = bpp == 1 ? 2 : bpp == 4 ? 16 : bpp == 8 ? 256 : 0;
    ULONG bitsSize = rowBytes * static_cast<ULONG>(h);
    ULONG total = kBrushBitsOffset + roomRow * static_cast<ULONG>(h) + 4 * colours;
    auto* rb = static_cast<RealizedBrush*>(BRUSHOBJ_pvAllocRbrush(pbo, total));
    if (rb == nullptr) return FALSE;
    std::memset(rb, 0, total);
    rb->kind = 3;
    rb->value = 256;
    rb->stamp = pdev->qemf.nextObjectId;
    rb->width = w;
    rb->height = h;
    rb->format = bpp == 1 ? 1 : bpp == 4 ? 2 : bpp == 8 ? 3 : 5;
    rb->bitsSize = bitsSize;
    rb->paletteCount = colours;
    rb->paletteOffset = kBrushBitsOffset + roomRow * static_cast<ULONG>(h);
    BYTE* base = reinterpret_cast<BYTE*>(rb);
    if (colours) {
        std::vector<ULONG> pal(colours, 0);
        ULONG got = pxlo ? XLATEOBJ_cGetPalette(pxlo, XO_SRCPALETTE, colours, pal.data()) : 0;
        if (got == 0)
            for (ULONG i = 0; i < colours; ++i) pal[i] = (i * 255 / (colours - 1)) * 0x010101u;
        for (ULONG i = 0; i < colours; ++i) putU32(base + rb->paletteOffset + 4 * i, pal[i]);
    }
    const BYTE* scan0 = static_cast<const BYTE*>(psoPattern->pvScan0);
    BYTE* bits = base + kBrushBitsOffset;
    if (bpp <= 8) {
        // Kept as they are, in memory order, with the pattern's own orientation.
        bool topDown = psoPattern->lDelta > 0;
        rb->flags = topDown ? 1 : 0;
        for (LONG y = 0; y < h; ++y) {
            LONG row = topDown ? y : h - 1 - y;
            // Copies at most one source stride per row. Rows of a bottom-up pattern go bottom
            // first, matching its positive height.
            std::memcpy(bits + static_cast<size_t>(y) * rowBytes, scan0 + static_cast<ptrdiff_t>(row) * psoPattern->lDelta,
                        std::min<ULONG>(rowBytes, static_cast<ULONG>(std::abs(psoPattern->lDelta))));
        }
    } else {
        // Direct-colour rows are translated top row first, and flag 1 gives them a negative
        // height.
        rb->flags = 1;  // written top row first
        for (LONG y = 0; y < h; ++y) {
            const BYTE* s = scan0 + static_cast<ptrdiff_t>(y) * psoPattern->lDelta;
            BYTE* d = bits + static_cast<size_t>(y) * rowBytes;
            for (LONG x = 0; x < w; ++x) {
                ULONG c = directColour(pxlo, readPixel(s, x, srcBpp), srcBpp);
                d[3 * x] = static_cast<BYTE>(c >> 16);
                d[3 * x + 1] = static_cast<BYTE>(c >> 8);
                d[3 * x + 2] = static_cast<BYTE>(c);
            }
        }
    }
    return TRUE;
}

// ---- Helpers shared with the text writer (qemf_draw.h) ------------------------------
namespace qemfdraw {
// Entry points for the text writer, each passing straight to the function of the same name in this
// file.
bool doClip(PDEV* pdev, CLIPOBJ* pco) { return ::doClip(pdev, pco); }
bool sendBrush(PDEV* pdev, BRUSHOBJ* pbo) { return ::sendBrush(pdev, pbo); }
bool commonPath(PDEV* pdev, PATHOBJ* ppo, const POINTL* offset) { return ::commonPath(pdev, ppo, offset); }
void setState(PDEV* pdev, ULONG& mirror, ULONG type, ULONG value) { ::setState(pdev, mirror, type, value); }
void bkColor(PDEV* pdev, ULONG colour) { ::bkColor(pdev, colour); }
void testColor(PDEV* pdev, ULONG colour) { TestQEMFColor(pdev, colour); }
ULONG newObjectId(PDEV* pdev) { return ::newObjectId(pdev); }
void selectObject(PDEV* pdev, ULONG index) { ::selectObject(pdev, index); }
void simple(PDEV* pdev, ULONG type, std::initializer_list<ULONG> values) { ::simple(pdev, type, values); }
}  // namespace qemfdraw
