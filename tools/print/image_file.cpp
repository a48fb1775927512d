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
#include <optional>

#include "platform/imaging/bmpfile.h"
#include "tools/print/png_rows.h"
#include "tools/print/sequential_rows.h"

namespace {

bool sizeTaken(int64_t w, int64_t h, std::string& error) {
    if (w > 0 && h > 0 && w <= kMaxPictureSide && h <= kMaxPictureSide) return true;
    error = "unsupported picture size";
    return false;
}

struct File {
    std::FILE* f = nullptr;
    File() = default;
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    ~File() {
        if (f) std::fclose(f);
    }
};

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

// Every sample value of a PPM scaled to 0..255 once, not per sample.
std::vector<uint8_t> sampleScale(int64_t max) {
    std::vector<uint8_t> scale(static_cast<size_t>(max) + 1);
    for (int64_t v = 0; v <= max; ++v) scale[static_cast<size_t>(v)] = static_cast<uint8_t>(v * 255 / max);
    return scale;
}

// R, G, B in the file; B, G, R in the picture.
void swapRedBlue(uint8_t* row, int64_t w) {
    for (int64_t x = 0; x < w; ++x) std::swap(row[3 * x], row[3 * x + 2]);
}

// What both PPM readers keep: the file, where its samples start, the
// largest sample and each sample's value scaled to 0..255.
struct PpmData {
    PpmData(File& from, int64_t dataOffset, int64_t maximum)
        : offset(dataOffset), max(maximum), scale(sampleScale(maximum)) {
        std::swap(file.f, from.f);
    }
    File file;
    int64_t offset;
    int64_t max;
    std::vector<uint8_t> scale;
};

// A plain (P3) PPM: its numbers are read a row at a time, in order from the
// top; data that ends early or holds no number where one is due fails the
// read that reaches it.
class PlainPpmRows : public SequentialRows {
public:
    PlainPpmRows(File& file, int64_t dataOffset, int64_t w, int64_t h, int64_t max) : ppm_(file, dataOffset, max) {
        setSize(static_cast<int32_t>(w), static_cast<int32_t>(h));
    }

protected:
    bool restart() override {
        if (fseeko(ppm_.file.f, static_cast<off_t>(ppm_.offset), SEEK_SET) == 0) return true;
        error_ = "cannot read the PPM data";
        return false;
    }
    bool decodeRow(uint8_t* row) override {
        const size_t samples = static_cast<size_t>(width) * 3;
        for (size_t i = 0; i < samples; ++i) {
            const int64_t v = ppmNumber(ppm_.file.f);
            if (v < 0) {
                error_ = "PPM data ends early";
                return false;
            }
            row[i] = ppm_.scale[static_cast<size_t>(std::min(v, ppm_.max))];
        }
        swapRedBlue(row, width);
        std::memset(row + samples, 0, static_cast<size_t>(stride) - samples);
        return true;
    }

private:
    PpmData ppm_;
};

// R, G, B pixels copied as B, G, R: eight pixels (three words) at a time
// where words are little-endian, each byte moved to its place by shifts and
// masks, then pixel by pixel.
void copySwapped(const uint8_t* src, uint8_t* dst, size_t pixels) {
    size_t x = 0;
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    for (; x + 8 <= pixels; x += 8, src += 24, dst += 24) {
        uint64_t a, b, c;
        std::memcpy(&a, src, 8);
        std::memcpy(&b, src + 8, 8);
        std::memcpy(&c, src + 16, 8);
        // Byte j of the 24 takes byte j + 2 (red's place), itself (green's)
        // or byte j - 2 (blue's), by j % 3.
        const uint64_t a2 = (a >> 16) | (b << 48), b2 = (b >> 16) | (c << 48), c2 = c >> 16;
        const uint64_t a0 = a << 16, b0 = (b << 16) | (a >> 48), c0 = (c << 16) | (b >> 48);
        constexpr uint64_t k0 = 0x00FF0000FF0000FFull, k1 = 0xFF0000FF0000FF00ull, k2 = 0x0000FF0000FF0000ull;
        a = (a2 & k0) | (a & k1) | (a0 & k2);
        b = (b2 & k1) | (b & k2) | (b0 & k0);
        c = (c2 & k2) | (c & k0) | (c0 & k1);
        std::memcpy(dst, &a, 8);
        std::memcpy(dst + 8, &b, 8);
        std::memcpy(dst + 16, &c, 8);
    }
#endif
    for (; x < pixels; ++x, src += 3, dst += 3) {
        const uint8_t r = src[0], g = src[1], b = src[2];
        dst[0] = b;
        dst[1] = g;
        dst[2] = r;
    }
}

// A binary PPM: its rows are read from the file when asked for, a piece at
// a time into a small buffer that stays in the cache, and turned from there
// into the rows (one copy out of the file, none through memory mapped anew
// for each read, which costs more than a copy on some machines).
class PpmRows : public PictureReader {
public:
    PpmRows(File& file, int64_t dataOffset, int64_t w, int64_t h, int64_t max) : ppm_(file, dataOffset, max) {
        width = static_cast<int32_t>(w);
        height = static_cast<int32_t>(h);
        stride = pictureStride(w);
        lineBytes_ = static_cast<size_t>(w) * 3 * bytesPerSample();
    }
    size_t bytesPerSample() const { return ppm_.max > 255 ? 2 : 1; }
    int64_t dataSize() const { return static_cast<int64_t>(lineBytes_) * height; }
    bool readRows(int32_t first, int32_t count, uint8_t* out) override {
        if (!rowsInside(first, count)) return false;
        const int32_t piece = static_cast<int32_t>(std::max<size_t>(1, kPieceBytes / lineBytes_));
        piece_.resize(static_cast<size_t>(std::min(piece, std::max(count, 1))) * lineBytes_);
        for (int32_t done = 0; done < count;) {
            const int32_t rows = std::min(piece, count - done);
            const size_t bytes = static_cast<size_t>(rows) * lineBytes_;
            const off_t at = static_cast<off_t>(ppm_.offset) + static_cast<off_t>(first + done) * static_cast<off_t>(lineBytes_);
            for (size_t got = 0; got < bytes;) {
                const ssize_t n = pread(fileno(ppm_.file.f), piece_.data() + got, bytes - got, at + static_cast<off_t>(got));
                if (n <= 0) {
                    error_ = n == 0 ? "PPM data ends early" : "cannot read the PPM data";
                    return false;
                }
                got += static_cast<size_t>(n);
            }
            const uint8_t* line = piece_.data();
            for (int32_t y = 0; y < rows; ++y, line += lineBytes_)
                convertRow(line, out + static_cast<size_t>(done + y) * static_cast<size_t>(stride));
            done += rows;
        }
        return true;
    }

private:
    static constexpr size_t kPieceBytes = size_t{256} << 10;

    // One file row into a picture row: samples scaled to 0..255, B, G, R,
    // the padding cleared.
    void convertRow(const uint8_t* line, uint8_t* dst) const {
        const size_t samples = static_cast<size_t>(width) * 3;
        if (ppm_.max == 255) {
            copySwapped(line, dst, static_cast<size_t>(width));
        } else {
            const size_t max = static_cast<size_t>(ppm_.max);
            for (size_t x = 0; x < samples; x += 3)
                for (size_t c = 0; c < 3; ++c) {
                    const size_t i = x + c;
                    const size_t v = bytesPerSample() == 1 ? line[i] : static_cast<size_t>(line[2 * i] << 8 | line[2 * i + 1]);
                    dst[x + 2 - c] = ppm_.scale[std::min(v, max)];
                }
        }
        std::memset(dst + samples, 0, static_cast<size_t>(stride) - samples);
    }

    PpmData ppm_;
    size_t lineBytes_ = 0;
    std::vector<uint8_t> piece_;
};

std::unique_ptr<PictureReader> openPpm(File& file, bool plain, std::string& error) {
    std::FILE* f = file.f;
    int64_t w = ppmNumber(f), h = ppmNumber(f), max = ppmNumber(f);
    if (w < 0 || h < 0 || max <= 0 || max > 65535) {
        error = "bad PPM header";
        return nullptr;
    }
    if (!sizeTaken(w, h, error)) return nullptr;
    if (plain) {
        const int64_t offset = ftello(f);
        if (offset < 0) {
            error = "cannot read the PPM data";
            return nullptr;
        }
        return std::make_unique<PlainPpmRows>(file, offset, w, h, max);
    }
    std::getc(f);  // the single white space after the maximum
    const int64_t offset = ftello(f);
    struct stat st {};
    if (offset < 0 || fstat(fileno(f), &st) != 0) {
        error = "cannot read the PPM data";
        return nullptr;
    }
    auto rows = std::make_unique<PpmRows>(file, offset, w, h, max);
    if (st.st_size - offset < rows->dataSize()) {
        error = "PPM data ends early";
        return nullptr;
    }
    return rows;
}

// The file mapped for reading: the platform's BMP reader checks a file held
// in memory, and a mapping holds it without a copy.
struct Mapping {
    const uint8_t* bytes = nullptr;
    size_t size = 0;
    Mapping() = default;
    Mapping(const Mapping&) = delete;
    Mapping& operator=(const Mapping&) = delete;
    ~Mapping() {
        if (bytes) munmap(const_cast<uint8_t*>(bytes), size);
    }
};

// A BMP: its rows are turned into B, G, R rows when asked for.
class BmpRows : public PictureReader {
public:
    bool open(const std::string& path, std::string& error) {
        int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        struct stat st {};
        if (fd >= 0 && fstat(fd, &st) == 0 && st.st_size > 0) {
            void* at = mmap(nullptr, static_cast<size_t>(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
            if (at != MAP_FAILED) {
                map_.bytes = static_cast<const uint8_t*>(at);
                map_.size = static_cast<size_t>(st.st_size);
            }
        }
        if (fd >= 0) close(fd);
        if (!map_.bytes) {
            error = "cannot read " + path;
            return false;
        }
        layout_ = imaging::readBmpFile(map_.bytes, map_.size, imaging::RowOrder::Either);
        if (!layout_) {
            error = "unsupported or damaged BMP file";
            return false;
        }
        if (!sizeTaken(layout_->dib.width, layout_->dib.height, error)) return false;
        width = layout_->dib.width;
        height = layout_->dib.height;
        stride = pictureStride(width);
        return true;
    }
    bool readRows(int32_t first, int32_t count, uint8_t* out) override {
        if (!rowsInside(first, count)) return false;
        const imaging::DibLayout& dib = layout_->dib;
        const int bpp = dib.bitsPerPixel;
        const size_t used = static_cast<size_t>(width) * 3, pad = static_cast<size_t>(stride) - used;
        for (int32_t i = 0; i < count; ++i) {
            const int32_t y = first + i;
            const uint8_t* src = imaging::bmpRow(*layout_, map_.bytes, y);
            uint8_t* dst = out + static_cast<size_t>(i) * static_cast<size_t>(stride);
            if (pad) std::memset(dst + used, 0, pad);
            if (bpp == 24) {
                std::memcpy(dst, src, used);
                continue;
            }
            for (int x = 0; x < width; ++x) {
                uint8_t* px = dst + 3 * static_cast<size_t>(x);
                if (bpp == 32) {
                    std::memcpy(px, src + 4 * static_cast<size_t>(x), 3);
                    continue;
                }
                const int bit = x * bpp;
                const size_t index = (src[bit / 8] >> (8 - bpp - bit % 8)) & ((1u << bpp) - 1);
                // An index beyond a short colour table takes its first colour.
                const imaging::BmpColour c = layout_->palette[index < layout_->palette.size() ? index : 0];
                px[0] = c.blue;
                px[1] = c.green;
                px[2] = c.red;
            }
        }
        release(first, count);
        return true;
    }

private:
    // The mapped pages of rows read are given back (read again from the file
    // should they be asked for once more): the picture is never held whole.
    void release(int32_t first, int32_t count) {
        const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
        const size_t rowBytes = layout_->dib.rowBytes;
        const int32_t stored = layout_->dib.topDown ? first : height - first - count;
        const size_t lo = layout_->pixelOffset + static_cast<size_t>(stored) * rowBytes;
        const size_t hi = lo + static_cast<size_t>(count) * rowBytes;
        const size_t from = (lo + page - 1) / page * page, to = hi / page * page;
        if (from < to) madvise(const_cast<uint8_t*>(map_.bytes) + from, to - from, MADV_DONTNEED);
    }

    Mapping map_;
    std::optional<imaging::BmpFileLayout> layout_;
};

}  // namespace

std::unique_ptr<PictureReader> openPicture(const std::string& path, std::string& error) {
    File file;
    file.f = std::fopen(path.c_str(), "rb");
    if (!file.f) {
        error = "cannot open " + path;
        return nullptr;
    }
    std::array<uint8_t, 8> head{};
    const size_t got = std::fread(head.data(), 1, head.size(), file.f);
    if (got >= 8 && png_sig_cmp(head.data(), 0, 8) == 0) {
        return openPng(path, error);
    }
    if (got >= 3 && head[0] == 'P' && (head[1] == '6' || head[1] == '3')) {
        if (std::fseek(file.f, 2, SEEK_SET) != 0) {
            error = "cannot read " + path;
            return nullptr;
        }
        return openPpm(file, head[1] == '3', error);
    }
    if (got >= 2 && head[0] == 'B' && head[1] == 'M') {
        auto bmp = std::make_unique<BmpRows>();
        if (!bmp->open(path, error)) return nullptr;
        return bmp;
    }
    error = "not a PNG, PPM or BMP picture";
    return nullptr;
}

bool readPicture(const std::string& path, Picture& out, std::string& error) {
    std::unique_ptr<PictureReader> reader = openPicture(path, error);
    if (!reader) return false;
    out.width = reader->width;
    out.height = reader->height;
    out.stride = reader->stride;
    out.bgr.clear();
    out.bgr.resize(static_cast<size_t>(out.stride) * static_cast<size_t>(out.height));
    if (reader->readRows(0, out.height, out.bgr.data())) return true;
    error = reader->error();
    return false;
}
