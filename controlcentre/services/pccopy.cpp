// PC copy: the scanned pages printed on the device's own printer driver
// with the copy type's quality and colour, each scanned pixel made as many
// printer dots as the resolutions give, cut to the printable area.
#include <algorithm>
#include <cstring>
#include <vector>

#include "controlcentre/services/mfpservices.h"
#include "controlcentre/services/scanfiles.h"
#include "platform/base/wstr.h"
#include "platform/files/fileapi.h"
#include "platform/gdi/gdi.h"
#include "platform/imaging/dib.h"
#include "platform/ipc/globalmem.h"
#include "platform/spooler/spooler.h"

namespace {

constexpr DWORD kOutBuffer = 2;  // DM_OUT_BUFFER
constexpr DWORD kInBuffer = 8;   // DM_IN_BUFFER

struct CopyType {
    SHORT quality;
    bool colour;
    int scanResolution;
};

CopyType copyType(int type) {
    static const CopyType types[] = {{-2, false, 150}, {-3, false, 300}, {-4, false, 300},
                                     {-2, true, 75},   {-3, true, 150},  {-4, true, 300}};
    return type >= 0 && type <= 5 ? types[type] : types[0];
}

float scaleOfIndex(int index) {
    switch (index) {
    case 1: return 0.93f;
    case 2: return 0.90f;
    case 3: return 0.80f;
    case 4: return 0.75f;
    default: return 1.0f;
    }
}

// One page picture drawn at (1, 1), w x h device pixels, from the source part given.
void drawPicture(HDC dc, const imaging::Picture& picture, int w, int h, int srcX, int srcY, int srcW, int srcH) {
    HGLOBAL dib = imaging::dibFromPicture(picture, picture.channels == 3 ? 24 : 8);
    if (!dib) return;
    const BYTE* data = static_cast<const BYTE*>(GlobalLock(dib));
    auto layout = imaging::dibLayout(data, GlobalSize(dib));
    if (layout) {
        // A bottom-up bitmap counts its source rows from the bottom.
        const int fromBottom = picture.height - srcY - srcH;
        StretchDIBits(dc, 1, 1, w, h, srcX, fromBottom, srcW, srcH, data + layout->bitsOffset,
                      reinterpret_cast<const BITMAPINFO*>(data), DIB_RGB_COLORS, SRCCOPY);
    }
    GlobalUnlock(dib);
    GlobalFree(dib);
}

}  // namespace

int CMFPServices::PrintCopy(const std::vector<std::string>& files, int copies, int type, float scale,
                            bool lastPageFirst) {
    const std::string printerName = GetPrinterName();
    HANDLE printer = 0;
    if (!OpenPrinterA(printerName.c_str(), &printer, nullptr)) return tvn::COPY_NO_PRINTER;
    const std::u16string device = toWide(printerName);
    const LONG size = DocumentPropertiesW(0, printer, device.c_str(), nullptr, nullptr, 0);
    if (size < LONG(sizeof(DEVMODEW))) {
        ClosePrinter(printer);
        return tvn::COPY_NO_PRINTER;
    }
    std::vector<BYTE> kept(static_cast<size_t>(size)), working(static_cast<size_t>(size)),
        merged(static_cast<size_t>(size));
    auto* keptDm = reinterpret_cast<DEVMODEW*>(kept.data());
    auto* workDm = reinterpret_cast<DEVMODEW*>(working.data());
    auto* mergedDm = reinterpret_cast<DEVMODEW*>(merged.data());
    if (DocumentPropertiesW(0, printer, device.c_str(), keptDm, nullptr, kOutBuffer) < 0 ||
        DocumentPropertiesW(0, printer, device.c_str(), workDm, nullptr, kOutBuffer) < 0) {
        ClosePrinter(printer);
        return tvn::COPY_NO_PRINTER;
    }
    const CopyType t = copyType(type);
    SHORT quality = t.quality;
    const int os = GetOSKind();
    if (os == 3 || os == 4) quality = quality == -2 ? SHORT(-5) : SHORT(-7);
    workDm->dmCopies = SHORT(std::clamp(copies, 1, 32767));
    workDm->dmPrintQuality = quality;
    workDm->dmColor = t.colour ? DMCOLOR_COLOR : DMCOLOR_MONOCHROME;
    workDm->dmFields = DM_COPIES | DM_PRINTQUALITY | DM_COLOR;
    if (DocumentPropertiesW(0, printer, device.c_str(), mergedDm, workDm, kInBuffer | kOutBuffer) < 0)
        std::memcpy(merged.data(), working.data(), merged.size());
    HDC dc = CreateDCW(nullptr, device.c_str(), nullptr, mergedDm);
    if (!dc) {
        ClosePrinter(printer);
        return tvn::COPY_NO_PRINTER;
    }
    // The driver puts its horizontal dots per inch in the quality field; a
    // driver that leaves a resolution unset prints at the device's own.
    const int xDpi = mergedDm->dmPrintQuality > 0 ? mergedDm->dmPrintQuality : GetDeviceCaps(dc, LOGPIXELSX);
    const int yDpi = mergedDm->dmYResolution > 0 ? mergedDm->dmYResolution : GetDeviceCaps(dc, LOGPIXELSY);
    const double hFactor = double(xDpi) / t.scanResolution;
    const double vFactor = double(yDpi) / t.scanResolution;
    const int printableWidth = GetDeviceCaps(dc, PHYSICALWIDTH) - 2 * GetDeviceCaps(dc, PHYSICALOFFSETX);
    const int printableHeight = GetDeviceCaps(dc, PHYSICALHEIGHT) - 2 * GetDeviceCaps(dc, PHYSICALOFFSETY);

    int result = tvn::COPY_NOT_PRINTED;
    DOCINFOW doc{sizeof(DOCINFOW), u"Torvane K3820 Print Job", nullptr, nullptr, 0};
    if (hFactor > 0 && vFactor > 0 && StartDocW(dc, &doc) > 0) {
        std::vector<std::string> order = files;
        if (lastPageFirst) std::reverse(order.begin(), order.end());
        int pages = 0;
        bool failed = false, unreadable = false;
        for (const std::string& file : order) {
            // A page left out would go unnoticed in a copy of several; the
            // copy is taken back instead (the imaging library has said
            // which file and why on the debugger output).
            auto picture = imaging::loadPicture(file);
            if (!picture) {
                unreadable = true;
                break;
            }
            if (StartPage(dc) <= 0) {
                failed = true;
                break;
            }
            int w = int(picture->width * hFactor * scale);
            int h = int(picture->height * vFactor * scale);
            int srcW = picture->width, srcH = picture->height;
            if (w > printableWidth) {
                srcW = std::min(picture->width, int(printableWidth / (hFactor * scale)));
                w = printableWidth;
            }
            if (h > printableHeight) {
                srcH = std::min(picture->height, int(printableHeight / (vFactor * scale)));
                h = printableHeight;
            }
            drawPicture(dc, *picture, w, h, (picture->width - srcW) / 2, (picture->height - srcH) / 2, srcW, srcH);
            if (EndPage(dc) <= 0) {
                failed = true;
                break;
            }
            ++pages;
        }
        // A job that failed, left a page out or holds no page is taken
        // back from the spooler.
        if (failed || unreadable || pages == 0) {
            AbortDoc(dc);
            result = failed ? tvn::COPY_NOT_PRINTED : unreadable ? tvn::COPY_PAGE_UNREADABLE : tvn::COPY_NO_PAGE;
        } else {
            result = EndDoc(dc) > 0 ? 0 : tvn::COPY_NOT_PRINTED;
        }
    }
    ClosePrinter(printer);
    DeleteDC(dc);
    return result;
}

int CMFPServices::PrintCopyByIndex(const std::vector<std::string>& files, int copies, int type, int scaleIndex,
                                   bool lastPageFirst) {
    return PrintCopy(files, copies, type, scaleOfIndex(scaleIndex), lastPageFirst);
}

int CMFPServices::CopyJob(const tvn::CopySettings& copy, int copies) {
    int count = 0;
    std::vector<std::string> files;
    int result = ScanToJob(tvn::SCANTO_FOLDER, tvn::FILETYPE_JPG, copy.Mode, copy.Contrast, 2, &count, &files);
    if (result == 0) result = PrintCopy(files, std::max(copies, 1), copy.Mode, copy.Scale / 100.0f, copy.Collate != 0);
    for (const std::string& file : files) DeleteFileA(file.c_str());
    return result;
}
