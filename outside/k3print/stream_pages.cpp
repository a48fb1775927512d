/*
 * Finds a QEMF stream's pages through one indexPages routine, which checks the magic and passes a
 * read callback to the shared page index reader. splitStreamPages reads from a vector by
 * bounds-checked copies. StreamFile reads from a file by seeking. StreamFile keeps only the index,
 * and readPage and readSettings fetch a page's records and settings on demand. Pointers from
 * splitStreamPages point into the caller's vector and last only as long as it is unchanged.
 */
#include "outside/k3print/stream_pages.h"

#include <cstring>
#include <utility>

#include "formats/qemf_pages.h"

namespace {

constexpr uint32_t kMagicSize = sizeof kQemfMagic;

// The pages of a stream of streamSize bytes, read through read(at, out,
// size): a QEMF magic, then pages as the shared page index reader finds
// them. A job that needs no finishing has no per-page values to hold.
template <typename ReadAt>
bool indexPages(uint64_t streamSize, ReadAt read, std::vector<StreamFile::Page>& pages) {
    pages.clear();
    uint8_t magic[kMagicSize];
    if (streamSize < kMagicSize || !read(0, magic, kMagicSize) || std::memcmp(magic, kQemfMagic, kMagicSize) != 0)
        return false;
    qemf::PageIndex index;
    if (qemf::readPageIndex(streamSize, read, 0, index) != qemf::PagesFault::none) return false;
    pages = std::move(index.pages);
    return true;
}

}  // namespace

bool splitStreamPages(const std::vector<uint8_t>& s, std::vector<StreamPage>& pages) {
    pages.clear();
    const auto read = [&s](uint64_t at, uint8_t* out, size_t size) {
        // Comparing at first keeps s.size() - at from wrapping around.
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
    // Clears the end-of-file or failure state a short read left, without which every later seek
    // and read fails.
    in_.clear();
    in_.seekg(static_cast<std::streamoff>(at));
    return static_cast<bool>(in_.read(reinterpret_cast<char*>(out), static_cast<std::streamsize>(size)));
}

bool StreamFile::open(const std::string& path) {
    pages_.clear();
    in_.close();
    // Opened at the end so that tellg gives the file's size.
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
    // The buffer is reused, so an earlier devmode pointer sees this page's settings.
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
