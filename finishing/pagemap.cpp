#include "finishing/pagemap.h"

#include "finishing/crc32.h"
#include "finishing/zarn.h"
#include "platform/base/byteorder.h"
#include "platform/base/lasterror.h"
#include "platform/files/fileapi.h"

namespace {
const char* const PAGEMAP = "PAGEMAP";
const char* const DEVMDMAP = "DEVMDMAP";
constexpr uint32_t kIndexFixedSize = qemf::pageindex::kFixedSize;
constexpr uint32_t kMagicSize = sizeof kQemfMagic;

class CopyReader {
public:
    explicit CopyReader(const std::string& path) {
        h_ = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, 0);
        if (h_ == INVALID_HANDLE_VALUE) zarnRaiseLastError(__LINE__, PAGEMAP);
        DWORD high = 0;
        DWORD low = GetFileSize(h_, &high);
        if (low == INVALID_FILE_SIZE && GetLastError() != 0) zarnRaiseLastError(__LINE__, PAGEMAP);
        // Stream offsets are 32-bit: a larger copy cannot be a valid stream.
        if (high != 0) zarnRaise(ERROR_INVALID_DATA, __LINE__, PAGEMAP);
        size_ = low;
    }
    ~CopyReader() { CloseHandle(h_); }
    CopyReader(const CopyReader&) = delete;
    CopyReader& operator=(const CopyReader&) = delete;

    uint32_t size() const { return size_; }
    // Reads exactly n bytes at offset; anything less is a broken stream.
    void readAt(uint32_t offset, uint8_t* buffer, uint32_t n, const char* module) {
        if (uint64_t(offset) + n > size_) zarnRaise(ERROR_INVALID_DATA, __LINE__, module);
        if (SetFilePointer(h_, LONG(offset), nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER &&
            GetLastError() != 0)
            zarnRaiseLastError(__LINE__, module);
        DWORD got = 0;
        if (!ReadFile(h_, buffer, n, &got, nullptr)) zarnRaiseLastError(__LINE__, module);
        if (got != n) zarnRaise(ERROR_INVALID_DATA, __LINE__, module);
    }

private:
    HANDLE h_;
    uint32_t size_ = 0;
};

uint32_t fieldValuesLength(const JobInfo& info) {
    uint32_t total = 0;
    for (const auto& f : info.fieldMap) total += f.length;
    return total;
}
}  // namespace

void loadSpoolCopy(const std::string& path, JobInfo& info, PageMaps& maps) {
    maps.clear();
    CopyReader copy(path);
    const uint32_t fileSize = copy.size();

    // The page index ends the stream; its last 4 bytes repeat its size.
    if (fileSize < kMagicSize + kIndexFixedSize) zarnRaise(ERROR_INVALID_DATA, __LINE__, PAGEMAP);
    uint8_t tail[4];
    copy.readAt(fileSize - 4, tail, 4, PAGEMAP);
    const uint32_t indexSize = getU32(tail);
    if (indexSize < kIndexFixedSize || indexSize > fileSize - kMagicSize) zarnRaise(ERROR_INVALID_DATA, __LINE__, PAGEMAP);
    const uint32_t indexOffset = fileSize - indexSize;
    std::vector<uint8_t> index(indexSize);
    copy.readAt(indexOffset, index.data(), indexSize, PAGEMAP);
    if (getU32(index.data()) != QEMR_PAGEINDEX || getU32(index.data() + 4) != indexSize)
        zarnRaise(ERROR_INVALID_DATA, __LINE__, PAGEMAP);
    const uint32_t count = getU16(index.data() + qemf::pageindex::kCount);
    const uint32_t stride = getU16(index.data() + qemf::pageindex::kStride);
    const uint32_t valuesLength = (info.valid && !info.fieldMap.empty()) ? fieldValuesLength(info) : 0;
    // Each entry holds the page's offset and then its per-page values.
    if (stride < 4 + valuesLength) zarnRaise(ERROR_INVALID_DATA, __LINE__, PAGEMAP);
    if (uint64_t(count) * stride + kIndexFixedSize > indexSize) zarnRaise(ERROR_INVALID_DATA, __LINE__, PAGEMAP);

    // Page map: page i runs from its entry's offset to the next page's, the
    // last one to the index. Pages lie after the magic, in order, and none is empty.
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t start = getU32(index.data() + qemf::pageindex::kEntries + i * stride);
        uint32_t end = (i + 1 < count) ? getU32(index.data() + qemf::pageindex::kEntries + (i + 1) * stride) : indexOffset;
        if (start < kMagicSize || end > indexOffset || start >= end) zarnRaise(ERROR_INVALID_DATA, __LINE__, PAGEMAP);
        maps.pages[int(i + 1)] = PageSpan{start, end - start};
    }
    info.pageCount = count;

    // Devmode map: the devmode records that open a page give its devmode
    // (the last one wins); a page without one keeps the previous page's.
    for (uint32_t i = 1; i <= count; ++i) {
        auto found = maps.pages.find(int(i));
        if (found == maps.pages.end()) zarnRaise(ERROR_INVALID_DATA, __LINE__, DEVMDMAP);
        PageSpan& span = found->second;
        const uint32_t pageEnd = span.offset + span.size;
        uint32_t consumed = 0;
        PageDevmode current;
        bool haveOwn = false;
        while (span.offset + consumed + kQemrHeaderSize <= pageEnd) {
            uint8_t header[kQemrHeaderSize];
            copy.readAt(span.offset + consumed, header, kQemrHeaderSize, DEVMDMAP);
            if (getU32(header) != QEMR_DEVMODE) break;
            uint32_t recordSize = getU32(header + 4);
            // Only a whole settings record is a devmode the printer can be set to.
            if (recordSize != kQemrDevmodeSize || uint64_t(span.offset) + consumed + recordSize > pageEnd)
                zarnRaise(ERROR_INVALID_DATA, __LINE__, DEVMDMAP);
            current.bytes.assign(kDriverDevmodeSize, 0);
            copy.readAt(span.offset + consumed + kQemrHeaderSize, current.bytes.data(), kDriverDevmodeSize, DEVMDMAP);
            current.crc = crc32Of(current.bytes.data(), current.bytes.size());
            consumed += recordSize;
            haveOwn = true;
        }
        if (!haveOwn) {
            // The first page must bring its settings: there is nothing to inherit.
            if (i == 1) zarnRaise(ERROR_INVALID_DATA, __LINE__, DEVMDMAP);
            current = maps.devmodes[int(i - 1)];
        }
        if (consumed == span.size) zarnRaise(ERROR_INVALID_DATA, __LINE__, DEVMDMAP);
        span.offset += consumed;
        span.size -= consumed;
        maps.devmodes[int(i)] = std::move(current);
    }

    // Per-page values: each page's entry carries the values of the field
    // map, written into that page's own devmode.
    if (valuesLength > 0) {
        for (uint32_t i = 1; i <= count; ++i) {
            PageDevmode& dm = maps.devmodes[int(i)];
            const uint8_t* values = index.data() + qemf::pageindex::kEntries + (i - 1) * stride + qemf::pageindex::kEntryFlags;
            uint32_t at = 0;
            for (const auto& field : info.fieldMap) {
                if (uint32_t(field.offset) + field.length > dm.bytes.size())
                    zarnRaise(ERROR_INVALID_ADDRESS, __LINE__, DEVMDMAP);
                std::copy(values + at, values + at + field.length, dm.bytes.begin() + field.offset);
                at += field.length;
            }
            dm.crc = crc32Of(dm.bytes.data(), dm.bytes.size());
        }
    }
}
