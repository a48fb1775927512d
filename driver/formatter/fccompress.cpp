// Column-wise word encoding of a swath.
#include <cstring>

#include "driver/formatter/fcstore.h"

namespace {

// A column without a dot (most columns of a swath are): every word is
// zero, so it encodes as its mask alone.
// (Eight bytes at a time: a column is 24 or 26 bytes.)
bool blankColumn(const BYTE* col, uint32_t bpc) {
    uint64_t any = 0;
    uint32_t i = 0;
    for (; i + 8 <= bpc; i += 8) {
        uint64_t v;
        std::memcpy(&v, col + i, sizeof v);
        any |= v;
    }
    for (; i < bpc; ++i) any |= col[i];
    return any == 0;
}

}  // namespace

uint32_t Compress(DvDataRec* rec, const BYTE* swath) {
    FormatterStore* st = fcStore(rec);
    uint8_t dir = swath[8];
    if (dir != 1 && dir != 2) return 0;
    uint32_t columns = fcGetBE16(swath + 13);
    uint32_t bpc = swath[10];
    uint32_t total = fcGetBE32(swath + 3);
    if (total < kFcHeaderSize || bpc < 2 || bpc > 26) return 0;
    uint32_t raw = total - kFcHeaderSize;
    if (raw != columns * bpc) return 0;
    bool always = swath[7] == 4;
    uint32_t words = bpc / 2;
    BYTE* out = st->compress[0];
    uint32_t room = st->swathOutSize - kFcHeaderSize;
    BYTE* dst = out + kFcHeaderSize;
    uint32_t len = 0;
    for (uint32_t k = 0; k < columns; ++k) {
        uint32_t c = dir == 1 ? k : columns - 1 - k;
        const BYTE* col = swath + kFcHeaderSize + size_t(c) * bpc;
        if (blankColumn(col, bpc)) {
            // The general encoding's answer for it: every word zero, none
            // listed, two bytes.
            if (!always && len + 2 >= raw) return 0;
            if (len + 2 > room) return 0;
            fcPutBE16(dst + len, uint16_t(0x2000u | ((1u << words) - 1)));
            len += 2;
            continue;
        }
        uint16_t zeroMask = 0x2000, repeatMask = 0;
        uint32_t nonzero = 0, differing = 1;
        for (uint32_t w = 0; w < words; ++w) {
            bool zero = col[2 * w] == 0 && col[2 * w + 1] == 0;
            if (zero)
                zeroMask = uint16_t(zeroMask | (1u << w));
            else
                ++nonzero;
            if (w > 0) {
                if (col[2 * w] == col[2 * w - 2] && col[2 * w + 1] == col[2 * w - 1])
                    repeatMask = uint16_t(repeatMask | (1u << w));
                else
                    ++differing;
            }
        }
        bool repeat = differing < nonzero;
        uint32_t cost = 2 + 2 * (repeat ? differing : nonzero);
        // The buffer is checked before the column goes in.
        if (!always && len + cost >= raw) return 0;
        if (len + cost > room) return 0;
        uint16_t mask = repeat ? repeatMask : zeroMask;
        fcPutBE16(dst + len, mask);
        uint32_t at = len + 2;
        for (uint32_t w = 0; w < words; ++w) {
            bool listed = repeat ? (w == 0 || !(mask & (1u << w))) : !(mask & (1u << w));
            if (!listed) continue;
            dst[at] = col[2 * w];
            dst[at + 1] = col[2 * w + 1];
            at += 2;
        }
        len += cost;
    }
    std::memcpy(out, swath, kFcHeaderSize);
    out[12] = 1;
    fcPutBE32(out + 3, kFcHeaderSize + len);
    return kFcHeaderSize + len;
}
