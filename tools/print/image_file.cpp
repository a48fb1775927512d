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

constexpr int32_t kMaxSide = 32768;

bool sizeTaken(int64_t w, int64_t h, std::string& error) {
    if (w > 0 && h > 0 && w <= kMaxSide && h <= kMaxSide) return true;
    error = "unsupported picture size";
    return false;
}

int32_t strideOf(int64_t w) { return static_cast<int32_t>((w * 3 + 3) / 4 * 4); }

// Room for the picture's rows; each row's padding is cleared, its pixels
// are left for the reader to write.
bool allocate(Picture& p, int64_t w, int64_t h, std::string& error) {
    if (!sizeTaken(w, h, error)) return false;
    p.width = static_cast<int32_t>(w);
    p.height = static_cast<int32_t>(h);
    p.stride = strideOf(w);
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
    File() = default;
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    ~File() {
        if (f) std::fclose(f);
    }
};

// The readers' common checks: a row range inside the picture.
bool rowsInside(const PictureReader& r, int32_t first, int32_t count) {
    return first >= 0 && count >= 0 && static_cast<int64_t>(first) + count <= r.height;
}

// A picture read whole when opened.
class WholePicture : public PictureReader {
public:
    explicit WholePicture(Picture p) : picture_(std::move(p)) {
        width = picture_.width;
        height = picture_.height;
        stride = picture_.stride;
    }
    bool readRows(int32_t first, int32_t count, uint8_t* out) override {
        if (!rowsInside(*this, first, count)) {
            error_ = "rows outside the picture";
            return false;
        }
        std::memcpy(out, rowOf(picture_, first), static_cast<size_t>(count) * static_cast<size_t>(stride));
        return true;
    }

private:
    Picture picture_;
};

// An interlaced PNG, read whole by libpng's simple reader (its rows are
// complete only once every pass is decoded).
std::unique_ptr<PictureReader> readPng(const std::string& path, std::string& error) {
    png_image img;
    std::memset(&img, 0, sizeof img);
    img.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&img, path.c_str())) {
        error = img.message;
        return nullptr;
    }
    img.format = PNG_FORMAT_BGR;
    Picture out;
    if (!allocate(out, img.width, img.height, error)) {
        png_image_free(&img);
        return nullptr;
    }
    png_color white{255, 255, 255};
    if (!png_image_finish_read(&img, &white, out.bgr.data(), out.stride, nullptr)) {
        error = img.message;
        png_image_free(&img);
        return nullptr;
    }
    return std::make_unique<WholePicture>(std::move(out));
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

// A binary PPM: its rows are read from the file when asked for.
class PpmRows : public PictureReader {
public:
    PpmRows(File& file, int64_t dataOffset, int64_t w, int64_t h, int64_t max) : ppm_(file, dataOffset, max) {
        width = static_cast<int32_t>(w);
        height = static_cast<int32_t>(h);
        stride = strideOf(w);
        line_.resize(static_cast<size_t>(w) * 3 * bytesPerSample());
    }
    size_t bytesPerSample() const { return ppm_.max > 255 ? 2 : 1; }
    int64_t dataSize() const { return static_cast<int64_t>(line_.size()) * height; }
    bool readRows(int32_t first, int32_t count, uint8_t* out) override {
        if (!rowsInside(*this, first, count)) {
            error_ = "rows outside the picture";
            return false;
        }
        const int64_t at = ppm_.offset + static_cast<int64_t>(first) * static_cast<int64_t>(line_.size());
        if (fseeko(ppm_.file.f, static_cast<off_t>(at), SEEK_SET) != 0) {
            error_ = "cannot read the PPM data";
            return false;
        }
        const size_t samples = static_cast<size_t>(width) * 3, used = samples, pad = static_cast<size_t>(stride) - used;
        for (int32_t y = 0; y < count; ++y) {
            uint8_t* dst = out + static_cast<size_t>(y) * static_cast<size_t>(stride);
            if (ppm_.max == 255) {
                // Samples as they stand: read straight into the row.
                if (std::fread(dst, 1, samples, ppm_.file.f) != samples) {
                    error_ = "PPM data ends early";
                    return false;
                }
                swapRedBlue(dst, width);
                if (pad) std::memset(dst + used, 0, pad);
                continue;
            }
            if (std::fread(line_.data(), 1, line_.size(), ppm_.file.f) != line_.size()) {
                error_ = "PPM data ends early";
                return false;
            }
            if (bytesPerSample() == 1) {
                for (size_t i = 0; i < samples; ++i) dst[i] = ppm_.scale[std::min<size_t>(line_[i], static_cast<size_t>(ppm_.max))];
            } else {
                for (size_t i = 0; i < samples; ++i)
                    dst[i] = ppm_.scale[std::min<size_t>(static_cast<size_t>(line_[2 * i] << 8 | line_[2 * i + 1]),
                                                     static_cast<size_t>(ppm_.max))];
            }
            swapRedBlue(dst, width);
            if (pad) std::memset(dst + used, 0, pad);
        }
        return true;
    }

private:
    PpmData ppm_;
    std::vector<uint8_t> line_;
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
        stride = strideOf(width);
        return true;
    }
    bool readRows(int32_t first, int32_t count, uint8_t* out) override {
        if (!rowsInside(*this, first, count)) {
            error_ = "rows outside the picture";
            return false;
        }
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
        bool interlaced = false;
        std::unique_ptr<PictureReader> rows = openPngRows(path, interlaced, error);
        if (rows || !interlaced) return rows;
        return readPng(path, error);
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
