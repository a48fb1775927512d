#include "outside/k3print/stream_pages.h"

namespace {

constexpr uint32_t kSettingsRecord = 105;
constexpr uint32_t kSettingsSize = 356;  // with its 8-byte header
constexpr uint32_t kIndexRecord = 14;

uint32_t u32(const uint8_t* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

struct Span {
    uint32_t start, end;
};

// The size of the index that ends a stream of streamSize bytes, from its
// last four bytes; 0 when it cannot be one.
uint32_t indexSizeOf(const uint8_t* last4, uint64_t streamSize) {
    const uint32_t indexSize = u32(last4);
    if (streamSize < 4 + 16 || indexSize < 16 || indexSize > streamSize - 4) return 0;
    return indexSize;
}

// The pages' spans from the index (indexSize bytes found at indexAt).
bool pageSpans(const uint8_t* index, uint32_t indexSize, uint32_t indexAt, std::vector<Span>& spans) {
    spans.clear();
    if (u32(index) != kIndexRecord) return false;
    const uint32_t count = uint32_t(index[8] | (index[9] << 8));
    const uint32_t stride = uint32_t(index[10] | (index[11] << 8));
    if (stride < 4 || 16ull + uint64_t(count) * stride > indexSize) return false;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t start = u32(&index[12 + i * stride]);
        uint32_t end = i + 1 < count ? u32(&index[12 + (i + 1) * stride]) : indexAt;
        if (start < 4 || end > indexAt || start >= end) return false;
        spans.push_back(Span{start, end});
    }
    return true;
}

}  // namespace

bool splitStreamPages(const std::vector<uint8_t>& s, std::vector<StreamPage>& pages) {
    pages.clear();
    if (s.size() < 4 + 16 || s[0] != 'Q' || s[1] != 'E' || s[2] != 'M' || s[3] != 'F') return false;
    const uint32_t indexSize = indexSizeOf(&s[s.size() - 4], s.size());
    if (indexSize == 0) return false;
    const uint32_t indexAt = uint32_t(s.size()) - indexSize;
    std::vector<Span> spans;
    if (!pageSpans(&s[indexAt], indexSize, indexAt, spans)) return false;
    const uint8_t* last = nullptr;
    for (Span span : spans) {
        uint32_t start = span.start;
        const uint8_t* own = nullptr;
        while (start + 8 <= span.end && u32(&s[start]) == kSettingsRecord) {
            uint32_t size = u32(&s[start + 4]);
            if (size != kSettingsSize || start + size > span.end) return false;
            own = &s[start + 8];
            start += size;
        }
        if (!own && !last) return false;
        pages.push_back(StreamPage{start, span.end - start, own});
        if (own) last = own;
    }
    return true;
}

bool StreamFile::readAt(uint64_t at, uint8_t* out, size_t size) {
    in_.clear();
    in_.seekg(static_cast<std::streamoff>(at));
    return static_cast<bool>(in_.read(reinterpret_cast<char*>(out), static_cast<std::streamsize>(size)));
}

bool StreamFile::open(const std::string& path) {
    pages_.clear();
    in_.close();
    in_.open(path, std::ios::binary | std::ios::ate);
    if (!in_) return false;
    const auto end = in_.tellg();
    if (end < 0) return false;
    const uint64_t size = static_cast<uint64_t>(end);
    uint8_t magic[4], last4[4];
    if (size < 4 + 16 || size > 0xFFFFFFFFu || !readAt(0, magic, 4) || !readAt(size - 4, last4, 4)) return false;
    if (magic[0] != 'Q' || magic[1] != 'E' || magic[2] != 'M' || magic[3] != 'F') return false;
    const uint32_t indexSize = indexSizeOf(last4, size);
    if (indexSize == 0) return false;
    const uint32_t indexAt = uint32_t(size) - indexSize;
    std::vector<uint8_t> index(indexSize);
    std::vector<Span> spans;
    if (!readAt(indexAt, index.data(), indexSize) || !pageSpans(index.data(), indexSize, indexAt, spans)) return false;
    // Each page's settings records, read by their headers.
    bool any = false;
    for (Span span : spans) {
        uint32_t start = span.start, own = 0;
        uint8_t head[8];
        while (start + 8 <= span.end && readAt(start, head, 8) && u32(head) == kSettingsRecord) {
            uint32_t recordSize = u32(head + 4);
            if (recordSize != kSettingsSize || start + recordSize > span.end) return false;
            own = start + 8;
            start += recordSize;
        }
        if (!own && !any) return false;
        any = any || own;
        pages_.push_back(Page{start, span.end - start, own});
    }
    return true;
}

bool StreamFile::readPage(size_t i, std::vector<uint8_t>& records, const uint8_t*& devmode) {
    devmode = nullptr;
    if (i >= pages_.size()) return false;
    const Page& p = pages_[i];
    records.resize(p.size);
    if (!readAt(p.offset, records.data(), p.size)) return false;
    if (p.settings) {
        settings_.resize(kSettingsSize - 8);
        if (!readAt(p.settings, settings_.data(), settings_.size())) return false;
        devmode = settings_.data();
    }
    return true;
}
