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

#include "tools/print/image_file.h"

struct PrintOptions {
    std::string paper = "letter";    // letter, legal, a4
    int printMode = 2;               // 1 (300 dpi) to 5
    int colorMatching = 1;           // 1, 2, 3 (grey)
    std::string cartridges = "color+black";  // color+black, color, black, color+photo
    bool landscape = false;
    bool mono = false;               // one-bit monochrome bands
    bool qemf = false;               // record a QEMF spool stream instead
};

// Parses one option ("--paper=a4" style or a following value); false for
// an unknown option or a bad value.
bool parseOption(PrintOptions& o, const std::string& name, const std::string& value);

// Each piece of the printer command stream goes to write as the driver
// sends it; write answering false fails the job.
using StreamWriter = std::function<bool(const uint8_t* data, size_t size)>;
bool printPicture(const Picture& picture, const PrintOptions& options, const StreamWriter& write, std::string& error);
// The same with the whole stream collected in memory.
bool printPicture(const Picture& picture, const PrintOptions& options, std::vector<uint8_t>& stream,
                  std::string& error);
