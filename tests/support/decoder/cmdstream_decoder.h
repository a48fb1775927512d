// Test-only reader of the printer command stream: splits it into commands,
// decompresses swaths, follows the paper position, and renders each sheet's
// dots back into planes per ink. Written from the stream format alone; it
// shares nothing with the formatter that writes the stream.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace cmdstream {

// One command as found in the stream.
struct Command {
    uint8_t code = 0;   // byte 2: 0x81, 0x82, 0x24, 0x03, 0x07, 0x6D, 0x05
    uint8_t sub = 0;    // 0x07/0x05 commands: the byte after the code
    uint8_t arg = 0;    // 0x07 'v' 's' 't' and 0x05: the argument byte
    size_t offset = 0;  // where it starts in the stream
    std::vector<uint8_t> bytes;
};

struct Swath {
    int sheet = 0;
    int index = 0;          // swath number on its sheet
    uint32_t y = 0;         // head position in 1/1200 inch since the paper load
    uint8_t penCode = 0;
    uint8_t direction = 0;
    uint8_t blackOrPhoto = 0;
    uint8_t bytesPerColumn = 0;
    uint8_t density = 0;
    bool compressed = false;
    uint16_t columns = 0;
    uint16_t firstPos = 0;  // 1/2400 inch
    uint16_t lastPos = 0;
    uint16_t advanceAfter = 0;
    uint16_t drops[3] = {0, 0, 0};
    uint8_t nextPenCode = 0;
    uint8_t nextDirection = 0;
    uint8_t nextBlackOrPhoto = 0;
    uint16_t nextFirstPos = 0;
    uint16_t nextLastPos = 0;
    std::vector<uint8_t> data;  // columns first to last, bytesPerColumn each
    int pass = 0;               // pass number on the sheet (split halves share one)
};

struct Sheet {
    uint16_t paperValue = 0;  // the paper-load block's value
    bool ejected = false;
    std::vector<Swath> swaths;
};

struct Stream {
    bool ok = true;
    std::string error;
    std::vector<Command> commands;
    // Job control string.
    int controlStrings = 0;
    unsigned dpi = 0;
    unsigned hFactor = 0;
    unsigned layout = 0;
    unsigned width = 0;
    unsigned length = 0;
    unsigned bitsPerPixel = 0;
    unsigned leftMargin = 0;
    unsigned topMargin = 0;
    unsigned alignB = 0;
    int startMarks = 0;
    int endMarks = 0;
    int endOfJob = 0;
    std::vector<char> paperSources;
    std::vector<int> bannerModes;
    std::vector<Sheet> sheets;
};

Stream decode(const std::vector<uint8_t>& bytes);

// What the stream does not tell: the job's geometry.
struct PlaneGeometry {
    int nozzles = 0;
    int rowOffset = 0;
};

struct RenderParams {
    int config = 1;           // working configuration 1, 3, 4 or 6
    int resolutionMode = 1;   // 1 to 5
    int leftMargin = 0;       // the store's left margin in columns
    int topMargin = 0;        // the store's top margin in raster lines
    int width = 0;            // dots per plane line
    int height = 0;           // raster lines to render
    int firstLine = 0;        // raster line shown as the picture's first
    PlaneGeometry planes[6];
};

// Dots of one sheet per plane: count of times each dot was printed, and
// the passes that printed it.
struct Planes {
    int width = 0;
    int height = 0;
    int offset = 0;  // vertical offset added to every decoded line
    std::vector<std::vector<uint8_t>> count;          // [plane][line * width + x]
    struct Print {
        int plane, line, x, pass;
    };
    std::vector<Print> prints;  // every dot printed, with its pass (only when asked)
    long outside = 0;  // dots that fell outside the picture
};

// Renders one sheet. With trackPasses each dot keeps the list of passes
// that printed it.
Planes render(const Stream& s, int sheet, const RenderParams& p, int offset, bool trackPasses = false);

}  // namespace cmdstream
