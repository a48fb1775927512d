/*
 * Serves the engine's printer calls from two backends. One is memory printers, whose named values,
 * written bytes, write sizes and abort flag are set and read through the engine:: functions. The
 * other is an installed PrinterService, which answers for any other handle it claims. One
 * process-wide mutex guards the handle map, and served picks the backend while it is held. The
 * service is called only after the mutex is released. Any handle with an entry, memory or not,
 * records write sizes and takes injected write faults, so faults also work on service-backed
 * handles.
 */
#include "platform/engine/printer.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>

#include "platform/base/exception.h"
#include "platform/base/wstr.h"
#include "platform/engine/device.h"
#include "platform/engine/faults.h"
#include "platform/engine/surface.h"

namespace {

struct Value {
    std::u16string name;
    DWORD type = REG_NONE;
    std::vector<BYTE> data;
};

struct Fault {
    unsigned countdown = 0;  // writes until it applies (1 = the next)
    // A sticky fault keeps countdown 1 once due, so it applies to that write and to every later
    // one.
    bool sticky = false;
    engine::WriteFault kind = engine::WriteFault::Fail;
    // Used only by WriteFault::Short, as the most bytes a write may pass on.
    DWORD shortBytes = 0;
};

struct Printer {
    bool memory = false;
    std::vector<Value> values;
    std::vector<BYTE> output;
    std::shared_ptr<engine::PrinterSink> sink;  // set: writes go there, not to output
    // The requested size of each write call, recorded before any fault or backend choice.
    std::vector<DWORD> sizes;
    bool aborted = false;
    std::vector<Fault> faults;
};

struct Printers {
    std::mutex lock;
    std::map<HANDLE, std::unique_ptr<Printer>> map;
    HANDLE next = 0x7000;
    const engine::PrinterService* service = nullptr;
};

Printers& printers() {
    static Printers* p = new Printers;
    return *p;
}

// Creates a missing entry with memory false; the lock must be held. Such a bare entry still defers
// to the service, so setting an abort flag or fault on a service handle does not make it a memory
// printer.
Printer& at(HANDLE printer) {
    auto& slot = printers().map[printer];
    if (!slot) slot = std::make_unique<Printer>();
    return *slot;
}

// Unlike at, creates nothing, so queries on unknown handles leave the map unchanged.
Printer* find(HANDLE printer) {
    auto it = printers().map.find(printer);
    return it == printers().map.end() ? nullptr : it->second.get();
}

// The lock must be held. Answers false with no service or for a memory entry; otherwise the
// service owns the handle when its knows hook is null or accepts it.
bool served(HANDLE printer, const engine::PrinterService*& service) {
    service = printers().service;
    if (service == nullptr) return false;
    Printer* own = find(printer);
    if (own && own->memory) return false;
    return service->knows == nullptr || service->knows(printer);
}

}  // namespace

DWORD EngGetPrinterData(HANDLE hPrinter, LPWSTR pValueName, DWORD* pType, BYTE* pData, DWORD cjSize, DWORD* pcjNeeded) {
    engine::enterGuardedCall("EngGetPrinterData");
    if (hPrinter == 0) return ERROR_INVALID_HANDLE;
    if (pValueName == nullptr) return ERROR_INVALID_PARAMETER;
    const engine::PrinterService* service = nullptr;
    {
        std::lock_guard<std::mutex> hold(printers().lock);
        if (!served(hPrinter, service)) {
            Printer* printer = find(hPrinter);
            if (printer == nullptr || !printer->memory) return ERROR_INVALID_HANDLE;
            std::u16string_view name(pValueName, wcsLength(pValueName));
            for (const Value& value : printer->values) {
                if (!wcsEqualNoCase(value.name, name)) continue;
                DWORD size = static_cast<DWORD>(value.data.size());
                if (pType) *pType = value.type;
                if (pcjNeeded) *pcjNeeded = size;
                // The type and needed size are reported before the size check, so a first call
                // with cjSize 0 learns the size. For example, a 4-byte value with cjSize 2 sets
                // *pcjNeeded to 4 and answers ERROR_MORE_DATA.
                if (cjSize < size || (pData == nullptr && size != 0)) return ERROR_MORE_DATA;
                if (size) std::memcpy(pData, value.data.data(), size);
                return ERROR_SUCCESS;
            }
            return ERROR_FILE_NOT_FOUND;
        }
    }
    return service->getData(hPrinter, pValueName, pType, pData, cjSize, pcjNeeded);
}

BOOL EngWritePrinter(HANDLE hPrinter, LPVOID pBuf, DWORD cjBuf, DWORD* pcWritten) {
    engine::enterGuardedCall("EngWritePrinter");
    if (pcWritten) *pcWritten = 0;
    if (hPrinter == 0) return FALSE;
    DWORD take = cjBuf;
    const engine::PrinterService* service = nullptr;
    std::shared_ptr<engine::PrinterSink> sink;
    {
        std::lock_guard<std::mutex> hold(printers().lock);
        Printer* printer = find(hPrinter);
        if (printer) {
            printer->sizes.push_back(cjBuf);
            // Every pending fault moves one write closer; the first due one applies.
            const Fault* due = nullptr;
            Fault applied;
            // For example, faults A (countdown 2) and B (countdown 1): the first write lowers A to
            // 1 and applies B, and the second write applies A. Faults due together all count as
            // used, but only the first in the list takes effect.
            for (Fault& fault : printer->faults) {
                if (fault.countdown > 1) {
                    --fault.countdown;
                    continue;
                }
                if (due == nullptr) {
                    applied = fault;
                    due = &applied;
                }
                if (!fault.sticky) fault.countdown = 0;  // used up
            }
            // Removes the used non-sticky faults; sticky ones stay at countdown 1.
            std::erase_if(printer->faults, [](const Fault& f) { return f.countdown == 0; });
            if (due) {
                switch (due->kind) {
                case engine::WriteFault::Fail: return FALSE;
                // Reports success with *pcWritten left at the 0 set on entry.
                case engine::WriteFault::Zero: return TRUE;
                case engine::WriteFault::Raise:
                    // The lock_guard releases the mutex as the exception unwinds.
                    throw PlatformFault(STATUS_ACCESS_VIOLATION, "injected fault in EngWritePrinter");
                // The shortened count then goes to whichever backend follows, and *pcWritten
                // reports it.
                case engine::WriteFault::Short: take = std::min(cjBuf, due->shortBytes); break;
                }
            }
        }
        if (!served(hPrinter, service)) {
            if (printer == nullptr || !printer->memory) return FALSE;
            // A null buffer is accepted only for a zero-byte write.
            if (take && pBuf == nullptr) return FALSE;
            const BYTE* bytes = static_cast<const BYTE*>(pBuf);
            if (!printer->sink) {
                printer->output.insert(printer->output.end(), bytes, bytes + take);
                if (pcWritten) *pcWritten = take;
                return TRUE;
            }
            // A shared_ptr copy keeps the sink alive while it runs outside the lock, even if
            // setMemoryPrinterSink replaces it meanwhile.
            sink = printer->sink;
        }
    }
    if (sink) {
        // Outside the lock: the sink may take its time (a file, a pipe).
        if (take && !(*sink)(static_cast<const BYTE*>(pBuf), take)) return FALSE;
        if (pcWritten) *pcWritten = take;
        return TRUE;
    }
    DWORD written = 0;
    BOOL ok = service->write(hPrinter, pBuf, take, &written);
    if (pcWritten) *pcWritten = written;
    return ok;
}

BOOL EngCheckAbort(SURFOBJ* pso) {
    if (pso == nullptr) return FALSE;
    HANDLE handle = engine::devicePrinter(pso->hdev);
    if (handle == 0) return FALSE;
    const engine::PrinterService* service = nullptr;
    {
        std::lock_guard<std::mutex> hold(printers().lock);
        if (!served(handle, service)) {
            Printer* printer = find(handle);
            return printer && printer->aborted ? TRUE : FALSE;
        }
        Printer* printer = find(handle);
        // The entry's own abort flag wins even for a service-backed handle; only then is the
        // service's aborted hook asked, if it has one.
        if (printer && printer->aborted) return TRUE;
    }
    return service->aborted ? service->aborted(handle) : FALSE;
}

namespace engine {

void setPrinterService(const PrinterService* service) {
    std::lock_guard<std::mutex> hold(printers().lock);
    printers().service = service;
}

HANDLE createMemoryPrinter() {
    std::lock_guard<std::mutex> hold(printers().lock);
    HANDLE handle = printers().next++;
    at(handle).memory = true;
    return handle;
}

void deleteMemoryPrinter(HANDLE printer) {
    std::lock_guard<std::mutex> hold(printers().lock);
    // Erases any entry under the handle, memory or not, with its faults and output.
    printers().map.erase(printer);
}

void setMemoryPrinterData(HANDLE printer, const std::u16string& name, DWORD type, const std::vector<BYTE>& data) {
    std::lock_guard<std::mutex> hold(printers().lock);
    Printer& p = at(printer);
    p.memory = true;
    for (Value& value : p.values) {
        if (wcsEqualNoCase(value.name, name)) {
            value.type = type;
            value.data = data;
            return;
        }
    }
    p.values.push_back({name, type, data});
}

void setMemoryPrinterDword(HANDLE printer, const std::u16string& name, DWORD value) {
    std::vector<BYTE> bytes(4);
    // Stored little-endian: 0x12345678 becomes the bytes 78 56 34 12.
    for (int i = 0; i < 4; ++i) bytes[static_cast<size_t>(i)] = static_cast<BYTE>(value >> (8 * i));
    setMemoryPrinterData(printer, name, REG_DWORD, bytes);
}

std::vector<BYTE> printerOutput(HANDLE printer) {
    std::lock_guard<std::mutex> hold(printers().lock);
    Printer* p = find(printer);
    return p ? p->output : std::vector<BYTE>{};
}

std::vector<DWORD> printerWriteSizes(HANDLE printer) {
    std::lock_guard<std::mutex> hold(printers().lock);
    Printer* p = find(printer);
    return p ? p->sizes : std::vector<DWORD>{};
}

void clearPrinterOutput(HANDLE printer) {
    std::lock_guard<std::mutex> hold(printers().lock);
    if (Printer* p = find(printer)) {
        p->output.clear();
        p->sizes.clear();
    }
}

void setMemoryPrinterSink(HANDLE printer, PrinterSink sink) {
    std::lock_guard<std::mutex> hold(printers().lock);
    Printer& p = at(printer);
    p.memory = true;
    // An empty sink resets the pointer to null, so later writes go back to the output buffer.
    p.sink = sink ? std::make_shared<PrinterSink>(std::move(sink)) : nullptr;
}

void setPrinterAborted(HANDLE printer, bool aborted) {
    std::lock_guard<std::mutex> hold(printers().lock);
    at(printer).aborted = aborted;
}

void injectWriteFault(HANDLE printer, unsigned nth, WriteFault fault, DWORD shortBytes) {
    // nth 0 adds nothing; nth 1 applies to the next write to this handle.
    if (nth == 0) return;
    std::lock_guard<std::mutex> hold(printers().lock);
    at(printer).faults.push_back({nth, false, fault, shortBytes});
}

void injectWriteFaultFrom(HANDLE printer, unsigned nth, WriteFault fault, DWORD shortBytes) {
    if (nth == 0) return;
    std::lock_guard<std::mutex> hold(printers().lock);
    // The same as injectWriteFault, except that once due the fault stays due for every later write
    // until clearWriteFaults.
    at(printer).faults.push_back({nth, true, fault, shortBytes});
}

void clearWriteFaults(HANDLE printer) {
    std::lock_guard<std::mutex> hold(printers().lock);
    if (Printer* p = find(printer)) p->faults.clear();
}

}  // namespace engine
