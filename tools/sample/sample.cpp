// k3820-sample: an application that prints a sample document to the K3820
// on a simulated machine, through the whole printing road (the interface
// library's settings, the QEMF spool stream, the print processor and the
// finishing library, playback through the rendering driver), saves the
// printer command stream that reached the printer's port, and draws each
// printed sheet as a picture beside it ("out-sheet1.png", ...).
//
// The machine is the one named by K3820_ROOT (else "k3820-root" in the
// current folder); it is set up on the first run and kept, so its spool,
// registry and debug log can be looked at, and later runs reuse it.
//
//   k3820-sample [out.prn] [--pages N] [--copies N] [--uncollated] [--reverse]
//               [--duplex] [--sheet]
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include <filesystem>
#include <string>
#include <vector>

#include "formats/devmode.h"
#include "platform/base/lasterror.h"
#include "platform/base/machine.h"
#include "platform/base/wstr.h"
#include "platform/gdi/gdi.h"
#include "platform/spooler/spooler.h"
#include "tools/cmdstream/sheet_picture.h"
#include "tools/install/install.h"
#include "tools/printlink/printlink.h"

namespace fs = std::filesystem;

namespace {

struct Choice {
    std::string out = "sample.prn";
    int pages = 2;
    short copies = 1;
    bool collate = true;
    bool reverse = false;
    bool duplex = false;
    bool sheet = false;
};

bool parse(int argc, char** argv, Choice& c) {
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto number = [&](int& v) {
            if (i + 1 >= argc) return false;
            v = std::atoi(argv[++i]);
            return v >= 1 && v <= 99;
        };
        int n = 0;
        if (a == "--pages") {
            if (!number(n)) return false;
            c.pages = n;
        } else if (a == "--copies") {
            if (!number(n)) return false;
            c.copies = short(n);
        } else if (a == "--uncollated") {
            c.collate = false;
        } else if (a == "--reverse") {
            c.reverse = true;
        } else if (a == "--duplex") {
            c.duplex = true;
        } else if (a == "--sheet") {
            c.sheet = true;
        } else if (!a.empty() && a[0] != '-') {
            c.out = a;
        } else {
            return false;
        }
    }
    return true;
}

// One page: a title, colour patches and a grey ramp.
void drawPage(HDC dc, int page) {
    const int dpi = GetDeviceCaps(dc, LOGPIXELSX);
    auto inch = [dpi](double v) { return int(v * dpi); };
    LOGFONTW lf{};
    lf.lfHeight = -inch(0.4);
    lf.lfWeight = 700;
    const char16_t* face = u"Arial";
    for (int k = 0; face[k]; ++k) lf.lfFaceName[k] = face[k];
    HFONT font = CreateFontIndirectW(&lf);
    HGDIOBJ oldFont = SelectObject(dc, font);
    SetTextColor(dc, RGB(0, 0, 0));
    SetBkMode(dc, TRANSPARENT);
    std::u16string title = u"Torvane K3820 sample page " + toWide(std::to_string(page));
    TextOutW(dc, inch(0.5), inch(0.8), title.c_str(), int(title.size()));
    SelectObject(dc, oldFont);
    DeleteObject(font);

    const COLORREF patches[] = {RGB(0, 255, 255), RGB(255, 0, 255), RGB(255, 255, 0), RGB(0, 0, 0),
                                RGB(255, 0, 0),   RGB(0, 160, 0),   RGB(0, 0, 255)};
    for (int i = 0; i < 7; ++i) {
        HBRUSH b = CreateSolidBrush(patches[i]);
        RECT r{inch(0.5 + i * 1.0), inch(1.5), inch(1.3 + i * 1.0), inch(2.3)};
        FillRect(dc, &r, b);
        DeleteObject(b);
    }
    for (int g = 0; g < 16; ++g) {
        BYTE v = BYTE(255 - g * 17);
        HBRUSH b = CreateSolidBrush(RGB(v, v, v));
        RECT r{inch(0.5 + g * 0.45), inch(2.8), inch(0.95 + g * 0.45), inch(3.3)};
        FillRect(dc, &r, b);
        DeleteObject(b);
    }
    // The page number as bars, so a reader of the stream can tell pages apart.
    HBRUSH black = CreateSolidBrush(RGB(0, 0, 0));
    for (int k = 0; k < page; ++k) {
        RECT r{inch(0.5 + k * 0.3), inch(4.0), inch(0.7 + k * 0.3), inch(5.0)};
        FillRect(dc, &r, black);
    }
    DeleteObject(black);
}

}  // namespace

int main(int argc, char** argv) {
    Choice c;
    if (!parse(argc, argv, c)) {
        std::fprintf(stderr,
                     "usage: k3820-sample [out.prn] [--pages N] [--copies N] [--uncollated] [--reverse] [--duplex] "
                     "[--sheet]\n");
        return 2;
    }
    if (!std::getenv("K3820_MODULE_PATH")) setenv("K3820_MODULE_PATH", install::builtModuleFolder().c_str(), 1);

    install::Options options;
    if (std::string e = install::installK3820(options); !e.empty()) {
        std::fprintf(stderr, "k3820-sample: installing the printer: %s\n", e.c_str());
        return 1;
    }
    // The machine is left as after the installation's restart, so that the
    // status window and the control centre run on it as on an installed one.
    install::restartDone();
    printlink::connectPrinterDcsToSpooler();
    std::remove(spooler::portFilePath(options.port).c_str());

    std::vector<uint8_t> dm = printlink::printerDevmode(options.printer);
    if (dm.size() != sizeof(DriverDevmode)) {
        std::fprintf(stderr, "k3820-sample: the printer gives no settings record (error %u)\n", GetLastError());
        return 1;
    }
    auto* d = reinterpret_cast<DriverDevmode*>(dm.data());
    d->dm.dmCopies = c.copies;
    d->dm.dmCollate = c.collate ? 1 : 0;
    d->dm.dmDuplex = c.duplex ? 2 : 1;
    d->dmReverseOrder = c.reverse ? 1 : 0;
    d->dmDuplexSheet = c.sheet ? 1 : 0;

    HDC dc = CreateDCW(nullptr, options.printer.c_str(), nullptr, reinterpret_cast<const DEVMODEW*>(dm.data()));
    if (!dc) {
        std::fprintf(stderr, "k3820-sample: no printer DC (error %u)\n", GetLastError());
        return 1;
    }
    DOCINFOW di{sizeof di, u"Sample document", nullptr, nullptr, 0};
    bool ok = StartDocW(dc, &di) > 0;
    for (int p = 1; ok && p <= c.pages; ++p) {
        ok = StartPage(dc) > 0;
        if (ok) drawPage(dc, p);
        ok = ok && EndPage(dc) > 0;
    }
    ok = ok && EndDoc(dc) > 0;
    DWORD error = GetLastError();
    DeleteDC(dc);
    printlink::disconnect();
    if (!ok) {
        std::fprintf(stderr, "k3820-sample: printing failed (error %u)\n", error);
        return 1;
    }
    std::error_code ec;
    fs::copy_file(spooler::portFilePath(options.port), c.out, fs::copy_options::overwrite_existing, ec);
    if (ec) {
        std::fprintf(stderr, "k3820-sample: no command stream reached the port (%s)\n", ec.message().c_str());
        return 1;
    }
    std::printf("k3820-sample: %d page(s), %d cop%s -> %s (%ju bytes of printer commands)\n", c.pages, c.copies,
                c.copies == 1 ? "y" : "ies", c.out.c_str(), uintmax_t(fs::file_size(c.out)));

    std::vector<uint8_t> stream(size_t(fs::file_size(c.out)));
    if (FILE* f = std::fopen(c.out.c_str(), "rb")) {
        stream.resize(std::fread(stream.data(), 1, stream.size(), f));
        std::fclose(f);
    }
    cmdstream::SheetHints hints;
    hints.resolutionMode = d->dmPrintMode;
    std::string why;
    std::string notes;
    std::vector<std::string> pictures =
        cmdstream::writeSheetPictures(stream, cmdstream::pictureBase(c.out), hints, why, &notes);
    if (pictures.empty()) {
        std::fprintf(stderr, "k3820-sample: %s\n", why.empty() ? "no sheet was printed" : why.c_str());
        return 1;
    }
    if (!notes.empty()) std::fprintf(stderr, "k3820-sample: %s", notes.c_str());
    for (const std::string& picture : pictures) std::printf("k3820-sample: sheet picture %s\n", picture.c_str());
    std::printf("k3820-sample: machine root %s\n", machine::root().c_str());
    return 0;
}
