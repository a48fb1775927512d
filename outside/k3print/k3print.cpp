#include "outside/k3print/k3print.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "finishing/edf.h"
#include "platform/base/byteorder.h"
#include "formats/devmode.h"
#include "formats/printer_flush.h"
#include "outside/k3print/jobnotify.h"
#include "outside/k3print/qemf_player.h"
#include "outside/k3print/stream_pages.h"
#include "platform/base/lasterror.h"
#include "platform/base/module.h"
#include "platform/base/wstr.h"
#include "platform/files/fileapi.h"
#include "platform/gdi/gdi.h"
#include "platform/ipc/sync.h"
#include "platform/spooler/spooler.h"

namespace k3print {
namespace {

// One job being played: the printer DC opens with the first page's settings.
struct Playing {
    std::u16string printer;
    const Hooks* hooks = nullptr;
    HANDLE printerHandle = 0;  // for the job's state while it plays
    HDC dc = 0;
    bool docStarted = false;
    // The first page that could not be played fails the job, whatever
    // the finishing library answers (it does not look at every page's answer).
    DWORD firstFailure = 0;
    DWORD abandoned = 0;  // the failure of the page that abandoned the document
    bool cancelled = false;
    DWORD* status = nullptr;  // the finishing library's status word of the job
    // What the status window is told of the job.
    JobFacts facts;
    SHORT duplex = 0;      // of the last settings record played
    SHORT source = 0;
    DWORD drySeconds = 0;  // the longest dry time of the pages played since the last pause
};

// A 16-bit field of a settings record given as bytes.
SHORT devmodeShort(const void* devmode, size_t offset) {
    const auto* p = static_cast<const uint8_t*>(devmode) + offset;
    return getI16(p);
}

std::mutex g_playLock;
std::map<DWORD, std::shared_ptr<Playing>> g_playing;

std::shared_ptr<Playing> playingJob(DWORD jobId) {
    std::lock_guard<std::mutex> hold(g_playLock);
    auto it = g_playing.find(jobId);
    return it == g_playing.end() ? nullptr : it->second;
}

// Whether a QEMF job of `printer` is being played in this process.
bool playingOn(const std::u16string& printer) {
    std::lock_guard<std::mutex> hold(g_playLock);
    for (const auto& [id, job] : g_playing)
        if (job->printer == printer) return true;
    return false;
}

// Whether the job was cancelled (deleted from the queue) since it started.
bool jobCancelled(HANDLE printer, DWORD jobId) {
    std::vector<BYTE> buffer(sizeof(JOB_INFO_1W) + 2048);
    DWORD needed = 0;
    if (!GetJobW(printer, jobId, 1, buffer.data(), DWORD(buffer.size()), &needed)) {
        if (GetLastError() != ERROR_INSUFFICIENT_BUFFER) return true;  // no longer in the queue
        buffer.resize(needed);
        if (!GetJobW(printer, jobId, 1, buffer.data(), DWORD(buffer.size()), &needed)) return true;
    }
    const auto* info = reinterpret_cast<const JOB_INFO_1W*>(buffer.data());
    return (info->Status & (JOB_STATUS_DELETING | JOB_STATUS_DELETED)) != 0;
}

// A settings record handed with a page comes from the spool stream: it is
// the driver's 348-byte record, and its sizes must not reach past it (the
// graphics system copies dmSize + dmDriverExtra bytes of it).
bool devmodeFits(const DEVMODEW* dm) {
    return dm->dmSize >= offsetof(DEVMODEW, dmFields) + sizeof(dm->dmFields) &&
           size_t(dm->dmSize) + dm->dmDriverExtra <= kDriverDevmodeSize;
}

// Why a page failed before anything of it reached the printer: its
// settings or records cannot be played.
constexpr DWORD kUnplayablePage = ERROR_INVALID_DATA;

// Plays one page's records on the job's DC, set to `devmode` when given,
// and ends the page only when every record played: 0 or the failure.
// The records are read through first, with nothing drawn: a page that
// cannot be played fails before it starts (kUnplayablePage), so that
// nothing of it reaches the printer.
DWORD playOnDc(Playing& job, const uint8_t* records, size_t size, const DEVMODEW* dm, QemfPlayResult& played,
               bool* started) {
    *started = false;
    if (dm && !devmodeFits(dm)) return kUnplayablePage;
    if (!playQemfPage(0, records, size).ok) return kUnplayablePage;
    *started = true;
    if (!job.dc) {
        if (!dm) return ERROR_INVALID_DATA;  // the first page always brings its settings
        job.dc = CreateDCW(nullptr, job.printer.c_str(), nullptr, dm);
        if (!job.dc) return GetLastError() ? GetLastError() : ERROR_INVALID_HANDLE;
        DOCINFOW di{sizeof(DOCINFOW), u"QEMF playback", nullptr, nullptr, 0};
        if (StartDocW(job.dc, &di) == SP_ERROR) return GetLastError() ? GetLastError() : ERROR_PRINT_CANCELLED;
        job.docStarted = true;
    } else if (dm) {
        if (!ResetDCW(job.dc, dm)) return GetLastError() ? GetLastError() : ERROR_INVALID_PARAMETER;
    }
    if (dm) {
        job.duplex = devmodeShort(dm, offsetof(DEVMODEW, dmDuplex));
        job.source = devmodeShort(dm, offsetof(DEVMODEW, dmDefaultSource));
    }
    if (StartPage(job.dc) <= 0) return GetLastError() ? GetLastError() : ERROR_PRINT_CANCELLED;
    played = playQemfPage(job.dc, records, size);
    job.drySeconds = std::max(job.drySeconds, DWORD(played.pageParam));
    if (!played.ok) return ERROR_INVALID_DATA;
    if (EndPage(job.dc) <= 0) return GetLastError() ? GetLastError() : ERROR_PRINT_CANCELLED;
    return 0;
}

// Plays one page and tells the hooks. A page that fails abandons the
// document: no later page is played. As the finishing library's walk
// leaves the prints before a failed one, the pages played before it reach
// the port whole: a page that could not be played is failed before it
// starts, and the document then ends as usual, the job's end after the
// last whole page. A page that failed once started (its printer failed
// it) cuts the document short: what the port took stays, and the port
// ends the cut stream.
DWORD playPage(Playing& job, const uint8_t* records, size_t size, const void* devmode) {
    if (job.abandoned) return job.abandoned;
    QemfPlayResult played{};
    bool started = false;
    if (DWORD r = playOnDc(job, records, size, static_cast<const DEVMODEW*>(devmode), played, &started)) {
        job.abandoned = r;
        if (started && job.docStarted) {
            AbortDoc(job.dc);
            job.docStarted = false;
        }
        return r;
    }
    if (job.hooks && job.hooks->pagePrinted) return job.hooks->pagePrinted(PagePrint{played.pageNumber, devmode != nullptr});
    return 0;
}

// The callbacks answer codes; nothing they raise crosses into the
// finishing library.
template <typename Body>
DWORD guarded(Body body) {
    try {
        return body();
    } catch (const std::bad_alloc&) {
        return ERROR_NOT_ENOUGH_MEMORY;
    } catch (...) {
        return ERROR_GEN_FAILURE;
    }
}

DWORD onBegin(HANDLE, LONG, DWORD) { return 0; }

DWORD readAndPlayPage(Playing& job, HANDLE copy, DWORD offset, DWORD size, const void* devmode) {
    std::vector<uint8_t> records(size);
    DWORD got = 0;
    if (SetFilePointer(copy, LONG(offset), nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER && GetLastError())
        return GetLastError();
    if (!ReadFile(copy, records.data(), size, &got, nullptr)) return GetLastError();
    if (got != size) return ERROR_INVALID_DATA;
    return playPage(job, records.data(), records.size(), devmode);
}

// Marks the job cancelled: the finishing library stops at its next action.
void stopCancelled(Playing& job) {
    job.cancelled = true;
    if (job.status) std::atomic_ref<DWORD>(*job.status).fetch_or(EDF_STATUS_CANCELLED);
}

DWORD onPrintPage(HANDLE copy, DWORD offset, DWORD size, const void* devmode, DWORD jobId) {
    auto job = playingJob(jobId);
    if (!job) return ERROR_INVALID_PARAMETER;
    if (job->cancelled || jobCancelled(job->printerHandle, jobId)) {
        stopCancelled(*job);
        return ERROR_PRINT_CANCELLED;
    }
    DWORD r = guarded([&] { return readAndPlayPage(*job, copy, offset, size, devmode); });
    if (r != 0 && r != ERROR_RETRY && job->firstFailure == 0) job->firstFailure = r;
    return r;
}

// Between the sides of a manual duplex job: the status window lets the ink
// of the first sides dry, shows how to put the pages back (turned over the
// edge the job binds on) and, for a job fed by hand, asks for the manual
// feeder; each answer is waited for. Without a status window the pause is
// the program's own (its hook).
DWORD pauseBetweenSides(Playing* job) {
    JobFacts facts = job->facts;
    if (job->drySeconds) {
        facts.drySeconds = job->drySeconds;
        notifyStatusWindow(SM_DRYTIME, facts);
        facts.drySeconds = 0;
    }
    job->drySeconds = 0;
    DWORD flip = job->duplex == DMDUP_HORIZONTAL ? SM_FLIPDUPLEXSHORT : SM_FLIPDUPLEXSHORT2;
    bool prompted = notifyStatusWindow(flip, facts).has_value();
    if (prompted && job->source == DMBIN_MANUAL) notifyStatusWindow(SM_MANUALFEED, facts);
    if (!prompted && job->hooks && job->hooks->pause) job->hooks->pause();
    return 0;
}

DWORD onPause(HANDLE, DWORD jobId) {
    auto job = playingJob(jobId);
    // A job that will print no sheet has no paper to turn over.
    if (!job || job->abandoned || job->cancelled) return 0;
    return guarded([&] { return pauseBetweenSides(job.get()); });
}

const EDFFunctionEntry kCallbacks[] = {
    {EDF_BEGIN, reinterpret_cast<EDFCallback>(onBegin)},
    {EDF_PRINT_PAGE, reinterpret_cast<EDFCallback>(onPrintPage)},
    {EDF_PAUSE, reinterpret_cast<EDFCallback>(onPause)},
};

// Plays the whole stream in its own order (no finishing needed), from the
// job's spool file as the spooler holds it (the spool file's name handed to
// the processor is the spooler's own, not a path of the machine's drives),
// each page read when its turn comes.
DWORD playStraight(Playing& job, StreamFile& stream, bool indexed) {
    if (!indexed) return ERROR_INVALID_DATA;
    std::vector<uint8_t> records;
    for (size_t i = 0; i < stream.pageCount(); ++i) {
        if (jobCancelled(job.printerHandle, job.facts.jobId)) {
            job.cancelled = true;
            return ERROR_PRINT_CANCELLED;
        }
        const uint8_t* devmode = nullptr;
        if (!stream.readPage(i, records, devmode)) return ERROR_READ_FAULT;
        DWORD r;
        do {
            r = playPage(job, records.data(), records.size(), devmode);
        } while (r == ERROR_RETRY);
        if (r) return r;
    }
    return 0;
}

struct Library {
    HMODULE module = 0;
    ~Library() {
        if (module) FreeLibrary(module);
    }
};

struct PrinterHandle {
    HANDLE h = 0;
    ~PrinterHandle() {
        if (h) ClosePrinter(h);
    }
};

// The port the printer prints to; 0 or the error that kept it unread.
DWORD printerPort(HANDLE printer, std::u16string* port) {
    std::vector<BYTE> buffer(size_t(sizeof(PRINTER_INFO_2W)) + 4096);
    DWORD needed = 0;
    if (!GetPrinterW(printer, 2, buffer.data(), DWORD(buffer.size()), &needed)) {
        if (GetLastError() != ERROR_INSUFFICIENT_BUFFER) return GetLastError();
        buffer.resize(needed);
        if (!GetPrinterW(printer, 2, buffer.data(), DWORD(buffer.size()), &needed)) return GetLastError();
    }
    const auto* info = reinterpret_cast<const PRINTER_INFO_2W*>(buffer.data());
    *port = info->pPortName ? info->pPortName : u"";
    return 0;
}

// Tells the printer's status window that the job starts. A status window
// that answers 0 has shown the job as deleted (its cartridges cannot print
// it, or it could not claim the printer's port): the job is deleted and not
// printed. Answers whether the job may print; `announced` tells whether a
// status window took it (and is to be told of its end).
bool announceJob(HANDLE printer, const JobFacts& facts, bool* announced) {
    std::optional<LRESULT> answer = notifyStatusWindow(SM_OPENJOB, facts);
    *announced = answer.has_value() && *answer == 1;
    if (answer && *answer == 0) {
        SetJobW(printer, facts.jobId, 0, nullptr, JOB_CONTROL_DELETE);
        return false;
    }
    return true;
}

}  // namespace

DWORD printQemfJob(const std::u16string& printer, DWORD jobId, const std::u16string& spoolFile, const Hooks& hooks) {
    auto job = std::make_shared<Playing>();
    job->printer = printer;
    job->hooks = &hooks;
    {
        std::lock_guard<std::mutex> hold(g_playLock);
        g_playing[jobId] = job;
    }
    struct Forget {
        DWORD id;
        ~Forget() {
            std::lock_guard<std::mutex> hold(g_playLock);
            g_playing.erase(id);
        }
    } forget{jobId};

    PrinterHandle printerHandle, jobHandle;
    if (!OpenPrinterW(printer.c_str(), &printerHandle.h, nullptr)) return GetLastError();
    job->printerHandle = printerHandle.h;
    std::u16string jobName = printer + u",Job " + std::u16string(toWide(std::to_string(jobId)));
    if (!OpenPrinterW(jobName.c_str(), &jobHandle.h, nullptr)) return GetLastError();

    char magic[4];
    DWORD got = 0;
    if (!ReadPrinter(jobHandle.h, magic, 4, &got)) return GetLastError();
    if (got != 4 || std::string(magic, 4) != "QEMF") return ERROR_INVALID_DATATYPE;

    // The status window shows the job: its pages and how its paper is fed.
    job->facts.printer = printer;
    printerPort(printerHandle.h, &job->facts.port);
    job->facts.jobId = jobId;
    // The job's spool file: its pages counted here and played below, a page
    // at a time, when it needs no finishing.
    StreamFile stream;
    const bool indexed = stream.open(spooler::spoolFilePath(jobId));
    // The first page always brings its settings; only they are read here,
    // its records when the page plays.
    const uint8_t* firstSettings = nullptr;
    if (indexed && stream.pageCount() > 0 && stream.readSettings(0, firstSettings) && firstSettings) {
        job->facts.totalPages = WORD(std::min<size_t>(stream.pageCount(), 0xFFFF));
        job->facts.paperSource = WORD(devmodeShort(firstSettings, offsetof(DEVMODEW, dmDefaultSource)));
    }
    // The spooler runs a document's print once the job holds the printer's
    // port (its played pages go there under that hold): it starts now.
    bool announced = false;
    if (!announceJob(printerHandle.h, job->facts, &announced)) return ERROR_PRINT_CANCELLED;
    struct Close {
        const JobFacts& facts;
        bool announced;
        ~Close() {
            if (announced) notifyStatusWindow(SM_CLOSEJOB, facts);
        }
    } close{job->facts, announced};

    // The finishing library the printer names.
    WCHAR edfPath[MAX_PATH] = {};
    DWORD type = 0, needed = 0;
    DWORD r = GetPrinterDataW(printerHandle.h, u"EDF PATH", &type,
                              reinterpret_cast<BYTE*>(edfPath), sizeof edfPath - sizeof(WCHAR), &needed);
    if (r != ERROR_SUCCESS) return r;
    Library edf;
    edf.module = LoadLibraryW(edfPath);
    if (!edf.module) return GetLastError();
    auto setSpoolFile = procAs<decltype(&EDFSetSpoolFile)>(edf.module, "EDFSetSpoolFile");
    auto cloneSpoolFile = procAs<decltype(&EDFCloneSpoolFile)>(edf.module, "EDFCloneSpoolFile");
    auto startPrinting = procAs<decltype(&EDFStartPrinting)>(edf.module, "EDFStartPrinting");
    if (!setSpoolFile || !cloneSpoolFile || !startPrinting) return ERROR_PROC_NOT_FOUND;

    DWORD answer = setSpoolFile(jobHandle.h, jobId);
    if (answer == EDF_FINISHING_NEEDED) {
        if (hooks.cloneThroughJobHandle) {
            answer = cloneSpoolFile(jobHandle.h, jobId);
            if (answer != 0) return answer;
        }
        DWORD status = 0;
        job->status = &status;
        HANDLE pauseEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        answer = startPrinting(spoolFile.c_str(), &status, pauseEvent, kCallbacks, 3, jobId);
        if (pauseEvent) CloseHandle(pauseEvent);
        job->status = nullptr;
    }
    if (answer == EDF_FINISHING_NOT_NEEDED) answer = playStraight(*job, stream, indexed);
    if (job->dc) {
        // A job cancelled up to the end of its last page sends nothing more
        // (what the port took while it played stays); one whose plan ended
        // early sends the pages it played.
        if (job->docStarted) {
            if (!job->cancelled && jobCancelled(printerHandle.h, jobId)) job->cancelled = true;
            if (job->cancelled) {
                AbortDoc(job->dc);
            } else if (EndDoc(job->dc) <= 0 && job->firstFailure == 0) {
                // The pages did not reach the printer's port whole: the job failed.
                job->firstFailure = GetLastError() ? GetLastError() : ERROR_PRINT_CANCELLED;
            }
        }
        DeleteDC(job->dc);
        job->dc = 0;
    }
    if (job->cancelled) return ERROR_PRINT_CANCELLED;
    if (answer == 0 && job->firstFailure != 0) return job->firstFailure;
    return answer;
}

// How the printer's port ends this printer's stream when a job is cut
// short: the printer flush, its zeros and the eject of its command set.
spooler::PortEnding printerFlush(HANDLE printer) {
    DWORD commandSet = 0, type = 0, needed = 0;
    if (GetPrinterDataW(printer, u"CommandSet", &type, reinterpret_cast<BYTE*>(&commandSet), sizeof commandSet,
                        &needed) != ERROR_SUCCESS)
        commandSet = 0;
    spooler::PortEnding ending;
    ending.zeros = flush::kZeroBlocks * flush::kZeroBlock;
    if (commandSet == 1)
        ending.tail.assign(std::begin(flush::kEjectCommandSet1), std::end(flush::kEjectCommandSet1));
    else
        ending.tail.assign(std::begin(flush::kEject), std::end(flush::kEject));
    return ending;
}

DWORD printRawJob(const std::u16string& printer, DWORD jobId) {
    PrinterHandle printerHandle;
    if (!OpenPrinterW(printer.c_str(), &printerHandle.h, nullptr)) return GetLastError();
    JobFacts facts;
    facts.printer = printer;
    if (DWORD e = printerPort(printerHandle.h, &facts.port)) return e;
    facts.jobId = jobId;
    // The job starts when it holds the printer's port, and is announced
    // then: a job behind another waits unannounced. The pages a QEMF job
    // plays reach the printer as a raw job of the same printer while that
    // job plays: the status window shows the job they belong to, so they
    // are not announced.
    bool announced = false;
    const bool played = playingOn(printer);
    auto atPort = [&] { return played || announceJob(printerHandle.h, facts, &announced); };
    const spooler::PortEnding ending = printerFlush(printerHandle.h);
    BOOL written = spooler::sendJobToPort(jobId, facts.port, u"", &ending, atPort);
    DWORD error = GetLastError();
    if (announced) notifyStatusWindow(SM_CLOSEJOB, facts);
    if (!written) return error ? error : ERROR_WRITE_FAULT;
    return 0;
}

}  // namespace k3print
