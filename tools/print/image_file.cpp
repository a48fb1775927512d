#include "tools/print/image_file.h"

#include <fcntl.h>
#include <png.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <cstring>

#include "platform/imaging/bmpfile.h"

namespace {

constexpr int32_t kMaxSide = 32768;

// Room for the picture's rows; each row's padding is cleared, its pixels
// are left for the reader to write.
bool allocate(Picture& p, int64_t w, int64_t h, std::string& error) {
    if (w <= 0 || h <= 0 || w > kMaxSide || h > kMaxSide) {
        error = "unsupported picture size";
        return false;
    }
    p.width = static_cast<int32_t>(w);
    p.height = static_cast<int32_t>(h);
    p.stride = static_cast<int32_t>((w * 3 + 3) / 4 * 4);
    p.bgr.clear();
    p.bgr.resize(static_cast<size_t>(p.stride) * static_cast<size_t>(h));
    const size_t used = static_cast<size_t>(w) * 3, pad = static_cast<size_t>(p.stride) - used;
    if (pad)
        for (int64_t y = 0; y < h; ++y) std::memset(p.bgr.data() + static_cast<size_t>(y) * p.stride + used, 0, pad);
    return true;
}

uint8_t* rowOf(Picture& p, int64_t y) { return p.bgr.data() + static_cast<size_t>(y) * static_cast<size_t>(p.stride); }

struct File {
    std::FILE* f = nullptr;
    ~File() {
        if (f) std::fclose(f);
    }
};

bool readPng(const std::string& path, Picture& out, std::string& error) {
    png_image img;
    std::memset(&img, 0, sizeof img);
    img.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&img, path.c_str())) {
        error = img.message;
        return false;
    }
    img.format = PNG_FORMAT_BGR;
    if (!allocate(out, img.width, img.height, error)) {
        png_image_free(&img);
        return false;
    }
    png_color white{255, 255, 255};
    if (!png_image_finish_read(&img, &white, out.bgr.data(), out.stride, nullptr)) {
        error = img.message;
        png_image_free(&img);
        return false;
    }
    return true;
}

// The next number of a PPM header or P3 body (comments skipped), -1 when
// there is none.
int64_t ppmNumber(std::FILE* f) {
    int c = std::getc(f);
    while (c != EOF) {
        if (c == '#') {
            while (c != EOF && c != '\n') c = std::getc(f);
        } else if (std::isspace(c)) {
            c = std::getc(f);
        } else {
            break;
        }
    }
    if (c == EOF || !std::isdigit(c)) return -1;
    int64_t v = 0;
    while (c != EOF && std::isdigit(c)) {
        if (v < 1000000) v = v * 10 + (c - '0');
        c = std::getc(f);
    }
    if (c != EOF) std::ungetc(c, f);
    return v;
}

bool readPpm(std::FILE* f, bool ascii, Picture& out, std::string& error) {
    int64_t w = ppmNumber(f), h = ppmNumber(f), max = ppmNumber(f);
    if (w < 0 || h < 0 || max <= 0 || max > 65535) {
        error = "bad PPM header";
        return false;
    }
    if (!allocate(out, w, h, error)) return false;
    if (!ascii) std::getc(f);  // the single white space after the maximum
    // Every sample value scaled to 0..255 once, not per sample.
    std::vector<uint8_t> scale(static_cast<size_t>(max) + 1);
    for (int64_t v = 0; v <= max; ++v) scale[static_cast<size_t>(v)] = static_cast<uint8_t>(v * 255 / max);
    auto scaled = [&](int64_t v) { return scale[static_cast<size_t>(std::min(v, max))]; };
    const size_t bytesPerSample = max > 255 ? 2 : 1;
    std::vector<uint8_t> line(ascii ? 0 : static_cast<size_t>(w) * 3 * bytesPerSample);
    for (int64_t y = 0; y < h; ++y) {
        uint8_t* dst = rowOf(out, y);
        if (ascii) {
            for (int64_t i = 0; i < w * 3; ++i) {
                int64_t v = ppmNumber(f);
                if (v < 0) {
                    error = "PPM data ends early";
                    return false;
                }
                dst[i] = scaled(v);
            }
        } else {
            if (std::fread(line.data(), 1, line.size(), f) != line.size()) {
                error = "PPM data ends early";
                return false;
            }
            if (bytesPerSample == 1) {
                for (int64_t i = 0; i < w * 3; ++i) dst[i] = scaled(line[static_cast<size_t>(i)]);
            } else {
                for (int64_t i = 0; i < w * 3; ++i)
                    dst[i] = scaled(line[2 * static_cast<size_t>(i)] << 8 | line[2 * static_cast<size_t>(i) + 1]);
            }
        }
        // R, G, B in the file; B, G, R in the picture.
        for (int64_t x = 0; x < w; ++x) std::swap(dst[3 * x], dst[3 * x + 2]);
    }
    return true;
}

// The file mapped for reading: the platform's BMP reader checks a file held
// in memory, and a mapping holds it without a copy.
struct Mapping {
    const uint8_t* bytes = nullptr;
    size_t size = 0;
    ~Mapping() {
        if (bytes) munmap(const_cast<uint8_t*>(bytes), size);
    }
};

bool readBmp(const std::string& path, Picture& out, std::string& error) {
    Mapping m;
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st {};
    if (fd >= 0 && fstat(fd, &st) == 0 && st.st_size > 0) {
        void* at = mmap(nullptr, static_cast<size_t>(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
        if (at != MAP_FAILED) {
            m.bytes = static_cast<const uint8_t*>(at);
            m.size = static_cast<size_t>(st.st_size);
            madvise(at, m.size, MADV_SEQUENTIAL);
        }
    }
    if (fd >= 0) close(fd);
    if (!m.bytes) {
        error = "cannot read " + path;
        return false;
    }
    std::optional<imaging::BmpFileLayout> layout = imaging::readBmpFile(m.bytes, m.size);
    if (!layout) {
        error = "unsupported or damaged BMP file";
        return false;
    }
    const imaging::DibLayout& dib = layout->dib;
    if (!allocate(out, dib.width, dib.height, error)) return false;
    const int bpp = dib.bitsPerPixel;
    for (int y = 0; y < dib.height; ++y) {
        // Rows are stored bottom row first.
        const uint8_t* src = m.bytes + layout->pixelOffset + static_cast<size_t>(dib.height - 1 - y) * dib.rowBytes;
        uint8_t* dst = rowOf(out, y);
        if (bpp == 24) {
            std::memcpy(dst, src, static_cast<size_t>(dib.width) * 3);
            continue;
        }
        for (int x = 0; x < dib.width; ++x) {
            uint8_t* px = dst + 3 * static_cast<size_t>(x);
            if (bpp == 32) {
                std::memcpy(px, src + 4 * static_cast<size_t>(x), 3);
                continue;
            }
            const int bit = x * bpp;
            const size_t index = (src[bit / 8] >> (8 - bpp - bit % 8)) & ((1u << bpp) - 1);
            // An index beyond a short colour table takes its first colour.
            const imaging::BmpColour c = layout->palette[index < layout->palette.size() ? index : 0];
            px[0] = c.blue;
            px[1] = c.green;
            px[2] = c.red;
        }
    }
    return true;
}

}  // namespace

bool readPicture(const std::string& path, Picture& out, std::string& error) {
    File file;
    file.f = std::fopen(path.c_str(), "rb");
    if (!file.f) {
        error = "cannot open " + path;
        return false;
    }
    std::array<uint8_t, 8> head{};
    const size_t got = std::fread(head.data(), 1, head.size(), file.f);
    if (got >= 8 && png_sig_cmp(head.data(), 0, 8) == 0) return readPng(path, out, error);
    if (got >= 3 && head[0] == 'P' && (head[1] == '6' || head[1] == '3')) {
        if (std::fseek(file.f, 2, SEEK_SET) != 0) {
            error = "cannot read " + path;
            return false;
        }
        return readPpm(file.f, head[1] == '3', out, error);
    }
    if (got >= 2 && head[0] == 'B' && head[1] == 'M') return readBmp(path, out, error);
    error = "not a PNG, PPM or BMP picture";
    return false;
}
