// The package's print processor, "Torvane K3820 Print Processor"
// (k3print.dll): plays a spooled job to the printer. A "QEMF" job goes
// through the finishing library named by the printer data "EDF PATH",
// which plans the page order and calls back once per page print; each page
// is played on a DC of the printer set to the page's settings record, so
// the rendering driver renders it on its direct road to the printer's port.
// A job that needs no finishing is played page by page in stream order.
#pragma once

#include <functional>
#include <string>

#include "platform/base/wintypes.h"

namespace k3print {

// What a page print saw: the planned page (from its page-info record), and
// whether it came with a settings record.
struct PagePrint {
    uint32_t page;
    bool newSettings;
};

// Hooks for the program that drives the processor (a user prompt in the
// original; a script in tests).
struct Hooks {
    // Called after each page print; answering ERROR_RETRY asks for it again.
    std::function<DWORD(const PagePrint&)> pagePrinted;
    // Called between the sides of a manual duplex job (the user turns the paper).
    std::function<void()> pause;
    // Clone the job's data through the job handle (else the spool file is copied).
    bool cloneThroughJobHandle = true;
};

// Prints job `jobId` of `printer` whose data is in `spoolFile` (a Windows
// path). Answers 0 or a platform error code.
DWORD printQemfJob(const std::u16string& printer, DWORD jobId, const std::u16string& spoolFile, const Hooks& hooks);

// Sends a RAW or TEXT job's bytes to the printer's port unchanged.
DWORD printRawJob(const std::u16string& printer, DWORD jobId);

}  // namespace k3print
