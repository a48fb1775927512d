#include "controlcentre/services/resourcebitmap.h"

#include <cstring>

#include "platform/gdi/gdi.h"
#include "platform/imaging/dib.h"

CResourceBitmap::~CResourceBitmap() { release(); }

void CResourceBitmap::release() {
    // The bitmap the memory context held goes back before the objects go.
    if (memory_ && oldBitmap_) SelectObject(memory_, oldBitmap_);
    if (bitmap_) DeleteObject(bitmap_);
    if (memory_) DeleteDC(memory_);
    bitmap_ = 0;
    memory_ = 0;
    oldBitmap_ = 0;
    width_ = height_ = 0;
}

bool CResourceBitmap::Load(HDC target, int resourceId) {
    release();
    const std::vector<BYTE> resource = tvn::programBitmapResource(resourceId);
    // The resource is checked against its own size: header, colour table
    // and every row must be there.
    const auto layout = imaging::dibLayout(resource.data(), resource.size());
    if (!layout) return false;
    const size_t tableOffset = layout->bitsOffset - layout->colours * sizeof(RGBQUAD);

    // The bitmap for the target from the header, with the colour table's
    // colours. The printer graphics system draws in true colour and has no
    // palettes: the colour table goes with the bitmap itself, which gives
    // the same colours a realized palette would.
    std::vector<BYTE> info(sizeof(BITMAPINFOHEADER) + layout->colours * sizeof(RGBQUAD), 0);
    BITMAPINFOHEADER header{};
    header.biSize = sizeof header;
    header.biWidth = layout->width;
    header.biHeight = layout->height;
    header.biPlanes = 1;
    header.biBitCount = WORD(layout->bitsPerPixel);
    header.biCompression = BI_RGB;
    header.biSizeImage = DWORD(layout->rowBytes * size_t(layout->height));
    header.biClrUsed = DWORD(layout->colours);
    std::memcpy(info.data(), &header, sizeof header);
    if (layout->colours)
        std::memcpy(info.data() + sizeof header, resource.data() + tableOffset, layout->colours * sizeof(RGBQUAD));
    void* bits = nullptr;
    const HBITMAP bitmap =
        CreateDIBSection(target, reinterpret_cast<const BITMAPINFO*>(info.data()), DIB_RGB_COLORS, &bits, 0, 0);
    if (!bitmap || !bits) {
        if (bitmap) DeleteObject(bitmap);
        return false;
    }
    std::memcpy(bits, resource.data() + layout->bitsOffset, layout->rowBytes * size_t(layout->height));

    const HDC memory = CreateCompatibleDC(target);
    if (!memory) {
        DeleteObject(bitmap);
        return false;
    }
    bitmap_ = bitmap;
    memory_ = memory;
    oldBitmap_ = SelectObject(memory_, bitmap_);
    width_ = layout->width;
    height_ = layout->height;
    return true;
}
