// The finishing library's interface to the print processor: the three
// exports, the callback table the print processor hands over, and the
// result codes.
#pragma once

#include "finishing/zarn.h"
#include "platform/base/wintypes.h"

using EDFCallback = void (*)();

// One entry of the print processor's callback table; the first entry with
// a wanted id is the one called.
struct EDFFunctionEntry {
    DWORD id;
    EDFCallback callback;
};

constexpr DWORD EDF_BEGIN = 0;
constexpr DWORD EDF_PRINT_PAGE = 1;
constexpr DWORD EDF_PAUSE = 2;

// EDFBegin: the copy's handle, the number of page prints (16-bit,
// sign-extended) and the job id; 0 lets the printing go on.
using EDFBeginProc = DWORD (*)(HANDLE copy, LONG printCount, DWORD jobId);
// EDFPrintPage: the page's place in the copy and its DriverDevmode, or
// NULL when it equals the one passed last; 0 done, ERROR_RETRY again.
using EDFPrintPageProc = DWORD (*)(HANDLE copy, DWORD offset, DWORD size, const void* devmode, DWORD jobId);
// EDFPause: between the two sides of a manual duplex job.
using EDFPauseProc = DWORD (*)(HANDLE copy, DWORD jobId);

// Status word bits of EDFStartPrinting's job status.
constexpr DWORD EDF_STATUS_CANCELLED = 0x1;
constexpr DWORD EDF_STATUS_PAUSED = 0x8;

extern "C" {
DWORD EDFSetSpoolFile(HANDLE job, DWORD jobId);
DWORD EDFCloneSpoolFile(HANDLE job, DWORD jobId);
DWORD EDFStartPrinting(const WCHAR* spoolFileName, DWORD* status, HANDLE pauseEvent,
                       const EDFFunctionEntry* table, DWORD count, DWORD jobId);
}
