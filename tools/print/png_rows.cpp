#include "tools/print/png_rows.h"

#include <png.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/imaging/bounds.h"
#include "tools/print/sequential_rows.h"

namespace {

// libpng's error message, kept where its error function can write it: the
// error function then jumps back to the setjmp of the call that failed.
struct PngError {
    char message[160];
};

void onError(png_structp png, png_const_charp message) {
    PngError* e = static_cast<PngError*>(png_get_error_ptr(png));
    std::snprintf(e->message, sizeof e->message, "damaged PNG file: %s", message ? message : "unknown error");
    png_longjmp(png, 1);
}

void onWarning(png_structp, png_const_charp) {}

struct PngHeader {
    png_uint_32 width, height;
    bool interlaced;
    size_t rowBytes;  // bytes of a decoded row
};

// The functions that call setjmp hold no C++ object (a long jump would skip
// its destructor) and change nothing they use after the jump.

// Reads the header and sets the decoded form: 8-bit B, G, R, any alpha
// composed over white, in sRGB, rows of every pass of an interlaced file
// put together. Samples of a file without gamma information are taken as
// sRGB whatever their depth (16-bit ones scaled to 8 bits); a file's gAMA
// or sRGB chunk is honoured. False when libpng reported an error.
bool pngBegin(png_structp png, png_infop info, std::FILE* f, PngHeader* header) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_user_limits(png, kMaxPictureSide, kMaxPictureSide);
    png_init_io(png, f);
    png_read_info(png, info);
    header->interlaced = png_get_interlace_type(png, info) != PNG_INTERLACE_NONE;
    const png_byte colour = png_get_color_type(png, info);
    const bool alpha = (colour & PNG_COLOR_MASK_ALPHA) != 0 || png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    png_set_alpha_mode(png, PNG_ALPHA_PNG, PNG_DEFAULT_sRGB);
    png_set_expand(png);
    png_set_scale_16(png);
    png_set_gray_to_rgb(png);
    if (alpha) {
        png_color_16 white{};
        white.red = white.green = white.blue = white.gray = 255;
        png_set_background(png, &white, PNG_BACKGROUND_GAMMA_SCREEN, 0, 1.0);
    }
    png_set_bgr(png);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    header->width = png_get_image_width(png, info);
    header->height = png_get_image_height(png, info);
    header->rowBytes = png_get_rowbytes(png, info);
    return true;
}

// Decodes the next row into row (rowBytes bytes). False when libpng
// reported an error (a damaged or short file).
bool pngRow(png_structp png, png_bytep row) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_read_row(png, row, nullptr);
    return true;
}

// Decodes every pass of the picture into its rows. False when libpng
// reported an error.
bool pngImage(png_structp png, png_bytepp rows) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_read_image(png, rows);
    return true;
}

// A PNG file and libpng's reader of it.
class PngFile {
public:
    PngFile() = default;
    PngFile(const PngFile&) = delete;
    PngFile& operator=(const PngFile&) = delete;
    ~PngFile() {
        end();
        if (file_) std::fclose(file_);
    }

    // The file opened, its header read and checked; false with error set.
    bool open(const std::string& path, PngHeader& header, std::string& error) {
        file_ = std::fopen(path.c_str(), "rb");
        if (!file_) {
            error = "cannot open " + path;
            return false;
        }
        if (!begin(header, error)) return false;
        if (header.width == 0 || header.height == 0 || header.width > kMaxPictureSide || header.height > kMaxPictureSide) {
            error = "unsupported picture size";
            return false;
        }
        // The decoded row must be exactly the pixels' B, G, R bytes: libpng
        // writes rowBytes bytes into a row of stride bytes.
        if (header.rowBytes != static_cast<size_t>(header.width) * 3) {
            error = "unsupported PNG form";
            return false;
        }
        return true;
    }
    // Back to the file's start, its header read again and found unchanged.
    bool restart(const PngHeader& was, std::string& error) {
        end();
        PngHeader header{};
        if (std::fseek(file_, 0, SEEK_SET) != 0) {
            error = "cannot read the PNG file again";
            return false;
        }
        if (!begin(header, error)) return false;
        if (header.width != was.width || header.height != was.height || header.rowBytes != was.rowBytes ||
            header.interlaced != was.interlaced) {
            error = "the PNG file changed while it was read";
            return false;
        }
        return true;
    }
    bool row(uint8_t* out, std::string& error) {
        if (pngRow(png_, out)) return true;
        error = pngError_.message;
        return false;
    }
    bool image(png_bytepp rows, std::string& error) {
        if (pngImage(png_, rows)) return true;
        error = pngError_.message;
        return false;
    }

private:
    bool begin(PngHeader& header, std::string& error) {
        png_ = png_create_read_struct(PNG_LIBPNG_VER_STRING, &pngError_, onError, onWarning);
        if (png_) info_ = png_create_info_struct(png_);
        if (!png_ || !info_) {
            error = "out of memory reading a PNG file";
            return false;
        }
        if (!pngBegin(png_, info_, file_, &header)) {
            error = pngError_.message;
            return false;
        }
        return true;
    }
    void end() {
        if (png_) png_destroy_read_struct(&png_, info_ ? &info_ : nullptr, nullptr);
        png_ = nullptr;
        info_ = nullptr;
    }

    std::FILE* file_ = nullptr;
    png_structp png_ = nullptr;
    png_infop info_ = nullptr;
    PngError pngError_{};
};

// A PNG whose rows are decoded as asked for (one whose rows are stored
// interlaced is handed to InterlacedPng once opened).
class PngRows : public SequentialRows {
public:
    bool open(const std::string& path, std::string& error) {
        if (!png_.open(path, header_, error)) return false;
        setSize(static_cast<int32_t>(header_.width), static_cast<int32_t>(header_.height));
        return true;
    }
    PngFile& file() { return png_; }
    const PngHeader& header() const { return header_; }

protected:
    bool restart() override { return png_.restart(header_, error_); }
    bool decodeRow(uint8_t* row) override {
        if (!png_.row(row, error_)) return false;
        const size_t used = static_cast<size_t>(width) * 3;
        std::memset(row + used, 0, static_cast<size_t>(stride) - used);
        return true;
    }

private:
    PngFile png_;
    PngHeader header_{};
};

// An interlaced PNG: decoded whole when opened, with the same colour
// handling as a PNG read row by row.
class InterlacedPng : public PictureReader {
public:
    // Held whole, an interlaced picture is taken only up to the size of a
    // page; its rows are left untouched until libpng writes them, so a file
    // whose data ends early costs no more memory than the data it has.
    bool open(PngFile& png, const PngHeader& header, std::string& error) {
        if (auto fault = imaging::pageSizeFault(header.width, header.height)) {
            error = "an interlaced PNG of " + *fault;
            return false;
        }
        width = static_cast<int32_t>(header.width);
        height = static_cast<int32_t>(header.height);
        stride = pictureStride(width);
        rows_.resize(static_cast<size_t>(stride) * static_cast<size_t>(height));
        std::vector<png_bytep> at(static_cast<size_t>(height));
        for (size_t y = 0; y < at.size(); ++y) at[y] = rows_.data() + y * static_cast<size_t>(stride);
        if (!png.image(at.data(), error)) return false;
        const size_t used = static_cast<size_t>(width) * 3, pad = static_cast<size_t>(stride) - used;
        if (pad)
            for (png_bytep row : at) std::memset(row + used, 0, pad);
        return true;
    }
    bool readRows(int32_t first, int32_t count, uint8_t* out) override {
        if (!rowsInside(first, count)) return false;
        std::memcpy(out, rows_.data() + static_cast<size_t>(first) * static_cast<size_t>(stride),
                    static_cast<size_t>(count) * static_cast<size_t>(stride));
        return true;
    }

private:
    std::vector<uint8_t, UninitialisedAllocator<uint8_t>> rows_;
};

}  // namespace

std::unique_ptr<PictureReader> openPng(const std::string& path, std::string& error) {
    auto rows = std::make_unique<PngRows>();
    if (!rows->open(path, error)) return nullptr;
    if (!rows->header().interlaced) return rows;
    auto whole = std::make_unique<InterlacedPng>();
    if (!whole->open(rows->file(), rows->header(), error)) return nullptr;
    return whole;
}
