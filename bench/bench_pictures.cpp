#include "bench/bench_pictures.h"

#include <algorithm>
#include <cstdio>
#include <memory>

namespace bench {

namespace {

BenchPicture blank(int width, int height) {
    BenchPicture p;
    p.width = width;
    p.height = height;
    p.stride = (width * 3 + 3) / 4 * 4;
    p.bgr.assign(static_cast<size_t>(p.stride) * height, 0xFF);
    return p;
}

uint8_t* pixel(BenchPicture& p, int x, int y) { return p.bgr.data() + static_cast<size_t>(y) * p.stride + 3 * static_cast<size_t>(x); }

void box(BenchPicture& p, int x0, int y0, int x1, int y1, uint8_t r, uint8_t g, uint8_t b) {
    x0 = std::max(x0, 0);
    y0 = std::max(y0, 0);
    x1 = std::min(x1, p.width);
    y1 = std::min(y1, p.height);
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            uint8_t* q = pixel(p, x, y);
            q[0] = b;
            q[1] = g;
            q[2] = r;
        }
}

// A cheap deterministic hash of a position.
uint32_t grain(uint32_t x, uint32_t y, uint32_t c) {
    uint32_t h = x * 73856093u ^ y * 19349663u ^ (c + 1) * 83492791u;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    return h ^ (h >> 15);
}

// A triangle wave of period 2 * half, 0 ... 255.
int wave(int v, int half) {
    int m = v % (2 * half);
    return (m < half ? m : 2 * half - m) * 255 / half;
}

}  // namespace

BenchPicture photoPicture(int width, int height) {
    BenchPicture p = blank(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Broad colour fields (sky, foliage, skin-like tones) under grain.
            const int base[3] = {wave(x + y / 3, 1700), wave(y + 2 * x / 5, 2300), wave(x / 2 + y, 1300)};
            uint8_t* q = pixel(p, x, y);
            for (int c = 0; c < 3; ++c) {
                int v = base[c] + static_cast<int>(grain(x, y, c) % 81) - 40;
                q[2 - c] = static_cast<uint8_t>(std::clamp(v, 0, 255));
            }
        }
    return p;
}

namespace {

// One line of body text from x0 to x1 with its top at top: words of
// glyph-like strokes (stems, bars, bowls and descenders) in the ink given,
// as dense as 10-point type at 600 dpi.
void textLine(BenchPicture& p, int x0, int x1, int top, uint32_t seed, uint8_t r, uint8_t g, uint8_t b) {
    int x = x0;
    uint32_t word = 0;
    while (x < x1 - 60) {
        const int letters = 2 + static_cast<int>(grain(word, seed, 7) % 8);
        for (int k = 0; k < letters && x < x1 - 30; ++k) {
            const uint32_t gr = grain(x, seed, 3);
            const int w = 22 + static_cast<int>(gr % 14), asc = (gr >> 8) % 3 == 0 ? 0 : 16;
            box(p, x, top + asc, x + 5, top + 52, r, g, b);                   // stem
            box(p, x, top + 16, x + w, top + 21, r, g, b);                    // shoulder
            box(p, x, top + 47, x + w, top + 52, r, g, b);                    // foot
            if ((gr >> 12) & 1) box(p, x + w - 5, top + 16, x + w, top + 52, r, g, b);  // bowl
            if ((gr >> 13) % 5 == 0) box(p, x + w - 5, top + 52, x + w, top + 68, r, g, b);  // descender
            x += w + 8;
        }
        x += 30;
        ++word;
    }
}

}  // namespace

BenchPicture textPicture(int width, int height) {
    BenchPicture p = blank(width, height);
    const int margin = width / 12, gutter = 120;
    const int middle = width / 2, bottom = height - margin;
    // A heading band in a colour ramp with the title in white.
    for (int x = margin; x < width - margin; ++x) {
        const int t = (x - margin) * 255 / (width - 2 * margin);
        box(p, x, margin, x + 1, margin + 260, static_cast<uint8_t>(30 + t / 3), static_cast<uint8_t>(60 + t / 4),
            static_cast<uint8_t>(150 + t / 3));
    }
    for (int l = 0; l < 2; ++l) textLine(p, margin + 80, middle + 600, margin + 50 + l * 100, 900 + l, 255, 255, 255);
    const int body = margin + 360;
    // The right column's figure: a shaded colour chart (printed with a
    // screen's grain) with gridlines and a curve over it, and a bar chart
    // below it.
    const int fx0 = middle + gutter / 2, fx1 = width - margin, fy0 = body, fy1 = body + 1500;
    for (int y = fy0; y < fy1; ++y)
        for (int x = fx0; x < fx1; ++x) {
            uint8_t* q = pixel(p, x, y);
            const int u = (x - fx0) * 255 / (fx1 - fx0), v = (y - fy0) * 255 / (fy1 - fy0);
            const bool grid = (x - fx0) % 150 < 3 || (y - fy0) % 150 < 3;
            const int shade[3] = {255 - v / 2, 200 - u / 3, 120 + u / 3};
            for (int c = 0; c < 3; ++c)
                q[c] = static_cast<uint8_t>(grid ? 90 : std::clamp(shade[c] + int(grain(x, y, c) % 41) - 20, 0, 255));
        }
    // The left column's photograph, as the photo case makes one.
    const int px1 = middle - gutter / 2, py1 = body + 1700;
    for (int y = body; y < py1; ++y)
        for (int x = margin; x < px1; ++x) {
            const int base[3] = {wave(x + y / 3, 700), wave(y + 2 * x / 5, 900), wave(x / 2 + y, 500)};
            uint8_t* q = pixel(p, x, y);
            for (int c = 0; c < 3; ++c)
                q[2 - c] = static_cast<uint8_t>(std::clamp(base[c] + static_cast<int>(grain(x, y, c) % 81) - 40, 0, 255));
        }
    for (int x = fx0; x < fx1; ++x) {
        const int y = fy0 + 750 + static_cast<int>(500.0 * (wave(x * 3, 1100) - 128) / 128.0);
        box(p, x, y - 6, x + 1, y + 6, 200, 20, 20);
    }
    const int chartBottom = fy1 + 1300;
    for (int i = 0; i < 10; ++i) {
        static const uint8_t colours[4][3] = {{220, 40, 40}, {40, 160, 60}, {40, 80, 220}, {250, 200, 30}};
        const uint8_t* c = colours[i % 4];
        const int x = fx0 + 40 + i * (fx1 - fx0 - 80) / 10, h = 300 + (i * 173) % 900;
        box(p, x, chartBottom - h, x + (fx1 - fx0 - 80) / 10 - 40, chartBottom, c[0], c[1], c[2]);
    }
    box(p, fx0, chartBottom, fx1, chartBottom + 6, 0, 0, 0);
    // A grey sidebar box under the charts.
    const int sideTop = chartBottom + 120, sideBottom = sideTop + 1000;
    box(p, fx0, sideTop, fx1, sideBottom, 225, 228, 235);
    // Body text, 10-point lines: the left column under the photograph, the
    // right one under the figures (over the sidebar's shade too); a blue link
    // now and then, a red heading and a rule every 15 lines.
    for (int column = 0; column < 2; ++column) {
        const int x0 = column ? fx0 + 40 : margin, x1 = column ? fx1 - 40 : middle - gutter / 2;
        for (int line = 0, top = column ? sideTop + 60 : py1 + 80; top + 70 < bottom; ++line, top += 84) {
            const uint32_t seed = static_cast<uint32_t>(column * 1000 + line);
            if (line % 15 == 0) textLine(p, x0, x0 + (x1 - x0) / 2, top, seed, 190, 30, 30);
            else if (line % 7 == 3) textLine(p, x0, x1, top, seed, 20, 60, 200);
            else textLine(p, x0, x1, top, seed, 0, 0, 0);
            if (line % 15 == 14) box(p, x0, top + 76, x1, top + 80, 128, 128, 128);
        }
    }
    return p;
}

bool writePpm(const BenchPicture& picture, const std::string& path) {
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(std::fopen(path.c_str(), "wb"), std::fclose);
    if (!f) return false;
    std::fprintf(f.get(), "P6\n%d %d\n255\n", picture.width, picture.height);
    std::vector<uint8_t> row(static_cast<size_t>(picture.width) * 3);
    for (int y = 0; y < picture.height; ++y) {
        const uint8_t* src = picture.bgr.data() + static_cast<size_t>(y) * picture.stride;
        for (int x = 0; x < picture.width; ++x) {
            row[3 * x] = src[3 * x + 2];
            row[3 * x + 1] = src[3 * x + 1];
            row[3 * x + 2] = src[3 * x];
        }
        if (std::fwrite(row.data(), 1, row.size(), f.get()) != row.size()) return false;
    }
    return std::fflush(f.get()) == 0;
}

}  // namespace bench
