// k3820-print: prints a picture file (PNG, PPM or BMP) as one page through
// the K3820 printer driver and writes the printer command stream to a file.
//   k3820-print IMAGE -o OUT.prn [--paper letter|legal|a4] [--mode 1..5]
//               [--matching 1|2|3] [--cartridges color+black|color|black|color+photo]
//               [--landscape] [--mono] [--qemf]
#include <cstdio>
#include <fstream>
#include <string>

#include "tools/print/print_job.h"

static int usage() {
    std::fprintf(stderr,
                 "usage: k3820-print IMAGE -o OUT.prn [--paper letter|legal|a4] [--mode 1..5] [--matching 1|2|3]\n"
                 "                   [--cartridges color+black|color|black|color+photo] [--landscape] [--mono] [--qemf]\n");
    return 2;
}

int main(int argc, char** argv) {
    std::string input, output;
    PrintOptions options;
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
    Picture picture;
    std::string error;
    if (!readPicture(input, picture, error)) {
        std::fprintf(stderr, "k3820-print: %s\n", error.c_str());
        return 1;
    }
    std::vector<uint8_t> stream;
    if (!printPicture(picture, options, stream, error)) {
        std::fprintf(stderr, "k3820-print: %s\n", error.c_str());
        return 1;
    }
    std::ofstream out(output, std::ios::binary);
    out.write(reinterpret_cast<const char*>(stream.data()), static_cast<std::streamsize>(stream.size()));
    if (!out) {
        std::fprintf(stderr, "k3820-print: cannot write %s\n", output.c_str());
        return 1;
    }
    std::printf("%s: %zu bytes\n", output.c_str(), stream.size());
    return 0;
}
