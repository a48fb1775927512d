// Inside the spooler: handles, the registry records of printers, drivers,
// processors and monitors, job records, and the packing of call records.
#pragma once

#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/lasterror.h"
#include "platform/base/wstr.h"
#include "platform/registry/registry.h"
#include "platform/spooler/records.h"
#include "platform/spooler/spooler.h"

namespace spooler::detail {

std::recursive_mutex& lock();

enum class Kind { Server, Printer, Job };

struct PrinterHandle {
    Kind kind = Kind::Printer;
    std::u16string printer;  // the printer's own spelling
    DWORD access = 0;
    DWORD readJob = 0;           // Kind::Job: the job read by ReadPrinter
    uint64_t readOffset = 0;
    DWORD docJob = 0;            // the job this handle spools (0: none)
    std::u16string datatype;     // the handle's default datatype
    std::vector<BYTE> devmode;   // the handle's default devmode
};

HANDLE addHandle(std::shared_ptr<PrinterHandle> h);
std::shared_ptr<PrinterHandle> findHandle(HANDLE h);
bool removeHandle(HANDLE h);

// Who may administer printers: an administrator (anyone on Windows 9x).
bool callerIsAdministrator();

// Registry access as the spooler (the local system).
HKEY openKey(const std::u16string& path, bool create);
void closeKey(HKEY key);
std::optional<std::u16string> readString(HKEY key, const char16_t* name);
std::optional<std::vector<std::u16string>> readMultiString(HKEY key, const char16_t* name);
std::optional<DWORD> readDword(HKEY key, const char16_t* name);
std::optional<std::vector<BYTE>> readBinary(HKEY key, const char16_t* name);
LONG writeString(HKEY key, const char16_t* name, const std::u16string& value);
LONG writeMultiString(HKEY key, const char16_t* name, const std::vector<std::u16string>& values);
LONG writeDword(HKEY key, const char16_t* name, DWORD value);
void writeBinary(HKEY key, const char16_t* name, const std::vector<BYTE>& value);
// Names of the subkeys of a key path, in creation order.
std::vector<std::u16string> subkeyNames(const std::u16string& path);
bool deleteTree(const std::u16string& path);

struct PrinterRecord {
    std::u16string name, port, driver, processor, datatype, parameters, share, comment, location, sepFile;
    DWORD attributes = 0, priority = 1, defaultPriority = 0, startTime = 0, untilTime = 0, status = 0;
    std::vector<BYTE> devmode;
};
// By name, case-insensitively; the record's name is the stored spelling.
bool findPrinter(const std::u16string& name, PrinterRecord* record);
void savePrinter(const PrinterRecord& record);
std::vector<std::u16string> printerNames();

struct DriverRecord {
    std::u16string name, driverPath, dataFile, configFile, helpFile, monitor, datatype;
    std::vector<std::u16string> dependentFiles;
    DWORD version = 2;
};
bool findDriver(const std::u16string& name, DriverRecord* record);
bool isNtEnvironment(const WCHAR* environment);
std::u16string driverDirectoryW();       // "C:\WINNT\system32\spool\drivers\w32x86"
std::u16string printProcessorDirectoryW();
std::u16string versionFile(const std::u16string& file);  // drvdir\2\<file>

// Job records.
// The job's record; false when there is none, or when the process that was
// spooling or printing it has died (the job has failed: its files are
// removed here).
bool loadJob(DWORD jobId, JobRecord* record);
// Makes the calling process the job's owner (it spools or prints it).
void takeOwnership(JobRecord& record);
bool saveJob(const JobRecord& record);
void deleteJobFiles(DWORD jobId);
std::vector<JobRecord> jobsOf(const std::u16string& printer);
DWORD newJobId();
uint64_t spoolSize(DWORD jobId);
std::u16string field(const WCHAR* f, size_t cap);
void setField(WCHAR* f, size_t cap, const std::u16string& s);
// Changes a job record under the machine-wide registry transaction.
bool updateJob(DWORD jobId, const std::function<void(JobRecord&)>& change);

// The driver's configuration library from the "2" folder (0 when none).
HMODULE loadConfig(const std::u16string& driver);
// Calls into the driver's configuration library (no spooler lock held).
BOOL printerEvent(const std::u16string& driver, const std::u16string& printer, INT event);
void upgradePrinters(const std::u16string& driver, const std::u16string& oldDirectory);

// Packs a call record and the strings it points to into the caller's buffer.
class Packer {
public:
    Packer(BYTE* buf, size_t fixed) : buf_(buf), tail_(fixed) {}
    size_t size() const { return tail_; }
    WCHAR* put(const std::u16string& s, WCHAR*) {
        size_t at = align();
        tail_ += (s.size() + 1) * sizeof(WCHAR);
        if (!buf_) return nullptr;
        WCHAR* p = reinterpret_cast<WCHAR*>(buf_ + at);
        std::memcpy(p, s.c_str(), (s.size() + 1) * sizeof(WCHAR));
        return p;
    }
    char* put(const std::u16string& s, char*) {
        std::string a = toUtf8(s);
        size_t at = align();
        tail_ += a.size() + 1;
        if (!buf_) return nullptr;
        char* p = reinterpret_cast<char*>(buf_ + at);
        std::memcpy(p, a.c_str(), a.size() + 1);
        return p;
    }
    // A list of strings ending with an empty one.
    template <typename Ch>
    Ch* putList(const std::vector<std::u16string>& items) {
        std::u16string joined;
        for (const auto& s : items) {
            joined += s;
            joined.push_back(0);
        }
        return put(joined, static_cast<Ch*>(nullptr));
    }
    DEVMODEW* putDevmode(const std::vector<BYTE>& dm, DEVMODEW*);
    DEVMODEA* putDevmode(const std::vector<BYTE>& dm, DEVMODEA*);

private:
    size_t align() {
        tail_ = (tail_ + 7) & ~size_t(7);
        return tail_;
    }
    BYTE* buf_;
    size_t tail_;
};

// Answers a query of count records of type S: measures, then fills.
template <typename S, typename Fill>
BOOL answerRecords(BYTE* buf, DWORD cbBuf, DWORD* pcbNeeded, size_t count, Fill fill) {
    Packer measure(nullptr, sizeof(S) * count);
    for (size_t i = 0; i < count; ++i) {
        S tmp{};
        fill(measure, tmp, i);
    }
    size_t need = measure.size();
    if (pcbNeeded) *pcbNeeded = static_cast<DWORD>(need);
    if (cbBuf < need || (need && !buf)) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    if (count == 0) return TRUE;
    Packer write(buf, sizeof(S) * count);
    for (size_t i = 0; i < count; ++i) {
        S tmp{};
        fill(write, tmp, i);
        std::memcpy(buf + i * sizeof(S), &tmp, sizeof(S));
    }
    return TRUE;
}

// Strings of the call records.
inline std::u16string str(const WCHAR* s) { return s ? std::u16string(s, wcsLength(s)) : std::u16string(); }
inline std::u16string str(const char* s) { return s ? toWide(s) : std::u16string(); }
std::vector<std::u16string> strList(const WCHAR* s);
std::vector<std::u16string> strList(const char* s);
std::vector<BYTE> devmodeBytes(const DEVMODEW* dm);
std::vector<BYTE> devmodeBytes(const DEVMODEA* dm);

inline BOOL fail(DWORD error) {
    SetLastError(error);
    return FALSE;
}

extern const std::u16string kPrintKey;  // SYSTEM\CurrentControlSet\Control\Print

}  // namespace spooler::detail
