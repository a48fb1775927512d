#include "tools/print/sequential_rows.h"

#include <cstring>

void SequentialRows::setSize(int32_t w, int32_t h) {
    width = w;
    height = h;
    stride = static_cast<int32_t>((static_cast<int64_t>(w) * 3 + 3) / 4 * 4);
    kept_.assign(static_cast<size_t>(kKept) * static_cast<size_t>(stride), 0);
}

bool SequentialRows::readRows(int32_t first, int32_t count, uint8_t* out) {
    if (first < 0 || count < 0 || static_cast<int64_t>(first) + count > height) {
        error_ = "rows outside the picture";
        return false;
    }
    if (failed_) return false;
    for (int32_t i = 0; i < count; ++i) {
        const int32_t y = first + i;
        if (y < next_ - kKept) {
            if (!restart()) {
                failed_ = true;
                return false;
            }
            next_ = 0;
        }
        for (; next_ <= y; ++next_)
            if (!decodeRow(slot(next_))) {
                failed_ = true;
                return false;
            }
        std::memcpy(out + static_cast<size_t>(i) * static_cast<size_t>(stride), slot(y), static_cast<size_t>(stride));
    }
    return true;
}
