// Byte order helpers for every stored, spooled or sent record: fields are
// decoded and encoded byte by byte, never by casting unaligned memory.
//   getU16/getU32/putU16/putU32 (and the signed getI16/getI32): little-endian
//   getBE16/getBE32/putBE16/putBE32: big-endian (device packets, the
//   printer command stream, the scanner's and the cartridge's replies)
//   appendU16/appendU32: little-endian, onto the end of a record being built
// The plain forms read or write exactly the bytes at `p`: the caller has
// checked that they are there. Bytes from outside (spool files, device
// replies, files) are read through `ByteView`, whose every read is checked
// against the bytes it holds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

inline uint16_t getU16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
inline uint32_t getU32(const uint8_t* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
inline int16_t getI16(const uint8_t* p) { return int16_t(getU16(p)); }
inline int32_t getI32(const uint8_t* p) { return int32_t(getU32(p)); }
inline void putU16(uint8_t* p, uint16_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
inline void putU32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

inline uint16_t getBE16(const uint8_t* p) { return uint16_t((p[0] << 8) | p[1]); }
inline uint32_t getBE32(const uint8_t* p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}
inline void putBE16(uint8_t* p, uint16_t v) {
    p[0] = uint8_t(v >> 8);
    p[1] = uint8_t(v);
}
inline void putBE32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (24 - 8 * i));
}

inline void appendU16(std::vector<uint8_t>& out, uint16_t v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}
inline void appendU32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}

// Untrusted bytes with checked access: `has` tells whether a field lies
// wholly inside them (without overflow for any offset and length), and a
// read of a field that does not reads 0.
struct ByteView {
    const uint8_t* p = nullptr;
    size_t size = 0;

    bool has(size_t offset, size_t bytes) const { return offset <= size && bytes <= size - offset; }
    uint8_t u8(size_t offset) const { return has(offset, 1) ? p[offset] : 0; }
    uint16_t u16(size_t offset) const { return has(offset, 2) ? getU16(p + offset) : 0; }
    uint32_t u32(size_t offset) const { return has(offset, 4) ? getU32(p + offset) : 0; }
    int32_t i32(size_t offset) const { return int32_t(u32(offset)); }
    uint16_t be16(size_t offset) const { return has(offset, 2) ? getBE16(p + offset) : 0; }
    uint32_t be32(size_t offset) const { return has(offset, 4) ? getBE32(p + offset) : 0; }
};

inline ByteView byteView(const std::vector<uint8_t>& bytes) { return {bytes.data(), bytes.size()}; }
