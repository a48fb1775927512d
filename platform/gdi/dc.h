// Inside the graphics system: its object table, DC records, the device
// calls that drawing turns into (kept in the page journal of a banding
// surface), and how a device call reaches a driver hook.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <tuple>
#include <variant>
#include <vector>

#include "platform/engine/draw.h"
#include "platform/engine/draw/engobjects.h"
#include "platform/engine/hooks.h"
#include "platform/gdi/docevent.h"
#include "platform/gdi/gdi.h"

namespace gdi {

std::recursive_mutex& lock();

// A device-independent bitmap kept top row first.
struct Dib {
    LONG cx = 0;
    LONG cy = 0;
    int bpp = 24;
    LONG stride = 0;
    std::vector<BYTE> bits;
    // Set: the rows are the caller's own, top row first, referred to rather
    // than copied into bits (the caller keeps them while the Dib is used).
    const BYTE* callerBits = nullptr;
    // Set: the rows are the application's, read when a call is issued: on a
    // banding surface only those each band maps to (see issue).
    std::function<bool(LONG first, LONG count, BYTE* out)> rowSource;
    std::vector<ULONG> palette;  // 0x00BBGGRR, indexed formats
    bool bottomUp = false;       // a DIB section written bottom row first
    engdraw::ColourFormat format() const;
    BYTE* rows() { return callerBits ? const_cast<BYTE*>(callerBits) : bits.data(); }
    // A copy with the top row first.
    std::shared_ptr<Dib> snapshot() const;
};
// A DIB from a BITMAPINFO and its bits (bottom-up DIBs turned over); null
// for a format the graphics system does not take. With referToBits the rows
// of a top-down DIB are referred to, not copied.
std::shared_ptr<Dib> dibFrom(const BITMAPINFO* pbmi, const void* bits, bool referToBits = false);
// The same DIB's size, format and colours without its bits.
std::shared_ptr<Dib> dibHeaderFrom(const BITMAPINFO* pbmi);
ULONG engineFormat(int bpp);

struct PenObj {
    DWORD style = PS_SOLID;  // with PS_GEOMETRIC and the cap and join bits
    double width = 0;
    bool geometric = false;
    UINT brushStyle = BS_SOLID;
    COLORREF colour = 0;
    ULONG hatch = 0;
    std::shared_ptr<Dib> dib;  // a pattern pen's bitmap
    std::vector<DWORD> userStyle;
};
struct BrushObj {
    UINT style = BS_SOLID;
    COLORREF colour = 0;
    ULONG hatch = 0;
    std::shared_ptr<Dib> dib;
};
struct FontObj {
    LOGFONTW lf{};
};
struct RegionObj {
    std::vector<RECTL> rects;  // disjoint
};
struct BitmapObj {
    std::shared_ptr<Dib> dib;
};
using Object = std::variant<PenObj, BrushObj, FontObj, RegionObj, BitmapObj>;
Object* object(HGDIOBJ h);
template <typename T>
T* objectAs(HGDIOBJ h) {
    Object* o = object(h);
    return o ? std::get_if<T>(o) : nullptr;
}

// Region algebra on lists of disjoint rectangles.
std::vector<RECTL> combineRects(const std::vector<RECTL>& a, const std::vector<RECTL>& b, int mode);

// What a call paints with.
struct BrushDesc {
    UINT style = BS_NULL;
    COLORREF colour = 0;
    ULONG hatch = 0;
    COLORREF background = 0xFFFFFF;
    std::shared_ptr<Dib> dib;
    auto key() const { return std::make_tuple(style, colour, hatch, background, dib.get()); }
};

// One drawing call as the driver receives it, in page coordinates.
struct Call {
    enum class Kind { Blt, Stretch, Stroke, Fill, StrokeFill, Text } kind = Kind::Blt;
    bool clipped = false;
    std::vector<RECTL> clip;
    RECTL bounds{};  // the pixels the call may touch (page coordinates)
    std::shared_ptr<engdraw::EngPath> path;
    RECTL dest{};
    RECTL src{};
    std::shared_ptr<Dib> source;
    ULONG rop4 = 0xCCCC;
    MIX mix = 0x0D0D;
    FLONG fillMode = FP_ALTERNATEMODE;
    ULONG stretchMode = COLORONCOLOR;
    COLORADJUSTMENT colourAdjustment{24, 0, 0, 10000, 10000, 10000, 0, 10000, 0, 0, 0, 0};
    BrushDesc brush;   // the pen's brush, the fill brush, the pattern or the text brush
    BrushDesc brush2;  // the fill brush of a stroke and fill, the opaque brush of text
    POINTL brushOrg{0, 0};
    LINEATTRS la{};
    std::vector<FLOAT_LONG> style;
    std::shared_ptr<engdraw::EngFont> font;
    std::u16string text;
    std::vector<GLYPHPOS> glyphs;
    bool opaque = false;
    RECTL opaqueRect{};
    RECTL bkGround{};
    std::vector<RECTL> extra;
};

struct Dc {
    HDC handle = 0;
    bool memory = false;
    // Printer DCs.
    HMODULE driver = 0;
    HMODULE ui = 0;
    PFN_DrvDocumentEvent docEvent = nullptr;
    std::map<ULONG, PFN> hooks;
    HANDLE printer = 0;
    bool linkedPrinter = false;
    std::u16string deviceName;
    std::u16string portName;
    std::u16string driverPath;
    HDEV hdev = 0;
    DHPDEV pdev = nullptr;
    HSURF hsurf = 0;
    SURFOBJ* pso = nullptr;
    GDIINFO gdiInfo{};
    DEVINFO devInfo{};
    std::vector<BYTE> devmode;
    FLONG flHooks = 0;
    bool banding = false;
    bool inDoc = false;
    bool inPage = false;
    DWORD jobId = 0;
    std::u16string datatype;
    std::vector<Call> journal;
    bool dibBitsKept = false;  // the application keeps its DIB bits until EndPage
    // The rows of an application's row source read for the call being
    // issued (kept for the next band), and whether a read failed this page.
    // Not cleared when it grows: the row source writes every byte asked for.
    std::unique_ptr<BYTE[]> sourceRows;
    size_t sourceRowsSize = 0;
    bool sourceRowsFailed = false;
    // Memory DCs.
    HBITMAP bitmap = 0;
    // Drawing state.
    HPEN pen = 0;
    HBRUSH brush = 0;
    HFONT font = 0;
    COLORREF textColour = 0;
    COLORREF bkColour = 0xFFFFFF;
    int bkMode = OPAQUE;
    int rop2 = R2_COPYPEN;
    int fillMode = ALTERNATE;
    int stretchMode = BLACKONWHITE;
    UINT align = TA_LEFT | TA_TOP;
    POINT cur{0, 0};
    POINT brushOrg{0, 0};
    float miterLimit = 10;
    COLORADJUSTMENT colourAdjustment{24, 0, 0, 10000, 10000, 10000, 0, 10000, 0, 0, 0, 0};
    bool hasClip = false;
    std::vector<RECTL> clip;
    bool inPath = false;
    bool pathReady = false;
    engdraw::EngPath path;
    // Objects realised for the current device state.
    std::map<std::tuple<UINT, COLORREF, ULONG, COLORREF, Dib*>, std::unique_ptr<engdraw::EngBrush>> brushes;
    std::vector<std::unique_ptr<engdraw::EngXlate>> xlates;
    std::vector<HSURF> patternBitmaps;
    std::vector<SURFOBJ*> patternSurfaces;
    std::vector<std::shared_ptr<Dib>> patternDibs;
    std::map<HFONT, std::shared_ptr<engdraw::EngFont>> fonts;
};
Dc* dc(HDC h);

// An engine bitmap surface over a DIB's memory, released with the record.
struct BitmapSurface {
    HSURF h = 0;
    SURFOBJ* so = nullptr;
    BitmapSurface() = default;
    BitmapSurface(const BitmapSurface&) = delete;
    BitmapSurface& operator=(const BitmapSurface&) = delete;
    ~BitmapSurface() {
        if (so) EngUnlockSurface(so);
        if (h) EngDeleteSurface(h);
    }
};
bool makeSurface(Dib& dib, BitmapSurface& out, bool topDown);

// Drops the objects realised for a device state (before it goes away).
void dropRealised(Dc& d);
int deviceBits(const Dc& d);
engdraw::ColourFormat deviceFormat(const Dc& d);
std::shared_ptr<engdraw::EngFont> realiseFont(Dc& d, HFONT f);

// A drawing call made on a DC: on a banding surface it goes into the page
// journal, otherwise straight to the driver.
BOOL submit(Dc& d, Call&& c);
// One call to the driver, moved by -origin and clipped to the surface.
BOOL issue(Dc& d, const Call& c, POINTL origin);

template <typename Fn>
Fn hook(const Dc& d, ULONG index) {
    auto it = d.hooks.find(index);
    return it == d.hooks.end() ? nullptr : reinterpret_cast<Fn>(it->second);
}

}  // namespace gdi
