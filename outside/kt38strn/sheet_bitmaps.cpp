// The pictures of the property sheets, drawn here once as packed 24-bit
// device-independent bitmaps (header, rows bottom-up, each padded to four
// bytes; pixels blue, green, red).
#include <functional>
#include <map>
#include <mutex>

#include "outside/kt38strn/bitmaps.h"
#include "outside/kt38strn/dib_header.h"

namespace {

using Painter = std::function<uint32_t(int x, int y)>;  // 0x00RRGGBB

std::vector<uint8_t> build(int width, int height, const Painter& colourAt) {
    const uint32_t stride = (uint32_t(width) * 3 + 3) / 4 * 4;
    std::vector<uint8_t> out;
    kt38strn::putInfoHeader(out, uint32_t(width), uint32_t(height), 24, stride * uint32_t(height),
                            3780 /* 96 dpi */, 0);
    for (int y = height - 1; y >= 0; --y) {
        size_t start = out.size();
        for (int x = 0; x < width; ++x) {
            uint32_t c = colourAt(x, y);
            out.push_back(uint8_t(c));
            out.push_back(uint8_t(c >> 8));
            out.push_back(uint8_t(c >> 16));
        }
        while (out.size() - start < stride) out.push_back(0);
    }
    return out;
}

bool inside(int x, int y, int left, int top, int right, int bottom) {
    return x >= left && x < right && y >= top && y < bottom;
}
bool frameOf(int x, int y, int w, int h) { return x == 0 || y == 0 || x == w - 1 || y == h - 1; }

// A control's picture: a tinted card with a dark frame and, at its left, a
// small sheet of paper whose lines tell the pictures apart.
std::vector<uint8_t> controlPicture(uint32_t id) {
    constexpr uint32_t tints[8] = {0xD8E8F8, 0xE0F0D8, 0xF8E8D0, 0xE8D8F0,
                                   0xD0F0F0, 0xF0D8D8, 0xF0F0C8, 0xE0E0E0};
    const uint32_t tint = tints[id % 8];
    const int lines = 1 + int(id % 5);
    return build(80, 30, [=](int x, int y) -> uint32_t {
        if (frameOf(x, y, 80, 30)) return 0x404040;
        if (inside(x, y, 6, 4, 24, 26)) {
            if (x == 6 || x == 23 || y == 4 || y == 25) return 0x606060;
            int row = (y - 7) / 3;
            if ((y - 7) % 3 == 0 && row >= 0 && row < lines && x >= 9 && x <= 20) return 0x2050A0;
            return 0xFFFFFF;
        }
        return tint;
    });
}

// The quality pictures: a sample of printed dots, sparse (103), dense
// (104), or a smooth tone ramp (105).
std::vector<uint8_t> qualityPicture(uint32_t id) {
    return build(56, 28, [=](int x, int y) -> uint32_t {
        if (frameOf(x, y, 56, 28)) return 0x404040;
        if (id == 105) {
            uint32_t v = uint32_t(40 + x * 200 / 56);
            return (v << 16) | (v << 8) | v;
        }
        int spacing = id == 103 ? 4 : 2;
        return x % spacing == 0 && y % spacing == 0 ? 0x202020 : 0xFFFFFF;
    });
}

// The first page's picture: the printer with a sheet coming out of it.
std::vector<uint8_t> printerPicture() {
    return build(280, 160, [](int x, int y) -> uint32_t {
        if (inside(x, y, 90, 10, 190, 60)) return x == 90 || x == 189 || y == 10 ? 0x606060 : 0xFFFFFF;  // sheet in
        if (inside(x, y, 40, 60, 240, 120)) {
            if (inside(x, y, 60, 76, 220, 82)) return 0x202020;  // paper slot
            if (inside(x, y, 200, 66, 212, 72)) return 0x20B040;  // power light
            return 0x707880;                                     // body
        }
        if (inside(x, y, 80, 120, 200, 150)) return y == 149 ? 0x606060 : 0xF8F8F8;  // sheet out
        return 0xE8ECF4;
    });
}

// The letters of the web address, five by seven dots each ('#' set).
struct Glyph {
    char letter;
    const char* rows[7];
};
constexpr Glyph kAddressGlyphs[] = {
    {'t', {".#...", ".#...", "####.", ".#...", ".#...", ".#..#", "..##."}},
    {'o', {".....", ".....", ".###.", "#...#", "#...#", "#...#", ".###."}},
    {'r', {".....", ".....", "#.##.", "##..#", "#....", "#....", "#...."}},
    {'v', {".....", ".....", "#...#", "#...#", "#...#", ".#.#.", "..#.."}},
    {'a', {".....", ".....", ".###.", "....#", ".####", "#...#", ".####"}},
    {'n', {".....", ".....", "#.##.", "##..#", "#...#", "#...#", "#...#"}},
    {'e', {".....", ".....", ".###.", "#...#", "#####", "#....", ".###."}},
    {'c', {".....", ".....", ".###.", "#....", "#....", "#...#", ".###."}},
    {'m', {".....", ".....", "##.#.", "#.#.#", "#.#.#", "#.#.#", "#.#.#"}},
    {'.', {".....", ".....", ".....", ".....", ".....", ".##..", ".##.."}},
};
constexpr char kAddress[] = "torvane.com";

// Whether the dot (x, y) of the address, its letters twice their size and
// 12 dots apart from (left, top), is set.
bool addressDot(int x, int y, int left, int top) {
    const int dx = x - left, dy = y - top;
    if (dx < 0 || dy < 0 || dy >= 14) return false;
    const int index = dx / 12, column = dx % 12 / 2;
    if (index >= int(sizeof kAddress - 1) || column >= 5) return false;
    for (const Glyph& g : kAddressGlyphs)
        if (g.letter == kAddress[index]) return g.rows[dy / 2][column] == '#';
    return false;
}

// The web button's faces: a globe with its meridian, equator and two
// parallels beside the maker's web address in an address field, on a
// raised face (168) or, shifted down and right on a darker face, pressed
// (167).
std::vector<uint8_t> webButton(bool pressed) {
    const int shift = pressed ? 2 : 0;
    return build(216, 64, [=](int x, int y) -> uint32_t {
        if (pressed ? (x == 0 || y == 0) : (x == 215 || y == 63)) return 0x404040;
        if (pressed ? (x == 215 || y == 63) : (x == 0 || y == 0)) return 0xFFFFFF;
        const int dx = x - (36 + shift), dy = y - (32 + shift);
        const int d2 = dx * dx + dy * dy;
        if (d2 <= 22 * 22) {
            if (d2 >= 20 * 20 || dx == 0 || dy == 0 || dy == -11 || dy == 11) return 0x104080;
            // A meridian either side of the middle one: an ellipse half as wide.
            const int e = 4 * dx * dx + dy * dy;
            if (e >= 19 * 19 && e <= 21 * 21) return 0x104080;
            return (dx + dy) % 7 == 0 && dx < -4 ? 0x30A050 : 0x4090E0;  // a little land
        }
        const int left = 68 + shift, top = 22 + shift, right = 208 + shift, bottom = 44 + shift;
        if (inside(x, y, left, top, right, bottom)) {
            if (x == left || y == top) return 0x808080;
            if (x == right - 1 || y == bottom - 1) return 0xFFFFFF;
            if (x == left + 1 || y == top + 1) return 0x404040;
            return addressDot(x, y, left + 5, top + 4) ? 0x102040 : 0xFFFFFF;
        }
        return pressed ? 0xB8B4AC : 0xD4D0C8;
    });
}

constexpr uint32_t kControlPictures[] = {117, 121, 122, 123, 133, 135, 136, 137, 138, 139, 140, 141, 142,
                                         143, 146, 147, 148, 149, 150, 151, 152, 153, 155, 156, 157, 158,
                                         159, 160, 161, 164};

struct Pictures {
    std::map<uint32_t, std::vector<uint8_t>> byId;
    std::vector<uint32_t> ids;
};

const Pictures& pictures() {
    static Pictures p;
    static std::once_flag once;
    std::call_once(once, [] {
        for (uint32_t id : kControlPictures) p.byId[id] = controlPicture(id);
        for (uint32_t id : {103u, 104u, 105u}) p.byId[id] = qualityPicture(id);
        p.byId[166] = printerPicture();
        p.byId[167] = webButton(true);
        p.byId[168] = webButton(false);
        for (auto& [id, bytes] : p.byId) p.ids.push_back(id);
    });
    return p;
}

}  // namespace

const std::vector<uint8_t>& sheetBitmap(uint32_t id) {
    static const std::vector<uint8_t> none;
    auto it = pictures().byId.find(id);
    return it == pictures().byId.end() ? none : it->second;
}

const std::vector<uint32_t>& sheetBitmapIds() { return pictures().ids; }
