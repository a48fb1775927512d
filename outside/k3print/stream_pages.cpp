#include "outside/k3print/stream_pages.h"

namespace {
uint32_t u32(const uint8_t* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
}  // namespace

bool splitStreamPages(const std::vector<uint8_t>& s, std::vector<StreamPage>& pages) {
    pages.clear();
    if (s.size() < 4 + 16 || s[0] != 'Q' || s[1] != 'E' || s[2] != 'M' || s[3] != 'F') return false;
    const uint32_t indexSize = u32(&s[s.size() - 4]);
    if (indexSize < 16 || indexSize > s.size() - 4) return false;
    const uint32_t indexAt = uint32_t(s.size()) - indexSize;
    if (u32(&s[indexAt]) != 14) return false;
    const uint32_t count = uint32_t(s[indexAt + 8] | (s[indexAt + 9] << 8));
    const uint32_t stride = uint32_t(s[indexAt + 10] | (s[indexAt + 11] << 8));
    if (stride < 4 || 16ull + uint64_t(count) * stride > indexSize) return false;
    const uint8_t* last = nullptr;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t start = u32(&s[indexAt + 12 + i * stride]);
        uint32_t end = i + 1 < count ? u32(&s[indexAt + 12 + (i + 1) * stride]) : indexAt;
        if (start < 4 || end > indexAt || start >= end) return false;
        const uint8_t* own = nullptr;
        while (start + 8 <= end && u32(&s[start]) == 105) {
            uint32_t size = u32(&s[start + 4]);
            if (size != 356 || start + size > end) return false;
            own = &s[start + 8];
            start += size;
        }
        if (!own && !last) return false;
        pages.push_back(StreamPage{start, end - start, own});
        if (own) last = own;
    }
    return true;
}
