// An independent reader of QEMF spool streams for tests: it knows the
// byte format only (magic, record headers, job information, settings and
// page records, the page index at the end) and checks the stream's
// structure as it reads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace qemfread {

struct Record {
    uint32_t type;  // without the compressed bit
    bool compressed;
    uint32_t size;
    size_t offset;  // from the first byte of the magic
};

struct Field {
    uint16_t length;
    uint16_t offset;
};

struct JobInfo {
    bool present = false;
    uint16_t copies = 0, collate = 0, reverse = 0, duplex = 0, sheet = 0;
    std::vector<Field> fields;
};

struct PageEntry {
    uint32_t offset = 0;
    uint32_t flags = 0;
    int colorMatching = -1;  // with stride 9 or 10
    int halftone = -1;       // with stride 10
};

struct Stream {
    std::string error;  // empty when the stream is well formed
    std::vector<Record> records;
    JobInfo job;
    uint16_t stride = 0;
    uint32_t indexSize = 0;
    std::vector<PageEntry> pages;
    std::vector<uint8_t> bytes;

    uint32_t u32(size_t offset) const;
    uint16_t u16(size_t offset) const;
    // Records of the type, in order.
    std::vector<Record> ofType(uint32_t type) const;
    // The record starting at the stream offset, or null.
    const Record* at(size_t offset) const;
    // Records from the page's offset up to the next page (or the index).
    std::vector<Record> pageRecords(size_t page) const;  // page from 0
};

Stream read(const std::vector<uint8_t>& bytes);

}  // namespace qemfread
