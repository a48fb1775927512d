// Page files from outside are bounded before their picture is made: no
// larger than a page of the device at its finest resolution, resolutions
// in range, image data inside the file, no more JPEG scans or TIFF pieces
// than the page's pixels need. A file out of bounds is not read (nothing,
// with ERROR_INVALID_DATA and a line on the debugger output); nothing
// escapes the call.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "platform/base/lasterror.h"
#include "platform/imaging/bounds.h"
#include "platform/imaging/dib.h"
#include "tests/support/testroot.h"

// The codec header comes last: it defines TRUE and FALSE as macros.
#include <jpeglib.h>
#undef TRUE
#undef FALSE

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<uint8_t>;

void putLe(Bytes& b, size_t at, uint32_t v, int n) {
    if (b.size() < at + size_t(n)) b.resize(at + size_t(n));
    for (int i = 0; i < n; ++i) b[at + size_t(i)] = uint8_t(v >> (8 * i));
}

// A little-endian TIFF of 8-bit grey, one strip: the pixel data (rows of
// 7 x the row number modulo 251; its byte count as claimed), resolutions as
// rationals in the unit given, and an orientation tag unless it is 1.
struct TiffSpec {
    uint32_t width = 4, height = 3;
    uint32_t xNumerator = 300, yNumerator = 300, denominator = 1;
    uint16_t unit = 2;  // inch
    uint16_t compression = 1;
    size_t dataBytes = 12;
    uint32_t claimedBytes = 0;  // 0: the data's own size
    uint16_t orientation = 1;   // top row first
    uint32_t tileSide = 0;      // 0: one strip; else one square tile of this side
};

Bytes tiff(const TiffSpec& s) {
    struct Entry {
        uint16_t tag, type;
        uint32_t value;
    };
    std::vector<Entry> entries = {
        {256, 4, s.width}, {257, 4, s.height}, {258, 3, 8}, {259, 3, s.compression}, {262, 3, 1}, {273, 4, 0},
        {274, 3, s.orientation}, {277, 3, 1}, {278, 4, s.height},
        {279, 4, s.claimedBytes ? s.claimedBytes : uint32_t(s.dataBytes)}, {282, 5, 0}, {283, 5, 0}, {296, 3, s.unit},
    };
    if (s.orientation == 1) entries.erase(entries.begin() + 6);
    if (s.tileSide) {
        // TileWidth, TileLength, TileOffsets and TileByteCounts in the strip tags' place.
        for (Entry& e : entries) {
            if (e.tag == 273) e = {324, 4, 0};
            else if (e.tag == 278) e = {322, 4, s.tileSide};
            else if (e.tag == 279) e = {325, 4, s.claimedBytes ? s.claimedBytes : uint32_t(s.dataBytes)};
        }
        entries.insert(entries.begin() + 6, {323, 4, s.tileSide});
        std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.tag < b.tag; });
    }
    const uint32_t ifd = 8, rationals = ifd + 2 + uint32_t(entries.size()) * 12 + 4, data = rationals + 16;
    Bytes b = {'I', 'I', 42, 0};
    putLe(b, 4, ifd, 4);
    putLe(b, ifd, uint32_t(entries.size()), 2);
    for (size_t i = 0; i < entries.size(); ++i) {
        const Entry& e = entries[i];
        const uint32_t value = e.tag == 273 || e.tag == 324 ? data : e.tag == 282 ? rationals : e.tag == 283 ? rationals + 8 : e.value;
        const size_t at = ifd + 2 + i * 12;
        putLe(b, at, e.tag, 2);
        putLe(b, at + 2, e.type, 2);
        putLe(b, at + 4, 1, 4);
        putLe(b, at + 8, value, e.type == 3 ? 2 : 4);
    }
    putLe(b, rationals - 4, 0, 4);  // no next directory
    putLe(b, rationals, s.xNumerator, 4);
    putLe(b, rationals + 4, s.denominator, 4);
    putLe(b, rationals + 8, s.yNumerator, 4);
    putLe(b, rationals + 12, s.denominator, 4);
    for (size_t i = 0; i < s.dataBytes; ++i) b.push_back(uint8_t(i / s.width * 7 % 251));
    return b;
}

// A 1-bit BMP file of w x h pixels, every row in the file.
Bytes bmp(int32_t w, int32_t h, int32_t pixelsPerMetre = 3780) {
    const uint32_t row = (uint32_t(w) + 31) / 32 * 4;
    Bytes b(14 + 40 + 8 + size_t(row) * size_t(h), 0);
    b[0] = 'B';
    b[1] = 'M';
    putLe(b, 2, uint32_t(b.size()), 4);
    putLe(b, 10, 62, 4);
    putLe(b, 14, 40, 4);
    putLe(b, 18, uint32_t(w), 4);
    putLe(b, 22, uint32_t(h), 4);
    putLe(b, 26, 1, 2);
    putLe(b, 28, 1, 2);
    putLe(b, 38, uint32_t(pixelsPerMetre), 4);
    putLe(b, 42, uint32_t(pixelsPerMetre), 4);
    putLe(b, 58, 0x00FFFFFF, 4);  // index 1 white
    return b;
}

Bytes readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), {});
}

// A 16 x 16 JPEG at 300 dots per inch as the library writes it.
Bytes jpeg(const TestRoot& root) {
    imaging::Picture p;
    p.width = p.height = 16;
    p.channels = 3;
    p.xDpi = p.yDpi = 300;
    p.pixels.assign(16 * 16 * 3, 0x40);
    EXPECT_TRUE(imaging::savePicture(p, "C:\\made.jpg", imaging::Format::Jpeg, 0, 24));
    return readFile(root.path() / "c" / "made.jpg");
}

size_t markerAt(const Bytes& b, uint8_t marker) {
    for (size_t i = 2; i + 1 < b.size(); ++i)
        if (b[i] == 0xFF && b[i + 1] == marker) return i;
    ADD_FAILURE() << "no marker " << int(marker);
    return 0;
}

// The frame header's height and width (big-endian) set to h and w.
Bytes jpegSized(Bytes b, uint16_t w, uint16_t h) {
    const size_t sof = markerAt(b, 0xC0);
    b[sof + 5] = uint8_t(h >> 8);
    b[sof + 6] = uint8_t(h);
    b[sof + 7] = uint8_t(w >> 8);
    b[sof + 8] = uint8_t(w);
    return b;
}

// The JFIF header's density set to `density` in `unit` (1 per inch, 2 per centimetre).
Bytes jpegDensity(Bytes b, uint8_t unit, uint16_t density) {
    const size_t app0 = markerAt(b, 0xE0);
    b[app0 + 11] = unit;
    for (size_t at : {app0 + 12, app0 + 14}) {
        b[at] = uint8_t(density >> 8);
        b[at + 1] = uint8_t(density);
    }
    return b;
}

// A 16 x 16 JPEG written by libjpeg with the colour components and scans
// given (none: one sequential scan) and every pixel `value`.
Bytes libjpegFile(J_COLOR_SPACE space, int components, std::vector<uint8_t> value,
                  const std::vector<jpeg_scan_info>& scans = {}) {
    jpeg_compress_struct c;
    jpeg_error_mgr err;
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&c, &out, &size);
    c.image_width = c.image_height = 16;
    c.input_components = components;
    c.in_color_space = space;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 100, 1);
    if (!scans.empty()) {
        c.scan_info = scans.data();
        c.num_scans = int(scans.size());
    }
    jpeg_start_compress(&c, 1);
    Bytes row;
    for (int x = 0; x < 16; ++x) row.insert(row.end(), value.begin(), value.end());
    for (int y = 0; y < 16; ++y) {
        JSAMPROW at = row.data();
        jpeg_write_scanlines(&c, &at, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    Bytes file(out, out + size);
    std::free(out);
    return file;
}

// The scans of a JPEG file: where each scan's header begins and where its
// coded data ends (at the next marker other than a restart).
std::vector<std::pair<size_t, size_t>> jpegScans(const Bytes& b) {
    std::vector<std::pair<size_t, size_t>> scans;
    size_t at = 2;
    while (at + 4 <= b.size() && b[at] == 0xFF && b[at + 1] != 0xD9) {
        size_t next = at + 2 + (size_t(b[at + 2]) << 8 | b[at + 3]);
        if (b[at + 1] == 0xDA) {
            while (next + 1 < b.size() && !(b[next] == 0xFF && b[next + 1] != 0 && (b[next + 1] & 0xF8) != 0xD0))
                ++next;
            scans.emplace_back(at, next);
        }
        at = next;
    }
    return scans;
}

// A 16 x 16 grey progressive JPEG: its DC coded in full, then its AC in
// full (so a scan repeated is no scan out of order), then scan `repeat` of
// those two copied until the file holds `scans` scans.
Bytes progressiveJpeg(size_t repeat, int scans) {
    const std::vector<jpeg_scan_info> script = {{1, {0}, 0, 0, 0, 0}, {1, {0}, 1, 63, 0, 0}};
    Bytes b = libjpegFile(JCS_GRAYSCALE, 1, {0x60}, script);
    const auto found = jpegScans(b);
    EXPECT_EQ(found.size(), 2u);
    const Bytes scan(b.begin() + std::ptrdiff_t(found[repeat].first), b.begin() + std::ptrdiff_t(found[repeat].second));
    Bytes copies;
    for (int i = 2; i < scans; ++i) copies.insert(copies.end(), scan.begin(), scan.end());
    b.insert(b.begin() + std::ptrdiff_t(found.back().second), copies.begin(), copies.end());
    return b;
}

// The scans libjpeg writes for a progressive colour file.
std::vector<jpeg_scan_info> libjpegProgression() {
    jpeg_compress_struct c;
    jpeg_error_mgr err;
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    c.in_color_space = JCS_RGB;
    c.input_components = 3;
    jpeg_set_defaults(&c);
    jpeg_simple_progression(&c);
    std::vector<jpeg_scan_info> script(c.scan_info, c.scan_info + c.num_scans);
    jpeg_destroy_compress(&c);
    return script;
}

// libjpeg's own progressive file of a colour page, its last scan (a
// refinement) copied once more: a scan out of order.
Bytes refinementRepeated() {
    Bytes b = libjpegFile(JCS_RGB, 3, {0x20, 0x80, 0xE0}, libjpegProgression());
    const auto found = jpegScans(b);
    const Bytes scan(b.begin() + std::ptrdiff_t(found.back().first), b.begin() + std::ptrdiff_t(found.back().second));
    b.insert(b.begin() + std::ptrdiff_t(found.back().second), scan.begin(), scan.end());
    return b;
}

// A CMYK JPEG of one colour, its inks as Adobe's programs store them
// (inverted: 255 is no ink); libjpeg marks it with Adobe's marker.
Bytes cmykJpeg(uint8_t c, uint8_t m, uint8_t y, uint8_t k) {
    return libjpegFile(JCS_CMYK, 4, {uint8_t(255 - c), uint8_t(255 - m), uint8_t(255 - y), uint8_t(255 - k)});
}

class PageFileBounds : public ::testing::Test {
protected:
    // Loads bytes as the page file C:\PAGE.IMG.
    std::optional<imaging::Picture> load(const Bytes& bytes) {
        std::ofstream(root.path() / "c" / "PAGE.IMG", std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return imaging::loadPicture("C:\\PAGE.IMG");
    }
    std::string debugText() {
        const Bytes b = readFile(debugFile);
        return std::string(b.begin(), b.end());
    }
    void SetUp() override {
        fs::create_directories(root.path() / "c");
        debugFile = root.path() / "debug.txt";
        setenv("K3820_DEBUG", debugFile.c_str(), 1);
    }
    void TearDown() override { unsetenv("K3820_DEBUG"); }
    TestRoot root;
    fs::path debugFile;
};

TEST_F(PageFileBounds, APageOfTheDeviceIsTheLargestPicture) {
    EXPECT_FALSE(imaging::pageSizeFault(10200, 20400));
    EXPECT_FALSE(imaging::pageSizeFault(20400, 10200));
    EXPECT_FALSE(imaging::pageSizeFault(1, 1));
    for (auto [w, h] : {std::pair{20401, 1}, {1, 20401}, {10201, 10201}, {0, 5}, {5, -1}, {65534, 16630}})
        EXPECT_TRUE(imaging::pageSizeFault(w, h)) << w << " x " << h;
}

TEST_F(PageFileBounds, FilesOutOfBoundsAreNotRead) {
    const Bytes madeJpeg = jpeg(root);
    struct Case {
        const char* what;
        Bytes file;
        std::string because = "";  // the reason given, when it matters
    } cases[] = {
        // The fuzzer's finding: 202 bytes claiming 65,534 x 16,630 pixels.
        {"a TIFF larger than a page", tiff({.width = 65534, .height = 16630, .dataBytes = 28})},
        {"a TIFF resolution of 2.1e9", tiff({.xNumerator = 2100000000})},
        {"a TIFF strip the file holds half of", tiff({.dataBytes = 6, .claimedBytes = 12})},
        {"a TIFF page whose data ends early",
         tiff({.width = 10200, .height = 20400, .compression = 32773, .dataBytes = 16})},
        {"a TIFF pixel in a tile of 4096 x 4096", tiff({.width = 1, .height = 1, .compression = 32773, .tileSide = 4096}),
         "tiles of 4096 x 4096 pixels"},
        {"a BMP wider than a page", bmp(20401, 1)},
        {"a BMP taller than a page", bmp(1, 20401)},
        {"a BMP resolution out of range", bmp(8, 8, 0x7FFFFFFF)},
        {"a BMP resolution below zero", bmp(8, 8, -3780)},
        {"a JPEG larger than a page", jpegSized(madeJpeg, 65000, 65000)},
        {"a JPEG page whose data ends early", jpegSized(madeJpeg, 10200, 10200)},
        {"a JPEG resolution out of range", jpegDensity(madeJpeg, 1, 65535)},
        {"a file of 3 bytes", {'B', 'M', 0}, "shorter than any picture file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(debugFile);
        SetLastError(0);
        EXPECT_FALSE(load(c.file));
        EXPECT_EQ(GetLastError(), ERROR_INVALID_DATA);
        EXPECT_NE(debugText().find("PAGE.IMG: " + c.because), std::string::npos) << debugText();
    }
}

// Every scan of a JPEG is a pass over its page, however few bytes it
// holds: a small page of many scans is read up to the bound on scans and
// refused beyond it, with that reason; so are scans that code the page
// over and over, and a scan out of order. libjpeg's own progressive file
// of 10 scans is read.
TEST_F(PageFileBounds, JpegScansAreBoundedByThePage) {
    const int most = imaging::kMaxJpegScans;
    const std::string tooMany = "more scans than any page holds";
    struct Case {
        const char* what;
        Bytes file;
        std::string because;  // empty: read
    } cases[] = {
        {"the DC scan repeated to the bound", progressiveJpeg(0, most), ""},
        {"the DC scan repeated once beyond the bound", progressiveJpeg(0, most + 1), tooMany},
        {"the DC scan repeated 3,000 times", progressiveJpeg(0, 3000), tooMany},
        {"the AC scan repeated 3,000 times", progressiveJpeg(1, 3000), "scans that code its page over and over"},
        {"the AC scan repeated 6 times", progressiveJpeg(1, 7), ""},
        {"a refinement scan repeated", refinementRepeated(), "a scan out of order"},
        {"libjpeg's progressive colour file", libjpegFile(JCS_RGB, 3, {0x20, 0x80, 0xE0}, libjpegProgression()), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(debugFile);
        SetLastError(0);
        auto p = load(c.file);
        if (c.because.empty()) {
            ASSERT_TRUE(p) << debugText();
            EXPECT_EQ(p->width, 16);
            EXPECT_EQ(p->pixels.size(), size_t(16 * 16 * p->channels));
        } else {
            EXPECT_FALSE(p);
            EXPECT_EQ(GetLastError(), ERROR_INVALID_DATA);
            EXPECT_NE(debugText().find("PAGE.IMG: " + c.because), std::string::npos) << debugText();
        }
    }
}

// A CMYK JPEG is read as RGB, its inks taken as Adobe's programs store
// them (inverted) when it carries Adobe's marker, as libjpeg's do.
TEST_F(PageFileBounds, CmykJpegIsReadAsRgb) {
    struct Case {
        const char* what;
        Bytes file;
        int red, green, blue;
    } cases[] = {
        {"no ink", cmykJpeg(0, 0, 0, 0), 255, 255, 255},
        {"magenta and yellow", cmykJpeg(0, 255, 255, 0), 255, 0, 0},
        {"cyan", cmykJpeg(255, 0, 0, 0), 0, 255, 255},
        {"half black", cmykJpeg(0, 0, 0, 128), 127, 127, 127},
        {"half cyan under half black", cmykJpeg(128, 0, 0, 128), 64, 127, 127},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto p = load(c.file);
        ASSERT_TRUE(p) << debugText();
        ASSERT_EQ(p->channels, 3);
        EXPECT_EQ(p->width, 16);
        const uint8_t* px = &p->pixels[(5 * 16 + 5) * 3];
        EXPECT_NEAR(px[0], c.red, 3);
        EXPECT_NEAR(px[1], c.green, 3);
        EXPECT_NEAR(px[2], c.blue, 3);
    }
}

TEST_F(PageFileBounds, SoundFilesLoadWithTheirResolutionInDotsPerInch) {
    const Bytes madeJpeg = jpeg(root);
    struct Case {
        const char* what;
        Bytes file;
        int width, height, xDpi;
    } cases[] = {
        {"a TIFF at 300 per inch", tiff({}), 4, 3, 300},
        {"a TIFF at 118.11 per centimetre", tiff({.xNumerator = 11811, .yNumerator = 11811, .denominator = 100, .unit = 3}),
         4, 3, 300},
        {"a TIFF without a resolution", tiff({.xNumerator = 0, .yNumerator = 0}), 4, 3, 0},
        {"a BMP at 3780 per metre", bmp(8, 8), 8, 8, 96},
        {"a JPEG at 300 per inch", madeJpeg, 16, 16, 300},
        {"a JPEG at 118 per centimetre", jpegDensity(madeJpeg, 2, 118), 16, 16, 300},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto p = load(c.file);
        ASSERT_TRUE(p);
        EXPECT_EQ(p->width, c.width);
        EXPECT_EQ(p->height, c.height);
        EXPECT_EQ(p->xDpi, c.xDpi);
        EXPECT_EQ(p->pixels.size(), size_t(c.width) * size_t(c.height) * size_t(p->channels));
    }
}

// A TIFF is read in bands of rows: a tall one stored either way up comes
// out top row first.
TEST_F(PageFileBounds, TiffRowsComeOutTopFirstWhicheverWayTheFileStoresThem) {
    for (uint16_t orientation : {1, 4}) {
        SCOPED_TRACE(orientation);
        auto p = load(tiff({.width = 1, .height = 150, .dataBytes = 150, .orientation = orientation}));
        ASSERT_TRUE(p);
        for (int y : {0, 63, 64, 100, 149}) {
            const int stored = orientation == 1 ? y : 149 - y;
            EXPECT_EQ(p->grey(0, y), uint8_t(stored * 7 % 251)) << y;
        }
    }
}

}  // namespace
