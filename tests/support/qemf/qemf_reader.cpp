/*
 * Parses a QEMF byte vector into records, page entries and job information, stopping at the first
 * breach of the format and leaving its text in error. read walks the record headers from offset 4,
 * checks the trailing index record and its page entries, then the optional job record. The Stream
 * keeps a copy of the bytes, so u32, u16 and the lookups work on it after reading.
 */
#include "tests/support/qemf/qemf_reader.h"

namespace qemfread {

uint32_t Stream::u32(size_t o) const {
    // Little-endian, and 0 past the end instead of throwing: bytes 01 02 03 04 give 0x04030201.
    if (o + 4 > bytes.size()) return 0;
    return uint32_t(bytes[o]) | uint32_t(bytes[o + 1]) << 8 | uint32_t(bytes[o + 2]) << 16 | uint32_t(bytes[o + 3]) << 24;
}

uint16_t Stream::u16(size_t o) const {
    if (o + 2 > bytes.size()) return 0;
    return static_cast<uint16_t>(bytes[o] | bytes[o + 1] << 8);
}

std::vector<Record> Stream::ofType(uint32_t type) const {
    std::vector<Record> out;
    for (const Record& r : records)
        if (r.type == type) out.push_back(r);
    return out;
}

// Only an exact record start matches; an offset inside a record gives null.
const Record* Stream::at(size_t offset) const {
    for (const Record& r : records)
        if (r.offset == offset) return &r;
    return nullptr;
}

std::vector<Record> Stream::pageRecords(size_t page) const {
    std::vector<Record> out;
    if (page >= pages.size() || records.empty()) return out;
    size_t start = pages[page].offset;
    // The last page ends where the index record starts, so the index is never among a page's
    // records.
    size_t end = page + 1 < pages.size() ? pages[page + 1].offset : records.back().offset;
    for (const Record& r : records)
        if (r.offset >= start && r.offset < end) out.push_back(r);
    return out;
}

Stream read(const std::vector<uint8_t>& bytes) {
    Stream s;
    s.bytes = bytes;
    if (bytes.size() < 4 || bytes[0] != 'Q' || bytes[1] != 'E' || bytes[2] != 'M' || bytes[3] != 'F') {
        s.error = "no QEMF magic";
        return s;
    }
    size_t pos = 4;
    while (pos < bytes.size()) {
        if (pos + 8 > bytes.size()) {
            s.error = "truncated record header at " + std::to_string(pos);
            return s;
        }
        uint32_t type = s.u32(pos);
        uint32_t size = s.u32(pos + 4);
        // The size counts the 8-byte header, so a size under 8 could not move pos forward.
        if (size < 8 || pos + size > bytes.size()) {
            s.error = "bad record size at " + std::to_string(pos);
            return s;
        }
        // The type's high bit is the compressed flag, kept apart from the type.
        s.records.push_back({type & 0x7FFFFFFFu, (type & 0x80000000u) != 0, size, pos});
        pos += size;
    }
    if (s.records.empty() || s.records.back().type != 14) {
        s.error = "the stream does not end with the page index";
        return s;
    }
    const Record& index = s.records.back();
    // The stream's last 4 bytes repeat the index size: an index of 24 bytes at offset 100 ends a
    // 124-byte stream, and 124 - 24 = 100.
    uint32_t trailing = s.u32(bytes.size() - 4);
    if (trailing != index.size || bytes.size() - trailing != index.offset) {
        s.error = "the index size at the end does not find the index";
        return s;
    }
    uint16_t n = s.u16(index.offset + 8);
    s.stride = s.u16(index.offset + 10);
    s.indexSize = index.size;
    // 12 bytes before the entries and the 4-byte trailing size make 16: two pages at stride 9 need
    // an index of 34 bytes.
    if (s.stride < 8 || s.stride > 10 || index.size != 16u + uint32_t(n) * s.stride) {
        s.error = "bad index stride or size";
        return s;
    }
    for (uint16_t i = 0; i < n; ++i) {
        size_t e = index.offset + 12 + size_t(i) * s.stride;
        PageEntry pe;
        pe.offset = s.u32(e);
        pe.flags = s.u32(e + 4);
        if (s.stride >= 9) pe.colorMatching = bytes[e + 8];
        if (s.stride == 10) pe.halftone = bytes[e + 9];
        const Record* first = s.at(pe.offset);
        // Each page must start on a record of type 105 or 106, the settings or page record.
        if (first == nullptr || (first->type != 105 && first->type != 106)) {
            s.error = "page " + std::to_string(i + 1) + " does not start on a settings or page record";
            return s;
        }
        // Offsets must rise strictly, so two pages cannot share a start.
        if (!s.pages.empty() && pe.offset <= s.pages.back().offset) {
            s.error = "page offsets are not increasing";
            return s;
        }
        s.pages.push_back(pe);
    }
    std::vector<Record> jobs = s.ofType(109);
    if (jobs.size() == 1) {
        size_t o = jobs[0].offset;
        JobInfo& j = s.job;
        j.present = true;
        j.copies = s.u16(o + 12);
        j.collate = s.u16(o + 14);
        j.reverse = s.u16(o + 16);
        j.duplex = s.u16(o + 18);
        j.sheet = s.u16(o + 20);
        uint16_t fields = s.u16(o + 22);
        // 24 bytes before the fields, then 4 per field (length, offset): two fields make 32.
        if (jobs[0].size != 24u + 4u * fields) {
            s.error = "job information size does not match its fields";
            return s;
        }
        for (uint16_t i = 0; i < fields; ++i) j.fields.push_back({s.u16(o + 24 + 4 * i), s.u16(o + 26 + 4 * i)});
        // With a job record the stride is 7 plus its field count: two fields need stride 9.
        if (s.stride != 7 + fields) {
            s.error = "index stride does not follow the job's fields";
            return s;
        }
    } else if (!jobs.empty()) {
        s.error = "more than one job information record";
    }
    return s;
}

}  // namespace qemfread
