// Ink plane layout of one raster line: one bit per pixel, bit 7 first,
// planes P bytes apart, in the order of the cartridge configuration and
// bits per pixel. The formatter reads the planes in this same order.
//
//   configuration  1 bit per pixel       2 bits per pixel
//   1              K                     K
//   3              C M Y                 C C2 M M2 Y Y2
//   4              C M Y K               C C2 M M2 Y Y2 K
//   6              C M Y LC LM K         C C2 M M2 Y Y2 LC LM K
#pragma once

#include <cstdint>

#include "platform/base/wintypes.h"

enum PlaneInk : int {
    PLANE_CYAN = 0,
    PLANE_MAGENTA,
    PLANE_YELLOW,
    PLANE_BLACK,
    PLANE_LIGHT_CYAN,
    PLANE_LIGHT_MAGENTA,
    PLANE_CYAN2,
    PLANE_MAGENTA2,
    PLANE_YELLOW2,
    PLANE_INK_COUNT
};

// Plane pointers of one line, null for planes the configuration lacks.
struct InkPlanes {
    BYTE* plane[PLANE_INK_COUNT];
};

// Position of an ink's plane in the buffer, -1 when the layout has none.
inline int planePosition(int configuration, int bitsPerPixel, PlaneInk ink) {
    bool two = bitsPerPixel == 2 && configuration != 1;
    switch (configuration) {
        case 1: return ink == PLANE_BLACK ? 0 : -1;
        case 3:
        case 4:
        case 6: {
            if (!two) {
                static const int kOne4[PLANE_INK_COUNT] = {0, 1, 2, 3, -1, -1, -1, -1, -1};
                static const int kOne6[PLANE_INK_COUNT] = {0, 1, 2, 5, 3, 4, -1, -1, -1};
                int p = configuration == 6 ? kOne6[ink] : kOne4[ink];
                if (configuration == 3 && ink == PLANE_BLACK) p = -1;
                return p;
            }
            static const int kTwo4[PLANE_INK_COUNT] = {0, 2, 4, 6, -1, -1, 1, 3, 5};
            static const int kTwo6[PLANE_INK_COUNT] = {0, 2, 4, 8, 6, 7, 1, 3, 5};
            int p = configuration == 6 ? kTwo6[ink] : kTwo4[ink];
            if (configuration == 3 && ink == PLANE_BLACK) p = -1;
            return p;
        }
        default: return -1;
    }
}

// Number of planes of a layout (0 for an unknown configuration).
inline int planeCount(int configuration, int bitsPerPixel) {
    bool two = bitsPerPixel == 2 && configuration != 1;
    switch (configuration) {
        case 1: return 1;
        case 3: return two ? 6 : 3;
        case 4: return two ? 7 : 4;
        case 6: return two ? 9 : 6;
        default: return 0;
    }
}

inline InkPlanes planePointers(BYTE* buffer, uint32_t planeBytes, int configuration, int bitsPerPixel) {
    InkPlanes p{};
    for (int i = 0; i < PLANE_INK_COUNT; ++i) {
        int pos = planePosition(configuration, bitsPerPixel, static_cast<PlaneInk>(i));
        p.plane[i] = pos < 0 ? nullptr : buffer + static_cast<uint32_t>(pos) * planeBytes;
    }
    return p;
}

// Error runs of the error-diffusion halftoner, in buffer order:
// 1: K; 3: C M Y; 4: C M Y K; 6: C M Y LC LM K. Position -1 when absent.
inline int errorRunPosition(int configuration, PlaneInk ink) {
    switch (configuration) {
        case 1: return ink == PLANE_BLACK ? 0 : -1;
        case 3: return ink <= PLANE_YELLOW ? static_cast<int>(ink) : -1;
        case 4: return ink <= PLANE_BLACK ? static_cast<int>(ink) : -1;
        case 6: {
            static const int k6[6] = {0, 1, 2, 5, 3, 4};
            return ink < 6 ? k6[ink] : -1;
        }
        default: return -1;
    }
}
inline int errorRunCount(int configuration) {
    return configuration == 1 ? 1 : (configuration == 3 ? 3 : (configuration == 4 ? 4 : (configuration == 6 ? 6 : 0)));
}
