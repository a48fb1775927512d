// Printing one picture as a page through the graphics system and the
// rendering driver, as an application does: a printer DC with a settings
// record for the paper, print mode, colour matching and cartridges, one
// document of one page with the picture fitted to the printable area, and
// the printer command stream the driver wrote.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/base/wintypes.h"
#include "tools/print/image_file.h"

struct PrintOptions {
    std::string paper = "letter";    // letter, legal, a4
    int printMode = 2;               // 1 (300 dpi) to 5
    int colorMatching = 1;           // 1, 2, 3 (grey)
    std::string cartridges = "color+black";  // color+black, color, black, color+photo
    bool landscape = false;
    int halftone = 1;                // 1 auto, 3 pattern, 4 diffusion (the settings' halftone choices)
    bool mono = false;               // one-bit monochrome bands (halftone 2)
    bool qemf = false;               // record a QEMF spool stream instead
};

// Parses one option ("--paper=a4" style or a following value); false for
// an unknown option or a bad value.
bool parseOption(PrintOptions& o, const std::string& name, const std::string& value);

// Rows of a picture as the page asks for them: count rows from first (0 the
// top row) of B, G, R bytes, each padded to 4 bytes, to out; false fails
// the page.
using PictureRows = std::function<bool(int32_t first, int32_t count, uint8_t* out)>;

// Draws a width x height picture fitted to the printable area of a printer
// DC and centred, stretched with halftoning; its rows are read band by band
// until the page has ended. False when the graphics system refused it.
bool drawFittedPicture(HDC hdc, int32_t width, int32_t height, PictureRows rows);

// Each piece of the printer command stream goes to write as the driver
// sends it; write answering false fails the job.
using StreamWriter = std::function<bool(const uint8_t* data, size_t size)>;
bool printPicture(int32_t width, int32_t height, const PictureRows& rows, const PrintOptions& options,
                  const StreamWriter& write, std::string& error);
bool printPicture(const Picture& picture, const PrintOptions& options, const StreamWriter& write, std::string& error);
// The same with the whole stream collected in memory.
bool printPicture(const Picture& picture, const PrintOptions& options, std::vector<uint8_t>& stream,
                  std::string& error);
