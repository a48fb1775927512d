// A print processor for the spooler tests: advertises "RAW" and "QEMF",
// reads the job back through ReadPrinter and sends "PP[" + data + "]" to
// the printer's port.
#include <cstring>
#include <string>
#include <vector>

#include "platform/spooler/spooler.h"

namespace {
// Printer name from the last OpenPrintProcessor call; PrintDocumentOnPrintProcessor reopens it to
// find the port.
std::u16string g_printer;
// Output file from the open data, or empty when none was given; handed to writeToPort.
std::u16string g_output;
}

extern "C" {

BOOL EnumPrintProcessorDatatypesW(WCHAR*, WCHAR*, DWORD level, BYTE* buf, DWORD cb, DWORD* needed, DWORD* returned) {
    static const char16_t* names[] = {u"RAW", u"QEMF"};
    // Two fixed records, then two name slots of 5 WCHARs each, enough for "QEMF" and its
    // terminator; needed is set before any check, so a too-small call still reports the size.
    DWORD need = 2 * sizeof(DATATYPES_INFO_1W) + 2 * 5 * sizeof(WCHAR);
    *needed = need;
    *returned = 0;
    if (level != 1 || !buf || cb < need) return FALSE;
    auto* info = reinterpret_cast<DATATYPES_INFO_1W*>(buf);
    WCHAR* text = reinterpret_cast<WCHAR*>(buf + 2 * sizeof(DATATYPES_INFO_1W));
    for (int i = 0; i < 2; ++i) {
        std::u16string n(names[i]);
        std::memcpy(text, n.c_str(), (n.size() + 1) * 2);
        info[i].pName = text;
        // Each name gets its own 5-character slot, so "RAW" leaves one character unused.
        text += 5;
    }
    *returned = 2;
    return TRUE;
}

HANDLE OpenPrintProcessor(WCHAR* printer, PRINTPROCESSOROPENDATA* data) {
    g_printer = printer;
    g_output = data && data->pOutputFile ? data->pOutputFile : u"";
    // The handle is a fixed value that the other calls ignore; the state lives in the two globals.
    return 0x1234;
}

BOOL PrintDocumentOnPrintProcessor(HANDLE, WCHAR* document) {
    HANDLE job = 0;
    if (!OpenPrinterW(document, &job, nullptr)) return FALSE;
    std::vector<BYTE> out = {'P', 'P', '['};
    BYTE chunk[3];
    // The job is read in 3-byte chunks until ReadPrinter fails or yields zero bytes; for "hello"
    // that is "hel", "lo", then 0, so out becomes "PP[hello".
    DWORD got = 0;
    while (ReadPrinter(job, chunk, sizeof chunk, &got) && got) out.insert(out.end(), chunk, chunk + got);
    ClosePrinter(job);
    out.push_back(']');
    HANDLE printer = 0;
    OpenPrinterW(g_printer.c_str(), &printer, nullptr);
    std::vector<BYTE> info(4096);
    DWORD need = 0;
    // If GetPrinterW fails, for example on a 4096-byte buffer too small for the record, nothing is
    // written and FALSE returns.
    BOOL ok = GetPrinterW(printer, 2, info.data(), 4096, &need);
    ClosePrinter(printer);
    if (!ok) return FALSE;
    auto* p2 = reinterpret_cast<PRINTER_INFO_2W*>(info.data());
    return spooler::writeToPort(p2->pPortName, g_output, out.data(), static_cast<DWORD>(out.size()));
}

BOOL ClosePrintProcessor(HANDLE) { return TRUE; }
}
