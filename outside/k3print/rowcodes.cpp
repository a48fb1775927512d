#include "outside/k3print/rowcodes.h"

bool decodeTriByteRows(const uint8_t* code, size_t codeSize, uint32_t width, uint32_t rows, uint32_t stride,
                       std::vector<uint8_t>& out) {
    if (uint64_t(width) * 3 > stride) return false;
    out.assign(size_t(stride) * rows, 0);
    size_t in = 0;
    for (uint32_t r = 0; r < rows; ++r) {
        uint8_t* row = out.data() + size_t(r) * stride;
        uint32_t px = 0;
        while (px < width) {
            if (in >= codeSize) return false;
            uint8_t c = code[in++];
            if (c == 0) return false;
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
    out.reserve(outSize);
    size_t in = 0;
    while (out.size() < outSize) {
        if (in >= codeSize) return false;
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
