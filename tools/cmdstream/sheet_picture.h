// Pictures of printed sheets: the dots a command stream lays on each sheet,
// shown in their inks' colours, so a person can see what the printer would
// print without a printer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/cmdstream/cmdstream_decoder.h"

namespace cmdstream {

// What the stream leaves open about the job; 0 lets the picture guess.
struct SheetHints {
    int config = 0;          // cartridge configuration 1, 3, 4 or 6
    int resolutionMode = 0;  // 1 to 5 (the stream tells all but 3 from 4)
};

struct SheetPicture {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;  // rows top to bottom, 3 bytes a pixel
    long dots = 0;             // dots the sheet prints inside the picture
    long outside = 0;          // dots the stream lays outside it (none for a stream the picture fits)
};

// The job geometry the stream's control string and swaths imply.
RenderParams sheetGeometry(const Stream& s, const SheetHints& hints);

// One sheet at dotsPerInch across (150 by default) over the printable
// width; each pixel shows how much of its area each ink covers, a drop
// covering the area dropArea (cmdstream_decoder.h) gives its pen and a
// light-ink drop showing at the light-ink strength of its dark ink.
SheetPicture sheetPicture(const Stream& s, int sheet, const SheetHints& hints, int dotsPerInch = 150);

// Writes one PNG file a sheet, named "<base>-sheet<N>.png" (N from 1), and
// answers the files written; an empty answer with error set when the stream
// cannot be read or a file cannot be written. A sheet whose dots do not all
// fit its picture adds a line saying how many fell outside to *notes.
// Pictures of the same base that an earlier stream of more sheets left
// are removed.
std::vector<std::string> writeSheetPictures(const std::vector<uint8_t>& stream, const std::string& base,
                                            const SheetHints& hints, std::string& error,
                                            std::string* notes = nullptr);
// Removes the files "<base>-sheet<N>.png" whose N is above sheets.
void removeOtherSheetPictures(const std::string& base, size_t sheets);

// The file name base for the pictures of a stream file: its path without
// the extension.
std::string pictureBase(const std::string& streamPath);

}  // namespace cmdstream
