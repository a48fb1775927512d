// Inside the spooler: handles, the registry records of printers, drivers,
// processors and monitors, job records, and the packing of call records.
#pragma once

#include <condition_variable>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/lasterror.h"
#include "platform/base/wstr.h"
#include "platform/registry/registry.h"
#include "platform/spooler/records.h"
#include "platform/spooler/spooler.h"

namespace spooler::detail {

std::recursive_mutex& lock();

enum class Kind { Server, Printer, Job };

class Spooling;

struct PrinterHandle {
    Kind kind = Kind::Printer;
    std::u16string printer;  // the printer's own spelling
    DWORD access = 0;
    DWORD readJob = 0;           // Kind::Job: the job read by ReadPrinter
    uint64_t readOffset = 0;
    DWORD docJob = 0;            // the job this handle spools (0: none)
    std::shared_ptr<Spooling> spooling;  // its spool file while the document is written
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

// The data of a job this process spools ------------------------------------
//
// The job's spool file is opened when the document starts and stays open
// until it ends; it holds exactly the bytes WritePrinter took, checked at
// every write: a file removed or shortened underneath fails the job.
//
// A job that prints while it is spooled has its print (the print
// processor's run) on a thread of its own, started with the document. The
// print reads the job as it grows and the writer hands over to it: writer
// and print take turns, never both running, so the print keeps up with the
// writer. The writer goes on until the print has a whole port piece to
// take (or the document ends); the print takes what there is and waits for
// more. What the port took is dropped from the spool file (unless the
// printer keeps printed jobs), so the spool holds at most about one port
// piece and one write of the job, however long it is.
class Spooling : public std::enable_shared_from_this<Spooling> {
public:
    // Creates the job's empty spool file and opens it; null when it cannot
    // be made (last error set). With `keepData` nothing taken is dropped.
    static std::shared_ptr<Spooling> open(DWORD jobId, bool keepData);
    ~Spooling();
    Spooling(const Spooling&) = delete;
    Spooling& operator=(const Spooling&) = delete;

    // Starts the job's print on a thread of its own: `print` runs there
    // (answering as a print processor does, last error set on failure).
    // Returns once the print waits for the job's first data, or has ended.
    void startPrint(std::function<BOOL()> print);
    bool printsWhileSpooled() const { return live_; }
    uint64_t written() const;

    // The writer's side (the thread that spools the document).
    // Appends the bytes; false (last error set) when the job can take no
    // more: its file was harmed (ERROR_SPOOL_FILE_NOT_FOUND), or its print
    // failed after the port took part of it, or it was given up.
    BOOL write(const void* data, DWORD size);
    // Whether the file still holds exactly what was written (else last
    // error ERROR_SPOOL_FILE_NOT_FOUND).
    BOOL checkWhole();
    // The document ended: the print takes the rest; returns once it is done.
    void end();
    // The document is given up: the print stops at its next step; returns
    // once it is done.
    void stop();

    // The print's side (on the print thread only).
    // Reads from `offset` at least `atLeast` bytes (fewer only at the end of
    // the document), at most `size`, waiting for the writer as needed; 0
    // bytes at the end. False (last error set) when the job was given up or
    // its file harmed.
    BOOL read(uint64_t offset, BYTE* buf, DWORD size, DWORD atLeast, DWORD* got);
    // The bytes below `offset` were taken: they may be dropped.
    void taken(uint64_t offset);
    // The print waits for something outside the job (its port): `wait`
    // runs with the writer free to go on spooling meanwhile, however much
    // it writes; answers what `wait` answers.
    BOOL waitAside(const std::function<BOOL()>& wait);
    // Whether the job was given up or its file harmed (the print stops).
    bool stopped() const;
    // The print steps back before the port took anything (the job or its
    // printer was paused): the job prints once spooled and running again.
    void stepBack();
    // What the print's end must do with the job.
    bool steppedBack() const;
    bool harmed() const;    // its file was found harmed: the job is removed
    bool givenUp() const;   // the writer gave the document up (and removes it)
    bool dropped() const;   // part of its data is gone from the spool file

private:
    Spooling() = default;
    bool fileWhole(uint64_t size) const;               // lock held
    void harm();                                        // lock held
    void handOver(std::unique_lock<std::mutex>& hold);  // writer: the print runs until it waits again
    void printEnded(BOOL ok, DWORD error);
    void finish();  // writer: waits for the print's thread, forgets the job

    DWORD jobId_ = 0;
    int fd_ = -1;
    bool live_ = false, keepData_ = false;
    mutable std::mutex lock_;
    std::condition_variable turn_;
    bool printsNow_ = false;  // the print's turn (else the writer's)
    bool aside_ = false;      // the print waits outside the job: the writer does not hand over
    bool printDone_ = false, ended_ = false, stopped_ = false, harmed_ = false, givenUp_ = false, steppedBack_ = false;
    DWORD failure_ = 0;  // why the writer can go on no more
    uint64_t written_ = 0, readTo_ = 0, dropped_ = 0;
    std::thread::id printThread_;
    std::thread thread_;
    friend std::shared_ptr<Spooling> printingWhileSpooled(DWORD jobId);
};

// The job of this process that prints while spooled and whose print runs
// on the calling thread (null otherwise).
std::shared_ptr<Spooling> printingWhileSpooled(DWORD jobId);

// A job's data reaches its port in pieces of this size.
constexpr DWORD kPortPiece = 1 << 20;

// A file of the spool folder named for a port ("USB001" -> USB001<ext>).
std::string portSideFile(const std::u16string& port, const char* extension);

// The job whose print started `jobId` in this process (the pages a
// document's print processor plays go to the port as a job of their own,
// printed for the document), or 0. Noted when the job starts; 0 forgets.
DWORD printedFor(DWORD jobId);
void notePrintedFor(DWORD jobId, DWORD forJob);

// A job's hold on a device port (see PortClaimRecord). Taken before the
// job's first byte, it is let go when the claim goes (or its process ends).
class PortClaim {
public:
    using Send = std::function<BOOL(const BYTE*, DWORD)>;
    PortClaim() = default;
    ~PortClaim();
    PortClaim(const PortClaim&) = delete;
    PortClaim& operator=(const PortClaim&) = delete;

    // Waits until the job holds the port, marked in the queue as waiting
    // meanwhile (kJobWaitsForPort). `goOn` is asked now and then: false
    // gives up (ERROR_PRINT_CANCELLED).
    BOOL take(const std::u16string& port, DWORD jobId, const std::function<bool()>& goOn);
    // Before the job's first byte: ends, through `send`, the stream the
    // last holder left cut, and marks this job's stream as cut (with its
    // ending) until end(). False (last error set) when the port did not
    // take the ending.
    BOOL begin(const PortEnding* ending, const Send& send);
    // The job's stream ended: whole, or cut short, then followed by its
    // ending. An ending the port did not take stays for the next job.
    void end(bool whole, const Send& send);

private:
    int fd_ = -1;
    DWORD jobId_ = 0;
    bool begun_ = false;
};

// A job's hold on a device port for its whole print, taken before its
// print processor runs: what the job sends, and what the jobs its print
// starts send (the pages a document plays, printed for it), goes to the
// port under this hold, so a job behind it waits before its print
// processor runs. Let go when it goes.
class JobPortHold {
public:
    JobPortHold() = default;
    ~JobPortHold();
    JobPortHold(const JobPortHold&) = delete;
    JobPortHold& operator=(const JobPortHold&) = delete;
    // Waits for the port as PortClaim::take does.
    BOOL take(const std::u16string& port, DWORD jobId, const std::function<bool()>& goOn);

private:
    PortClaim claim_;
    DWORD jobId_ = 0;
};

// The claim held on `port` for the job, or for the job whose print started
// it, by a JobPortHold of this process; null when none.
PortClaim* heldPortClaim(DWORD jobId, const std::u16string& port);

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
