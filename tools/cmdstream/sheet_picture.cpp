/*
 * Turns a decoded stream into one PNG picture per sheet. sheetGeometry settles the resolution mode
 * and pen configuration from the stream, unless the hints give them, and sizes a frame that holds
 * every dot. sheetPicture bins the dots of forEachDot into pixels at a chosen resolution. It then
 * turns the drop counts into ink coverage with dropArea and mixes them into RGB, with black
 * darkening every channel. writeSheetPictures decodes, writes each sheet through libpng, and then
 * deletes numbered pictures left from a longer earlier run.
 */
#include "tools/cmdstream/sheet_picture.h"

#include <png.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "formats/light_ink.h"

namespace cmdstream {

namespace {

// The horizontal factor alone decides modes 1, 2 and 5. Any other factor, including 0 when no
// control string was read, gives mode 4 unless the hint is 3.
int resolutionModeOf(const Stream& s, int hint) {
    switch (s.hFactor) {
    case 1: return 1;
    case 2: return 2;
    case 8: return 5;
    default: return hint == 3 ? 3 : 4;  // 1200 across: 600 or 1200 lines an inch
    }
}

// The configuration the swaths show: the second pen is the photo pen once
// one of its swaths counts light cyan or light magenta drops (a black-pen
// swath counts its drops in the first count alone).
int configOf(const Stream& s) {
    bool colour = false, black = false, photo = false;
    for (const Sheet& sheet : s.sheets)
        for (const Swath& w : sheet.swaths) {
            (w.blackOrPhoto ? black : colour) = true;
            if (w.blackOrPhoto && (w.drops[1] || w.drops[2])) photo = true;
        }
    // With no swaths at all this gives 1. Black swaths without colour ones also give 1, and colour
    // without black gives 3.
    if (colour && photo) return 6;
    if (colour && black) return 4;
    return colour ? 3 : 1;
}

int linesPerInch(int mode) { return mode >= 4 ? 1200 : 600; }

// libpng reports its errors by a long jump back here; nothing the jump
// passes over is used afterwards.
bool encodePng(png_structp png, png_infop info, FILE* f, const SheetPicture& p) {
    // The jump returns here with a nonzero value, and the picture is reported as not written.
    if (setjmp(png_jmpbuf(png))) return false;
    png_init_io(png, f);
    png_set_IHDR(png, info, png_uint_32(p.width), png_uint_32(p.height), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < p.height; ++y)
        png_write_row(png, const_cast<png_bytep>(p.rgb.data() + size_t(y) * size_t(p.width) * 3));
    png_write_end(png, nullptr);
    return true;
}

bool writePng(const std::string& path, const SheetPicture& p) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    const bool ok = png && info && encodePng(png, info, f, p);
    png_destroy_write_struct(png ? &png : nullptr, info ? &info : nullptr);
    // The file is closed on every path, and the result fails if either the encoding or the close
    // failed.
    return std::fclose(f) == 0 && ok;
}

}  // namespace

RenderParams sheetGeometry(const Stream& s, const SheetHints& hints) {
    RenderParams rp;
    // A resolution mode hint is used only when the horizontal factor is 4, the one case the factor
    // cannot settle by itself.
    rp.resolutionMode = hints.resolutionMode >= 1 && hints.resolutionMode <= 5 && s.hFactor == 4
                            ? resolutionModeOf(s, hints.resolutionMode)
                            : resolutionModeOf(s, 0);
    rp.config = hints.config == 1 || hints.config == 3 || hints.config == 4 || hints.config == 6 ? hints.config
                                                                                                 : configOf(s);
    const int hF = std::max(1, int(s.hFactor));
    const int mode = rp.resolutionMode;
    // Room for the leftmost nozzle column's offset and the tallest pen's
    // nozzles above the paper position, so every dot falls in the picture.
    // A line starts at the stream's left margin and runs its whole width.
    rp.leftMargin = -16 * hF;
    rp.topMargin = -(mode >= 4 ? 512 : 256);
    rp.width = int(s.leftMargin) + int(s.width ? s.width : 2400u * unsigned(hF)) + 32 * hF;
    uint32_t lowest = 0;
    for (const Sheet& sheet : s.sheets)
        for (const Swath& w : sheet.swaths) lowest = std::max(lowest, w.y);
    const int lines = mode >= 4 ? int(lowest) : int(lowest / 2);
    // A length of 0 falls back to 3300. In mode 2 that gives 3300 · 600 / 300 = 6600 lines, and
    // the height becomes 6600 + 256 + 150 = 7006.
    const int page = int(s.length ? s.length / unsigned(hF) : 3300u) * linesPerInch(mode) / 300;
    rp.height = std::max(page, lines) - rp.topMargin + linesPerInch(mode) / 4;
    setPlaneGeometry(rp, int(s.alignB));
    return rp;
}

SheetPicture sheetPicture(const Stream& s, int sheet, const SheetHints& hints, int dotsPerInch) {
    const RenderParams rp = sheetGeometry(s, hints);
    // The native grids are 300·hF dots per inch across and 600 or 1200 lines per inch down. The
    // requested resolution is clamped to 10 and at most the across grid.
    const int across = 300 * std::max(1, int(s.hFactor));
    const int down = linesPerInch(rp.resolutionMode);
    dotsPerInch = std::clamp(dotsPerInch, 10, across);
    SheetPicture p;
    p.width = int(int64_t(rp.width) * dotsPerInch / across);
    p.height = int(int64_t(rp.height) * dotsPerInch / down);
    // Prints per pixel and ink; each covers the area of one drop.
    std::vector<uint32_t> prints(size_t(p.width) * size_t(p.height) * 6, 0);
    forEachDot(s, sheet, rp, 0, [&](int plane, int line, int x, int) {
        const int px = int(int64_t(x) * dotsPerInch / across), py = int(int64_t(line) * dotsPerInch / down);
        // x and line are checked themselves because division truncates toward zero: x = -1 would
        // otherwise land in pixel column 0.
        if (x < 0 || line < 0 || px >= p.width || py >= p.height) {
            ++p.outside;
            return;
        }
        ++prints[(size_t(py) * size_t(p.width) + size_t(px)) * 6 + size_t(plane)];
        ++p.dots;
    });
    // Drops of each plane that fill a pixel (dropArea gives each pen's drop
    // its area); a light drop shows at the light-ink strength of its dark ink.
    double fill[6];
    // The drops that fill one pixel: at 100 dots per inch in mode 2, a pixel of 1/10000 square
    // inch takes 36 colour drops or 18 black ones.
    for (int plane = 0; plane < 6; ++plane)
        fill[plane] = 1.0 / (double(dotsPerInch) * dotsPerInch) / dropArea(rp.resolutionMode, planeInk(rp.config, plane));
    p.rgb.assign(size_t(p.width) * size_t(p.height) * 3, 255);
    for (size_t i = 0; i < size_t(p.width) * size_t(p.height); ++i) {
        double c = 0, m = 0, y = 0, k = 0;
        for (int plane = 0; plane < 6; ++plane) {
            // Each plane's coverage is capped at one full pixel, and a light ink adds only its
            // strength times its coverage to its dark channel.
            const double cover = std::min(1.0, prints[i * 6 + size_t(plane)] / fill[plane]);
            switch (planeInk(rp.config, plane)) {
            case Ink::Cyan: c += cover; break;
            case Ink::Magenta: m += cover; break;
            case Ink::Yellow: y += cover; break;
            case Ink::Black: k += cover; break;
            case Ink::LightCyan: c += inks::kLightInkStrength * cover; break;
            case Ink::LightMagenta: m += inks::kLightInkStrength * cover; break;
            case Ink::None: break;
            }
        }
        // Black multiplies every channel. For example, cyan coverage 0.5 with no black gives 255 ·
        // 0.5 + 0.5, stored as 128 in the red channel.
        auto channel = [k](double ink) {
            return uint8_t(255.0 * (1.0 - std::min(1.0, ink)) * (1.0 - std::min(1.0, k)) + 0.5);
        };
        p.rgb[i * 3] = channel(c);
        p.rgb[i * 3 + 1] = channel(m);
        p.rgb[i * 3 + 2] = channel(y);
    }
    return p;
}

std::vector<std::string> writeSheetPictures(const std::vector<uint8_t>& bytes, const std::string& base,
                                            const SheetHints& hints, std::string& error, std::string* notes) {
    const Stream s = decode(bytes);
    // Any unreadable command in the stream fails the whole call, and no picture is written.
    if (!s.ok) {
        error = "the command stream cannot be read: " + s.error;
        return {};
    }
    std::vector<std::string> written;
    for (size_t sheet = 0; sheet < s.sheets.size(); ++sheet) {
        const std::string path = base + "-sheet" + std::to_string(sheet + 1) + ".png";
        const SheetPicture picture = sheetPicture(s, int(sheet), hints);
        // A write failure returns an empty list, although pictures for earlier sheets are already
        // on disk.
        if (!writePng(path, picture)) {
            error = "cannot write " + path;
            return {};
        }
        if (picture.outside && notes)
            *notes += "sheet " + std::to_string(sheet + 1) + ": " + std::to_string(picture.outside) +
                      " dots fell outside the picture\n";
        written.push_back(path);
    }
    // Runs only after every sheet was written, so a failed run leaves older pictures in place.
    removeOtherSheetPictures(base, written.size());
    return written;
}

void removeOtherSheetPictures(const std::string& base, size_t sheets) {
    namespace fs = std::filesystem;
    const fs::path stem(base);
    const fs::path folder = stem.has_parent_path() ? stem.parent_path() : fs::path(".");
    const std::string prefix = stem.filename().string() + "-sheet";
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        // The name must be the prefix, at least one character, then ".png".
        if (name.size() <= prefix.size() + 4 || name.compare(0, prefix.size(), prefix) != 0 ||
            name.compare(name.size() - 4, 4, ".png") != 0)
            continue;
        const std::string number = name.substr(prefix.size(), name.size() - prefix.size() - 4);
        // Only a sheet number of one to six digits without a leading zero counts:
        // "out-sheet03.png" is kept. The limit also keeps stoul in range.
        if (number.empty() || number.size() > 6 || number[0] == '0' ||
            number.find_first_not_of("0123456789") != std::string::npos)
            continue;
        // With two sheets written, "out-sheet3.png" is removed. Errors while listing or removing
        // are ignored.
        if (std::stoul(number) > sheets) {
            std::error_code removed;
            fs::remove(it->path(), removed);
        }
    }
}

std::string pictureBase(const std::string& streamPath) {
    const size_t slash = streamPath.find_last_of('/');
    const size_t dot = streamPath.find_last_of('.');
    // The extension is kept when the last dot belongs to a folder name or starts the file name:
    // "a.d/f" and "dir/.rc" come back unchanged, while "dir/f.bin" gives "dir/f".
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash) || dot == slash + 1)
        return streamPath;
    return streamPath.substr(0, dot);
}

}  // namespace cmdstream
