// The printing application: picture files read into DIB rows, malformed
// files refused, and a picture printed through the real driver.
#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/testroot.h"
#include "tools/print/image_file.h"
#include "tools/print/print_job.h"

namespace {

std::string writeFile(const TestRoot& root, const std::string& name, const std::vector<uint8_t>& bytes) {
    std::string path = (root.path() / name).string();
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return path;
}

std::vector<uint8_t> text(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

std::vector<uint8_t> readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A picture of w x h pixels, B, G, R rows padded to 4 bytes, with every
// pixel distinct enough that a row read in the wrong place shows.
std::vector<uint8_t> patternRows(int w, int h, int stride) {
    std::vector<uint8_t> rows(static_cast<size_t>(stride) * h, 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* px = rows.data() + static_cast<size_t>(y) * stride + 3 * x;
            px[0] = static_cast<uint8_t>(x * 7 + y), px[1] = static_cast<uint8_t>(y * 9), px[2] = static_cast<uint8_t>(x ^ (y * 3));
        }
    return rows;
}

// The pattern as a PNG file (libpng's writer, from B, G, R rows).
std::string writePng(const TestRoot& root, const std::string& name, int w, int h) {
    const int stride = (w * 3 + 3) / 4 * 4;
    const std::vector<uint8_t> rows = patternRows(w, h, stride);
    png_image img{};
    img.version = PNG_IMAGE_VERSION;
    img.width = static_cast<png_uint_32>(w);
    img.height = static_cast<png_uint_32>(h);
    img.format = PNG_FORMAT_BGR;
    const std::string path = (root.path() / name).string();
    EXPECT_TRUE(png_image_write_to_file(&img, path.c_str(), 0, rows.data(), stride, nullptr)) << img.message;
    return path;
}

// A PNG of R, G, B samples as they are stored (8 or 16 bits, 16-bit ones
// big-endian), written by libpng's row writer, interlaced or not, with a
// gAMA chunk when gamma is not 0; libpng's error return jumps back here, so
// this frame holds no C++ object.
bool writePngRows(png_structp png, png_infop info, std::FILE* f, const uint8_t* rows, int w, int h, int depth,
                  bool interlaced, double gamma) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_init_io(png, f);
    png_set_IHDR(png, info, static_cast<png_uint_32>(w), static_cast<png_uint_32>(h), depth, PNG_COLOR_TYPE_RGB,
                 interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (gamma != 0) png_set_gAMA(png, info, gamma);
    png_write_info(png, info);
    const int passes = png_set_interlace_handling(png);
    const size_t rowBytes = static_cast<size_t>(w) * 3 * (depth / 8);
    for (int pass = 0; pass < passes; ++pass)
        for (int y = 0; y < h; ++y) png_write_row(png, rows + static_cast<size_t>(y) * rowBytes);
    png_write_end(png, nullptr);
    return true;
}

std::string writePngFile(const TestRoot& root, const std::string& name, const std::vector<uint8_t>& rows, int w, int h,
                         int depth, bool interlaced, double gamma = 0) {
    const std::string path = (root.path() / name).string();
    std::FILE* f = std::fopen(path.c_str(), "wb");
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    EXPECT_TRUE(f && png && info && writePngRows(png, info, f, rows.data(), w, h, depth, interlaced, gamma));
    png_destroy_write_struct(&png, &info);
    if (f) std::fclose(f);
    return path;
}

// The pattern's R, G, B samples, rows unpadded.
std::vector<uint8_t> patternSamples(int w, int h) {
    const int stride = (w * 3 + 3) / 4 * 4;
    const std::vector<uint8_t> rows = patternRows(w, h, stride);
    std::vector<uint8_t> samples;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint8_t* px = rows.data() + static_cast<size_t>(y) * stride + 3 * x;
            samples.insert(samples.end(), {px[2], px[1], px[0]});
        }
    return samples;
}

std::string writeInterlacedPng(const TestRoot& root, const std::string& name, int w, int h) {
    return writePngFile(root, name, patternSamples(w, h), w, h, 8, true);
}

// The pattern as a binary PPM.
std::string writeBinaryPpm(const TestRoot& root, const std::string& name, int w, int h) {
    const std::vector<uint8_t> samples = patternSamples(w, h);
    std::string body = "P6\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
    body.append(samples.begin(), samples.end());
    return writeFile(root, name, text(body));
}

// The pattern as a plain PPM (R G B numbers).
std::string writePlainPpm(const TestRoot& root, const std::string& name, int w, int h) {
    const int stride = (w * 3 + 3) / 4 * 4;
    const std::vector<uint8_t> rows = patternRows(w, h, stride);
    std::string body = "P3\n# the pattern\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const uint8_t* px = rows.data() + static_cast<size_t>(y) * stride + 3 * x;
            body += std::to_string(px[2]) + " " + std::to_string(px[1]) + " " + std::to_string(px[0]) + "  ";
        }
        body += "\n";
    }
    return writeFile(root, name, text(body));
}

}  // namespace

TEST(PrintTool, ReadsPpmAndBmpIntoTopDownBgrRows) {
    TestRoot root;
    Picture p;
    std::string error;
    // P3: two pixels, red then blue, maximum 15.
    ASSERT_TRUE(readPicture(writeFile(root, "a.ppm", text("P3\n# comment\n2 1\n15\n15 0 0  0 0 15\n")), p, error)) << error;
    EXPECT_EQ(p.width, 2);
    EXPECT_EQ(p.stride, 8);
    EXPECT_EQ(std::vector<uint8_t>(p.bgr.begin(), p.bgr.begin() + 6), (std::vector<uint8_t>{0, 0, 255, 255, 0, 0}));
    // P6 at the maximum 255 (read straight into the rows) and at 15 (scaled):
    // red then blue over two rows, each row's padding cleared.
    for (const char* max : {"255", "15"}) {
        const char full = std::string(max) == "255" ? '\xFF' : '\x0F';
        std::string body = std::string("P6\n2 2\n") + max + "\n";
        for (int row = 0; row < 2; ++row) body += std::string{full, 0, 0, 0, 0, full};
        ASSERT_TRUE(readPicture(writeFile(root, "p6.ppm", text(body)), p, error)) << max << ": " << error;
        EXPECT_EQ(p.bgr, (std::vector<uint8_t, UninitialisedAllocator<uint8_t>>{0, 0, 255, 255, 0, 0, 0, 0, 0, 0, 255, 255, 0, 0, 0, 0}))
            << max;
    }
    // An 8-bit bottom-up BMP of 1x2: the file's first row is the bottom one.
    std::vector<uint8_t> bmp(14 + 40 + 8 + 8, 0);
    auto put = [&](size_t at, uint32_t v, int n) {
        for (int i = 0; i < n; ++i) bmp[at + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    bmp[0] = 'B';
    bmp[1] = 'M';
    put(10, 62, 4);
    put(14, 40, 4);
    put(18, 1, 4);
    put(22, 2, 4);
    put(26, 1, 2);
    put(28, 8, 2);
    put(46, 2, 4);
    put(54, 0x0000FF00, 4);  // index 0: green (B, G, R, 0)
    put(58, 0x00FF0000, 4);  // index 1: red
    bmp[62] = 0;             // bottom row: green
    bmp[66] = 1;             // top row: red
    ASSERT_TRUE(readPicture(writeFile(root, "b.bmp", bmp), p, error)) << error;
    EXPECT_EQ(p.height, 2);
    EXPECT_EQ(p.bgr[2], 255);          // top: red
    EXPECT_EQ(p.bgr[p.stride + 1], 255);  // bottom: green
    // Cut short or nonsense: refused with a message, nothing read beyond the file.
    bmp.resize(64);
    EXPECT_FALSE(readPicture(writeFile(root, "c.bmp", bmp), p, error));
    EXPECT_FALSE(readPicture(writeFile(root, "d.ppm", text("P6\n4 4\n255\n\x01\x02")), p, error));
    EXPECT_FALSE(readPicture(writeFile(root, "e.ppm", text("P6\n99999 99999\n255\n")), p, error));
    EXPECT_FALSE(readPicture(writeFile(root, "f.txt", text("hello")), p, error));
    EXPECT_FALSE(readPicture((root.path() / "missing.png").string(), p, error));
}

// PNG and plain PPM rows are decoded in order as they are asked for: bands
// that overlap, a step back to rows read long ago (decoded again from the
// top) and the whole picture all give the file's rows; a binary PPM (read
// from the file where asked) and an interlaced PNG (read whole) give them
// too.
TEST(PrintTool, PngAndPlainPpmRowsReadInBandsGiveThePicture) {
    TestRoot root;
    const int w = 37, h = 29, stride = (w * 3 + 3) / 4 * 4;
    const std::vector<uint8_t> expected = patternRows(w, h, stride);
    for (const std::string& path : {writePng(root, "p.png", w, h), writePlainPpm(root, "p.ppm", w, h),
                                     writeBinaryPpm(root, "p6.ppm", w, h), writeInterlacedPng(root, "adam7.png", w, h)}) {
        SCOPED_TRACE(path);
        std::string error;
        std::unique_ptr<PictureReader> r = openPicture(path, error);
        ASSERT_TRUE(r) << error;
        ASSERT_EQ(r->width, w);
        ASSERT_EQ(r->height, h);
        ASSERT_EQ(r->stride, stride);
        const std::pair<int, int> reads[] = {{0, 10}, {8, 12}, {17, 12}, {3, 2}, {28, 1}, {0, h}};
        for (auto [first, count] : reads) {
            std::vector<uint8_t> got(static_cast<size_t>(stride) * count, 0xEE);
            ASSERT_TRUE(r->readRows(first, count, got.data())) << first << ": " << r->error();
            EXPECT_TRUE(std::equal(got.begin(), got.end(), expected.begin() + static_cast<ptrdiff_t>(first) * stride))
                << "rows from " << first;
        }
        std::vector<uint8_t> row(static_cast<size_t>(stride));
        EXPECT_FALSE(r->readRows(h - 1, 2, row.data()));
    }
}

// A PNG's samples come out as a picture viewer shows them: 16-bit samples
// without gamma information are sRGB like 8-bit ones, scaled to 8 bits
// (not taken as linear light); a gAMA chunk is honoured, so linear samples
// are encoded for the screen and samples stored for the screen's gamma stay
// as they are. An interlaced file gives the same pixels as one stored row
// by row.
TEST(PrintTool, SixteenBitAndGammaTaggedPngsReadAsAViewerShowsThem) {
    TestRoot root;
    const int w = 19, h = 11, stride = (w * 3 + 3) / 4 * 4;
    std::vector<uint8_t> deep;  // 16-bit samples, big-endian
    std::vector<unsigned> deepValues;
    for (int i = 0; i < w * h * 3; ++i) {
        const unsigned v = (static_cast<unsigned>(i) * 40503u + 77u) & 0xFFFF;
        deepValues.push_back(v);
        deep.insert(deep.end(), {static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)});
    }
    const std::vector<uint8_t> samples = patternSamples(w, h);
    struct Case {
        std::string name;
        const std::vector<uint8_t>& rows;
        int depth;
        double gamma;
    };
    const Case cases[] = {{"deep", deep, 16, 0}, {"linear", samples, 8, 1.0}, {"screen", samples, 8, 1 / 2.2}};
    for (const Case& c : cases) {
        std::vector<uint8_t> read[2];
        for (bool interlaced : {false, true}) {
            const std::string name = c.name + (interlaced ? "-adam7.png" : ".png");
            SCOPED_TRACE(name);
            Picture p;
            std::string error;
            ASSERT_TRUE(readPicture(writePngFile(root, name, c.rows, w, h, c.depth, interlaced, c.gamma), p, error)) << error;
            ASSERT_EQ(p.stride, stride);
            read[interlaced].assign(p.bgr.begin(), p.bgr.end());
        }
        SCOPED_TRACE(c.name);
        EXPECT_EQ(read[0], read[1]);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                for (int k = 0; k < 3; ++k) {
                    const size_t i = (static_cast<size_t>(y) * w + x) * 3 + k;  // R, G, B in the file
                    const int got = read[0][static_cast<size_t>(y) * stride + 3 * x + 2 - k];
                    if (c.depth == 16) {
                        ASSERT_EQ(got, static_cast<int>((deepValues[i] * 255 + 32767) / 65535)) << x << "," << y;
                    } else if (c.gamma == 1.0) {
                        const double screen = 255 * std::pow(samples[i] / 255.0, 1 / 2.2);
                        ASSERT_NEAR(got, screen, 1.0) << x << "," << y << " from " << int{samples[i]};
                    } else {
                        ASSERT_EQ(got, samples[i]) << x << "," << y;
                    }
                }
    }
}

// A PNG or plain PPM cut short or damaged is refused with a message when it
// is opened or when the read reaches the damage, and never read beyond.
TEST(PrintTool, CutOrDamagedPngAndPlainPpmAreRefusedCleanly) {
    TestRoot root;
    const int w = 37, h = 29;
    const std::vector<uint8_t> png = readBytes(writePng(root, "whole.png", w, h));
    ASSERT_GT(png.size(), 200u);
    std::vector<uint8_t> flipped = png;
    flipped[png.size() / 2] ^= 0x55;  // inside the pixel data: its checksum fails
    std::vector<uint8_t> huge = png;
    huge[16] = 0x7F;  // a width of over two thousand million pixels
    const std::pair<std::string, std::vector<uint8_t>> cases[] = {
        {"header.png", std::vector<uint8_t>(png.begin(), png.begin() + 20)},
        {"half.png", std::vector<uint8_t>(png.begin(), png.begin() + static_cast<ptrdiff_t>(png.size() / 2))},
        {"flipped.png", flipped},
        {"huge.png", huge},
        {"short.ppm", text("P3\n2 2\n255\n1 2 3 4 5 6 7 8")},
        {"word.ppm", text("P3\n2 2\n255\n1 2 3 4 5 6 7 8 nine 10 11 12")},
    };
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        std::string error;
        std::unique_ptr<PictureReader> r = openPicture(writeFile(root, name, bytes), error);
        if (!r) {
            EXPECT_FALSE(error.empty());
            continue;
        }
        std::vector<uint8_t> rows(static_cast<size_t>(r->stride) * r->height);
        EXPECT_FALSE(r->readRows(0, r->height, rows.data()));
        EXPECT_FALSE(r->error().empty());
        // Once failed, later reads fail too.
        EXPECT_FALSE(r->readRows(0, 1, rows.data()));
        Picture p;
        EXPECT_FALSE(readPicture((root.path() / name).string(), p, error));
    }
}

// An interlaced PNG is held whole while it is read, so it is taken only up
// to a page of the device (20,400 pixels the longer side); rows read one
// at a time have no such bound.
TEST(PrintTool, AnInterlacedPngLargerThanAPageIsRefused) {
    TestRoot root;
    const int w = 20401, h = 1;
    const std::vector<uint8_t> samples(static_cast<size_t>(w) * 3, 0x80);
    std::string error;
    EXPECT_FALSE(openPicture(writePngFile(root, "wide.png", samples, w, h, 8, true), error));
    EXPECT_NE(error.find("20401 x 1 pixels"), std::string::npos) << error;
    Picture p;
    EXPECT_TRUE(readPicture(writePngFile(root, "rows.png", samples, w, h, 8, false), p, error)) << error;
    EXPECT_EQ(p.width, w);
}

TEST(PrintTool, OptionsAreChecked) {
    PrintOptions o;
    EXPECT_TRUE(parseOption(o, "--paper", "a4"));
    EXPECT_TRUE(parseOption(o, "--mode", "5"));
    EXPECT_TRUE(parseOption(o, "--cartridges", "color+photo"));
    EXPECT_FALSE(parseOption(o, "--mode", "6"));
    EXPECT_FALSE(parseOption(o, "--paper", "tabloid"));
    EXPECT_FALSE(parseOption(o, "--speed", "1"));
    EXPECT_EQ(o.paper, "a4");
    EXPECT_EQ(o.printMode, 5);
    EXPECT_EQ(o.halftone, 1);
    for (auto [name, mode] : {std::pair{"pattern", 3}, {"diffusion", 4}, {"auto", 1}}) {
        EXPECT_TRUE(parseOption(o, "--halftone", name));
        EXPECT_EQ(o.halftone, mode) << name;
    }
    EXPECT_FALSE(parseOption(o, "--halftone", "none"));
    EXPECT_EQ(o.halftone, 1);
}

TEST(PrintTool, PrintsAPictureThroughTheDriversRecordingRoad) {
    TestRoot root;
    Picture p;
    p.width = 8;
    p.height = 4;
    p.stride = 24;
    p.bgr.assign(24 * 4, 0x40);
    PrintOptions o;
    o.qemf = true;
    std::vector<uint8_t> stream;
    std::string error;
    ASSERT_TRUE(printPicture(p, o, stream, error)) << error;
    ASSERT_GE(stream.size(), 4u);
    EXPECT_EQ(std::string(stream.begin(), stream.begin() + 4), "QEMF");
}
