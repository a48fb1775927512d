#include "romflash/image.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "platform/files/fileapi.h"

namespace romflash {

namespace {

constexpr std::array<uint32_t, 256> makeTable() {
    std::array<uint32_t, 256> t{};
    for (uint32_t n = 0; n < 256; ++n) {
        uint32_t c = n;
        for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        t[n] = c;
    }
    return t;
}
constexpr std::array<uint32_t, 256> kCrcTable = makeTable();

uint32_t be32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

}  // namespace

const char* imageProblemText(ImageProblem p) {
    switch (p) {
    case ImageProblem::None: return "image checked";
    case ImageProblem::Unreadable: return "image cannot be read";
    case ImageProblem::TooShort: return "image too short";
    case ImageProblem::BadMagic: return "not a firmware image";
    case ImageProblem::LengthMismatch: return "image length does not match its header";
    case ImageProblem::WrongVersion: return "image version does not match the description";
    case ImageProblem::BadChecksum: return "image checksum wrong";
    }
    return "image refused";
}

// Running CRC without the final inversion: start with 0xFFFFFFFF, invert at the end.
uint32_t crc32Update(uint32_t crc, const uint8_t* data, size_t size) {
    for (size_t i = 0; i < size; ++i) crc = kCrcTable[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    return crc;
}

ImageProblem checkImage(HANDLE file, DWORD size, int expectedVersion, ImageInfo* info) {
    if (size < kImageHeaderSize + kImageCrcSize) return ImageProblem::TooShort;
    if (SetFilePointer(file, 0, nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER) return ImageProblem::Unreadable;
    std::vector<uint8_t> block(4096);
    uint8_t header[kImageHeaderSize] = {};
    uint8_t tail[kImageCrcSize] = {};
    uint32_t crc = 0xFFFFFFFFu;
    DWORD seen = 0;
    const DWORD crcAt = size - DWORD(kImageCrcSize);
    while (seen < size) {
        DWORD want = DWORD(std::min<size_t>(block.size(), size - seen)), got = 0;
        if (!ReadFile(file, block.data(), want, &got, nullptr) || got != want) {
            SetFilePointer(file, 0, nullptr, FILE_BEGIN);
            return ImageProblem::Unreadable;
        }
        for (DWORD i = 0; i < got; ++i) {
            DWORD at = seen + i;
            if (at < kImageHeaderSize) header[at] = block[i];
            if (at >= crcAt) tail[at - crcAt] = block[i];
        }
        // Only the bytes before the checksum are summed.
        if (seen < crcAt) crc = crc32Update(crc, block.data(), std::min<DWORD>(got, crcAt - seen));
        seen += got;
    }
    // Nothing may follow the announced size either.
    uint8_t extra = 0;
    DWORD more = 0;
    BOOL readMore = ReadFile(file, &extra, 1, &more, nullptr);
    if (SetFilePointer(file, 0, nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER) return ImageProblem::Unreadable;
    if (std::memcmp(header, "K38F", 4) != 0) return ImageProblem::BadMagic;
    const int version = int(header[4]) << 8 | header[5];
    const uint32_t payload = be32(header + 6);
    if (!readMore || more != 0 || payload != size - kImageHeaderSize) return ImageProblem::LengthMismatch;
    if (expectedVersion >= 0 && version != expectedVersion) return ImageProblem::WrongVersion;
    if ((crc ^ 0xFFFFFFFFu) != be32(tail)) return ImageProblem::BadChecksum;
    if (info) {
        info->size = size;
        info->version = version;
    }
    return ImageProblem::None;
}

}  // namespace romflash
