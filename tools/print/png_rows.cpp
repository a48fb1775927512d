#include "tools/print/png_rows.h"

#include <png.h>

#include <cstdio>
#include <cstring>

#include "tools/print/sequential_rows.h"

namespace {

constexpr int32_t kMaxSide = 32768;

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
// composed over white, in sRGB. False when libpng reported an error.
bool pngBegin(png_structp png, png_infop info, std::FILE* f, PngHeader* header) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_user_limits(png, kMaxSide, kMaxSide);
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

class PngRows : public SequentialRows {
public:
    ~PngRows() override {
        end();
        if (file_) std::fclose(file_);
    }

    // The file opened and its header read; false with error set.
    bool open(const std::string& path, bool& interlaced, std::string& error) {
        file_ = std::fopen(path.c_str(), "rb");
        if (!file_) {
            error = "cannot open " + path;
            return false;
        }
        PngHeader header{};
        if (!begin(header)) {
            error = error_;
            return false;
        }
        if (header.width == 0 || header.height == 0 || header.width > kMaxSide || header.height > kMaxSide) {
            error = "unsupported picture size";
            return false;
        }
        if (header.interlaced) {
            interlaced = true;
            return false;
        }
        // The decoded row must be exactly the pixels' B, G, R bytes: libpng
        // writes rowBytes bytes into a row of stride bytes.
        if (header.rowBytes != static_cast<size_t>(header.width) * 3) {
            error = "unsupported PNG form";
            return false;
        }
        setSize(static_cast<int32_t>(header.width), static_cast<int32_t>(header.height));
        return true;
    }

protected:
    bool restart() override {
        end();
        PngHeader header{};
        if (std::fseek(file_, 0, SEEK_SET) != 0) {
            error_ = "cannot read the PNG file again";
            return false;
        }
        if (!begin(header)) return false;
        if (header.width != static_cast<png_uint_32>(width) || header.height != static_cast<png_uint_32>(height) ||
            header.rowBytes != static_cast<size_t>(width) * 3) {
            error_ = "the PNG file changed while it was read";
            return false;
        }
        return true;
    }

    bool decodeRow(uint8_t* row) override {
        if (!pngRow(png_, row)) {
            error_ = pngError_.message;
            return false;
        }
        const size_t used = static_cast<size_t>(width) * 3;
        std::memset(row + used, 0, static_cast<size_t>(stride) - used);
        return true;
    }

private:
    bool begin(PngHeader& header) {
        png_ = png_create_read_struct(PNG_LIBPNG_VER_STRING, &pngError_, onError, onWarning);
        if (png_) info_ = png_create_info_struct(png_);
        if (!png_ || !info_) {
            error_ = "out of memory reading a PNG file";
            return false;
        }
        if (!pngBegin(png_, info_, file_, &header)) {
            error_ = pngError_.message;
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

}  // namespace

std::unique_ptr<PictureReader> openPngRows(const std::string& path, bool& interlaced, std::string& error) {
    interlaced = false;
    auto rows = std::make_unique<PngRows>();
    if (!rows->open(path, interlaced, error)) return nullptr;
    return rows;
}
