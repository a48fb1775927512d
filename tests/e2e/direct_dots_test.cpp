// A picture printed by an application on the direct road, read back dot by
// dot: the command stream is decoded and rendered into ink planes, and held
// against the same picture fed line by line, in the order the band dump
// owes it, straight through the imaging pipeline. Where the halftoner is
// deterministic the two must agree dot for dot (every dot once, every
// raster line in its place); where it is not (the enhanced halftoner's
// random walk) their blurred densities must agree. Further down: every
// allocation and every printer write of small documents failed in turn,
// documents abandoned or cancelled half way, blank pages, and a document
// turned between its pages.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "driverui/paper.h"
#include "formats/devmode.h"
#include "formats/light_ink.h"
#include "platform/base/lasterror.h"
#include "platform/engine/pool.h"
#include "platform/engine/printer.h"
#include "platform/engine/surface.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/spoolerlink.h"
#include "tests/support/devmode_builder.h"
#include "tests/e2e/reference_pipeline.h"
#include "tests/support/testroot.h"
#include "tools/cmdstream/cmdstream_decoder.h"
#include "tools/cmdstream/sheet_picture.h"

namespace {

enum class Check { Dots, Density };

struct DotCase {
    const char* name;
    bool landscape;
    SHORT dpi;
    BYTE printMode;
    BYTE halftone;     // 2 one-bit bands, 3 matrix, 4 error diffusion (enhanced in mode 5; forced in modes 4 and 5)
    char cartridges[2];
    int config;        // the configuration the driver settles on
    DWORD media;       // 5 is the mirrored media
    SHORT paper;       // 0: a small page of w x h pixels; else its paper-table geometry
    LONG w, h;         // portrait terms; a banner keeps the table's width and takes h as its page height
    bool envelopeFlag; // a small page marked as an envelope
    DWORD bandMemory;  // 0: the smallest budget (many bands)
    int pages;
    Check check;
    const char16_t* docName = u"Direct road";
    CHAR brightness = 0, contrast = 0;
};

void PrintTo(const DotCase& c, std::ostream* os) { *os << c.name; }

bool banner(const DotCase& c) { return c.paper == kPaperBanner1 || c.paper == kPaperBanner2; }

// ---- The picture -------------------------------------------------------------------------

struct Rgb {
    uint8_t r, g, b;
};
constexpr Rgb kWhite{255, 255, 255}, kBlack{0, 0, 0};

// A picture that shows every way a page can be turned: a black L in the
// upper left, a grey ramp, a row of colour patches, a one-pixel diagonal
// across every band seam, the row number in binary near the right edge (so
// every raster line differs from its neighbours), a band of blank rows, and
// ink on the first column and the last row.
Rgb colourPixel(LONG x, LONG y, LONG W, LONG H) {
    if (y >= H * 70 / 100 && y < H * 78 / 100) return kWhite;
    if (y == H - 1) return x >= W / 3 && x < W / 2 ? Rgb{40, 40, 40} : kWhite;
    if (x == 0) return y >= H / 3 && y < H / 2 ? kBlack : kWhite;
    if (H > 1 && x == y * (W - 1) / (H - 1)) return kBlack;
    LONG code = W - 40;
    if (x >= code && x < code + 24) return ((y >> ((x - code) / 2)) & 1) ? kBlack : kWhite;
    if (y >= H / 16 && y < H / 8 && x >= W / 16 && x < W / 4) return kBlack;
    if (y >= H / 16 && y < H / 2 && x >= W / 16 && x < W / 16 + W / 40 + 1) return kBlack;
    if (y >= H / 5 && y < 2 * H / 5 && x >= W / 5 && x < 3 * W / 4) {
        auto v = static_cast<uint8_t>(255 - 255 * (x - W / 5) / (3 * W / 4 - W / 5));
        return {v, v, v};
    }
    if (y >= H / 2 && y < 2 * H / 3 && x >= W / 8 && x < 7 * W / 8) {
        static const Rgb kPatches[8] = {{255, 0, 0},   {0, 160, 0},   {0, 0, 255},   {0, 200, 255},
                                        {200, 0, 120}, {250, 220, 0}, {128, 128, 128}, {120, 60, 20}};
        return kPatches[std::min<LONG>(7, (x - W / 8) * 8 / std::max<LONG>(1, 6 * W / 8))];
    }
    return kWhite;
}

Rgb pixel(LONG x, LONG y, LONG W, LONG H, bool mono) {
    Rgb c = colourPixel(x, y, W, H);
    if (!mono) return c;
    return (3 * c.r + 4 * c.g + c.b) / 8 < 128 ? kBlack : kWhite;
}

// The whole picture of a page, row by row.
std::vector<Rgb> picture(LONG W, LONG H, bool mono) {
    std::vector<Rgb> v(size_t(W) * size_t(H));
    for (LONG y = 0; y < H; ++y)
        for (LONG x = 0; x < W; ++x) v[size_t(y) * size_t(W) + size_t(x)] = pixel(x, y, W, H, mono);
    return v;
}

// ---- Printing it -------------------------------------------------------------------------

struct Printed {
    bool ok = false;
    LONG W = 0, H = 0;       // the page as the application sees it
    LONG geometry[PG_COUNT] = {};
    std::vector<BYTE> out;
    size_t writes = 0;  // printer writes of the document
    DWORD error = 0;    // the last error of the first call that failed
};

void pageGeometry(const DotCase& c, DevmodeBuilder& b) {
    LONG dpi = c.dpi;
    LONG* g = b.dm().dmPageGeometry;
    if (c.landscape) b.dm().dm.dmOrientation = DMORIENT_LANDSCAPE;
    b.dm().dm.dmMediaType = c.media;
    if (c.paper) {
        b.dm().dm.dmPaperSize = c.paper;
        GetPaperFormat(g, GetPaperIndex(c.paper), &b.dm(), c.landscape ? 2 : 1, dpi);
        if (c.h) {
            // Only a stretch of the sheet is printed, the table's width
            // across. A banner runs on: each application page is one
            // stretch of it.
            int along = c.landscape ? 0 : 1;  // width or height
            g[PG_PRINTABLE_WIDTH + along] = c.h;
            if (banner(c)) g[PG_PHYSICAL_WIDTH + along] = c.h;
        }
        return;
    }
    g[PG_PRINTABLE_WIDTH] = c.landscape ? c.h : c.w;
    g[PG_PRINTABLE_HEIGHT] = c.landscape ? c.w : c.h;
    g[PG_PHYSICAL_WIDTH] = g[PG_PRINTABLE_WIDTH] + dpi / 2;
    g[PG_PHYSICAL_HEIGHT] = g[PG_PRINTABLE_HEIGHT] + dpi / 2;
    g[PG_LEFT_OFFSET] = dpi / 4;
    g[PG_TOP_OFFSET] = dpi / 6;
    g[PG_LANDSCAPE_BOTTOM] = dpi / 3;
    g[PG_EXTRA_LEFT] = 0;
    g[PG_ENVELOPE] = c.envelopeFlag ? 1 : 0;
}

// What a test may do along the way: see the printer handle before the
// document starts, and act after each page is drawn (answering false makes
// the application abandon the document with AbortDoc there).
struct Along {
    std::function<void(HANDLE)> beforeDoc;
    std::function<bool(HANDLE printer, int page, bool ended)> afterPage;
    std::function<bool(int page)> draws;  // false: the page is left blank
    std::function<Rgb(LONG x, LONG y, LONG W, LONG H)> paint;  // another picture than the standard one
};

Printed printPicture(const DotCase& c, const Along& along = {}) {
    Printed r;
    gdi::setPrinterDrivers(u"K3820", gdi::PrinterDrivers{u"KT38DRIV.DLL", u"", u"USB001"});
    DevmodeBuilder b;
    b.quality(c.dpi, c.printMode).halftone(c.halftone);
    pageGeometry(c, b);
    std::copy(b.dm().dmPageGeometry, b.dm().dmPageGeometry + PG_COUNT, r.geometry);
    b.dm().dmBandMemory = c.bandMemory;
    b.dm().dmBrightness = c.brightness;
    b.dm().dmContrast = c.contrast;
    b.spool(SPOOLTYPE_RAW);
    HDC hdc = CreateDCW(nullptr, u"K3820", nullptr, b.pdm());
    if (hdc == 0) return r;
    r.W = GetDeviceCaps(hdc, HORZRES), r.H = GetDeviceCaps(hdc, VERTRES);
    ExtEscape(hdc, 0x7FFFFFF6, 2, c.cartridges, 0, nullptr);

    bool mono = c.halftone == 2;
    LONG stride = (3 * r.W + 3) / 4 * 4;
    std::vector<BYTE> bits(static_cast<size_t>(stride) * r.H);
    std::vector<Rgb> pic = picture(r.W, r.H, mono);
    for (LONG y = 0; y < r.H; ++y)
        for (LONG x = 0; x < r.W; ++x) {
            Rgb p = along.paint ? along.paint(x, y, r.W, r.H) : pic[size_t(y) * size_t(r.W) + size_t(x)];
            BYTE* d = bits.data() + y * stride + 3 * x;
            d[0] = p.b, d[1] = p.g, d[2] = p.r;
        }
    BITMAPINFO bmi{};
    bmi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bmi.bmiHeader.biWidth = r.W;
    bmi.bmiHeader.biHeight = -r.H;  // top-down
    bmi.bmiHeader.biPlanes = 1;
    bmi.bmiHeader.biBitCount = 24;

    HANDLE printer = gdi::dcPrinter(hdc);
    if (along.beforeDoc) along.beforeDoc(printer);
    DOCINFOW di{sizeof(DOCINFOW), c.docName, nullptr, nullptr, 0};
    auto step = [&](bool done) {
        if (!done && r.error == 0) r.error = GetLastError();
        return done;
    };
    bool ok = step(StartDocW(hdc, &di) > 0);
    bool abandoned = false;
    for (int page = 0; ok && !abandoned && page < c.pages; ++page) {
        ok = step(StartPage(hdc) > 0);
        if (!along.draws || along.draws(page))
            ok = ok && step(SetDIBitsToDevice(hdc, 0, 0, static_cast<DWORD>(r.W), static_cast<DWORD>(r.H), 0, 0, 0,
                                              static_cast<UINT>(r.H), bits.data(), &bmi, DIB_RGB_COLORS) > 0);
        if (ok && along.afterPage && !along.afterPage(printer, page, false)) abandoned = true;
        ok = ok && !abandoned && step(EndPage(hdc) > 0);
        if (ok && along.afterPage && !along.afterPage(printer, page, true)) abandoned = true;
    }
    if (abandoned || !ok) {
        AbortDoc(hdc);
        ok = false;
    } else {
        ok = step(EndDoc(hdc) > 0);
    }
    r.ok = ok;
    DeleteDC(hdc);
    r.out = engine::printerOutput(printer);
    r.writes = engine::printerWriteSizes(printer).size();
    engine::deleteMemoryPrinter(printer);
    return r;
}

// ---- The lines the band dump owes the pipeline --------------------------------------------

// Raster line i of a page, as pixels j: portrait pages go top to bottom,
// mirrored across on the mirrored media; landscape pages go column by
// column from the right edge, or from the left on the mirrored media,
// envelopes and banners, whose columns also run bottom to top. One-bit
// lines are turned over whole bytes.
struct LineMap {
    LONG lines = 0, length = 0;
    bool landscape = false, rtl = false, mirrored = false;
    LONG span = 0;  // the extent a turned line is turned within
    void at(LONG i, LONG j, LONG& x, LONG& y) const {
        LONG t = mirrored ? span - 1 - j : j;
        if (!landscape) {
            x = t, y = i;
        } else {
            x = rtl ? lines - 1 - i : i;
            y = t;
        }
    }
};

bool isEnvelope(const Printed& p) { return p.geometry[PG_ENVELOPE] != 0; }

LineMap lineMap(const DotCase& c, const Printed& p) {
    LineMap m;
    LONG W = p.W, H = p.H;
    m.landscape = c.landscape;
    bool mono = c.halftone == 2;
    bool envelope = isEnvelope(p);
    bool special = c.media == 5 || envelope || banner(c);
    if (!c.landscape) {
        m.lines = H;
        m.mirrored = c.media == 5;
        m.span = mono ? (W + 7) / 8 * 8 : W;
        m.length = m.mirrored ? m.span : W;
    } else {
        m.lines = W;
        m.rtl = !special;
        m.mirrored = envelope || banner(c);
        m.span = mono ? (H + 7) / 8 * 8 : H;
        m.length = m.mirrored ? m.span : H;
    }
    return m;
}

// ---- What the printer should show ------------------------------------------------------------

int modeOf(int printMode) { return printMode == 1 ? 1 : (printMode == 4 ? 4 : (printMode == 5 ? 5 : 2)); }
int hFactorOf(int mode) {
    static const int k[6] = {0, 1, 2, 4, 4, 8};
    return k[mode];
}

struct Expected {
    int config = 0;  // the formatter's working configuration
    bool twoBit = false;  // two bits per pixel: a dot may be printed by both levels' passes
    int width = 0, height = 0;
    std::vector<std::vector<uint8_t>> planes;  // [plane][line * width + x], 0 or 1
    std::vector<double> level;                 // density cases: per plane, the halftoned ink (0..1) at each dot
};

// The formatter's own ink conversions on a line of working planes, over
// the pixels [from, to): an envelope prints black as composite colour, and
// draft lines with colour fold their black into the colour inks.
void convertLine(int cfg, bool envelope, int pmc, std::vector<std::vector<uint8_t>>& line, int from, int to) {
    if (cfg != 4) return;
    bool colour = false;
    for (int p = 0; p < 3; ++p)
        colour |= std::any_of(line[p].begin() + from, line[p].begin() + to, [](uint8_t v) { return v != 0; });
    if (!envelope && !(pmc == 0 && colour)) return;
    for (int p = 0; p < 3; ++p)
        for (int x = from; x < to; ++x) line[p][size_t(x)] |= line[3][size_t(x)];
    std::fill(line[3].begin() + from, line[3].begin() + to, 0);
}

// The sheet's plane that prints a plane of the imaging's raster lines.
int bankOf(int cfg, int imagingPlane) {
    return cmdstream::inkPlane(cfg, cmdstream::rasterPlaneInk(cfg, imagingPlane));
}

// Strips of pipeline planes (planeBytes apart) into the formatter's
// working planes, line doubling of draft mode included.
// With two bits per pixel each colour ink has two planes (its two levels),
// and the sheet shows a dot wherever either level is set.
void addStrips(const std::vector<reference::Strip>& strips, uint32_t planeBytes, int callerPlanes, int cfg,
               bool envelope, int pmc, int mode, bool twoBit, Expected& e) {
    std::vector<std::vector<uint8_t>> line(6, std::vector<uint8_t>(size_t(e.width), 0));
    // The working planes a line can ink: the configuration's, or the four
    // of an envelope's composite black.
    const int used = (envelope && callerPlanes == 1) ? 4 : (twoBit ? cfg : callerPlanes);
    for (const auto& s : strips) {
        int firstByte = std::max(0, s.firstByte);
        int endByte = std::min<int>(s.endByte, int(planeBytes));
        int from = std::min(8 * firstByte, e.width), to = std::min(8 * endByte, e.width);
        if (from >= to) continue;
        for (int p = 0; p < used; ++p) std::fill(line[size_t(p)].begin() + from, line[size_t(p)].begin() + to, 0);
        for (int p = 0; p < callerPlanes; ++p) {
            int into = (envelope && callerPlanes == 1) ? 3 : bankOf(cfg, twoBit ? (p < 6 ? p / 2 : p - 3) : p);
            const uint8_t* src = s.planes.data() + size_t(p) * planeBytes;
            for (int x = from; x < to; ++x) line[size_t(into)][size_t(x)] |= (src[x / 8] >> (7 - x % 8)) & 1;
        }
        convertLine(cfg, envelope, pmc, line, from, to);
        int copies = mode == 1 ? 2 : 1;
        for (int k = 0; k < copies; ++k) {
            int r = mode == 1 ? 2 * s.line + k : s.line;
            if (r < 0 || r >= e.height) continue;
            for (int p = 0; p < used; ++p) {
                uint8_t* out = e.planes[size_t(p)].data() + size_t(r) * size_t(e.width);
                for (int x = from; x < to; ++x) out[x] |= line[size_t(p)][size_t(x)];
            }
        }
    }
}

// The sheet's frame: the working configuration and the size of its planes.
Expected sheetFrame(const DotCase& c, const Printed& p) {
    Expected e;
    LineMap m = lineMap(c, p);
    int mode = modeOf(c.printMode);
    int k = c.printMode == 4 ? 2 : (c.printMode == 5 ? 4 : 1);
    e.config = (isEnvelope(p) && c.config == 1) ? 4 : c.config;
    e.twoBit = (c.printMode == 2 || c.printMode == 3) && c.config != 1 && c.halftone != 2;
    e.width = int(m.length) * k + 16;
    int linesPerRow = (mode == 1 || mode >= 4) ? 2 : 1;
    e.height = int(m.lines) * c.pages * linesPerRow + 16;
    if (!banner(c)) e.height = int(m.lines) * linesPerRow + 16;
    return e;
}

Expected expectedSheet(const DotCase& c, const Printed& p) {
    Expected e = sheetFrame(c, p);
    LineMap m = lineMap(c, p);
    bool mono = c.halftone == 2;
    int mode = modeOf(c.printMode);
    int pmc = c.printMode == 1 ? 0 : (c.printMode == 4 ? 4 : (c.printMode == 5 ? 5 : 2));
    bool envelope = isEnvelope(p);
    e.planes.assign(6, std::vector<uint8_t>(size_t(e.width) * size_t(e.height), 0));

    std::vector<Rgb> pic = picture(p.W, p.H, mono);
    auto rowOf = [&](LONG i) {
        std::vector<uint8_t> rgb(size_t(3 * m.length), 255);
        for (LONG j = 0; j < m.length; ++j) {
            LONG x, y;
            m.at(i, j, x, y);
            if (x < 0 || y < 0 || x >= p.W || y >= p.H) continue;
            Rgb v = pic[size_t(y) * size_t(p.W) + size_t(x)];
            rgb[size_t(3 * j)] = v.r, rgb[size_t(3 * j + 1)] = v.g, rgb[size_t(3 * j + 2)] = v.b;
        }
        return rgb;
    };
    int sheetPages = banner(c) ? c.pages : 1;
    if (mono) {
        // One-bit bands go to the formatter as they are, one plane, or the
        // three colour planes in the photo configuration.
        uint32_t bytes = uint32_t(c.dpi);
        std::vector<reference::Strip> strips;
        for (int page = 0; page < sheetPages; ++page)
            for (LONG i = 0; i < m.lines; ++i) {
                std::vector<uint8_t> rgb = rowOf(i);
                reference::Strip s;
                s.line = int32_t(page * m.lines + i);
                s.planes.assign(6 * bytes, 0);
                int first = -1, last = -1;
                for (LONG j = 0; j < m.length; ++j)
                    if (rgb[size_t(3 * j)] == 0) {
                        for (int q = 0; q < (c.config == 6 ? 3 : 1); ++q)
                            s.planes[q * bytes + size_t(j / 8)] |= uint8_t(0x80 >> (j % 8));
                        if (first < 0) first = int(j / 8);
                        last = int(j / 8);
                    }
                if (first < 0) continue;
                s.firstByte = first, s.endByte = last + 1;
                strips.push_back(std::move(s));
            }
        addStrips(strips, bytes, c.config == 6 ? 6 : 1, e.config, envelope, pmc, mode, false, e);
        return e;
    }
    reference::Setup s;
    s.config = c.config;
    s.colorMatching = c.config == 1 ? 3 : 1;
    s.printMode = c.printMode;
    s.halftoneMode = c.halftone;
    s.resolution = c.dpi;
    s.printModeCode = pmc;
    s.mediaType = c.media;
    s.landscape = c.landscape;
    s.printableWidth = p.geometry[PG_PRINTABLE_WIDTH];
    s.printableHeight = p.geometry[PG_PRINTABLE_HEIGHT];
    s.docName = c.docName;
    s.bitsPerPixel = e.twoBit ? 2 : 1;
    s.brightness = c.brightness;
    s.contrast = c.contrast;
    reference::Pipeline ref(s);
    ref.startPage();
    for (int page = 0; page < sheetPages; ++page)
        for (LONG i = 0; i < m.lines; ++i) ref.dumpLine(rowOf(i), LONG(page * m.lines + i));
    ref.finishPage();
    int callerPlanes = c.config == 1 ? 1 : (c.config == 6 ? 6 : (c.config == 3 ? 3 : 4));
    if (e.twoBit) callerPlanes += 3;
    addStrips(ref.strips(), ref.planeBytes(), callerPlanes, e.config, envelope, pmc, mode, e.twoBit, e);
    return e;
}

// The decoder's view of the job's geometry: the store's margins and each
// plane's nozzles and row offset.
cmdstream::RenderParams renderParams(const DotCase& c, const Printed& p, const Expected& e, int alignB, int slack) {
    cmdstream::RenderParams rp;
    int mode = modeOf(c.printMode);
    int hF = hFactorOf(mode), vF = mode >= 4 ? 2 : 1;
    int k = c.printMode == 4 ? 2 : (c.printMode == 5 ? 4 : 1);
    const LONG* g = p.geometry;
    LONG left = (c.landscape ? g[PG_TOP_OFFSET] : g[PG_LEFT_OFFSET]) + g[PG_EXTRA_LEFT];
    LONG top = c.landscape ? g[PG_LEFT_OFFSET] : g[PG_TOP_OFFSET];
    if (c.dpi == 300) top *= 2;
    if (banner(c) && top == 0) top = 40;
    int cfg = e.config;
    rp.config = cfg;
    rp.resolutionMode = mode;
    rp.leftMargin = int(left * k) + 12 * hF;
    rp.topMargin = std::max<int>(0, int(top) + 9 - (cfg != 1 ? 20 : 0)) * vF;
    rp.width = e.width;
    rp.height = e.height + 2 * slack;
    cmdstream::setPlaneGeometry(rp, alignB);
    return rp;
}

long dotsOf(const std::vector<uint8_t>& v) {
    long n = 0;
    for (uint8_t d : v) n += d ? 1 : 0;
    return n;
}

// Dot for dot: the one vertical offset at which the sheet shows exactly
// the expected dots, each printed once.
::testing::AssertionResult sameDots(const cmdstream::Planes& got, const Expected& e, int slack) {
    long rendered = 0, twice = 0;
    for (const auto& plane : got.count)
        for (uint8_t n : plane) rendered += n ? 1 : 0, twice += n > 1 ? 1 : 0;
    struct Dot {
        int plane, line, x;
    };
    std::vector<Dot> dots;
    for (int q = 0; q < 6; ++q)
        for (int l = 0; l < e.height; ++l) {
            const uint8_t* row = e.planes[size_t(q)].data() + size_t(l) * size_t(e.width);
            for (int x = 0; x < e.width; ++x)
                if (row[x]) dots.push_back({q, l, x});
        }
    long expected = long(dots.size());
    if (expected == 0) return ::testing::AssertionFailure() << "nothing expected";
    std::string why;
    for (int off = -slack; off <= slack; ++off) {
        long matched = 0, missing = 0;
        int firstMissLine = -1;
        for (const Dot& d : dots) {
            if (got.count[size_t(d.plane)][size_t(d.line - off + slack) * size_t(e.width) + size_t(d.x)]) {
                ++matched;
            } else {
                ++missing;
                if (firstMissLine < 0) firstMissLine = d.line;
            }
        }
        if (missing == 0 && matched == rendered && got.outside == 0) {
            if (twice && !e.twoBit) return ::testing::AssertionFailure() << twice << " dots printed more than once";
            return ::testing::AssertionSuccess();
        }
        if (missing * 4 < expected)
            why += " offset " + std::to_string(off) + ": missing " + std::to_string(missing) + " (first on line " +
                   std::to_string(firstMissLine) + "), extra " + std::to_string(rendered - matched) + ";";
    }
    return ::testing::AssertionFailure() << expected << " dots expected, " << rendered << " printed, "
                                         << got.outside << " outside;" << why;
}

// Blurred: ink coverage of cells of the sheet against the page halftoned
// directly, per plane, the vertical offset left to the blur.
::testing::AssertionResult sameDensity(const cmdstream::Planes& got, const Expected& e, int slack, int cell) {
    double worst = 0;
    int worstPlane = 0, worstX = 0, worstY = 0;
    double a = 0, b = 0;
    for (int q = 0; q < 6; ++q) {
        long exp = dotsOf(e.planes[size_t(q)]), have = 0;
        for (int l = 0; l < e.height; ++l)
            for (int x = 0; x < e.width; ++x) have += got.count[size_t(q)][size_t(l + slack) * e.width + x] ? 1 : 0;
        if (std::labs(exp - have) > exp / 20 + 64)
            return ::testing::AssertionFailure() << "plane " << q << ": " << have << " dots against " << exp;
        for (int cy = 0; cy + cell <= e.height; cy += cell)
            for (int cx = 0; cx + cell <= e.width; cx += cell) {
                long n1 = 0, n2 = 0;
                for (int l = cy; l < cy + cell; ++l)
                    for (int x = cx; x < cx + cell; ++x) {
                        n1 += e.planes[size_t(q)][size_t(l) * e.width + x];
                        n2 += got.count[size_t(q)][size_t(l + slack) * e.width + x] ? 1 : 0;
                    }
                double d = std::fabs(double(n1 - n2)) / (cell * cell);
                if (d > worst) worst = d, worstPlane = q, worstX = cx, worstY = cy, a = n1, b = n2;
            }
    }
    // The two random walks differ by about 1.5 % of a cell; a cell of the
    // page misplaced differs by a tenth or more.
    if (worst > 0.06)
        return ::testing::AssertionFailure() << "plane " << worstPlane << " cell at " << worstX << ", " << worstY
                                             << ": " << b << " dots against " << a;
    return ::testing::AssertionSuccess();
}

// How many bands the page is cut into for its budget (what the case means
// to exercise, checked so that a change of page size keeps its point).
LONG bandsOf(const DotCase& c, const Printed& p) {
    ULONG budget = std::max<ULONG>(c.bandMemory > 327680 ? c.bandMemory - 327680 : 0, 1000000);
    bool mono = c.halftone == 2;
    auto rowBytes = [&](LONG w) { return mono ? (w + 31) / 32 * 4 : 12 * ((w + 3) / 4); };
    LONG pw = p.geometry[PG_PRINTABLE_WIDTH], ph = p.geometry[PG_PRINTABLE_HEIGHT];
    if (!c.landscape) {
        LONG fit = LONG(budget / ULONG(rowBytes(pw)));
        return (ph + fit - 1) / fit;
    }
    LONG per = LONG(budget / ULONG(ph));
    LONG fit = mono ? per * 8 - 32 : (per - 12) / 3;
    return (pw + fit - 1) / fit;
}

class DirectDots : public ::testing::TestWithParam<DotCase> {};

TEST_P(DirectDots, TheSheetShowsThePageHalftonedDirectly) {
    const DotCase& c = GetParam();
    TestRoot root;
    size_t blocksBefore = engine::liveBlocks();
    Printed p = printPicture(c);
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(engine::liveBlocks(), blocksBefore) << engine::liveReport();
    EXPECT_EQ(engine::liveSurfaces(), 0u);
    bool many = std::string(c.name).find("ManyBands") != std::string::npos;
    EXPECT_EQ(bandsOf(c, p) > 1, many) << bandsOf(c, p) << " bands";

    cmdstream::Stream s = cmdstream::decode(p.out);
    ASSERT_TRUE(s.ok) << s.error;
    EXPECT_EQ(s.endOfJob, 1);
    // A banner document is one long sheet; any other page is a sheet each.
    size_t sheets = banner(c) ? 1u : size_t(c.pages);
    ASSERT_EQ(s.sheets.size(), sheets);
    for (const auto& sheet : s.sheets) {
        EXPECT_TRUE(sheet.ejected);
        // Plain and the first special media load with 500, the other
        // media and envelopes with 900.
        EXPECT_EQ(sheet.paperValue, (c.media <= 2 && !isEnvelope(p)) ? 500 : 900);
    }
    if (banner(c)) {
        EXPECT_EQ(s.bannerModes, (std::vector<int>{1, 0}));
    } else {
        EXPECT_TRUE(s.bannerModes.empty());
    }

    Expected e = expectedSheet(c, p);
    constexpr int kSlack = 8;
    cmdstream::RenderParams rp = renderParams(c, p, e, int(s.alignB), kSlack);
    for (size_t sheet = 0; sheet < sheets; ++sheet) {
        cmdstream::Planes got = cmdstream::render(s, int(sheet), rp, kSlack);
        if (c.check == Check::Dots) {
            EXPECT_TRUE(sameDots(got, e, kSlack)) << "sheet " << sheet;
        } else {
            EXPECT_TRUE(sameDensity(got, e, kSlack, 32)) << "sheet " << sheet;
        }
    }
}

// Pages are small (a few square inches, sizes in pixels) so that the whole
// table stays fast; the budget 0 cuts them into several bands, 32 MB leaves
// one. Widths that are no multiple of 8 show how one-bit lines are turned.
constexpr DWORD kOneBand = 32u << 20;
constexpr DotCase kDotCases[] = {
    // name, landscape, dpi, mode, halftone, cartridges, config, media, paper, w, h, envelope, budget, pages, check
    {"PortraitDraftMatrixManyBands", false, 300, 1, 3, {'P', '0'}, 4, 1, 0, 600, 750, false, 0, 1, Check::Dots},
    {"PortraitDraftMatrixMirrored", false, 300, 1, 3, {'P', '0'}, 4, 5, 0, 525, 450, false, 0, 1, Check::Dots},
    // Only media 5 is mirrored: the other media print the right way round,
    // with their own colour functions and passes.
    {"PortraitDraftMatrixMedia2", false, 300, 1, 3, {'P', '0'}, 4, 2, 0, 301, 300, false, 0, 1, Check::Dots},
    {"LandscapeDraftMatrixMedia6", true, 300, 1, 3, {'P', '0'}, 4, 6, 0, 301, 300, false, 0, 1, Check::Dots},
    // On media 3 colour swaths printed left to right in alternating passes
    // are placed 6/2400 inch further on, for the carriage's way back: the
    // dots land a few columns off, so the sheet is held by density.
    {"PortraitMode4Media3", false, 600, 4, 4, {'P', '0'}, 4, 3, 0, 301, 300, false, 0, 1, Check::Density},
    // 676 columns in bands of 226: the last band overlaps the one before.
    {"LandscapeDraftMatrixManyBands", true, 300, 1, 3, {'P', '0'}, 4, 1, 0, 1200, 676, false, 0, 1, Check::Dots},
    {"LandscapeDraftMatrixMirroredManyBands", true, 300, 1, 3, {'P', 0}, 3, 5, 0, 1200, 675, false, 0, 1,
     Check::Dots},
    {"PortraitOneBitBlack", false, 600, 2, 2, {'P', '0'}, 1, 1, 0, 451, 300, false, 0, 1, Check::Dots},
    // One-bit bands are many only on big pages: 1,701 columns of 4,800
    // pixels in two bands of 851, the second overlapping the first.
    {"LandscapeOneBitBlackManyBands", true, 600, 2, 2, {'P', '0'}, 1, 1, 0, 4800, 1701, false, 0, 1, Check::Dots},
    {"PortraitOneBitMirrored", false, 600, 2, 2, {0, '0'}, 1, 5, 0, 450, 300, false, kOneBand, 1, Check::Dots},
    {"LandscapeOneBitPhoto", true, 600, 2, 2, {'p', 'P'}, 6, 1, 0, 450, 900, false, 0, 1, Check::Dots},
    {"LandscapeOneBitMirrored", true, 600, 2, 2, {0, '0'}, 1, 5, 0, 450, 600, false, kOneBand, 1, Check::Dots},
    {"PortraitMode4ErrorDiffusion", false, 600, 4, 4, {'P', '0'}, 4, 1, 0, 600, 600, false, kOneBand, 1, Check::Dots},
    {"LandscapeMode4ErrorDiffusionManyBands", true, 600, 4, 4, {'P', 0}, 3, 1, 0, 1200, 451, false, 0, 1,
     Check::Dots},
    // Two bits per pixel in print mode 2: error diffusion and the matrix.
    {"PortraitMode2ErrorDiffusionTwoBit", false, 600, 2, 4, {'P', '0'}, 4, 1, 0, 301, 300, false, 0, 1, Check::Dots},
    {"LandscapeMode2MatrixTwoBitPhoto", true, 600, 2, 3, {'p', 'P'}, 6, 1, 0, 301, 300, false, 0, 1, Check::Dots},
    // Print mode 3 is print mode 2 to the formatter, with error diffusion forced.
    {"PortraitMode3TwoBitPhoto", false, 600, 3, 4, {'p', 'P'}, 6, 1, 0, 301, 300, false, 0, 1, Check::Dots},
    // Turned lines widened: mirrored across, and an envelope column turned
    // bottom to top, before each pixel is doubled.
    {"PortraitMode4Mirrored", false, 600, 4, 4, {'P', '0'}, 4, 5, 0, 301, 300, false, kOneBand, 1, Check::Dots},
    {"EnvelopeLandscapeMode4", true, 600, 4, 4, {'P', '0'}, 4, 1, 0, 301, 300, true, kOneBand, 1, Check::Dots},
    {"PortraitMode5EnhancedManyBands", false, 600, 5, 4, {'P', '0'}, 4, 1, 0, 300, 1200, false, 0, 1,
     Check::Density},
    {"LandscapeMode5Enhanced", true, 600, 5, 4, {'p', 'P'}, 6, 1, 0, 300, 300, false, kOneBand, 1, Check::Density},
    // A small envelope of the paper table in landscape, black cartridge
    // only: printed from the left edge, bottom to top, in composite black.
    {"EnvelopeLandscapeBlackOnly", true, 300, 1, 3, {0, '0'}, 1, 1, 264, 0, 0, false, kOneBand, 1, Check::Dots},
    {"EnvelopePortraitColour", false, 300, 1, 3, {'P', '0'}, 4, 1, 0, 450, 450, true, 0, 1, Check::Dots},
    {"EnvelopeLandscapeOneBit", true, 600, 2, 2, {0, '0'}, 1, 1, 0, 450, 600, true, kOneBand, 1, Check::Dots},
    // Brightness and contrast: every pixel passes the document's tone table.
    {"PortraitDraftMatrixToneCurve", false, 300, 1, 3, {'P', '0'}, 4, 1, 0, 301, 300, false, 0, 1, Check::Dots,
     u"Direct road", 20, -30},
    {"PortraitMode4ToneCurve", false, 600, 4, 4, {'P', '0'}, 4, 1, 0, 301, 300, false, 0, 1, Check::Dots,
     u"Direct road", -25, 40},
    // A document of this name prints with the plain inversion and no
    // colour cache.
    {"DosEmulationJob", false, 300, 1, 3, {'P', '0'}, 4, 1, 0, 300, 300, false, 0, 1, Check::Dots,
     u"DOS Emulation Print Job"},
    // The whole width of a Letter sheet at 600 dpi: widened lines of 9,598
    // pixels fill the line buffers to their last byte, and a mirrored one-bit
    // line lands in the last dot of the formatter's line.
    {"LetterWidthMode4", false, 600, 4, 4, {'P', '0'}, 4, 1, 1, 0, 60, false, kOneBand, 1, Check::Dots},
    {"LetterWidthOneBitMirrored", false, 600, 2, 2, {'p', 'P'}, 6, 5, 1, 0, 100, false, kOneBand, 1, Check::Dots},
    // Banner paper: two pages make one sheet, the second right below the first.
    {"BannerTwoPagesManyBands", false, 300, 1, 3, {'P', '0'}, 4, 1, kPaperBanner1, 0, 150, false, 0, 2,
     Check::Dots},
    {"BannerLandscapeTwoPages", true, 300, 1, 3, {'P', '0'}, 4, 1, kPaperBanner2, 0, 150, false, kOneBand, 2,
     Check::Dots},
};

INSTANTIATE_TEST_SUITE_P(Pages, DirectDots, ::testing::ValuesIn(kDotCases),
                         [](const ::testing::TestParamInfo<DotCase>& i) { return std::string(i.param.name); });

}  // namespace

namespace {

// Every engine allocation of a small document fails in turn, as a null
// answer and as a raised fault, on the roads the other failure sweeps do
// not take: landscape error diffusion with its widened lines, an envelope
// whose black the formatter turns into composite colour, a two-page banner
// that stays one formatter page, and the photo configuration on one-bit
// bands. The document prints or fails, but nothing crashes and no block or
// surface is left.
class DirectDotsFailures : public ::testing::TestWithParam<DotCase> {};

TEST_P(DirectDotsFailures, EachAllocationFailsInTurnWithoutLeaks) {
    const DotCase& c = GetParam();
    TestRoot root;
    size_t blocksBefore = engine::liveBlocks();
    unsigned long start = engine::allocationCount();
    Printed normal = printPicture(c);
    unsigned long count = engine::allocationCount() - start;
    ASSERT_TRUE(normal.ok);
    ASSERT_TRUE(cmdstream::decode(normal.out).ok);
    ASSERT_GT(count, 0u);
    for (engine::AllocFailure how : {engine::AllocFailure::Null, engine::AllocFailure::Fault}) {
        for (unsigned long n = 1; n <= count; ++n) {
            engine::failAllocation(static_cast<unsigned>(n), how);
            Printed p = printPicture(c);
            engine::failAllocation(0);
            ASSERT_EQ(engine::liveBlocks(), blocksBefore)
                << "allocation " << n << " of " << count << ": " << engine::liveReport();
            ASSERT_EQ(engine::liveSurfaces(), 0u) << "allocation " << n << " of " << count;
            // Whatever reached the printer before the failure still reads
            // as a command stream.
            EXPECT_TRUE(cmdstream::decode(p.out).ok) << "allocation " << n << " of " << count;
        }
    }
}

const DotCase kFailureCases[] = {
    {"LandscapeMode4ErrorDiffusion", true, 600, 4, 4, {'P', '0'}, 4, 1, 0, 150, 150, false, 0, 1, Check::Dots},
    {"EnvelopeBlackOnly", false, 300, 1, 3, {0, '0'}, 1, 1, 0, 150, 150, true, 0, 1, Check::Dots},
    {"BannerTwoPages", false, 300, 1, 3, {'P', '0'}, 4, 1, kPaperBanner1, 0, 40, false, 0, 2, Check::Dots},
    {"LandscapeOneBitPhoto", true, 600, 2, 2, {'p', 'P'}, 6, 1, 0, 150, 150, false, 0, 1, Check::Dots},
    {"DosEmulationJobMode5", false, 600, 5, 4, {'P', '0'}, 4, 1, 0, 150, 150, false, 0, 1, Check::Density,
     u"DOS Emulation Print Job"},
};

INSTANTIATE_TEST_SUITE_P(Pages, DirectDotsFailures, ::testing::ValuesIn(kFailureCases),
                         [](const ::testing::TestParamInfo<DotCase>& i) { return std::string(i.param.name); });

}  // namespace

namespace {

// Every write of a two-page document to the printer fails in turn (once,
// or from there on as a broken link): the application hears of it, from
// the call that was under way or from a later one, and nothing is left
// behind.
struct WriteCase {
    const char* name;
    engine::WriteFault fault;
    bool fromThereOn;
};

void PrintTo(const WriteCase& w, std::ostream* os) { *os << w.name; }

class DirectWriteFailures : public ::testing::TestWithParam<WriteCase> {};

TEST_P(DirectWriteFailures, EachWriteFailsInTurnAndTheDocumentSaysSo) {
    const WriteCase& w = GetParam();
    TestRoot root;
    // Two pages, and (written on once) a two-page banner whose one
    // formatter page ends with the document.
    std::vector<DotCase> documents{
        DotCase{"Pages", false, 300, 1, 3, {'P', '0'}, 4, 1, 0, 240, 150, false, 0, 2, Check::Dots}};
    if (w.fault == engine::WriteFault::Fail && !w.fromThereOn)
        documents.push_back(
            DotCase{"Banner", false, 300, 1, 3, {'P', '0'}, 4, 1, kPaperBanner1, 0, 40, false, 0, 2, Check::Dots});
    for (const DotCase& page : documents) {
        size_t blocksBefore = engine::liveBlocks();
        Printed normal = printPicture(page);
        ASSERT_TRUE(normal.ok) << page.name;
        size_t writes = normal.writes;
        ASSERT_GT(writes, 4u) << page.name;
        for (size_t n = 1; n <= writes; ++n) {
            Along faulty;
            faulty.beforeDoc = [&](HANDLE printer) {
                if (w.fromThereOn)
                    engine::injectWriteFaultFrom(printer, unsigned(n), w.fault, 3);
                else
                    engine::injectWriteFault(printer, unsigned(n), w.fault, 3);
            };
            Printed p = printPicture(page, faulty);
            ASSERT_EQ(engine::liveBlocks(), blocksBefore)
                << page.name << ", write " << n << " of " << writes << ": " << engine::liveReport();
            ASSERT_EQ(engine::liveSurfaces(), 0u) << page.name << ", write " << n;
            EXPECT_FALSE(p.ok) << page.name << ": write " << n << " of " << writes
                               << " failed and the document printed as if it had not";
            EXPECT_EQ(p.error, DWORD(ERROR_PRINT_CANCELLED)) << page.name << ", write " << n << " of " << writes;
        }
    }
}

const WriteCase kWriteCases[] = {
    {"FailsOnce", engine::WriteFault::Fail, false},
    {"RaisesOnce", engine::WriteFault::Raise, false},
    {"BrokenLink", engine::WriteFault::Zero, true},
};

INSTANTIATE_TEST_SUITE_P(Writes, DirectWriteFailures, ::testing::ValuesIn(kWriteCases),
                         [](const ::testing::TestParamInfo<WriteCase>& i) { return std::string(i.param.name); });

}  // namespace

namespace {

// A document given up half way, by the application (AbortDoc) or by the
// spooler cancelling the job: the job ends with an eject instead of the
// end-of-job command, the stream stays readable, and nothing is left
// behind once the DC is gone.
struct AbortCase {
    const char* name;
    int page;        // the page (0-based) at which it happens
    bool ended;      // after that page's EndPage (else before it)
    bool cancelled;  // the spooler cancels the job; else the application abandons it
    size_t sheets;   // sheets that come out
};

void PrintTo(const AbortCase& a, std::ostream* os) { *os << a.name; }

class DirectAborts : public ::testing::TestWithParam<AbortCase> {};

TEST_P(DirectAborts, TheJobEndsWithAnEjectAndNothingIsLeft) {
    const AbortCase& a = GetParam();
    TestRoot root;
    for (const DotCase& page :
         {DotCase{"Portrait", false, 300, 1, 3, {'P', '0'}, 4, 1, 0, 240, 300, false, 0, 3, Check::Dots},
          DotCase{"BannerLandscape", true, 300, 1, 3, {'P', '0'}, 4, 1, kPaperBanner1, 0, 150, false, 0, 3,
                  Check::Dots}}) {
        size_t blocksBefore = engine::liveBlocks();
        Along along;
        along.afterPage = [&](HANDLE printer, int n, bool ended) {
            if (n != a.page || ended != a.ended) return true;
            if (!a.cancelled) return false;
            engine::setPrinterAborted(printer, true);
            return true;
        };
        Printed p = printPicture(page, along);
        EXPECT_FALSE(p.ok) << page.name;
        EXPECT_EQ(engine::liveBlocks(), blocksBefore) << page.name << ": " << engine::liveReport();
        EXPECT_EQ(engine::liveSurfaces(), 0u) << page.name;
        cmdstream::Stream s = cmdstream::decode(p.out);
        ASSERT_TRUE(s.ok) << page.name << ": " << s.error;
        EXPECT_EQ(s.controlStrings, 1) << page.name;
        EXPECT_EQ(s.endOfJob, 0) << page.name;
        ASSERT_FALSE(s.commands.empty());
        const cmdstream::Command& last = s.commands.back();
        EXPECT_TRUE(last.code == 0x07 && last.sub == 0x65) << page.name << ": the job ends with command " << int(last.code);
        // A banner is one sheet however far it got.
        EXPECT_EQ(s.sheets.size(), banner(page) ? std::min<size_t>(a.sheets, 1) : a.sheets) << page.name;
    }
}

const AbortCase kAbortCases[] = {
    {"AbandonedAfterTheFirstPage", 0, true, false, 1},
    {"AbandonedWhileTheSecondPageIsDrawn", 1, false, false, 1},
    {"CancelledAfterTheFirstPage", 0, true, true, 1},
    // The cancel is seen at the next band change; a page of one band is
    // sent whole before the document fails.
    {"CancelledWhileTheFirstPageIsDrawn", 0, false, true, 1},
};

INSTANTIATE_TEST_SUITE_P(Documents, DirectAborts, ::testing::ValuesIn(kAbortCases),
                         [](const ::testing::TestParamInfo<AbortCase>& i) { return std::string(i.param.name); });

}  // namespace

namespace {

// A blank page between printed ones still comes out as a sheet of its own,
// loaded and ejected without a swath, and the printed pages around it are
// alike.
TEST(DirectBlankPages, ABlankPageIsASheetWithoutInk) {
    TestRoot root;
    for (bool landscape : {false, true}) {
        DotCase c{"Pages", landscape, 300, 1, 3, {'P', '0'}, 4, 1, 0, 240, 150, false, 0, 3, Check::Dots};
        Along along;
        along.draws = [](int page) { return page != 1; };
        Printed p = printPicture(c, along);
        ASSERT_TRUE(p.ok);
        cmdstream::Stream s = cmdstream::decode(p.out);
        ASSERT_TRUE(s.ok) << s.error;
        ASSERT_EQ(s.sheets.size(), 3u) << "landscape " << landscape;
        EXPECT_TRUE(s.sheets[1].ejected);
        EXPECT_EQ(s.sheets[1].paperValue, 500);
        EXPECT_TRUE(s.sheets[1].swaths.empty());
        ASSERT_EQ(s.sheets[0].swaths.size(), s.sheets[2].swaths.size());
        for (size_t k = 0; k < s.sheets[0].swaths.size(); ++k) {
            EXPECT_EQ(s.sheets[0].swaths[k].y, s.sheets[2].swaths[k].y) << "swath " << k;
            EXPECT_TRUE(s.sheets[0].swaths[k].data == s.sheets[2].swaths[k].data) << "swath " << k;
        }
    }
}

}  // namespace

namespace {

// A document that turns from portrait to landscape between its pages
// (ResetDC): the new device state takes over the open job, and each sheet
// shows its own page, dot for dot.
TEST(DirectReset, EachPageOfATurnedDocumentPrintsItsOwnWay) {
    TestRoot root;
    const DotCase pages[2] = {
        {"Portrait", false, 300, 1, 3, {'P', '0'}, 4, 1, 0, 301, 240, false, 0, 2, Check::Dots},
        {"Landscape", true, 300, 1, 3, {'P', '0'}, 4, 1, 0, 301, 240, false, 0, 2, Check::Dots}};
    size_t blocksBefore = engine::liveBlocks();
    gdi::setPrinterDrivers(u"K3820", gdi::PrinterDrivers{u"KT38DRIV.DLL", u"", u"USB001"});
    DevmodeBuilder b[2];
    Printed seen[2];
    for (int k = 0; k < 2; ++k) {
        b[k].quality(pages[k].dpi, pages[k].printMode).halftone(pages[k].halftone);
        pageGeometry(pages[k], b[k]);
        b[k].dm().dmBandMemory = 0;
        b[k].spool(SPOOLTYPE_RAW);
        std::copy(b[k].dm().dmPageGeometry, b[k].dm().dmPageGeometry + PG_COUNT, seen[k].geometry);
    }
    HDC hdc = CreateDCW(nullptr, u"K3820", nullptr, b[0].pdm());
    ASSERT_NE(hdc, 0u);
    ExtEscape(hdc, 0x7FFFFFF6, 2, pages[0].cartridges, 0, nullptr);
    DOCINFOW di{sizeof(DOCINFOW), u"Direct road", nullptr, nullptr, 0};
    ASSERT_GT(StartDocW(hdc, &di), 0);
    for (int k = 0; k < 2; ++k) {
        if (k == 1) {
            ASSERT_EQ(ResetDCW(hdc, b[1].pdm()), hdc);
        }
        Printed& p = seen[k];
        p.W = GetDeviceCaps(hdc, HORZRES), p.H = GetDeviceCaps(hdc, VERTRES);
        std::vector<Rgb> pic = picture(p.W, p.H, false);
        LONG stride = (3 * p.W + 3) / 4 * 4;
        std::vector<BYTE> bits(size_t(stride) * size_t(p.H));
        for (LONG y = 0; y < p.H; ++y)
            for (LONG x = 0; x < p.W; ++x) {
                const Rgb& v = pic[size_t(y) * size_t(p.W) + size_t(x)];
                BYTE* d = bits.data() + y * stride + 3 * x;
                d[0] = v.b, d[1] = v.g, d[2] = v.r;
            }
        BITMAPINFO bmi{};
        bmi.bmiHeader = {sizeof(BITMAPINFOHEADER), p.W, -p.H, 1, 24, 0, 0, 0, 0, 0, 0};
        ASSERT_GT(StartPage(hdc), 0);
        ASSERT_GT(SetDIBitsToDevice(hdc, 0, 0, DWORD(p.W), DWORD(p.H), 0, 0, 0, UINT(p.H), bits.data(), &bmi,
                                    DIB_RGB_COLORS),
                  0);
        ASSERT_GT(EndPage(hdc), 0);
    }
    ASSERT_GT(EndDoc(hdc), 0);
    HANDLE printer = gdi::dcPrinter(hdc);
    DeleteDC(hdc);
    std::vector<BYTE> out = engine::printerOutput(printer);
    engine::deleteMemoryPrinter(printer);
    EXPECT_EQ(engine::liveBlocks(), blocksBefore) << engine::liveReport();
    EXPECT_EQ(engine::liveSurfaces(), 0u);
    EXPECT_EQ(seen[0].W, seen[1].H);  // the page turned

    cmdstream::Stream s = cmdstream::decode(out);
    ASSERT_TRUE(s.ok) << s.error;
    EXPECT_EQ(s.controlStrings, 1);
    EXPECT_EQ(s.endOfJob, 1);
    ASSERT_EQ(s.sheets.size(), 2u);
    constexpr int kSlack = 8;
    for (int k = 0; k < 2; ++k) {
        DotCase one = pages[k];
        one.pages = 1;
        Expected e = expectedSheet(one, seen[k]);
        cmdstream::RenderParams rp = renderParams(one, seen[k], e, int(s.alignB), kSlack);
        cmdstream::Planes got = cmdstream::render(s, k, rp, kSlack);
        EXPECT_TRUE(sameDots(got, e, kSlack)) << pages[k].name;
    }
}

}  // namespace

namespace {

using cmdstream::Ink;

// The cartridge sets and the print modes the ink tests print in.
struct InkSet {
    const char* name;
    char cartridges[2];
    int config;
};
constexpr InkSet kInkSets[] = {
    {"colour and black", {'P', '0'}, 4}, {"colour", {'P', 0}, 3}, {"photo", {'p', 'P'}, 6}, {"black", {0, '0'}, 1}};
struct InkMode {
    SHORT dpi;
    BYTE printMode, halftone;
    LONG w, h;
};
constexpr InkMode kInkModes[] = {{300, 1, 3, 96, 240},
                                 {600, 2, 3, 96, 360},
                                 {600, 3, 4, 96, 360},
                                 {600, 4, 4, 96, 360},
                                 {600, 5, 4, 96, 360}};

// Drops of each ink per square inch, by cmdstream::Ink.
struct InkDrops {
    double perSquareInch[7] = {};
    double operator[](Ink i) const { return perSquareInch[int(i)]; }
};

// Prints a page of horizontal bands of flat colours and reads the drops of
// each ink back from the stream, in the middle half of each band (across
// the inked columns); dots printed twice (two bits per pixel) count twice.
// Every band must ink: the bands are cut from the inked lines.
std::vector<InkDrops> bandDrops(const InkSet& set, const InkMode& mode, const std::vector<Rgb>& bands) {
    DotCase c{"bands", false, mode.dpi, mode.printMode, mode.halftone, {set.cartridges[0], set.cartridges[1]},
              set.config, 1, 0, mode.w, mode.h, false, kOneBand, 1, Check::Density};
    TestRoot root;
    Along along;
    along.paint = [&](LONG, LONG y, LONG, LONG H) {
        return bands[std::min<size_t>(bands.size() - 1, size_t(y) * bands.size() / size_t(H))];
    };
    Printed p = printPicture(c, along);
    EXPECT_TRUE(p.ok);
    cmdstream::Stream s = cmdstream::decode(p.out);
    EXPECT_TRUE(s.ok) << s.error;
    if (!p.ok || !s.ok || s.sheets.size() != 1) return {};
    Expected e = sheetFrame(c, p);
    constexpr int kSlack = 8;
    cmdstream::Planes got = cmdstream::render(s, 0, renderParams(c, p, e, int(s.alignB), kSlack), kSlack);
    EXPECT_EQ(got.outside, 0);
    int first = got.height, last = -1, left = got.width, right = -1;
    for (const auto& plane : got.count)
        for (int y = 0; y < got.height; ++y)
            for (int x = 0; x < got.width; ++x)
                if (plane[size_t(y) * size_t(got.width) + size_t(x)]) {
                    first = std::min(first, y), last = std::max(last, y);
                    left = std::min(left, x), right = std::max(right, x);
                }
    if (last <= first) return std::vector<InkDrops>(bands.size());
    const int rm = modeOf(c.printMode);
    const double dotsPerSquareInch = 300.0 * hFactorOf(rm) * (rm >= 4 ? 1200 : 600);
    const double columns = right - left + 1;
    const int band = (last - first + 1) / int(bands.size());
    std::vector<InkDrops> out(bands.size());
    for (size_t i = 0; i < bands.size(); ++i) {
        const int from = first + int(i) * band + band / 4, to = first + int(i) * band + 3 * band / 4;
        for (int q = 0; q < int(got.count.size()); ++q) {
            long dots = 0;
            for (int y = from; y < to; ++y)
                for (int x = left; x <= right; ++x) dots += got.count[size_t(q)][size_t(y) * size_t(got.width) + size_t(x)];
            out[i].perSquareInch[int(cmdstream::planeInk(e.config, q))] +=
                double(dots) / (double(to - from) * columns) * dotsPerSquareInch;
        }
    }
    return out;
}

// Dark primaries and secondaries, one horizontal band each.
const std::vector<Rgb> kDarkPatches = {{128, 0, 0}, {0, 128, 0}, {0, 0, 128}, {0, 128, 128}, {128, 0, 128}, {128, 128, 0}};

}  // namespace

// Dark saturated colours keep their hue in every print mode with the
// colour cartridge, alone and with the black one: on the decoded sheet, in
// each patch, the strongest of the colour inks the colour is made of (cyan
// for no red, magenta for no green, yellow for no blue) covers clearly more
// of the patch than any ink it is not made of, black included. Print mode 1
// with both cartridges folds black into the colour planes, so there too
// black must stay below a colour's main ink. (The photo set is held to the
// balance of the colour and black set, below.)
TEST(DarkColours, KeepTheirHueInEveryPrintModeAndCartridgeSet) {
    for (const InkSet& set : kInkSets) {
        if (set.config != 3 && set.config != 4) continue;
        for (const InkMode& mode : kInkModes) {
            SCOPED_TRACE(testing::Message() << set.name << ", print mode " << int(mode.printMode));
            const std::vector<InkDrops> drops = bandDrops(set, mode, kDarkPatches);
            ASSERT_EQ(drops.size(), kDarkPatches.size());
            for (size_t i = 0; i < kDarkPatches.size(); ++i) {
                const InkDrops& d = drops[i];
                const double cover[3] = {d[Ink::Cyan], d[Ink::Magenta], d[Ink::Yellow]};
                const Rgb& colour = kDarkPatches[i];
                const uint8_t channel[3] = {colour.r, colour.g, colour.b};
                double made = 0, notMade = d[Ink::Black];
                for (int ink = 0; ink < 3; ++ink) {
                    if (channel[ink] == 0) made = std::max(made, cover[ink]);
                    else notMade = std::max(notMade, cover[ink]);
                }
                EXPECT_GT(made, 1.25 * notMade + 5000) << "patch " << int(colour.r) << "," << int(colour.g) << ","
                                                      << int(colour.b) << " drops a square inch: cyan " << cover[0]
                                                      << " magenta " << cover[1] << " yellow " << cover[2]
                                                      << " black " << d[Ink::Black];
            }
        }
    }
}

namespace {

// The share of a patch's area that its cyan, magenta and yellow cover: each
// ink's drops a square inch times the area of its pen's drop, a light drop
// counting at the light-ink strength of its dark ink's. With foldedBlack the
// black is counted the way the colour and black set prints it in print
// mode 1 on the lines that hold colour, ORed into each colour plane: as the
// halftone matrices share one tile, a colour plane then covers the larger
// of its own and black's area.
std::array<double, 3> colourCover(const InkDrops& d, int printMode, bool foldedBlack) {
    const int rm = modeOf(printMode);
    auto cover = [&](Ink i) { return d[i] * cmdstream::dropArea(rm, i); };
    std::array<double, 3> c = {cover(Ink::Cyan) + inks::kLightInkStrength * cover(Ink::LightCyan),
                               cover(Ink::Magenta) + inks::kLightInkStrength * cover(Ink::LightMagenta),
                               cover(Ink::Yellow)};
    if (foldedBlack)
        for (double& v : c) v = std::max(v, cover(Ink::Black));
    return c;
}

// How far apart the three inks' ratios of the photo set's cover to the
// colour and black set's lie (largest over smallest). An ink that the
// colour and black set hardly lays (below 4% of the area) takes no ratio;
// the photo set must then lay little of it too (else the answer is
// infinite).
double balanceSpread(const std::array<double, 3>& photo, const std::array<double, 3>& colourAndBlack) {
    double lo = 1e9, hi = 0;
    for (int i = 0; i < 3; ++i) {
        if (colourAndBlack[i] < 0.04) {
            if (photo[i] > 0.06) return HUGE_VAL;
            continue;
        }
        const double r = photo[i] / colourAndBlack[i];
        lo = std::min(lo, r), hi = std::max(hi, r);
    }
    return hi == 0 ? 1.0 : (lo > 0 ? hi / lo : HUGE_VAL);
}

// The patch chart, in prints of six bands: greys from light to black,
// primaries, secondaries, pastels and darks.
const std::vector<std::vector<Rgb>> kPatchChart = {
    {{240, 240, 240}, {224, 224, 224}, {192, 192, 192}, {160, 160, 160}, {128, 128, 128}, {96, 96, 96}},
    {{64, 64, 64}, {48, 48, 48}, {32, 32, 32}, {16, 16, 16}, {0, 0, 0}, {255, 0, 0}},
    {{0, 255, 0}, {0, 0, 255}, {0, 255, 255}, {255, 0, 255}, {255, 255, 0}, {255, 192, 192}},
    {{192, 255, 192}, {192, 192, 255}, {255, 255, 160}, {160, 255, 255}, {255, 160, 255}, {128, 0, 0}},
    {{0, 128, 0}, {0, 0, 128}, {0, 96, 96}, {96, 0, 96}, {96, 96, 0}, {64, 32, 16}}};
constexpr size_t kChartGreyPrints = 2;  // the first two prints hold the grey ramp (and red)

}  // namespace

// With the photo cartridge every colour keeps the balance of cyan, magenta
// and yellow that it prints with the black cartridge, whatever black each
// set adds: the patch chart printed in both sets in every print mode and
// decoded, the photo set's cyan, magenta and yellow over the colour and
// black set's agree within a factor of 1.5 of each other in every patch,
// and over the whole grey ramp.
TEST(PhotoColours, KeepTheBalanceOfTheColourAndBlackSetInEveryPrintMode) {
    const InkSet& photo = kInkSets[2];
    const InkSet& colourAndBlack = kInkSets[0];
    ASSERT_EQ(photo.config, 6);
    ASSERT_EQ(colourAndBlack.config, 4);
    for (const InkMode& mode : kInkModes) {
        const int m = mode.printMode;
        SCOPED_TRACE(testing::Message() << "print mode " << m);
        std::array<double, 3> rampPhoto{}, rampColourAndBlack{};
        for (size_t print = 0; print < kPatchChart.size(); ++print) {
            const std::vector<Rgb>& patches = kPatchChart[print];
            const std::vector<InkDrops> p = bandDrops(photo, mode, patches);
            const std::vector<InkDrops> k = bandDrops(colourAndBlack, mode, patches);
            ASSERT_EQ(p.size(), patches.size());
            ASSERT_EQ(k.size(), patches.size());
            for (size_t i = 0; i < patches.size(); ++i) {
                const Rgb& c = patches[i];
                // The colour and black set folds black into colour on the
                // lines that hold colour.
                const std::array<double, 3> b = colourCover(k[i], m, false);
                const std::array<double, 3> a = colourCover(p[i], m, m == 1 && b[0] + b[1] + b[2] > 0);
                EXPECT_LE(balanceSpread(a, b), 1.5)
                    << "patch " << int(c.r) << "," << int(c.g) << "," << int(c.b) << ": photo cyan " << a[0]
                    << " magenta " << a[1] << " yellow " << a[2] << ", colour and black " << b[0] << " " << b[1]
                    << " " << b[2];
                if (print < kChartGreyPrints && c.r == c.g && c.g == c.b)
                    for (int ink = 0; ink < 3; ++ink) rampPhoto[ink] += a[ink], rampColourAndBlack[ink] += b[ink];
            }
        }
        EXPECT_LE(balanceSpread(rampPhoto, rampColourAndBlack), 1.5)
            << "grey ramp: photo cyan " << rampPhoto[0] << " magenta " << rampPhoto[1] << " yellow " << rampPhoto[2]
            << ", colour and black " << rampColourAndBlack[0] << " " << rampColourAndBlack[1] << " "
            << rampColourAndBlack[2];
    }
}

namespace {

// The mean colour (red, green, blue) of the middle half of each cell of a
// grid of rows x columns over the inked part of a sheet picture.
std::vector<std::array<double, 3>> cellColours(const cmdstream::SheetPicture& pic, int rows, int columns) {
    int top = pic.height, bottom = -1, left = pic.width, right = -1;
    for (int y = 0; y < pic.height; ++y)
        for (int x = 0; x < pic.width; ++x) {
            const uint8_t* q = &pic.rgb[(size_t(y) * size_t(pic.width) + size_t(x)) * 3];
            if (q[0] < 250 || q[1] < 250 || q[2] < 250)
                top = std::min(top, y), bottom = std::max(bottom, y), left = std::min(left, x),
                right = std::max(right, x);
        }
    std::vector<std::array<double, 3>> out(size_t(rows) * size_t(columns), {255, 255, 255});
    if (bottom - top < 2 * rows || right - left < 2 * columns) return out;
    const int h = (bottom - top + 1) / rows, w = (right - left + 1) / columns;
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c) {
            double sum[3] = {};
            long n = 0;
            for (int y = top + r * h + h / 4; y < top + r * h + 3 * h / 4; ++y)
                for (int x = left + c * w + w / 4; x < left + c * w + 3 * w / 4; ++x, ++n)
                    for (int ch = 0; ch < 3; ++ch)
                        sum[ch] += pic.rgb[(size_t(y) * size_t(pic.width) + size_t(x)) * 3 + size_t(ch)];
            for (int ch = 0; ch < 3; ++ch) out[size_t(r * columns + c)][size_t(ch)] = sum[ch] / double(n);
        }
    return out;
}

// Prints a grid of flat patches (rows of the given number of columns, each
// patch size x size pixels) and answers each patch's colour in the
// sheet picture drawn at dotsPerInch.
std::vector<std::array<double, 3>> patchColours(const InkSet& set, const InkMode& mode, BYTE halftone,
                                                const std::vector<Rgb>& patches, int columns, int size,
                                                int dotsPerInch) {
    const int rows = int((patches.size() + size_t(columns) - 1) / size_t(columns));
    const DotCase c{"patches", false, mode.dpi, mode.printMode, halftone, {set.cartridges[0], set.cartridges[1]},
                    set.config, 1, 0, columns * size, rows * size, false, kOneBand, 1, Check::Density};
    TestRoot root;
    Along along;
    along.paint = [&](LONG x, LONG y, LONG, LONG) {
        const size_t i = size_t(y / size) * size_t(columns) + size_t(x / size);
        return i < patches.size() ? patches[i] : kWhite;
    };
    const Printed p = printPicture(c, along);
    EXPECT_TRUE(p.ok);
    const cmdstream::Stream s = cmdstream::decode(p.out);
    EXPECT_TRUE(s.ok) << s.error;
    if (!p.ok || !s.ok || s.sheets.size() != 1) return {};
    const cmdstream::SheetPicture pic = cmdstream::sheetPicture(s, 0, {set.config, modeOf(mode.printMode)}, dotsPerInch);
    std::vector<std::array<double, 3>> colours = cellColours(pic, rows, columns);
    colours.resize(patches.size());
    return colours;
}

// CIE L*a*b* of an sRGB colour (D65).
std::array<double, 3> labOf(const std::array<double, 3>& rgb) {
    double lin[3];
    for (int i = 0; i < 3; ++i) {
        const double c = rgb[size_t(i)] / 255.0;
        lin[i] = c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    }
    const double x = (0.4124 * lin[0] + 0.3576 * lin[1] + 0.1805 * lin[2]) / 0.95047;
    const double y = 0.2126 * lin[0] + 0.7152 * lin[1] + 0.0722 * lin[2];
    const double z = (0.0193 * lin[0] + 0.1192 * lin[1] + 0.9505 * lin[2]) / 1.08883;
    auto f = [](double t) { return t > 216.0 / 24389.0 ? std::cbrt(t) : (24389.0 / 27.0 * t + 16.0) / 116.0; };
    return {116.0 * f(y) - 16.0, 500.0 * (f(x) - f(y)), 200.0 * (f(y) - f(z))};
}

double deltaE(const std::array<double, 3>& rgb1, const std::array<double, 3>& rgb2) {
    const std::array<double, 3> a = labOf(rgb1), b = labOf(rgb2);
    return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}

// The halftone choices of the driver's settings: "Auto halftone",
// "Pattern", "Diffusion".
constexpr BYTE kHalftoneChoices[] = {1, 3, 4};

}  // namespace

// Solid black is black whatever halftone is chosen, in every print mode,
// alone and beside colours: a page whose upper half is black and whose lower
// half holds red, green and blue, printed with the black cartridge alone,
// with the colour and black set and with the photo set, decoded and drawn
// as the printer lays its drops: the black's middle is black in the sheet
// picture. (Print modes 3 to 5 always diffuse: there the choice of
// "Pattern" is tried, which the driver overrides.)
TEST(SheetPictures, SolidBlackIsBlackWithEveryHalftoneInEveryPrintModeAndSet) {
    const std::vector<Rgb> patches = {kBlack, kBlack, kBlack, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
    for (const InkSet& set : kInkSets) {
        if (set.config == 3) continue;  // no black pen: black is composite colour
        for (const InkMode& mode : kInkModes)
            for (BYTE halftone : kHalftoneChoices) {
                if (mode.printMode >= 3 && halftone != 3) continue;
                SCOPED_TRACE(testing::Message() << set.name << ", print mode " << int(mode.printMode) << ", halftone "
                                                << int(halftone));
                const std::vector<std::array<double, 3>> colours = patchColours(set, mode, halftone, patches, 1, 64, 75);
                ASSERT_EQ(colours.size(), patches.size());
                const std::array<double, 3>& black = colours[1];
                EXPECT_LT((black[0] + black[1] + black[2]) / 3.0, 40.0)
                    << "the black's middle, 0 black to 255 white: " << black[0] << " " << black[1] << " " << black[2];
            }
    }
}

// Black, a pale cyan and a pale magenta (pale enough for the light inks
// alone) each print with their own ink, on
// the bank of the pen that carries it: with the photo cartridge black on
// the photo pen's black bank, the pale colours on its light cyan and light
// magenta banks; with the others black on the black pen (the colour
// cartridge alone has none: skipped) and the pale colours in cyan and
// magenta. Every other ink stays clear of the patch.
TEST(InkBanks, BlackAndThePaleColoursEachInkTheirOwnBank) {
    const std::vector<Rgb> patches = {{0, 0, 0}, {192, 255, 255}, {255, 192, 255}};
    for (const InkSet& set : kInkSets)
        for (const InkMode& mode : kInkModes) {
            SCOPED_TRACE(testing::Message() << set.name << ", print mode " << int(mode.printMode));
            const Ink expected[3] = {set.config == 3 ? Ink::None : Ink::Black,
                                     set.config == 6 ? Ink::LightCyan : (set.config == 1 ? Ink::Black : Ink::Cyan),
                                     set.config == 6 ? Ink::LightMagenta
                                                     : (set.config == 1 ? Ink::Black : Ink::Magenta)};
            const std::vector<InkDrops> drops = bandDrops(set, mode, patches);
            ASSERT_EQ(drops.size(), patches.size());
            for (size_t i = 0; i < patches.size(); ++i) {
                if (expected[i] == Ink::None) continue;
                const double own = drops[i][expected[i]];
                EXPECT_GT(own, 3000) << "patch " << i;
                for (int other = int(Ink::Cyan); other <= int(Ink::LightMagenta); ++other) {
                    if (Ink(other) == expected[i]) continue;
                    EXPECT_LT(drops[i].perSquareInch[other], 0.1 * own)
                        << "patch " << i << ": ink " << other << " against " << own;
                }
            }
        }
}

// A flat black and a flat cyan lay as much ink a square inch in the fine
// print modes as in mode 2 (drops of the stream times the area of a
// drop): modes 3 to 5 place about as many drops, not fewer. Black alone in
// mode 3 goes through error diffusion, whose black drop at 600 dots across
// takes two pixels' ink: half the drops there. The draft mode lays at most
// as much ink as mode 2 and no less than about half (one bit a pixel where
// mode 2 prints two levels of the colour inks).
TEST(InkPerArea, FlatBlackAndCyanInEveryPrintMode) {
    const std::vector<Rgb> patches = {{0, 0, 0}, {0, 255, 255}};
    for (const InkSet& set : kInkSets) {
        double ink[6][2] = {};  // [print mode][patch]: the area the drops cover, per area
        for (const InkMode& mode : kInkModes) {
            const std::vector<InkDrops> drops = bandDrops(set, mode, patches);
            ASSERT_EQ(drops.size(), patches.size()) << set.name;
            for (size_t i = 0; i < patches.size(); ++i)
                for (int q = 0; q < 7; ++q)
                    ink[mode.printMode][i] += drops[i].perSquareInch[q] * cmdstream::dropArea(modeOf(mode.printMode), Ink(q));
        }
        for (const InkMode& mode : kInkModes) {
            const int m = mode.printMode;
            SCOPED_TRACE(testing::Message() << set.name << ", print mode " << m << ": black " << ink[m][0]
                                            << ", cyan " << ink[m][1] << " against " << ink[2][0] << ", "
                                            << ink[2][1] << " in mode 2");
            for (int patch = 0; patch < 2; ++patch) {
                const double ratio = ink[m][patch] / ink[2][patch];
                if (m == 1) {
                    EXPECT_GT(ratio, 0.45) << "patch " << patch;
                    EXPECT_LT(ratio, 1.05) << "patch " << patch;
                } else {
                    EXPECT_NEAR(ratio, set.config == 1 && m == 3 ? 0.5 : 1.0, 0.12) << "patch " << patch;
                }
            }
        }
        EXPECT_GT(ink[2][0], 0.85) << set.name << ": full black covers the page";
    }
}

// A mirrored page whose every engine allocation fails in turn: when the
// band's scratch row for mirroring is the one that fails, the page still
// prints, unmirrored; every other run prints mirrored or fails, and leaves
// nothing behind.
TEST(MirroredMedia, APageWithoutItsScratchRowPrintsUnmirrored) {
    const DotCase c{"mirrored", false, 300, 1, 3, {'P', '0'}, 4, 5, 0, 120, 60, false, kOneBand, 1, Check::Dots};
    Along along;
    along.paint = [](LONG x, LONG, LONG W, LONG) { return x < W / 4 ? kBlack : kWhite; };
    TestRoot root;
    // The side of the sheet the ink lands on: -1 left, 1 right.
    auto side = [&](const Printed& p) {
        cmdstream::Stream s = cmdstream::decode(p.out);
        EXPECT_TRUE(s.ok) << s.error;
        if (!s.ok || s.sheets.size() != 1) return 0;
        Expected e = sheetFrame(c, p);
        cmdstream::Planes got = cmdstream::render(s, 0, renderParams(c, p, e, int(s.alignB), 8), 8);
        double sum = 0, dots = 0;
        for (const auto& plane : got.count)
            for (size_t i = 0; i < plane.size(); ++i)
                if (plane[i]) sum += double(i % size_t(got.width)), ++dots;
        if (dots == 0) return 0;
        return sum / dots < got.width / 2.0 ? -1 : 1;
    };
    size_t blocksBefore = engine::liveBlocks();
    unsigned long start = engine::allocationCount();
    Printed normal = printPicture(c, along);
    unsigned long count = engine::allocationCount() - start;
    ASSERT_TRUE(normal.ok);
    const int mirrored = side(normal);
    ASSERT_NE(mirrored, 0);
    int unmirroredRuns = 0;
    for (unsigned long n = 1; n <= count; ++n) {
        engine::failAllocation(static_cast<unsigned>(n));
        Printed p = printPicture(c, along);
        engine::failAllocation(0);
        ASSERT_EQ(engine::liveBlocks(), blocksBefore) << "allocation " << n << ": " << engine::liveReport();
        if (!p.ok) continue;
        int s = side(p);
        if (s == -mirrored) ++unmirroredRuns;
        else EXPECT_EQ(s, mirrored) << "allocation " << n;
    }
    EXPECT_EQ(unmirroredRuns, 1);
}


namespace {

// A colour chart of 44 patches: a grey ramp, primaries and secondaries,
// pastels, darks, and the colours of skin, sky, foliage and a few more a
// photograph holds.
const std::vector<Rgb> kColourChart = {
    {64, 32, 16},    {240, 240, 240}, {224, 224, 224}, {0, 0, 96},      {192, 192, 192}, {160, 160, 160},
    {128, 128, 128}, {96, 96, 96},    {64, 64, 64},    {48, 48, 48},    {32, 32, 32},    {16, 16, 16},
    {0, 0, 0},       {255, 0, 0},     {0, 255, 0},     {0, 0, 255},     {0, 255, 255},   {255, 0, 255},
    {255, 255, 0},   {255, 192, 192}, {192, 255, 192}, {192, 192, 255}, {255, 255, 160}, {160, 255, 255},
    {255, 160, 255}, {128, 0, 0},     {0, 128, 0},     {0, 0, 128},     {0, 96, 96},     {96, 0, 96},
    {96, 96, 0},     {115, 82, 68},   {194, 150, 130}, {98, 122, 157},  {87, 108, 67},   {133, 128, 177},
    {103, 189, 170}, {214, 126, 44},  {80, 91, 166},   {193, 90, 99},   {94, 60, 108},   {157, 188, 64},
    {224, 163, 46},  {255, 128, 0}};

}  // namespace

// The photo set prints the colours the colour and black set prints: the
// colour chart printed with both in each 600-dpi print mode and drawn as the
// printer lays its drops (each ink at most covering the paper, a light drop
// at its strength), every patch's colour with the photo cartridge lies
// within a small difference of its colour with the black one.
TEST(PhotoColours, ShowTheColoursOfTheColourAndBlackSetInEveryFinePrintMode) {
    ASSERT_EQ(kColourChart.size(), 44u);
    const InkSet& photo = kInkSets[2];
    const InkSet& colourAndBlack = kInkSets[0];
    for (const InkMode& mode : kInkModes) {
        if (mode.printMode == 1) continue;
        SCOPED_TRACE(testing::Message() << "print mode " << int(mode.printMode));
        const auto a = patchColours(photo, mode, mode.halftone, kColourChart, 4, 48, 150);
        const auto b = patchColours(colourAndBlack, mode, mode.halftone, kColourChart, 4, 48, 150);
        ASSERT_EQ(a.size(), kColourChart.size());
        ASSERT_EQ(b.size(), kColourChart.size());
        double sum = 0, worst = 0;
        for (size_t i = 0; i < kColourChart.size(); ++i) {
            const Rgb& c = kColourChart[i];
            const double d = deltaE(a[i], b[i]);
            sum += d, worst = std::max(worst, d);
            EXPECT_LT(d, 7.0) << "patch " << int(c.r) << "," << int(c.g) << "," << int(c.b) << ": photo " << a[i][0]
                              << " " << a[i][1] << " " << a[i][2] << ", colour and black " << b[i][0] << " "
                              << b[i][1] << " " << b[i][2];
        }
        EXPECT_LT(sum / double(kColourChart.size()), 1.6) << "the worst patch's difference: " << worst;
    }
}
