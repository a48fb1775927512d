// Spools n one-page jobs to a printer of the machine, each holding the
// text "<tag>:<i>". Exit 0 when every job was spooled. With a fourth
// argument the last job never ends, so a test can kill the process inside
// it: "spooling" stops after its page is written, "printing" stops inside
// the port's write while the spooler prints it.
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/base/wstr.h"
#include "platform/spooler/spooler.h"

int main(int argc, char** argv) {
    if (argc < 4) return 2;
    std::u16string printer = toWide(argv[1]);
    std::string tag = argv[2];
    int n = std::atoi(argv[3]);
    std::string hold = argc > 4 ? argv[4] : "";
    HANDLE h = 0;
    if (!OpenPrinterW(printer.c_str(), &h, nullptr)) return 3;
    if (hold == "printing")
        spooler::setPortWriter(u"HOLD:", [](const std::u16string&, const BYTE*, DWORD) -> BOOL {
            for (;;) pause();
        });
    for (int i = 0; i < n; ++i) {
        std::u16string doc = toWide(tag + " " + std::to_string(i));
        DOC_INFO_1W info{doc.data(), nullptr, nullptr};
        if (!StartDocPrinterW(h, 1, reinterpret_cast<BYTE*>(&info))) return 4;
        std::string text = tag + ":" + std::to_string(i);
        DWORD written = 0;
        StartPagePrinter(h);
        if (!WritePrinter(h, text.data(), static_cast<DWORD>(text.size()), &written)) return 5;
        EndPagePrinter(h);
        if (hold == "spooling" && i == n - 1)
            for (;;) pause();
        if (!EndDocPrinter(h)) return 6;
    }
    ClosePrinter(h);
    return 0;
}
