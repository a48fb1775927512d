/*
 * Writes and reads little-endian 16- and 32-bit values and assembles a complete QEMF test stream
 * from a TestJob. The stream is the magic, a type-109 job record with its field table, and each
 * page's devmode records (type 105), page record (type 106) and drawing record. It ends with a
 * type-14 index listing each page's first offset and per-page values, followed by a repeated index
 * size. The recorded page offsets let tests check the offsets the reader works out.
 */
#include "tests/finishing/stream_builder.h"

void StreamBuilder::put32(std::vector<uint8_t>& s, uint32_t v) {
    // Writes the lowest byte first, so put32(s, 356) appends 64 01 00 00.
    for (int i = 0; i < 4; ++i) s.push_back(uint8_t(v >> (8 * i)));
}
void StreamBuilder::put16(std::vector<uint8_t>& s, uint16_t v) {
    s.push_back(uint8_t(v));
    s.push_back(uint8_t(v >> 8));
}
void StreamBuilder::set32(std::vector<uint8_t>& s, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) s[at + i] = uint8_t(v >> (8 * i));
}
uint32_t StreamBuilder::get32(const uint8_t* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

std::vector<uint8_t> StreamBuilder::build(const TestJob& job, std::vector<uint32_t>* pageOffsets) {
    std::vector<uint8_t> s = {'Q', 'E', 'M', 'F'};
    put32(s, 109);
    // The record size is 24 fixed bytes plus 4 per field-table entry, so three fields give 36.
    put32(s, 24 + 4 * job.fields);
    put32(s, 0);
    put16(s, uint16_t(job.copies));
    put16(s, job.collate);
    put16(s, job.reverse);
    put16(s, job.duplex);
    put16(s, job.sheet);
    put16(s, uint16_t(job.fields));
    // Entry f says where field f goes in a devmode, as a length and an offset: the 4-byte content
    // flags at 344, colour matching at 271 and halftone at 272.
    const uint16_t fieldLen[3] = {4, 1, 1}, fieldOff[3] = {344, 271, 272};
    for (int f = 0; f < job.fields; ++f) {
        put16(s, fieldLen[f]);
        put16(s, fieldOff[f]);
    }
    std::vector<uint32_t> offsets;
    for (size_t p = 0; p < job.pages.size(); ++p) {
        offsets.push_back(uint32_t(s.size()));
        for (int d = 0; d < job.pages[p].devmodes; ++d) {
            put32(s, 105);
            // A record of 356 bytes is an 8-byte type and size header plus a 348-byte devmode.
            // Byte 0 carries the page's mark and byte 320 is set to 128.
            put32(s, 356);
            size_t at = s.size();
            s.resize(at + 348, 0);
            s[at] = job.pages[p].devmodeMark;
            s[at + 320] = 128;
        }
        put32(s, 106);
        // The 140 bytes are five 32-bit words, 20 bytes holding the page number p + 1 and the
        // values 120 and 20, followed by 120 zero bytes.
        put32(s, 140);
        put32(s, uint32_t(p + 1));
        put32(s, 120);
        put32(s, 20);
        s.resize(s.size() + 120, 0);
        put32(s, 18);  // SETBKMODE
        put32(s, 12);
        put32(s, 1);
    }
    uint32_t stride = 4;
    // The stride is the 4-byte page offset plus each field's length, for example 4 + 4 + 1 + 1 =
    // 10 for three fields.
    for (int f = 0; f < job.fields; ++f) stride += fieldLen[f];
    // The 16 bytes are the 12-byte index head plus the 4-byte trailing size written after the
    // entries, so three pages give 16 + 30 = 46.
    const uint32_t size = 16 + uint32_t(job.pages.size()) * stride;
    put32(s, 14);
    put32(s, size);
    put16(s, uint16_t(job.pages.size()));
    put16(s, uint16_t(stride));
    for (size_t p = 0; p < job.pages.size(); ++p) {
        put32(s, offsets[p]);
        if (job.fields >= 1) put32(s, job.pages[p].contentFlags);
        if (job.fields >= 2) s.push_back(job.pages[p].colorMatching);
        if (job.fields >= 3) s.push_back(job.pages[p].halftone);
    }
    // The trailing copy of the index size is the word the index-size tests change.
    put32(s, size);
    if (pageOffsets) *pageOffsets = offsets;
    return s;
}
