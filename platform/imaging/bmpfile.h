// BMP files held in memory (a resource's bytes, a file read whole): the
// 14-byte file header ("BM", size, the bits' offset) and then a bitmap
// (platform/imaging/dib.h). Every size, count and offset in the headers is
// checked against the bytes really there, so a hostile file is refused
// rather than read beyond its end.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "platform/base/wintypes.h"
#include "platform/imaging/dib.h"

namespace imaging {

struct BmpColour {
    BYTE red = 0;
    BYTE green = 0;
    BYTE blue = 0;
};

struct BmpFileLayout {
    DibLayout dib;                   // the bitmap, its offsets from the information header
    size_t headerOffset = 14;        // the information header, from the file's start
    size_t pixelOffset = 0;          // the bits, from the file's start, as the file header says
    std::vector<BmpColour> palette;  // the colour table, dib.colours entries, in file order
};

// The layout of a BMP file, or nothing when it is not one or does not hold
// what its headers say: the bits' offset must lie behind the colour table
// and leave room for every row in the file. The file header's size field is
// not trusted; the real size is. Uncompressed 1, 4, 8, 24 and 32 bits a
// pixel, with colour tables of any length up to 2 to the power of the
// depth; top-down files only when `accepted` takes either row order.
// This is the one reader of BMP files: resources in memory, page files
// (loadPicture) and the picture files the print tool reads.
std::optional<BmpFileLayout> readBmpFile(const BYTE* bytes, size_t size, RowOrder accepted = RowOrder::BottomUp);

// Row y of the picture, counted from the top whatever the file's row
// order; `bytes` is the file the layout was read from, 0 <= y < height.
const BYTE* bmpRow(const BmpFileLayout& f, const BYTE* bytes, int y);

}  // namespace imaging
