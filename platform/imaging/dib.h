// The imaging library the control centre calls: device-independent
// bitmaps in global memory (40-byte header, colour table, bits bottom row
// first, rows padded to 4 bytes), page files in BMP, TIFF and JPEG, the
// fax page format (TIFF, CCITT group 4 "MMR", 1,728 pixels wide), content
// trimming and printing a picture on a printer drawing context.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/base/wintypes.h"

namespace imaging {

// The row orders a reader takes: bottom row first only (a positive
// height), or either (a negative height: top row first).
enum class RowOrder { BottomUp, Either };

// What a bitmap's header says, checked against the bytes really there.
struct DibLayout {
    int width = 0;
    int height = 0;         // rows
    bool topDown = false;   // the header's height was negative
    int bitsPerPixel = 0;   // 1, 4, 8, 24 or 32
    size_t colours = 0;     // colour table entries
    size_t bitsOffset = 0;  // from the header's start
    size_t rowBytes = 0;
};
std::optional<DibLayout> dibLayout(const BYTE* data, size_t size, RowOrder accepted = RowOrder::BottomUp);

// The grey of a colour, 0 black ... 255 white (luma weights, rounded).
constexpr int greyOf(int red, int green, int blue) { return (299 * red + 587 * green + 114 * blue + 500) / 1000; }

// A picture in memory: 8-bit grey or 24-bit RGB, top row first.
struct Picture {
    int width = 0;
    int height = 0;
    int channels = 1;  // 1 grey, 3 RGB
    int xDpi = 0, yDpi = 0;
    std::vector<BYTE> pixels;
    BYTE grey(int x, int y) const;
};

// The picture of a bitmap; nothing when it cannot be read, is larger than
// a page or has a resolution out of range (platform/imaging/bounds.h).
std::optional<Picture> pictureFromDib(HGLOBAL dib);
HGLOBAL dibFromPicture(const Picture& p, int bitsPerPixel /* 1, 8 or 24 */);

// Cuts a bitmap to start at the first row (from the top) holding a pixel
// darker than the threshold, keeping the full width and everything below;
// the new bitmap replaces the old one (freed). A bitmap without such a row
// or that cannot be read is handed back unchanged.
HGLOBAL trimToContent(HGLOBAL dib, int threshold);

enum class Format { Bmp, Tiff, Jpeg, FaxMmr };

// quality: the JPEG quality factor (2 best ... 255 smallest), 0 for the default.
// A save puts the whole file in place or leaves the target as it was: false
// with the last error set (ERROR_DISK_FULL, ERROR_PATH_NOT_FOUND when the
// folder is missing or a file stands in its place, ERROR_ACCESS_DENIED).
bool saveDib(HGLOBAL dib, const std::string& machinePath, Format format, int quality);
bool savePicture(const Picture& p, const std::string& machinePath, Format format, int quality, int bitsPerPixel);
// BMP, TIFF (any compression libtiff reads) or JPEG (grey, colour or
// CMYK, given as RGB), by the file's first bytes. Nothing when the file
// cannot be opened (last error ERROR_FILE_NOT_FOUND), or is damaged or out
// of bounds (shorter than 4 bytes, larger than a page, a resolution out of
// range, image data beyond the file's end or cut short, more JPEG scans or
// TIFF pieces than its pixels need: platform/imaging/bounds.h; last error
// ERROR_INVALID_DATA, or ERROR_NOT_ENOUGH_MEMORY when memory ran out). The
// debugger output says why in either case. Never throws.
std::optional<Picture> loadPicture(const std::string& machinePath);

// A fax page: the picture scaled to 1,728 x lines, 1 bit per pixel, as MMR.
bool saveFaxPage(const Picture& p, const std::string& machinePath, int lines);

}  // namespace imaging
