#include "finishing/pagemap.h"

#include "finishing/crc32.h"
#include "finishing/zarn.h"
#include "formats/qemf_pages.h"
#include "platform/base/lasterror.h"
#include "platform/files/fileapi.h"

namespace {
const char* const PAGEMAP = "PAGEMAP";
const char* const DEVMDMAP = "DEVMDMAP";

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

    // The page index ends the stream; it gives each page's place and the
    // settings record that opens it. Each entry holds the page's offset and
    // then its values for the field map.
    const uint32_t valuesLength = (info.valid && !info.fieldMap.empty()) ? fieldValuesLength(info) : 0;
    const auto read = [&copy](uint64_t at, uint8_t* out, size_t size) {
        if (at + size > copy.size()) zarnRaise(ERROR_INVALID_DATA, __LINE__, PAGEMAP);
        copy.readAt(uint32_t(at), out, uint32_t(size), DEVMDMAP);
        return true;
    };
    qemf::PageIndex index;
    switch (qemf::readPageIndex(copy.size(), read, valuesLength, index)) {
    case qemf::PagesFault::none: break;
    case qemf::PagesFault::settings: zarnRaise(ERROR_INVALID_DATA, __LINE__, DEVMDMAP);
    default: zarnRaise(ERROR_INVALID_DATA, __LINE__, PAGEMAP);
    }
    const uint32_t count = uint32_t(index.pages.size());
    info.pageCount = count;

    // Page map and devmode map: a page starts after the devmode records
    // that open it, and the last of them gives its devmode; a page without
    // one keeps the previous page's.
    for (uint32_t i = 0; i < count; ++i) {
        const qemf::IndexedPage& page = index.pages[i];
        maps.pages[int(i + 1)] = PageSpan{page.offset, page.size};
        PageDevmode current;
        if (page.settings) {
            current.bytes.assign(kDriverDevmodeSize, 0);
            copy.readAt(page.settings, current.bytes.data(), kDriverDevmodeSize, DEVMDMAP);
            current.crc = crc32Of(current.bytes.data(), current.bytes.size());
        } else {
            current = maps.devmodes[int(i)];
        }
        maps.devmodes[int(i + 1)] = std::move(current);
    }

    // Per-page values: each page's entry carries the values of the field
    // map, written into that page's own devmode.
    if (valuesLength > 0) {
        for (uint32_t i = 1; i <= count; ++i) {
            PageDevmode& dm = maps.devmodes[int(i)];
            const uint8_t* values = index.values(i - 1);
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
