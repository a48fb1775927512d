// Samples of 8 bits, or of 16 bits with the high byte first.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/base/byteorder.h"
#include "platform/base/wintypes.h"

namespace scanio {

inline unsigned getSample(const BYTE* line, size_t i, bool wide) {
    return wide ? getBE16(line + 2 * i) : line[i];
}

inline void setSample(BYTE* line, size_t i, unsigned v, bool wide) {
    if (wide) {
        putBE16(line + 2 * i, uint16_t(v));
    } else {
        line[i] = BYTE(v);
    }
}

inline long clampSample(long v, bool wide) { return v < 0 ? 0 : v > (wide ? 65535 : 255) ? (wide ? 65535 : 255) : v; }

}  // namespace scanio
