#include "setup/drvsetup/lzexpand.h"

#include <cstring>

#include "platform/base/byteorder.h"

namespace drvsetup {

namespace {

constexpr uint8_t kMagic[8] = {'S', 'Z', 'D', 'D', 0x88, 0xF0, 0x27, 0x33};
constexpr size_t kHeader = 14;  // magic, mode 'A', missing character, 32-bit length
constexpr size_t kWindow = 4096;
constexpr size_t kStart = kWindow - 16;

}  // namespace

bool lzCompressed(const std::vector<uint8_t>& file) {
    return file.size() >= sizeof kMagic && std::memcmp(file.data(), kMagic, sizeof kMagic) == 0;
}

std::optional<std::vector<uint8_t>> lzExpand(const std::vector<uint8_t>& file) {
    if (!lzCompressed(file)) return file;
    if (file.size() < kHeader || file[8] != 'A') return std::nullopt;
    uint32_t length = getU32(file.data() + 10);
    std::vector<uint8_t> out;
    // The header's length bounds the output; the input bounds it as well
    // (one code byte gives at most 18 bytes), so a forged length costs nothing.
    size_t bound = (file.size() - kHeader) * 18;
    out.reserve(length < bound ? length : bound);
    uint8_t window[kWindow];
    std::memset(window, ' ', sizeof window);
    size_t pos = kStart, at = kHeader;
    while (at < file.size() && out.size() < length) {
        uint8_t flags = file[at++];
        for (int bit = 0; bit < 8 && at < file.size() && out.size() < length; ++bit) {
            if (flags & (1u << bit)) {
                uint8_t c = file[at++];
                out.push_back(c);
                window[pos] = c;
                pos = (pos + 1) % kWindow;
                continue;
            }
            if (at + 1 >= file.size()) return std::nullopt;  // a match code cut off
            size_t from = file[at] | (static_cast<size_t>(file[at + 1] & 0xF0) << 4);
            size_t count = (file[at + 1] & 0x0F) + 3u;
            at += 2;
            for (size_t i = 0; i < count && out.size() < length; ++i) {
                uint8_t c = window[(from + i) % kWindow];
                out.push_back(c);
                window[pos] = c;
                pos = (pos + 1) % kWindow;
            }
        }
    }
    if (out.size() != length) return std::nullopt;
    return out;
}

}  // namespace drvsetup
