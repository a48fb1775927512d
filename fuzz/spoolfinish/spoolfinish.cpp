// A QEMF spool stream as the finishing library meets it: spooled as a job
// of the installed printer, its job information read through the job
// handle (EDFSetSpoolFile), the rest cloned into the temporary copy
// (EDFCloneSpoolFile), and the page plan played (EDFStartPrinting) through
// callbacks that read each page print's bytes from the copy, as the print
// processor does. Every page print must lie inside the copy; when a run
// ends, at most the failed run's copy is left (a later run of the job id
// removes it) and no handle stays open.
#include <filesystem>
#include <string>

#include "finishing/edf.h"
#include "fuzz/printer.h"
#include "fuzz/require.h"
#include "platform/base/handles.h"
#include "platform/base/machine.h"
#include "platform/base/wstr.h"
#include "platform/files/fileapi.h"
#include "platform/spooler/spooler.h"

namespace {

// Every run uses one job id for the library, so a run starts by forgetting
// what the one before it left.
constexpr DWORD kJobId = 1;
constexpr DWORD kMostPagePrints = 4096;

HANDLE g_printer = 0;
DWORD g_pagePrints = 0;

DWORD onBegin(HANDLE, LONG, DWORD) { return 0; }

DWORD onPage(HANDLE copy, DWORD offset, DWORD size, const void*, DWORD) {
    const DWORD copySize = GetFileSize(copy, nullptr);
    fuzz::require(uint64_t(offset) + size <= copySize, "a page print lies inside the copy");
    if (++g_pagePrints > kMostPagePrints) return ERROR_CANCELLED;
    return 0;
}

DWORD onPause(HANDLE, DWORD) { return 0; }

const EDFFunctionEntry kTable[] = {{EDF_BEGIN, reinterpret_cast<EDFCallback>(onBegin)},
                                   {EDF_PRINT_PAGE, reinterpret_cast<EDFCallback>(onPage)},
                                   {EDF_PAUSE, reinterpret_cast<EDFCallback>(onPause)}};

size_t temporaryCopies() {
    size_t n = 0;
    auto folder = machine::hostPath(machine::tempDirectory());
    std::error_code ec;
    if (!folder || !std::filesystem::is_directory(*folder, ec)) return 0;
    for (const auto& e : std::filesystem::directory_iterator(*folder, ec))
        if (e.path().filename().string().rfind("ZQP", 0) == 0) ++n;
    return n;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    g_printer = fuzz::installedPrinter();
    // Jobs stay in the queue for the finishing library to read.
    fuzz::require(SetPrinterW(g_printer, 0, nullptr, PRINTER_CONTROL_PAUSE), "the printer pauses");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::u16string doc = u"fuzz", type = u"QEMF";
    DOC_INFO_1W di{doc.data(), nullptr, type.data()};
    const DWORD spooled = StartDocPrinterW(g_printer, 1, reinterpret_cast<BYTE*>(&di));
    fuzz::require(spooled != 0, "the job spools");
    DWORD written = 0;
    if (size) WritePrinter(g_printer, const_cast<uint8_t*>(data), DWORD(size), &written);
    EndDocPrinter(g_printer);

    const size_t handles = openHandleCount();
    HANDLE job = 0;
    std::u16string name = std::u16string(fuzz::kPrinterName) + u",Job " + toWide(std::to_string(spooled));
    fuzz::require(OpenPrinterW(name.c_str(), &job, nullptr), "the job opens");
    char magic[4];
    DWORD got = 0;
    ReadPrinter(job, magic, 4, &got);
    g_pagePrints = 0;
    if (EDFSetSpoolFile(job, kJobId) == EDF_FINISHING_NEEDED && EDFCloneSpoolFile(job, kJobId) == 0) {
        DWORD status = 0;
        EDFStartPrinting(u"C:\\unused.spl", &status, 0, kTable, 3, kJobId);
    }
    ClosePrinter(job);
    fuzz::require(temporaryCopies() <= 1, "no more than the last run's copy is left");
    fuzz::require(openHandleCount() == handles, "no handle stays open");
    SetJobW(g_printer, spooled, 0, nullptr, JOB_CONTROL_DELETE);
    return 0;
}
