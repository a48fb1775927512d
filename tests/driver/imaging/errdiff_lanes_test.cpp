// The lane walks of error diffusion (SSE2, SSE4.1 and AVX2, each at its
// instruction-set level) against the scalar walk: the same dots, the same
// untouched plane bytes and the same error runs, line after line, for
// every ink configuration, bit depth and walking direction.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "driver/imaging/errdiff.h"
#include "tests/support/cpu_levels.h"

namespace {

// Every ink level from 0 to 255 appears: each ink is its own mix of the
// pixel's bytes.
void mixedLevels(ColorPixel* p) {
    // Each cast wraps the sum to 0..255, so light cyan and light magenta cover the full range as
    // well: red 100 and blue 50 give light magenta 300 + 50 = 350, stored as 350 - 256 = 94.
    p->cyan = static_cast<BYTE>(255 - p->red);
    p->magenta = static_cast<BYTE>(255 - p->green);
    p->yellow = static_cast<BYTE>(255 - p->blue);
    p->black = static_cast<BYTE>(p->red ^ p->green);
    p->lightCyan = static_cast<BYTE>(p->green + p->blue);
    p->lightMagenta = static_cast<BYTE>(p->red * 3 + p->blue);
}

// One walk's state: planes (with stale bytes a line leaves alone) and
// error runs.
struct Walk {
    // Nine planes of P bytes cover the largest layout, configuration 6 at 2 bits per pixel, and 8
    // * 80 = 640 is the widest line the tests send.
    static constexpr ULONG P = 80;  // plane bytes: up to 640 pixels
    std::vector<BYTE> planes = std::vector<BYTE>(9 * P);
    // Six runs of width entries each, one run per error-carrying ink. The lanes copy is
    // overwritten from the scalar copy so both walks start from the same values.
    std::vector<int16_t> errors;
    int16_t* runs[6] = {};
    // runs[i] stays null for an ink the configuration lacks (errorRunPosition below 0). Otherwise
    // it points pos * width entries into errors, so configuration 6's black run, at position 5,
    // starts at 5 * width.
    Walk(int config, LONG width) : errors(6 * static_cast<size_t>(width)) {
        for (int i = 0; i < 6; ++i) {
            const int pos = errorRunPosition(config, static_cast<PlaneInk>(i));
            if (pos >= 0) runs[i] = errors.data() + static_cast<size_t>(pos) * static_cast<size_t>(width);
        }
    }
};

struct Case {
    int config, bpp;
    ErrDiffValues values;
};

// The lane walk at each level with a form of its own: SSE2 (the baseline),
// SSE4.1 and AVX2.
class ErrorDiffusionLaneLevels : public AtCpuLevel {};
// The suite is parameterised over three levels, and cpuLevelTestName turns each level into the
// name suffix of its test instance.
INSTANTIATE_TEST_SUITE_P(Levels, ErrorDiffusionLaneLevels,
                         ::testing::Values(cpu::Level::Baseline, cpu::Level::Sse4, cpu::Level::Avx2), cpuLevelTestName);

// In an SSE2 build the lane walk must exist. Elsewhere the test is skipped instead of failing.
TEST_P(ErrorDiffusionLaneLevels, AgreeWithTheScalarWalkOnRandomLines) {
#if defined(__SSE2__)
    ASSERT_TRUE(errDiffLanesAvailable());
#else
    if (!errDiffLanesAvailable()) GTEST_SKIP() << "no lane walk in this build";
#endif
    // Threshold, colour dot and black dot: the three sets setErrDiffValues derives for print mode
    // codes 2 and 3, 4, and 5.
    const ErrDiffValues kValues[] = {{2048, 255, 512}, {4096, 511, 1023}, {8192, 1023, 2047}};
    // Widths below, at and past byte boundaries, so spans end mid-byte, up to 640, the most the
    // Walk planes hold.
    const LONG kWidths[] = {1, 2, 3, 9, 17, 130, 257, 640};
    // A fixed seed makes every run draw the same lines, so a reported mismatch can be reproduced.
    std::mt19937 rng(11);
    auto uniform = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    // Counts the lines compared, checked at the end against every combination of the loops.
    int lines = 0;
    for (int config : {1, 3, 4, 6})
        for (int bpp : {1, 2})
            for (const ErrDiffValues& values : kValues)
                for (LONG width : kWidths) {
                    // The Walks live across the six lines of one combination, so error runs carry
                    // from line to line and later lines check continuation as well as a fresh
                    // start.
                    Walk scalar(config, width), lanes(config, width);
                    // Errors anywhere in 16 bits, so that sums saturate.
                    for (int16_t& e : scalar.errors) e = static_cast<int16_t>(uniform(-32768, 32767));
                    lanes.errors = scalar.errors;
                    std::vector<BYTE> rgb(3 * static_cast<size_t>(width));
                    BYTE tone[256];
                    // An inverting tone table. Lines whose number is not a multiple of 3 clear
                    // identityTone, so they run with this table set.
                    for (int i = 0; i < 256; ++i) tone[i] = static_cast<BYTE>(255 - i);
                    for (int line = 0; line < 6; ++line, ++lines) {
                        // Runs of one colour (the colour function is called
                        // only on changes), white and random pixels.
                        for (LONG x = 0; x < width;) {
                            // Runs of 1 to 40 pixels, cut at the line's end. Kind 0 is white, kind
                            // 1 is a new random colour per pixel, and kinds 2 and 3 repeat one
                            // colour over the whole run.
                            const LONG n = uniform(1, 40);
                            const int kind = uniform(0, 3);
                            const BYTE r = static_cast<BYTE>(uniform(0, 255)), g = static_cast<BYTE>(uniform(0, 255)),
                                       b = static_cast<BYTE>(uniform(0, 255));
                            for (LONG i = 0; i < n && x < width; ++i, ++x) {
                                BYTE* p = &rgb[3 * static_cast<size_t>(x)];
                                if (kind == 0) {
                                    p[0] = p[1] = p[2] = 255;
                                } else if (kind == 1) {
                                    p[0] = static_cast<BYTE>(uniform(0, 255));
                                    p[1] = static_cast<BYTE>(uniform(0, 255));
                                    p[2] = static_cast<BYTE>(uniform(0, 255));
                                } else {
                                    p[0] = r, p[1] = g, p[2] = b;
                                }
                            }
                        }
                        // On average a quarter of the plane bytes start non-zero, so any byte the
                        // two walks write or leave differently shows up in the comparison.
                        for (BYTE& b : scalar.planes) b = static_cast<BYTE>(uniform(0, 3) == 0 ? uniform(1, 255) : 0);
                        lanes.planes = scalar.planes;
                        // A quarter of lines start at pixel 0 and a quarter end at width - 1. last
                        // is drawn from first upwards, so first <= last always holds; at width 1
                        // both are 0.
                        LONG first = uniform(0, 3) == 0 ? 0 : uniform(0, static_cast<int>(width - 1));
                        LONG last = uniform(0, 3) == 0 ? width - 1 : uniform(static_cast<int>(first), static_cast<int>(width - 1));
                        // Both paths get the same line, range and tables. Each path has its own
                        // freshly zeroed ColorPixel, so neither inherits the other's last colour.
                        for (int path = 0; path < 2; ++path) {
                            Walk& w = path == 0 ? scalar : lanes;
                            ColorPixel pixel{};
                            HalftoneLine h{};
                            h.line = rgb.data();
                            h.planes = planePointers(w.planes.data(), Walk::P, config, bpp);
                            h.rasterLine = line;
                            h.first = first;
                            h.last = last;
                            h.width = width;
                            h.configuration = config;
                            h.toneTable = tone;
                            h.colorFunction = mixedLevels;
                            h.pixel = &pixel;
                            h.identityTone = line % 3 == 0;
                            h.printModeCode = 2;
                            h.bitsPerPixel = bpp;
                            // The path is chosen explicitly, so the scalar walk is the reference
                            // whatever the CPU level.
                            ErrDiffHalftonePath(path == 0 ? ErrDiffPath::Scalar : ErrDiffPath::Lanes, h, w.runs, values);
                        }
                        // ASSERT stops at the first differing line, before later lines can
                        // compound the difference. The message names the combination and the span.
                        ASSERT_EQ(scalar.planes, lanes.planes) << "config " << config << " bpp " << bpp
                                                               << " threshold " << values.threshold << " width " << width
                                                               << " line " << line << " pixels " << first << ".." << last;
                        ASSERT_EQ(scalar.errors, lanes.errors) << "config " << config << " bpp " << bpp
                                                               << " threshold " << values.threshold << " width " << width
                                                               << " line " << line << " pixels " << first << ".." << last;
                    }
                }
    // 4 configurations * 2 bit depths * 3 value sets * 8 widths * 6 lines = 1152, proving no
    // combination was left out.
    EXPECT_EQ(lines, 4 * 2 * 3 * 8 * 6);
}

// Values the lanes cannot hold exactly (a dot of 0 or 1, a threshold far
// out of range) take the scalar walk and still agree with it.
TEST(ErrorDiffusionLanes, ValuesOutsideTheLanesGiveTheScalarResult) {
    // Colour dot 0, black dot 1, and thresholds of -30000 and 40000. 40000 is above int16_t's
    // 32767 maximum.
    const ErrDiffValues kValues[] = {{2048, 0, 512}, {2048, 255, 1}, {-30000, 255, 512}, {40000, 255, 512}};
    const LONG width = 100;
    for (const ErrDiffValues& values : kValues)
        for (int bpp : {1, 2}) {
            // Only configuration 4 is checked. The pixels form a fixed ramp instead of random
            // ones.
            Walk scalar(4, width), lanes(4, width);
            std::vector<BYTE> rgb(3 * width);
            // x * 7 and x * 3 wrap in the BYTE cast, so the red and green bytes sweep 0..255 more
            // than once across the 100 pixels.
            for (LONG x = 0; x < width; ++x) rgb[3 * x] = BYTE(x * 7), rgb[3 * x + 1] = BYTE(x * 3), rgb[3 * x + 2] = BYTE(x);
            // Planes are not cleared between the four lines, and errors carry over. Both are
            // compared once, after the last line.
            for (int line = 0; line < 4; ++line)
                for (int path = 0; path < 2; ++path) {
                    Walk& w = path == 0 ? scalar : lanes;
                    ColorPixel pixel{};
                    HalftoneLine h{};
                    h.line = rgb.data();
                    h.planes = planePointers(w.planes.data(), Walk::P, 4, bpp);
                    h.rasterLine = line;
                    h.first = 0;
                    h.last = width - 1;
                    h.width = width;
                    h.configuration = 4;
                    h.colorFunction = mixedLevels;
                    h.pixel = &pixel;
                    h.identityTone = true;
                    h.bitsPerPixel = bpp;
                    ErrDiffHalftonePath(path == 0 ? ErrDiffPath::Scalar : ErrDiffPath::Lanes, h, w.runs, values);
                }
            // EXPECT rather than ASSERT, so every value set and bit depth reports its own result.
            EXPECT_EQ(scalar.planes, lanes.planes) << values.threshold << " " << values.colourDot << " " << bpp;
            EXPECT_EQ(scalar.errors, lanes.errors) << values.threshold << " " << values.colourDot << " " << bpp;
        }
}

}  // namespace
