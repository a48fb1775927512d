// The capability records that command 4 copies out, filled from the inquiry.
#include <cstring>

#include "platform/base/byteorder.h"
#include "scanio/commands.h"

namespace scanio {

namespace {

// Copies at most size bytes of s into r at offset at, with no terminator; a longer string is cut
// to size, and the rest of the field keeps the vector's zero fill.
void text(std::vector<BYTE>& r, size_t at, const char* s, size_t size) {
    std::memcpy(r.data() + at, s, std::min(size, std::strlen(s)));
}

}  // namespace

std::vector<BYTE> capabilityRecord(int which, const Inquiry& q) {
    // Each record is zero-filled to its fixed size and begins with that size as a 16-bit value (48
    // for record 0); which outside 0 to 4 gives an empty vector.
    static const size_t sizes[] = {48, 72, 52, 16, 66};
    if (which < 0 || which > 4) return {};
    std::vector<BYTE> r(sizes[which], 0);
    putU16(r.data(), uint16_t(r.size()));
    switch (which) {
    case 0:
        r[4] = q.unit;
        r[5] = q.flags();
        std::memcpy(r.data() + 8, q.bytes.data() + 4, 7);
        std::memcpy(r.data() + 20, q.bytes.data() + 11, 16);
        std::memcpy(r.data() + 40, q.bytes.data() + 26, 6);
        break;
    case 1: {
        putU16(r.data() + 4, 4800);
        putU16(r.data() + 6, 1);
        putU16(r.data() + 8, 300);
        putU16(r.data() + 10, 1200);
        putU16(r.data() + 12, 137);
        r[14] = 1;
        BYTE flags = q.flags();
        // Inquiry flag bits 0, 1 and 2 move to bits 4, 5 and 6: flags 5 gives 0x50.
        r[15] = BYTE((flags & 1 ? 0x10 : 0) | (flags & 2 ? 0x20 : 0) | (flags & 4 ? 0x40 : 0));
        putU16(r.data() + 16, 300);
        putU16(r.data() + 18, 300);
        putU16(r.data() + 24, q.maxWidth());
        putU16(r.data() + 26, q.maxLength());
        // Byte 52 of the inquiry picks the value: 0 gives 11, any other value 3.
        putU16(r.data() + 40, q.byte52() == 0 ? 11 : 3);
        putU16(r.data() + 42, 73);
        r[44] = 1;
        r[47] = 1;
        r[66] = 3;
        break;
    }
    case 2:
        putU16(r.data() + 28, 300);
        putU16(r.data() + 30, 300);
        putU16(r.data() + 36, q.maxWidth());
        putU16(r.data() + 38, q.maxLength());
        break;
    case 3:
        r[4] = 1;
        r[5] = 1;
        putU16(r.data() + 6, 319);
        r[8] = 7;
        r[9] = 7;
        break;
    case 4:
        text(r, 4, "V1.3.16", 10);
        text(r, 14, "HALVORN MFP Module.", 20);
        text(r, 34, "NULL", 32);
        break;
    }
    return r;
}

}  // namespace scanio
