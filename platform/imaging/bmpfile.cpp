/*
 * Reads a BMP file held in memory. It checks the "BM" signature and has dibLayout check the
 * information header and colour table that follow the 14-byte file header. It then checks the
 * pixel offset from the file header against them and against the file's size, and copies the
 * colour table into BmpColour entries. bmpRow later finds each row from that offset.
 */
#include "platform/imaging/bmpfile.h"

#include "platform/base/byteorder.h"

namespace imaging {

namespace {
constexpr size_t kFileHeader = 14;
}  // namespace

std::optional<BmpFileLayout> readBmpFile(const BYTE* bytes, size_t size, RowOrder accepted) {
    if (!bytes || size < kFileHeader || bytes[0] != 'B' || bytes[1] != 'M') return std::nullopt;
    auto dib = dibLayout(bytes + kFileHeader, size - kFileHeader, accepted);
    if (!dib) return std::nullopt;
    BmpFileLayout f;
    f.dib = *dib;
    f.pixelOffset = getU32(bytes + 10);
    // dibLayout has checked that the header and colour table lie inside the file.
    const size_t tableEnd = kFileHeader + dib->bitsOffset;
    // The offset may not point into the headers or colour table, and every row must fit behind it:
    // 100 rows of 32 bytes need 3200 bytes after pixelOffset. Dividing instead of multiplying
    // keeps the test from overflowing.
    if (f.pixelOffset < tableEnd || f.pixelOffset > size ||
        (size - f.pixelOffset) / dib->rowBytes < size_t(dib->height))
        return std::nullopt;
    const BYTE* table = bytes + kFileHeader + getU32(bytes + kFileHeader);
    f.palette.resize(dib->colours);
    for (size_t i = 0; i < dib->colours; ++i) f.palette[i] = BmpColour{table[4 * i + 2], table[4 * i + 1], table[4 * i]};
    return f;
}

const BYTE* bmpRow(const BmpFileLayout& f, const BYTE* bytes, int y) {
    // Bottom-up files store the top row last: with height 3, y = 0 reads stored row 2.
    const size_t stored = f.dib.topDown ? size_t(y) : size_t(f.dib.height - 1 - y);
    return bytes + f.pixelOffset + stored * f.dib.rowBytes;
}

}  // namespace imaging
