// Pictures whose rows can only be decoded in order from the top (PNG and
// plain PPM): read a row at a time, so that memory does not grow with the
// picture.
#pragma once

#include <cstdint>
#include <vector>

#include "tools/print/image_file.h"

// Rows asked for again soon after they were decoded (bands of a page
// overlap by a row or two) come from the last few rows kept; a row before
// those starts the decoding again from the top. Once decoding fails every
// later read fails with the same error.
class SequentialRows : public PictureReader {
public:
    bool readRows(int32_t first, int32_t count, uint8_t* out) final;

protected:
    // Sets width, height and stride, and makes room for the kept rows.
    void setSize(int32_t w, int32_t h);
    // Back to the top row; false with error_ set.
    virtual bool restart() = 0;
    // The next row into row: width pixels of B, G, R (stride bytes, the
    // padding cleared); false with error_ set.
    virtual bool decodeRow(uint8_t* row) = 0;

private:
    static constexpr int32_t kKept = 8;
    uint8_t* slot(int32_t y) { return kept_.data() + static_cast<size_t>(y % kKept) * static_cast<size_t>(stride); }

    std::vector<uint8_t> kept_;  // kKept rows: row y in slot y % kKept
    int32_t next_ = 0;           // the row the decoder gives next
    bool failed_ = false;
};
