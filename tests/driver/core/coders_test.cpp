/*
 * Checks the two row coders, compressTriBYTE for three-byte pixels and compressBYTE for single
 * bytes, against decoders written here from the code formats. Rows are built from runs of pixels
 * and encoded by the real coders. The result is then either compared with an exact expected code
 * or decoded by decodeTri or unpackBits and compared with the input. Random rows come from
 * fixed-seed generators, so every run sees the same data. A negative coder result means a refusal,
 * either for lack of room or because the code would not be smaller.
 */
#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <random>
#include <vector>

#include "driver/core/output.h"

namespace {

// Decoders written from the code formats, independent of the coders.
std::optional<std::vector<BYTE>> decodeTri(const std::vector<BYTE>& code, size_t pixels) {
    std::vector<BYTE> out;
    size_t i = 0;
    // Each step reads one control byte. 0x01–0x7F copies that many literal pixels. 0x80–0xBF is a
    // white run whose length is the low six bits times 256 plus the next byte. 0xC0 and up repeats
    // the next pixel (byte − 0xC0) times. A zero control byte, a truncated operand or a total
    // other than 3 × pixels gives nullopt, so a code of the wrong width fails the round trip.
    while (i < code.size()) {
        BYTE c = code[i++];
        if (c >= 0x01 && c <= 0x7F) {
            if (i + 3u * c > code.size()) return std::nullopt;
            out.insert(out.end(), code.begin() + static_cast<long>(i), code.begin() + static_cast<long>(i + 3u * c));
            i += 3u * c;
        } else if (c >= 0x80 && c <= 0xBF) {
            if (i >= code.size()) return std::nullopt;
            // Example: 0x81 0x2C gives 1 × 256 + 44 = 300 white pixels, which is 900 bytes of
            // 0xFF.
            size_t n = static_cast<size_t>(c - 0x80) * 256 + code[i++];
            out.insert(out.end(), 3 * n, 0xFF);
        } else if (c >= 0xC0) {
            if (i + 3 > code.size()) return std::nullopt;
            // 0xC5 followed by 1 2 3 emits that pixel five times; the three operand bytes are
            // consumed once, whatever the count.
            for (int k = 0; k < c - 0xC0; ++k) out.insert(out.end(), code.begin() + static_cast<long>(i), code.begin() + static_cast<long>(i + 3));
            i += 3;
        } else {
            return std::nullopt;
        }
    }
    if (out.size() != 3 * pixels) return std::nullopt;
    return out;
}

// Expands PackBits-style code. A non-negative signed byte n copies the next n + 1 bytes, and a
// negative one repeats the next byte 1 − n times, so 0xFE 0x07 yields three 7s. Reading −128
// counts as a test failure, because the coder is expected never to emit it.
std::vector<BYTE> unpackBits(const std::vector<BYTE>& code) {
    std::vector<BYTE> out;
    size_t i = 0;
    while (i < code.size()) {
        auto n = static_cast<int8_t>(code[i++]);
        if (n >= 0) {
            out.insert(out.end(), code.begin() + static_cast<long>(i), code.begin() + static_cast<long>(i + n + 1));
            i += static_cast<size_t>(n) + 1;
        } else {
            EXPECT_NE(n, -128);
            out.insert(out.end(), static_cast<size_t>(1 - n), code[i++]);
        }
    }
    return out;
}

// Encodes the bytes as one row whose stride is its length and whose width is its length over
// three. A refusal comes back as an empty vector. The default buffer is far larger than the
// biggest row used here, about 49,000 bytes.
std::vector<BYTE> tri(const std::vector<BYTE>& row, LONG capacity = 1 << 20) {
    std::vector<BYTE> dst(static_cast<size_t>(capacity));
    LONG width = static_cast<LONG>(row.size() / 3);
    LONG n = compressTriBYTE(row.data(), capacity, dst.data(), 1, static_cast<LONG>(row.size()), width);
    if (n < 0) return {};
    dst.resize(static_cast<size_t>(n));
    return dst;
}

// Concatenates runs given as a count and an RGB triple; for example, {{2, kWhite}} gives six 0xFF
// bytes.
std::vector<BYTE> pixels(std::initializer_list<std::pair<size_t, std::array<BYTE, 3>>> runs) {
    std::vector<BYTE> v;
    for (auto& [n, px] : runs)
        for (size_t i = 0; i < n; ++i) v.insert(v.end(), px.begin(), px.end());
    return v;
}

constexpr std::array<BYTE, 3> kWhite{0xFF, 0xFF, 0xFF};

}  // namespace

TEST(RowCoders, TriByteVectors) {
    auto row = pixels({{300, kWhite}, {1, {1, 2, 3}}});
    // 300 white pixels is 1 × 256 + 44, hence 0x81 0x2C; the lone pixel after it is a one-pixel
    // literal, 0x01.
    EXPECT_EQ(tri(row), (std::vector<BYTE>{0x81, 0x2C, 0x01, 0x01, 0x02, 0x03}));
    row = pixels({{5, {1, 2, 3}}, {1, {9, 9, 9}}});
    // Five equal pixels become the repeat code 0xC5, and the different last pixel becomes a
    // one-pixel literal.
    EXPECT_EQ(tri(row), (std::vector<BYTE>{0xC5, 1, 2, 3, 0x01, 9, 9, 9}));
}

TEST(RowCoders, TriByteRoundTripsAdversarialAndRandomRows) {
    std::mt19937 rng(3820);
    // Edge rows: 63 and 64 straddle the largest repeat count, 0xFF − 0xC0 = 63. 127 matches the
    // largest literal count 0x7F. 16383 is the longest single white run (63 × 256 + 255), so 16384
    // and 16385 must split. One or two pixels give the shortest rows.
    std::vector<std::vector<BYTE>> rows = {
        pixels({{63, {1, 1, 1}}}), pixels({{64, {1, 1, 1}}}), pixels({{127, {0, 0, 0}}, {1, kWhite}}),
        pixels({{16383, kWhite}}), pixels({{16384, kWhite}}), pixels({{16385, kWhite}, {2, {4, 5, 6}}}),
        pixels({{1, {7, 8, 9}}}), pixels({{2, kWhite}}),
    };
    // The alternating row has no runs at all, and the 128 distinct pixels exceed the 127-pixel
    // literal limit, so two literal codes are needed.
    std::vector<BYTE> alternating, literal128;
    for (int i = 0; i < 301; ++i) {
        auto px = i % 2 ? kWhite : std::array<BYTE, 3>{0, 0, 0};
        alternating.insert(alternating.end(), px.begin(), px.end());
    }
    for (int i = 0; i < 128; ++i) literal128.insert(literal128.end(), {static_cast<BYTE>(i), 0, 0});
    rows.push_back(alternating);
    rows.push_back(literal128);
    for (int r = 0; r < 50; ++r) {
        std::vector<BYTE> row;
        // Random rows are 1 to 700 pixels wide, made of runs of 1 to 90 of white (one draw in
        // three) or a small-palette colour, with the last run cut at the width.
        size_t width = 1 + rng() % 700;
        while (row.size() < 3 * width) {
            size_t run = 1 + rng() % 90;
            std::array<BYTE, 3> px = rng() % 3 == 0 ? kWhite : std::array<BYTE, 3>{BYTE(rng() % 4), BYTE(rng() % 4), 0};
            for (size_t k = 0; k < run && row.size() < 3 * width; ++k) row.insert(row.end(), px.begin(), px.end());
        }
        rows.push_back(row);
    }
    for (const auto& row : rows) {
        auto code = tri(row);
        // An empty code here means the coder refused even with the large default buffer.
        ASSERT_FALSE(code.empty());
        auto back = decodeTri(code, row.size() / 3);
        ASSERT_TRUE(back.has_value());
        EXPECT_EQ(*back, row);
    }
}

TEST(RowCoders, TriByteRowsFollowEachOtherAndCapacityIsChecked) {
    // Two rows of 3 pixels in a 12-byte stride: each row's code covers its width.
    std::vector<BYTE> src = {1, 2, 3, 4, 5, 6, 0xFF, 0xFF, 0xFF, 0, 0, 0,  //
                             9, 9, 9, 9, 9, 9, 9, 9, 9, 0, 0, 0};
    std::vector<BYTE> dst(64);
    LONG n = compressTriBYTE(src.data(), 64, dst.data(), 2, 12, 3);
    ASSERT_GT(n, 0);
    dst.resize(static_cast<size_t>(n));
    // Row one has no repeated pixels, so all three, the white one included, form the literal 0x03;
    // row two is three equal pixels, 0xC3. The zero pad bytes after each row never appear in the
    // code.
    EXPECT_EQ(dst, (std::vector<BYTE>{0x03, 1, 2, 3, 4, 5, 6, 0xFF, 0xFF, 0xFF, 0xC3, 9, 9, 9}));
    std::vector<BYTE> small(20);
    // A limit of 17 gives −1 even though the 14-byte code above would fit, so the refusal does not
    // depend only on the finished code's size.
    EXPECT_EQ(compressTriBYTE(src.data(), 17, small.data(), 2, 12, 3), -1);
}

TEST(RowCoders, PackBitsVectorsAndRoundTrips) {
    std::vector<BYTE> dst(64);
    std::vector<BYTE> three = {7, 7, 7};
    // Three 7s become 0xFE (−2, that is, repeat three times) followed by 0x07.
    ASSERT_EQ(compressBYTE(three.data(), dst.data(), 3), 2);
    EXPECT_EQ(dst[0], 0xFE);
    EXPECT_EQ(dst[1], 0x07);
    std::vector<BYTE> two = {1, 2};
    // Two different bytes would need three bytes of code, so the coder returns −1.
    EXPECT_EQ(compressBYTE(two.data(), dst.data(), 2), -1);

    std::mt19937 rng(17);
    // 128 zeros fit a single repeat code of −127, 129 need a second code, and the runs of 1000 and
    // 300 need several.
    std::vector<std::vector<BYTE>> inputs = {std::vector<BYTE>(128, 0), std::vector<BYTE>(129, 0),
                                             std::vector<BYTE>(1000, 0xAA), std::vector<BYTE>(300, 0)};
    for (int r = 0; r < 50; ++r) {
        std::vector<BYTE> in;
        size_t len = 3 + rng() % 2000;
        while (in.size() < len) {
            // Mostly single bytes from a three-value alphabet, with one draw in four a run of 1 to
            // 200, so the codes mix literals and repeats; lengths range from 3 to 2000.
            size_t run = rng() % 4 == 0 ? 1 + rng() % 200 : 1;
            BYTE b = static_cast<BYTE>(rng() % 3);
            in.insert(in.end(), std::min(run, len - in.size()), b);
        }
        inputs.push_back(in);
    }
    for (const auto& in : inputs) {
        // The buffer has ten bytes to spare beyond the input; inputs that would not shrink are
        // skipped rather than decoded.
        std::vector<BYTE> code(in.size() + 10);
        LONG n = compressBYTE(in.data(), code.data(), static_cast<LONG>(in.size()));
        if (n < 0) continue;  // would not get smaller
        code.resize(static_cast<size_t>(n));
        EXPECT_EQ(unpackBits(code), in);
    }
    // Bytes that never repeat cannot get smaller: the coder gives up.
    std::vector<BYTE> ramp(200);
    for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<BYTE>(i);
    std::vector<BYTE> code(210);
    EXPECT_EQ(compressBYTE(ramp.data(), code.data(), 200), -1);
}
