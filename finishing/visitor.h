// Plays a job's page plan through the print processor's callbacks.
#pragma once

#include <vector>

#include "finishing/edf.h"
#include "finishing/pagemap.h"
#include "finishing/plans.h"

// The first callback of the table with the wanted id; a missing table
// raises 87, a missing id 1.
EDFCallback findCallback(const EDFFunctionEntry* table, DWORD count, DWORD id);

class PrintVisitor {
public:
    // `status`: the job's status word, read before each action (may be null).
    PrintVisitor(HANDLE copy, DWORD jobId, const PageMaps& maps, int pageCount, const EDFFunctionEntry* table,
                 DWORD count, DWORD* status = nullptr);
    virtual ~PrintVisitor() = default;
    // Carries out one action and answers its result; errors that end the
    // play are raised.
    virtual DWORD dispatch(const PageAction& action);
    // Plays every action in order; a raised error ends the play, and so
    // does the job's cancellation (the status word's cancel bit, which the
    // print processor sets when the job is cancelled while it prints).
    void play(const PagePlan& plan);

private:
    DWORD printPage(int page);
    EDFCallback lookup(DWORD id) { return findCallback(table_, count_, id); }

    HANDLE copy_;
    DWORD jobId_;
    const PageMaps& maps_;
    int pageCount_;
    const EDFFunctionEntry* table_;
    DWORD count_;
    DWORD* status_;
    // The devmode passed last; the next page with the same bytes gets NULL.
    bool passedAny_ = false;
    uint32_t lastCrc_ = 0;
    std::vector<uint8_t> lastBytes_;
};
