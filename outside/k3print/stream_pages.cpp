#include "outside/k3print/stream_pages.h"

#include <cstring>

#include "formats/byteorder.h"
#include "formats/qemf_records.h"

namespace {

namespace px = qemf::pageindex;
constexpr uint32_t kMagicSize = sizeof kQemfMagic;

struct Span {
    uint32_t start, end;
};

// The size of the index that ends a stream of streamSize bytes, from its
// last four bytes; 0 when it cannot be one.
uint32_t indexSizeOf(const uint8_t* last4, uint64_t streamSize) {
    const uint32_t indexSize = getU32(last4);
    if (streamSize < kMagicSize + px::kFixedSize || indexSize < px::kFixedSize || indexSize > streamSize - kMagicSize)
        return 0;
    return indexSize;
}

// The pages' spans from the index (indexSize bytes found at indexAt).
bool pageSpans(const uint8_t* index, uint32_t indexSize, uint32_t indexAt, std::vector<Span>& spans) {
    spans.clear();
    if (getU32(index) != QEMR_PAGEINDEX) return false;
    const uint32_t count = getU16(index + px::kCount);
    const uint32_t stride = getU16(index + px::kStride);
    if (stride < 4 || px::kFixedSize + uint64_t(count) * stride > indexSize) return false;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t start = getU32(&index[px::kEntries + i * stride]);
        uint32_t end = i + 1 < count ? getU32(&index[px::kEntries + (i + 1) * stride]) : indexAt;
        if (start < kMagicSize || end > indexAt || start >= end) return false;
        spans.push_back(Span{start, end});
    }
    return true;
}

}  // namespace

bool splitStreamPages(const std::vector<uint8_t>& s, std::vector<StreamPage>& pages) {
    pages.clear();
    if (s.size() < kMagicSize + px::kFixedSize || std::memcmp(s.data(), kQemfMagic, kMagicSize) != 0) return false;
    const uint32_t indexSize = indexSizeOf(&s[s.size() - 4], s.size());
    if (indexSize == 0) return false;
    const uint32_t indexAt = uint32_t(s.size()) - indexSize;
    std::vector<Span> spans;
    if (!pageSpans(&s[indexAt], indexSize, indexAt, spans)) return false;
    const uint8_t* last = nullptr;
    for (Span span : spans) {
        uint32_t start = span.start;
        const uint8_t* own = nullptr;
        while (start + kQemrHeaderSize <= span.end && getU32(&s[start]) == QEMR_DEVMODE) {
            uint32_t size = getU32(&s[start + 4]);
            if (size != kQemrDevmodeSize || start + size > span.end) return false;
            own = &s[start + kQemrHeaderSize];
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
    uint8_t magic[kMagicSize], last4[4];
    if (size < kMagicSize + px::kFixedSize || size > 0xFFFFFFFFu || !readAt(0, magic, kMagicSize) ||
        !readAt(size - 4, last4, 4))
        return false;
    if (std::memcmp(magic, kQemfMagic, kMagicSize) != 0) return false;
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
        uint8_t head[kQemrHeaderSize];
        while (start + kQemrHeaderSize <= span.end && readAt(start, head, kQemrHeaderSize) &&
               getU32(head) == QEMR_DEVMODE) {
            uint32_t recordSize = getU32(head + 4);
            if (recordSize != kQemrDevmodeSize || start + recordSize > span.end) return false;
            own = start + kQemrHeaderSize;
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
        settings_.resize(kDriverDevmodeSize);
        if (!readAt(p.settings, settings_.data(), settings_.size())) return false;
        devmode = settings_.data();
    }
    return true;
}
