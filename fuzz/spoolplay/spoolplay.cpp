// A QEMF spool stream as the print processor plays a job that needs no
// finishing: split into its pages by the index at its end, each page's
// records played onto a DC. A stream the split refuses is played as one
// page of records, so the player sees every input. The DC here is a
// memory DC over a small picture (the printer DC's drawing calls are the
// same); every object a page makes is gone when its play ends.
#include <algorithm>
#include <vector>

#include "fuzz/require.h"
#include "outside/k3print/qemf_player.h"
#include "outside/k3print/stream_pages.h"
#include "platform/gdi/gdi.h"

namespace {

constexpr size_t kMostPages = 32;

struct PageDc {
    HDC dc = CreateCompatibleDC(0);
    HBITMAP bitmap = 0;
    HGDIOBJ old = 0;
    PageDc() {
        BITMAPINFO bmi{};
        bmi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        bmi.bmiHeader.biWidth = 96;
        bmi.bmiHeader.biHeight = -128;
        bmi.bmiHeader.biPlanes = 1;
        bmi.bmiHeader.biBitCount = 24;
        void* bits = nullptr;
        bitmap = CreateDIBSection(dc, &bmi, DIB_RGB_COLORS, &bits, 0, 0);
        old = SelectObject(dc, bitmap);
    }
    ~PageDc() {
        SelectObject(dc, old);
        DeleteObject(bitmap);
        DeleteDC(dc);
    }
};

void play(const uint8_t* records, size_t size) {
    const size_t objects = gdiObjectCount();
    {
        PageDc page;
        QemfPlayResult r = playQemfPage(page.dc, records, size);
        fuzz::require(r.records <= size / 8, "every record played is at least 8 bytes");
    }
    fuzz::require(gdiObjectCount() == objects, "a page's play deletes every object it made");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<uint8_t> stream(data, data + size);
    std::vector<StreamPage> pages;
    if (!splitStreamPages(stream, pages)) {
        play(data, size);
        return 0;
    }
    fuzz::require(!pages.empty() || size >= 20, "a split stream has its index");
    for (size_t i = 0; i < std::min(pages.size(), kMostPages); ++i) {
        const StreamPage& p = pages[i];
        fuzz::require(p.offset >= 4 && uint64_t(p.offset) + p.size <= size, "a page lies inside the stream");
        fuzz::require(!p.devmode || (p.devmode >= stream.data() && p.devmode + 348 <= stream.data() + size),
                      "a page's settings lie inside the stream");
        play(stream.data() + p.offset, p.size);
    }
    return 0;
}
