/*
 * Plays one page of QEMF records onto a device context and reports whether every record was well
 * formed. playQemfPage walks the records by the type and size at each record's start and hands
 * each to a Player, which strips the compressed flag from the type and dispatches to a handler
 * shared by records of the same layout. The Player keeps the GDI objects the records create under
 * their record indexes for the page and deletes them when it is destroyed, so each page starts
 * with none. Bitmaps are copied out of their records, and decoded when flagged coded, into aligned
 * buffers before drawing. The print processor first runs a page with a null DC to check it before
 * drawing it for real.
 */
#include "outside/k3print/qemf_player.h"

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "platform/base/byteorder.h"
#include "formats/emf_records.h"
#include "formats/qemf_records.h"
#include "outside/k3print/rowcodes.h"
#include "platform/gdi/gdi.h"

namespace {

// One record; every field is checked against the record's size before it
// is read.
using Record = ByteView;

// A device-independent bitmap taken out of a record, decoded when coded,
// in memory aligned for the graphics system.
struct Dib {
    // Held as 32-bit words so the header and colour table are aligned for the graphics system.
    std::vector<uint32_t> info;  // BITMAPINFO storage
    std::vector<uint8_t> bits;
    const BITMAPINFO* bmi() const { return reinterpret_cast<const BITMAPINFO*>(info.data()); }
};

// Each DIB row is padded to a multiple of 32 bits: width 3 at 24 bpp is 72 bits, (72+31)/32 = 3
// words = 12 bytes; width 10 at 1 bpp is one word = 4 bytes.
uint32_t dibStride(int32_t width, uint16_t bpp) { return ((uint32_t(width) * bpp + 31) / 32) * 4; }

bool takeDib(const Record& r, uint32_t bmiOff, uint32_t bmiSize, uint32_t bitsOff, uint32_t bitsSize, bool coded,
             Dib& out) {
    // The header must be at least a 40-byte BITMAPINFOHEADER, and both spans must lie inside the
    // record.
    if (bmiSize < 40 || !r.has(bmiOff, bmiSize) || !r.has(bitsOff, bitsSize)) return false;
    // Rounded up to whole words plus one spare zero word, so the copy below always fits.
    out.info.assign((bmiSize + 3) / 4 + 1, 0);
    std::memcpy(out.info.data(), r.p + bmiOff, bmiSize);
    const BITMAPINFOHEADER& h = out.bmi()->bmiHeader;
    // INT32_MIN is refused because negating it below to count top-down rows would overflow.
    if (h.biWidth <= 0 || h.biHeight == 0 || h.biHeight == INT32_MIN || h.biPlanes != 1) return false;
    if (h.biBitCount != 1 && h.biBitCount != 4 && h.biBitCount != 8 && h.biBitCount != 24) return false;
    // Width and row count are each capped at 0x10000 to bound the buffer sizes.
    if (h.biCompression != BI_RGB || h.biWidth > 0x10000) return false;
    const uint32_t rows = uint32_t(h.biHeight < 0 ? -h.biHeight : h.biHeight);
    if (rows > 0x10000) return false;
    // 24 bpp has no colour table; biClrUsed 0 means a full table, so an 8 bpp header needs 40 +
    // 4*256 = 1064 bytes within bmiSize.
    uint32_t colours = h.biBitCount == 24 ? 0 : (h.biClrUsed ? h.biClrUsed : (1u << h.biBitCount));
    if (colours > (1u << h.biBitCount) || h.biSize + 4ull * colours > bmiSize) return false;
    const uint32_t stride = dibStride(h.biWidth, h.biBitCount);
    const size_t plain = size_t(stride) * rows;
    const uint8_t* src = r.p + bitsOff;
    if (!coded) {
        // Uncoded bits must cover every row; bytes past stride*rows are not copied.
        if (bitsSize < plain) return false;
        out.bits.assign(src, src + plain);
        return true;
    }
    // Coded 24-bit rows go to their own decoder, which is given width and stride; coded 1, 4 and 8
    // bpp data is decoded to exactly the plain size.
    if (h.biBitCount == 24) return decodeTriByteRows(src, bitsSize, uint32_t(h.biWidth), rows, stride, out.bits);
    return decodePackBits(src, bitsSize, plain, out.bits);
}

// A packed DIB (header, colours, bits) for pattern brushes and pens.
std::vector<uint32_t> packedDib(const Record& r, uint32_t bmiOff, uint32_t bmiSize, uint32_t bitsOff,
                                uint32_t bitsSize, bool& ok) {
    std::vector<uint32_t> packed;
    ok = bmiSize >= 40 && r.has(bmiOff, bmiSize) && r.has(bitsOff, bitsSize);
    if (!ok) return packed;
    Dib dib;
    // Pattern bitmaps are always taken uncoded.
    ok = takeDib(r, bmiOff, bmiSize, bitsOff, bitsSize, false, dib);
    if (!ok) return packed;
    // The header and colour table are followed directly by the bits, rounded to words plus a spare
    // word.
    packed.assign((bmiSize + dib.bits.size() + 3) / 4 + 1, 0);
    auto* bytes = reinterpret_cast<uint8_t*>(packed.data());
    std::memcpy(bytes, r.p + bmiOff, bmiSize);
    std::memcpy(bytes + bmiSize, dib.bits.data(), dib.bits.size());
    return packed;
}

// Draws one page's records on a DC; one Player lives for one page, and the objects it creates die
// with it.
class Player {
public:
    explicit Player(HDC dc) : dc_(dc) {}
    ~Player() {
        // The writer's objects live for one page.
        for (auto& [index, obj] : objects_) DeleteObject(obj);
    }
    // Answers false only for a record too short or inconsistent to read; unknown record types are
    // skipped and answer true.
    bool play(const Record& r, uint32_t type, QemfPlayResult& result);

private:
    // One function for each group of records alike in layout; what differs
    // within a group comes from the dispatch in play.
    using ValueCall = void (*)(HDC, uint32_t);
    using PointCall = void (*)(HDC, int, int);
    using FigureCall = BOOL (*)(HDC, const POINT*, DWORD);
    bool pageInfoRecord(const Record& r, QemfPlayResult& result);
    bool pageParamRecord(const Record& r, QemfPlayResult& result);
    bool valueRecord(const Record& r, ValueCall call);
    bool pointRecord(const Record& r, PointCall call);
    bool selectRecord(const Record& r);
    bool deleteRecord(const Record& r);
    bool penRecord(const Record& r);
    bool brushRecord(const Record& r);
    bool patternBrushRecord(const Record& r);
    bool fontRecord(const Record& r);
    bool extPenRecord(const Record& r);
    bool figureRecord(const Record& r, FigureCall call);
    bool clipRegionRecord(const Record& r);
    bool patFillRecord(const Record& r);
    bool bitBltRecord(const Record& r, bool coded);
    bool stretchRecord(const Record& r, bool coded);
    bool textRecord(const Record& r);

    // An index with the top bit set names a stock object by its low 31 bits; an index never
    // created gives 0.
    HGDIOBJ object(uint32_t index) {
        if (index & 0x80000000u) return GetStockObject(int(index & 0x7FFFFFFFu));
        auto it = objects_.find(index);
        return it == objects_.end() ? 0 : it->second;
    }
    // A new object at an index already in use deletes the old one first; a null object (a failed
    // creation or a delete record) just forgets the index.
    void keep(uint32_t index, HGDIOBJ obj) {
        auto it = objects_.find(index);
        if (it != objects_.end()) DeleteObject(it->second);
        if (obj)
            objects_[index] = obj;
        else
            objects_.erase(index);
    }
    // The count is checked against the bytes after the fixed part before any point is read, so a
    // figure claiming more points than the record holds fails.
    bool points(const Record& r, std::vector<POINT>& pts) {
        qemf::FigureRecord f;
        if (!qemf::getRecord(r, f)) return false;
        constexpr uint32_t at = sizeof f;
        if (f.count > (r.size - at) / sizeof(qemf::Point)) return false;
        pts.resize(f.count);
        for (uint32_t k = 0; k < f.count; ++k) {
            const size_t point = at + sizeof(qemf::Point) * k;
            pts[k] = POINT{r.i32(point + offsetof(qemf::Point, x)), r.i32(point + offsetof(qemf::Point, y))};
        }
        return true;
    }

    HDC dc_;
    std::map<uint32_t, HGDIOBJ> objects_;
    // A pattern pen is given a pointer into one of these buffers, so they are kept until the
    // Player is destroyed.
    std::vector<std::vector<uint32_t>> penDibs_;  // pattern pens keep their bitmaps alive
};

bool Player::play(const Record& r, uint32_t rawType, QemfPlayResult& result) {
    // The compressed flag only matters to the bitmap records, which pass it on to takeDib.
    const bool coded = (rawType & QEMR_COMPRESSED) != 0;
    switch (rawType & ~QEMR_COMPRESSED) {
    // The stream's own records: the settings are applied by the caller
    // before the page, the job information and the index are the finishing
    // library's.
    case QEMR_PAGEINFO: return pageInfoRecord(r, result);
    case QEMR_PAGEPARAM: return pageParamRecord(r, result);
    // These carry no drawing; the page is still walked past them.
    case QEMR_PAGEINDEX:
    case QEMR_DEVMODE:
    case QEMR_JOBINFO: return true;
    case EMR_SETCOLORADJUSTMENT: return true;  // the device keeps its own colour adjustment

    // The DC's drawing state.
    case EMR_SETBKMODE: return valueRecord(r, [](HDC dc, uint32_t v) { SetBkMode(dc, int(v)); });
    case EMR_SETPOLYFILLMODE: return valueRecord(r, [](HDC dc, uint32_t v) { SetPolyFillMode(dc, int(v)); });
    case EMR_SETROP2: return valueRecord(r, [](HDC dc, uint32_t v) { SetROP2(dc, int(v)); });
    case EMR_SETSTRETCHBLTMODE: return valueRecord(r, [](HDC dc, uint32_t v) { SetStretchBltMode(dc, int(v)); });
    case EMR_SETTEXTALIGN: return valueRecord(r, [](HDC dc, uint32_t v) { SetTextAlign(dc, v); });
    case EMR_SETTEXTCOLOR: return valueRecord(r, [](HDC dc, uint32_t v) { SetTextColor(dc, v); });
    case EMR_SETBKCOLOR: return valueRecord(r, [](HDC dc, uint32_t v) { SetBkColor(dc, v); });
    // The 32-bit value is reinterpreted as a float, not converted.
    case EMR_SETMITERLIMIT:
        return valueRecord(r, [](HDC dc, uint32_t v) {
            float limit;  // the value's bits are a float
            std::memcpy(&limit, &v, 4);
            SetMiterLimit(dc, limit, nullptr);
        });
    case EMR_SETBRUSHORGEX: return pointRecord(r, [](HDC dc, int x, int y) { SetBrushOrgEx(dc, x, y, nullptr); });

    // The page's objects, kept by their record indexes.
    case EMR_SELECTOBJECT: return selectRecord(r);
    case EMR_DELETEOBJECT: return deleteRecord(r);
    case EMR_CREATEPEN: return penRecord(r);
    case EMR_CREATEBRUSHINDIRECT: return brushRecord(r);
    case EMR_CREATEDIBPATTERNBRUSHPT: return patternBrushRecord(r);
    case EMR_EXTCREATEFONTINDIRECTW: return fontRecord(r);
    case EMR_EXTCREATEPEN: return extPenRecord(r);

    // Paths: their figures and how they are drawn.
    case EMR_MOVETOEX: return pointRecord(r, [](HDC dc, int x, int y) { MoveToEx(dc, x, y, nullptr); });
    case EMR_POLYBEZIERTO: return figureRecord(r, PolyBezierTo);
    case EMR_POLYLINETO: return figureRecord(r, PolylineTo);
    // Path records have no operands to check and always succeed.
    case EMR_BEGINPATH: BeginPath(dc_); return true;
    case EMR_ENDPATH: EndPath(dc_); return true;
    case EMR_CLOSEFIGURE: CloseFigure(dc_); return true;
    case EMR_FILLPATH: FillPath(dc_); return true;
    case EMR_STROKEANDFILLPATH: StrokeAndFillPath(dc_); return true;
    case EMR_STROKEPATH: StrokePath(dc_); return true;

    // Clipping: to the path (the mode is the value), or to region data.
    case EMR_SELECTCLIPPATH: return valueRecord(r, [](HDC dc, uint32_t v) { SelectClipPath(dc, int(v)); });
    case EMR_EXTSELECTCLIPRGN: return clipRegionRecord(r);

    // The driver's own pattern-fill, bit-block and stretched-bitmap records.
    case QEMR_PATFILL: return patFillRecord(r);
    case EMR_BITBLT_QEMF: return bitBltRecord(r, coded);
    case EMR_STRETCHDIBITS_QEMF: return stretchRecord(r, coded);

    case EMR_EXTTEXTOUTW: return textRecord(r);
    default:
        // Records the driver never writes are skipped.
        return true;
    }
}

// A page without this record leaves the result's page number at its default.
bool Player::pageInfoRecord(const Record& r, QemfPlayResult& result) {
    if (!r.has(qemf::pageinfo::kPageNumber, 4)) return false;
    result.pageNumber = r.u32(qemf::pageinfo::kPageNumber);
    return true;
}

// For the print processor: the seconds the page's ink needs to dry.
bool Player::pageParamRecord(const Record& r, QemfPlayResult& result) {
    // A missing dry time is not a failure; the print processor keeps the longest of these over the
    // pages played since its last pause.
    if (r.has(qemf::pageparam::kValue, 4)) result.pageParam = r.u32(qemf::pageparam::kValue);
    return true;
}

bool Player::valueRecord(const Record& r, ValueCall call) {
    qemf::ValueRecord v;
    if (!qemf::getRecord(r, v)) return false;
    call(dc_, v.value);
    return true;
}

bool Player::pointRecord(const Record& r, PointCall call) {
    qemf::PointRecord p;
    if (!qemf::getRecord(r, p)) return false;
    call(dc_, p.x, p.y);
    return true;
}

// The object records' value is their object's index.
bool Player::selectRecord(const Record& r) {
    qemf::ValueRecord v;
    if (!qemf::getRecord(r, v)) return false;
    // Selecting an unknown or deleted index is skipped, not failed.
    if (HGDIOBJ obj = object(v.value)) SelectObject(dc_, obj);
    return true;
}

bool Player::deleteRecord(const Record& r) {
    qemf::ValueRecord v;
    if (!qemf::getRecord(r, v)) return false;
    keep(v.value, 0);
    return true;
}

bool Player::penRecord(const Record& r) {
    qemf::PenRecord p;
    if (!qemf::getRecord(r, p)) return false;
    keep(p.index, CreatePen(int(p.style), p.widthX, p.colour));
    return true;
}

bool Player::brushRecord(const Record& r) {
    qemf::BrushRecord b;
    if (!qemf::getRecord(r, b)) return false;
    HBRUSH brush = 0;
    // Only solid and hatched styles make a brush; any other style stores nothing, so a later
    // select of this index does nothing.
    if (b.style == BS_SOLID)
        brush = CreateSolidBrush(b.colour);
    else if (b.style == BS_HATCHED)
        brush = CreateHatchBrush(int(b.hatch), b.colour);
    keep(b.index, brush);
    return true;
}

bool Player::patternBrushRecord(const Record& r) {
    qemf::PatternBrushRecord b;
    if (!qemf::getRecord(r, b)) return false;
    bool ok = false;
    auto packed = packedDib(r, b.bmiOffset, b.bmiSize, b.bitsOffset, b.bitsSize, ok);
    if (!ok) return false;
    keep(b.index, CreateDIBPatternBrushPt(packed.data(), b.usage));
    return true;
}

// A font: its logical font, up to the face name, is what the DC needs.
bool Player::fontRecord(const Record& r) {
    using F = qemf::FontRecord;
    // The whole logical font must be present before any field of it is read at its fixed offset.
    if (!r.has(0, qemf::kFontLogicalEnd)) return false;
    LOGFONTW lf{};
    lf.lfHeight = r.i32(offsetof(F, height));
    lf.lfWidth = r.i32(offsetof(F, width));
    lf.lfEscapement = r.i32(offsetof(F, escapement));
    lf.lfOrientation = r.i32(offsetof(F, orientation));
    lf.lfWeight = r.i32(offsetof(F, weight));
    lf.lfItalic = r.u8(offsetof(F, italic));
    lf.lfUnderline = r.u8(offsetof(F, underline));
    lf.lfStrikeOut = r.u8(offsetof(F, strikeOut));
    lf.lfCharSet = r.u8(offsetof(F, charSet));
    lf.lfOutPrecision = r.u8(offsetof(F, outPrecision));
    lf.lfClipPrecision = r.u8(offsetof(F, clipPrecision));
    lf.lfQuality = r.u8(offsetof(F, quality));
    lf.lfPitchAndFamily = r.u8(offsetof(F, pitchAndFamily));
    // Only 31 units of the face name are copied and the last is forced to 0, so the name is always
    // terminated.
    for (int k = 0; k < 31; ++k) lf.lfFaceName[k] = WCHAR(r.u16(offsetof(F, faceName) + 2 * k));
    lf.lfFaceName[31] = 0;
    keep(r.u32(offsetof(F, index)), CreateFontIndirectW(&lf));
    return true;
}

// An extended pen, its style entries after the fixed part; a pattern pen
// keeps its bitmap alive with the page's objects.
bool Player::extPenRecord(const Record& r) {
    qemf::ExtPenRecord p;
    if (!qemf::getRecord(r, p)) return false;
    constexpr uint32_t at = sizeof p;
    // Each style entry is 4 bytes; their count must fit in the bytes after the fixed part.
    if (p.entryCount > (r.size - at) / 4) return false;
    std::vector<DWORD> styles(p.entryCount);
    for (uint32_t k = 0; k < p.entryCount; ++k) styles[k] = r.u32(at + 4 * k);
    LOGBRUSH lb{p.brushStyle, p.brushColour, p.brushHatch};
    if (lb.lbStyle == BS_DIBPATTERNPT) {
        bool ok = false;
        penDibs_.push_back(packedDib(r, p.bmiOffset, p.bmiSize, p.bitsOffset, p.bitsSize, ok));
        if (!ok) return false;
        // For a DIB pattern pen the hatch field carries the packed DIB's address.
        lb.lbHatch = reinterpret_cast<ULONG_PTR>(penDibs_.back().data());
    }
    keep(p.index,
         ExtCreatePen(p.penStyle, p.width, &lb, p.entryCount, p.entryCount ? styles.data() : nullptr));
    return true;
}

// A figure: its points after the fixed part.
bool Player::figureRecord(const Record& r, FigureCall call) {
    std::vector<POINT> pts;
    if (!points(r, pts)) return false;
    call(dc_, pts.data(), DWORD(pts.size()));
    return true;
}

// Clipping to region data: a header and its rectangles; no data with the
// copy mode clears the clip.
bool Player::clipRegionRecord(const Record& r) {
    qemf::ClipRegionRecord c;
    if (!qemf::getRecord(r, c)) return false;
    const int mode = int(c.mode);
    // No region data with any mode other than copy changes nothing.
    if (c.dataSize == 0) {
        if (mode == RGN_COPY) SelectClipRgn(dc_, 0);
        return true;
    }
    constexpr uint32_t data = sizeof c;
    qemf::RegionHeader h;
    // The region data must hold its header and lie inside the record, and the rectangle count must
    // fit in what follows.
    if (c.dataSize < sizeof h || !r.has(data, c.dataSize)) return false;
    qemf::getRecord(Record{r.p + data, c.dataSize}, h);
    if (h.count > (c.dataSize - sizeof h) / sizeof(qemf::Bounds)) return false;
    // The clip is the union of the rectangles, built up from an empty region.
    HRGN rgn = CreateRectRgn(0, 0, 0, 0);
    for (uint32_t k = 0; k < h.count; ++k) {
        qemf::Bounds b;
        qemf::getRecord(Record{r.p + data + sizeof h + sizeof b * k, sizeof b}, b);
        HRGN piece = CreateRectRgn(b.left, b.top, b.right, b.bottom);
        CombineRgn(rgn, rgn, piece, RGN_OR);
        DeleteObject(piece);
    }
    // The DC takes a copy of the region, so it can be deleted at once.
    ExtSelectClipRgn(dc_, rgn, mode);
    DeleteObject(rgn);
    return true;
}

bool Player::patFillRecord(const Record& r) {
    namespace f = qemf::patfill;
    if (!r.has(0, kQemrPatFillSize)) return false;
    // The stored raster op's low byte is moved to the ternary op's position: 0xF0 becomes
    // 0x00F00000.
    PatBlt(dc_, r.i32(f::kX), r.i32(f::kY), r.i32(f::kWidth), r.i32(f::kHeight), (r.u32(f::kRop) & 0xFF) << 16);
    return true;
}

// A bit-block without bitmap info is a pattern fill.
bool Player::bitBltRecord(const Record& r, bool coded) {
    namespace f = qemf::bitblt;
    if (!r.has(0, f::kHeaderSize)) return false;
    const int x = r.i32(f::kX), y = r.i32(f::kY), w = r.i32(f::kWidth), h = r.i32(f::kHeight);
    const DWORD rop = (r.u32(f::kRop) & 0xFF) << 16;
    const uint32_t bmiSize = r.u32(f::kBmiSize);
    // With no bitmap the rectangle is filled with the selected brush under the same raster op.
    if (bmiSize == 0) {
        PatBlt(dc_, x, y, w, h, rop);
        return true;
    }
    Dib dib;
    if (!takeDib(r, r.u32(f::kBmiOffset), bmiSize, r.u32(f::kBitsOffset), r.u32(f::kBitsSize), coded, dib))
        return false;
    // The source is the bitmap's own w by h area from its origin, so nothing is scaled.
    StretchDIBits(dc_, x, y, w, h, 0, 0, w, h, dib.bits.data(), dib.bmi(), DIB_RGB_COLORS, rop);
    return true;
}

bool Player::stretchRecord(const Record& r, bool coded) {
    namespace f = qemf::stretch;
    if (!r.has(0, f::kHeaderSize)) return false;
    Dib dib;
    if (!takeDib(r, r.u32(f::kBmiOffset), r.u32(f::kBmiSize), r.u32(f::kBitsOffset), r.u32(f::kBitsSize), coded,
                 dib))
        return false;
    const DWORD rop = (r.u32(f::kRop) & 0xFF) << 16;
    StretchDIBits(dc_, r.i32(f::kX), r.i32(f::kY), r.i32(f::kWidth), r.i32(f::kHeight), r.i32(f::kXSrc),
                  r.i32(f::kYSrc), r.i32(f::kWidthSrc), r.i32(f::kHeightSrc), dib.bits.data(), dib.bmi(),
                  DIB_RGB_COLORS, rop);
    return true;
}

// Text: the string and its advances at their offsets in the record.
bool Player::textRecord(const Record& r) {
    qemf::TextRecord t;
    if (!qemf::getRecord(r, t)) return false;
    const uint32_t n = t.count, offString = t.stringOffset, options = t.options, offDx = t.advancesOffset;
    // The string is n UTF-16 units and the advances n 32-bit values, both inside the record; n is
    // capped at 0x10000.
    if (n > 0x10000 || !r.has(offString, 2 * n) || (offDx && !r.has(offDx, 4 * n))) return false;
    std::u16string text(n, u'\0');
    for (uint32_t k = 0; k < n; ++k) text[k] = char16_t(getU16(r.p + offString + 2 * k));
    std::vector<INT> dx;
    if (offDx) {
        dx.resize(n);
        for (uint32_t k = 0; k < n; ++k) dx[k] = r.i32(offDx + 4 * k);
    }
    RECT rc{t.rect.left, t.rect.top, t.rect.right, t.rect.bottom};
    // The rectangle is passed only when the options use it for opaquing or clipping.
    ExtTextOutW(dc_, t.x, t.y, options, (options & (ETO_OPAQUE | ETO_CLIPPED)) ? &rc : nullptr,
                text.c_str(), n, dx.empty() ? nullptr : dx.data());
    return true;
}

}  // namespace

// Answers ok with the count of records played, or ok false at the first record that cannot be
// read.
QemfPlayResult playQemfPage(HDC dc, const uint8_t* data, size_t size) {
    QemfPlayResult result;
    Player player(dc);
    size_t at = 0;
    // A tail shorter than a record header ends the loop and is caught as a failure below.
    while (at + kQemrHeaderSize <= size) {
        const uint32_t type = getU32(data + at);
        const uint32_t recSize = getU32(data + at + 4);
        // A size below the header size would never advance the walk, and one past the end would
        // read outside the page.
        if (recSize < kQemrHeaderSize || recSize > size - at) {
            result.ok = false;
            return result;
        }
        if (!player.play(Record{data + at, recSize}, type, result)) {
            result.ok = false;
            return result;
        }
        // Only records that played are counted.
        ++result.records;
        at += recSize;
    }
    // The records must cover the page exactly; leftover bytes fail it.
    if (at != size) result.ok = false;
    return result;
}
