// The driver's own dithering of solid colours for the one-bit band: a
// luminance through the contrast row of the intensity map, against a 16 x 16
// threshold matrix of the resolution, gives a 32 x 32 one-bit pattern.
#include <array>
#include <cmath>
#include <cstring>

#include "driver/core/dither.h"
#include "driver/core/hooks.h"

namespace {

// Rows by contrast, from the darkest curve to the lightest: each rises from
// 0 to 255 along a power curve and starts with the fixed opening values.
std::array<std::array<BYTE, 256>, 9> makeIntensityMap() {
    static const double gamma[9] = {1.0, 0.9, 0.8, 0.7, 0.6, 0.53, 0.47, 0.42, 0.38};
    static const BYTE row0[] = {0, 1, 2, 3, 3, 4, 5, 6};
    static const BYTE row4[] = {0, 9, 15, 19, 23, 26};
    static const BYTE row8[] = {0, 26, 41, 52, 60, 67};
    std::array<std::array<BYTE, 256>, 9> map{};
    for (int r = 0; r < 9; ++r) {
        const BYTE* start = r == 0 ? row0 : r == 4 ? row4 : r == 8 ? row8 : nullptr;
        int startCount = r == 0 ? 8 : (r == 4 || r == 8) ? 6 : 0;
        int prev = 0;
        for (int x = 0; x < 256; ++x) {
            int v = static_cast<int>(std::lround(255.0 * std::pow(x / 255.0, gamma[r])));
            if (x < startCount) v = start[x];
            if (v < prev) v = prev;
            map[static_cast<size_t>(r)][static_cast<size_t>(x)] = static_cast<BYTE>(v);
            prev = v;
        }
        map[static_cast<size_t>(r)][255] = 255;
    }
    return map;
}

// A 16 x 16 ordered-dither matrix (thresholds 1 to 255, well spread), with
// the fixed opening values of each resolution's matrix.
std::array<BYTE, 256> makeMatrix(const BYTE (&start)[8], int shift) {
    std::array<BYTE, 256> m{};
    for (int row = 0; row < 16; ++row)
        for (int col = 0; col < 16; ++col) {
            int x = (col + shift) & 15, y = (row + 3 * shift) & 15;
            int v = 0;
            for (int bit = 0; bit < 4; ++bit) {  // Bayer order of the 16 x 16 cell
                int bx = (x >> bit) & 1, by = (y >> bit) & 1;
                v |= ((bx ^ by) << (7 - 2 * bit)) | (by << (6 - 2 * bit));
            }
            m[static_cast<size_t>(col * 16 + row)] = static_cast<BYTE>(1 + v * 254 / 255);
        }
    for (int i = 0; i < 8; ++i) m[static_cast<size_t>(i)] = start[i];
    return m;
}

const BYTE kPat6Start[8] = {12, 44, 76, 124, 108, 52, 16, 1};
const BYTE kPat3Start[8] = {143, 175, 207, 135, 111, 79, 47, 103};

}  // namespace

const std::array<std::array<BYTE, 256>, 9> intensityMap = makeIntensityMap();
const std::array<BYTE, 256> pat_6_med = makeMatrix(kPat6Start, 0);
const std::array<BYTE, 256> pat_3_med = makeMatrix(kPat3Start, 5);

BYTE luminance(ULONG rgb) {
    ULONG r = rgb & 0xFF, g = (rgb >> 8) & 0xFF, b = (rgb >> 16) & 0xFF;
    return static_cast<BYTE>((5 * r + 9 * g + 2 * b) / 16);
}

BYTE intensityOf(const PDEV* pdev, BYTE lum) {
    int row = pdev->contrast >= 0 && pdev->contrast <= 8 ? pdev->contrast : 4;
    return intensityMap[static_cast<size_t>(row)][lum];
}

void ditherPattern(const PDEV* pdev, BYTE g, BYTE* pattern) {
    const std::array<BYTE, 256>& matrix = pdev->resolution == 300 ? pat_3_med : pat_6_med;
    std::memset(pattern, 0xFF, 128);
    for (int r = 0; r < 32; ++r)
        for (int c = 0; c < 32; ++c)
            if (g < matrix[static_cast<size_t>((c % 16) * 16 + r % 16)])
                pattern[r * 4 + c / 8] &= static_cast<BYTE>(~(0x80 >> (c % 8)));
}

ULONG DrvDitherColor(DHPDEV dhpdev, ULONG, ULONG rgb, ULONG* pul) {
    PDEV* pdev = static_cast<PDEV*>(dhpdev);
    if (!bValidatePDEV(pdev) || pul == nullptr) return DCR_HALFTONE;
    ditherPattern(pdev, intensityOf(pdev, luminance(rgb)), reinterpret_cast<BYTE*>(pul));
    return DCR_DRIVER;
}
