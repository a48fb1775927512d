/*
 * Turns the resource library's bitmap resources into cached bitmap handles for picture fields, the
 * first page and the web button. loadSheetBitmap first has registerSheetBitmaps hand the current
 * module's resource bytes to the framework. It then loads each handle and caches it under its
 * (module, id) pair. The painting paths draw through drawBitmap.
 */
#include "driverui/sheets_pictures.h"

#include <map>
#include <mutex>

#include "driverui/library.h"
#include "driverui/resources.h"
#include "platform/framework/controls.h"
#include "platform/framework/paint.h"
#include "platform/framework/resources.h"

namespace {

// Copies bitmap into dc at (x, y), stretched to w x h.
void drawBitmap(HDC dc, HBITMAP bitmap, int x, int y, int w, int h) {
    BITMAP info{};
    if (!dc || !bitmap || w <= 0 || h <= 0 || !GetObjectA(bitmap, sizeof info, &info)) return;
    HDC memory = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(memory, bitmap);
    // Same size copies directly; a 100 x 50 bitmap drawn into 280 x 160 is stretched.
    if (w == info.bmWidth && h == info.bmHeight)
        BitBlt(dc, x, y, w, h, memory, 0, 0, SRCCOPY);
    else
        StretchBlt(dc, x, y, w, h, memory, 0, 0, info.bmWidth, info.bmHeight, SRCCOPY);
    // Restoring the old object releases the cached bitmap from the memory DC before the DC is
    // deleted.
    SelectObject(memory, old);
    DeleteDC(memory);
}

}  // namespace

void registerSheetBitmaps(HMODULE library) {
    static std::mutex lock;
    static HMODULE done = 0;
    std::lock_guard<std::mutex> hold(lock);
    // Only the last registered module is remembered, so switching back to an earlier one registers
    // it again.
    if (!library || library == done) return;
    for (UINT id : bitmapResourceIds()) {
        DWORD size = 0;
        const auto* bytes = static_cast<const BYTE*>(FindBitmapResource(id, &size));
        if (bytes && size) framework::registerBitmap(library, int(id), std::vector<BYTE>(bytes, bytes + size));
    }
    done = library;
}

HANDLE loadSheetBitmap(UINT id) {
    static std::mutex lock;
    static std::map<std::pair<HMODULE, UINT>, HBITMAP> loaded;
    HMODULE library = resourceLibrary();
    if (!library || !id) return 0;
    registerSheetBitmaps(library);
    std::lock_guard<std::mutex> hold(lock);
    auto key = std::make_pair(library, id);
    auto it = loaded.find(key);
    if (it != loaded.end()) return it->second;
    HBITMAP b = LoadBitmapA(library, MAKEINTRESOURCEA(int(id)));
    // Failed loads are not cached, so a missing id is retried on each call.
    if (b) loaded[key] = b;
    return b;
}

void showPicture(HWND field, UINT bitmapId) {
    HANDLE b = bitmapId ? loadSheetBitmap(bitmapId) : 0;
    // Sends only when the shown handle differs; id 0 gives handle 0, which clears the field.
    if (SendMessageA(field, STM_GETIMAGE, IMAGE_BITMAP, 0) != LRESULT(b))
        SendMessageA(field, STM_SETIMAGE, IMAGE_BITMAP, LPARAM(b));
}

void paintPaperPage(HWND page) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(page, &ps);
    drawBitmap(dc, loadSheetBitmap(166), 55, 153, 280, 160);
    EndPaint(page, &ps);
}

void drawWebButton(const DRAWITEMSTRUCT* item) {
    if (!item) return;
    HANDLE b = loadSheetBitmap((item->itemState & ODS_SELECTED) ? 167 : 168);
    const RECT& r = item->rcItem;
    drawBitmap(item->hDC, b, r.left, r.top, r.right - r.left, r.bottom - r.top);
}
