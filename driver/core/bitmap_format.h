// Bits a pixel of an engine bitmap format.
#pragma once

#include "platform/engine/surface.h"

// 0 for the run-length formats and anything else the driver does not read.
inline ULONG formatBits(ULONG format) {
    switch (format) {
    case BMF_1BPP: return 1;
    case BMF_4BPP: return 4;
    case BMF_8BPP: return 8;
    case BMF_16BPP: return 16;
    case BMF_24BPP: return 24;
    case BMF_32BPP: return 32;
    default: return 0;
    }
}
