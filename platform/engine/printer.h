// The engine's printer services for a driver: printer data reads
// (EngGetPrinterData), writes into the current job (EngWritePrinter) and
// the abort check (EngCheckAbort).
//
// A spooler can serve these calls by registering a PrinterService; until
// one does (or for handles it does not know), the engine keeps in-memory
// printer records: printer data values set by tests and a byte sink per
// printer handle that records every write and its size. Write faults are
// injected here whoever serves the handle: a failed write (FALSE, nothing
// written), a write that reports 0 bytes, a short write, or a raised
// PlatformFault.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "platform/base/wintypes.h"

struct SURFOBJ;

constexpr DWORD REG_NONE = 0;
constexpr DWORD REG_SZ = 1;
constexpr DWORD REG_BINARY = 3;
constexpr DWORD REG_DWORD = 4;

// 0 on success; ERROR_MORE_DATA with *pcjNeeded when cjSize is too small;
// ERROR_FILE_NOT_FOUND for a missing value; ERROR_INVALID_HANDLE for no
// printer.
DWORD EngGetPrinterData(HANDLE hPrinter, LPWSTR pValueName, DWORD* pType, BYTE* pData, DWORD cjSize, DWORD* pcjNeeded);
// Appends cjBuf bytes to the printer's job; *pcWritten gets the bytes taken.
BOOL EngWritePrinter(HANDLE hPrinter, LPVOID pBuf, DWORD cjBuf, DWORD* pcWritten);
// TRUE when the job of the surface's device was cancelled.
BOOL EngCheckAbort(SURFOBJ* pso);

namespace engine {

// Served by a spooler; each function answers as the engine call does.
struct PrinterService {
    // false: the spooler does not know the handle (the engine's own records serve it).
    bool (*knows)(HANDLE printer);
    DWORD (*getData)(HANDLE printer, const WCHAR* name, DWORD* type, BYTE* data, DWORD size, DWORD* needed);
    BOOL (*write)(HANDLE printer, const void* data, DWORD size, DWORD* written);
    BOOL (*aborted)(HANDLE printer);
};
// Registers the spooler's service (null returns to the in-memory records).
void setPrinterService(const PrinterService* service);

// In-memory printer records: a handle to use with the calls above.
HANDLE createMemoryPrinter();
void deleteMemoryPrinter(HANDLE printer);
void setMemoryPrinterData(HANDLE printer, const std::u16string& name, DWORD type, const std::vector<BYTE>& data);
void setMemoryPrinterDword(HANDLE printer, const std::u16string& name, DWORD value);
// Everything written to the printer, and the size of each write call.
std::vector<BYTE> printerOutput(HANDLE printer);
std::vector<DWORD> printerWriteSizes(HANDLE printer);
void clearPrinterOutput(HANDLE printer);
// Hands each write to the in-memory printer to the sink as it arrives,
// instead of keeping it (a null sink keeps writes again): a long job's
// stream then goes to its file without being held. A sink answering false
// fails the write.
using PrinterSink = std::function<bool(const BYTE* data, DWORD size)>;
void setMemoryPrinterSink(HANDLE printer, PrinterSink sink);
// Cancels (or resumes) the printer's job as EngCheckAbort sees it.
void setPrinterAborted(HANDLE printer, bool aborted);

enum class WriteFault {
    Fail,   // FALSE, 0 written
    Zero,   // TRUE, 0 written
    Short,  // TRUE, at most shortBytes written (the rest is not taken)
    Raise,  // a PlatformFault is raised
};
// The nth write to the printer from now (1 = the next one) misbehaves.
void injectWriteFault(HANDLE printer, unsigned nth, WriteFault fault, DWORD shortBytes = 0);
// Every write from the nth one on misbehaves (a broken link).
void injectWriteFaultFrom(HANDLE printer, unsigned nth, WriteFault fault, DWORD shortBytes = 0);
void clearWriteFaults(HANDLE printer);

}  // namespace engine
