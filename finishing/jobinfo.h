// The job information record that opens a QEMF spool stream (after its
// magic): copies, collation, reverse order, manual duplex, instruction
// sheet, and the map of devmode fields whose values differ per page.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "formats/qemf_records.h"
#include "platform/base/wintypes.h"

constexpr int kMaxCopies = 99;

struct FieldMapEntry {
    uint16_t length;
    uint16_t offset;  // into the page's DriverDevmode
};

struct JobInfo {
    bool valid = false;
    uint32_t recordSize = 0;
    uint32_t reserved = 0;
    int16_t copies = 1;  // dmCopies: zero and negative values can reach the stream
    uint16_t collate = 0;
    uint16_t reverse = 0;
    uint16_t duplex = 1;  // 1 none; 2 and 3 manual duplex
    uint16_t sheet = 0;
    std::vector<FieldMapEntry> fieldMap;
    uint32_t pageCount = 0;
    // Bytes of the stream read through the job handle after the magic.
    uint32_t consumed = 0;

    bool finishingNeeded() const;
    // Copies for the plan, within what the driver offers (1 to 99): a count
    // below 1 prints once, a larger one 99 times.
    int planCopies() const;
};

// Reads from the job's data as ReadPrinter does: TRUE with the bytes read
// (0 at the end of the data), FALSE with the last error on failure.
using JobReader = std::function<BOOL(void* buffer, DWORD size, DWORD* read)>;

// Reads the job information right after the magic. A stream whose first
// record is not job information leaves `info` invalid; a stream that starts
// with the page index raises ERROR_NO_DATA; a short or failed read, or a
// record whose sizes do not hold together, raises an error.
void readJobInfo(JobInfo& info, const JobReader& read);
