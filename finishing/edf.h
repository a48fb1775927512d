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

// The print processor calls the exports for one job in this order, from
// the spooler's thread that prints the job; jobs are kept apart by their
// spooler job id, so several jobs may be under way at once. Every failure
// answers a platform error code or one of the library's results (zarn.h);
// nothing is thrown to the caller.
extern "C" {
// First, after the print processor has read the stream's 4-byte magic
// through the job handle: reads the job information from it and answers
// EDF_FINISHING_NEEDED (copies, collation, reverse order, manual duplex or
// per-page values) or EDF_FINISHING_NOT_NEEDED (the print processor plays
// the job itself); ERROR_INVALID_HANDLE for INVALID_HANDLE_VALUE.
DWORD EDFSetSpoolFile(HANDLE job, DWORD jobId);
// Optional, between the other two: copies the rest of the stream through
// the job handle to the job's temporary file (once). Answers 0 or the
// failure's code (EDF_COPY_FAILED, a file error, ERROR_INVALID_HANDLE).
DWORD EDFCloneSpoolFile(HANDLE job, DWORD jobId);
// Last: copies the named spool file when no copy exists, waits on the
// pause event while the status word has EDF_STATUS_PAUSED, plans the page
// prints and calls the table's EDF_BEGIN and then EDF_PRINT_PAGE for each
// print (EDF_PAUSE between the sides of a manual duplex job). Answers 0 once
// the job is played (a failure during the play only ends it) and its entry
// and copy are gone; EDF_FINISHING_NOT_NEEDED; ERROR_PRINT_CANCELLED;
// ERROR_INVALID_DATA without a status word; ERROR_INVALID_PARAMETER without
// a table or a file name to copy; ERROR_INVALID_FUNCTION for a callback missing from it; another
// code when the copy cannot be read (its entry then stays for a new try).
DWORD EDFStartPrinting(const WCHAR* spoolFileName, DWORD* status, HANDLE pauseEvent,
                       const EDFFunctionEntry* table, DWORD count, DWORD jobId);
}
