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

// A photograph in the rectangle: broad colour fields (sky, foliage,
// skin-like tones) of the given half periods of red, green and blue, their
// levels from `low` to `high`, under a strong grain.
struct PhotoLook {
    int periods[3];
    int low, high;
};
void photograph(BenchPicture& p, int x0, int y0, int x1, int y1, const PhotoLook& look) {
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            const int field[3] = {wave(x + y / 3, look.periods[0]), wave(y + 2 * x / 5, look.periods[1]),
                                  wave(x / 2 + y, look.periods[2])};
            uint8_t* q = pixel(p, x, y);
            for (int c = 0; c < 3; ++c) {
                int v = look.low + field[c] * (look.high - look.low) / 255 + static_cast<int>(grain(x, y, c) % 81) - 40;
                q[2 - c] = static_cast<uint8_t>(std::clamp(v, 0, 255));
            }
        }
}

}  // namespace

BenchPicture photoPicture(int width, int height) {
    BenchPicture p = blank(width, height);
    photograph(p, 0, 0, width, height, PhotoLook{{1700, 2300, 1300}, 0, 255});
    return p;
}

namespace {

// Lays the ink over the pixel with a coverage of 0 (none) to 256 (all).
void blend(BenchPicture& p, int x, int y, const uint8_t ink[3], int coverage) {
    if (x < 0 || y < 0 || x >= p.width || y >= p.height) return;
    uint8_t* q = pixel(p, x, y);
    for (int c = 0; c < 3; ++c) q[2 - c] = static_cast<uint8_t>(q[2 - c] + (ink[c] - q[2 - c]) * coverage / 256);
}

// A stroke of a glyph as a renderer draws it at 600 dpi: solid inside, its
// edges partly covered (it starts `phase` / 256 of a pixel right of x0; its
// top and bottom rows are partly covered too).
void stroke(BenchPicture& p, int x0, int y0, int x1, int y1, const uint8_t ink[3], int phase) {
    for (int y = y0; y < y1; ++y) {
        blend(p, x0, y, ink, 256 - phase);
        for (int x = x0 + 1; x < x1; ++x) blend(p, x, y, ink, 256);
        blend(p, x1, y, ink, phase);
    }
    for (int x = x0; x <= x1; ++x) {
        blend(p, x, y0 - 1, ink, 96);
        blend(p, x, y1, ink, 96);
    }
}

// One line of body text from x0 to x1 with its top at top: words of
// glyph-like strokes (stems, bars, bowls and descenders) in the ink given,
// as dense as 10-point type at 600 dpi, their edges smoothed.
void textLine(BenchPicture& p, int x0, int x1, int top, uint32_t seed, uint8_t r, uint8_t g, uint8_t b) {
    const uint8_t ink[3] = {r, g, b};
    int x = x0;
    uint32_t word = 0;
    while (x < x1 - 60) {
        const int letters = 2 + static_cast<int>(grain(word, seed, 7) % 8);
        for (int k = 0; k < letters && x < x1 - 30; ++k) {
            const uint32_t gr = grain(x, seed, 3);
            const int w = 22 + static_cast<int>(gr % 14), asc = (gr >> 8) % 3 == 0 ? 0 : 16;
            const int phase = 16 + static_cast<int>((gr >> 16) % 224);
            stroke(p, x, top + asc, x + 5, top + 52, ink, phase);                                // stem
            stroke(p, x, top + 16, x + w, top + 21, ink, phase);                                 // shoulder
            stroke(p, x, top + 47, x + w, top + 52, ink, phase);                                 // foot
            if ((gr >> 12) & 1) stroke(p, x + w - 5, top + 16, x + w, top + 52, ink, phase);       // bowl
            if ((gr >> 13) % 5 == 0) stroke(p, x + w - 5, top + 52, x + w, top + 68, ink, phase);  // descender
            x += w + 8;
        }
        x += 30;
        ++word;
    }
}

// Lines of body text, 10 points on 84 pixels, from top to the bottom:
// black with a blue link now and then, a red heading and a grey rule every
// 15 lines; a line that would reach into [skipTop, skipBottom) is left out.
void textColumn(BenchPicture& p, int x0, int x1, int top, int bottom, uint32_t seed, int skipTop = 0,
                int skipBottom = 0) {
    for (int line = 0; top + 70 < bottom; ++line, top += 84) {
        if (top + 80 > skipTop && top < skipBottom) continue;
        const uint32_t s = seed + static_cast<uint32_t>(line);
        if (line % 15 == 0) textLine(p, x0, x0 + (x1 - x0) / 2, top, s, 190, 30, 30);
        else if (line % 7 == 3) textLine(p, x0, x1, top, s, 20, 60, 200);
        else textLine(p, x0, x1, top, s, 0, 0, 0);
        if (line % 15 == 14) box(p, x0, top + 76, x1, top + 80, 128, 128, 128);
    }
}

}  // namespace

BenchPicture textPicture(int width, int height) {
    BenchPicture p = blank(width, height);
    // The feature's pale warm ground.
    box(p, 0, 0, width, height, 246, 242, 232);
    const int margin = width / 12, gutter = 120;
    const int middle = width / 2, bottom = height - margin;
    const int left0 = margin, left1 = middle - gutter / 2, right0 = middle + gutter / 2, right1 = width - margin;
    // The opening photograph to the page's edges over its upper part, the
    // heading band (a colour ramp with the title in white) laid on it, and
    // a caption under it.
    const int leadBottom = height * 45 / 100;
    photograph(p, 0, 0, width, leadBottom, PhotoLook{{1100, 1500, 800}, 30, 225});
    for (int x = margin; x < width - margin; ++x) {
        const int t = (x - margin) * 255 / (width - 2 * margin);
        box(p, x, margin, x + 1, margin + 260, static_cast<uint8_t>(30 + t / 3), static_cast<uint8_t>(60 + t / 4),
            static_cast<uint8_t>(150 + t / 3));
    }
    for (int l = 0; l < 2; ++l) textLine(p, margin + 80, middle + 600, margin + 50 + l * 100, 900 + l, 255, 255, 255);
    textLine(p, left0, left0 + (right1 - left0) * 2 / 3, leadBottom + 30, 950, 90, 90, 90);
    const int body = leadBottom + 160;

    // The right column: a shaded colour chart (printed with a screen's
    // grain) with gridlines and a curve over it, a bar chart on a tinted
    // panel below it, and a tinted sidebar of text to the foot of the page.
    const int fy0 = body, fy1 = body + 1100;
    for (int y = fy0; y < fy1; ++y)
        for (int x = right0; x < right1; ++x) {
            uint8_t* q = pixel(p, x, y);
            const int u = (x - right0) * 255 / (right1 - right0), v = (y - fy0) * 255 / (fy1 - fy0);
            const bool grid = (x - right0) % 150 < 3 || (y - fy0) % 150 < 3;
            const int shade[3] = {255 - v / 2, 200 - u / 3, 120 + u / 3};
            for (int c = 0; c < 3; ++c)
                q[c] = static_cast<uint8_t>(grid ? 90 : std::clamp(shade[c] + int(grain(x, y, c) % 41) - 20, 0, 255));
        }
    for (int x = right0; x < right1; ++x) {
        const int y = (fy0 + fy1) / 2 + static_cast<int>((fy1 - fy0) / 3 * (wave(x * 3, 1100) - 128) / 128.0);
        box(p, x, y - 6, x + 1, y + 6, 200, 20, 20);
    }
    const int bars = 900, panelTop = fy1 + 60, chartBottom = panelTop + bars - 60;
    box(p, right0, panelTop, right1, chartBottom + 60, 220, 232, 205);
    for (int i = 0; i < 10; ++i) {
        static const uint8_t colours[4][3] = {{220, 40, 40}, {40, 160, 60}, {40, 80, 220}, {250, 200, 30}};
        const uint8_t* c = colours[i % 4];
        const int x = right0 + 40 + i * (right1 - right0 - 80) / 10;
        const int h = (bars - 200) / 3 + (i * 173) % ((bars - 200) * 2 / 3);
        box(p, x, chartBottom - h, x + (right1 - right0 - 80) / 10 - 40, chartBottom, c[0], c[1], c[2]);
    }
    box(p, right0 + 20, chartBottom, right1 - 20, chartBottom + 6, 0, 0, 0);
    const int sideTop = chartBottom + 180;
    box(p, right0, sideTop, right1, bottom, 200, 215, 235);
    textColumn(p, right0 + 40, right1 - 40, sideTop + 60, bottom - 20, 1000);

    // The left column: a second photograph, then text round a tinted pull
    // quote.
    const int photoBottom = body + 1400;
    photograph(p, left0, body, left1, photoBottom, PhotoLook{{700, 900, 500}, 30, 225});
    const int quoteTop = photoBottom + 500, quoteBottom = quoteTop + 500;
    box(p, left0, quoteTop, left1, quoteBottom, 190, 215, 240);
    for (int line = 0, top = quoteTop + 50; top + 90 < quoteBottom; ++line, top += 110)
        textLine(p, left0 + 60, left1 - 60, top, 700 + static_cast<uint32_t>(line), 20, 60, 160);
    textColumn(p, left0, left1, photoBottom + 80, bottom, 0, quoteTop - 40, quoteBottom + 40);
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
