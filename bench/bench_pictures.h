// Pictures the print bench prints: a Letter page rendered at 600 dpi
// (5100 x 6600 pixels) as a photo (smooth colour fields under a strong
// grain, so that neighbouring pixels rarely repeat) or as a page of text
// and graphics as dense as a rendered magazine page: on a pale ground, an
// opening photograph to the page's edges under a heading band, a second
// photograph, two columns of 10-point glyph-like text with smoothed edges,
// coloured headings and links, a shaded chart with a curve, a bar chart on
// a tinted panel, a tinted pull quote and a tinted sidebar. Both are made
// the same on every run.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace bench {

// Top-down rows of B, G, R bytes, each row padded to 4 bytes (a 24-bit DIB).
struct BenchPicture {
    int width = 0;
    int height = 0;
    int stride = 0;
    std::vector<uint8_t> bgr;
};

constexpr int kPageWidth = 5100;
constexpr int kPageHeight = 6600;

BenchPicture photoPicture(int width = kPageWidth, int height = kPageHeight);
BenchPicture textPicture(int width = kPageWidth, int height = kPageHeight);

// Writes the picture as a binary PPM (P6, maximum 255); false on failure.
bool writePpm(const BenchPicture& picture, const std::string& path);

}  // namespace bench
