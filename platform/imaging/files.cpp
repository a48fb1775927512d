// Page files: BMP (read with readBmpFile, written here), TIFF through libtiff (its fax
// codecs give the MMR fax pages) and JPEG through libjpeg.
#include <algorithm>
#include <cstdio>
#include <csetjmp>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <new>

#include "platform/base/byteorder.h"
#include "platform/base/debug.h"
#include "platform/base/hostfile.h"
#include "platform/base/lasterror.h"
#include "platform/base/machine.h"
#include "platform/imaging/bmpfile.h"
#include "platform/imaging/bounds.h"
#include "platform/imaging/dib.h"
#include "platform/ipc/globalmem.h"

// The codec headers come last: they define TRUE and FALSE as macros.
#include <jpeglib.h>
#include <jerror.h>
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
    const char* stoppedFor = nullptr;  // why a warning or the progress monitor stopped a read
    int scan = 0;                      // the last scan the monitor has seen
    uint64_t work = 0;                 // blocks x coefficients of the scans seen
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

// A JPEG whose data ends before its last row is damaged: libjpeg would
// make up the missing rows, so its warning of the early end (the file's,
// or a marker's where more data was needed) fails the read. So does a
// scan out of order (coding what was never begun, or refining a bit
// already refined): no encoder writes one, and a file of such scans could
// make every scan a pass over the page without the data a real one needs.
void jpegWarning(j_common_ptr info, int level) {
    const int code = info->err->msg_code;
    if (level >= 0) return;
    auto* err = reinterpret_cast<JpegError*>(info->err);
    if (code == JWRN_JPEG_EOF || code == JWRN_HIT_MARKER) err->stoppedFor = "its data ends early";
    else if (code == JWRN_BOGUS_PROGRESSION) err->stoppedFor = "a scan out of order";
    else return;
    jpegFail(info);
}

// What libjpeg may allocate for one picture beyond its rows (the whole
// coefficient buffer of a progressive page of the largest size fits).
constexpr long kJpegWorkMemory = 1400L * 1024 * 1024;

// libjpeg calls this as it takes in a file of several scans, before each
// row of blocks. Every scan is a pass over the blocks of its components,
// whatever few bytes it holds, so the read stops once the file has begun
// more scans than any page holds, or scans that together code each
// coefficient of the page more than kMaxJpegPasses times over (a
// progressive file of libjpeg's codes it about 3 times): the read's time
// stays bounded by the page's size.
void jpegProgress(j_common_ptr info) {
    const auto* d = reinterpret_cast<j_decompress_ptr>(info);
    auto* err = reinterpret_cast<JpegError*>(info->err);
    if (d->input_scan_number == err->scan) return;
    err->scan = d->input_scan_number;
    if (err->scan > kMaxJpegScans) {
        err->stoppedFor = "more scans than any page holds";
        jpegFail(info);
    }
    uint64_t page = 0;
    for (int c = 0; c < d->num_components; ++c)
        page += uint64_t(d->comp_info[c].width_in_blocks) * d->comp_info[c].height_in_blocks * DCTSIZE2;
    for (int c = 0; c < d->comps_in_scan; ++c)
        err->work += uint64_t(d->cur_comp_info[c]->width_in_blocks) * d->cur_comp_info[c]->height_in_blocks *
                     uint64_t(std::max(d->Se - d->Ss + 1, 1));
    if (err->work > kMaxJpegPasses * page) {
        err->stoppedFor = "scans that code its page over and over";
        jpegFail(info);
    }
}

// The pixels of one row of a four-component (CMYK) JPEG turned to RGB: a
// file with Adobe's marker stores its inks inverted (0 is full ink), as
// Adobe's programs write them; one without stores them as they are.
void rgbOfCmyk(const BYTE* cmyk, BYTE* rgb, size_t pixels, bool inverted) {
    for (size_t i = 0; i < pixels; ++i, cmyk += 4, rgb += 3) {
        const unsigned k = inverted ? cmyk[3] : 255u - cmyk[3];
        for (int c = 0; c < 3; ++c) {
            const unsigned ink = inverted ? cmyk[c] : 255u - cmyk[c];
            rgb[c] = BYTE((ink * k + 127) / 255);
        }
    }
}

// Decompresses f into p; false with `why` set when libjpeg reported an
// error or the picture's size, resolution, colours or scans are out of
// range. The rows are taken as they are decoded, so memory grows only
// with what the file really holds. The caller destroys d either way;
// `cmykRow` is the caller's too (a CMYK row before it is turned to RGB).
bool decompressJpeg(jpeg_decompress_struct& d, JpegError& err, jpeg_progress_mgr& progress, FILE* f, Picture& p,
                    std::vector<BYTE>& cmykRow, const char*& why) {
    d.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = jpegFail;
    err.mgr.emit_message = jpegWarning;
    why = "not a JPEG file libjpeg reads whole";
    if (setjmp(err.jump)) {
        if (err.stoppedFor) why = err.stoppedFor;
        return false;
    }
    jpeg_create_decompress(&d);
    d.mem->max_memory_to_use = kJpegWorkMemory;
    progress.progress_monitor = jpegProgress;
    d.progress = &progress;
    jpeg_stdio_src(&d, f);
    jpeg_read_header(&d, TRUE);
    if (pageSizeFault(d.image_width, d.image_height)) {
        why = "larger than a page";
        return false;
    }
    // Density unit 1 is dots per inch, 2 dots per centimetre; 0 gives only
    // the aspect ratio.
    if (d.density_unit == 1 || d.density_unit == 2) {
        const double perInch = d.density_unit == 2 ? 2.54 : 1.0;
        const auto x = saneResolution(d.X_density * perInch), y = saneResolution(d.Y_density * perInch);
        if (!x || !y) {
            why = "a resolution out of range";
            return false;
        }
        p.xDpi = *x;
        p.yDpi = *y;
    }
    // Grey, colour (YCbCr or RGB) and CMYK (or YCCK) files; libjpeg gives
    // CMYK as it is stored and the rows are turned to RGB here.
    switch (d.num_components) {
    case 1: d.out_color_space = JCS_GRAYSCALE; break;
    case 3: d.out_color_space = JCS_RGB; break;
    case 4: d.out_color_space = JCS_CMYK; break;
    default: why = "neither grey, colour nor CMYK"; return false;
    }
    why = d.num_components == 4 ? "a CMYK JPEG file libjpeg does not read whole" : "not a JPEG file libjpeg reads whole";
    jpeg_start_decompress(&d);
    p.width = int(d.output_width);
    p.height = int(d.output_height);
    p.channels = d.output_components == 1 ? 1 : 3;
    const int components = d.num_components == 4 ? 4 : p.channels;
    if (pageSizeFault(p.width, p.height) || d.output_components != components) {
        why = "larger than a page";
        return false;
    }
    const size_t row = size_t(p.width) * size_t(p.channels);
    if (components == 4) cmykRow.resize(size_t(p.width) * 4);
    p.pixels.reserve(row * size_t(p.height));
    while (d.output_scanline < d.output_height) {
        p.pixels.resize(p.pixels.size() + row);
        BYTE* out = &p.pixels[p.pixels.size() - row];
        JSAMPROW at = components == 4 ? cmykRow.data() : out;
        jpeg_read_scanlines(&d, &at, 1);
        if (components == 4) rgbOfCmyk(cmykRow.data(), out, size_t(p.width), d.saw_Adobe_marker);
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
    jpeg_progress_mgr progress{};
    std::vector<BYTE> cmykRow;
    const char* why = "";
    const bool decompressed = decompressJpeg(d, err, progress, f, p, cmykRow, why);
    jpeg_destroy_decompress(&d);
    std::fclose(f);
    if (!decompressed) {
        reportRefused(path, why);
        return std::nullopt;
    }
    return p;
}

// The rows of a TIFF decoded at a time, at least: the RGBA rows libtiff
// fills are turned into the picture's rows band by band.
constexpr uint32_t kTiffBandRows = 64;
// The RGBA rows of a band may take this much when a piece's rows need it.
constexpr uint64_t kTiffBandBytes = 64 << 20;

// Every strip or tile of the first directory lies inside the file.
bool tiffDataInside(TIFF* t, uint64_t fileSize) {
    const uint32_t pieces = TIFFIsTiled(t) ? TIFFNumberOfTiles(t) : TIFFNumberOfStrips(t);
    for (uint32_t i = 0; i < pieces; ++i) {
        const uint64_t offset = TIFFGetStrileOffset(t, i);
        const uint64_t bytes = TIFFGetStrileByteCount(t, i);
        if (bytes == 0 || offset > fileSize || bytes > fileSize - offset) return false;
    }
    return pieces > 0;
}

// What is wrong with how the picture's data is cut into pieces, when
// decoding them would cost more than its pixels: more samples a pixel
// than any picture has, or tiles that together cover far more than the
// picture (tiles of 16 x 16 pixels for a picture one pixel wide). Strips
// cannot: each is as wide as the picture and the last is cut at its end.
std::optional<std::string> tiffLayoutFault(TIFF* t, uint32_t w, uint32_t h) {
    uint16_t samples = 1;
    TIFFGetFieldDefaulted(t, TIFFTAG_SAMPLESPERPIXEL, &samples);
    if (samples > kMaxTiffSamples) return std::to_string(samples) + " samples a pixel";
    if (!TIFFIsTiled(t)) return std::nullopt;
    uint32_t tileWidth = 0, tileLength = 0;
    TIFFGetField(t, TIFFTAG_TILEWIDTH, &tileWidth);
    TIFFGetField(t, TIFFTAG_TILELENGTH, &tileLength);
    uint16_t planar = PLANARCONFIG_CONTIG;
    TIFFGetFieldDefaulted(t, TIFFTAG_PLANARCONFIG, &planar);
    const uint64_t planes = planar == PLANARCONFIG_SEPARATE ? samples : 1;
    const uint64_t covered = uint64_t(TIFFNumberOfTiles(t)) * tileWidth * tileLength;
    if (covered > kMaxTiffCover * uint64_t(w) * h * planes + kTiffCoverSlack)
        return "tiles of " + std::to_string(tileWidth) + " x " + std::to_string(tileLength) +
               " pixels that cover far more than its pixels";
    return std::nullopt;
}

// The rows decoded at a time. libtiff decodes a strip from its start, and
// a tile whole, for every band that takes rows from it: a band holds a
// whole strip's or tile's rows when they fit kTiffBandBytes (a page of
// 300 dots per inch saved as one strip), and at least an eighth of them
// otherwise, so each piece is decoded at most about 8 times, however tall.
uint32_t tiffBandRows(TIFF* t, uint32_t w, uint32_t h) {
    uint32_t pieceRows = h;
    if (TIFFIsTiled(t)) TIFFGetField(t, TIFFTAG_TILELENGTH, &pieceRows);
    else TIFFGetFieldDefaulted(t, TIFFTAG_ROWSPERSTRIP, &pieceRows);
    pieceRows = std::min(pieceRows, h);
    uint32_t rows = std::max(kTiffBandRows, pieceRows / 8 + 1);
    if (uint64_t(w) * pieceRows * sizeof(uint32_t) <= kTiffBandBytes) rows = std::max(rows, pieceRows);
    return std::min(h, rows);
}

// The TIFF's resolution in dots per inch (0 when it gives none); nothing
// when it is out of range.
std::optional<int> tiffResolution(TIFF* t, uint32_t tag) {
    float value = 0;
    if (!TIFFGetField(t, tag, &value)) return 0;
    uint16_t unit = RESUNIT_INCH;
    TIFFGetFieldDefaulted(t, TIFFTAG_RESOLUTIONUNIT, &unit);
    if (unit == RESUNIT_NONE) return saneResolution(value) ? std::optional<int>(0) : std::nullopt;
    return saneResolution(unit == RESUNIT_CENTIMETER ? double(value) * 2.54 : double(value));
}

// Reads the first directory of an open TIFF into p; false with `why` set.
bool readTiff(TIFF* t, uint64_t fileSize, Picture& p, std::string& why) {
    uint32_t w = 0, h = 0;
    TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(t, TIFFTAG_IMAGELENGTH, &h);
    if (auto fault = pageSizeFault(w, h)) {
        why = *fault;
        return false;
    }
    const auto xDpi = tiffResolution(t, TIFFTAG_XRESOLUTION), yDpi = tiffResolution(t, TIFFTAG_YRESOLUTION);
    if (!xDpi || !yDpi) {
        why = "a resolution out of range";
        return false;
    }
    if (!tiffDataInside(t, fileSize)) {
        why = "its image data lies beyond the file's end";
        return false;
    }
    if (auto fault = tiffLayoutFault(t, w, h)) {
        why = *fault;
        return false;
    }
    char message[1024] = "";
    TIFFRGBAImage image;
    if (!TIFFRGBAImageOK(t, message) || !TIFFRGBAImageBegin(&image, t, 1, message)) {
        why = std::string("not a picture libtiff reads: ") + message;
        return false;
    }
    image.req_orientation = ORIENTATION_TOPLEFT;
    // A file stored bottom row first gives each band's rows turned top
    // first, from the band that many rows up from the file's end.
    const bool bottomUp = image.orientation == ORIENTATION_BOTRIGHT || image.orientation == ORIENTATION_BOTLEFT ||
                          image.orientation == ORIENTATION_RIGHTBOT || image.orientation == ORIENTATION_LEFTBOT;
    p.width = int(w);
    p.height = int(h);
    p.channels = 3;
    p.xDpi = *xDpi;
    p.yDpi = *yDpi;
    p.pixels.reserve(size_t(w) * h * 3);
    const uint32_t bandRows = tiffBandRows(t, w, h);
    // libtiff fills every pixel of a band it answers: the rows are not cleared first.
    const auto band = std::make_unique_for_overwrite<uint32_t[]>(size_t(w) * bandRows);
    bool ok = true;
    for (uint32_t top = 0; top < h && ok; top += bandRows) {
        const uint32_t rows = std::min(bandRows, h - top);
        image.row_offset = int(bottomUp ? h - top - rows : top);
        image.col_offset = 0;
        ok = TIFFRGBAImageGet(&image, band.get(), w, rows) == 1;
        if (!ok) break;
        const size_t at = p.pixels.size(), count = size_t(w) * rows;
        p.pixels.resize(at + count * 3);
        BYTE* out = &p.pixels[at];
        for (const uint32_t *in = band.get(), *end = in + count; in != end; ++in, out += 3) {
            out[0] = BYTE(TIFFGetR(*in));
            out[1] = BYTE(TIFFGetG(*in));
            out[2] = BYTE(TIFFGetB(*in));
        }
    }
    TIFFRGBAImageEnd(&image);
    if (!ok) why = "its image data is damaged or ends early";
    return ok;
}

std::optional<Picture> loadTiff(const std::string& path) {
    TIFFSetErrorHandler(silentTiff);
    TIFFSetWarningHandler(silentTiff);
    std::error_code ec;
    const uint64_t fileSize = std::filesystem::file_size(path, ec);
    TIFF* t = ec ? nullptr : TIFFOpen(path.c_str(), "r");
    if (!t) {
        reportRefused(path, "not a TIFF file");
        return std::nullopt;
    }
    Picture p;
    std::string why;
    const bool read = readTiff(t, fileSize, p, why);
    TIFFClose(t);
    if (!read) {
        reportRefused(path, why);
        return std::nullopt;
    }
    return p;
}

// A BMP page file through the one BMP reader, either row order; its
// bitmap is handed to pictureFromDib as a packed bottom-up DIB.
std::optional<Picture> loadBmp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<BYTE> bytes((std::istreambuf_iterator<char>(in)), {});
    auto file = readBmpFile(bytes.data(), bytes.size(), RowOrder::Either);
    if (!file) {
        reportRefused(path, "not a BMP file whose rows it holds");
        return std::nullopt;
    }
    const DibLayout& dib = file->dib;
    if (auto fault = dibFault(bytes.data() + file->headerOffset, dib)) {
        reportRefused(path, *fault);
        return std::nullopt;
    }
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
        // A save that runs out of memory fails like any other.
        try {
            switch (format) {
            case Format::Bmp: return saveBmp(p, path, bitsPerPixel);
            case Format::Tiff:
                return saveTiff(p, path, bitsPerPixel, bitsPerPixel == 1 ? COMPRESSION_CCITTFAX4 : COMPRESSION_LZW,
                                p.yDpi);
            case Format::Jpeg: return saveJpeg(p, path, quality);
            case Format::FaxMmr: return saveTiff(p, path, 1, COMPRESSION_CCITTFAX4, p.yDpi);
            }
        } catch (const std::bad_alloc&) {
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
        if (!in) {
            OutputDebugStringA((machinePath + ": cannot be opened\n").c_str());
            SetLastError(ERROR_FILE_NOT_FOUND);
            return std::nullopt;
        }
        if (!in.read(reinterpret_cast<char*>(magic), 4)) {
            reportRefused(machinePath, "shorter than any picture file");
            return std::nullopt;
        }
    }
    // Every size is bounded before the picture is made; should memory run
    // out all the same, the page is not read rather than the caller ended.
    try {
        if (magic[0] == 'B' && magic[1] == 'M') return loadBmp(path);
        if (magic[0] == 0xFF && magic[1] == 0xD8) return loadJpeg(path);
        if ((magic[0] == 'I' && magic[1] == 'I') || (magic[0] == 'M' && magic[1] == 'M')) return loadTiff(path);
        reportRefused(machinePath, "not a BMP, TIFF or JPEG file");
    } catch (const std::bad_alloc&) {
        reportRefused(machinePath, "no memory for its picture");
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    }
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
