/*
 * Writes the layout file's little-endian integers and raw bytes into one buffer, or reads them
 * back from it. Every read first calls need, so a short file throws FormArchiveError before any
 * byte past the end is touched.
 */
#include "controlcentre/services/formarchive.h"

#include <cstring>

#include "platform/base/byteorder.h"

// Comparing with the bytes remaining, rather than computing at_ + n, cannot overflow.
void FormArchive::need(size_t n) const {
    if (n > bytes_.size() - at_) throw FormArchiveError("the layout file ends early");
}

void FormArchive::PutLong(int32_t v) {
    uint8_t b[4];
    putU32(b, uint32_t(v));
    PutBytes(b, 4);
}

void FormArchive::PutWord(uint16_t v) {
    uint8_t b[2];
    putU16(b, v);
    PutBytes(b, 2);
}

void FormArchive::PutBytes(const void* data, size_t size) {
    const uint8_t* p = static_cast<const uint8_t*>(data);
    bytes_.insert(bytes_.end(), p, p + size);
}

int32_t FormArchive::GetLong() {
    need(4);
    const uint8_t* p = bytes_.data() + at_;
    at_ += 4;
    return getI32(p);
}

uint16_t FormArchive::GetWord() {
    need(2);
    const uint8_t* p = bytes_.data() + at_;
    at_ += 2;
    return getU16(p);
}

void FormArchive::GetBytes(void* data, size_t size) {
    need(size);
    std::memcpy(data, bytes_.data() + at_, size);
    at_ += size;
}

// A negative count throws, as does one larger than the rest of the file could hold at itemSize
// bytes each. With 100 bytes left and itemSize 4, at most 25 is accepted; itemSize 0 checks only
// the sign.
size_t FormArchive::GetCount(size_t itemSize) {
    int32_t n = GetLong();
    if (n < 0 || (itemSize > 0 && size_t(n) > Remaining() / itemSize))
        throw FormArchiveError("a count in the layout file is larger than the file");
    return size_t(n);
}

// A line of exactly `most` characters followed by a line feed is accepted; one more character
// throws.
std::string FormArchive::GetLine(size_t most) {
    std::string s;
    for (;;) {
        need(1);
        uint8_t c = bytes_[at_++];
        if (c == 0x0A) return s;
        if (s.size() >= most) throw FormArchiveError("a name in the layout file has no end");
        s.push_back(char(c));
    }
}
