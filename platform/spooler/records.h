// The job record kept beside each job's spool data (<root>/spool/NNNNN.SHD).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/base/wintypes.h"
#include "platform/spooler/spooler.h"

constexpr DWORD kJobRecordMagic = 0x424A3358;  // "X3JB"
constexpr DWORD kJobEnded = 0x1;               // EndDocPrinter has run
constexpr DWORD kJobPrintedOnce = 0x2;         // the print processor ran it
constexpr DWORD kJobWaitsForPort = 0x4;        // its print waits for another job to leave its port

// The record in memory, laid out as it is stored (little-endian, each field
// at its offset below); the file is read and written field by field.
struct JobRecord {
    DWORD magic;
    DWORD jobId;
    DWORD status;        // JOB_STATUS_*
    DWORD priority;
    DWORD totalPages;
    DWORD pagesPrinted;
    DWORD startTime;
    DWORD untilTime;
    DWORD submittedTick;  // GetTickCount at StartDocPrinter
    DWORD flags;          // kJob*
    DWORD ownerPid;       // process that spools it, then the one that prints it
    DWORD ownerStart;     // that process's start time (low 32 bits of its clock ticks since boot)
    SYSTEMTIME submitted;
    WCHAR printer[256];
    WCHAR document[256];
    WCHAR datatype[64];
    WCHAR user[64];
    WCHAR outputFile[260];
    WCHAR machine[32];
    DWORD sizeLow;        // bytes spooled, set when the document ended
    DWORD sizeHigh;
};
static_assert(offsetof(JobRecord, submitted) == 48);
static_assert(offsetof(JobRecord, printer) == 64);
static_assert(offsetof(JobRecord, document) == 576);
static_assert(offsetof(JobRecord, datatype) == 1088);
static_assert(offsetof(JobRecord, user) == 1216);
static_assert(offsetof(JobRecord, outputFile) == 1344);
static_assert(offsetof(JobRecord, machine) == 1864);
static_assert(offsetof(JobRecord, sizeLow) == 1928);

// The record as this spooler writes it.
constexpr size_t kJobRecordSize = 1936;
// The record of earlier builds: the same fields up to the machine name, and
// no spooled size (their jobs' size is their spool file's).
constexpr size_t kEarlierJobRecordSize = 1928;
static_assert(sizeof(JobRecord) == kJobRecordSize);

namespace spooler::detail {

// Decodes a record file's bytes: a record of either size whose magic is
// right; every text field ends inside its field. `sizeKnown` tells whether
// the record holds the job's spooled size (an earlier record does not).
// False, with what is wrong in `why`, for anything else.
bool decodeJobRecord(const BYTE* bytes, size_t size, JobRecord* record, bool* sizeKnown, std::string* why);
// The record's kJobRecordSize bytes.
std::vector<BYTE> encodeJobRecord(const JobRecord& record);

}  // namespace spooler::detail

// A port's claim (<root>/spool/<port>.claim): the file is locked by the
// job that sends to the port, so one job at a time sends there, across
// every process of the machine; a process that dies lets go of it. The
// record tells the next job whether the last holder's stream was left cut
// (it sent part of its job and did not end it) and how to end it.
constexpr DWORD kPortClaimMagic = 0x4C433358;  // "X3CL"
constexpr DWORD kPortEndingTail = 32;          // bytes of an ending's tail at most
constexpr DWORD kPortEndingZerosMost = 16u << 20;  // zero bytes of an ending at most

struct PortClaimRecord {
    DWORD magic;
    DWORD jobId;        // the job that holds the port, or held it last
    DWORD cut;          // 1 from the holder's first byte until its stream ended
    DWORD endingZeros;  // its ending: this many zero bytes, then the tail
    DWORD endingTail;
    BYTE tail[kPortEndingTail];
};
static_assert(sizeof(PortClaimRecord) == 52);
