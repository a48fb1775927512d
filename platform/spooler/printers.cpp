// Printers: add, open, close, delete, get, set, enumerate.
#include <algorithm>

#include "platform/base/machine.h"
#include "platform/spooler/internal.h"

using namespace spooler::detail;

namespace {

// kGenericRead and kGenericWrite are folded away by mapAccess. kAdministerRights is the set that
// openPrinter grants only to an administrator.
constexpr DWORD kGenericRead = 0x80000000u;
constexpr DWORD kGenericWrite = 0x40000000u;
constexpr DWORD kAdministerRights = PRINTER_ACCESS_ADMINISTER | DELETE | WRITE_DAC | WRITE_OWNER;

// Turns generic bits into printer rights, then clears the generic bits. Read, write and execute
// each give only use and read-control, and GENERIC_ALL gives all access. A request of 0 (no
// defaults) becomes PRINTER_ACCESS_USE; kGenericWrite alone becomes PRINTER_ACCESS_USE |
// READ_CONTROL.
DWORD mapAccess(DWORD access) {
    if (access & GENERIC_ALL) access |= PRINTER_ALL_ACCESS;
    if (access & kGenericRead) access |= PRINTER_ACCESS_USE | READ_CONTROL;
    if (access & kGenericWrite) access |= PRINTER_ACCESS_USE | READ_CONTROL;
    if (access & GENERIC_EXECUTE) access |= PRINTER_ACCESS_USE | READ_CONTROL;
    // A non-administrator asking for the most allowed gets only use, so this bit by itself never
    // trips the administrator check in openPrinter.
    if (access & MAXIMUM_ALLOWED) access |= callerIsAdministrator() ? PRINTER_ALL_ACCESS : PRINTER_ACCESS_USE;
    access &= ~(GENERIC_ALL | kGenericRead | kGenericWrite | GENERIC_EXECUTE | MAXIMUM_ALLOWED);
    return access ? access : PRINTER_ACCESS_USE;
}

// "Printer", "Printer,LocalsplOnly", "Printer,Job 12", "Printer, Job 12".
void splitName(const std::u16string& full, std::u16string* printer, DWORD* job) {
    *job = 0;
    // The printer name is everything before the first comma. Only a suffix of "Job " followed by
    // digits selects a job; any other suffix, such as "LocalsplOnly", is ignored and the printer
    // itself is opened.
    size_t comma = full.find(u',');
    *printer = full.substr(0, comma);
    if (comma == std::u16string::npos) return;
    std::string rest = toUtf8(full.substr(comma + 1));
    size_t i = rest.find_first_not_of(' ');
    if (i == std::string::npos) return;
    rest = rest.substr(i);
    // The match on "Job " ignores case, and the length test requires at least one character after
    // it.
    if (rest.size() > 4 && strEqualNoCase(rest.substr(0, 4), "Job ")) {
        DWORD id = 0;
        bool digits = true;
        for (char c : rest.substr(4)) {
            // The guard runs before each new digit, so at most eight digits are taken and the
            // DWORD cannot overflow. "Job 12" gives 12, while "Job 12a" or a nine-digit number
            // gives no job.
            if (c < '0' || c > '9' || id > 9999999) {
                digits = false;
                break;
            }
            id = id * 10 + static_cast<DWORD>(c - '0');
        }
        // A bad suffix or "Job 0" leaves *job at 0, so the name opens the printer instead of
        // failing.
        if (digits && id) *job = id;
    }
}

BOOL openPrinter(const std::u16string& fullName, HANDLE* result, DWORD desired, const std::u16string& datatype,
                 const std::vector<BYTE>& devmode) {
    // *result is cleared first, so every failure below leaves a null handle.
    if (!result) return fail(ERROR_INVALID_PARAMETER);
    *result = 0;
    auto h = std::make_shared<PrinterHandle>();
    h->datatype = datatype;
    h->devmode = devmode;
    DWORD access = mapAccess(desired);
    // Administer rights are refused before the name is looked up, so a non-administrator asking
    // for them gets ERROR_ACCESS_DENIED even for a printer that does not exist.
    if ((access & (kAdministerRights | SERVER_ACCESS_ADMINISTER)) && !callerIsAdministrator())
        return fail(ERROR_ACCESS_DENIED);
    h->access = access;
    // An empty name opens the local server, and no printer record is read.
    if (fullName.empty()) {
        h->kind = Kind::Server;
        *result = addHandle(h);
        return TRUE;
    }
    std::u16string name;
    DWORD job = 0;
    splitName(fullName, &name, &job);
    PrinterRecord r;
    if (!findPrinter(name, &r)) return fail(ERROR_INVALID_PRINTER_NAME);
    // The handle keeps the stored record's name, not the caller's spelling of it.
    h->printer = r.name;
    if (job) {
        JobRecord j;
        // The job must exist and belong to this printer, with names compared ignoring case;
        // otherwise the whole name is reported as invalid.
        if (!loadJob(job, &j) || !wcsEqualNoCase(field(j.printer, 256), r.name)) return fail(ERROR_INVALID_PRINTER_NAME);
        h->kind = Kind::Job;
        h->readJob = job;
    }
    *result = addHandle(h);
    return TRUE;
}

// Shared by get, set and delete. It rejects server and unknown handles and reloads the printer
// into *r, failing if the printer was deleted after the open; the cause is left in the last error.
std::shared_ptr<PrinterHandle> printerHandle(HANDLE h, PrinterRecord* r) {
    auto ph = findHandle(h);
    if (!ph || ph->kind == Kind::Server) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    if (!findPrinter(ph->printer, r)) {
        SetLastError(ERROR_INVALID_PRINTER_NAME);
        return nullptr;
    }
    return ph;
}

// Copies a level-2 structure of either character width into u16 strings and devmode bytes, so the
// A and W callers share one path.
template <typename Ch, typename Dm>
struct AddInfo {
    std::u16string name, port, driver, processor, datatype, parameters, share, comment, location, sepFile;
    DWORD attributes, priority, defaultPriority, startTime, untilTime;
    std::vector<BYTE> devmode;
    explicit AddInfo(const PrinterInfo2T<Ch, Dm>& p)
        : name(str(p.pPrinterName)), port(str(p.pPortName)), driver(str(p.pDriverName)),
          processor(str(p.pPrintProcessor)), datatype(str(p.pDatatype)), parameters(str(p.pParameters)),
          share(str(p.pShareName)), comment(str(p.pComment)), location(str(p.pLocation)), sepFile(str(p.pSepFile)),
          attributes(p.Attributes), priority(p.Priority), defaultPriority(p.DefaultPriority),
          startTime(p.StartTime), untilTime(p.UntilTime), devmode(devmodeBytes(p.pDevMode)) {}
};

// WinPrint is always accepted without a registry key; any other processor needs its key. The key
// is closed at once, and only whether it was nonzero is used.
bool processorKnown(const std::u16string& processor) {
    if (wcsEqualNoCase(processor, u"WinPrint")) return true;
    HKEY key = openKey(spooler::printProcessorKeyPath(processor), false);
    closeKey(key);
    return key != 0;
}

bool datatypeAllowed(const std::u16string& processor, const std::u16string& datatype) {
    std::vector<std::u16string> types = spooler::printProcessorDatatypes(processor);
    // Any datatype passes when the processor lists none.
    if (types.empty()) return true;  // the processor did not say
    return std::any_of(types.begin(), types.end(), [&](const auto& t) { return wcsEqualNoCase(t, datatype); });
}

// Checks the level-2 fields that name other records; the error or 0.
DWORD checkLinks(const PrinterRecord& r) {
    // Checks run in a fixed order (driver, processor, datatype, port) and the first failure wins.
    // The port only has to be non-empty; no port record is looked up.
    DriverRecord d;
    if (!findDriver(r.driver, &d)) return ERROR_UNKNOWN_PRINTER_DRIVER;
    if (!processorKnown(r.processor)) return ERROR_UNKNOWN_PRINTPROCESSOR;
    if (!datatypeAllowed(r.processor, r.datatype)) return ERROR_INVALID_DATATYPE;
    if (r.port.empty()) return ERROR_UNKNOWN_PORT;
    return 0;
}

// Fills defaults: an empty processor becomes WinPrint, an empty datatype RAW, and priority 0
// becomes 1. A stored devmode is replaced only when one is given. Name and status are never
// touched.
template <typename Info>
void applyInfo(const Info& in, PrinterRecord* r) {
    r->port = in.port;
    r->driver = in.driver;
    r->processor = in.processor.empty() ? std::u16string(u"WinPrint") : in.processor;
    r->datatype = in.datatype.empty() ? std::u16string(u"RAW") : in.datatype;
    r->parameters = in.parameters;
    r->share = in.share;
    r->comment = in.comment;
    r->location = in.location;
    r->sepFile = in.sepFile;
    r->attributes = in.attributes;
    r->priority = in.priority ? in.priority : 1;
    r->defaultPriority = in.defaultPriority;
    r->startTime = in.startTime;
    r->untilTime = in.untilTime;
    if (!in.devmode.empty()) r->devmode = in.devmode;
}

template <typename Ch, typename Dm>
HANDLE addPrinter(const Ch* server, DWORD level, BYTE* info) {
    // Only the local machine (null or empty server name), level 2, and an administrator caller are
    // accepted.
    if (server && *server) return fail(ERROR_INVALID_PRINTER_NAME), 0;
    if (level != 2) return fail(ERROR_INVALID_LEVEL), 0;
    if (!info) return fail(ERROR_INVALID_PARAMETER), 0;
    if (!callerIsAdministrator()) return fail(ERROR_ACCESS_DENIED), 0;
    AddInfo<Ch, Dm> in(*reinterpret_cast<const PrinterInfo2T<Ch, Dm>*>(info));
    // Names are 1 to 220 units long. A comma is refused because splitName would cut the name there
    // when it is opened; backslash and '!' are also refused.
    if (in.name.empty() || in.name.size() > 220 || in.name.find_first_of(u",\\!") != std::u16string::npos)
        return fail(ERROR_INVALID_PRINTER_NAME), 0;
    PrinterRecord r;
    {
        // One machine-wide transaction: two programs adding the same
        // printer cannot both succeed.
        registry::RegistryTransaction tx;
        // The existence check and the save share the transaction, and the name check above ran
        // first. A failed link check returns before savePrinter and commit.
        if (findPrinter(in.name, &r)) return fail(ERROR_PRINTER_ALREADY_EXISTS), 0;
        r = PrinterRecord{};
        r.name = in.name;
        applyInfo(in, &r);
        if (DWORD e = checkLinks(r)) return fail(e), 0;
        savePrinter(r);
        if (tx.commit() != ERROR_SUCCESS) return fail(ERROR_CANTWRITE), 0;
    }
    HANDLE h = 0;
    // The creator gets a handle with full access. If the open fails, h stays 0 and the add still
    // goes on.
    openPrinter(r.name, &h, PRINTER_ALL_ACCESS, u"", {});
    // The driver's configuration library completes the printer; it may
    // delete it again (then adding failed).
    printerEvent(r.driver, r.name, SPOOLER_PRINTER_EVENT_INITIALIZE);
    // The initialize event may remove the printer, so it is looked up again. If it is gone, the
    // handle is dropped and the add fails with an invalid-name error.
    PrinterRecord after;
    if (!findPrinter(r.name, &after)) {
        if (h) removeHandle(h);
        return fail(ERROR_INVALID_PRINTER_NAME), 0;
    }
    return h;
}

template <typename Ch, typename Dm>
void fillInfo2(Packer& p, PrinterInfo2T<Ch, Dm>& o, const PrinterRecord& r, DWORD jobs) {
    o.pServerName = nullptr;
    o.pPrinterName = p.put(r.name, static_cast<Ch*>(nullptr));
    o.pShareName = p.put(r.share, static_cast<Ch*>(nullptr));
    o.pPortName = p.put(r.port, static_cast<Ch*>(nullptr));
    o.pDriverName = p.put(r.driver, static_cast<Ch*>(nullptr));
    o.pComment = p.put(r.comment, static_cast<Ch*>(nullptr));
    o.pLocation = p.put(r.location, static_cast<Ch*>(nullptr));
    o.pDevMode = p.putDevmode(r.devmode, static_cast<Dm*>(nullptr));
    o.pSepFile = p.put(r.sepFile, static_cast<Ch*>(nullptr));
    o.pPrintProcessor = p.put(r.processor, static_cast<Ch*>(nullptr));
    o.pDatatype = p.put(r.datatype, static_cast<Ch*>(nullptr));
    o.pParameters = p.put(r.parameters, static_cast<Ch*>(nullptr));
    o.pSecurityDescriptor = nullptr;
    o.Attributes = r.attributes;
    o.Priority = r.priority;
    o.DefaultPriority = r.defaultPriority;
    o.StartTime = r.startTime;
    o.UntilTime = r.untilTime;
    o.Status = r.status;
    o.cJobs = jobs;
    o.AveragePPM = 0;
}

template <typename Ch>
void fillInfo1(Packer& p, PrinterInfo1T<Ch>& o, const PrinterRecord& r) {
    o.Flags = 0x00800000;  // PRINTER_ENUM_ICON8: a printer
    // The description joins name, driver and location with commas, e.g. "Laser,LaserDrv,Hall".
    o.pDescription = p.put(r.name + u"," + r.driver + u"," + r.location, static_cast<Ch*>(nullptr));
    o.pName = p.put(r.name, static_cast<Ch*>(nullptr));
    o.pComment = p.put(r.comment, static_cast<Ch*>(nullptr));
}

template <typename Ch>
void fillInfo4(Packer& p, PrinterInfo4T<Ch>& o, const PrinterRecord& r) {
    o.pPrinterName = p.put(r.name, static_cast<Ch*>(nullptr));
    o.pServerName = nullptr;
    // Level 4 always adds the local attribute to the stored attributes.
    o.Attributes = r.attributes | PRINTER_ATTRIBUTE_LOCAL;
}

template <typename Ch>
void fillInfo5(Packer& p, PrinterInfo5T<Ch>& o, const PrinterRecord& r) {
    o.pPrinterName = p.put(r.name, static_cast<Ch*>(nullptr));
    o.pPortName = p.put(r.port, static_cast<Ch*>(nullptr));
    o.Attributes = r.attributes;
    // These timeouts are fixed values, not fields of the record.
    o.DeviceNotSelectedTimeout = 15000;
    o.TransmissionRetryTimeout = 45000;
}

template <typename Ch, typename Dm>
BOOL answerPrinters(const std::vector<PrinterRecord>& list, DWORD level, BYTE* buf, DWORD cb, DWORD* needed) {
    // Only levels 1, 2, 4 and 5 are answered; any other level fails with ERROR_INVALID_LEVEL even
    // for an empty list. Level 2 counts each printer's jobs at the time of the answer.
    switch (level) {
    case 1:
        return answerRecords<PrinterInfo1T<Ch>>(buf, cb, needed, list.size(),
                                                [&](Packer& p, auto& o, size_t i) { fillInfo1<Ch>(p, o, list[i]); });
    case 2:
        return answerRecords<PrinterInfo2T<Ch, Dm>>(buf, cb, needed, list.size(), [&](Packer& p, auto& o, size_t i) {
            fillInfo2<Ch, Dm>(p, o, list[i], static_cast<DWORD>(jobsOf(list[i].name).size()));
        });
    case 4:
        return answerRecords<PrinterInfo4T<Ch>>(buf, cb, needed, list.size(),
                                                [&](Packer& p, auto& o, size_t i) { fillInfo4<Ch>(p, o, list[i]); });
    case 5:
        return answerRecords<PrinterInfo5T<Ch>>(buf, cb, needed, list.size(),
                                                [&](Packer& p, auto& o, size_t i) { fillInfo5<Ch>(p, o, list[i]); });
    default:
        return fail(ERROR_INVALID_LEVEL);
    }
}

template <typename Ch, typename Dm>
BOOL getPrinter(HANDLE h, DWORD level, BYTE* buf, DWORD cb, DWORD* needed) {
    if (!needed) return fail(ERROR_INVALID_PARAMETER);
    PrinterRecord r;
    if (!printerHandle(h, &r)) return FALSE;
    // One printer is answered through the same packing as enumeration, as a list of one.
    return answerPrinters<Ch, Dm>({r}, level, buf, cb, needed);
}

template <typename Ch, typename Dm>
BOOL enumPrinters(DWORD flags, const Ch* name, DWORD level, BYTE* buf, DWORD cb, DWORD* needed, DWORD* returned) {
    if (!needed || !returned) return fail(ERROR_INVALID_PARAMETER);
    *returned = 0;
    std::vector<PrinterRecord> list;
    // Only the local, default and name flags list anything, and only when no name is given. A
    // named server or other flags give an empty list, which still goes through answerPrinters so
    // needed is filled.
    bool local = (flags & (PRINTER_ENUM_LOCAL | PRINTER_ENUM_DEFAULT | PRINTER_ENUM_NAME)) != 0;
    if (local && (!name || !*name)) {
        for (const std::u16string& n : printerNames()) {
            PrinterRecord r;
            if (findPrinter(n, &r)) list.push_back(r);
            // With exactly the default flag, the first printer found is the whole answer; the
            // order of printerNames decides which one it is.
            if (flags == PRINTER_ENUM_DEFAULT && !list.empty()) break;
        }
    }
    if (!answerPrinters<Ch, Dm>(list, level, buf, cb, needed)) return FALSE;
    *returned = static_cast<DWORD>(list.size());
    return TRUE;
}

template <typename Ch, typename Dm>
BOOL setPrinterLocked(HANDLE h, DWORD level, BYTE* info, DWORD command) {
    PrinterRecord r;
    auto ph = printerHandle(h, &r);
    if (!ph) return FALSE;
    if (!(ph->access & PRINTER_ACCESS_ADMINISTER)) return fail(ERROR_ACCESS_DENIED);
    if (level == 2) {
        if (!info) return fail(ERROR_INVALID_PARAMETER);
        AddInfo<Ch, Dm> in(*reinterpret_cast<const PrinterInfo2T<Ch, Dm>*>(info));
        PrinterRecord changed = r;
        applyInfo(in, &changed);
        if (DWORD e = checkLinks(changed)) return fail(e);
        savePrinter(changed);
        // r takes the saved fields so that a command below saves on top of them, not on top of the
        // old record.
        r = changed;
    } else if (level == 5) {
        if (!info) return fail(ERROR_INVALID_PARAMETER);
        const auto* p5 = reinterpret_cast<const PrinterInfo5T<Ch>*>(info);
        if (str(p5->pPortName).empty()) return fail(ERROR_UNKNOWN_PORT);
        r.port = str(p5->pPortName);
        r.attributes = p5->Attributes;
        savePrinter(r);
    } else if (level != 0) {
        return fail(ERROR_INVALID_LEVEL);
    }
    // The command runs after any level change is saved, so an unknown command fails with the new
    // fields already stored.
    switch (command) {
    case 0: break;
    case PRINTER_CONTROL_PAUSE: r.status |= PRINTER_STATUS_PAUSED; savePrinter(r); break;
    case PRINTER_CONTROL_RESUME: r.status &= ~PRINTER_STATUS_PAUSED; savePrinter(r); break;
    // Purge deletes the files of jobs that finished spooling right away; any other job is only
    // marked deleting.
    case PRINTER_CONTROL_PURGE:
        for (const JobRecord& j : jobsOf(r.name)) {
            if (j.flags & kJobEnded)
                deleteJobFiles(j.jobId);
            else
                updateJob(j.jobId, [](JobRecord& x) { x.status |= JOB_STATUS_DELETING; });
        }
        break;
    default: return fail(ERROR_INVALID_PARAMETER);
    }
    return TRUE;
}

// A printer that runs again prints the jobs that waited for it.
template <typename Ch, typename Dm>
BOOL setPrinter(HANDLE h, DWORD level, BYTE* info, DWORD command) {
    if (!setPrinterLocked<Ch, Dm>(h, level, info, command)) return FALSE;
    // After a resume, each job that finished spooling, was never printed and is not itself paused
    // is started. The handle was just accepted by setPrinterLocked.
    if (command == PRINTER_CONTROL_RESUME) {
        auto ph = findHandle(h);
        for (const JobRecord& j : jobsOf(ph->printer))
            if ((j.flags & kJobEnded) && !(j.flags & kJobPrintedOnce) && !(j.status & JOB_STATUS_PAUSED))
                spooler::printJob(j.jobId);
    }
    return TRUE;
}

}  // namespace

HANDLE AddPrinterW(const WCHAR* pName, DWORD Level, BYTE* pPrinter) {
    return addPrinter<WCHAR, DEVMODEW>(pName, Level, pPrinter);
}
HANDLE AddPrinterA(const char* pName, DWORD Level, BYTE* pPrinter) {
    return addPrinter<char, DEVMODEA>(pName, Level, pPrinter);
}

BOOL OpenPrinterW(const WCHAR* pPrinterName, HANDLE* phPrinter, const PRINTER_DEFAULTSW* pDefault) {
    // Without defaults, access 0 maps to use only, with an empty datatype and no devmode.
    return openPrinter(str(pPrinterName), phPrinter, pDefault ? pDefault->DesiredAccess : 0,
                       pDefault ? str(pDefault->pDatatype) : u"", pDefault ? devmodeBytes(pDefault->pDevMode)
                                                                            : std::vector<BYTE>{});
}
BOOL OpenPrinterA(const char* pPrinterName, HANDLE* phPrinter, const PRINTER_DEFAULTSA* pDefault) {
    return openPrinter(str(pPrinterName), phPrinter, pDefault ? pDefault->DesiredAccess : 0,
                       pDefault ? str(pDefault->pDatatype) : u"", pDefault ? devmodeBytes(pDefault->pDevMode)
                                                                            : std::vector<BYTE>{});
}

BOOL ClosePrinter(HANDLE hPrinter) {
    auto ph = findHandle(hPrinter);
    if (!ph) return fail(ERROR_INVALID_HANDLE);
    // A document left open ends with the handle, as the platform does.
    if (ph->docJob) EndDocPrinter(hPrinter);
    // The handle is removed only after any open document has ended through it.
    removeHandle(hPrinter);
    return TRUE;
}

BOOL DeletePrinter(HANDLE hPrinter) {
    PrinterRecord r;
    std::shared_ptr<PrinterHandle> ph;
    {
        ph = printerHandle(hPrinter, &r);
        if (!ph) return FALSE;
        // Deleting needs the DELETE right. The driver is told first, then every job's files are
        // removed whatever their state, and then the printer's whole key tree.
        if (!(ph->access & DELETE)) return fail(ERROR_ACCESS_DENIED);
    }
    printerEvent(r.driver, r.name, SPOOLER_PRINTER_EVENT_DELETE);
    for (const JobRecord& j : jobsOf(r.name)) deleteJobFiles(j.jobId);
    deleteTree(spooler::printerKeyPath(r.name));
    return TRUE;
}

BOOL GetPrinterW(HANDLE hPrinter, DWORD Level, BYTE* pPrinter, DWORD cbBuf, DWORD* pcbNeeded) {
    return getPrinter<WCHAR, DEVMODEW>(hPrinter, Level, pPrinter, cbBuf, pcbNeeded);
}
BOOL GetPrinterA(HANDLE hPrinter, DWORD Level, BYTE* pPrinter, DWORD cbBuf, DWORD* pcbNeeded) {
    return getPrinter<char, DEVMODEA>(hPrinter, Level, pPrinter, cbBuf, pcbNeeded);
}
BOOL SetPrinterW(HANDLE hPrinter, DWORD Level, BYTE* pPrinter, DWORD Command) {
    return setPrinter<WCHAR, DEVMODEW>(hPrinter, Level, pPrinter, Command);
}
BOOL SetPrinterA(HANDLE hPrinter, DWORD Level, BYTE* pPrinter, DWORD Command) {
    return setPrinter<char, DEVMODEA>(hPrinter, Level, pPrinter, Command);
}
BOOL EnumPrintersW(DWORD Flags, const WCHAR* Name, DWORD Level, BYTE* pPrinterEnum, DWORD cbBuf, DWORD* pcbNeeded,
                   DWORD* pcReturned) {
    return enumPrinters<WCHAR, DEVMODEW>(Flags, Name, Level, pPrinterEnum, cbBuf, pcbNeeded, pcReturned);
}
BOOL EnumPrintersA(DWORD Flags, const char* Name, DWORD Level, BYTE* pPrinterEnum, DWORD cbBuf, DWORD* pcbNeeded,
                   DWORD* pcReturned) {
    return enumPrinters<char, DEVMODEA>(Flags, Name, Level, pPrinterEnum, cbBuf, pcbNeeded, pcReturned);
}
