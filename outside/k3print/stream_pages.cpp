#include "outside/k3print/stream_pages.h"

#include <cstring>

#include "platform/base/byteorder.h"
#include "formats/qemf_records.h"

namespace {

namespace px = qemf::pageindex;
constexpr uint32_t kMagicSize = sizeof kQemfMagic;

// The pages of a stream of streamSize bytes, read through read(at, out,
// size), which answers false for bytes the stream does not hold. The one
// set of rules both readers keep: the magic, an index that ends the stream
// and lies after the magic, page starts in order between the magic and the
// index, settings records of the driver's size inside their page, and a
// first page that brings its settings.
template <typename ReadAt>
bool indexPages(uint64_t streamSize, ReadAt read, std::vector<StreamFile::Page>& pages) {
    pages.clear();
    uint8_t magic[kMagicSize], last4[4];
    if (streamSize < kMagicSize + px::kFixedSize || streamSize > 0xFFFFFFFFu || !read(0, magic, kMagicSize) ||
        !read(streamSize - 4, last4, 4))
        return false;
    if (std::memcmp(magic, kQemfMagic, kMagicSize) != 0) return false;
    const uint32_t indexSize = getU32(last4);
    if (indexSize < px::kFixedSize || indexSize > streamSize - kMagicSize) return false;
    const uint32_t indexAt = uint32_t(streamSize) - indexSize;
    std::vector<uint8_t> index(indexSize);
    if (!read(indexAt, index.data(), indexSize) || getU32(index.data()) != QEMR_PAGEINDEX) return false;
    const uint32_t count = getU16(&index[px::kCount]);
    const uint32_t stride = getU16(&index[px::kStride]);
    if (stride < 4 || px::kFixedSize + uint64_t(count) * stride > indexSize) return false;
    bool any = false;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t start = getU32(&index[px::kEntries + i * stride]);
        const uint32_t end = i + 1 < count ? getU32(&index[px::kEntries + (i + 1) * stride]) : indexAt;
        if (start < kMagicSize || end > indexAt || start >= end) return false;
        // The page's settings records, read by their headers.
        uint32_t own = 0;
        uint8_t head[kQemrHeaderSize];
        while (start + kQemrHeaderSize <= end && read(start, head, kQemrHeaderSize) && getU32(head) == QEMR_DEVMODE) {
            const uint32_t recordSize = getU32(head + 4);
            if (recordSize != kQemrDevmodeSize || start + recordSize > end) return false;
            own = start + kQemrHeaderSize;
            start += recordSize;
        }
        if (!own && !any) return false;
        any = any || own;
        pages.push_back(StreamFile::Page{start, end - start, own});
    }
    return true;
}

}  // namespace

bool splitStreamPages(const std::vector<uint8_t>& s, std::vector<StreamPage>& pages) {
    pages.clear();
    const auto read = [&s](uint64_t at, uint8_t* out, size_t size) {
        if (at > s.size() || size > s.size() - at) return false;
        std::memcpy(out, s.data() + at, size);
        return true;
    };
    std::vector<StreamFile::Page> found;
    if (!indexPages(s.size(), read, found)) return false;
    for (const StreamFile::Page& p : found)
        pages.push_back(StreamPage{p.offset, p.size, p.settings ? s.data() + p.settings : nullptr});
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
    const auto read = [this](uint64_t at, uint8_t* out, size_t size) { return readAt(at, out, size); };
    if (indexPages(static_cast<uint64_t>(end), read, pages_)) return true;
    pages_.clear();  // a refused file has no pages to read
    return false;
}

bool StreamFile::readSettings(size_t i, const uint8_t*& devmode) {
    devmode = nullptr;
    if (i >= pages_.size()) return false;
    if (!pages_[i].settings) return true;
    settings_.resize(kDriverDevmodeSize);
    if (!readAt(pages_[i].settings, settings_.data(), settings_.size())) return false;
    devmode = settings_.data();
    return true;
}

bool StreamFile::readPage(size_t i, std::vector<uint8_t>& records, const uint8_t*& devmode) {
    devmode = nullptr;
    if (i >= pages_.size()) return false;
    const Page& p = pages_[i];
    records.resize(p.size);
    return readAt(p.offset, records.data(), p.size) && readSettings(i, devmode);
}
