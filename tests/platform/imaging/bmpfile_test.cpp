// BMP files read from memory: layouts and palettes of sound files, and
// hostile headers refused without a read beyond the bytes given (each
// case is held in a buffer of exactly its size, so the address checker
// sees any overread).
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/machine.h"
#include "platform/imaging/bmpfile.h"
#include "platform/imaging/dib.h"
#include "tests/support/testroot.h"

namespace {

void put32(std::vector<BYTE>& f, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) f.at(at + size_t(i)) = BYTE(v >> (8 * i));
}
void put16(std::vector<BYTE>& f, size_t at, uint16_t v) {
    f[at] = BYTE(v);
    f[at + 1] = BYTE(v >> 8);
}

// A BMP file: 40-byte header, `colours` table entries (entry i is red i,
// green 2i, blue 3i), then `gap` bytes, then the rows.
std::vector<BYTE> bmp(int width, int height, int bits, uint32_t colours, size_t gap = 0) {
    const size_t row = ((size_t(width) * size_t(bits) + 31) / 32) * 4;
    const size_t offset = 14 + 40 + 4 * size_t(colours) + gap;
    std::vector<BYTE> f(offset + row * size_t(height), 0);
    f[0] = 'B';
    f[1] = 'M';
    put32(f, 2, uint32_t(f.size()));
    put32(f, 10, uint32_t(offset));
    put32(f, 14, 40);
    put32(f, 18, uint32_t(width));
    put32(f, 22, uint32_t(height));
    put16(f, 26, 1);
    put16(f, 28, uint16_t(bits));
    put32(f, 46, colours);
    for (size_t i = 0; i < colours; ++i) {
        f[54 + 4 * i] = BYTE(3 * i);
        f[54 + 4 * i + 1] = BYTE(2 * i);
        f[54 + 4 * i + 2] = BYTE(i);
    }
    for (size_t i = offset; i < f.size(); ++i) f[i] = BYTE(i);
    return f;
}

std::optional<imaging::BmpFileLayout> readExact(const std::vector<BYTE>& f) {
    // A heap block of exactly the file's size.
    std::unique_ptr<BYTE[]> exact(new BYTE[f.size() ? f.size() : 1]);
    if (!f.empty()) std::memcpy(exact.get(), f.data(), f.size());
    return imaging::readBmpFile(f.empty() ? nullptr : exact.get(), f.size());
}

TEST(BmpFile, SoundFilesAndTheirPalettes) {
    auto full = readExact(bmp(44, 64, 8, 256));
    ASSERT_TRUE(full);
    EXPECT_EQ(full->dib.width, 44);
    EXPECT_EQ(full->dib.height, 64);
    EXPECT_EQ(full->dib.bitsPerPixel, 8);
    EXPECT_EQ(full->headerOffset, 14u);
    EXPECT_EQ(full->pixelOffset, 14u + 40 + 1024);
    ASSERT_EQ(full->palette.size(), 256u);
    EXPECT_EQ(full->palette[5].red, 5);
    EXPECT_EQ(full->palette[5].green, 10);
    EXPECT_EQ(full->palette[5].blue, 15);

    // A short table (biClrUsed 9), the bits some way behind it, a 24-bit file.
    auto few = readExact(bmp(7, 3, 8, 9, 20));
    ASSERT_TRUE(few);
    EXPECT_EQ(few->palette.size(), 9u);
    EXPECT_EQ(few->pixelOffset, 14u + 40 + 36 + 20);
    auto rgb = readExact(bmp(5, 2, 24, 0));
    ASSERT_TRUE(rgb);
    EXPECT_TRUE(rgb->palette.empty());
    EXPECT_EQ(rgb->dib.rowBytes, 16u);
    auto mono = readExact(bmp(9, 1, 1, 2));
    ASSERT_TRUE(mono);
    EXPECT_EQ(mono->palette.size(), 2u);
}

TEST(BmpFile, RowsInEitherOrder) {
    // Row y from the top: the file's last stored row for a bottom-up file,
    // its first for a top-down one. Top-down files only when asked for.
    for (int bits : {1, 4, 8, 24}) {
        for (bool topDown : {false, true}) {
            SCOPED_TRACE(testing::Message() << bits << (topDown ? " top-down" : " bottom-up"));
            std::vector<BYTE> f = bmp(3, 4, bits, bits <= 8 ? 2 : 0, 8);
            if (topDown) put32(f, 22, uint32_t(-4));
            EXPECT_EQ(bool(imaging::readBmpFile(f.data(), f.size())), !topDown);
            auto file = imaging::readBmpFile(f.data(), f.size(), imaging::RowOrder::Either);
            ASSERT_TRUE(file);
            EXPECT_EQ(file->dib.topDown, topDown);
            EXPECT_EQ(file->dib.height, 4);
            EXPECT_EQ(file->palette.size(), bits <= 8 ? 2u : 0u);
            for (int y = 0; y < 4; ++y) {
                const size_t stored = topDown ? size_t(y) : size_t(3 - y);
                EXPECT_EQ(imaging::bmpRow(*file, f.data(), y), f.data() + file->pixelOffset + stored * file->dib.rowBytes);
            }
        }
    }
    // A top-down height whose size would overflow, or rows cut short.
    std::vector<BYTE> f = bmp(3, 4, 8, 2);
    put32(f, 22, 0x80000000u);
    EXPECT_FALSE(readExact(f));
    EXPECT_FALSE(imaging::readBmpFile(f.data(), f.size(), imaging::RowOrder::Either));
    put32(f, 22, uint32_t(-5));
    EXPECT_FALSE(imaging::readBmpFile(f.data(), f.size(), imaging::RowOrder::Either));
}

TEST(BmpFile, PageFilesLoadInEitherRowOrder) {
    TestRoot root;
    // 2 by 2 at 4 bits, two colours (black and red), a gap before the rows.
    for (bool topDown : {false, true}) {
        SCOPED_TRACE(topDown ? "top-down" : "bottom-up");
        std::vector<BYTE> f = bmp(2, 2, 4, 2, 12);
        put32(f, 54 + 4, 0x00FF0000);  // entry 1: red
        const size_t bits = 14 + 40 + 8 + 12;
        const BYTE top = 0x10, bottom = 0x01;  // top: red, black; bottom: black, red
        f[bits] = topDown ? top : bottom;
        f[bits + 4] = topDown ? bottom : top;
        if (topDown) put32(f, 22, uint32_t(-2));
        auto host = machine::hostPath("C:\\page.bmp");
        ASSERT_TRUE(host);
        std::filesystem::create_directories(host->parent_path());
        std::ofstream(*host, std::ios::binary).write(reinterpret_cast<const char*>(f.data()), std::streamsize(f.size()));
        auto p = imaging::loadPicture("C:\\page.bmp");
        ASSERT_TRUE(p);
        ASSERT_EQ(p->channels, 3);
        ASSERT_EQ(p->height, 2);
        const std::vector<BYTE> want = {255, 0, 0, 0, 0, 0, 0, 0, 0, 255, 0, 0};
        EXPECT_EQ(p->pixels, want);
    }
}

TEST(BmpFile, HostileHeadersAreRefused) {
    const std::vector<BYTE> good = bmp(10, 4, 8, 16);
    const size_t offBits = 14 + 40 + 64;
    struct Case {
        const char* what;
        std::function<void(std::vector<BYTE>&)> spoil;
    } cases[] = {
        {"not BM", [](auto& f) { f[1] = 'A'; }},
        {"header size 39", [](auto& f) { put32(f, 14, 39); }},
        {"header size beyond the file", [](auto& f) { put32(f, 14, uint32_t(f.size())); }},
        {"header size 0xFFFFFFFF", [](auto& f) { put32(f, 14, 0xFFFFFFFFu); }},
        {"width 0", [](auto& f) { put32(f, 18, 0); }},
        {"negative width", [](auto& f) { put32(f, 18, uint32_t(-10)); }},
        {"top-down height", [](auto& f) { put32(f, 22, uint32_t(-4)); }},
        {"width 0x7FFFFFFF", [](auto& f) { put32(f, 18, 0x7FFFFFFFu); }},
        {"height beyond the rows", [](auto& f) { put32(f, 22, 5); }},
        {"65535 square at 32 bits", [](auto& f) {
             put32(f, 18, 65535);
             put32(f, 22, 65535);
             put16(f, 28, 32);
         }},
        {"7 bits per pixel", [](auto& f) { put16(f, 28, 7); }},
        {"compressed", [](auto& f) { put32(f, 30, 1); }},
        {"colour count 0xFFFFFFFF (a full table)", [](auto& f) { put32(f, 46, 0xFFFFFFFFu); }},
        {"colour count 255", [](auto& f) { put32(f, 46, 255); }},
        {"bits offset 0", [](auto& f) { put32(f, 10, 0); }},
        {"bits offset inside the table", [=](auto& f) { put32(f, 10, uint32_t(offBits - 4)); }},
        {"bits offset one byte too far", [=](auto& f) { put32(f, 10, uint32_t(offBits + 1)); }},
        {"bits offset beyond the file", [](auto& f) { put32(f, 10, uint32_t(f.size() + 1)); }},
        {"bits offset 0xFFFFFFFF", [](auto& f) { put32(f, 10, 0xFFFFFFFFu); }},
        {"last row short", [](auto& f) { f.pop_back(); }},
    };
    ASSERT_TRUE(readExact(good));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<BYTE> f = good;
        c.spoil(f);
        EXPECT_FALSE(readExact(f));
    }
    // The file header's size field is not trusted.
    std::vector<BYTE> lying = good;
    put32(lying, 2, 0xFFFFFFFFu);
    EXPECT_TRUE(readExact(lying));
}

TEST(BmpFile, EveryTruncationIsRefused) {
    const std::vector<BYTE> good = bmp(6, 3, 4, 16);
    for (size_t n = 0; n < good.size(); ++n) {
        SCOPED_TRACE(n);
        EXPECT_FALSE(readExact(std::vector<BYTE>(good.begin(), good.begin() + long(n))));
    }
    EXPECT_TRUE(readExact(good));
}

}  // namespace
