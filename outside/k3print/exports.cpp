// The print processor's exports, as the spooler calls them for each job.

#include <memory>
#include <string>

#include "outside/k3print/k3print.h"
#include "platform/base/lasterror.h"
#include "platform/base/handles.h"
#include "platform/base/wstr.h"
#include "platform/spooler/spooler.h"

namespace {

// What OpenPrintProcessor was told about the job.
struct Processor : KernelObject {
    std::u16string printer;
    std::u16string datatype;
    DWORD jobId = 0;
};

// Null until k3printSetHooks is called; PrintDocumentOnPrintProcessor then falls back to a
// default-built Hooks.
const k3print::Hooks* g_hooks = nullptr;

}  // namespace

extern "C" {

// Lets a test or a front program answer the processor's prompts.
void k3printSetHooks(const k3print::Hooks* hooks) { g_hooks = hooks; }

HANDLE OpenPrintProcessor(WCHAR* printerName, PRINTPROCESSOROPENDATA* data) {
    if (!printerName || !data) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // The returned handle stands for this object; ClosePrintProcessor passes it to CloseHandle.
    auto p = std::make_shared<Processor>();
    p->printer = printerName;
    // A null datatype is stored as empty, which later takes the raw path.
    p->datatype = data->pDatatype ? data->pDatatype : u"";
    p->jobId = data->JobId;
    return handleInsert(p);
}

BOOL PrintDocumentOnPrintProcessor(HANDLE processor, WCHAR*) {
    auto p = handleAs<Processor>(processor);
    if (!p) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    static const k3print::Hooks none;
    DWORD r;
    // Only an exact "QEMF" datatype is played from the job's spool file; every other datatype, the
    // empty one included, is printed raw.
    if (p->datatype == u"QEMF") {
        r = k3print::printQemfJob(p->printer, p->jobId, toWide(spooler::spoolFilePath(p->jobId)), g_hooks ? *g_hooks : none);
    } else {
        r = k3print::printRawJob(p->printer, p->jobId);
    }
    // A nonzero result from either path becomes the thread's last error.
    if (r != 0) {
        SetLastError(r);
        return FALSE;
    }
    return TRUE;
}

BOOL ClosePrintProcessor(HANDLE processor) { return CloseHandle(processor); }

}  // extern "C"

extern "C" BOOL EnumPrintProcessorDatatypesW(WCHAR*, WCHAR*, DWORD level, BYTE* buffer, DWORD size, DWORD* needed,
                                             DWORD* returned) {
    static const std::u16string kTypes[] = {u"QEMF", u"RAW"};
    if (level != 1) {
        SetLastError(ERROR_INVALID_LEVEL);
        return FALSE;
    }
    // Worked size: two DATATYPES_INFO_1W records, then "QEMF" and "RAW" with their terminators, 5
    // and 4 WCHARs, so the records plus 18 bytes.
    DWORD total = DWORD(sizeof(DATATYPES_INFO_1W) * 2);
    for (const auto& t : kTypes) total += DWORD((t.size() + 1) * sizeof(WCHAR));
    if (needed) *needed = total;
    // needed is set even when the buffer is too small, so a caller can size a second call;
    // returned stays 0 on every failure.
    if (returned) *returned = 0;
    if (!buffer || size < total) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    auto* infos = reinterpret_cast<DATATYPES_INFO_1W*>(buffer);
    // The names are packed right after the two records in the same buffer, and each pName points
    // into that text.
    auto* text = reinterpret_cast<WCHAR*>(buffer + sizeof(DATATYPES_INFO_1W) * 2);
    for (int i = 0; i < 2; ++i) {
        infos[i].pName = text;
        for (char16_t c : kTypes[i]) *text++ = c;
        *text++ = 0;
    }
    if (returned) *returned = 2;
    return TRUE;
}
