// Decoders of the two run-length codes that the spool stream uses for
// bitmap rows: the 24-bit row code (literal pixels, white runs, repeated
// pixels) and PackBits. Both refuse a code that does not fill its output
// exactly or that runs past its input. The sizes come from the stream, so
// neither sizes its output before the code has shown it can fill it: a
// size the code bytes cannot produce, or beyond kMaxDecodedBytes, is
// refused at once, and the output grows as the code is decoded.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// The largest decoded bitmap (a whole page at 600 dpi in 24 bits is about 100 MB).
constexpr size_t kMaxDecodedBytes = size_t(256) << 20;

// Decodes `rows` rows of `width` pixels, each row padded to `stride` bytes.
bool decodeTriByteRows(const uint8_t* code, size_t codeSize, uint32_t width, uint32_t rows, uint32_t stride,
                       std::vector<uint8_t>& out);
// Decodes PackBits into exactly `outSize` bytes.
bool decodePackBits(const uint8_t* code, size_t codeSize, size_t outSize, std::vector<uint8_t>& out);
