#include "outside/k3print/k3print.h"

#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "finishing/edf.h"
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
    HDC dc = 0;
    bool docStarted = false;
    bool failed = false;
};

std::mutex g_playLock;
std::map<DWORD, std::shared_ptr<Playing>> g_playing;

std::shared_ptr<Playing> playingJob(DWORD jobId) {
    std::lock_guard<std::mutex> hold(g_playLock);
    auto it = g_playing.find(jobId);
    return it == g_playing.end() ? nullptr : it->second;
}

// Plays one page's records on the job's DC, set to `devmode` when given.
DWORD playPage(Playing& job, const uint8_t* records, size_t size, const void* devmode) {
    const auto* dm = static_cast<const DEVMODEW*>(devmode);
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
    if (StartPage(job.dc) <= 0) return GetLastError() ? GetLastError() : ERROR_PRINT_CANCELLED;
    QemfPlayResult played = playQemfPage(job.dc, records, size);
    if (EndPage(job.dc) <= 0) return GetLastError() ? GetLastError() : ERROR_PRINT_CANCELLED;
    if (!played.ok) return ERROR_INVALID_DATA;
    if (job.hooks && job.hooks->pagePrinted) return job.hooks->pagePrinted(PagePrint{played.pageNumber, dm != nullptr});
    return 0;
}

DWORD onBegin(HANDLE, LONG, DWORD) { return 0; }

DWORD onPrintPage(HANDLE copy, DWORD offset, DWORD size, const void* devmode, DWORD jobId) {
    auto job = playingJob(jobId);
    if (!job) return ERROR_INVALID_PARAMETER;
    std::vector<uint8_t> records(size);
    DWORD got = 0;
    if (SetFilePointer(copy, LONG(offset), nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER && GetLastError())
        return GetLastError();
    if (!ReadFile(copy, records.data(), size, &got, nullptr)) return GetLastError();
    if (got != size) return ERROR_INVALID_DATA;
    return playPage(*job, records.data(), records.size(), devmode);
}

DWORD onPause(HANDLE, DWORD jobId) {
    auto job = playingJob(jobId);
    if (job && job->hooks && job->hooks->pause) job->hooks->pause();
    return 0;
}

const EDFFunctionEntry kCallbacks[] = {
    {EDF_BEGIN, reinterpret_cast<EDFCallback>(onBegin)},
    {EDF_PRINT_PAGE, reinterpret_cast<EDFCallback>(onPrintPage)},
    {EDF_PAUSE, reinterpret_cast<EDFCallback>(onPause)},
};

// Plays the whole stream in its own order (no finishing needed).
DWORD playStraight(Playing& job, const std::u16string& spoolFile) {
    std::vector<uint8_t> stream;
    if (!readWholeFile(spoolFile, stream)) return GetLastError() ? GetLastError() : ERROR_FILE_NOT_FOUND;
    std::vector<StreamPage> pages;
    if (!splitStreamPages(stream, pages)) return ERROR_INVALID_DATA;
    for (const auto& page : pages) {
        DWORD r;
        do {
            r = playPage(job, stream.data() + page.offset, page.size, page.devmode);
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
    std::u16string jobName = printer + u",Job " + std::u16string(toWide(std::to_string(jobId)));
    if (!OpenPrinterW(jobName.c_str(), &jobHandle.h, nullptr)) return GetLastError();

    char magic[4];
    DWORD got = 0;
    if (!ReadPrinter(jobHandle.h, magic, 4, &got)) return GetLastError();
    if (got != 4 || std::string(magic, 4) != "QEMF") return ERROR_INVALID_DATATYPE;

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
        HANDLE pauseEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        answer = startPrinting(spoolFile.c_str(), &status, pauseEvent, kCallbacks, 3, jobId);
        if (pauseEvent) CloseHandle(pauseEvent);
    }
    if (answer == EDF_FINISHING_NOT_NEEDED) answer = playStraight(*job, spoolFile);
    if (job->dc) {
        if (job->docStarted) EndDoc(job->dc);
        DeleteDC(job->dc);
    }
    return answer;
}

DWORD printRawJob(const std::u16string& printer, DWORD jobId) {
    PrinterHandle printerHandle;
    if (!OpenPrinterW(printer.c_str(), &printerHandle.h, nullptr)) return GetLastError();
    std::vector<BYTE> buffer(size_t(sizeof(PRINTER_INFO_2W)) + 4096);
    DWORD needed = 0;
    if (!GetPrinterW(printerHandle.h, 2, buffer.data(), DWORD(buffer.size()), &needed)) {
        if (GetLastError() != ERROR_INSUFFICIENT_BUFFER) return GetLastError();
        buffer.resize(needed);
        if (!GetPrinterW(printerHandle.h, 2, buffer.data(), DWORD(buffer.size()), &needed)) return GetLastError();
    }
    const auto* info = reinterpret_cast<const PRINTER_INFO_2W*>(buffer.data());
    std::u16string port = info->pPortName ? info->pPortName : u"";
    std::vector<BYTE> data = spooler::jobData(jobId);
    if (!spooler::writeToPort(port, u"", data.data(), DWORD(data.size()))) return GetLastError();
    return 0;
}

}  // namespace k3print
