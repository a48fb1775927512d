/*
 * Routes the graphics system's printer DCs through the spooler: a table of printer calls built on
 * the spooler API goes to the graphics system, and a table of spooler services goes to the engine
 * for the rendering driver. openPrinter also fills in the port and the rendering and interface
 * driver file names, and printerDevmode asks DocumentProperties first for the record's size and
 * then for the record itself.
 */
#include "tools/printlink/printlink.h"

#include <vector>

#include "platform/base/wstr.h"
#include "platform/engine/printer.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/spoolerlink.h"
#include "platform/spooler/spooler.h"

namespace printlink {
namespace {

// The printer's drivers and port, from its level-2 record and its driver's.
HANDLE openPrinter(const std::u16string& printer, gdi::PrinterDrivers& drivers) {
    HANDLE h = 0;
    PRINTER_DEFAULTSW use{nullptr, nullptr, PRINTER_ACCESS_USE};
    if (!OpenPrinterW(printer.c_str(), &h, &use)) return 0;
    std::vector<BYTE> buffer(8192);
    DWORD needed = 0;
    // The port name is copied out of the buffer before the driver query below reuses the same
    // buffer.
    if (GetPrinterW(h, 2, buffer.data(), DWORD(buffer.size()), &needed)) {
        const auto* info = reinterpret_cast<const PRINTER_INFO_2W*>(buffer.data());
        if (info->pPortName) drivers.port = info->pPortName;
    }
    if (GetPrinterDriverW(h, nullptr, 3, buffer.data(), DWORD(buffer.size()), &needed)) {
        const auto* info = reinterpret_cast<const DRIVER_INFO_3W*>(buffer.data());
        if (info->pDriverPath) drivers.render = info->pDriverPath;
        if (info->pConfigFile) drivers.ui = info->pConfigFile;
    }
    // Driver files are named as installed in the driver directory.
    auto baseName = [](std::u16string& path) {
        auto slash = path.find_last_of(u"\\/");
        if (slash != std::u16string::npos) path = path.substr(slash + 1);
    };
    baseName(drivers.render);
    baseName(drivers.ui);
    return h;
}
void closePrinter(HANDLE h) { ClosePrinter(h); }
DWORD startDoc(HANDLE h, const std::u16string& doc, const std::u16string& output, const std::u16string& type) {
    // Copies are made because DOC_INFO_1W holds non-const pointers.
    std::u16string d = doc, o = output, t = type;
    // An empty output gives a null file name, so the job goes to the printer's port.
    DOC_INFO_1W info{d.data(), o.empty() ? nullptr : o.data(), t.data()};
    return StartDocPrinterW(h, 1, reinterpret_cast<BYTE*>(&info));
}
BOOL startPage(HANDLE h) { return StartPagePrinter(h); }
BOOL endPage(HANDLE h) { return EndPagePrinter(h); }
BOOL endDoc(HANDLE h) { return EndDocPrinter(h); }
BOOL abortDoc(HANDLE h) { return AbortPrinter(h); }

// Aggregate initialisation, so the functions must follow the order of SpoolerLink's fields.
const gdi::SpoolerLink kLink{openPrinter, closePrinter, startDoc, startPage, endPage, endDoc, abortDoc};

// The engine serves the driver's printer calls from the spooler: printer
// data, writes into the current job, and its cancellation.
const engine::PrinterService kService{spooler::isPrinterHandle, spooler::getPrinterData, spooler::writeToJob,
                                      spooler::jobAborted};

}  // namespace

std::vector<uint8_t> printerDevmode(const std::u16string& printer) {
    constexpr DWORD kDmCopy = 2;  // DM_COPY: fill the output record
    constexpr LONG kIdOk = 1;
    HANDLE h = 0;
    if (!OpenPrinterW(printer.c_str(), &h, nullptr)) return {};
    std::vector<uint8_t> dm;
    // With no output record and mode 0, the answer is the record's size in bytes; zero or less
    // leaves dm empty.
    LONG size = DocumentPropertiesW(0, h, printer.c_str(), nullptr, nullptr, 0);
    if (size > 0) {
        dm.resize(size_t(size));
        if (DocumentPropertiesW(0, h, printer.c_str(), reinterpret_cast<DEVMODEW*>(dm.data()), nullptr, kDmCopy) !=
            kIdOk)
            dm.clear();
    }
    // Reached on every path after a successful open, so the handle is always closed.
    ClosePrinter(h);
    return dm;
}

// disconnect clears the same two settings in the reverse order.
void connectPrinterDcsToSpooler() {
    engine::setPrinterService(&kService);
    gdi::setSpoolerLink(&kLink);
}
void disconnect() {
    gdi::setSpoolerLink(nullptr);
    engine::setPrinterService(nullptr);
}

}  // namespace printlink
