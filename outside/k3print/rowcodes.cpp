/*
 * Decodes the spool stream's two bitmap row codes into a caller's vector, which is cleared first
 * and grows only as the code is read, so a false return can leave part of the output in it. Each
 * decoder first refuses an output size beyond kMaxDecodedBytes or beyond what codeSize bytes could
 * produce. Then each code byte is checked against both ends before it is used. Code bytes left
 * after the output is full are not read.
 */
#include "outside/k3print/rowcodes.h"

namespace {
// The most pixels one white run of the 24-bit row code covers (2 code bytes).
constexpr uint32_t kLongestWhiteRun = 0x3FFF;
// The most bytes one PackBits run yields (2 code bytes).
constexpr size_t kLongestPackBitsRun = 128;
}  // namespace

bool decodeTriByteRows(const uint8_t* code, size_t codeSize, uint32_t width, uint32_t rows, uint32_t stride,
                       std::vector<uint8_t>& out) {
    out.clear();
    if (uint64_t(width) * 3 > stride) return false;
    if (uint64_t(stride) * rows > kMaxDecodedBytes) return false;
    // Every row takes at least one white run per longest run of its width.
    const uint64_t leastPerRow = 2 * ((uint64_t(width) + kLongestWhiteRun - 1) / kLongestWhiteRun);
    if (uint64_t(rows) * leastPerRow > codeSize) return false;
    size_t in = 0;
    for (uint32_t r = 0; r < rows; ++r) {
        // Zero-filled, so the stride padding past width * 3 stays 0.
        out.resize(out.size() + stride, 0);
        uint8_t* row = out.data() + size_t(r) * stride;
        uint32_t px = 0;
        while (px < width) {
            if (in >= codeSize) return false;
            uint8_t c = code[in++];
            if (c == 0) return false;
            // 0x01 to 0x7F: that many literal pixels follow, three bytes each.
            if (c < 0x80) {
                if (px + c > width || in + 3u * c > codeSize) return false;
                for (uint32_t k = 0; k < 3u * c; ++k) row[3 * px + k] = code[in + k];
                in += 3u * c;
                px += c;
            } else if (c < 0xC0) {
                if (in >= codeSize) return false;
                uint32_t n = (uint32_t(c - 0x80) << 8) | code[in++];
                if (n == 0 || px + n > width) return false;
                for (uint32_t k = 0; k < 3 * n; ++k) row[3 * px + k] = 0xFF;
                px += n;
            } else {
                uint32_t n = c - 0xC0u;
                if (n == 0 || px + n > width || in + 3 > codeSize) return false;
                for (uint32_t k = 0; k < n; ++k)
                    for (int b = 0; b < 3; ++b) row[3 * (px + k) + b] = code[in + b];
                in += 3;
                px += n;
            }
        }
    }
    return true;
}

bool decodePackBits(const uint8_t* code, size_t codeSize, size_t outSize, std::vector<uint8_t>& out) {
    out.clear();
    // A two-byte repeat run yields at most 128 bytes and a literal run fewer bytes than it takes,
    // so a larger outSize cannot be filled.
    if (outSize > kMaxDecodedBytes || outSize > codeSize / 2 * kLongestPackBitsRun + codeSize) return false;
    size_t in = 0;
    while (out.size() < outSize) {
        if (in >= codeSize) return false;
        // 0 to 127 copies n + 1 literal bytes; -1 to -127 repeats the next byte 1 - n times (2 to
        // 128); -128 is skipped.
        int8_t n = int8_t(code[in++]);
        if (n >= 0) {
            size_t count = size_t(n) + 1;
            if (in + count > codeSize || out.size() + count > outSize) return false;
            out.insert(out.end(), code + in, code + in + count);
            in += count;
        } else if (n != -128) {
            size_t count = size_t(1 - n);
            if (in >= codeSize || out.size() + count > outSize) return false;
            out.insert(out.end(), count, code[in++]);
        }
    }
    return true;
}
