// Column-wise swath compression: the encoding's examples, round trips
// through the decoder, and the raw fallback without overrunning the buffer.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "driver/formatter/fcstore.h"
#include "platform/base/byteorder.h"
#include "tests/driver/formatter/harness.h"

namespace {

using Bytes = std::vector<uint8_t>;

struct Store {
    CaptureDevice dev;
    DvDataRec rec{};
    explicit Store(int pmc = 2, int planes = 1) {
        JobSettings j;
        j.printModeCode = pmc;
        j.numPlanes = planes;
        rec = makeRecord(j, &dev);
        EXPECT_EQ(FCStartDoc(&rec), 1);
    }
    ~Store() { FCEndDoc(&rec); }
    FormatterStore* st() { return fcStore(&rec); }
};

Bytes swath(const std::vector<Bytes>& columns, int bpc, int pen, int dir) {
    Bytes s(34, 0);
    s[0] = 0x1B, s[1] = 0x2A, s[2] = 0x24;
    uint32_t total = 34 + uint32_t(columns.size()) * uint32_t(bpc);
    putBE32(s.data() + 3, total);
    s[7] = uint8_t(pen);
    s[8] = uint8_t(dir);
    s[9] = 1;
    s[10] = uint8_t(bpc);
    putBE16(s.data() + 13, uint32_t(columns.size()));
    for (const Bytes& c : columns) s.insert(s.end(), c.begin(), c.end());
    return s;
}

Bytes compressed(Store& st, const Bytes& s) {
    uint32_t n = Compress(&st.rec, s.data());
    if (!n) return {};
    return Bytes(st.st()->compress[0], st.st()->compress[0] + n);
}

// The columns the decoder reads back out of a compressed swath.
Bytes decodedColumns(const Bytes& swath) {
    static const uint8_t kLoad[15] = {0x1B, 0x2A, 0x6D, 0x00, 0x14, 0x01, 0xF4, 0x02,
                                      0x00, 0x01, 0xF0, 0x1B, 0x2A, 0x07, 0x63};
    Bytes stream(sizeof kLoad + swath.size());
    std::copy(kLoad, kLoad + sizeof kLoad, stream.begin());
    std::copy(swath.begin(), swath.end(), stream.begin() + std::ptrdiff_t(sizeof kLoad));
    cmdstream::Stream s = cmdstream::decode(stream);
    EXPECT_TRUE(s.ok) << s.error;
    if (!s.ok || s.sheets.empty() || s.sheets[0].swaths.empty()) return {};
    return s.sheets[0].swaths[0].data;
}

TEST(Compress, ExamplesOfBothForms) {
    Store st;
    Bytes zero(24, 0);
    Bytes equal;
    for (int i = 0; i < 12; ++i) equal.insert(equal.end(), {0x12, 0x34});
    Bytes distinct;
    for (int i = 0; i < 12; ++i) distinct.insert(distinct.end(), {uint8_t(i + 1), 0x80});
    struct Case {
        const char* what;
        Bytes column;
        Bytes encoded;  // empty: sent raw
    } cases[] = {
        {"all zero", zero, {0x2F, 0xFF}},
        {"equal words", equal, {0x0F, 0xFE, 0x12, 0x34}},
        {"distinct words", distinct, {}},
    };
    for (const Case& c : cases) {
        // Two columns so that the zero and repeat columns pay off.
        Bytes s = swath({c.column, zero}, 24, 3, 1);
        Bytes out = compressed(st, s);
        if (c.encoded.empty()) {
            // 13 words for the first column already reach the raw length.
            Bytes one = swath({c.column}, 24, 3, 1);
            EXPECT_TRUE(compressed(st, one).empty()) << c.what;
            continue;
        }
        ASSERT_FALSE(out.empty()) << c.what;
        EXPECT_EQ(out[12], 1);
        Bytes body(out.begin() + 34, out.end());
        Bytes want = c.encoded;
        want.insert(want.end(), {0x2F, 0xFF});
        EXPECT_EQ(body, want) << c.what;
        EXPECT_EQ(getBE32(out.data() + 3), out.size());
        EXPECT_EQ(decodedColumns(out), Bytes(s.begin() + 34, s.end())) << c.what;
    }
    // Pen code 4 is always encoded, even when it costs more.
    Bytes s4 = swath({distinct}, 24, 4, 1);
    Bytes out4 = compressed(st, s4);
    ASSERT_EQ(out4.size(), 34u + 26u);
    EXPECT_EQ(out4[34], 0x20);  // zero form, no zero word
    EXPECT_EQ(out4[35], 0x00);
    EXPECT_EQ(decodedColumns(out4), distinct);
    // Only directions 1 and 2 are encoded.
    EXPECT_TRUE(compressed(st, swath({zero, zero}, 24, 4, 0)).empty());
    EXPECT_TRUE(compressed(st, swath({zero, zero}, 24, 4, 3)).empty());
}

TEST(Compress, DirectionTwoEncodesTheColumnsLastToFirst) {
    Store st;
    Bytes a(24, 0), b(24, 0);
    b[0] = 0x55;
    Bytes c(24, 0);
    c[23] = 0x66;
    Bytes s = swath({a, b, c}, 24, 3, 2);
    Bytes out = compressed(st, s);
    ASSERT_FALSE(out.empty());
    // Column 2 (last word), then column 1 (first word), then column 0 (zero).
    Bytes body(out.begin() + 34, out.end());
    EXPECT_EQ(body, (Bytes{0x27, 0xFF, 0x00, 0x66, 0x2F, 0xFE, 0x55, 0x00, 0x2F, 0xFF}));
    EXPECT_EQ(decodedColumns(out), Bytes(s.begin() + 34, s.end()));
}

TEST(Compress, RandomColumnsRoundTripAndFallBackExactlyWhenEncodingDoesNotPay) {
    Store st;
    std::mt19937 rng(7);
    for (int round = 0; round < 200; ++round) {
        int bpc = round % 2 ? 26 : 24;
        int columns = 1 + int(rng() % 40);
        std::vector<Bytes> cols;
        size_t cost = 0;
        for (int c = 0; c < columns; ++c) {
            Bytes col(size_t(bpc), 0);
            int kind = int(rng() % 4);
            for (int w = 0; w < bpc / 2; ++w) {
                uint16_t v = 0;
                if (kind == 1) v = rng() % 3 ? 0 : uint16_t(rng());
                if (kind == 2) v = uint16_t(0x1111 * (w / 4 + 1));
                if (kind == 3) v = uint16_t(rng());
                col[size_t(2 * w)] = uint8_t(v >> 8);
                col[size_t(2 * w + 1)] = uint8_t(v);
            }
            size_t nonzero = 0, differing = 1;
            for (int w = 0; w < bpc / 2; ++w) {
                bool z = !col[size_t(2 * w)] && !col[size_t(2 * w + 1)];
                nonzero += !z;
                if (w && (col[size_t(2 * w)] != col[size_t(2 * w - 2)] || col[size_t(2 * w + 1)] != col[size_t(2 * w - 1)]))
                    ++differing;
            }
            cost += 2 + 2 * std::min(nonzero, differing);
            cols.push_back(col);
        }
        Bytes s = swath(cols, bpc, 3, 1 + int(rng() % 2));
        Bytes out = compressed(st, s);
        size_t raw = size_t(columns) * size_t(bpc);
        // The running length only grows, so the fallback happens exactly
        // when the whole encoding reaches the raw length.
        EXPECT_EQ(out.empty(), cost >= raw) << round;
        if (!out.empty()) {
            EXPECT_EQ(out.size(), 34 + cost);
            EXPECT_EQ(decodedColumns(out), Bytes(s.begin() + 34, s.end())) << round;
        }
    }
}

TEST(Compress, FullWidthIncompressibleBlackSwathStaysInsideTheBuffer) {
    Store st(2, 1);  // black cartridge alone at 600 dpi: 26-byte columns
    FormatterStore* fs = st.st();
    uint32_t columns = 2 * (2400 + 8);
    Bytes s(34 + size_t(columns) * 26, 0);
    ASSERT_LE(s.size(), fs->swathOutSize);
    s[0] = 0x1B, s[1] = 0x2A, s[2] = 0x24;
    putBE32(s.data() + 3, uint32_t(s.size()));
    s[7] = 3, s[8] = 1, s[10] = 26;
    putBE16(s.data() + 13, columns);
    for (size_t i = 34; i < s.size(); ++i) s[i] = uint8_t(1 + (i % 251));
    // The last columns cost more than they save: the encoding must give up
    // before a column would run past the raw length.
    EXPECT_EQ(Compress(&st.rec, s.data()), 0u);
    // Zero columns in front, so the encoding crosses the raw length only in
    // the very last column.
    size_t zeroColumns = columns - 1;
    std::fill(s.begin() + 34, s.begin() + 34 + std::ptrdiff_t(zeroColumns * 26), 0);
    EXPECT_NE(Compress(&st.rec, s.data()), 0u);
}

}  // namespace

// The vector column masks against the plain ones, on random columns of every
// width, with words often zero or equal to their neighbour.
TEST(Compress, VectorColumnMasksMatchThePlainOnes) {
    std::mt19937 rng(3820);
    for (int round = 0; round < 20000; ++round) {
        const uint32_t words = 1 + uint32_t(rng() % 13);
        Bytes col(2 * words);
        for (uint32_t w = 0; w < words; ++w) {
            uint32_t kind = rng() % 4;
            uint16_t v = kind == 0 ? 0 : (kind == 1 && w > 0) ? uint16_t(col[2 * w - 2] | (col[2 * w - 1] << 8))
                                                                : uint16_t(kind == 2 ? (1u << (rng() % 16)) : rng());
            col[2 * w] = uint8_t(v);
            col[2 * w + 1] = uint8_t(v >> 8);
        }
        const FcColumnMasks plain = fcColumnMasksPlain(col.data(), words);
        const FcColumnMasks fast = fcColumnMasks(col.data(), words);
        ASSERT_EQ(fast.zero, plain.zero) << "round " << round;
        ASSERT_EQ(fast.repeat, plain.repeat) << "round " << round;
    }
}

// Compress (with the processor's packing instructions where it has them)
// against the plain encoding, on random swaths of every column size, both
// directions, the always-encoded pen and swaths that do not pay off.
TEST(Compress, PackedEncodingMatchesThePlainOne) {
    if (!fcPackedCompression()) GTEST_SKIP() << "the processor has no packing instructions";
    Store st;
    std::mt19937 rng(3822);
    for (int round = 0; round < 3000; ++round) {
        const int bpc = 2 * (1 + int(rng() % 13));
        const int count = 1 + int(rng() % 40);
        const int density = int(rng() % 4);
        std::vector<Bytes> columns;
        for (int c = 0; c < count; ++c) {
            Bytes col(size_t(bpc), 0);
            for (int w = 0; w < bpc / 2; ++w) {
                uint32_t kind = rng() % 8;
                if (kind < uint32_t(4 - density)) continue;  // a zero word
                if (kind == 4 && w > 0) {
                    col[size_t(2 * w)] = col[size_t(2 * w - 2)];
                    col[size_t(2 * w + 1)] = col[size_t(2 * w - 1)];
                    continue;
                }
                col[size_t(2 * w)] = uint8_t(rng());
                col[size_t(2 * w + 1)] = uint8_t(rng() % 3 ? 0 : rng());
            }
            if (rng() % 4 == 0) col.assign(size_t(bpc), 0);
            columns.push_back(col);
        }
        const int pen = rng() % 3 == 0 ? 4 : 3;
        const Bytes s = swath(columns, bpc, pen, 1 + int(rng() % 2));
        const uint32_t plainLength = CompressPlain(&st.rec, s.data());
        const Bytes plain(st.st()->compress[0], st.st()->compress[0] + plainLength);
        std::fill(st.st()->compress[0], st.st()->compress[0] + 34 + s.size(), uint8_t(0xA5));
        const uint32_t fastLength = Compress(&st.rec, s.data());
        const Bytes fast(st.st()->compress[0], st.st()->compress[0] + fastLength);
        ASSERT_EQ(fastLength, plainLength) << "round " << round;
        ASSERT_EQ(fast, plain) << "round " << round;
    }
}
