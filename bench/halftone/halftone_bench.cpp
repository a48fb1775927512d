// Halftoner timing: a Letter page at 600 dpi through each converter.
//
//   k3820-halftone-bench [--plain] [--enhanced-only] [--noise] [fraction of a page, default 1]
//
// Times are the thread's processor time. --plain runs the enhanced
// converters' plain road instead of the lane converters (same dots, so the
// same checksums); --enhanced-only skips the print mode 2 halftoners. The
// environment variable K3820_CPU_LEVEL (baseline, sse4, avx2, avx512) runs
// the converters of one instruction-set level (platform/base/cpu.h).
//
// Enhanced converters (print mode 5): lines of 19,200 pixels, each sent
// twice per 600-dpi raster line (12,520 lines); error diffusion and the
// matrix halftoner (print mode 2): lines of 4,800 pixels, 6,260 lines, the
// colour function included. The page is a smooth synthetic image (ramps
// in every ink, so all weight rows and thresholds are exercised); --noise
// adds to every sample a strong pseudo-random grain, as a photo has, so
// that neighbouring pixels rarely repeat (the colour cache misses and the
// error terms vary). Only the converter calls are timed; each converter's
// line prints a checksum of every output byte, so that an optimised build
// can be checked against an earlier one.
#include <time.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "driver/imaging/colorconvert.h"
#include "driver/imaging/colorfunc.h"
#include "driver/imaging/enhanced.h"
#include "driver/imaging/enhanced_lanes.h"
#include "driver/imaging/halftone.h"

namespace {

// Processor time of this thread, so that other load on the machine does
// not count.
struct Clock {
    using time_point = double;
    static double now() {
        timespec ts{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
        return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
    }
};

double seconds(double a, double b) { return b - a; }

// FNV-1a over every output byte: two builds whose halftoners give the same
// dots print the same checksum.
uint32_t hashBytes(uint32_t h, const std::vector<BYTE>& bytes) {
    for (BYTE b : bytes) h = (h ^ b) * 16777619u;
    return h;
}

bool g_noise = false;

BYTE ramp(long x, long y, int ink) {
    int v = static_cast<int>((x / 37 + y / 23 + ink * 41) & 255);
    if (g_noise) {
        // A hash of the position: the same grain on every run.
        uint32_t h = static_cast<uint32_t>(x) * 73856093u ^ static_cast<uint32_t>(y) * 19349663u ^
                     static_cast<uint32_t>(ink + 1) * 83492791u;
        h = (h ^ (h >> 13)) * 0x5bd1e995u;
        v = std::clamp(v + static_cast<int>((h >> 16) % 97) - 48, 0, 255);
    }
    return static_cast<BYTE>(v);
}

void benchEnhanced(uint32_t inkSet, const char* name, long lines, double scale) {
    const int16_t W = 19200;
    HalftoneModule* m = qvHalftoneStartPage(inkSet, 0, W, 1, 4, nullptr);
    if (!m) return;
    const int inks = inkSet == 0 ? 1 : (inkSet == 3 ? 6 : 4);
    // 32 prepared line patterns, cycled.
    std::vector<std::vector<BYTE>> input(32, std::vector<BYTE>(6 * W));
    for (int p = 0; p < 32; ++p)
        for (int k = 0; k < inks; ++k)
            for (long x = 0; x < W; ++x) input[p][k * W + x] = ramp(x / 4, p * 8, k);
    std::vector<BYTE> out(6 * (W / 8));
    uint32_t hash = 2166136261u;
    double s = 0;
    for (long line = 0; line < lines; ++line) {
        auto t0 = Clock::now();
        qvHalftoneConvert(m, input[line & 31].data(), out.data(), line, 0, W - 4);
        s += seconds(t0, Clock::now());
        hash = hashBytes(hash, out);
    }
    double steps = double(lines) * (W - 4) * inks * 2;
    std::printf("%-34s %6ld lines  %7.2f s/page  %7.1f M ink-steps/s  checksum %08x\n", name, lines, s / scale,
                steps / s / 1e6, hash);
    qvHalftoneEndPage(m);
}

void benchLine(const char* name, bool errDiff, int bpp, long lines, double scale) {
    const LONG W = 4800;
    const ULONG P = 600;
    std::vector<BYTE> planes(9 * P), rgb(3 * W);
    std::vector<int16_t> errors(6 * W, 0);
    int16_t* runs[6] = {errors.data(), errors.data() + W, errors.data() + 2 * W, errors.data() + 3 * W, nullptr, nullptr};
    BYTE tone[256];
    for (int i = 0; i < 256; ++i) tone[i] = static_cast<BYTE>(i);
    ColorPixel pixel{};
    pixel.cache = InitCache();
    HalftoneLine h{};
    h.line = rgb.data();
    h.planes = planePointers(planes.data(), P, 4, bpp);
    h.first = 0;
    h.last = W - 1;
    h.width = W;
    h.configuration = 4;
    h.toneTable = tone;
    h.colorFunction = getColorFunction(4, 1, 0, 2);
    h.pixel = &pixel;
    h.identityTone = true;
    h.printModeCode = 2;
    h.bitsPerPixel = bpp;
    uint32_t hash = 2166136261u;
    double s = 0;
    for (long line = 0; line < lines; ++line) {
        for (LONG x = 0; x < W; ++x)
            for (int c = 0; c < 3; ++c) rgb[3 * x + c] = ramp(x, line, c);
        std::fill(planes.begin(), planes.end(), 0);
        h.rasterLine = line;
        auto t0 = Clock::now();
        if (errDiff)
            ErrDiffHalftone(h, runs, ErrDiffValues{2048, 255, 512});
        else
            MatrixHalftone(h);
        s += seconds(t0, Clock::now());
        hash = hashBytes(hash, planes);
    }
    std::printf("%-34s %6ld lines  %7.2f s/page  %7.1f M px/s  checksum %08x\n", name, lines, s / scale,
                double(lines) * W / s / 1e6, hash);
    DestroyColorCache(pixel.cache);
}

}  // namespace

int main(int argc, char** argv) {
    double scale = 1.0;  // fraction of a page
    bool enhancedOnly = false;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--plain") useEnhancedLanes(false);
        else if (a == "--enhanced-only") enhancedOnly = true;
        else if (a == "--noise") g_noise = true;
        else scale = std::atof(argv[i]);
    }
    if (scale <= 0) scale = 1.0;
    long enhancedLines = static_cast<long>(12520 * scale), lines = static_cast<long>(6260 * scale);
    std::printf("Letter page at 600 dpi (scale %.2f), %s input\n", scale, g_noise ? "noise-rich" : "smooth");
    benchEnhanced(0, "enhanced K2state (black)", enhancedLines, scale);
    benchEnhanced(2, "enhanced CMYK2state (four inks)", enhancedLines, scale);
    benchEnhanced(3, "enhanced CMYKcm2state (six inks)", enhancedLines, scale);
    if (enhancedOnly) return 0;
    benchLine("error diffusion, C M Y K, 1 bit", true, 1, lines, scale);
    benchLine("error diffusion, C M Y K, 2 bits", true, 2, lines, scale);
    benchLine("matrix, C M Y K, 1 bit", false, 1, lines, scale);
    return 0;
}
