// Page files: BMP (read with readBmpFile, written here), TIFF through libtiff (its fax
// codecs give the MMR fax pages) and JPEG through libjpeg.
#include <algorithm>
#include <cstdio>
#include <csetjmp>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "platform/base/byteorder.h"
#include "platform/base/hostfile.h"
#include "platform/base/lasterror.h"
#include "platform/base/machine.h"
#include "platform/imaging/bmpfile.h"
#include "platform/imaging/dib.h"
#include "platform/ipc/globalmem.h"

// The codec headers come last: they define TRUE and FALSE as macros.
#include <jpeglib.h>
#include <tiffio.h>
#undef TRUE
#undef FALSE

namespace imaging {

namespace {

std::string host(const std::string& machinePath) {
    auto p = machine::hostPath(machinePath);
    return p ? p->string() : std::string();
}

bool saveBmp(const Picture& p, const std::string& path, int bitsPerPixel) {
    HGLOBAL dib = dibFromPicture(p, bitsPerPixel);
    if (!dib) return false;
    const size_t size = GlobalSize(dib);
    const BYTE* data = static_cast<const BYTE*>(GlobalLock(dib));
    auto layout = dibLayout(data, size);
    bool ok = false;
    if (layout) {
        BYTE head[14] = {'B', 'M'};
        putU32(head + 2, uint32_t(14 + size));
        putU32(head + 10, uint32_t(14 + layout->bitsOffset));
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(head), 14);
        out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
        out.close();
        ok = !out.fail();
    }
    GlobalUnlock(dib);
    GlobalFree(dib);
    return ok;
}

void silentTiff(const char*, const char*, va_list) {}

bool saveTiff(const Picture& p, const std::string& path, int bitsPerPixel, uint16_t compression, int yDpi) {
    TIFFSetErrorHandler(silentTiff);
    TIFFSetWarningHandler(silentTiff);
    TIFF* t = TIFFOpen(path.c_str(), "w");
    if (!t) return false;
    const int channels = bitsPerPixel == 24 ? 3 : 1;
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, uint32_t(p.width));
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, uint32_t(p.height));
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, uint16_t(channels));
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, uint16_t(bitsPerPixel == 1 ? 1 : 8));
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, uint16_t(PLANARCONFIG_CONTIG));
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC,
                 uint16_t(channels == 3 ? PHOTOMETRIC_RGB : bitsPerPixel == 1 ? PHOTOMETRIC_MINISWHITE : PHOTOMETRIC_MINISBLACK));
    TIFFSetField(t, TIFFTAG_COMPRESSION, compression);
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, uint32_t(p.height));
    if (p.xDpi > 0 && yDpi > 0) {
        TIFFSetField(t, TIFFTAG_XRESOLUTION, float(p.xDpi));
        TIFFSetField(t, TIFFTAG_YRESOLUTION, float(yDpi));
        TIFFSetField(t, TIFFTAG_RESOLUTIONUNIT, uint16_t(RESUNIT_INCH));
    }
    const size_t row = bitsPerPixel == 1 ? (size_t(p.width) + 7) / 8 : size_t(p.width) * size_t(channels);
    std::vector<BYTE> line(row);
    bool ok = true;
    for (int y = 0; y < p.height && ok; ++y) {
        std::fill(line.begin(), line.end(), 0);
        for (int x = 0; x < p.width; ++x) {
            if (bitsPerPixel == 1) {
                if (p.grey(x, y) < 128) line[size_t(x) / 8] |= BYTE(0x80 >> (x % 8));  // 1 is black
            } else if (channels == 1) {
                line[size_t(x)] = p.grey(x, y);
            } else {
                const BYTE* px = &p.pixels[(size_t(y) * size_t(p.width) + size_t(x)) * size_t(p.channels)];
                for (int c = 0; c < 3; ++c) line[size_t(x) * 3 + size_t(c)] = p.channels == 3 ? px[c] : px[0];
            }
        }
        ok = TIFFWriteScanline(t, line.data(), uint32_t(y), 0) >= 0;
    }
    ok = ok && TIFFFlush(t) == 1;
    TIFFClose(t);
    return ok;
}

struct JpegError {
    jpeg_error_mgr mgr;
    jmp_buf jump;
};
void jpegFail(j_common_ptr info) { longjmp(reinterpret_cast<JpegError*>(info->err)->jump, 1); }

// libjpeg reports errors through jpegFail, which jumps back to the setjmp in
// the two functions below. They hold no local object with a destructor and
// no local that changes between setjmp and the jump: the codec state, the
// row buffer and the picture belong to the caller, so nothing the caller
// uses afterwards can be clobbered by the jump.

// Compresses p into f; false when libjpeg reported an error. The caller
// destroys c either way.
bool compressJpeg(jpeg_compress_struct& c, JpegError& err, const Picture& p, FILE* f, int quality,
                  std::vector<BYTE>& line) {
    c.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = jpegFail;
    if (setjmp(err.jump)) return false;
    jpeg_create_compress(&c);
    jpeg_stdio_dest(&c, f);
    c.image_width = JDIMENSION(p.width);
    c.image_height = JDIMENSION(p.height);
    c.input_components = p.channels;
    c.in_color_space = p.channels == 3 ? JCS_RGB : JCS_GRAYSCALE;
    jpeg_set_defaults(&c);
    // The quality factor runs from 2 (best) to 255 (smallest file).
    const int q = quality <= 0 ? 127 : std::min(quality, 255);
    jpeg_set_quality(&c, std::clamp(100 - q * 100 / 256, 1, 100), TRUE);
    if (p.xDpi > 0) {
        c.density_unit = 1;
        c.X_density = UINT16(p.xDpi);
        c.Y_density = UINT16(p.yDpi > 0 ? p.yDpi : p.xDpi);
    }
    jpeg_start_compress(&c, TRUE);
    for (int y = 0; y < p.height; ++y) {
        std::memcpy(line.data(), &p.pixels[size_t(y) * line.size()], line.size());
        JSAMPROW row = line.data();
        jpeg_write_scanlines(&c, &row, 1);
    }
    jpeg_finish_compress(&c);
    return true;
}

bool saveJpeg(const Picture& p, const std::string& path, int quality) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    std::vector<BYTE> line(size_t(p.width) * size_t(p.channels));
    jpeg_compress_struct c;
    JpegError err;
    const bool compressed = compressJpeg(c, err, p, f, quality, line);
    jpeg_destroy_compress(&c);
    const bool ok = compressed && std::fflush(f) == 0 && std::ferror(f) == 0;
    return std::fclose(f) == 0 && ok;
}

// Decompresses f into p; false when libjpeg reported an error or the
// picture's size is out of range. The caller destroys d either way.
bool decompressJpeg(jpeg_decompress_struct& d, JpegError& err, FILE* f, Picture& p) {
    d.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = jpegFail;
    if (setjmp(err.jump)) return false;
    jpeg_create_decompress(&d);
    jpeg_stdio_src(&d, f);
    jpeg_read_header(&d, TRUE);
    d.out_color_space = d.num_components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_start_decompress(&d);
    p.width = int(d.output_width);
    p.height = int(d.output_height);
    p.channels = d.output_components == 1 ? 1 : 3;
    if (d.density_unit == 1) {
        p.xDpi = d.X_density;
        p.yDpi = d.Y_density;
    }
    if (p.width <= 0 || p.height <= 0 || p.width > 65535 || p.height > 65535 || d.output_components != p.channels)
        return false;
    p.pixels.resize(size_t(p.width) * size_t(p.height) * size_t(p.channels));
    while (d.output_scanline < d.output_height) {
        JSAMPROW row = &p.pixels[size_t(d.output_scanline) * size_t(p.width) * size_t(p.channels)];
        jpeg_read_scanlines(&d, &row, 1);
    }
    jpeg_finish_decompress(&d);
    return true;
}

std::optional<Picture> loadJpeg(const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return std::nullopt;
    Picture p;
    jpeg_decompress_struct d;
    JpegError err;
    const bool decompressed = decompressJpeg(d, err, f, p);
    jpeg_destroy_decompress(&d);
    std::fclose(f);
    if (!decompressed) return std::nullopt;
    return p;
}

std::optional<Picture> loadTiff(const std::string& path) {
    TIFFSetErrorHandler(silentTiff);
    TIFFSetWarningHandler(silentTiff);
    TIFF* t = TIFFOpen(path.c_str(), "r");
    if (!t) return std::nullopt;
    uint32_t w = 0, h = 0;
    TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(t, TIFFTAG_IMAGELENGTH, &h);
    if (w == 0 || h == 0 || w > 65535 || h > 65535) {
        TIFFClose(t);
        return std::nullopt;
    }
    std::vector<uint32_t> raster(size_t(w) * h);
    if (!TIFFReadRGBAImageOriented(t, w, h, raster.data(), ORIENTATION_TOPLEFT, 0)) {
        TIFFClose(t);
        return std::nullopt;
    }
    Picture p;
    float xr = 0, yr = 0;
    if (TIFFGetField(t, TIFFTAG_XRESOLUTION, &xr)) p.xDpi = int(xr + 0.5f);
    if (TIFFGetField(t, TIFFTAG_YRESOLUTION, &yr)) p.yDpi = int(yr + 0.5f);
    TIFFClose(t);
    p.width = int(w);
    p.height = int(h);
    p.channels = 3;
    p.pixels.resize(size_t(w) * h * 3);
    for (size_t i = 0; i < raster.size(); ++i) {
        p.pixels[i * 3] = BYTE(TIFFGetR(raster[i]));
        p.pixels[i * 3 + 1] = BYTE(TIFFGetG(raster[i]));
        p.pixels[i * 3 + 2] = BYTE(TIFFGetB(raster[i]));
    }
    return p;
}

// A BMP page file through the one BMP reader, either row order; its
// bitmap is handed to pictureFromDib as a packed bottom-up DIB.
std::optional<Picture> loadBmp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<BYTE> bytes((std::istreambuf_iterator<char>(in)), {});
    auto file = readBmpFile(bytes.data(), bytes.size(), RowOrder::Either);
    if (!file) return std::nullopt;
    const DibLayout& dib = file->dib;
    // The information header and colour table as they are, then the rows.
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, dib.bitsOffset + dib.rowBytes * size_t(dib.height));
    if (!h) return std::nullopt;
    BYTE* packed = static_cast<BYTE*>(GlobalLock(h));
    std::memcpy(packed, bytes.data() + file->headerOffset, dib.bitsOffset);
    putU32(packed + 8, uint32_t(dib.height));
    for (int y = 0; y < dib.height; ++y)
        std::memcpy(packed + dib.bitsOffset + size_t(dib.height - 1 - y) * dib.rowBytes,
                    bmpRow(*file, bytes.data(), y), dib.rowBytes);
    GlobalUnlock(h);
    std::optional<Picture> p = pictureFromDib(h);
    GlobalFree(h);
    return p;
}

}  // namespace

bool savePicture(const Picture& p, const std::string& machinePath, Format format, int quality, int bitsPerPixel) {
    const std::string target = host(machinePath);
    if (target.empty() || p.width <= 0 || p.height <= 0) return false;
    // The picture is encoded into a new file that takes the target's name
    // only once it is whole: a failed save leaves no cut file behind.
    DWORD error = hostfile::replaceWith(target, [&](const std::filesystem::path& fresh) {
        const std::string path = fresh.string();
        switch (format) {
        case Format::Bmp: return saveBmp(p, path, bitsPerPixel);
        case Format::Tiff:
            return saveTiff(p, path, bitsPerPixel, bitsPerPixel == 1 ? COMPRESSION_CCITTFAX4 : COMPRESSION_LZW,
                            p.yDpi);
        case Format::Jpeg: return saveJpeg(p, path, quality);
        case Format::FaxMmr: return saveTiff(p, path, 1, COMPRESSION_CCITTFAX4, p.yDpi);
        }
        return false;
    });
    if (error) SetLastError(error);
    return error == ERROR_SUCCESS;
}

bool saveDib(HGLOBAL dib, const std::string& machinePath, Format format, int quality) {
    const size_t size = GlobalSize(dib);
    const BYTE* data = static_cast<const BYTE*>(GlobalLock(dib));
    auto layout = dibLayout(data, size);
    GlobalUnlock(dib);
    if (!layout) return false;
    auto p = pictureFromDib(dib);
    if (!p) return false;
    int bits = layout->bitsPerPixel >= 24 || p->channels == 3 ? 24 : layout->bitsPerPixel == 1 ? 1 : 8;
    return savePicture(*p, machinePath, format, quality, bits);
}

std::optional<Picture> loadPicture(const std::string& machinePath) {
    const std::string path = host(machinePath);
    if (path.empty()) return std::nullopt;
    BYTE magic[4] = {};
    {
        std::ifstream in(path, std::ios::binary);
        if (!in.read(reinterpret_cast<char*>(magic), 4)) return std::nullopt;
    }
    if (magic[0] == 'B' && magic[1] == 'M') return loadBmp(path);
    if (magic[0] == 0xFF && magic[1] == 0xD8) return loadJpeg(path);
    if ((magic[0] == 'I' && magic[1] == 'I') || (magic[0] == 'M' && magic[1] == 'M')) return loadTiff(path);
    return std::nullopt;
}

bool saveFaxPage(const Picture& p, const std::string& machinePath, int lines) {
    if (p.width <= 0 || p.height <= 0 || lines <= 0) return false;
    Picture fax;
    fax.width = 1728;
    fax.height = lines;
    fax.channels = 1;
    fax.xDpi = 204;
    fax.yDpi = lines > 1500 ? 196 : 98;
    fax.pixels.resize(size_t(fax.width) * size_t(fax.height));
    for (int y = 0; y < fax.height; ++y) {
        const int sy = int(int64_t(y) * p.height / fax.height);
        for (int x = 0; x < fax.width; ++x) {
            const int sx = int(int64_t(x) * p.width / fax.width);
            fax.pixels[size_t(y) * size_t(fax.width) + size_t(x)] = p.grey(sx, sy);
        }
    }
    return savePicture(fax, machinePath, Format::FaxMmr, 0, 1);
}

}  // namespace imaging
