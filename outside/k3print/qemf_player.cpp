#include "outside/k3print/qemf_player.h"

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "outside/k3print/rowcodes.h"
#include "platform/gdi/gdi.h"

namespace {

constexpr uint32_t kCompressed = 0x80000000u;

uint32_t u32(const uint8_t* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
int32_t i32(const uint8_t* p) { return int32_t(u32(p)); }

// One record, with checked access to its fields.
struct Record {
    const uint8_t* p;
    uint32_t size;
    bool has(uint32_t offset, uint32_t bytes) const { return uint64_t(offset) + bytes <= size; }
    uint32_t u(uint32_t offset) const { return u32(p + offset); }
    int32_t i(uint32_t offset) const { return i32(p + offset); }
};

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
        uint32_t n = r.u(24);
        if (n > (r.size - 28) / 8) return false;
        pts.resize(n);
        for (uint32_t k = 0; k < n; ++k) pts[k] = POINT{r.i(28 + 8 * k), r.i(32 + 8 * k)};
        return true;
    }

    HDC dc_;
    std::map<uint32_t, HGDIOBJ> objects_;
    std::vector<std::vector<uint32_t>> penDibs_;  // pattern pens keep their bitmaps alive
};

bool Player::play(const Record& r, uint32_t rawType, QemfPlayResult& result) {
    const bool coded = (rawType & kCompressed) != 0;
    const uint32_t type = rawType & ~kCompressed;
    switch (type) {
    case 14:    // page index
    case 105:   // settings: applied by the caller before the page
    case 109:   // job information
    case 23:    // colour adjustment: the device keeps its own
        return true;
    case 110:  // page parameter for the print processor: the seconds the page's ink needs to dry
        if (r.has(8, 4)) result.pageParam = r.u(8);
        return true;
    case 106:
        if (!r.has(8, 4)) return false;
        result.pageNumber = r.u(8);
        return true;
    case 5:
    case 6: {
        std::vector<POINT> pts;
        if (!points(r, pts)) return false;
        if (type == 5)
            PolyBezierTo(dc_, pts.data(), DWORD(pts.size()));
        else
            PolylineTo(dc_, pts.data(), DWORD(pts.size()));
        return true;
    }
    case 13:
    case 27:
        if (!r.has(8, 8)) return false;
        if (type == 13)
            SetBrushOrgEx(dc_, r.i(8), r.i(12), nullptr);
        else
            MoveToEx(dc_, r.i(8), r.i(12), nullptr);
        return true;
    case 18:
    case 19:
    case 20:
    case 21:
    case 22:
    case 24:
    case 25: {
        if (!r.has(8, 4)) return false;
        uint32_t v = r.u(8);
        if (type == 18) SetBkMode(dc_, int(v));
        if (type == 19) SetPolyFillMode(dc_, int(v));
        if (type == 20) SetROP2(dc_, int(v));
        if (type == 21) SetStretchBltMode(dc_, int(v));
        if (type == 22) SetTextAlign(dc_, v);
        if (type == 24) SetTextColor(dc_, v);
        if (type == 25) SetBkColor(dc_, v);
        return true;
    }
    case 37: {
        if (!r.has(8, 4)) return false;
        if (HGDIOBJ obj = object(r.u(8))) SelectObject(dc_, obj);
        return true;
    }
    case 38:
        if (!r.has(8, 20)) return false;
        keep(r.u(8), CreatePen(int(r.u(12)), r.i(16), r.u(24)));
        return true;
    case 39: {
        if (!r.has(8, 16)) return false;
        uint32_t style = r.u(12);
        HBRUSH b = 0;
        if (style == BS_SOLID)
            b = CreateSolidBrush(r.u(16));
        else if (style == BS_HATCHED)
            b = CreateHatchBrush(int(r.u(20)), r.u(16));
        keep(r.u(8), b);
        return true;
    }
    case 40:
        if (!r.has(8, 4)) return false;
        keep(r.u(8), 0);
        return true;
    case 58: {
        if (!r.has(8, 4)) return false;
        uint32_t bits = r.u(8);
        float limit;
        std::memcpy(&limit, &bits, 4);
        SetMiterLimit(dc_, limit, nullptr);
        return true;
    }
    case 59: BeginPath(dc_); return true;
    case 60: EndPath(dc_); return true;
    case 61: CloseFigure(dc_); return true;
    case 62: FillPath(dc_); return true;
    case 63: StrokeAndFillPath(dc_); return true;
    case 64: StrokePath(dc_); return true;
    case 67:
        if (!r.has(8, 4)) return false;
        SelectClipPath(dc_, int(r.u(8)));
        return true;
    case 75: {
        if (!r.has(8, 8)) return false;
        uint32_t dataSize = r.u(8);
        int mode = int(r.u(12));
        if (dataSize == 0) {
            if (mode == RGN_COPY) SelectClipRgn(dc_, 0);
            return true;
        }
        // Region data: a 32-byte header, then its rectangles.
        if (dataSize < 32 || !r.has(16, dataSize)) return false;
        uint32_t count = r.u(16 + 8);
        if (count > (dataSize - 32) / 16) return false;
        HRGN rgn = CreateRectRgn(0, 0, 0, 0);
        for (uint32_t k = 0; k < count; ++k) {
            uint32_t at = 16 + 32 + 16 * k;
            HRGN piece = CreateRectRgn(r.i(at), r.i(at + 4), r.i(at + 8), r.i(at + 12));
            CombineRgn(rgn, rgn, piece, RGN_OR);
            DeleteObject(piece);
        }
        ExtSelectClipRgn(dc_, rgn, mode);
        DeleteObject(rgn);
        return true;
    }
    case 76: {
        if (!r.has(8, 96)) return false;
        const int x = r.i(24), y = r.i(28), w = r.i(32), h = r.i(36);
        const DWORD rop = (r.u(40) & 0xFF) << 16;
        const uint32_t bmiSize = r.u(88);
        if (bmiSize == 0) {
            PatBlt(dc_, x, y, w, h, rop);
            return true;
        }
        Dib dib;
        if (!takeDib(r, r.u(84), bmiSize, r.u(92), r.u(96), coded, dib)) return false;
        StretchDIBits(dc_, x, y, w, h, 0, 0, w, h, dib.bits.data(), dib.bmi(), DIB_RGB_COLORS, rop);
        return true;
    }
    case 81: {
        if (!r.has(8, 76)) return false;
        Dib dib;
        if (!takeDib(r, r.u(48), r.u(52), r.u(56), r.u(60), coded, dib)) return false;
        const DWORD rop = (r.u(72) & 0xFF) << 16;
        StretchDIBits(dc_, r.i(24), r.i(28), r.i(76), r.i(80), r.i(32), r.i(36), r.i(40), r.i(44), dib.bits.data(),
                      dib.bmi(), DIB_RGB_COLORS, rop);
        return true;
    }
    case 82: {
        if (!r.has(8, 4 + 92)) return false;
        LOGFONTW lf{};
        lf.lfHeight = r.i(12);
        lf.lfWidth = r.i(16);
        lf.lfEscapement = r.i(20);
        lf.lfOrientation = r.i(24);
        lf.lfWeight = r.i(28);
        lf.lfItalic = r.p[32];
        lf.lfUnderline = r.p[33];
        lf.lfStrikeOut = r.p[34];
        lf.lfCharSet = r.p[35];
        lf.lfOutPrecision = r.p[36];
        lf.lfClipPrecision = r.p[37];
        lf.lfQuality = r.p[38];
        lf.lfPitchAndFamily = r.p[39];
        for (int k = 0; k < 31; ++k) lf.lfFaceName[k] = WCHAR(r.p[40 + 2 * k] | (r.p[41 + 2 * k] << 8));
        lf.lfFaceName[31] = 0;
        keep(r.u(8), CreateFontIndirectW(&lf));
        return true;
    }
    case 84: {
        if (!r.has(8, 68)) return false;
        const uint32_t n = r.u(44), offString = r.u(48), options = r.u(52), offDx = r.u(72);
        if (n > 0x10000 || !r.has(offString, 2 * n) || (offDx && !r.has(offDx, 4 * n))) return false;
        std::u16string text(n, u'\0');
        for (uint32_t k = 0; k < n; ++k) text[k] = char16_t(r.p[offString + 2 * k] | (r.p[offString + 2 * k + 1] << 8));
        std::vector<INT> dx;
        if (offDx) {
            dx.resize(n);
            for (uint32_t k = 0; k < n; ++k) dx[k] = r.i(offDx + 4 * k);
        }
        RECT rc{r.i(56), r.i(60), r.i(64), r.i(68)};
        ExtTextOutW(dc_, r.i(36), r.i(40), options, (options & (ETO_OPAQUE | ETO_CLIPPED)) ? &rc : nullptr,
                    text.c_str(), n, dx.empty() ? nullptr : dx.data());
        return true;
    }
    case 94: {
        if (!r.has(8, 24)) return false;
        bool ok = false;
        auto packed = packedDib(r, r.u(16), r.u(20), r.u(24), r.u(28), ok);
        if (!ok) return false;
        keep(r.u(8), CreateDIBPatternBrushPt(packed.data(), r.u(12)));
        return true;
    }
    case 95: {
        if (!r.has(8, 44)) return false;
        const uint32_t entries = r.u(48);
        if (entries > (r.size - 52) / 4) return false;
        std::vector<DWORD> styles(entries);
        for (uint32_t k = 0; k < entries; ++k) styles[k] = r.u(52 + 4 * k);
        LOGBRUSH lb{r.u(36), r.u(40), r.u(44)};
        if (lb.lbStyle == BS_DIBPATTERNPT) {
            bool ok = false;
            penDibs_.push_back(packedDib(r, r.u(12), r.u(16), r.u(20), r.u(24), ok));
            if (!ok) return false;
            lb.lbHatch = reinterpret_cast<ULONG_PTR>(penDibs_.back().data());
        }
        keep(r.u(8), ExtCreatePen(r.u(28), r.u(32), &lb, entries, entries ? styles.data() : nullptr));
        return true;
    }
    case 108:
        if (!r.has(8, 36)) return false;
        PatBlt(dc_, r.i(24), r.i(28), r.i(32), r.i(36), (r.u(40) & 0xFF) << 16);
        return true;
    default:
        // Records the driver never writes are skipped.
        return true;
    }
}

}  // namespace

QemfPlayResult playQemfPage(HDC dc, const uint8_t* data, size_t size) {
    QemfPlayResult result;
    Player player(dc);
    size_t at = 0;
    while (at + 8 <= size) {
        const uint32_t type = u32(data + at);
        const uint32_t recSize = u32(data + at + 4);
        if (recSize < 8 || recSize > size - at) {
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
