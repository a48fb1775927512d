#include "outside/k3print/qemf_player.h"

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "formats/byteorder.h"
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
    std::vector<uint32_t> info;  // BITMAPINFO storage
    std::vector<uint8_t> bits;
    const BITMAPINFO* bmi() const { return reinterpret_cast<const BITMAPINFO*>(info.data()); }
};

uint32_t dibStride(int32_t width, uint16_t bpp) { return ((uint32_t(width) * bpp + 31) / 32) * 4; }

bool takeDib(const Record& r, uint32_t bmiOff, uint32_t bmiSize, uint32_t bitsOff, uint32_t bitsSize, bool coded,
             Dib& out) {
    if (bmiSize < 40 || !r.has(bmiOff, bmiSize) || !r.has(bitsOff, bitsSize)) return false;
    out.info.assign((bmiSize + 3) / 4 + 1, 0);
    std::memcpy(out.info.data(), r.p + bmiOff, bmiSize);
    const BITMAPINFOHEADER& h = out.bmi()->bmiHeader;
    if (h.biWidth <= 0 || h.biHeight == 0 || h.biHeight == INT32_MIN || h.biPlanes != 1) return false;
    if (h.biBitCount != 1 && h.biBitCount != 4 && h.biBitCount != 8 && h.biBitCount != 24) return false;
    if (h.biCompression != BI_RGB || h.biWidth > 0x10000) return false;
    const uint32_t rows = uint32_t(h.biHeight < 0 ? -h.biHeight : h.biHeight);
    if (rows > 0x10000) return false;
    uint32_t colours = h.biBitCount == 24 ? 0 : (h.biClrUsed ? h.biClrUsed : (1u << h.biBitCount));
    if (colours > (1u << h.biBitCount) || h.biSize + 4ull * colours > bmiSize) return false;
    const uint32_t stride = dibStride(h.biWidth, h.biBitCount);
    const size_t plain = size_t(stride) * rows;
    const uint8_t* src = r.p + bitsOff;
    if (!coded) {
        if (bitsSize < plain) return false;
        out.bits.assign(src, src + plain);
        return true;
    }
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
    ok = takeDib(r, bmiOff, bmiSize, bitsOff, bitsSize, false, dib);
    if (!ok) return packed;
    packed.assign((bmiSize + dib.bits.size() + 3) / 4 + 1, 0);
    auto* bytes = reinterpret_cast<uint8_t*>(packed.data());
    std::memcpy(bytes, r.p + bmiOff, bmiSize);
    std::memcpy(bytes + bmiSize, dib.bits.data(), dib.bits.size());
    return packed;
}

class Player {
public:
    explicit Player(HDC dc) : dc_(dc) {}
    ~Player() {
        // The writer's objects live for one page.
        for (auto& [index, obj] : objects_) DeleteObject(obj);
    }
    bool play(const Record& r, uint32_t type, QemfPlayResult& result);

private:
    // One function for each group of records.
    bool pageRecord(const Record& r, uint32_t type, QemfPlayResult& result);
    bool stateRecord(const Record& r, uint32_t type);
    bool objectRecord(const Record& r, uint32_t type);
    bool fontRecord(const Record& r);
    bool extPenRecord(const Record& r);
    bool pathRecord(const Record& r, uint32_t type);
    bool clipRecord(const Record& r, uint32_t type);
    bool bitmapRecord(const Record& r, uint32_t type, bool coded);
    bool textRecord(const Record& r);

    HGDIOBJ object(uint32_t index) {
        if (index & 0x80000000u) return GetStockObject(int(index & 0x7FFFFFFFu));
        auto it = objects_.find(index);
        return it == objects_.end() ? 0 : it->second;
    }
    void keep(uint32_t index, HGDIOBJ obj) {
        auto it = objects_.find(index);
        if (it != objects_.end()) DeleteObject(it->second);
        if (obj)
            objects_[index] = obj;
        else
            objects_.erase(index);
    }
    bool points(const Record& r, std::vector<POINT>& pts) {
        if (!r.has(24, 4)) return false;
        uint32_t n = r.u32(24);
        if (n > (r.size - 28) / 8) return false;
        pts.resize(n);
        for (uint32_t k = 0; k < n; ++k) pts[k] = POINT{r.i32(28 + 8 * k), r.i32(32 + 8 * k)};
        return true;
    }

    HDC dc_;
    std::map<uint32_t, HGDIOBJ> objects_;
    std::vector<std::vector<uint32_t>> penDibs_;  // pattern pens keep their bitmaps alive
};

bool Player::play(const Record& r, uint32_t rawType, QemfPlayResult& result) {
    const bool coded = (rawType & QEMR_COMPRESSED) != 0;
    const uint32_t type = rawType & ~QEMR_COMPRESSED;
    switch (type) {
    case QEMR_PAGEINDEX:
    case QEMR_DEVMODE:
    case QEMR_JOBINFO:
    case QEMR_PAGEINFO:
    case QEMR_PAGEPARAM:
        return pageRecord(r, type, result);
    case EMR_SETCOLORADJUSTMENT:
        return true;  // the device keeps its own colour adjustment
    case EMR_SETBRUSHORGEX:
    case EMR_SETBKMODE:
    case EMR_SETPOLYFILLMODE:
    case EMR_SETROP2:
    case EMR_SETSTRETCHBLTMODE:
    case EMR_SETTEXTALIGN:
    case EMR_SETTEXTCOLOR:
    case EMR_SETBKCOLOR:
    case EMR_SETMITERLIMIT:
        return stateRecord(r, type);
    case EMR_SELECTOBJECT:
    case EMR_CREATEPEN:
    case EMR_CREATEBRUSHINDIRECT:
    case EMR_DELETEOBJECT:
    case EMR_EXTCREATEFONTINDIRECTW:
    case EMR_CREATEDIBPATTERNBRUSHPT:
    case EMR_EXTCREATEPEN:
        return objectRecord(r, type);
    case EMR_POLYBEZIERTO:
    case EMR_POLYLINETO:
    case EMR_MOVETOEX:
    case EMR_BEGINPATH:
    case EMR_ENDPATH:
    case EMR_CLOSEFIGURE:
    case EMR_FILLPATH:
    case EMR_STROKEANDFILLPATH:
    case EMR_STROKEPATH:
        return pathRecord(r, type);
    case EMR_SELECTCLIPPATH:
    case EMR_EXTSELECTCLIPRGN:
        return clipRecord(r, type);
    case EMR_BITBLT_QEMF:
    case EMR_STRETCHDIBITS_QEMF:
    case QEMR_PATFILL:
        return bitmapRecord(r, type, coded);
    case EMR_EXTTEXTOUTW:
        return textRecord(r);
    default:
        // Records the driver never writes are skipped.
        return true;
    }
}

// The stream's own records: the settings are applied by the caller before
// the page, the job information and the index are the finishing library's.
bool Player::pageRecord(const Record& r, uint32_t type, QemfPlayResult& result) {
    if (type == QEMR_PAGEINFO) {
        if (!r.has(qemf::pageinfo::kPageNumber, 4)) return false;
        result.pageNumber = r.u32(qemf::pageinfo::kPageNumber);
    } else if (type == QEMR_PAGEPARAM) {
        // For the print processor: the seconds the page's ink needs to dry.
        if (r.has(qemf::pageparam::kValue, 4)) result.pageParam = r.u32(qemf::pageparam::kValue);
    }
    return true;
}

// The DC's drawing state: one value at 8 (two for the brush origin).
bool Player::stateRecord(const Record& r, uint32_t type) {
    if (type == EMR_SETBRUSHORGEX) {
        if (!r.has(8, 8)) return false;
        SetBrushOrgEx(dc_, r.i32(8), r.i32(12), nullptr);
        return true;
    }
    if (!r.has(8, 4)) return false;
    const uint32_t v = r.u32(8);
    switch (type) {
    case EMR_SETBKMODE: SetBkMode(dc_, int(v)); break;
    case EMR_SETPOLYFILLMODE: SetPolyFillMode(dc_, int(v)); break;
    case EMR_SETROP2: SetROP2(dc_, int(v)); break;
    case EMR_SETSTRETCHBLTMODE: SetStretchBltMode(dc_, int(v)); break;
    case EMR_SETTEXTALIGN: SetTextAlign(dc_, v); break;
    case EMR_SETTEXTCOLOR: SetTextColor(dc_, v); break;
    case EMR_SETBKCOLOR: SetBkColor(dc_, v); break;
    case EMR_SETMITERLIMIT: {
        float limit;  // the value's bits are a float
        std::memcpy(&limit, &v, 4);
        SetMiterLimit(dc_, limit, nullptr);
        break;
    }
    }
    return true;
}

// The page's objects, kept by their record indexes (at 8).
bool Player::objectRecord(const Record& r, uint32_t type) {
    switch (type) {
    case EMR_SELECTOBJECT:
        if (!r.has(8, 4)) return false;
        if (HGDIOBJ obj = object(r.u32(8))) SelectObject(dc_, obj);
        return true;
    case EMR_DELETEOBJECT:
        if (!r.has(8, 4)) return false;
        keep(r.u32(8), 0);
        return true;
    case EMR_CREATEPEN:  // style, width {x, y}, colour
        if (!r.has(8, 20)) return false;
        keep(r.u32(8), CreatePen(int(r.u32(12)), r.i32(16), r.u32(24)));
        return true;
    case EMR_CREATEBRUSHINDIRECT: {  // style, colour, hatch
        if (!r.has(8, 16)) return false;
        const uint32_t style = r.u32(12);
        HBRUSH b = 0;
        if (style == BS_SOLID)
            b = CreateSolidBrush(r.u32(16));
        else if (style == BS_HATCHED)
            b = CreateHatchBrush(int(r.u32(20)), r.u32(16));
        keep(r.u32(8), b);
        return true;
    }
    case EMR_EXTCREATEFONTINDIRECTW: return fontRecord(r);
    case EMR_CREATEDIBPATTERNBRUSHPT: {  // usage, bitmap info offset and size, bits offset and size
        if (!r.has(8, 24)) return false;
        bool ok = false;
        auto packed = packedDib(r, r.u32(16), r.u32(20), r.u32(24), r.u32(28), ok);
        if (!ok) return false;
        keep(r.u32(8), CreateDIBPatternBrushPt(packed.data(), r.u32(12)));
        return true;
    }
    case EMR_EXTCREATEPEN: return extPenRecord(r);
    }
    return true;
}

// A font: the LOGFONTW at 12 (height, width, escapement, orientation,
// weight, eight bytes of flags, the face name).
bool Player::fontRecord(const Record& r) {
    if (!r.has(8, 4 + 92)) return false;
    LOGFONTW lf{};
    lf.lfHeight = r.i32(12);
    lf.lfWidth = r.i32(16);
    lf.lfEscapement = r.i32(20);
    lf.lfOrientation = r.i32(24);
    lf.lfWeight = r.i32(28);
    lf.lfItalic = r.p[32];
    lf.lfUnderline = r.p[33];
    lf.lfStrikeOut = r.p[34];
    lf.lfCharSet = r.p[35];
    lf.lfOutPrecision = r.p[36];
    lf.lfClipPrecision = r.p[37];
    lf.lfQuality = r.p[38];
    lf.lfPitchAndFamily = r.p[39];
    for (int k = 0; k < 31; ++k) lf.lfFaceName[k] = WCHAR(getU16(r.p + 40 + 2 * k));
    lf.lfFaceName[31] = 0;
    keep(r.u32(8), CreateFontIndirectW(&lf));
    return true;
}

// An extended pen: bitmap info and bits (for a pattern pen), pen style,
// width, LOGBRUSH, then the style entries.
bool Player::extPenRecord(const Record& r) {
    if (!r.has(8, 44)) return false;
    const uint32_t entries = r.u32(48);
    if (entries > (r.size - 52) / 4) return false;
    std::vector<DWORD> styles(entries);
    for (uint32_t k = 0; k < entries; ++k) styles[k] = r.u32(52 + 4 * k);
    LOGBRUSH lb{r.u32(36), r.u32(40), r.u32(44)};
    if (lb.lbStyle == BS_DIBPATTERNPT) {
        bool ok = false;
        penDibs_.push_back(packedDib(r, r.u32(12), r.u32(16), r.u32(20), r.u32(24), ok));
        if (!ok) return false;
        lb.lbHatch = reinterpret_cast<ULONG_PTR>(penDibs_.back().data());
    }
    keep(r.u32(8), ExtCreatePen(r.u32(28), r.u32(32), &lb, entries, entries ? styles.data() : nullptr));
    return true;
}

// Paths: their figures (a point at 8, or points counted at 24) and how
// they are drawn.
bool Player::pathRecord(const Record& r, uint32_t type) {
    switch (type) {
    case EMR_POLYBEZIERTO:
    case EMR_POLYLINETO: {
        std::vector<POINT> pts;
        if (!points(r, pts)) return false;
        if (type == EMR_POLYBEZIERTO)
            PolyBezierTo(dc_, pts.data(), DWORD(pts.size()));
        else
            PolylineTo(dc_, pts.data(), DWORD(pts.size()));
        return true;
    }
    case EMR_MOVETOEX:
        if (!r.has(8, 8)) return false;
        MoveToEx(dc_, r.i32(8), r.i32(12), nullptr);
        return true;
    case EMR_BEGINPATH: BeginPath(dc_); return true;
    case EMR_ENDPATH: EndPath(dc_); return true;
    case EMR_CLOSEFIGURE: CloseFigure(dc_); return true;
    case EMR_FILLPATH: FillPath(dc_); return true;
    case EMR_STROKEANDFILLPATH: StrokeAndFillPath(dc_); return true;
    case EMR_STROKEPATH: StrokePath(dc_); return true;
    }
    return true;
}

// Clipping: to the path (mode at 8), or to region data (its size and the
// mode, then a 32-byte header and its rectangles); no data with the copy
// mode clears the clip.
bool Player::clipRecord(const Record& r, uint32_t type) {
    if (type == EMR_SELECTCLIPPATH) {
        if (!r.has(8, 4)) return false;
        SelectClipPath(dc_, int(r.u32(8)));
        return true;
    }
    if (!r.has(8, 8)) return false;
    const uint32_t dataSize = r.u32(8);
    const int mode = int(r.u32(12));
    if (dataSize == 0) {
        if (mode == RGN_COPY) SelectClipRgn(dc_, 0);
        return true;
    }
    if (dataSize < 32 || !r.has(16, dataSize)) return false;
    const uint32_t count = r.u32(16 + 8);
    if (count > (dataSize - 32) / 16) return false;
    HRGN rgn = CreateRectRgn(0, 0, 0, 0);
    for (uint32_t k = 0; k < count; ++k) {
        const uint32_t at = 16 + 32 + 16 * k;
        HRGN piece = CreateRectRgn(r.i32(at), r.i32(at + 4), r.i32(at + 8), r.i32(at + 12));
        CombineRgn(rgn, rgn, piece, RGN_OR);
        DeleteObject(piece);
    }
    ExtSelectClipRgn(dc_, rgn, mode);
    DeleteObject(rgn);
    return true;
}

// The driver's own bit-block, stretched-bitmap and pattern-fill records.
bool Player::bitmapRecord(const Record& r, uint32_t type, bool coded) {
    if (type == QEMR_PATFILL) {
        namespace f = qemf::patfill;
        if (!r.has(8, 36)) return false;
        PatBlt(dc_, r.i32(f::kX), r.i32(f::kY), r.i32(f::kWidth), r.i32(f::kHeight), (r.u32(f::kRop) & 0xFF) << 16);
        return true;
    }
    if (type == EMR_BITBLT_QEMF) {
        namespace f = qemf::bitblt;
        if (!r.has(8, 96)) return false;
        const int x = r.i32(f::kX), y = r.i32(f::kY), w = r.i32(f::kWidth), h = r.i32(f::kHeight);
        const DWORD rop = (r.u32(f::kRop) & 0xFF) << 16;
        const uint32_t bmiSize = r.u32(f::kBmiSize);
        if (bmiSize == 0) {
            PatBlt(dc_, x, y, w, h, rop);
            return true;
        }
        Dib dib;
        if (!takeDib(r, r.u32(f::kBmiOffset), bmiSize, r.u32(f::kBitsOffset), r.u32(f::kBitsSize), coded, dib))
            return false;
        StretchDIBits(dc_, x, y, w, h, 0, 0, w, h, dib.bits.data(), dib.bmi(), DIB_RGB_COLORS, rop);
        return true;
    }
    namespace f = qemf::stretch;
    if (!r.has(8, 76)) return false;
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

// Text: the reference point at 36, then the string's count, offset and
// options, the opaque rectangle, and the offset of the advances.
bool Player::textRecord(const Record& r) {
    if (!r.has(8, 68)) return false;
    const uint32_t n = r.u32(44), offString = r.u32(48), options = r.u32(52), offDx = r.u32(72);
    if (n > 0x10000 || !r.has(offString, 2 * n) || (offDx && !r.has(offDx, 4 * n))) return false;
    std::u16string text(n, u'\0');
    for (uint32_t k = 0; k < n; ++k) text[k] = char16_t(getU16(r.p + offString + 2 * k));
    std::vector<INT> dx;
    if (offDx) {
        dx.resize(n);
        for (uint32_t k = 0; k < n; ++k) dx[k] = r.i32(offDx + 4 * k);
    }
    RECT rc{r.i32(56), r.i32(60), r.i32(64), r.i32(68)};
    ExtTextOutW(dc_, r.i32(36), r.i32(40), options, (options & (ETO_OPAQUE | ETO_CLIPPED)) ? &rc : nullptr,
                text.c_str(), n, dx.empty() ? nullptr : dx.data());
    return true;
}

}  // namespace

QemfPlayResult playQemfPage(HDC dc, const uint8_t* data, size_t size) {
    QemfPlayResult result;
    Player player(dc);
    size_t at = 0;
    while (at + kQemrHeaderSize <= size) {
        const uint32_t type = getU32(data + at);
        const uint32_t recSize = getU32(data + at + 4);
        if (recSize < kQemrHeaderSize || recSize > size - at) {
            result.ok = false;
            return result;
        }
        if (!player.play(Record{data + at, recSize}, type, result)) {
            result.ok = false;
            return result;
        }
        ++result.records;
        at += recSize;
    }
    if (at != size) result.ok = false;
    return result;
}
