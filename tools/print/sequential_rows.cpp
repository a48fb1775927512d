/*
 * Serves the rows of a picture that decodes only from the top, keeping the last eight decoded rows
 * in a ring and restarting the decoder for older rows.
 */
#include "tools/print/sequential_rows.h"

#include <cstring>

void SequentialRows::setSize(int32_t w, int32_t h) {
    width = w;
    height = h;
    stride = pictureStride(w);
    kept_.assign(static_cast<size_t>(kKept) * static_cast<size_t>(stride), 0);
}

bool SequentialRows::readRows(int32_t first, int32_t count, uint8_t* out) {
    if (!rowsInside(first, count)) return false;
    if (failed_) return false;
    for (int32_t i = 0; i < count; ++i) {
        const int32_t y = first + i;
        // With next_ at 20, rows 12 to 19 are kept; row 11 or earlier needs a restart.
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
