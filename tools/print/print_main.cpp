// k3820-print: prints a picture file (PNG, PPM or BMP) as one page through
// the K3820 printer driver and writes the printer command stream to a file.
//   k3820-print IMAGE -o OUT.prn [--paper letter|legal|a4] [--mode 1..5]
//               [--matching 1|2|3] [--cartridges color+black|color|black|color+photo]
//               [--halftone auto|pattern|diffusion] [--landscape] [--mono] [--qemf] [--pictures]
// With --pictures each printed sheet is also drawn, as the printer would
// lay its dots, to "OUT-sheet1.png" beside the stream file.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include "tools/cmdstream/sheet_picture.h"
#include "tools/install/install.h"
#include "tools/print/print_job.h"

static bool readStreamFile(const std::string& path, std::vector<uint8_t>& stream) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) return false;
    stream.resize(static_cast<size_t>(in.tellg()));
    in.seekg(0);
    return static_cast<bool>(in.read(reinterpret_cast<char*>(stream.data()), static_cast<std::streamsize>(stream.size())));
}

static int usage() {
    std::fprintf(stderr,
                 "usage: k3820-print IMAGE -o OUT.prn [--paper letter|legal|a4] [--mode 1..5] [--matching 1|2|3]\n"
                 "                   [--cartridges color+black|color|black|color+photo]\n"
                 "                   [--halftone auto|pattern|diffusion] [--landscape] [--mono] [--qemf] [--pictures]\n");
    return 2;
}

int main(int argc, char** argv) {
    std::string input, output;
    PrintOptions options;
    bool pictures = false;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "-o" && i + 1 < argc) {
            output = argv[++i];
        } else if (a == "--landscape") {
            options.landscape = true;
        } else if (a == "--mono") {
            options.mono = true;
        } else if (a == "--qemf") {
            options.qemf = true;
        } else if (a == "--pictures") {
            pictures = true;
        } else if (a.rfind("--", 0) == 0) {
            std::string name = a, value;
            size_t eq = a.find('=');
            if (eq != std::string::npos) {
                name = a.substr(0, eq);
                value = a.substr(eq + 1);
            } else if (i + 1 < argc) {
                value = argv[++i];
            }
            if (!parseOption(options, name, value)) {
                std::fprintf(stderr, "k3820-print: bad option %s\n", a.c_str());
                return usage();
            }
        } else if (input.empty()) {
            input = a;
        } else {
            return usage();
        }
    }
    if (input.empty() || output.empty()) return usage();
    // The driver is loaded from the build's module folder unless the caller
    // names another.
    if (!std::getenv("K3820_MODULE_PATH")) setenv("K3820_MODULE_PATH", install::builtModuleFolder().c_str(), 1);
    std::string error;
    std::unique_ptr<PictureReader> picture = openPicture(input, error);
    if (!picture) {
        std::fprintf(stderr, "k3820-print: %s\n", error.c_str());
        return 1;
    }
    // The stream goes to its file as the driver sends it; a job that fails
    // leaves no file behind.
    std::FILE* out = std::fopen(output.c_str(), "wb");
    if (!out) {
        std::fprintf(stderr, "k3820-print: cannot write %s\n", output.c_str());
        return 1;
    }
    size_t written = 0;
    bool writeFailed = false;
    auto write = [&](const uint8_t* data, size_t size) {
        if (std::fwrite(data, 1, size, out) != size) writeFailed = true;
        written += size;
        return !writeFailed;
    };
    auto rows = [&picture](int32_t first, int32_t count, uint8_t* bgr) { return picture->readRows(first, count, bgr); };
    bool printed = printPicture(picture->width, picture->height, rows, options, write, error);
    if (std::fclose(out) != 0) writeFailed = true;
    if (!printed || writeFailed) {
        std::remove(output.c_str());
        if (writeFailed) error = "cannot write " + output;
        else if (!picture->error().empty()) error = picture->error();
        std::fprintf(stderr, "k3820-print: %s\n", error.c_str());
        return 1;
    }
    picture.reset();
    std::printf("%s: %zu bytes\n", output.c_str(), written);
    if (pictures) {
        // The sheets are drawn from the stream file once printing is over.
        std::vector<uint8_t> stream;
        if (!readStreamFile(output, stream)) {
            std::fprintf(stderr, "k3820-print: cannot read %s\n", output.c_str());
            return 1;
        }
        cmdstream::SheetHints hints;
        hints.resolutionMode = options.printMode;
        if (options.cartridges == "color+photo") hints.config = 6;
        std::string notes;
        std::vector<std::string> files =
            cmdstream::writeSheetPictures(stream, cmdstream::pictureBase(output), hints, error, &notes);
        if (files.empty()) {
            std::fprintf(stderr, "k3820-print: %s\n", error.empty() ? "no sheet was printed" : error.c_str());
            return 1;
        }
        if (!notes.empty()) std::fprintf(stderr, "k3820-print: %s", notes.c_str());
        for (const std::string& f : files) std::printf("%s\n", f.c_str());
    }
    return 0;
}
