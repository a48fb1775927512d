// Column-wise word encoding of a swath.
#include <array>
#include <cstring>

#include "driver/formatter/fcstore.h"
#include "platform/base/byteorder.h"
#include "platform/base/cpu.h"

#if defined(__x86_64__)
#include <immintrin.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Set bits of a 16-bit mask, from a table of the set bits of a byte (the
// baseline has no population count instruction, and the library call costs
// more).
constexpr std::array<uint8_t, 256> makeBitCounts() {
    std::array<uint8_t, 256> t{};
    for (unsigned b = 0; b < 256; ++b) t[b] = uint8_t((b & 1) + ((b >> 1) & 1) + ((b >> 2) & 1) + ((b >> 3) & 1) +
                                                     ((b >> 4) & 1) + ((b >> 5) & 1) + ((b >> 6) & 1) + (b >> 7));
    return t;
}
constexpr std::array<uint8_t, 256> kBitCounts = makeBitCounts();

uint32_t bitCount16(uint32_t x) { return uint32_t(kBitCounts[x & 0xFF]) + kBitCounts[(x >> 8) & 0xFF]; }

}  // namespace

FcColumnMasks fcColumnMasksPlain(const BYTE* col, uint32_t words) {
    FcColumnMasks m{0, 0};
    for (uint32_t w = 0; w < words; ++w) {
        if (col[2 * w] == 0 && col[2 * w + 1] == 0) m.zero = uint16_t(m.zero | (1u << w));
        if (w > 0 && col[2 * w] == col[2 * w - 2] && col[2 * w + 1] == col[2 * w - 1])
            m.repeat = uint16_t(m.repeat | (1u << w));
    }
    return m;
}

namespace {

// The vector column masks. Compress calls this form, which the compiler can
// inline (the exported one below cannot be, being open to interposition).
inline FcColumnMasks columnMasks(const BYTE* col, uint32_t words) {
#if defined(__SSE2__)
    // Words 0..7 in a, 8..15 in b (past the column: zero); each word is
    // compared with zero and with the word before it, one mask bit per word.
    __m128i a, b;
    if (words == 12 || words == 13) {
        // The swath columns (24 and 26 bytes) are read without a copy.
        a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(col));
        b = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(col + 16));
        if (words == 13) b = _mm_insert_epi16(b, col[24] | (col[25] << 8), 4);
    } else {
        BYTE pad[32] = {};
        const uint32_t bytes = 2 * words;
        if (bytes >= 16) {
            a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(col));
            std::memcpy(pad + 16, col + 16, bytes - 16);
        } else {
            std::memcpy(pad, col, bytes);
            a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pad));
        }
        b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pad + 16));
    }
    const __m128i z = _mm_setzero_si128();
    const __m128i prevA = _mm_slli_si128(a, 2);
    const __m128i prevB = _mm_or_si128(_mm_slli_si128(b, 2), _mm_srli_si128(a, 14));
    const uint32_t live = (1u << words) - 1;
    const uint32_t zero =
        uint32_t(_mm_movemask_epi8(_mm_packs_epi16(_mm_cmpeq_epi16(a, z), _mm_cmpeq_epi16(b, z)))) & live;
    const uint32_t repeat =
        uint32_t(_mm_movemask_epi8(_mm_packs_epi16(_mm_cmpeq_epi16(a, prevA), _mm_cmpeq_epi16(b, prevB)))) & live & ~1u;
    return FcColumnMasks{uint16_t(zero), uint16_t(repeat)};
#else
    return fcColumnMasksPlain(col, words);
#endif
}

}  // namespace

FcColumnMasks fcColumnMasks(const BYTE* col, uint32_t words) { return columnMasks(col, words); }

namespace {

// The columns of a swath encoded into dst, in the swath's direction; false
// when the encoding would not be shorter than the raw columns (unless it is
// always wanted) or would not fit the room.
struct ColumnJob {
    const BYTE* swath;
    uint32_t columns, bpc;
    uint8_t dir;
    uint32_t raw, room;
    bool always;
    BYTE* dst;
};

bool encodeColumns(const ColumnJob& j, uint32_t& length) {
    const uint32_t words = j.bpc / 2;
    BYTE* dst = j.dst;
    uint32_t len = 0;
    for (uint32_t k = 0; k < j.columns; ++k) {
        uint32_t c = j.dir == 1 ? k : j.columns - 1 - k;
        const BYTE* col = j.swath + kFcHeaderSize + size_t(c) * j.bpc;
        // A column without a dot (most columns of a swath are) is every word
        // zero: none listed, two bytes.
        const FcColumnMasks cm = columnMasks(col, words);
        const uint32_t live = (1u << words) - 1;
        const uint32_t nonzero = words - bitCount16(cm.zero);
        const uint32_t differing = words - bitCount16(cm.repeat);
        bool repeat = differing < nonzero;
        uint32_t cost = 2 + 2 * (repeat ? differing : nonzero);
        // The buffer is checked before the column goes in.
        if (!j.always && len + cost >= j.raw) return false;
        if (len + cost > j.room) return false;
        uint16_t mask = repeat ? cm.repeat : uint16_t(0x2000u | cm.zero);
        putBE16(dst + len, mask);
        uint32_t at = len + 2;
        // Listed: the words whose bit is clear (word 0 is never a repeat).
        for (uint32_t listed = ~uint32_t(mask) & live; listed; listed &= listed - 1) {
            const uint32_t w = uint32_t(__builtin_ctz(listed));
            std::memcpy(dst + at, col + 2 * w, 2);
            at += 2;
        }
        len += cost;
    }
    length = len;
    return true;
}

#if defined(__x86_64__)
// The same encoding with the processor's 16-bit compares, permutes and
// compress: a column's words are read once, compared with zero and with the
// word before, and the listed words packed together and stored at once.
[[gnu::target("avx512f,avx512bw,avx512vl,avx512vbmi2,popcnt")]] bool encodeColumnsPacked(const ColumnJob& j,
                                                                                          uint32_t& length) {
    const uint32_t words = j.bpc / 2;
    const __mmask16 live = __mmask16((1u << words) - 1);
    const __m256i before = _mm256_setr_epi16(0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14);
    const __m256i zeros = _mm256_setzero_si256();
    BYTE* dst = j.dst;
    uint32_t len = 0;
    for (uint32_t k = 0; k < j.columns; ++k) {
        uint32_t c = j.dir == 1 ? k : j.columns - 1 - k;
        const BYTE* col = j.swath + kFcHeaderSize + size_t(c) * j.bpc;
        // The lanes hold the words as col[2w] | col[2w + 1] << 8.
        const __m256i v = _mm256_maskz_loadu_epi16(live, col);
        const uint32_t zero = _mm256_mask_cmpeq_epi16_mask(live, v, zeros);
        const uint32_t repeat =
            _mm256_mask_cmpeq_epi16_mask(__mmask16(live & ~1u), v, _mm256_permutexvar_epi16(before, v));
        const uint32_t nonzero = words - uint32_t(_mm_popcnt_u32(zero));
        const uint32_t differing = words - uint32_t(_mm_popcnt_u32(repeat));
        const bool useRepeat = differing < nonzero;
        const uint32_t count = useRepeat ? differing : nonzero;
        const uint32_t cost = 2 + 2 * count;
        if (!j.always && len + cost >= j.raw) return false;
        if (len + cost > j.room) return false;
        const uint16_t mask = useRepeat ? uint16_t(repeat) : uint16_t(0x2000u | zero);
        putBE16(dst + len, mask);
        const __mmask16 listed = __mmask16(~uint32_t(mask) & live);
        _mm256_mask_storeu_epi16(dst + len + 2, __mmask16((1u << count) - 1), _mm256_maskz_compress_epi16(listed, v));
        len += cost;
    }
    length = len;
    return true;
}

#endif

uint32_t compressSwath(DvDataRec* rec, const BYTE* swath, bool packed) {
    FormatterStore* st = fcStore(rec);
    uint8_t dir = swath[8];
    if (dir != 1 && dir != 2) return 0;
    uint32_t columns = getBE16(swath + 13);
    uint32_t bpc = swath[10];
    uint32_t total = getBE32(swath + 3);
    if (total < kFcHeaderSize || bpc < 2 || bpc > 26) return 0;
    uint32_t raw = total - kFcHeaderSize;
    if (raw != columns * bpc) return 0;
    BYTE* out = st->compress[0];
    ColumnJob job{swath, columns, bpc, dir, raw, st->swathOutSize - kFcHeaderSize, swath[7] == 4, out + kFcHeaderSize};
    uint32_t len = 0;
    bool ok;
#if defined(__x86_64__)
    ok = packed ? encodeColumnsPacked(job, len) : encodeColumns(job, len);
#else
    (void)packed;
    ok = encodeColumns(job, len);
#endif
    if (!ok) return 0;
    std::memcpy(out, swath, kFcHeaderSize);
    out[12] = 1;
    putBE32(out + 3, kFcHeaderSize + len);
    return kFcHeaderSize + len;
}

}  // namespace

uint32_t Compress(DvDataRec* rec, const BYTE* swath) { return compressSwath(rec, swath, fcCompressInstructions()); }

uint32_t CompressPlain(DvDataRec* rec, const BYTE* swath) { return compressSwath(rec, swath, false); }

bool fcCompressInstructions() {
#if defined(__x86_64__)
    const cpu::Features& f = cpu::features();
    return f.avx512f && f.avx512bw && f.avx512vl && f.avx512vbmi2 && f.popcnt;
#else
    return false;
#endif
}

bool fcPackedCompression() { return fcCompressInstructions(); }
