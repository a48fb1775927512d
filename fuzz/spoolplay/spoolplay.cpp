// A QEMF spool stream as the print processor plays a job that needs no
// finishing: split into its pages by the index at its end, each page's
// records played onto a DC. A stream the split refuses is played as one
// page of records, so the player sees every input. The same bytes are also
// read as a spool file a page at a time, the processor's own road: it
// takes what the split takes and gives the same pages. The DC here is a
// memory DC over a small picture (the printer DC's drawing calls are the
// same); every object a page makes is gone when its play ends.
#include <algorithm>
#include <cstring>
#include <vector>

#include "formats/devmode.h"
#include "fuzz/machine.h"
#include "fuzz/require.h"
#include "outside/k3print/qemf_player.h"
#include "outside/k3print/stream_pages.h"
#include "platform/base/machine.h"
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

// The stream as a spool file: refused when the split refuses it, else
// page for page the split's records and settings.
void readAsFile(const std::vector<uint8_t>& stream, bool split, const std::vector<StreamPage>& pages) {
    const char* const path = "C:\\SPOOL\\PRINTERS\\00001.SPL";
    fuzz::require(fuzz::writeMachineFile(path, stream.data(), stream.size()), "the spool file is written");
    StreamFile file;
    const bool opened = file.open(machine::hostPath(path)->string());
    fuzz::require(opened == split, "the file reader takes the streams the split takes");
    fuzz::require(file.pageCount() == pages.size(), "the file reader finds the split's pages");
    std::vector<uint8_t> records;
    for (size_t i = 0; i < std::min(pages.size(), kMostPages); ++i) {
        const StreamPage& p = pages[i];
        const uint8_t* devmode = nullptr;
        fuzz::require(file.readPage(i, records, devmode), "a page of an opened file reads");
        const bool same = records.size() == p.size &&
                          (p.size == 0 || std::memcmp(records.data(), stream.data() + p.offset, p.size) == 0);
        fuzz::require(same, "a page read from the file holds the split's records");
        fuzz::require((devmode != nullptr) == (p.devmode != nullptr) &&
                          (!devmode || std::memcmp(devmode, p.devmode, kDriverDevmodeSize) == 0),
                      "a page read from the file brings the split's settings");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<uint8_t> stream(data, data + size);
    std::vector<StreamPage> pages;
    const bool split = splitStreamPages(stream, pages);
    readAsFile(stream, split, pages);
    if (!split) {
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
