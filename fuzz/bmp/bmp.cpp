// BMP files and packed DIBs from outside: picture resources and files read
// whole (the status window's pictures), bitmaps handed over in global
// memory (the control centre's scans and page pictures) and bitmap
// resources turned into bitmap objects. Nothing may read beyond the bytes,
// an accepted layout must lie inside them, and no global block may stay.
#include <cstring>
#include <vector>

#include "fuzz/require.h"
#include "platform/framework/resources.h"
#include "platform/imaging/bmpfile.h"
#include "platform/imaging/dib.h"
#include "platform/ipc/globalmem.h"

namespace {

constexpr HINSTANCE kModule = 0x3F00;
constexpr int kBitmapId = 900;

void checkLayout(const imaging::DibLayout& l, size_t size) {
    fuzz::require(l.width > 0 && l.height > 0, "an accepted bitmap has a size");
    fuzz::require(l.bitsOffset <= size && l.rowBytes * size_t(l.height) <= size - l.bitsOffset,
                  "an accepted bitmap's rows lie inside its bytes");
}

HGLOBAL globalCopy(const uint8_t* data, size_t size) {
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, size);
    if (h) {
        std::memcpy(GlobalLock(h), data, size);
        GlobalUnlock(h);
    }
    return h;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const size_t blocks = ipc::globalBlockCount();

    if (auto file = imaging::readBmpFile(data, size)) {
        checkLayout(file->dib, size - file->headerOffset);
        fuzz::require(file->palette.size() == file->dib.colours, "the colour table is read whole");
        fuzz::require(file->pixelOffset + file->dib.rowBytes * size_t(file->dib.height) <= size,
                      "a BMP file's rows lie inside the file");
    }

    // Either row order: every row the layout names lies inside the file.
    if (auto file = imaging::readBmpFile(data, size, imaging::RowOrder::Either)) {
        for (int y = 0; y < file->dib.height; ++y) {
            const uint8_t* row = imaging::bmpRow(*file, data, y);
            fuzz::require(row >= data + file->pixelOffset && row + file->dib.rowBytes <= data + size,
                          "a row of either order lies inside the file");
        }
    }

    // A file's bitmap, or the whole input as a packed bitmap.
    const bool isFile = size >= 14 && data[0] == 'B' && data[1] == 'M';
    const uint8_t* dib = isFile ? data + 14 : data;
    const size_t dibSize = isFile ? size - 14 : size;
    if (auto layout = imaging::dibLayout(dib, dibSize)) checkLayout(*layout, dibSize);
    if (dibSize > 0) {
        if (HGLOBAL h = globalCopy(dib, dibSize)) {
            if (auto picture = imaging::pictureFromDib(h))
                fuzz::require(picture->pixels.size() ==
                                  size_t(picture->width) * size_t(picture->height) * size_t(picture->channels),
                              "a picture holds every pixel");
            h = imaging::trimToContent(h, 128);
            GlobalFree(h);
        }
    }

    framework::registerBitmap(kModule, kBitmapId, std::vector<BYTE>(dib, dib + dibSize));
    if (HBITMAP b = LoadBitmapA(kModule, MAKEINTRESOURCEA(kBitmapId))) DeleteObject(b);

    fuzz::require(ipc::globalBlockCount() == blocks, "no global memory block is left behind");
    return 0;
}
