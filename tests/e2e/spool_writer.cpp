// A printing program of the whole machine's tests, each run its own process:
//   spool_writer raw NAME BYTES [hold AT]
//       writes a printer command stream of about BYTES (sheets of long raw
//       swaths, its bytes numbered by NAME) as a RAW job to "Torvane K3820",
//       32 KiB a write, and keeps a copy in C:\NAME.sent;
//   spool_writer document NAME PAGES [hold PAGE]
//       prints PAGES pages, each a sheet of colour, through the printer's
//       driver (the spooled road: the print processor plays them to the port).
// With hold, the program stops after AT bytes are written (or once page
// PAGE has been played to the printer), makes C:\NAME.held and waits for
// C:\NAME.go; that file's text "full" makes the disk full from then on.
// Exit 0 when the job printed; 3 to 6 when a step failed (a failed write
// aborts the document).
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "formats/devmode.h"
#include "outside/k3print/k3print.h"
#include "platform/base/clock.h"
#include "platform/base/faults.h"
#include "platform/base/machine.h"
#include "platform/base/module.h"
#include "platform/base/wstr.h"
#include "platform/gdi/gdi.h"
#include "platform/spooler/spooler.h"
#include "tools/printlink/printlink.h"

namespace {

constexpr const char16_t* kPrinter = u"Torvane K3820";

std::filesystem::path file(const std::string& name, const char* extension) {
    return *machine::hostPath("C:\\" + name + extension);
}

// Says it holds, then waits for the test's word.
void hold(const std::string& name) {
    std::ofstream(file(name, ".held")) << "held";
    while (!std::filesystem::exists(file(name, ".go"))) Sleep(10);
    std::ifstream in(file(name, ".go"));
    std::string word;
    in >> word;
    if (word == "full") faults::failAt(1, faults::Write, true);
}

void put16(std::vector<uint8_t>& s, unsigned v) {
    s.push_back(uint8_t(v >> 8));
    s.push_back(uint8_t(v));
}
void put16le(std::vector<uint8_t>& s, unsigned v) {
    s.push_back(uint8_t(v));
    s.push_back(uint8_t(v >> 8));
}

// A command stream: the job control string, then sheets of raw swaths of
// 4,800 columns, the whole about `bytes` long, each swath's columns filled
// with bytes that tell the writer and the place.
std::vector<uint8_t> commandStream(const std::string& name, size_t bytes) {
    constexpr unsigned kColumns = 4800, kPerColumn = 24, kSwathsPerSheet = 8;
    unsigned seed = 0;
    for (char c : name) seed = seed * 31 + uint8_t(c);
    std::vector<uint8_t> s = {0x1B, 0x2A, 0x81, 0x00, 28, 'Q', 'J', 0};
    for (unsigned v : {1u, 600u, 0u, 4800u, 6600u, 1u, 24u, 0u, 8u, 8u}) put16le(s, v);
    for (unsigned sheet = 0; s.size() < bytes; ++sheet) {
        s.insert(s.end(), {0x1B, 0x2A, 0x07, 0x73, 0x30});
        s.insert(s.end(), {0x1B, 0x2A, 0x6D, 0x00, 0x14, 0x01, 0xF4, 0x02, 0x00, 0x01, 0xF0, 0x1B, 0x2A, 0x07, 0x63});
        for (unsigned k = 0; k < kSwathsPerSheet && s.size() < bytes; ++k) {
            s.insert(s.end(), {0x1B, 0x2A, 0x03, 0x00, 0x40});
            const uint32_t length = 34 + kColumns * kPerColumn;
            s.insert(s.end(), {0x1B, 0x2A, 0x24, uint8_t(length >> 24), uint8_t(length >> 16), uint8_t(length >> 8),
                               uint8_t(length), 5, 1, 0, kPerColumn, 10, 0});
            put16(s, kColumns);
            put16(s, 200);
            put16(s, 200 + 2 * kColumns);
            put16(s, 128);
            for (int i = 0; i < 3; ++i) put16(s, 100);
            s.insert(s.end(), {5, 1, 0});
            put16(s, 200);
            put16(s, 200 + 2 * kColumns);
            for (uint32_t i = 0; i < kColumns * kPerColumn; ++i) s.push_back(uint8_t(seed + sheet * 13 + k * 7 + i));
        }
        s.insert(s.end(), {0x1B, 0x2A, 0x07, 0x65});
    }
    s.insert(s.end(), {0x1B, 0x2A, 0x82, 0x00, 0x00, 0x00, 0x00, 0xAC});
    return s;
}

int writeRaw(const std::string& name, size_t bytes, size_t holdAt) {
    const std::vector<uint8_t> stream = commandStream(name, bytes);
    std::ofstream(file(name, ".sent"), std::ios::binary)
        .write(reinterpret_cast<const char*>(stream.data()), std::streamsize(stream.size()));
    HANDLE h = 0;
    if (!OpenPrinterW(kPrinter, &h, nullptr)) return 3;
    std::u16string doc = toWide(name), type = u"RAW";
    DOC_INFO_1W info{doc.data(), nullptr, type.data()};
    if (!StartDocPrinterW(h, 1, reinterpret_cast<BYTE*>(&info))) return 4;
    constexpr size_t kWrite = 32 << 10;
    bool held = false;
    for (size_t at = 0; at < stream.size();) {
        if (holdAt && !held && at >= holdAt) {
            held = true;
            hold(name);
        }
        const DWORD n = DWORD(std::min(kWrite, stream.size() - at));
        DWORD written = 0;
        if (!WritePrinter(h, const_cast<uint8_t*>(stream.data() + at), n, &written) || written != n) {
            AbortPrinter(h);
            ClosePrinter(h);
            return 5;
        }
        at += n;
    }
    if (!EndDocPrinter(h)) return 6;
    ClosePrinter(h);
    return 0;
}

int printDocument(HMODULE processor, const std::string& name, int pages, uint32_t holdPage) {
    printlink::connectPrinterDcsToSpooler();
    // The spooler's own copy of the print processor tells the pages played.
    k3print::Hooks hooks;
    hooks.pagePrinted = [&](const k3print::PagePrint& p) {
        if (holdPage && p.page == holdPage) hold(name);
        return DWORD(0);
    };
    procAs<void (*)(const k3print::Hooks*)>(processor, "k3printSetHooks")(&hooks);
    std::vector<uint8_t> dm = printlink::printerDevmode(kPrinter);
    if (dm.size() < sizeof(DriverDevmode)) return 3;
    dm.resize(sizeof(DriverDevmode));
    auto* d = reinterpret_cast<DriverDevmode*>(dm.data());
    d->dm.dmCopies = 1;
    d->dm.dmCollate = 1;
    d->dm.dmPrintQuality = 300;
    d->dmReverseOrder = 0;
    d->dmDuplexSheet = 0;
    HDC dc = CreateDCW(nullptr, kPrinter, nullptr, reinterpret_cast<const DEVMODEW*>(dm.data()));
    if (!dc) return 3;
    std::u16string doc = toWide(name);
    DOCINFOW di{sizeof di, doc.c_str(), nullptr, nullptr, 0};
    int result = StartDocW(dc, &di) > 0 ? 0 : 4;
    unsigned seed = 0;
    for (char c : name) seed = seed * 31 + uint8_t(c);
    for (int k = 1; k <= pages && result == 0; ++k) {
        if (StartPage(dc) <= 0) result = 5;
        HBRUSH colour = CreateSolidBrush(RGB((seed + 60 * k) % 200, (seed * 7 + 90 * k) % 220, 180));
        RECT page{0, 0, GetDeviceCaps(dc, HORZRES), GetDeviceCaps(dc, VERTRES)};
        FillRect(dc, &page, colour);
        DeleteObject(colour);
        if (result == 0 && EndPage(dc) <= 0) result = 5;
    }
    if (result == 0 && EndDoc(dc) <= 0) result = 6;
    if (result != 0 && result != 4) AbortDoc(dc);
    DeleteDC(dc);
    procAs<void (*)(const k3print::Hooks*)>(processor, "k3printSetHooks")(nullptr);
    printlink::disconnect();
    return result;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) return 2;
    const std::string mode = argv[1], name = argv[2];
    const size_t count = std::strtoull(argv[3], nullptr, 10);
    const size_t holdAt = argc > 5 && std::string(argv[4]) == "hold" ? std::strtoull(argv[5], nullptr, 10) : 0;
    // The spooler's print processor stays loaded for the program's life, as
    // the platform's spooler keeps it: what it holds is not taken for lost
    // when the spooler lets it go after a job.
    HMODULE processor = LoadLibraryA("C:\\WINNT\\system32\\spool\\prtprocs\\w32x86\\k3print.dll");
    if (!processor) return 3;
    if (mode == "raw") return writeRaw(name, count, holdAt);
    if (mode == "document") return printDocument(processor, name, int(count), uint32_t(holdAt));
    return 2;
}
