// Jobs: spooling, reading back, job information and control, printing
// through the print processor to the port.
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>

#include "platform/base/clock.h"
#include "platform/base/faults.h"
#include "platform/base/hostfile.h"
#include "platform/base/machine.h"
#include "platform/base/module.h"
#include "platform/spooler/internal.h"

namespace fs = std::filesystem;
using namespace spooler::detail;

namespace {

std::map<std::u16string, spooler::PrintProcessorRunner>& runners() {
    static std::map<std::u16string, spooler::PrintProcessorRunner> r;
    return r;
}
std::map<std::u16string, spooler::PortWriter>& portWriters() {
    static std::map<std::u16string, spooler::PortWriter> w;
    return w;
}

// Sets the handler a name (matched without case) is served by; an empty one
// removes it. The name keeps the spelling it was last set with.
template <typename Handler>
void setHandler(std::map<std::u16string, Handler>& handlers, const std::u16string& name, Handler handler) {
    for (auto it = handlers.begin(); it != handlers.end(); ++it)
        if (wcsEqualNoCase(it->first, name)) {
            handlers.erase(it);
            break;
        }
    if (handler) handlers[name] = std::move(handler);
}

SYSTEMTIME now() {
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    gmtime_r(&t, &tm);
    SYSTEMTIME s{};
    s.wYear = static_cast<WORD>(tm.tm_year + 1900);
    s.wMonth = static_cast<WORD>(tm.tm_mon + 1);
    s.wDayOfWeek = static_cast<WORD>(tm.tm_wday);
    s.wDay = static_cast<WORD>(tm.tm_mday);
    s.wHour = static_cast<WORD>(tm.tm_hour);
    s.wMinute = static_cast<WORD>(tm.tm_min);
    s.wSecond = static_cast<WORD>(tm.tm_sec);
    return s;
}

bool cancelled(const JobRecord& j) { return (j.status & (JOB_STATUS_DELETING | JOB_STATUS_DELETED)) != 0; }

// A job whose print waits for another job to leave its port shows as a
// job behind another does: queued, not printing.
DWORD shownStatus(const JobRecord& j) {
    return (j.flags & kJobWaitsForPort) ? j.status & ~JOB_STATUS_PRINTING : j.status;
}

uint64_t spooledSize(const JobRecord& j) { return uint64_t(j.sizeHigh) << 32 | j.sizeLow; }

// Whether an ended job's spool file still holds what was spooled (a job
// still being spooled holds what there is so far).
bool spooledWhole(const JobRecord& j) { return !(j.flags & kJobEnded) || spoolSize(j.jobId) == spooledSize(j); }

// The job whose print runs on this thread.
thread_local DWORD t_printing = 0;

std::u16string currentUser() { return toWide(machine::setting("User", "Administrator")); }

std::optional<spooler::PrintProcessorRunner> runnerFor(const std::u16string& processor);
BOOL printSpoolingJob(DWORD jobId);
BOOL runPrint(const JobRecord& j, const PrinterRecord& r, Spooling* spooling);

// Whether a new job starts printing while it is spooled, as the platform
// prints while spooling: a job the print processor reads from its start to
// its end (raw bytes or text), on a printer that runs and does not wait for
// whole jobs. Other jobs print once their document has ended; so do jobs of
// a processor's registered runner, which takes the whole job at once.
bool printsWhileSpooled(const PrinterRecord& r, const std::u16string& datatype) {
    if (r.status & PRINTER_STATUS_PAUSED) return false;
    if (r.attributes & (PRINTER_ATTRIBUTE_QUEUED | PRINTER_ATTRIBUTE_DO_COMPLETE_FIRST)) return false;
    if (!wcsEqualNoCase(datatype.substr(0, 3), u"RAW") && !wcsEqualNoCase(datatype, u"TEXT")) return false;
    return !runnerFor(r.processor);
}

// Whether a job printing while spooled was paused, or its printer, before
// its port took anything: its print then steps back, and the job prints
// once it is spooled and running again. A job the port has begun to take
// prints on.
bool pausedBeforeTaken(DWORD jobId, Spooling& spooling, uint64_t taken) {
    if (taken != 0) return false;
    JobRecord j;
    PrinterRecord r;
    if (!loadJob(jobId, &j)) return false;
    const bool paused =
        (j.status & JOB_STATUS_PAUSED) || (findPrinter(field(j.printer, 256), &r) && (r.status & PRINTER_STATUS_PAUSED));
    if (paused) spooling.stepBack();
    return paused;
}

template <typename Ch>
DWORD startDoc(HANDLE h, DWORD level, BYTE* info) {
    auto ph = findHandle(h);
    if (!ph || ph->kind != Kind::Printer) return fail(ERROR_INVALID_HANDLE), 0;
    if (level != 1) return fail(ERROR_INVALID_LEVEL), 0;
    if (!info) return fail(ERROR_INVALID_PARAMETER), 0;
    if (ph->docJob) return fail(ERROR_INVALID_PRINTER_STATE), 0;
    PrinterRecord r;
    if (!findPrinter(ph->printer, &r)) return fail(ERROR_INVALID_PRINTER_NAME), 0;
    const auto* doc = reinterpret_cast<const DocInfo1T<Ch>*>(info);
    std::u16string datatype = str(doc->pDatatype);
    if (datatype.empty()) datatype = ph->datatype;
    if (datatype.empty()) datatype = r.datatype.empty() ? std::u16string(u"RAW") : r.datatype;
    bool raw = wcsEqualNoCase(datatype.substr(0, 3), u"RAW");
    if ((r.attributes & PRINTER_ATTRIBUTE_RAW_ONLY) && !raw) return fail(ERROR_INVALID_DATATYPE), 0;
    std::vector<std::u16string> types = spooler::printProcessorDatatypes(r.processor);
    if (!types.empty()) {
        bool known = false;
        for (const auto& t : types) known = known || wcsEqualNoCase(t, datatype);
        if (!known) return fail(ERROR_INVALID_DATATYPE), 0;
    }
    DWORD id = newJobId();
    if (!id) return fail(ERROR_NO_SPOOL_SPACE), 0;
    JobRecord j{};
    j.magic = kJobRecordMagic;
    j.jobId = id;
    j.status = JOB_STATUS_SPOOLING;
    j.priority = 1;
    j.startTime = r.startTime;
    j.untilTime = r.untilTime;
    j.submittedTick = GetTickCount();
    takeOwnership(j);
    j.submitted = now();
    setField(j.printer, 256, r.name);
    setField(j.document, 256, str(doc->pDocName));
    setField(j.datatype, 64, datatype);
    setField(j.user, 64, currentUser());
    setField(j.outputFile, 260, str(doc->pOutputFile));
    setField(j.machine, 32, u"\\\\" + toWide(machine::setting("ComputerName", "K3820")));
    std::shared_ptr<Spooling> spooling;
    {
        bool made = !faults::hit(faults::Create, "StartDocPrinter");
        if (made) {
            spooling = Spooling::open(id, (r.attributes & PRINTER_ATTRIBUTE_KEEPPRINTEDJOBS) != 0);
            made = spooling != nullptr;
        }
        if (!made || !saveJob(j)) {
            spooling.reset();
            deleteJobFiles(id);
            return fail(ERROR_NO_SPOOL_SPACE), 0;
        }
    }
    ph->docJob = id;
    ph->spooling = spooling;
    if (t_printing) notePrintedFor(id, t_printing);
    if (printsWhileSpooled(r, datatype)) spooling->startPrint([id] { return printSpoolingJob(id); });
    return id;
}

template <typename Ch, typename Dm>
void fillJob2(Packer& p, JobInfo2T<Ch, Dm>& o, const JobRecord& j, DWORD position) {
    PrinterRecord r;
    findPrinter(field(j.printer, 256), &r);
    auto s = [&](const std::u16string& v) { return p.put(v, static_cast<Ch*>(nullptr)); };
    o.JobId = j.jobId;
    o.pPrinterName = s(field(j.printer, 256));
    o.pMachineName = s(field(j.machine, 32));
    o.pUserName = s(field(j.user, 64));
    o.pDocument = s(field(j.document, 256));
    o.pNotifyName = s(field(j.user, 64));
    o.pDatatype = s(field(j.datatype, 64));
    o.pPrintProcessor = s(r.processor);
    o.pParameters = s(r.parameters);
    o.pDriverName = s(r.driver);
    o.pDevMode = p.putDevmode(r.devmode, static_cast<Dm*>(nullptr));
    o.pStatus = nullptr;
    o.pSecurityDescriptor = nullptr;
    o.Status = shownStatus(j);
    o.Priority = j.priority;
    o.Position = position;
    o.StartTime = j.startTime;
    o.UntilTime = j.untilTime;
    o.TotalPages = j.totalPages;
    // An ended job is as large as it was spooled; one being spooled, as far as it is written.
    const uint64_t size = (j.flags & kJobEnded) ? spooledSize(j) : spoolSize(j.jobId);
    o.Size = static_cast<DWORD>(std::min<uint64_t>(size, 0xFFFFFFFFu));
    o.Submitted = j.submitted;
    o.Time = 0;
    o.PagesPrinted = j.pagesPrinted;
}

template <typename Ch>
void fillJob1(Packer& p, JobInfo1T<Ch>& o, const JobRecord& j, DWORD position) {
    auto s = [&](const std::u16string& v) { return p.put(v, static_cast<Ch*>(nullptr)); };
    o.JobId = j.jobId;
    o.pPrinterName = s(field(j.printer, 256));
    o.pMachineName = s(field(j.machine, 32));
    o.pUserName = s(field(j.user, 64));
    o.pDocument = s(field(j.document, 256));
    o.pDatatype = s(field(j.datatype, 64));
    o.pStatus = nullptr;
    o.Status = shownStatus(j);
    o.Priority = j.priority;
    o.Position = position;
    o.TotalPages = j.totalPages;
    o.PagesPrinted = j.pagesPrinted;
    o.Submitted = j.submitted;
}

template <typename Ch, typename Dm>
BOOL answerJobs(const std::vector<JobRecord>& list, const std::vector<DWORD>& positions, DWORD level, BYTE* buf,
                DWORD cb, DWORD* needed) {
    if (level == 1)
        return answerRecords<JobInfo1T<Ch>>(buf, cb, needed, list.size(), [&](Packer& p, auto& o, size_t i) {
            fillJob1<Ch>(p, o, list[i], positions[i]);
        });
    if (level == 2)
        return answerRecords<JobInfo2T<Ch, Dm>>(buf, cb, needed, list.size(), [&](Packer& p, auto& o, size_t i) {
            fillJob2<Ch, Dm>(p, o, list[i], positions[i]);
        });
    return fail(ERROR_INVALID_LEVEL);
}

// The job of a printer handle (or job handle) by id.
bool jobOfHandle(HANDLE h, DWORD jobId, JobRecord* j, std::shared_ptr<PrinterHandle>* out = nullptr) {
    auto ph = findHandle(h);
    if (!ph || ph->kind == Kind::Server) return fail(ERROR_INVALID_HANDLE);
    if (out) *out = ph;
    if (!loadJob(jobId, j) || !wcsEqualNoCase(field(j->printer, 256), ph->printer))
        return fail(ERROR_INVALID_PARAMETER);
    return true;
}

template <typename Ch, typename Dm>
BOOL getJob(HANDLE h, DWORD jobId, DWORD level, BYTE* buf, DWORD cb, DWORD* needed) {
    if (!needed) return fail(ERROR_INVALID_PARAMETER);
    JobRecord j;
    if (!jobOfHandle(h, jobId, &j)) return FALSE;
    std::vector<JobRecord> all = jobsOf(field(j.printer, 256));
    DWORD position = 0;
    for (size_t i = 0; i < all.size(); ++i)
        if (all[i].jobId == jobId) position = static_cast<DWORD>(i + 1);
    return answerJobs<Ch, Dm>({j}, {position}, level, buf, cb, needed);
}

template <typename Ch, typename Dm>
BOOL enumJobs(HANDLE h, DWORD first, DWORD count, DWORD level, BYTE* buf, DWORD cb, DWORD* needed, DWORD* returned) {
    if (!needed || !returned) return fail(ERROR_INVALID_PARAMETER);
    *returned = 0;
    auto ph = findHandle(h);
    if (!ph || ph->kind == Kind::Server) return fail(ERROR_INVALID_HANDLE);
    std::vector<JobRecord> all = jobsOf(ph->printer), list;
    std::vector<DWORD> positions;
    for (size_t i = first; i < all.size() && list.size() < count; ++i) {
        list.push_back(all[i]);
        positions.push_back(static_cast<DWORD>(i + 1));
    }
    if (!answerJobs<Ch, Dm>(list, positions, level, buf, cb, needed)) return FALSE;
    *returned = static_cast<DWORD>(list.size());
    return TRUE;
}

// Removes a job, or marks it for removal while it is still being spooled.
void removeJob(const JobRecord& j) {
    if (j.flags & kJobEnded)
        deleteJobFiles(j.jobId);
    else
        updateJob(j.jobId, [](JobRecord& x) { x.status |= JOB_STATUS_DELETING; });
}

template <typename Ch, typename Dm>
BOOL setJob(HANDLE h, DWORD jobId, DWORD level, BYTE* info, DWORD command) {
    bool printAfter = false;
    {
        JobRecord j;
        std::shared_ptr<PrinterHandle> ph;
        if (!jobOfHandle(h, jobId, &j, &ph)) return FALSE;
        bool mayControl = callerIsAdministrator() || (ph->access & PRINTER_ACCESS_ADMINISTER) ||
                          wcsEqualNoCase(field(j.user, 64), currentUser());
        if (!mayControl) return fail(ERROR_ACCESS_DENIED);
        if (level != 0 && level != 1 && level != 2) return fail(ERROR_INVALID_LEVEL);
        if (level != 0) {
            if (!info) return fail(ERROR_INVALID_PARAMETER);
            std::u16string document;
            DWORD status, priority, total, printed;
            if (level == 1) {
                const auto* i1 = reinterpret_cast<const JobInfo1T<Ch>*>(info);
                document = str(i1->pDocument);
                status = i1->Status;
                priority = i1->Priority;
                total = i1->TotalPages;
                printed = i1->PagesPrinted;
            } else {
                const auto* i2 = reinterpret_cast<const JobInfo2T<Ch, Dm>*>(info);
                document = str(i2->pDocument);
                status = i2->Status;
                priority = i2->Priority;
                total = i2->TotalPages;
                printed = i2->PagesPrinted;
            }
            if (priority < 1 || priority > 99) return fail(1800);  // ERROR_INVALID_PRIORITY
            constexpr DWORD kKept = JOB_STATUS_SPOOLING | JOB_STATUS_DELETING | JOB_STATUS_DELETED;
            updateJob(jobId, [&](JobRecord& x) {
                if (!document.empty()) setField(x.document, 256, document);
                x.status = (status & ~kKept) | (x.status & kKept);
                x.priority = priority;
                x.totalPages = total;
                x.pagesPrinted = printed;
            });
        }
        switch (command) {
        case 0: break;
        case JOB_CONTROL_PAUSE: updateJob(jobId, [](JobRecord& x) { x.status |= JOB_STATUS_PAUSED; }); break;
        case JOB_CONTROL_RESUME:
            updateJob(jobId, [](JobRecord& x) { x.status &= ~JOB_STATUS_PAUSED; });
            printAfter = (j.flags & kJobEnded) && !(j.flags & kJobPrintedOnce);
            break;
        case JOB_CONTROL_CANCEL:
        case JOB_CONTROL_DELETE: removeJob(j); break;
        case JOB_CONTROL_RESTART:
            updateJob(jobId, [](JobRecord& x) {
                x.status = (x.status & ~(JOB_STATUS_PRINTED | JOB_STATUS_ERROR)) | JOB_STATUS_RESTART;
                x.pagesPrinted = 0;
                x.flags &= ~kJobPrintedOnce;
            });
            printAfter = (j.flags & kJobEnded) != 0;
            break;
        case JOB_CONTROL_SENT_TO_PRINTER:
        case JOB_CONTROL_LAST_PAGE_EJECTED:
            updateJob(jobId, [](JobRecord& x) { x.status |= JOB_STATUS_PRINTED; });
            break;
        default: return fail(ERROR_INVALID_PARAMETER);
        }
    }
    if (printAfter) spooler::printJob(jobId);
    return TRUE;
}

// Runs a print processor module on the job.
BOOL runProcessorModule(const PrinterRecord& r, const JobRecord& j) {
    HKEY key = openKey(spooler::printProcessorKeyPath(r.processor), false);
    if (!key) return fail(ERROR_UNKNOWN_PRINTPROCESSOR);
    std::u16string file = readString(key, u"Driver").value_or(u"");
    closeKey(key);
    std::u16string full = file.find(u'\\') == std::u16string::npos ? printProcessorDirectoryW() + u"\\" + file : file;
    HMODULE m = LoadLibraryW(full.c_str());
    if (!m && !file.empty()) m = LoadLibraryW(file.c_str());
    if (!m) return fail(ERROR_MOD_NOT_FOUND);
    auto open = procAs<PfnOpenPrintProcessor>(m, "OpenPrintProcessor");
    auto print = procAs<PfnPrintDocumentOnPrintProcessor>(m, "PrintDocumentOnPrintProcessor");
    auto close = procAs<PfnClosePrintProcessor>(m, "ClosePrintProcessor");
    BOOL ok = FALSE;
    if (open && print && close) {
        std::u16string printer = r.name, datatype = field(j.datatype, 64), params = r.parameters,
                       output = field(j.outputFile, 260);
        std::u16string document = printer + u", Job " + toWide(std::to_string(j.jobId));
        std::vector<BYTE> dm = r.devmode;
        PRINTPROCESSOROPENDATA data{dm.size() >= sizeof(DEVMODEW) ? reinterpret_cast<DEVMODEW*>(dm.data()) : nullptr,
                                    datatype.data(),
                                    params.data(),
                                    document.data(),
                                    j.jobId,
                                    output.empty() ? nullptr : output.data(),
                                    printer.data()};
        HANDLE pp = open(printer.data(), &data);
        if (pp) {
            ok = print(pp, document.data());
            DWORD e = GetLastError();
            close(pp);
            SetLastError(e);
        }
    } else {
        SetLastError(ERROR_PROC_NOT_FOUND);
    }
    FreeLibrary(m);
    return ok;
}

std::optional<spooler::PrintProcessorRunner> runnerFor(const std::u16string& processor) {
    std::lock_guard<std::recursive_mutex> g(lock());
    for (const auto& [name, run] : runners())
        if (wcsEqualNoCase(name, processor)) return run;
    return std::nullopt;
}

bool isFilePort(const std::u16string& port) {
    return port.find(u'\\') != std::u16string::npos || port.find(u'/') != std::u16string::npos ||
           (port.size() > 2 && port[1] == u':');
}

// Whether jobs to the port take turns there: a device port does, a file
// (FILE: or a path) is each job's own.
bool holdsPort(const std::u16string& port) { return !wcsEqualNoCase(port, u"FILE:") && !isFilePort(port); }

}  // namespace

DWORD StartDocPrinterW(HANDLE hPrinter, DWORD Level, BYTE* pDocInfo) {
    return startDoc<WCHAR>(hPrinter, Level, pDocInfo);
}
DWORD StartDocPrinterA(HANDLE hPrinter, DWORD Level, BYTE* pDocInfo) { return startDoc<char>(hPrinter, Level, pDocInfo); }

BOOL StartPagePrinter(HANDLE hPrinter) {
    auto ph = findHandle(hPrinter);
    if (!ph || ph->kind != Kind::Printer) return fail(ERROR_INVALID_HANDLE);
    if (!ph->docJob) return fail(ERROR_SPL_NO_STARTDOC);
    return TRUE;
}

BOOL EndPagePrinter(HANDLE hPrinter) {
    auto ph = findHandle(hPrinter);
    if (!ph || ph->kind != Kind::Printer) return fail(ERROR_INVALID_HANDLE);
    if (!ph->docJob) return fail(ERROR_SPL_NO_STARTDOC);
    updateJob(ph->docJob, [](JobRecord& x) { ++x.totalPages; });
    return TRUE;
}

BOOL WritePrinter(HANDLE hPrinter, const void* pBuf, DWORD cbBuf, DWORD* pcWritten) {
    if (pcWritten) *pcWritten = 0;
    auto ph = findHandle(hPrinter);
    if (!ph || ph->kind != Kind::Printer) return fail(ERROR_INVALID_HANDLE);
    if (!pcWritten || (!pBuf && cbBuf)) return fail(ERROR_INVALID_PARAMETER);
    if (!ph->docJob) return fail(ERROR_SPL_NO_STARTDOC);
    JobRecord j;
    if (!loadJob(ph->docJob, &j) || cancelled(j)) return fail(ERROR_PRINT_CANCELLED);
    if (cbBuf == 0) return TRUE;
    if (faults::hit(faults::Write, "WritePrinter")) return fail(ERROR_DISK_FULL);
    if (!ph->spooling) return fail(ERROR_NO_SPOOL_SPACE);
    if (!ph->spooling->write(pBuf, cbBuf)) {
        const DWORD error = GetLastError();
        // A job whose spool file was harmed cannot print: it is removed.
        if (error == ERROR_SPOOL_FILE_NOT_FOUND) deleteJobFiles(ph->docJob);
        return fail(error);
    }
    *pcWritten = cbBuf;
    return TRUE;
}

BOOL EndDocPrinter(HANDLE hPrinter) {
    auto ph = findHandle(hPrinter);
    if (!ph || ph->kind != Kind::Printer) return fail(ERROR_INVALID_HANDLE);
    if (!ph->docJob) return fail(ERROR_SPL_NO_STARTDOC);
    DWORD id = ph->docJob;
    std::shared_ptr<Spooling> spooling = std::move(ph->spooling);
    ph->docJob = 0;
    ph->spooling.reset();
    // The job's print, when it prints while spooled, is stopped before the
    // job's files go.
    auto giveUp = [&] {
        if (spooling) spooling->stop();
        deleteJobFiles(id);
    };
    JobRecord j;
    if (!loadJob(id, &j)) {  // deleted meanwhile
        if (spooling) spooling->stop();
        return TRUE;
    }
    if (cancelled(j)) {
        giveUp();
        return TRUE;
    }
    // A spool file that no longer holds what was written would print
    // something else: the job fails.
    if (spooling && !spooling->checkWhole()) {
        const DWORD error = GetLastError();
        giveUp();
        return fail(error);
    }
    // A job whose record cannot say it was spooled whole would wait as
    // "spooling" for as long as this process lives, never printed: it is
    // removed, and the caller told.
    const uint64_t size = spooling ? spooling->written() : 0;
    SetLastError(ERROR_SUCCESS);
    if (!updateJob(id, [&](JobRecord& x) {
            x.status &= ~JOB_STATUS_SPOOLING;
            x.flags |= kJobEnded;
            x.sizeLow = DWORD(size);
            x.sizeHigh = DWORD(size >> 32);
        })) {
        const DWORD error = GetLastError();
        giveUp();
        return fail(error ? error : ERROR_NO_SPOOL_SPACE);
    }
    // A job printing while spooled prints its rest now; any other, or one
    // whose print stepped back, prints from its start unless it or its
    // printer is paused.
    if (spooling) spooling->end();
    if (spooling && spooling->printsWhileSpooled() && !spooling->steppedBack()) return TRUE;
    if (!loadJob(id, &j)) return TRUE;
    PrinterRecord r;
    bool paused = (j.status & JOB_STATUS_PAUSED) || (findPrinter(ph->printer, &r) && (r.status & PRINTER_STATUS_PAUSED));
    if (!paused) spooler::printJob(id);
    return TRUE;
}

BOOL AbortPrinter(HANDLE hPrinter) {
    auto ph = findHandle(hPrinter);
    if (!ph || ph->kind != Kind::Printer) return fail(ERROR_INVALID_HANDLE);
    if (!ph->docJob) return fail(ERROR_SPL_NO_STARTDOC);
    if (ph->spooling) ph->spooling->stop();
    deleteJobFiles(ph->docJob);
    ph->docJob = 0;
    ph->spooling.reset();
    return TRUE;
}

BOOL ReadPrinter(HANDLE hPrinter, void* pBuf, DWORD cbBuf, DWORD* pNoBytesRead) {
    if (pNoBytesRead) *pNoBytesRead = 0;
    auto ph = findHandle(hPrinter);
    if (!ph) return fail(ERROR_INVALID_HANDLE);
    if (ph->kind != Kind::Job) return fail(ERROR_NOT_SUPPORTED);
    if (!pNoBytesRead || (!pBuf && cbBuf)) return fail(ERROR_INVALID_PARAMETER);
    JobRecord j;
    if (!loadJob(ph->readJob, &j)) return fail(ERROR_PRINT_CANCELLED);
    // The job's own print, while it is spooled, follows the writer.
    if (auto spooling = printingWhileSpooled(ph->readJob)) {
        if (cbBuf == 0) return TRUE;
        DWORD got = 0;
        if (!spooling->read(ph->readOffset, static_cast<BYTE*>(pBuf), cbBuf, 1, &got)) return FALSE;
        if (got && pausedBeforeTaken(ph->readJob, *spooling, ph->readOffset)) return fail(ERROR_PRINT_CANCELLED);
        ph->readOffset += got;
        spooling->taken(ph->readOffset);
        *pNoBytesRead = got;
        return TRUE;
    }
    std::ifstream spl(spooler::spoolFilePath(ph->readJob), std::ios::binary);
    if (!spl) return fail(ERROR_PRINT_CANCELLED);
    if (!spooledWhole(j)) return fail(ERROR_SPOOL_FILE_NOT_FOUND);
    spl.seekg(static_cast<std::streamoff>(ph->readOffset));
    if (!spl) return TRUE;  // at the end
    spl.read(static_cast<char*>(pBuf), cbBuf);
    DWORD got = static_cast<DWORD>(spl.gcount());
    ph->readOffset += got;
    *pNoBytesRead = got;
    return TRUE;
}

BOOL GetJobW(HANDLE hPrinter, DWORD JobId, DWORD Level, BYTE* pJob, DWORD cbBuf, DWORD* pcbNeeded) {
    return getJob<WCHAR, DEVMODEW>(hPrinter, JobId, Level, pJob, cbBuf, pcbNeeded);
}
BOOL GetJobA(HANDLE hPrinter, DWORD JobId, DWORD Level, BYTE* pJob, DWORD cbBuf, DWORD* pcbNeeded) {
    return getJob<char, DEVMODEA>(hPrinter, JobId, Level, pJob, cbBuf, pcbNeeded);
}
BOOL SetJobW(HANDLE hPrinter, DWORD JobId, DWORD Level, BYTE* pJob, DWORD Command) {
    return setJob<WCHAR, DEVMODEW>(hPrinter, JobId, Level, pJob, Command);
}
BOOL SetJobA(HANDLE hPrinter, DWORD JobId, DWORD Level, BYTE* pJob, DWORD Command) {
    return setJob<char, DEVMODEA>(hPrinter, JobId, Level, pJob, Command);
}
BOOL EnumJobsW(HANDLE hPrinter, DWORD FirstJob, DWORD NoJobs, DWORD Level, BYTE* pJob, DWORD cbBuf, DWORD* pcbNeeded,
               DWORD* pcReturned) {
    return enumJobs<WCHAR, DEVMODEW>(hPrinter, FirstJob, NoJobs, Level, pJob, cbBuf, pcbNeeded, pcReturned);
}
BOOL EnumJobsA(HANDLE hPrinter, DWORD FirstJob, DWORD NoJobs, DWORD Level, BYTE* pJob, DWORD cbBuf, DWORD* pcbNeeded,
               DWORD* pcReturned) {
    return enumJobs<char, DEVMODEA>(hPrinter, FirstJob, NoJobs, Level, pJob, cbBuf, pcbNeeded, pcReturned);
}

namespace spooler {

BOOL writeToJob(HANDLE printer, const void* data, DWORD size, DWORD* written) {
    return WritePrinter(printer, data, size, written);
}

BOOL jobAborted(HANDLE printer) {
    auto ph = findHandle(printer);
    if (!ph || !ph->docJob) return FALSE;
    JobRecord j;
    return (!loadJob(ph->docJob, &j) || cancelled(j)) ? TRUE : FALSE;
}

DWORD currentJob(HANDLE printer) {
    auto ph = findHandle(printer);
    return ph ? ph->docJob : 0;
}

std::vector<BYTE> jobData(DWORD jobId) {
    JobRecord j;
    if (!loadJob(jobId, &j)) return {};
    std::ifstream in(spoolFilePath(jobId), std::ios::binary);
    if (!in) return {};
    std::vector<BYTE> data(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>{});
    // An ended job's data is what was spooled, however the file grew since.
    if ((j.flags & kJobEnded) && data.size() > spooledSize(j)) data.resize(static_cast<size_t>(spooledSize(j)));
    return data;
}

void setPrintProcessorRunner(const std::u16string& processor, PrintProcessorRunner runner) {
    std::lock_guard<std::recursive_mutex> g(lock());
    setHandler(runners(), processor, std::move(runner));
}

void setPortWriter(const std::u16string& port, PortWriter writer) {
    std::lock_guard<std::recursive_mutex> g(lock());
    setHandler(portWriters(), port, std::move(writer));
}

std::string portFilePath(const std::u16string& port) { return portSideFile(port, ".port"); }

namespace {

// Where a port's bytes go, opened once for all the pieces of a job.
struct PortOutput {
    std::u16string port;
    PortWriter writer;
    std::ofstream file;
    bool userFile = false;
};

BOOL openPort(const std::u16string& port, const std::u16string& outputFile, PortOutput& out) {
    out.port = port;
    {
        std::lock_guard<std::recursive_mutex> g(lock());
        for (const auto& [name, w] : portWriters())
            if (wcsEqualNoCase(name, port)) out.writer = w;
    }
    if (out.writer) return TRUE;
    std::optional<fs::path> file;
    bool append = false;
    if (wcsEqualNoCase(port, u"FILE:")) {
        if (outputFile.empty()) return fail(ERROR_INVALID_PARAMETER);
        file = machine::hostPath(outputFile);
    } else if (isFilePort(port)) {
        file = machine::hostPath(port);
    } else {
        file = fs::path(portFilePath(port));
        append = true;
    }
    if (!file) return fail(ERROR_ACCESS_DENIED);
    // A file the user names is a file of the road; the spool's port files
    // stand in for a device.
    out.userFile = !append;
    if (out.userFile && (faults::hit(faults::Create, "port file") || hostfile::readOnly(*file)))
        return fail(ERROR_ACCESS_DENIED);
    out.file.open(*file, std::ios::binary | (append ? std::ios::app : std::ios::trunc));
    return out.file ? TRUE : fail(ERROR_OPEN_FAILED);
}

BOOL writePiece(PortOutput& out, const BYTE* data, DWORD size) {
    if (out.writer) return out.writer(out.port, data, size);
    if (out.userFile && faults::hit(faults::Write, "port file")) return fail(ERROR_DISK_FULL);
    out.file.write(reinterpret_cast<const char*>(data), size);
    out.file.flush();
    return out.file ? TRUE : fail(ERROR_WRITE_FAULT);
}

bool jobWanted(DWORD jobId) {
    JobRecord j;
    return loadJob(jobId, &j) && !cancelled(j);
}

// A job's turn at its port: a device port is held by one job at a time
// (a file port is the job's own). The job's stream counts as cut from its
// first byte until it ends whole.
class PortTurn {
public:
    PortTurn(DWORD jobId, const PortEnding* ending, const std::function<bool()>& atPort)
        : jobId_(jobId), ending_(ending), atPort_(atPort) {}
    ~PortTurn() { end(false); }

    // Waits for the port (`goOn` false gives up), tells that the job
    // starts there, then readies the port for the job's first byte. A job
    // given up when it starts lets go of the port untouched.
    BOOL take(PortOutput& out, const std::function<bool()>& goOn) {
        out_ = &out;
        if (out.userFile) return started();
        // The job, or the job it is printed for, may hold the port already.
        claim_ = heldPortClaim(jobId_, out.port);
        if (!claim_) {
            own_ = std::make_unique<PortClaim>();
            if (!own_->take(out.port, jobId_, goOn)) return FALSE;
            claim_ = own_.get();
        }
        if (!started()) return FALSE;
        return claim_->begin(ending_, send());
    }
    // The job's last byte went to the port.
    void ended() { end(true); }

private:
    PortClaim::Send send() {
        return [this](const BYTE* data, DWORD size) { return writePiece(*out_, data, size); };
    }
    BOOL started() { return !atPort_ || atPort_() ? TRUE : fail(ERROR_PRINT_CANCELLED); }
    void end(bool whole) {
        if (!claim_) return;
        const DWORD error = GetLastError();
        claim_->end(whole, send());
        claim_ = nullptr;
        own_.reset();
        SetLastError(error);
    }

    DWORD jobId_;
    const PortEnding* ending_;
    const std::function<bool()>& atPort_;
    PortOutput* out_ = nullptr;
    std::unique_ptr<PortClaim> own_;
    PortClaim* claim_ = nullptr;  // own_, or the one held for the job's whole print
};

// The job's data to its port as the writer spools it, each piece once the
// writer has written it whole, and dropped from the spool once the port
// took it. A job cancelled meanwhile sends nothing more.
// The port is opened with the job's first piece: a job that steps back
// has not touched it. The job then waits for its turn at the port while
// its writer goes on.
BOOL sendWhileSpooled(DWORD jobId, Spooling& spooling, const std::u16string& port, const std::u16string& outputFile,
                      const PortEnding* ending, const std::function<bool()>& atPort) {
    std::vector<BYTE> piece(kPortPiece);
    PortOutput out;
    PortTurn turn(jobId, ending, atPort);
    uint64_t at = 0;
    for (;;) {
        DWORD got = 0;
        if (!spooling.read(at, piece.data(), kPortPiece, kPortPiece, &got)) return FALSE;
        if (!jobWanted(jobId)) return fail(ERROR_PRINT_CANCELLED);
        if (pausedBeforeTaken(jobId, spooling, at)) return fail(ERROR_PRINT_CANCELLED);
        if (at == 0) {
            if (!openPort(port, outputFile, out)) return FALSE;
            auto goOn = [&] { return !spooling.stopped() && jobWanted(jobId); };
            if (!spooling.waitAside([&] { return turn.take(out, goOn); })) return FALSE;
            // Cancelled, or its writer stopped, while it waited.
            if (!goOn()) return fail(ERROR_PRINT_CANCELLED);
        }
        // A job without data still reaches its port, as an empty write.
        if (got == 0) {
            const BOOL ok = at == 0 ? writePiece(out, piece.data(), 0) : TRUE;
            if (ok) turn.ended();
            return ok;
        }
        if (!writePiece(out, piece.data(), got)) return FALSE;
        at += got;
        spooling.taken(at);
    }
}

}  // namespace

BOOL writeToPort(const std::u16string& port, const std::u16string& outputFile, const BYTE* data, DWORD size) {
    PortOutput out;
    if (!openPort(port, outputFile, out)) return FALSE;
    return writePiece(out, data, size);
}

BOOL sendJobToPort(DWORD jobId, const std::u16string& port, const std::u16string& outputFile,
                   const PortEnding* ending, const std::function<bool()>& atPort) {
    if (auto spooling = printingWhileSpooled(jobId))
        return sendWhileSpooled(jobId, *spooling, port, outputFile, ending, atPort);
    PortOutput out;
    if (!openPort(port, outputFile, out)) return FALSE;
    // A spooled job: its file must hold exactly what was spooled, or the
    // port would print something else as the job.
    JobRecord j;
    const bool known = loadJob(jobId, &j) && (j.flags & kJobEnded);
    std::ifstream in(spoolFilePath(jobId), std::ios::binary);
    if (known && (!in || !spooledWhole(j))) return fail(ERROR_SPOOL_FILE_NOT_FOUND);
    PortTurn turn(jobId, ending, atPort);
    if (!turn.take(out, [jobId] { return jobWanted(jobId); })) return FALSE;
    std::vector<BYTE> piece(kPortPiece);
    bool any = false;
    uint64_t sent = 0;
    while (in) {
        in.read(reinterpret_cast<char*>(piece.data()), static_cast<std::streamsize>(piece.size()));
        const DWORD got = static_cast<DWORD>(in.gcount());
        if (got == 0) break;
        any = true;
        if (!writePiece(out, piece.data(), got)) return FALSE;
        sent += got;
    }
    if (in.bad()) return fail(ERROR_READ_FAULT);
    if (known && sent != spooledSize(j)) return fail(ERROR_SPOOL_FILE_NOT_FOUND);
    // A job without data still reaches its port, as an empty write.
    if (!any && !writePiece(out, piece.data(), 0)) return FALSE;
    turn.ended();
    return TRUE;
}

BOOL printJob(DWORD jobId) {
    JobRecord j;
    PrinterRecord r;
    if (!loadJob(jobId, &j)) return fail(ERROR_INVALID_PARAMETER);
    // A job that prints now (its owner lives: a loaded job is never
    // abandoned) is not printed a second time beside it, as a resume or
    // restart of a job printing while spooled would otherwise do.
    if (!(j.flags & kJobEnded) || (j.status & (JOB_STATUS_PAUSED | JOB_STATUS_PRINTING)) || cancelled(j))
        return fail(ERROR_INVALID_PRINTER_STATE);
    if (!findPrinter(field(j.printer, 256), &r)) return fail(ERROR_INVALID_PRINTER_NAME);
    if (r.status & PRINTER_STATUS_PAUSED) return fail(ERROR_INVALID_PRINTER_STATE);
    return runPrint(j, r, nullptr);
}

}  // namespace spooler

namespace {

// The print of a job that prints while it is spooled, on its print thread.
BOOL printSpoolingJob(DWORD jobId) {
    auto spooling = printingWhileSpooled(jobId);
    JobRecord j;
    PrinterRecord r;
    if (!spooling || !loadJob(jobId, &j) || cancelled(j)) return fail(ERROR_PRINT_CANCELLED);
    if (!findPrinter(field(j.printer, 256), &r)) return fail(ERROR_INVALID_PRINTER_NAME);
    return runPrint(j, r, spooling.get());
}

// Runs the job through its printer's print processor and records the
// outcome: printed (and removed unless the printer keeps printed jobs), or
// failed and kept. A job printing while spooled whose file was harmed, or
// whose port took part of it before it failed, cannot print again: it is
// removed.
BOOL runPrint(const JobRecord& j, const PrinterRecord& r, Spooling* spooling) {
    const DWORD jobId = j.jobId;
    updateJob(jobId, [](JobRecord& x) {
        x.status = (x.status & ~JOB_STATUS_ERROR) | JOB_STATUS_PRINTING;
        takeOwnership(x);
    });
    std::u16string datatype = field(j.datatype, 64);
    BOOL ok = FALSE;
    struct Printing {
        DWORD before = t_printing;
        explicit Printing(DWORD id) { t_printing = id; }
        ~Printing() { t_printing = before; }
    } printing{jobId};
    // A job printed whole (not while spooled) holds its device port before
    // its print processor runs, as the platform starts one job at a time
    // on a port: a job behind another waits, shown as waiting, and its
    // processor starts (and tells of the job) once the port is its own.
    JobPortHold hold;
    auto wanted = [jobId] { return spooler::jobWanted(jobId); };
    if (!spooling && holdsPort(r.port) && !hold.take(r.port, jobId, wanted)) {
        ok = FALSE;
    } else if (auto run = runnerFor(r.processor)) {
        ok = (*run)(r.name, jobId, datatype);
    } else if (wcsEqualNoCase(r.processor, u"WinPrint")) {
        if (wcsEqualNoCase(datatype.substr(0, 3), u"RAW") || wcsEqualNoCase(datatype, u"TEXT")) {
            ok = spooler::sendJobToPort(jobId, r.port, field(j.outputFile, 260));
        } else {
            SetLastError(ERROR_INVALID_DATATYPE);
        }
    } else {
        ok = runProcessorModule(r, j);
    }
    DWORD error = GetLastError();
    // A job printed for another is done with it, unless it steps back.
    if (!(spooling && spooling->steppedBack())) notePrintedFor(jobId, 0);
    if (spooling && spooling->givenUp()) {  // its writer removes it
        SetLastError(error);
        return ok;
    }
    JobRecord after;
    if (!loadJob(jobId, &after)) return ok;
    if (spooling && spooling->steppedBack()) {  // it waits in the queue
        updateJob(jobId, [](JobRecord& x) { x.status &= ~JOB_STATUS_PRINTING; });
        SetLastError(error);
        return ok;
    }
    if (cancelled(after) || (spooling && (spooling->harmed() || (!ok && spooling->dropped())))) {
        deleteJobFiles(jobId);
        SetLastError(error);
        return ok;
    }
    updateJob(jobId, [&](JobRecord& x) {
        x.status &= ~(JOB_STATUS_PRINTING | JOB_STATUS_RESTART);
        if (ok) {
            x.status |= JOB_STATUS_PRINTED;
            x.pagesPrinted = x.totalPages;
            x.flags |= kJobPrintedOnce;
        } else {
            x.status |= JOB_STATUS_ERROR;
        }
    });
    if (ok && !(r.attributes & PRINTER_ATTRIBUTE_KEEPPRINTEDJOBS)) deleteJobFiles(jobId);
    SetLastError(error);
    return ok;
}

}  // namespace
