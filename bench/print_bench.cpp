// k3820-print-bench: prints a synthetic Letter page (colour gradients, fine
// lines and text) at 600 dpi through the whole direct road — graphics
// system, bands, driver, imaging pipeline, formatter — for every print
// mode and cartridge configuration, and reports seconds per page, the
// printer stream size and the process's peak memory.
//   k3820-print-bench [--pages N] [--qemf] [--mode M] [--cartridges NAME] [--save DIR]
// --mode and --cartridges run one print mode or one cartridge configuration
// only; --save writes each printer stream to DIR/mode<M>-<cartridges>.prn so
// that two builds can be compared byte for byte.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "driver/core/devmode.h"
#include "platform/base/lasterror.h"
#include "platform/engine/printer.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/spoolerlink.h"

namespace {

constexpr int kSetCartridgeIds = 0x7FFFFFF6;
const char16_t kPrinter[] = u"Torvane K3820 bench";

struct Cartridges {
    const char* name;
    BYTE left, right;
};
const Cartridges kCartridges[] = {{"color+black", 'P', '0'}, {"color", 'P', 0}, {"black", 0, '0'}, {"color+photo", 'P', 'p'}};

void drawPage(HDC hdc) {
    const int w = GetDeviceCaps(hdc, HORZRES), h = GetDeviceCaps(hdc, VERTRES);
    // A colour gradient over the upper half, as a 24-bit bitmap stretched 4x.
    const int gw = w / 4, gh = h / 8;
    std::vector<BYTE> bits(static_cast<size_t>((gw * 3 + 3) / 4 * 4) * gh);
    const size_t stride = static_cast<size_t>((gw * 3 + 3) / 4 * 4);
    for (int y = 0; y < gh; ++y)
        for (int x = 0; x < gw; ++x) {
            BYTE* p = bits.data() + y * stride + 3 * static_cast<size_t>(x);
            p[0] = static_cast<BYTE>(255 * y / gh);
            p[1] = static_cast<BYTE>(255 * x / gw);
            p[2] = static_cast<BYTE>(255 - 255 * x / gw);
        }
    BITMAPINFO bmi{};
    bmi.bmiHeader = {sizeof(BITMAPINFOHEADER), gw, -gh, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
    SetStretchBltMode(hdc, HALFTONE);
    StretchDIBits(hdc, 0, 0, w, h / 2, 0, 0, gw, gh, bits.data(), &bmi, DIB_RGB_COLORS, SRCCOPY);
    // Fine lines.
    HPEN pens[3] = {CreatePen(PS_SOLID, 0, RGB(0, 0, 0)), CreatePen(PS_SOLID, 0, RGB(255, 0, 0)), CreatePen(PS_DASH, 0, RGB(0, 0, 255))};
    for (int i = 0; i < 120; ++i) {
        SelectObject(hdc, pens[i % 3]);
        MoveToEx(hdc, 0, h / 2 + i * 12, nullptr);
        LineTo(hdc, w - 1, h / 2 + i * 12 + (i % 7) * 40);
    }
    // Text.
    LOGFONTW lf{};
    lf.lfHeight = -60;
    std::u16string face = u"Arial";
    std::copy(face.begin(), face.end(), lf.lfFaceName);
    HFONT font = CreateFontIndirectW(&lf);
    SelectObject(hdc, font);
    SetBkMode(hdc, TRANSPARENT);
    std::u16string line = u"The K3820 prints this line of text in Arial at ten points.";
    for (int i = 0; i < 20; ++i) TextOutW(hdc, 100, h / 2 + 100 + i * 90, line.c_str(), static_cast<int>(line.size()));
    SelectObject(hdc, GetStockObject(BLACK_PEN));
    SelectObject(hdc, GetStockObject(DEVICE_DEFAULT_FONT));
    for (HPEN p : pens) DeleteObject(p);
    DeleteObject(font);
}

// The printer stream goes to a counting sink (and to the --save file)
// instead of the engine's in-memory printer: neither the seconds nor the
// peak memory then include holding and regrowing a whole page's stream,
// which the driver never does. The sink knows no printer data, as the
// bench's in-memory printer held none.
struct Sink {
    size_t bytes = 0;
    std::FILE* file = nullptr;
    bool failed = false;
};
Sink gSink;

bool sinkKnows(HANDLE) { return true; }
DWORD sinkGetData(HANDLE, const WCHAR*, DWORD*, BYTE*, DWORD, DWORD*) { return ERROR_FILE_NOT_FOUND; }
BOOL sinkWrite(HANDLE, const void* data, DWORD size, DWORD* written) {
    if (size && !data) return FALSE;
    if (gSink.file && size && std::fwrite(data, 1, size, gSink.file) != size) gSink.failed = true;
    gSink.bytes += size;
    if (written) *written = size;
    return TRUE;
}
BOOL sinkAborted(HANDLE) { return FALSE; }
const engine::PrinterService kSinkService{sinkKnows, sinkGetData, sinkWrite, sinkAborted};

// The bench's spooler: one printer, whose jobs always start and end.
constexpr HANDLE kSinkPrinter = 0x9000;
HANDLE linkOpen(const std::u16string&, gdi::PrinterDrivers& drivers) {
    drivers = gdi::PrinterDrivers{u"KT38DRIV.DLL", u"", u"FILE:"};
    return kSinkPrinter;
}
void linkClose(HANDLE) {}
DWORD linkStartDoc(HANDLE, const std::u16string&, const std::u16string&, const std::u16string&) { return 1; }
BOOL linkOk(HANDLE) { return TRUE; }
const gdi::SpoolerLink kSinkLink{linkOpen, linkClose, linkStartDoc, linkOk, linkOk, linkOk, linkOk};

bool printOne(int mode, const Cartridges& c, bool qemf, int pages, const std::string& saveDir, double& seconds, size_t& bytes,
              std::string& error) {
    const int dpi = mode == 1 ? 300 : 600;
    DriverDevmode dm{};
    dm.dm.dmSpecVersion = DM_SPECVERSION;
    dm.dm.dmSize = kDevmodePublicSize;
    dm.dm.dmDriverExtra = kDevmodeDriverExtra;
    dm.dm.dmOrientation = DMORIENT_PORTRAIT;
    dm.dm.dmPaperSize = 1;
    dm.dm.dmCopies = 1;
    dm.dm.dmPrintQuality = static_cast<SHORT>(dpi);
    dm.dm.dmColor = DMCOLOR_COLOR;
    dm.dm.dmDuplex = DMDUP_SIMPLEX;
    dm.dm.dmMediaType = 1;
    dm.dmSignature = kDevmodeSignature;
    dm.dmPrivateLayout = kDevmodePrivateLayout;
    dm.dmPrintMode = static_cast<BYTE>(mode);
    dm.dmColorMatching = 1;
    dm.dmHalftoneMode = 1;
    auto px = [&](int milli) { return static_cast<LONG>(milli * dpi / 1000); };
    const LONG geometry[9] = {px(8500), px(11000), px(8000), px(10375), px(250), px(125), px(500), 0, 0};
    std::memcpy(dm.dmPageGeometry, geometry, sizeof geometry);
    dm.dmBandMemory = 8000000;
    dm.dmSpoolType = qemf ? SPOOLTYPE_QEMF : SPOOLTYPE_RAW;
    std::string path;
    if (!saveDir.empty()) {
        path = saveDir + "/mode" + std::to_string(mode) + "-" + c.name + ".prn";
        gSink.file = std::fopen(path.c_str(), "wb");
        if (!gSink.file) {
            error = "cannot write " + path;
            return false;
        }
    }
    gdi::setSpoolerLink(&kSinkLink);
    engine::setPrinterService(&kSinkService);
    auto start = std::chrono::steady_clock::now();
    HDC hdc = CreateDCW(nullptr, kPrinter, nullptr, &dm.dm);
    if (!hdc) {
        error = "no device (error " + std::to_string(GetLastError()) + ")";
        return false;
    }
    BYTE ids[2] = {c.left, c.right};
    ExtEscape(hdc, kSetCartridgeIds, 2, reinterpret_cast<LPCSTR>(ids), 0, nullptr);
    DOCINFOW di{sizeof(DOCINFOW), u"bench", nullptr, nullptr, 0};
    bool ok = StartDocW(hdc, &di) > 0;
    for (int p = 0; ok && p < pages; ++p) {
        ok = StartPage(hdc) > 0;
        if (ok) drawPage(hdc);
        ok = ok && EndPage(hdc) > 0;
    }
    ok = ok && EndDoc(hdc) > 0;
    if (!ok) error = "printing failed (error " + std::to_string(GetLastError()) + ")";
    DeleteDC(hdc);
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / pages;
    engine::setPrinterService(nullptr);
    gdi::setSpoolerLink(nullptr);
    bytes = gSink.bytes;
    if (gSink.file && (std::fclose(gSink.file) != 0 || gSink.failed)) {
        error = "cannot write " + path;
        ok = false;
    }
    gSink.file = nullptr;
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    int pages = 1;
    int onlyMode = 0;
    bool qemf = false;
    std::string onlyCartridges, saveDir;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--pages") && i + 1 < argc) pages = std::max(1, std::atoi(argv[++i]));
        else if (!std::strcmp(argv[i], "--qemf")) qemf = true;
        else if (!std::strcmp(argv[i], "--mode") && i + 1 < argc) onlyMode = std::atoi(argv[++i]);
        else if (!std::strcmp(argv[i], "--cartridges") && i + 1 < argc) onlyCartridges = argv[++i];
        else if (!std::strcmp(argv[i], "--save") && i + 1 < argc) saveDir = argv[++i];
        else {
            std::fprintf(stderr, "usage: k3820-print-bench [--pages N] [--qemf] [--mode 1..5] [--cartridges %s|%s|%s|%s] [--save DIR]\n",
                         kCartridges[0].name, kCartridges[1].name, kCartridges[2].name, kCartridges[3].name);
            return 2;
        }
    }
    std::printf("Letter page at 600 dpi (mode 1: 300 dpi), %s road, %d page(s) per run, one run per process\n",
                qemf ? "recording (QEMF)" : "direct", pages);
    std::printf("%-5s %-12s %10s %10s %12s %10s\n", "mode", "cartridges", "s/page", "cpu s/page", "bytes", "peak MB");
    std::fflush(stdout);
    int failures = 0;
    for (int mode = 1; mode <= 5; ++mode)
        for (const Cartridges& c : kCartridges) {
            if (onlyMode && mode != onlyMode) continue;
            if (!onlyCartridges.empty() && onlyCartridges != c.name) continue;
            // Each configuration runs in a child process of its own, so the
            // peak resident set it reports is that configuration's alone.
            pid_t child = fork();
            if (child == 0) {
                double seconds = 0;
                size_t bytes = 0;
                std::string error;
                bool ok = printOne(mode, c, qemf, pages, saveDir, seconds, bytes, error);
                rusage ru{};
                getrusage(RUSAGE_SELF, &ru);
                const double cpu = (static_cast<double>(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
                                    (ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6) / pages;
                if (ok)
                    std::printf("%-5d %-12s %10.3f %10.3f %12zu %10.1f\n", mode, c.name, seconds, cpu, bytes, ru.ru_maxrss / 1024.0);
                else std::printf("%-5d %-12s %s\n", mode, c.name, error.c_str());
                std::fflush(stdout);
                _exit(ok ? 0 : 1);
            }
            int status = 0;
            if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
                if (child < 0 || !WIFEXITED(status)) std::printf("%-5d %-12s did not finish\n", mode, c.name);
                ++failures;
            }
        }
    return failures ? 1 : 0;
}
