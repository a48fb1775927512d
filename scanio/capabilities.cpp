// The capability records that command 4 copies out, filled from the inquiry.
#include <cstring>

#include "scanio/commands.h"

namespace scanio {

namespace {

void put16(std::vector<BYTE>& r, size_t at, unsigned v) {
    r[at] = BYTE(v);
    r[at + 1] = BYTE(v >> 8);
}

void text(std::vector<BYTE>& r, size_t at, const char* s, size_t size) {
    std::memcpy(r.data() + at, s, std::min(size, std::strlen(s)));
}

}  // namespace

std::vector<BYTE> capabilityRecord(int which, const Inquiry& q) {
    static const size_t sizes[] = {48, 72, 52, 16, 66};
    if (which < 0 || which > 4) return {};
    std::vector<BYTE> r(sizes[which], 0);
    put16(r, 0, unsigned(r.size()));
    switch (which) {
    case 0:
        r[4] = q.unit;
        r[5] = q.flags();
        std::memcpy(r.data() + 8, q.bytes.data() + 4, 7);
        std::memcpy(r.data() + 20, q.bytes.data() + 11, 16);
        std::memcpy(r.data() + 40, q.bytes.data() + 26, 6);
        break;
    case 1: {
        put16(r, 4, 4800);
        put16(r, 6, 1);
        put16(r, 8, 300);
        put16(r, 10, 1200);
        put16(r, 12, 137);
        r[14] = 1;
        BYTE flags = q.flags();
        r[15] = BYTE((flags & 1 ? 0x10 : 0) | (flags & 2 ? 0x20 : 0) | (flags & 4 ? 0x40 : 0));
        put16(r, 16, 300);
        put16(r, 18, 300);
        put16(r, 24, q.maxWidth());
        put16(r, 26, q.maxLength());
        put16(r, 40, q.byte52() == 0 ? 11 : 3);
        put16(r, 42, 73);
        r[44] = 1;
        r[47] = 1;
        r[66] = 3;
        break;
    }
    case 2:
        put16(r, 28, 300);
        put16(r, 30, 300);
        put16(r, 36, q.maxWidth());
        put16(r, 38, q.maxLength());
        break;
    case 3:
        r[4] = 1;
        r[5] = 1;
        put16(r, 6, 319);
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
