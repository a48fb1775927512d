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
// The program's icon (128), 32 x 32, drawn by code: a printer with its two
// cartridges, colour and black, above the paper.
std::vector<BYTE> programIcon();

// Our own 8-bit BMP files (read back with imaging::readBmpFile).
std::vector<BYTE> makeBmpFile(int width, int height, const std::vector<uint32_t>& table, const std::vector<BYTE>& rows);

// WM_PAINT of the pages.
void paintStatusPage(HWND page);
void paintCartridgePage(HWND page);
void paintAboutPage(HWND page);
// An owner-drawn control's WM_DRAWITEM (lParam): bitmap `id` stretched into the item.
void drawItemBitmap(LPARAM drawItem, int id);
// A dialog's WM_PAINT: bitmaps at (x, y) drawn width by height.
struct PlacedBitmap {
    int id, x, y, width, height;
};
void paintBitmaps(HWND dialog, const PlacedBitmap* list, size_t count);
void deletePicturePalette();

}  // namespace sw
