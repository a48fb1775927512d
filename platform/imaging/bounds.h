// The bounds every picture read from outside (a page file, a scanned
// bitmap) is held to before anything is allocated for it: no page of the
// device is larger than 8.5 by 17 inches (the widest paper and the tallest
// custom size) at 1200 dots per inch, its finest resolution, in either
// orientation; no picture of the system is made at more than 4800 dots
// per inch (the scanner's highest resolution).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/imaging/dib.h"

namespace imaging {

constexpr int kMaxPageShortSide = 10200;  // 8.5 inches at 1200 dots per inch
constexpr int kMaxPageLongSide = 20400;   // 17 inches at 1200 dots per inch
constexpr int kMaxResolution = 4800;      // dots per inch

// What a JPEG page file's scans may hold. Each scan is a pass over the
// blocks of its components, so these bound a read's time: at most
// kMaxJpegScans scans (a progressive file of libjpeg's has 10, and no
// camera or scanner writes more than a few dozen), which code each
// coefficient of the page at most kMaxJpegPasses times over in all (a
// progressive file codes it about 3 times, a sequential one once).
constexpr int kMaxJpegScans = 300;
constexpr int kMaxJpegPasses = 8;

// What a TIFF page file's pieces may cost: at most kMaxTiffSamples samples
// a pixel (CMYK with four extra samples), and tiles that cover at most
// kMaxTiffCover times the picture's pixels, beyond a slack for a small
// picture in one or a few large tiles. Only the first directory is read.
constexpr int kMaxTiffSamples = 8;
constexpr uint64_t kMaxTiffCover = 4;
constexpr uint64_t kTiffCoverSlack = uint64_t(1) << 22;

// Empty when a picture of width x height pixels fits a page of the device
// (each side at least 1, the shorter at most kMaxPageShortSide, the longer
// at most kMaxPageLongSide); otherwise what is wrong, for a message.
std::optional<std::string> pageSizeFault(int64_t width, int64_t height);

// A resolution read from a file as dots per inch: 0 stays 0 (not given);
// a finite value from above 0 to kMaxResolution is rounded to the nearest
// whole dot (at least 1); anything else (negative, not a number, beyond
// the range) is nothing.
std::optional<int> saneResolution(double dotsPerInch);

// Empty when the bitmap whose 40-byte information header is at `header`
// (its layout checked against its bytes) fits a page and gives its
// resolution (pixels per metre) in range; otherwise what is wrong.
std::optional<std::string> dibFault(const BYTE* header, const DibLayout& layout);

// Reports a picture file that was not read, with why, on the debugger
// output channel ("<path>: <why>"), and sets the last error to
// ERROR_INVALID_DATA.
void reportRefused(const std::string& path, const std::string& why);

}  // namespace imaging
