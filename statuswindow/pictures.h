// The pictures of the pages: complete BMP files kept as resources of type
// 261 (cartridges and ink gauges), drawn at their own size with one palette
// for the program built from the first one drawn, and plain bitmaps.
#pragma once

#include <cstddef>
#include <vector>

#include "platform/base/wintypes.h"

namespace sw {

constexpr int kPictureType = 261;
constexpr int kGaugeBase = 240;  // + level 0..8

void registerPictures();

// A BMP file's layout, read with every offset checked against its size.
struct BmpFile {
    int width = 0;
    int height = 0;
    int bitsPerPixel = 0;
    size_t pixelOffset = 0;
    size_t headerOffset = 14;
};
bool readBmpFile(const BYTE* bytes, size_t size, BmpFile* out);
// Our own 8-bit BMP files.
std::vector<BYTE> makeBmpFile(int width, int height, const std::vector<uint32_t>& table, const std::vector<BYTE>& rows);

// WM_PAINT of the pages.
void paintStatusPage(HWND page);
void paintCartridgePage(HWND page);
void paintAboutPage(HWND page);
void deletePicturePalette();

}  // namespace sw
