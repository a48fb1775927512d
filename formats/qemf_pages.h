// The pages of a QEMF spool stream, found by the page index that ends it:
// where each page's records lie past the settings records that open it,
// and where its last settings record's data is. The print processor and
// the finishing library both split a stream into pages with this one
// reader, so that they take and refuse the same streams.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/base/byteorder.h"
#include "formats/qemf_records.h"

namespace qemf {

struct IndexedPage {
    uint32_t offset;    // first record after the page's settings records
    uint32_t size;      // never 0: a page holds more than its settings
    uint32_t settings;  // data of the page's last settings record; 0 when it keeps the previous page's
};

struct PageIndex {
    uint32_t at = 0;  // stream offset of the index record
    uint32_t stride = 0;
    std::vector<uint8_t> record;  // the index record as it stands in the stream
    std::vector<IndexedPage> pages;

    // Page i's per-page values: the bytes of its entry behind its offset.
    const uint8_t* values(size_t i) const {
        return record.data() + pageindex::kEntries + i * stride + pageindex::kEntryFlags;
    }
};

// Why a stream's pages do not hold together.
enum class PagesFault {
    none,
    index,     // the index record: its size, type, count or stride
    pages,     // a page's place: before the records, past the index, or out of order
    settings,  // a page's settings records: of the wrong size, past the page, filling it,
               // or missing from the first page
};

// Reads the index of a stream of streamSize bytes through read(at, out,
// size), which answers false for bytes the stream does not hold (or
// raises, as the caller likes), into `index`. Every entry must leave room
// for valuesLength per-page bytes behind the page's offset. The magic is
// not looked at: the caller has it, or stands something else in its place.
// Checks: an index that ends the stream, lies after the magic and gives its
// own size twice; a type of QEMR_PAGEINDEX; entries that fit in it; page
// starts in order between the magic and the index; settings records of the
// driver's size inside their page and followed by more of it; a first page
// that brings its settings. Answers PagesFault::none, or what is wrong
// (then `index` holds no pages).
template <typename ReadAt>
PagesFault readPageIndex(uint64_t streamSize, ReadAt read, uint32_t valuesLength, PageIndex& index) {
    index = PageIndex{};
    const uint32_t magicSize = sizeof kQemfMagic;
    uint8_t last4[4];
    if (streamSize < magicSize + pageindex::kFixedSize || streamSize > 0xFFFFFFFFu || !read(streamSize - 4, last4, 4))
        return PagesFault::index;
    const uint32_t size = getU32(last4);
    if (size < pageindex::kFixedSize || size > streamSize - magicSize) return PagesFault::index;
    index.at = uint32_t(streamSize) - size;
    index.record.resize(size);
    if (!read(index.at, index.record.data(), size) || getU32(index.record.data()) != QEMR_PAGEINDEX ||
        getU32(index.record.data() + 4) != size)
        return PagesFault::index;
    const uint32_t count = getU16(&index.record[pageindex::kCount]);
    index.stride = getU16(&index.record[pageindex::kStride]);
    if (index.stride < 4 + uint64_t(valuesLength) || pageindex::kFixedSize + uint64_t(count) * index.stride > size)
        return PagesFault::index;
    auto entry = [&index](uint32_t i) { return getU32(&index.record[pageindex::kEntries + i * index.stride]); };
    auto refuse = [&index](PagesFault fault) {
        index.pages.clear();
        return fault;
    };
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t start = entry(i);
        const uint32_t end = i + 1 < count ? entry(i + 1) : index.at;
        if (start < magicSize || end > index.at || start >= end) return refuse(PagesFault::pages);
        // The settings records that open the page, read by their headers;
        // the last one holds the page's settings.
        uint32_t own = 0;
        uint8_t head[kQemrHeaderSize];
        while (start + kQemrHeaderSize <= end && read(start, head, kQemrHeaderSize) && getU32(head) == QEMR_DEVMODE) {
            if (getU32(head + 4) != kQemrDevmodeSize || kQemrDevmodeSize > end - start)
                return refuse(PagesFault::settings);
            own = start + kQemrHeaderSize;
            start += kQemrDevmodeSize;
        }
        if (start == end || (!own && i == 0)) return refuse(PagesFault::settings);
        index.pages.push_back(IndexedPage{start, end - start, own});
    }
    return PagesFault::none;
}

}  // namespace qemf
