// Enhanced converters with the inks of a pixel side by side in the 16-bit
// lanes of one vector register (SSE2, the x86-64 baseline; AVX2; and split
// converters, whose carry chain runs apart from the shares, errors and
// bits taken many pixels at a time: on AVX-512 processors, and on AVX2 ones
// for four inks). They give the same dots,
// counts, carries, line errors and random steps as the plain converters of
// enhanced.cpp, which stay the reference and the road of other processors.
#pragma once

#include <cstdint>

#include "platform/base/wintypes.h"

struct HalftoneModule;

// Dots in a plane byte, for both converters' dot counts (a table: the
// processor's bit count instruction is not in the baseline instruction set,
// and the library's routine is a call).
struct DotsInByte {
    uint8_t of[256];
    constexpr DotsInByte() : of() {
        for (int v = 0; v < 256; ++v)
            for (int bit = 0; bit < 8; ++bit) of[v] = static_cast<uint8_t>(of[v] + ((v >> bit) & 1));
    }
};
inline constexpr DotsInByte kDotsInByte;

// True when this build has the lane converters.
bool enhancedLanesAvailable();

// Converts pixels first..first + count - 1 (already cut to the module's
// width) for ink set 0, 2 or 3 with the widest converters usable
// (platform/base/cpu.h: AVX-512, else AVX2, else SSE2), starting at the
// random index start; adds the random steps taken to *steps. Returns false, with the module, the
// steps and the output planes' bits left for the plain converter to redo,
// when a carry went where 16-bit lanes would not follow the plain
// arithmetic exactly (a joint magenta dot from a carry below -28688).
//
// *runs: in, the id of the runs of equal pixels (and their descriptors) a
// call on this thread made from this same input, unchanged since, or 0;
// they are used again when they are still the thread's last. Out, the id of
// the runs the line was cut into (0 when there are none to use again).
bool enhancedLanesConvert(HalftoneModule* module, const BYTE* input, BYTE* output, LONG first, LONG count,
                          uint8_t start, uint32_t* steps, uint32_t* runs);
