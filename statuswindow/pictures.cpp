#include "statuswindow/pictures.h"

#include <cstring>

#include <algorithm>
#include <cstdlib>

#include "platform/framework/dialog.h"
#include "platform/framework/picture.h"
#include "platform/framework/resources.h"
#include "platform/imaging/bmpfile.h"
#include "statuswindow/state.h"

namespace sw {

namespace {

HPALETTE g_palette = 0;

bool drawTypePicture(HDC dc, int id, int x, int y);
void drawBitmap(HDC dc, int id, int x, int y, int width, int height);

void put32(std::vector<BYTE>& v, size_t at, uint32_t x) {
    for (int i = 0; i < 4; ++i) v[at + size_t(i)] = BYTE(x >> (8 * i));
}

// The colour table every picture of ours uses (0x00RRGGBB).
constexpr uint32_t kColours[] = {0xFFFFFF, 0x000000, 0x808080, 0x404040, 0x00B0F0, 0xE0007A, 0xFFE000, 0x20A040, 0xC8C8C8};
enum Colour : BYTE { WHITE, BLACK, GREY, DARK, CYAN, MAGENTA, YELLOW, GREEN, LIGHT };

std::vector<uint32_t> colourTable() {
    std::vector<uint32_t> t(256, 0xFFFFFF);
    std::copy(std::begin(kColours), std::end(kColours), t.begin());
    return t;
}

// A cartridge 44 by 64: a body with ink windows and a label band.
framework::Raster cartridge(std::initializer_list<BYTE> inks, BYTE body, bool highYield) {
    framework::Raster r(44, 64, kColours[WHITE]);
    r.fill({4, 4, 40, 60}, kColours[body]);
    int n = int(inks.size()), i = 0;
    for (BYTE ink : inks) {
        int x0 = 8 + i * 28 / n;
        r.fill({x0, 12, x0 + 28 / n - 2, 40}, kColours[ink]);
        ++i;
    }
    if (highYield) r.fill({4, 46, 40, 52}, kColours[LIGHT]);
    return r;
}

// A gauge 56 by 28: eight cells, `level` of them filled.
framework::Raster gauge(int level) {
    framework::Raster r(56, 28, kColours[WHITE]);
    for (int cell = 0; cell < 8; ++cell) r.fill({3 + cell * 6, 6, 8 + cell * 6, 22}, kColours[cell < level ? GREEN : LIGHT]);
    return r;
}

// A picture drawn in the table's colours as an 8-bit BMP file: each pixel
// the index of its colour, rows bottom-up as the file keeps them.
std::vector<BYTE> typePicture(const framework::Raster& r) {
    const int w = r.width(), h = r.height();
    const size_t stride = (size_t(w) + 3) & ~size_t(3);
    std::vector<BYTE> rows(stride * size_t(h), 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint32_t* found = std::find(std::begin(kColours), std::end(kColours), r.pixel(x, y));
            rows[size_t(h - 1 - y) * stride + size_t(x)] = BYTE(found == std::end(kColours) ? 0 : found - kColours);
        }
    return makeBmpFile(w, h, colourTable(), rows);
}

// An alignment example, 64 by 28 (A to F of the Align dialog): two of the
// pattern boxes the alignment page prints for the field, side by side. In
// each box lines of two passes meet: in the left one they miss each other,
// the right one, framed in green, is the box to choose, where they meet in
// one straight line. `across` lines run down the box and the passes are
// its upper and lower half (the pens' side-to-side offsets), else lines run
// across it and the passes are its left and right half (their up-and-down
// offsets); `first` and `second` are the passes' inks.
struct AlignExample {
    int id;
    bool across;
    uint32_t first, second;
};
constexpr AlignExample kAlignExamples[] = {
    {222, true, kColours[BLACK], kColours[BLACK]},      // A: the black pen printing in both directions
    {223, true, kColours[BLACK], kColours[CYAN]},       // B: the colour pen beside the black one
    {224, true, kColours[CYAN], kColours[CYAN]},        // C: the colour pen printing in both directions
    {225, true, kColours[MAGENTA], kColours[MAGENTA]},  // D: the same for its magenta nozzles
    {251, false, kColours[BLACK], kColours[CYAN]},      // E: the colour pen above or below the black one
    {252, false, kColours[BLACK], kColours[MAGENTA]},   // F: the same for its magenta nozzles
};

framework::Raster alignExample(const AlignExample& e) {
    framework::Raster r(64, 28, 0xFFFFFF);
    for (int box = 0; box < 2; ++box) {
        const int left = 2 + box * 32, top = 2, right = left + 28, bottom = 26;
        const int miss = box == 0 ? 2 : 0;  // how far the second pass misses the first
        for (int line = 0; line < 4; ++line) {
            const int at = 5 + line * 6;
            if (e.across) {
                r.fill({left + at, top + 2, left + at + 2, 14}, e.first);
                r.fill({left + at + miss, 14, left + at + miss + 2, bottom - 2}, e.second);
            } else {
                r.fill({left + 2, top + at - 2, left + 14, top + at}, e.first);
                r.fill({left + 14, top + at - 2 + miss, right - 2, top + at + miss}, e.second);
            }
        }
        const RECT frame{left - 1, top - 1, right + 1, bottom + 1};
        r.frame(frame, box == 0 ? 0xA0A0A0 : 0x20A040);
        if (box == 1) r.frame({frame.left - 1, frame.top - 1, frame.right + 1, frame.bottom + 1}, 0x20A040);
    }
    return r;
}

// A disc of `radius` round (cx, cy).
void disc(framework::Raster& r, int cx, int cy, int radius, uint32_t colour) {
    for (int y = -radius; y <= radius; ++y)
        for (int x = -radius; x <= radius; ++x)
            if (x * x + y * y <= radius * radius) r.set(cx + x, cy + y, colour);
}

// The drying picture (267), 60 by 60 on the dialog's face: a freshly
// printed sheet, its inks still wet (drops hang from the bars), and a
// clock before it: the time the ink is given to dry.
framework::Raster dryingPicture() {
    framework::Raster r(60, 60, framework::kFace);
    const RECT sheet{6, 3, 44, 53};
    r.fill(sheet, 0xFFFFFF);
    r.frame(sheet, 0x808080);
    for (int i = 0; i < 7; ++i) r.fill({sheet.right - 8 + i, sheet.top, sheet.right, sheet.top + 1 + i}, framework::kFace);
    for (int i = 0; i < 8; ++i) r.fill({sheet.right - 8, sheet.top + i, sheet.right - 8 + i + 1, sheet.top + i + 1}, 0xC8C8C8);
    const uint32_t inks[] = {0x00B0F0, 0xE0007A, 0xFFE000, 0x000000};
    for (int i = 0; i < 4; ++i) {
        int y = 14 + i * 8, end = 38 - (i % 2) * 8;
        r.fill({11, y, end, y + 4}, inks[i]);
        r.fill({14 + i * 5, y + 4, 16 + i * 5, y + 6}, inks[i]);  // a drop running down
    }
    disc(r, 44, 44, 13, 0x303840);  // the clock
    disc(r, 44, 44, 11, 0xFFFFFF);
    r.fill({43, 36, 45, 45}, 0x303840);  // its hands
    r.fill({43, 43, 51, 45}, 0x303840);
    r.fill({43, 33, 45, 35}, 0xD04040);
    return r;
}

// The duplex instructions, 400 by 250 on white, each drawn in a column of
// its own: a stack of pages with an arrow at the edge to pick them up by
// (towards the user for 384, towards the printer for 385); 383 shows the
// pages put back on the desk.
framework::Raster duplexPicture(int id) {
    framework::Raster r(400, 250, 0xFFFFFF);
    auto pages = [&](int x0, int y0) {
        for (int i = 3; i >= 0; --i) {
            RECT page{x0 + 4 * i, y0 - 4 * i, x0 + 4 * i + 90, y0 - 4 * i + 120};
            r.fill(page, 0xFFFFFF);
            r.frame(page, 0x404040);
            r.frame({page.left + 1, page.top + 1, page.right - 1, page.bottom - 1}, 0x404040);
        }
    };
    if (id == 383) {
        r.fill({10, 200, 390, 210}, 0x8B6A40);  // the desk
        pages(140, 70);
        // An arrow above the stack pointing down onto it.
        r.fill({191, 6, 203, 32}, 0x20A040);
        for (int y = 32; y < 54; ++y) r.fill({197 - (54 - y), y, 197 + (54 - y), y + 1}, 0x20A040);
        return r;
    }
    pages(150, 90);
    bool towardsUser = id == 384;
    // The edge to hold: a bold band and an arrow pointing away from the stack.
    int edge = towardsUser ? 206 : 78;
    r.fill({150, edge, 252, edge + 6}, 0xE0007A);
    int tip = towardsUser ? 246 : 14, base = towardsUser ? 214 : 46;
    for (int y = std::min(tip, base); y <= std::max(tip, base); ++y) {
        int half = std::abs(y - tip) / 2;
        r.fill({201 - half, y, 202 + half, y + 1}, 0xE0007A);
    }
    return r;
}

// A light panel shading from `top` to `bottom` colour, row by row.
framework::Raster panel(int w, int h, uint32_t top, uint32_t bottom) {
    framework::Raster r(w, h);
    for (int y = 0; y < h; ++y) {
        uint32_t c = 0;
        for (int shift = 0; shift <= 16; shift += 8) {
            int a = int((top >> shift) & 0xFF), b = int((bottom >> shift) & 0xFF);
            c |= uint32_t(a + (b - a) * y / std::max(h - 1, 1)) << shift;
        }
        r.fill({0, y, w, y + 1}, c);
    }
    return r;
}

// The all-in-one seen from the front, in the box at (x, y) w by h: paper
// standing in the feeder behind, the scanner lid, the body with its front
// panel (display and keys) and a printed sheet coming out of the slot.
void drawAllInOne(framework::Raster& r, int x, int y, int w, int h) {
    // Places in thousandths of the box.
    auto at = [&](int x0, int y0, int x1, int y1) {
        return RECT{x + x0 * w / 1000, y + y0 * h / 1000, x + x1 * w / 1000, y + y1 * h / 1000};
    };
    auto sheet = [&](const RECT& s) {
        r.fill(s, 0xFFFFFF);
        r.frame(s, 0x909090);
    };
    sheet(at(280, 0, 720, 260));                  // the paper in the feeder
    r.fill(at(80, 980, 920, 1000), 0xB0B4BC);     // its shadow on the desk
    r.fill(at(60, 180, 940, 330), 0x404850);      // the scanner lid
    r.fill(at(60, 180, 940, 200), 0x5A6470);
    r.fill(at(60, 330, 940, 900), 0x8890A0);      // the body
    r.fill(at(60, 330, 940, 345), 0xA8B0BE);
    r.frame(at(60, 180, 940, 900), 0x303840);
    r.fill(at(600, 400, 900, 560), 0x505868);     // the front panel
    r.fill(at(625, 425, 780, 535), 0x9CC89C);     // its display
    for (int i = 0; i < 2; ++i) r.fill(at(805, 425 + i * 60, 875, 475 + i * 60), i ? 0xD04040 : 0x40A040);
    r.fill(at(120, 620, 880, 670), 0x202020);     // the paper slot
    r.fill(at(90, 900, 180, 960), 0x303840);      // the feet
    r.fill(at(820, 900, 910, 960), 0x303840);
    RECT out = at(180, 650, 820, 990);            // the printed sheet
    sheet(out);
    const uint32_t inks[] = {0x00B0F0, 0xE0007A, 0xFFE000, 0x000000};
    for (int i = 0; i < 4; ++i) r.fill(at(240, 720 + i * 60, 760 - (i % 2) * 160, 750 + i * 60), inks[i]);
}

// A printer picture w by h (the Status page's 370, the setup dialog's
// 269): the all-in-one on a light panel, its name below.
std::vector<BYTE> printerPicture(int w, int h) {
    framework::Raster r = panel(w, h, 0xF6F8FC, 0xD8E0EC);
    int side = (h - 36) * 9 / 8;  // the drawing's box keeps its shape
    drawAllInOne(r, (w - side) / 2, 6, side, h - 36);
    const std::string name = "Torvane K3820";
    r.text((w - r.textWidth(name, 12, true)) / 2, h - 22, name, 0x303840, 12, true);
    return framework::makeDib(w, h, r.pixels());
}

// The About page's picture (371), behind the program's icon, name and
// version at its top left: a panel with the printer large below them and
// its name under it.
std::vector<BYTE> aboutPicture() {
    const int w = 500, h = 500;
    framework::Raster r = panel(w, h, 0xFFFFFF, 0xC8D8EC);
    drawAllInOne(r, 70, 110, 220, 180);
    const std::string name = "Torvane K3820";
    r.text(180 - r.textWidth(name, 18, true) / 2, 300, name, 0x303840, 18, true);
    return framework::makeDib(w, h, r.pixels());
}

}  // namespace

std::vector<BYTE> makeBmpFile(int width, int height, const std::vector<uint32_t>& table, const std::vector<BYTE>& rows) {
    const size_t offset = 14 + 40 + 4 * 256;
    std::vector<BYTE> f(offset + rows.size(), 0);
    f[0] = 'B';
    f[1] = 'M';
    put32(f, 2, uint32_t(f.size()));
    put32(f, 10, uint32_t(offset));
    put32(f, 14, 40);
    put32(f, 18, uint32_t(width));
    put32(f, 22, uint32_t(height));
    f[26] = 1;
    f[28] = 8;
    put32(f, 34, uint32_t(rows.size()));
    put32(f, 46, 256);
    for (size_t i = 0; i < 256; ++i) {
        uint32_t c = i < table.size() ? table[i] : 0;
        f[54 + 4 * i] = BYTE(c);           // blue
        f[54 + 4 * i + 1] = BYTE(c >> 8);  // green
        f[54 + 4 * i + 2] = BYTE(c >> 16); // red
    }
    std::memcpy(f.data() + offset, rows.data(), rows.size());
    return f;
}

std::vector<BYTE> programIcon() {
    constexpr int kSide = 32;
    framework::Raster r(kSide, kSide, 0xE8F0F8);
    r.fill({3, 8, 29, 24}, 0x808890);   // the printer
    r.fill({7, 11, 12, 18}, 0x00B0F0);  // the colour cartridge: cyan, magenta, yellow
    r.fill({12, 11, 16, 18}, 0xE0007A);
    r.fill({16, 11, 20, 18}, 0xFFE000);
    r.fill({22, 11, 26, 18}, 0x000000);  // the black one
    r.fill({8, 24, 24, 30}, 0xFFFFFF);   // the paper coming out
    return framework::makeDib(kSide, kSide, r.pixels());
}

void registerPictures() {
    auto add = [](int id, const framework::Raster& r) {
        framework::registerResource(kModule, kPictureType, id, typePicture(r));
    };
    add(213, cartridge({BLACK}, GREY, false));
    add(215, cartridge({BLACK, CYAN, MAGENTA}, DARK, false));
    add(214, cartridge({CYAN, MAGENTA, YELLOW}, GREY, false));
    add(265, cartridge({BLACK}, GREY, true));
    add(266, cartridge({CYAN, MAGENTA, YELLOW}, GREY, true));
    for (int level = 0; level <= 8; ++level) add(kGaugeBase + level, gauge(level));
    // Dialog pictures: the alignment examples and the drying picture; then
    // the duplex instructions, the printer pictures and the About picture.
    for (const AlignExample& e : kAlignExamples)
        framework::registerBitmap(kModule, e.id, framework::makeDib(64, 28, alignExample(e).pixels()));
    framework::registerBitmap(kModule, 267, framework::makeDib(60, 60, dryingPicture().pixels()));
    for (int id : {383, 384, 385}) framework::registerBitmap(kModule, id, framework::makeDib(400, 250, duplexPicture(id).pixels()));
    framework::registerBitmap(kModule, 370, printerPicture(280, 160));
    framework::registerBitmap(kModule, 269, printerPicture(303, 155));
    framework::registerBitmap(kModule, 371, aboutPicture());
}

namespace {

// Draws type-261 picture `id` with its top-left at (x, y); false when missing or malformed.
bool drawTypePicture(HDC dc, int id, int x, int y) {
    HRSRC r = FindResourceA(kModule, MAKEINTRESOURCEA(id), MAKEINTRESOURCEA(kPictureType));
    if (!r) return false;
    const auto* bytes = static_cast<const BYTE*>(LockResource(LoadResource(kModule, r)));
    size_t size = SizeofResource(kModule, r);
    // Type-261 pictures are 8-bit files of at most 4096 by 4096 pixels.
    auto f = imaging::readBmpFile(bytes, size);
    if (!f || f->dib.bitsPerPixel != 8 || f->dib.width > 4096 || f->dib.height > 4096) return false;
    // The information header and the colour table, copied to an aligned
    // record of a plain 40-byte header whose colour count is the table's.
    const size_t colours = std::min<size_t>(f->palette.size(), 256);  // an 8-bit table has at most 256
    std::vector<uint32_t> info((40 + 4 * colours) / 4);
    std::memcpy(info.data(), bytes + f->headerOffset, 40);
    auto* bmi = reinterpret_cast<BITMAPINFO*>(info.data());
    bmi->bmiHeader.biSize = 40;
    bmi->bmiHeader.biClrUsed = DWORD(colours);
    for (size_t i = 0; i < colours; ++i)
        bmi->bmiColors[i] = RGBQUAD{f->palette[i].blue, f->palette[i].green, f->palette[i].red, 0};
    // The program's one palette is the first picture's colour table.
    if (!g_palette) {
        std::vector<uint32_t> store((4 + 4 * colours) / 4 + 1);
        auto* lp = reinterpret_cast<LOGPALETTE*>(store.data());
        lp->palVersion = 0x300;
        lp->palNumEntries = WORD(colours);
        for (size_t i = 0; i < colours; ++i)
            lp->palPalEntry[i] = PALETTEENTRY{f->palette[i].red, f->palette[i].green, f->palette[i].blue, 1};
        g_palette = CreatePalette(lp);
    }
    HPALETTE old = SelectPalette(dc, g_palette, FALSE);
    RealizePalette(dc);
    SetDIBitsToDevice(dc, x, y, DWORD(f->dib.width), DWORD(f->dib.height), 0, 0, 0, UINT(f->dib.height),
                      bytes + f->pixelOffset, bmi, DIB_RGB_COLORS);
    SelectPalette(dc, old, FALSE);
    return true;
}

void drawBitmap(HDC dc, int id, int x, int y, int width, int height) {
    HBITMAP b = LoadBitmapA(kModule, MAKEINTRESOURCEA(id));
    if (!b) return;
    BITMAP info{};
    GetObjectA(b, sizeof info, &info);
    HDC mem = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(mem, b);
    StretchBlt(dc, x, y, width, height, mem, 0, 0, info.bmWidth, info.bmHeight, SRCCOPY);
    SelectObject(mem, old);
    DeleteDC(mem);
    DeleteObject(b);
}

}  // namespace

void paintStatusPage(HWND page) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(page, &ps);
    drawBitmap(dc, 370, 20, 190, 280, 160);
    EndPaint(page, &ps);
}

void drawItemBitmap(LPARAM drawItem, int id) {
    const auto* d = reinterpret_cast<const DRAWITEMSTRUCT*>(drawItem);
    if (!d || !d->hDC) return;
    drawBitmap(d->hDC, id, d->rcItem.left, d->rcItem.top, d->rcItem.right - d->rcItem.left,
               d->rcItem.bottom - d->rcItem.top);
}

void paintBitmaps(HWND dialog, const PlacedBitmap* list, size_t count) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(dialog, &ps);
    for (size_t i = 0; i < count; ++i) drawBitmap(dc, list[i].id, list[i].x, list[i].y, list[i].width, list[i].height);
    EndPaint(dialog, &ps);
}

void paintAboutPage(HWND page) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(page, &ps);
    drawBitmap(dc, 371, 10, 5, 500, 500);
    EndPaint(page, &ps);
}

// Pictures and gauges of both cartridges (not in the setup run before its
// first follow-up dialog has closed), and the Low and Full labels.
void paintCartridgePage(HWND page) {
    Program& p = g();
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(page, &ps);
    if (!(p.setupMode && !p.followUpClosed)) {
        const struct {
            int type, level;
            bool right;
        } sides[2] = {{p.leftType, p.leftLevel, false}, {p.rightType, p.rightLevel, true}};
        for (const auto& side : sides) {
            RECT picture{side.right ? 155 : 40, 50, 0, 0}, gaugeAt{side.right ? 150 : 34, 10, 0, 0};
            MapDialogRect(page, &picture);
            MapDialogRect(page, &gaugeAt);
            if (side.type != 0) drawTypePicture(dc, int(kCartridgeTypes[side.type].picture), picture.left, picture.top);
            drawTypePicture(dc, kGaugeBase + std::clamp(side.level, 0, 8), gaugeAt.left, gaugeAt.top);
        }
    }
    EndPaint(page, &ps);
    for (int id = 1039; id <= 1042; ++id) ShowWindow(GetDlgItem(page, id), SW_SHOW);
}

void deletePicturePalette() {
    if (g_palette) DeleteObject(g_palette);
    g_palette = 0;
}

}  // namespace sw
