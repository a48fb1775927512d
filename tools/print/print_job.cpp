/*
 * Prints one picture as a single page through the printer driver, with the driver's output passed
 * to a caller's writer. parseOption fills PrintOptions from command-line name and value pairs.
 * printPicture builds the driver's devmode from those options (paper, resolution, orientation,
 * colour, halftone, page geometry), sets the printer's drivers, opens a device context, routes its
 * output to the writer, sends cartridge ids and draws the picture scaled to fit and centred. The
 * Picture overloads wrap a whole picture as a row source; the vector overload collects the stream.
 */
#include "tools/print/print_job.h"

#include <algorithm>
#include <cstring>

#include "formats/devmode.h"
#include "platform/base/lasterror.h"
#include "platform/engine/printer.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/spoolerlink.h"

namespace {

const char16_t kPrinter[] = u"Torvane K3820";
constexpr int kSetCartridgeIds = 0x7FFFFFF6;

struct Paper {
    const char* name;
    SHORT id;         // dmPaperSize
    int widthMilli;   // inch / 1000
    int heightMilli;
};
// Sizes are in thousandths of an inch: A4's 8268 at 600 dpi is 8268 * 600 / 1000 = 4960 pixels
// wide. The first entry is used when o.paper names none of them.
const Paper kPapers[] = {{"letter", 1, 8500, 11000}, {"legal", 5, 8500, 14000}, {"a4", 9, 8268, 11693}};

}  // namespace

bool parseOption(PrintOptions& o, const std::string& name, const std::string& value) {
    // Only one digit from lo to hi is accepted, so "10" or an empty value fails and leaves out
    // unchanged.
    auto number = [&](int lo, int hi, int& out) {
        if (value.size() != 1 || value[0] < '0' + lo || value[0] > '0' + hi) return false;
        out = value[0] - '0';
        return true;
    };
    if (name == "--paper") {
        // An unknown paper name returns false and leaves o.paper as it was.
        for (const Paper& p : kPapers)
            if (value == p.name) {
                o.paper = value;
                return true;
            }
        return false;
    }
    if (name == "--mode") return number(1, 5, o.printMode);
    if (name == "--matching") return number(1, 3, o.colorMatching);
    if (name == "--cartridges") {
        if (value != "color+black" && value != "color" && value != "black" && value != "color+photo") return false;
        o.cartridges = value;
        return true;
    }
    if (name == "--halftone") {
        // The driver's settings choices; print modes 3 to 5 always diffuse.
        if (value == "auto") o.halftone = 1;
        else if (value == "pattern") o.halftone = 3;
        else if (value == "diffusion") o.halftone = 4;
        else return false;
        return true;
    }
    // An unknown option name also returns false, the same as a refused value.
    return false;
}

bool drawFittedPicture(HDC hdc, int32_t width, int32_t height, PictureRows rows) {
    const LONG pw = GetDeviceCaps(hdc, HORZRES), ph = GetDeviceCaps(hdc, VERTRES);
    // The smaller ratio makes the whole picture fit. For example, a 1000 by 500 picture on a 4800
    // by 6000 area gets scale 4.8 and is drawn 4800 by 2400 at y = (6000 - 2400) / 2 = 1800.
    double scale = std::min(static_cast<double>(pw) / width, static_cast<double>(ph) / height);
    LONG w = std::max<LONG>(1, static_cast<LONG>(width * scale));
    LONG h = std::max<LONG>(1, static_cast<LONG>(height * scale));
    BITMAPINFO bmi{};
    // The negative height marks the DIB as top-down, and 24-bit BI_RGB matches the padded B, G, R
    // rows the row source gives.
    bmi.bmiHeader = {sizeof(BITMAPINFOHEADER), width, -height, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
    SetStretchBltMode(hdc, HALFTONE);
    return gdi::stretchDibRows(hdc, (pw - w) / 2, (ph - h) / 2, w, h, 0, 0, width, height, &bmi, std::move(rows), SRCCOPY) != 0;
}

bool printPicture(int32_t width, int32_t height, const PictureRows& rows, const PrintOptions& o, const StreamWriter& write,
                  std::string& error) {
    const Paper* paper = &kPapers[0];
    for (const Paper& p : kPapers)
        if (o.paper == p.name) paper = &p;
    // Mode 1 prints at 300 dpi and every other mode at 600.
    const int dpi = o.printMode == 1 ? 300 : 600;
    // The product is taken in 64 bits before dividing, so 250 at 600 dpi gives 150 pixels.
    auto px = [&](int milli) { return static_cast<LONG>(static_cast<int64_t>(milli) * dpi / 1000); };
    // The printer's line is at most 8 inches wide: a quarter inch each side.
    const LONG side = px(250), top = px(125), bottom = px(500);
    const LONG physW = px(paper->widthMilli), physH = px(paper->heightMilli);

    DriverDevmode dm{};
    dm.dm.dmSpecVersion = DM_SPECVERSION;
    dm.dm.dmSize = kDevmodePublicSize;
    dm.dm.dmDriverExtra = kDevmodeDriverExtra;
    dm.dm.dmFields = DM_ORIENTATION | DM_PAPERSIZE | DM_COPIES | DM_PRINTQUALITY | DM_COLOR | DM_MEDIATYPE;
    dm.dm.dmOrientation = o.landscape ? DMORIENT_LANDSCAPE : DMORIENT_PORTRAIT;
    dm.dm.dmPaperSize = paper->id;
    dm.dm.dmCopies = 1;
    dm.dm.dmPrintQuality = static_cast<SHORT>(dpi);
    dm.dm.dmColor = o.mono ? DMCOLOR_MONOCHROME : DMCOLOR_COLOR;
    dm.dm.dmDuplex = DMDUP_SIMPLEX;
    dm.dm.dmMediaType = 1;
    dm.dmSignature = kDevmodeSignature;
    dm.dmPrivateLayout = kDevmodePrivateLayout;
    dm.dmPrintMode = static_cast<BYTE>(o.printMode);
    dm.dmColorMatching = static_cast<BYTE>(o.colorMatching);
    // A monochrome job always uses halftone mode 2, whatever --halftone chose.
    dm.dmHalftoneMode = static_cast<BYTE>(o.mono ? 2 : o.halftone);
    // Paper geometry in device pixels, in the page's own orientation:
    // physical size, printable size, left and top offsets, the landscape
    // bottom margin. A landscape page is the portrait sheet turned: its
    // lines run along the paper's length and its side margins become the
    // top and bottom ones.
    LONG geometry[9] = {physW, physH, physW - 2 * side, physH - top - bottom, side, top, 0, 0, 0};
    if (o.landscape) {
        const LONG turned[9] = {physH, physW, physH - top - bottom, physW - 2 * side, top, side, bottom, 0, 0};
        std::memcpy(geometry, turned, sizeof geometry);
    }
    std::memcpy(dm.dmPageGeometry, geometry, sizeof geometry);
    dm.dmBandMemory = 8000000;
    dm.dmSpoolType = o.qemf ? SPOOLTYPE_QEMF : SPOOLTYPE_RAW;

    gdi::setPrinterDrivers(kPrinter, gdi::PrinterDrivers{u"KT38DRIV.DLL", u"", u"FILE:"});
    // The printer's drivers are set before the device context is created from its name.
    HDC hdc = CreateDCW(nullptr, kPrinter, nullptr, &dm.dm);
    if (!hdc) {
        error = "the printer driver did not open a device (error " + std::to_string(GetLastError()) + ")";
        return false;
    }
    HANDLE printer = gdi::dcPrinter(hdc);
    // The sink holds write by reference, so write must outlive the printer. It does, because the
    // printer is deleted before this function returns.
    engine::setMemoryPrinterSink(printer, [&write](const BYTE* data, DWORD size) { return write(data, size); });
    BYTE ids[2] = {0, 0};
    // rfind at 0 tests for a prefix: "color", "color+black" and "color+photo" all set the first
    // id.
    if (o.cartridges.rfind("color", 0) == 0) ids[0] = 'P';
    if (o.cartridges == "color+black" || o.cartridges == "black") ids[1] = '0';
    if (o.cartridges == "color+photo") ids[1] = 'p';
    // The escape's result is not checked.
    ExtEscape(hdc, kSetCartridgeIds, 2, reinterpret_cast<LPCSTR>(ids), 0, nullptr);

    DOCINFOW di{sizeof(DOCINFOW), u"k3820-print", nullptr, nullptr, 0};
    // Each step runs only after the one before it succeeds. EndPage still runs after a failed
    // draw, and ok stays false.
    bool ok = StartDocW(hdc, &di) > 0;
    if (ok) ok = StartPage(hdc) > 0;
    if (ok) {
        ok = drawFittedPicture(hdc, width, height, rows);
        ok = EndPage(hdc) > 0 && ok;
    }
    if (ok) ok = EndDoc(hdc) > 0;
    else AbortDoc(hdc);
    if (!ok) error = "printing failed (error " + std::to_string(GetLastError()) + ")";
    // The device context is deleted before the memory printer behind it is released.
    DeleteDC(hdc);
    engine::deleteMemoryPrinter(printer);
    return ok;
}

bool printPicture(const Picture& picture, const PrintOptions& o, const StreamWriter& write, std::string& error) {
    const size_t stride = static_cast<size_t>(picture.stride);
    auto rows = [&picture, stride](int32_t first, int32_t count, uint8_t* out) {
        // These are the same bounds rowsInside checks, so rows outside the picture are refused.
        if (first < 0 || count < 0 || static_cast<int64_t>(first) + count > picture.height) return false;
        std::memcpy(out, picture.bgr.data() + static_cast<size_t>(first) * stride, static_cast<size_t>(count) * stride);
        return true;
    };
    return printPicture(picture.width, picture.height, rows, o, write, error);
}

bool printPicture(const Picture& picture, const PrintOptions& o, std::vector<uint8_t>& stream, std::string& error) {
    // The stream is cleared so it holds only this job's output, which may be partial when printing
    // fails.
    stream.clear();
    return printPicture(
        picture, o,
        [&stream](const uint8_t* data, size_t size) {
            stream.insert(stream.end(), data, data + size);
            return true;
        },
        error);
}
