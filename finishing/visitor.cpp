/*
 * Plays a page plan through the print processor's callback table. play reads the cancel bit before
 * each action, and dispatch maps each op to the page-print or pause callback. printPage finds the
 * page's span and devmode in the maps, and passes the devmode only when it differs from the last
 * one passed, otherwise NULL. The maps are held by reference and must outlive the visitor.
 */
#include "finishing/visitor.h"

#include <atomic>

namespace {
const char* const kModule = "PRVISIT";
}

PrintVisitor::PrintVisitor(HANDLE copy, DWORD jobId, const PageMaps& maps, int pageCount,
                           const EDFFunctionEntry* table, DWORD count, DWORD* status)
    : copy_(copy),
      jobId_(jobId),
      maps_(maps),
      pageCount_(pageCount),
      table_(table),
      count_(count),
      status_(status) {}

EDFCallback findCallback(const EDFFunctionEntry* table, DWORD count, DWORD id) {
    // A null table raises 87, the first matching id wins, and no match raises 1.
    if (!table) zarnRaise(ERROR_INVALID_PARAMETER, __LINE__, kModule);
    for (DWORD i = 0; i < count; ++i)
        if (table[i].id == id) return table[i].callback;
    zarnRaise(ERROR_INVALID_FUNCTION, __LINE__, kModule);
}

DWORD PrintVisitor::printPage(int page) {
    if (page <= 0) zarnRaise(ERROR_INVALID_PARAMETER, __LINE__, kModule);
    auto print = reinterpret_cast<EDFPrintPageProc>(lookup(EDF_PRINT_PAGE));
    auto span = maps_.pages.find(page);
    auto dm = maps_.devmodes.find(page);
    // A page missing from either map answers ERROR_GEN_FAILURE instead of raising; under OP_PRINT
    // that answer then ends the play.
    if (span == maps_.pages.end() || dm == maps_.devmodes.end()) return ERROR_GEN_FAILURE;
    const void* devmode = nullptr;
    const PageDevmode& own = dm->second;
    // The CRC is only a quick test; when it matches the bytes are still compared, so a different
    // devmode with an equal CRC is still passed.
    if (!passedAny_ || own.crc != lastCrc_ || own.bytes != lastBytes_) {
        devmode = own.bytes.data();
        passedAny_ = true;
        lastCrc_ = own.crc;
        lastBytes_ = own.bytes;
    }
    // The callback gets the copy's handle and the page's offset and size within it.
    return print(copy_, span->second.offset, span->second.size, devmode, jobId_);
}

DWORD PrintVisitor::dispatch(const PageAction& action) {
    switch (action.op) {
    case OP_PRINT: {
        for (;;) {
            DWORD answer = printPage(int(action.page));
            // ERROR_RETRY prints the same page again as often as it is answered; any other
            // non-zero answer ends the play.
            if (answer == ERROR_RETRY) continue;
            if (answer != 0) zarnRaise(answer, __LINE__, kModule);
            return 0;
        }
    }
    case OP_PRINT_ONCE:
        // A side is printed once whatever it answers; a bad page number only
        // skips it.
        if (int(action.page) <= 0) return ERROR_INVALID_PARAMETER;
        return printPage(int(action.page));
    case OP_PAUSE: {
        auto pause = reinterpret_cast<EDFPauseProc>(lookup(EDF_PAUSE));
        pause(copy_, jobId_);
        return 0;
    }
    case OP_PRINT_LAST:
        // The last and last-but-one ops use the stream's page count, not the action's page.
        if (pageCount_ < 1) return ERROR_INVALID_PARAMETER;
        return printPage(pageCount_);
    case OP_PRINT_LAST_BUT_ONE:
        if (pageCount_ < 2) return ERROR_INVALID_PARAMETER;
        return printPage(pageCount_ - 1);
    default:
        // Unknown ops do nothing.
        return 0;
    }
}

void PrintVisitor::play(const PagePlan& plan) {
    // Every raised error, cancellation included, is swallowed here, so EDFStartPrinting still
    // removes the job and answers 0.
    try {
        for (uint64_t i = 0, n = plan.size(); i < n; ++i) {
            // Only the cancel bit is read here, and a null status word skips the check.
            if (status_ && (std::atomic_ref<DWORD>(*status_).load() & EDF_STATUS_CANCELLED))
                zarnRaise(ERROR_PRINT_CANCELLED, __LINE__, kModule);
            dispatch(plan.at(i));
        }
    } catch (const ZarnException&) {
        // The play ends at the first raised error; the job still counts as printed.
    }
}
