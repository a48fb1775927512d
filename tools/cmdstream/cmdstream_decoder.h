// Reader of the printer command stream: splits it into commands,
// decompresses swaths, follows the paper position, and renders each sheet's
// dots back into planes per ink. Written from the stream format alone; it
// shares nothing with the formatter that writes the stream, so the tests
// use it as their oracle and the front programs to show what was printed.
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
    int damaged = 0;  // commands on it that could not be read (not printed)
    std::vector<Swath> swaths;
};

// One job of the stream: from its job control string to the next one (the
// first job also holds what comes before its control string).
struct Job {
    size_t offset = 0;      // where it starts in the stream
    size_t firstSheet = 0;  // its sheets in Stream::sheets
    size_t sheetCount = 0;
    int endOfJob = 0;
    bool ok = true;         // every byte of it read as a command or idle
    std::string error;      // the first thing that was not
};

// The stream is read as the printer reads it: zero bytes between commands
// are idle; a command whose bytes cannot be read (a swath whose columns do
// not match its header, a field out of range) is taken whole by its length
// and not printed; bytes that are no command are passed over up to the
// next command. So a job cut short inside a command and ended with the
// printer flush (zero bytes, then the eject) leaves the next job readable.
// Whatever could not be read is told in `ok` and `error` (the first such
// thing), and in its job's.
struct Stream {
    bool ok = true;
    std::string error;
    std::vector<Job> jobs;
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

// The ink each rendered plane carries. Planes 0 to 2 are the colour pen's
// banks (cyan, magenta, yellow); configuration 4 adds the black pen as
// plane 3, configuration 6 the photo pen's banks as planes 3 to 5 (black,
// light cyan, light magenta, the order of its swaths' drop counts);
// configuration 1 has the black pen alone, as plane 0.
enum class Ink { None, Cyan, Magenta, Yellow, Black, LightCyan, LightMagenta };
Ink planeInk(int config, int plane);

// The plane that carries an ink in a configuration; -1 when none does.
int inkPlane(int config, Ink ink);

// The ink of plane n of a raster line as the driver's imaging hands it to
// the formatter with one bit per pixel: cyan, magenta, yellow, then black,
// or in configuration 6 light cyan, light magenta and black; the black
// plane alone in configuration 1.
Ink rasterPlaneInk(int config, int plane);

// The area one drop of an ink covers, in square inches, in a resolution
// mode. The rule: a drop covers the ink its halftoner's dot takes out of
// the pixels' levels, at the resolution the mode's code prints.
// - Resolution mode 1 (the draft mode: the matrix halftoner, or error
//   diffusion with every pen's dot value that of one pixel of full level):
//   every pen's drop covers its 1/300 by 1/600-inch cell.
// - Resolution modes 2 to 5 (print modes 2 to 5; print mode 3 prints in
//   resolution mode 2): a colour-pen drop (cyan, magenta, yellow) covers a
//   1/600-inch cell; the finer grids of modes 4 and 5 place the same drops
//   more finely, they do not make them smaller. A drop of the black pen or
//   of the photo pen (black, light cyan, light magenta) covers two such
//   cells: error diffusion gives black and light-ink dots twice the colour
//   dot value (512 against 255, 1023 against 511), and the enhanced
//   halftoner takes its dot out of unscaled black and light levels but out
//   of doubled colour levels, so at equal levels those pens lay half as
//   many drops, each carrying twice the ink.
// A solid black of the black cartridge alone thus covers the page in every
// mode (half a drop a 1/600-inch cell in print modes 1 to 3, one in 4 and
// 5). Print mode 2 with the matrix halftoner, which the stream does not
// tell from error diffusion, lays one black dot a pixel: its black shows
// twice as dark as it prints.
double dropArea(int resolutionMode, Ink ink);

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

// Sets each plane's nozzles and row offset for the parameters'
// configuration and resolution mode, with the pen offset alignB of the job
// control string (above 15 counts as 8).
void setPlaneGeometry(RenderParams& rp, int alignB);

// Renders one sheet. With trackPasses each dot keeps the list of passes
// that printed it.
Planes render(const Stream& s, int sheet, const RenderParams& p, int offset, bool trackPasses = false);

// Calls dot(plane, line, x, pass) for every dot the sheet's swaths print,
// at the place the printer lays it: line and x count from the picture's
// top left corner given by the parameters (and may fall outside it).
template <class DotFn>
void forEachDot(const Stream& s, int sheetIndex, const RenderParams& rp, int offset, DotFn&& dot) {
    if (sheetIndex < 0 || size_t(sheetIndex) >= s.sheets.size()) return;
    static const int kH[6] = {0, 1, 2, 4, 4, 8};
    const int mode = rp.resolutionMode < 1 || rp.resolutionMode > 5 ? 1 : rp.resolutionMode;
    const int hF = kH[mode];
    for (const Swath& w : s.sheets[size_t(sheetIndex)].swaths) {
        int planes[3];
        int count = 0;
        bool black = false;
        if (w.blackOrPhoto == 0) {
            planes[0] = 0, planes[1] = 1, planes[2] = 2;
            count = 3;
        } else if (rp.config == 6) {
            planes[0] = 3, planes[1] = 4, planes[2] = 5;
            count = 3;
        } else {
            planes[0] = rp.config == 4 ? 3 : 0;
            count = 1;
            black = true;
        }
        bool interlaced = false;
        if (mode == 5) interlaced = true;
        else if (mode == 4) interlaced = !black || w.penCode == 3;
        const int step = interlaced ? (mode == 5 ? 4 : 2) : 1;
        const int firstDot = int(w.firstPos) * hF / 8 - rp.leftMargin;
        for (int c = 0; c < w.columns; ++c) {
            const uint8_t* col = w.data.data() + size_t(c) * w.bytesPerColumn;
            for (int byte = 0; byte < w.bytesPerColumn; ++byte) {
                if (!col[byte]) continue;
                const int k = black ? 0 : byte / 8;
                if (k >= count) continue;
                const int plane = planes[k];
                const int nz = rp.planes[plane].nozzles;
                const int o = rp.planes[plane].rowOffset;
                for (int bit = 0; bit < 8; ++bit) {
                    if (!(col[byte] & (0x80 >> bit))) continue;
                    const int r = (black ? byte : byte - 8 * k) * 8 + bit;
                    if (r >= nz) continue;
                    int line = mode <= 3 ? int(w.y / 2) - rp.topMargin - (nz + o) + r
                                         : int(w.y) - rp.topMargin - 2 * (nz + o) + 1 + 2 * r;
                    line += offset - rp.firstLine;
                    const int x = firstDot + step * c - (r % 2 == 0 ? 8 * hF : 0);
                    dot(plane, line, x, w.pass);
                }
            }
        }
    }
}

}  // namespace cmdstream
