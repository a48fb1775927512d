// The finishing library's exports. Every failure inside is a
// ZarnException; each export catches it and answers its code.

#include <atomic>
#include <new>

#include "finishing/edf.h"
#include "finishing/jobtable.h"
#include "finishing/visitor.h"
#include "platform/base/lasterror.h"
#include "platform/files/fileapi.h"
#include "platform/ipc/sync.h"
#include "platform/spooler/spooler.h"

namespace {
// Module name passed with every error raised in this file.
const char* const kModule = "EXPORT";

// readJobInfo and SpoolFile::clone share this handle, so clone continues after the bytes
// readJobInfo took; that count is why clone is given entry->info.consumed.
JobReader jobReader(HANDLE job) {
    return [job](void* buffer, DWORD size, DWORD* read) { return ReadPrinter(job, buffer, size, read); };
}

// Raises instead of returning. A null status word is invalid data, and the cancel bit raises
// ERROR_PRINT_CANCELLED. The pause bit blocks until pauseEvent is signaled, and a wait that ends
// any other way raises the last error. The word is read through atomic_ref because the print
// processor sets its bits while the job runs.
void checkStatus(DWORD* status, HANDLE pauseEvent) {
    if (!status) zarnRaise(ERROR_INVALID_DATA, __LINE__, kModule);
    DWORD word = std::atomic_ref<DWORD>(*status).load();
    if (word & EDF_STATUS_CANCELLED) zarnRaise(ERROR_PRINT_CANCELLED, __LINE__, kModule);
    if (word & EDF_STATUS_PAUSED) {
        if (WaitForSingleObject(pauseEvent, INFINITE) != WAIT_OBJECT_0) zarnRaiseLastError(__LINE__, kModule);
    }
}

// Closes the copy's handle on every path out of the play.
struct HandleCloser {
    HANDLE h;
    ~HandleCloser() {
        if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    }
};

// Turns every exception into the export's return value. A ZarnException answers its code,
// allocation failure ERROR_NOT_ENOUGH_MEMORY, and anything else ERROR_GEN_FAILURE, so no exception
// leaves the extern "C" functions.
template <typename Body>
DWORD guarded(Body body) {
    try {
        return body();
    } catch (const ZarnException& e) {
        return e.code;
    } catch (const std::bad_alloc&) {
        return ERROR_NOT_ENOUGH_MEMORY;
    } catch (...) {
        return ERROR_GEN_FAILURE;
    }
}
}  // namespace

extern "C" DWORD EDFSetSpoolFile(HANDLE job, DWORD jobId) {
    return guarded([&]() -> DWORD {
        auto entry = findOrCreateJob(jobId);
        if (job == INVALID_HANDLE_VALUE) return ERROR_INVALID_HANDLE;
        // Every run starts here: nothing an earlier run of this id left may be replayed.
        entry->reset();
        // Only the job information is read here; the bytes it took are kept for a later clone.
        readJobInfo(entry->info, jobReader(job));
        return entry->info.finishingNeeded() ? EDF_FINISHING_NEEDED : EDF_FINISHING_NOT_NEEDED;
    });
}

extern "C" DWORD EDFCloneSpoolFile(HANDLE job, DWORD jobId) {
    return guarded([&]() -> DWORD {
        auto entry = findOrCreateJob(jobId);
        if (job == INVALID_HANDLE_VALUE) return ERROR_INVALID_HANDLE;
        // clone does nothing when a copy already exists; otherwise it writes 4 + consumed padding
        // bytes first, so file offsets match stream offsets.
        entry->copy.clone(jobReader(job), entry->info.consumed);
        return 0;
    });
}

extern "C" DWORD EDFStartPrinting(const WCHAR* spoolFileName, DWORD* status, HANDLE pauseEvent,
                                  const EDFFunctionEntry* table, DWORD count, DWORD jobId) {
    return guarded([&]() -> DWORD {
        auto entry = findOrCreateJob(jobId);
        // Without valid information or anything to finish, nothing is copied or played and the
        // entry stays in the table.
        if (!entry->info.finishingNeeded()) return EDF_FINISHING_NOT_NEEDED;
        // A copy cloned through the job handle is reused; the spooler's named file is copied only
        // when there is none.
        if (!entry->copy.exists) {
            if (!spoolFileName) zarnRaise(ERROR_INVALID_PARAMETER, __LINE__, kModule);
            entry->copy.copyFrom(spoolFileName);
        }
        // The status is checked before and after the load, so a cancel or pause takes effect
        // between the long steps and before the plan is made.
        checkStatus(status, pauseEvent);
        loadSpoolCopy(entry->copy.path, entry->info, entry->maps);
        checkStatus(status, pauseEvent);
        // pageCount was just set by loadSpoolCopy from the page index.
        entry->plan = planPagePrints(entry->info, int(entry->info.pageCount));

        HANDLE copy = CreateFileA(entry->copy.path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                  0, 0);
        if (copy == INVALID_HANDLE_VALUE) zarnRaiseLastError(__LINE__, kModule);
        {
            HandleCloser closer{copy};
            // A table without EDF_BEGIN raises here, and the closer still closes the handle.
            auto begin = reinterpret_cast<EDFBeginProc>(findCallback(table, count, EDF_BEGIN));
            // The count travels as a 16-bit value, sign-extended.
            const uint64_t prints = entry->plan->prints();
            // Examples: 70,000 prints pass 4,464, and 40,000 pass -25,536. Play happens only when
            // begin answers 0; otherwise the job is still removed and 0 returned.
            if (begin(copy, LONG(int16_t(uint16_t(prints))), jobId) == 0) {
                PrintVisitor visitor(copy, jobId, entry->maps, int(entry->info.pageCount), table, count, status);
                visitor.play(*entry->plan);
            }
        }
        // Deletes the temporary copy and the entry; this is reached only when nothing above
        // raised.
        removeJob(jobId);
        return 0;
    });
}
