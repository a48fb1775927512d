// k3820-print-bench: prints Letter pages at 600 dpi through the roads a
// user runs and reports for each case the wall seconds and CPU seconds per
// page, the printer stream's size and the process's peak memory.
//   k3820-print-bench [--case NAME] [--pages N] [--copies C] [--qemf] [--mode M] [--cartridges NAME]
//                     [--band-memory default|BYTES] [--save DIR]
// Cases:
//   page        (the default) a synthetic page (colour gradients, fine lines
//               and text) drawn through the direct road: graphics system,
//               bands, driver, imaging pipeline, formatter
//   photo       a photo-like picture of the whole page (5100 x 6600, noise-rich)
//               fitted to the printable area, as the picture tool prints it
//   text        a text-and-graphics page, as dense as a rendered magazine
//               page, printed as such a picture
//   tool-photo, tool-text
//               the picture tool's whole road: the picture as a PPM file to
//               the stream file, the tool's own process measured
//   spooled     a document of bench pages through the installed printer
//               of a machine of its own, at 1, 10 and 50 pages unless
//               --pages names one count: first as a RAW job (the direct
//               road, to the port through the spooler), then as a QEMF job
//               (the spooled road: the print processor, the finishing
//               library and playback through the driver); in the printer's
//               own settings, or in --mode; --copies asks the document's
//               settings for C collated copies. Each road also reports when
//               the port had its first byte and the most the spool held of
//               the job sent to the port (the played pages' job on the
//               spooled road)
// The photo and text cases print a picture the bench holds in its own
// memory (5100 x 6600 pixels, 101 MB): their peak memory includes it. The
// tool cases measure the picture tool's process alone.
// --mode and --cartridges run one print mode or one cartridge configuration
// only; --band-memory sets the settings record's band budget (default: the
// interface library's rule, half the free memory; otherwise 8,000,000);
// --save writes each printer stream to DIR (mode<M>-<cartridges>.prn for the
// page case, <case>-mode<M>-<cartridges>.prn or direct-<pages>.prn and
// spooled-<pages>.prn for the others) so that two builds can be compared byte for byte.
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysinfo.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/bench_pictures.h"
#include "formats/devmode.h"
#include "platform/base/lasterror.h"
#include "platform/base/machine.h"
#include "platform/engine/printer.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/spoolerlink.h"
#include "platform/spooler/spooler.h"
#include "tools/install/install.h"
#include "tools/print/print_job.h"
#include "tools/printlink/printlink.h"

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

// A picture of the whole page fitted to the printable area and centred,
// stretched by the graphics system, as the picture tool draws it.
bool drawPicture(HDC hdc, const bench::BenchPicture& picture) {
    const size_t stride = static_cast<size_t>(picture.stride);
    return drawFittedPicture(hdc, picture.width, picture.height, [&picture, stride](int32_t first, int32_t count, uint8_t* out) {
        std::memcpy(out, picture.bgr.data() + static_cast<size_t>(first) * stride, static_cast<size_t>(count) * stride);
        return true;
    });
}

enum class Case { Page, Photo, Text, ToolPhoto, ToolText, Spooled };
struct CaseName {
    const char* name;
    Case c;
};
const CaseName kCases[] = {{"page", Case::Page},           {"photo", Case::Photo},         {"text", Case::Text},
                           {"tool-photo", Case::ToolPhoto}, {"tool-text", Case::ToolText}, {"spooled", Case::Spooled}};

// The band budget the interface library gives a new 600-dpi DC: half the
// free memory (as a 32-bit count).
DWORD defaultBandMemory() {
    struct sysinfo si {};
    if (sysinfo(&si) != 0) return 0;
    unsigned long long n = static_cast<unsigned long long>(si.freeram) * si.mem_unit;
    return static_cast<DWORD>(std::min<unsigned long long>(n, 0xFFFFFFFFull) / 2);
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
Sink g_sink;

bool sinkKnows(HANDLE) { return true; }
DWORD sinkGetData(HANDLE, const WCHAR*, DWORD*, BYTE*, DWORD, DWORD*) { return ERROR_FILE_NOT_FOUND; }
BOOL sinkWrite(HANDLE, const void* data, DWORD size, DWORD* written) {
    if (size && !data) return FALSE;
    if (g_sink.file && size && std::fwrite(data, 1, size, g_sink.file) != size) g_sink.failed = true;
    g_sink.bytes += size;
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

struct Run {
    Case what = Case::Page;
    bool qemf = false;
    int pages = 1;
    int copies = 1;  // the spooled case's copies
    DWORD bandMemory = 8000000;
    std::string saveDir;
    const bench::BenchPicture* picture = nullptr;  // photo and text
};

bool printOne(const Run& run, int mode, const Cartridges& c, const std::string& caseName, double& seconds, size_t& bytes,
              std::string& error) {
    const bool qemf = run.qemf;
    const int pages = run.pages;
    const std::string& saveDir = run.saveDir;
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
    dm.dmBandMemory = run.bandMemory;
    dm.dmSpoolType = qemf ? SPOOLTYPE_QEMF : SPOOLTYPE_RAW;
    std::string path;
    if (!saveDir.empty()) {
        path = saveDir + "/" + (run.what == Case::Page ? "" : caseName + "-") + "mode" + std::to_string(mode) + "-" + c.name + ".prn";
        g_sink.file = std::fopen(path.c_str(), "wb");
        if (!g_sink.file) {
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
        if (ok && run.picture) ok = drawPicture(hdc, *run.picture);
        else if (ok) drawPage(hdc);
        ok = ok && EndPage(hdc) > 0;
    }
    ok = ok && EndDoc(hdc) > 0;
    if (!ok) error = "printing failed (error " + std::to_string(GetLastError()) + ")";
    DeleteDC(hdc);
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / pages;
    engine::setPrinterService(nullptr);
    gdi::setSpoolerLink(nullptr);
    bytes = g_sink.bytes;
    if (g_sink.file && (std::fclose(g_sink.file) != 0 || g_sink.failed)) {
        error = "cannot write " + path;
        ok = false;
    }
    g_sink.file = nullptr;
    return ok;
}

double cpuSeconds(const rusage& ru) {
    return static_cast<double>(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) + (ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

void printRow(const std::string& caseName, const std::string& mode, const std::string& cartridges, double seconds,
              double cpu, size_t bytes, double peakMb) {
    std::printf("%-10s %-5s %-12s %10.3f %10.3f %12zu %10.1f\n", caseName.c_str(), mode.c_str(), cartridges.c_str(),
                seconds, cpu, bytes, peakMb);
    std::fflush(stdout);
}

// Runs a program of the build (next to this one) and reports its own
// wall seconds, CPU seconds and peak memory; false when it failed.
bool runProgram(const std::string& program, const std::vector<std::string>& args, double& seconds, double& cpu,
                double& peakMb) {
    std::error_code ec;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    const std::string path = (self.parent_path() / program).string();
    std::vector<char*> argv;
    std::vector<std::string> all{path};
    all.insert(all.end(), args.begin(), args.end());
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::fflush(stdout);
    auto start = std::chrono::steady_clock::now();
    pid_t child = fork();
    if (child == 0) {
        // Its own report line is not part of the table.
        if (std::freopen("/dev/null", "w", stdout) == nullptr) _exit(127);
        execv(path.c_str(), argv.data());
        _exit(127);
    }
    int status = 0;
    rusage ru{};
    if (child < 0 || wait4(child, &status, 0, &ru) != child) return false;
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    cpu = cpuSeconds(ru);
    peakMb = ru.ru_maxrss / 1024.0;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The picture tool from a PPM file to a stream file.
bool runTool(const Run& run, const std::string& caseName, const std::string& ppm, int mode, const Cartridges& c,
             const std::string& scratch) {
    const std::string out = run.saveDir.empty() ? scratch + "/tool.prn"
                                                : run.saveDir + "/" + caseName + "-mode" + std::to_string(mode) + "-" + c.name + ".prn";
    std::vector<std::string> args{ppm, "-o", out, "--mode", std::to_string(mode), "--cartridges", c.name};
    if (run.qemf) args.push_back("--qemf");
    double seconds = 0, cpu = 0, peak = 0;
    if (!runProgram("k3820-print", args, seconds, cpu, peak)) {
        std::printf("%-10s %-5d %-12s failed\n", caseName.c_str(), mode, c.name);
        return false;
    }
    std::error_code ec;
    printRow(caseName, std::to_string(mode), c.name, seconds, cpu, static_cast<size_t>(std::filesystem::file_size(out, ec)), peak);
    return true;
}

// The machine's printer prints its jobs of the given data type: "RAW" for
// the direct road (the application's DC renders, the spooler copies the
// command stream to the port), "QEMF" for the spooled road (the print
// processor plays the recorded pages through the driver). False when the
// printer cannot be changed.
bool setPrinterDatatype(const std::u16string& printer, const char16_t* datatype) {
    HANDLE h = 0;
    PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
    if (!OpenPrinterW(printer.c_str(), &h, &all)) return false;
    std::vector<BYTE> buffer(8192);
    DWORD needed = 0;
    bool ok = GetPrinterW(h, 2, buffer.data(), static_cast<DWORD>(buffer.size()), &needed);
    if (ok) {
        auto* info = reinterpret_cast<PRINTER_INFO_2W*>(buffer.data());
        std::u16string type = datatype;
        info->pDatatype = type.data();
        ok = SetPrinterW(h, 2, buffer.data(), 0);
    }
    ClosePrinter(h);
    return ok;
}

// One document of bench pages through the installed printer of a machine
// of its own (its spooler, print processor and finishing library, to the
// printer's file port), in this process: the road's own CPU seconds and
// peak memory, without the set-up's or a sheet picture's.
// When the port had its first byte, and the most the spool held of the job
// sent to the port (the newest job: on the spooled road the played pages').
struct PortFigures {
    double firstByteSeconds = -1;
    uint64_t spoolPeak = 0;
};

uint64_t newestSpoolFileBytes() {
    std::error_code ec;
    std::filesystem::path newest;
    for (const auto& e : std::filesystem::directory_iterator(machine::rootFolder("spool"), ec))
        if (e.path().extension() == ".SPL" && e.path() > newest) newest = e.path();
    struct stat st{};
    return !newest.empty() && ::stat(newest.c_str(), &st) == 0 ? uint64_t(st.st_blocks) * 512 : 0;
}

bool printThroughSpooler(const Run& run, int pages, int mode, bool spooled, const std::string& scratch, double& seconds,
                         double& cpu, size_t& bytes, PortFigures& figures, std::string& error) {
    const std::string root = scratch + "/machine-" + (spooled ? "spooled-" : "direct-") + std::to_string(pages);
    setenv("K3820_ROOT", root.c_str(), 1);
    install::Options options;
    if (std::string e = install::installK3820(options); !e.empty()) {
        error = "installing the printer: " + e;
        return false;
    }
    if (!setPrinterDatatype(options.printer, spooled ? u"QEMF" : u"RAW")) {
        error = "cannot set the printer's data type (error " + std::to_string(GetLastError()) + ")";
        return false;
    }
    printlink::connectPrinterDcsToSpooler();
    const std::string port = spooler::portFilePath(options.port);
    std::remove(port.c_str());
    std::vector<uint8_t> settings = printlink::printerDevmode(options.printer);
    if (settings.size() != sizeof(DriverDevmode)) {
        error = "the printer gives no settings record (error " + std::to_string(GetLastError()) + ")";
        return false;
    }
    auto* dm = reinterpret_cast<DriverDevmode*>(settings.data());
    dm->dm.dmCopies = static_cast<SHORT>(run.copies);
    dm->dm.dmCollate = 1;
    if (mode) {
        dm->dmPrintMode = static_cast<BYTE>(mode);
        dm->dm.dmPrintQuality = static_cast<SHORT>(mode == 1 ? 300 : 600);
    }
    rusage before{}, after{};
    getrusage(RUSAGE_SELF, &before);
    auto start = std::chrono::steady_clock::now();
    // The port's bytes go to its file as ever, timed and with the spool looked at.
    std::FILE* portFile = std::fopen(port.c_str(), "ab");
    if (!portFile) {
        error = "cannot write " + port;
        return false;
    }
    spooler::setPortWriter(options.port, [&](const std::u16string&, const BYTE* data, DWORD size) -> BOOL {
        if (figures.firstByteSeconds < 0 && size)
            figures.firstByteSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        figures.spoolPeak = std::max(figures.spoolPeak, newestSpoolFileBytes());
        return std::fwrite(data, 1, size, portFile) == size ? TRUE : FALSE;
    });
    HDC hdc = CreateDCW(nullptr, options.printer.c_str(), nullptr, &dm->dm);
    if (!hdc) {
        error = "no printer DC (error " + std::to_string(GetLastError()) + ")";
        return false;
    }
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
    spooler::setPortWriter(options.port, nullptr);
    if (std::fclose(portFile) != 0 && ok) {
        error = "cannot write " + port;
        ok = false;
    }
    printlink::disconnect();
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / pages;
    getrusage(RUSAGE_SELF, &after);
    cpu = (cpuSeconds(after) - cpuSeconds(before)) / pages;
    std::error_code ec;
    bytes = static_cast<size_t>(std::filesystem::file_size(port, ec));
    if (ok && ec) {
        error = "no command stream reached the port";
        ok = false;
    }
    if (ok && !run.saveDir.empty()) {
        const std::string saved =
            run.saveDir + "/" + (spooled ? "spooled-" : "direct-") + std::to_string(pages) + ".prn";
        std::filesystem::copy_file(port, saved, std::filesystem::copy_options::overwrite_existing, ec);
        if (ec) {
            error = "cannot write " + saved;
            ok = false;
        }
    }
    return ok;
}

// The same document on the direct road (a RAW job) and on the spooled road
// (a QEMF job), each in a child process of its own so that the peak
// resident set it reports is that road's alone.
bool runSpooled(const Run& run, int pages, int mode, const std::string& scratch) {
    int failures = 0;
    for (bool spooled : {false, true}) {
        const char* road = spooled ? "spooled" : "direct";
        std::fflush(stdout);
        pid_t child = fork();
        if (child == 0) {
            double seconds = 0, cpu = 0;
            size_t bytes = 0;
            std::string error;
            PortFigures figures;
            const bool ok = printThroughSpooler(run, pages, mode, spooled, scratch, seconds, cpu, bytes, figures, error);
            rusage self{};
            getrusage(RUSAGE_SELF, &self);
            if (ok) {
                printRow(road, mode ? std::to_string(mode) : "-", std::to_string(pages) + " pages", seconds, cpu, bytes,
                         self.ru_maxrss / 1024.0);
                std::printf("%-10s %d x %d: first byte at the port after %.2f s of %.2f s, spool peak %.1f MB\n", road,
                            pages, spooled ? run.copies : 1, figures.firstByteSeconds, seconds * pages,
                            figures.spoolPeak / 1e6);
            }
            else std::printf("%-10s %-5s %-12s failed at %d pages: %s\n", road, "-", "default", pages, error.c_str());
            std::fflush(stdout);
            _exit(ok ? 0 : 1);
        }
        int status = 0;
        if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) ++failures;
    }
    return failures == 0;
}

}  // namespace

int main(int argc, char** argv) {
    // The driver cases load the build's driver, found beside this program as
    // the print tool finds it.
    if (!std::getenv("K3820_MODULE_PATH")) setenv("K3820_MODULE_PATH", install::builtModuleFolder().c_str(), 1);
    Run run;
    int onlyMode = 0;
    bool pagesGiven = false;
    std::string onlyCartridges, caseName = "page";
    auto usage = [] {
        std::fprintf(stderr,
                     "usage: k3820-print-bench [--case page|photo|text|tool-photo|tool-text|spooled] [--pages N] [--copies C] [--qemf]\n"
                     "                         [--mode 1..5] [--cartridges %s|%s|%s|%s] [--band-memory default|BYTES] [--save DIR]\n",
                     kCartridges[0].name, kCartridges[1].name, kCartridges[2].name, kCartridges[3].name);
        return 2;
    };
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--pages") && i + 1 < argc) {
            run.pages = std::max(1, std::atoi(argv[++i]));
            pagesGiven = true;
        } else if (!std::strcmp(argv[i], "--copies") && i + 1 < argc) {
            run.copies = std::clamp(std::atoi(argv[++i]), 1, 999);
        } else if (!std::strcmp(argv[i], "--qemf")) run.qemf = true;
        else if (!std::strcmp(argv[i], "--mode") && i + 1 < argc) onlyMode = std::atoi(argv[++i]);
        else if (!std::strcmp(argv[i], "--cartridges") && i + 1 < argc) onlyCartridges = argv[++i];
        else if (!std::strcmp(argv[i], "--save") && i + 1 < argc) run.saveDir = argv[++i];
        else if (!std::strcmp(argv[i], "--case") && i + 1 < argc) caseName = argv[++i];
        else if (!std::strcmp(argv[i], "--band-memory") && i + 1 < argc) {
            std::string v = argv[++i];
            run.bandMemory = v == "default" ? defaultBandMemory() : static_cast<DWORD>(std::strtoul(v.c_str(), nullptr, 10));
        } else return usage();
    }
    bool known = false;
    for (const CaseName& k : kCases)
        if (caseName == k.name) {
            run.what = k.c;
            known = true;
        }
    if (!known) return usage();

    std::error_code ec;
    const std::string scratch = (std::filesystem::temp_directory_path() / ("k3820-print-bench-" + std::to_string(getpid()))).string();
    std::filesystem::create_directories(scratch, ec);
    struct Cleanup {
        std::string dir;
        ~Cleanup() {
            std::error_code e;
            std::filesystem::remove_all(dir, e);
        }
    } cleanup{scratch};
    // A machine of the bench's own: a machine root left in the current
    // folder by an earlier run keeps its installed driver files, which the
    // graphics system would load instead of this build's.
    setenv("K3820_ROOT", (scratch + "/machine").c_str(), 1);

    const bool tool = run.what == Case::ToolPhoto || run.what == Case::ToolText;
    std::printf("Letter page at 600 dpi (mode 1: 300 dpi), %s, %s road, band budget %u bytes\n", caseName.c_str(),
                run.what == Case::Spooled ? "spooled" : run.qemf ? "recording (QEMF)" : "direct", run.bandMemory);
    std::printf("%-10s %-5s %-12s %10s %10s %12s %10s\n", "case", "mode", "cartridges", "s/page", "cpu s/page", "bytes", "peak MB");
    std::fflush(stdout);
    int failures = 0;
    if (run.what == Case::Spooled) {
        std::vector<int> counts = pagesGiven ? std::vector<int>{run.pages} : std::vector<int>{1, 10, 50};
        for (int n : counts) failures += runSpooled(run, n, onlyMode, scratch) ? 0 : 1;
        return failures ? 1 : 0;
    }
    std::string ppm;
    if (tool) {
        ppm = scratch + "/picture.ppm";
        bench::BenchPicture picture = run.what == Case::ToolPhoto ? bench::photoPicture() : bench::textPicture();
        if (!bench::writePpm(picture, ppm)) {
            std::fprintf(stderr, "k3820-print-bench: cannot write %s\n", ppm.c_str());
            return 1;
        }
    }
    for (int mode = 1; mode <= 5; ++mode)
        for (const Cartridges& c : kCartridges) {
            if (onlyMode && mode != onlyMode) continue;
            if (!onlyCartridges.empty() && onlyCartridges != c.name) continue;
            if (tool) {
                failures += runTool(run, caseName, ppm, mode, c, scratch) ? 0 : 1;
                continue;
            }
            // Each configuration runs in a child process of its own, so the
            // peak resident set it reports is that configuration's alone.
            pid_t child = fork();
            if (child == 0) {
                bench::BenchPicture picture;
                Run own = run;
                if (run.what == Case::Photo) picture = bench::photoPicture();
                if (run.what == Case::Text) picture = bench::textPicture();
                if (run.what == Case::Photo || run.what == Case::Text) own.picture = &picture;
                double seconds = 0;
                size_t bytes = 0;
                std::string error;
                // The CPU seconds of printing alone, not of making the picture.
                rusage before{}, ru{};
                getrusage(RUSAGE_SELF, &before);
                bool ok = printOne(own, mode, c, caseName, seconds, bytes, error);
                getrusage(RUSAGE_SELF, &ru);
                const double cpu = (cpuSeconds(ru) - cpuSeconds(before)) / run.pages;
                if (ok) printRow(caseName, std::to_string(mode), c.name, seconds, cpu, bytes, ru.ru_maxrss / 1024.0);
                else std::printf("%-10s %-5d %-12s %s\n", caseName.c_str(), mode, c.name, error.c_str());
                std::fflush(stdout);
                _exit(ok ? 0 : 1);
            }
            int status = 0;
            if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
                if (child < 0 || !WIFEXITED(status)) std::printf("%-10s %-5d %-12s did not finish\n", caseName.c_str(), mode, c.name);
                ++failures;
            }
        }
    return failures ? 1 : 0;
}
