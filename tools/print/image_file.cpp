#include "tools/print/image_file.h"

#include <png.h>

#include <cctype>
#include <cstring>
#include <fstream>
#include <iterator>

namespace {

constexpr int32_t kMaxSide = 32768;

bool allocate(Picture& p, int64_t w, int64_t h, std::string& error) {
    if (w <= 0 || h <= 0 || w > kMaxSide || h > kMaxSide) {
        error = "unsupported picture size";
        return false;
    }
    p.width = static_cast<int32_t>(w);
    p.height = static_cast<int32_t>(h);
    p.stride = static_cast<int32_t>((w * 3 + 3) / 4 * 4);
    p.bgr.assign(static_cast<size_t>(p.stride) * static_cast<size_t>(h), 0xFF);
    return true;
}

uint32_t le(const std::vector<uint8_t>& b, size_t at, int bytes) {
    uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | b[at + static_cast<size_t>(i)];
    return v;
}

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

// The next number of a PPM header (comments skipped), -1 on error.
int64_t ppmNumber(const std::vector<uint8_t>& b, size_t& at) {
    while (at < b.size()) {
        if (b[at] == '#') {
            while (at < b.size() && b[at] != '\n') ++at;
        } else if (std::isspace(b[at])) {
            ++at;
        } else {
            break;
        }
    }
    if (at >= b.size() || !std::isdigit(b[at])) return -1;
    int64_t v = 0;
    while (at < b.size() && std::isdigit(b[at]) && v < 1000000) v = v * 10 + (b[at++] - '0');
    return v;
}

bool readPpm(const std::vector<uint8_t>& b, Picture& out, std::string& error) {
    bool ascii = b[1] == '3';
    size_t at = 2;
    int64_t w = ppmNumber(b, at), h = ppmNumber(b, at), max = ppmNumber(b, at);
    if (w < 0 || h < 0 || max <= 0 || max > 65535) {
        error = "bad PPM header";
        return false;
    }
    if (!allocate(out, w, h, error)) return false;
    if (!ascii) ++at;  // the single white space after the maximum
    const int bytesPerSample = max > 255 ? 2 : 1;
    for (int32_t y = 0; y < out.height; ++y)
        for (int32_t x = 0; x < out.width; ++x) {
            int64_t rgbv[3];
            for (int c = 0; c < 3; ++c) {
                if (ascii) {
                    rgbv[c] = ppmNumber(b, at);
                    if (rgbv[c] < 0) {
                        error = "PPM data ends early";
                        return false;
                    }
                } else {
                    if (at + static_cast<size_t>(bytesPerSample) > b.size()) {
                        error = "PPM data ends early";
                        return false;
                    }
                    rgbv[c] = bytesPerSample == 2 ? (b[at] << 8 | b[at + 1]) : b[at];
                    at += static_cast<size_t>(bytesPerSample);
                }
                rgbv[c] = std::min<int64_t>(rgbv[c], max) * 255 / max;
            }
            uint8_t* p = out.bgr.data() + static_cast<size_t>(y) * out.stride + 3 * static_cast<size_t>(x);
            p[0] = static_cast<uint8_t>(rgbv[2]);
            p[1] = static_cast<uint8_t>(rgbv[1]);
            p[2] = static_cast<uint8_t>(rgbv[0]);
        }
    return true;
}

bool readBmp(const std::vector<uint8_t>& b, Picture& out, std::string& error) {
    if (b.size() < 54) {
        error = "BMP too short";
        return false;
    }
    uint32_t dataAt = le(b, 10, 4), headerSize = le(b, 14, 4);
    int32_t w = static_cast<int32_t>(le(b, 18, 4)), h = static_cast<int32_t>(le(b, 22, 4));
    uint32_t bpp = le(b, 28, 2), compression = le(b, 30, 4), colours = le(b, 46, 4);
    if (headerSize < 40 || compression != 0 || (bpp != 8 && bpp != 24 && bpp != 32)) {
        error = "unsupported BMP form";
        return false;
    }
    bool topDown = h < 0;
    int64_t height = topDown ? -static_cast<int64_t>(h) : h;
    if (!allocate(out, w, height, error)) return false;
    size_t rowBytes = (static_cast<size_t>(w) * bpp + 31) / 32 * 4;
    if (dataAt > b.size() || rowBytes * static_cast<size_t>(height) > b.size() - dataAt) {
        error = "BMP data ends early";
        return false;
    }
    size_t palAt = 14 + headerSize;
    if (bpp == 8) {
        if (colours == 0 || colours > 256) colours = 256;
        if (palAt > b.size() || static_cast<size_t>(colours) * 4 > b.size() - palAt) {
            error = "BMP palette ends early";
            return false;
        }
    }
    for (int64_t y = 0; y < height; ++y) {
        const uint8_t* src = b.data() + dataAt + rowBytes * static_cast<size_t>(topDown ? y : height - 1 - y);
        uint8_t* dst = out.bgr.data() + static_cast<size_t>(y) * out.stride;
        for (int32_t x = 0; x < w; ++x) {
            const uint8_t* px;
            if (bpp == 8) {
                uint32_t i = src[x] < colours ? src[x] : 0;
                px = b.data() + palAt + 4 * i;
            } else {
                px = src + static_cast<size_t>(x) * (bpp / 8);
            }
            std::memcpy(dst + 3 * static_cast<size_t>(x), px, 3);
        }
    }
    return true;
}

}  // namespace

bool readPicture(const std::string& path, Picture& out, std::string& error) {
    std::ifstream f(path, std::ios::binary);
    if (!f) {
        error = "cannot open " + path;
        return false;
    }
    std::vector<uint8_t> head(8, 0);
    f.read(reinterpret_cast<char*>(head.data()), 8);
    if (f.gcount() >= 8 && png_sig_cmp(head.data(), 0, 8) == 0) return readPng(path, out, error);
    f.clear();
    f.seekg(0);
    std::vector<uint8_t> all((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    if (all.size() >= 3 && all[0] == 'P' && (all[1] == '6' || all[1] == '3')) return readPpm(all, out, error);
    if (all.size() >= 2 && all[0] == 'B' && all[1] == 'M') return readBmp(all, out, error);
    error = "not a PNG, PPM or BMP picture";
    return false;
}
