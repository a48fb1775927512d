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

BenchPicture textPicture(int width, int height) {
    BenchPicture p = blank(width, height);
    const int margin = width / 12;
    // A heading band in colour, a chart of bars and a photo-less figure box.
    box(p, margin, margin, width - margin, margin + 120, 30, 60, 150);
    for (int i = 0; i < 12; ++i) {
        static const uint8_t colours[4][3] = {{220, 40, 40}, {40, 160, 60}, {40, 80, 220}, {250, 200, 30}};
        const uint8_t* c = colours[i % 4];
        int x = margin + 200 + i * 260, h = 300 + (i * 173) % 900;
        box(p, x, 2200 - h, x + 180, 2200, c[0], c[1], c[2]);
    }
    box(p, margin + 100, 2200, width - margin - 100, 2206, 0, 0, 0);
    // Lines of text: words of glyph-like strokes, 10-point lines.
    for (int line = 0; line < 90; ++line) {
        const int top = 2500 + line * 46;
        if (top + 40 > height - margin) break;
        int x = margin;
        uint32_t word = 0;
        while (x < width - margin - 60) {
            const int letters = 2 + static_cast<int>(grain(word, line, 7) % 8);
            for (int k = 0; k < letters && x < width - margin - 30; ++k) {
                const uint32_t g = grain(x, line, 3);
                const int w = 14 + static_cast<int>(g % 12), asc = (g >> 8) % 3 == 0 ? 0 : 10;
                box(p, x, top + asc, x + 3, top + 34, 0, 0, 0);                  // stem
                box(p, x, top + 20, x + w, top + 23, 0, 0, 0);                  // bar
                if ((g >> 12) & 1) box(p, x + w - 3, top + 18, x + w, top + 34, 0, 0, 0);
                x += w + 6;
            }
            x += 22;
            ++word;
        }
        if (line % 15 == 14) box(p, margin, top + 42, width - margin, top + 44, 128, 128, 128);  // a rule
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
