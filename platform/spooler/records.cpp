// The job record's bytes, field by field.
#include "platform/spooler/records.h"

#include <iterator>

#include "platform/base/byteorder.h"

namespace spooler::detail {

namespace {

// The DWORD fields before the submission time, in their order.
DWORD JobRecord::*const kWords[] = {
    &JobRecord::magic,         &JobRecord::jobId,        &JobRecord::status,    &JobRecord::priority,
    &JobRecord::totalPages,    &JobRecord::pagesPrinted, &JobRecord::startTime, &JobRecord::untilTime,
    &JobRecord::submittedTick, &JobRecord::flags,        &JobRecord::ownerPid,  &JobRecord::ownerStart,
};
// The twelve DWORD fields listed must fill exactly the 48 bytes before submitted, so a field added
// in between breaks the build until it is listed.
static_assert(std::size(kWords) * 4 == offsetof(JobRecord, submitted));

WORD SYSTEMTIME::*const kTimeWords[] = {
    &SYSTEMTIME::wYear, &SYSTEMTIME::wMonth,  &SYSTEMTIME::wDayOfWeek, &SYSTEMTIME::wDay,
    &SYSTEMTIME::wHour, &SYSTEMTIME::wMinute, &SYSTEMTIME::wSecond,    &SYSTEMTIME::wMilliseconds,
};
// The eight WORD fields listed make up the whole 16-byte SYSTEMTIME, in this order.
static_assert(std::size(kTimeWords) * 2 == sizeof(SYSTEMTIME));

// A text field: its units in the record, and where it is stored.
struct Text {
    // units points into the record itself, so decode writes straight into it; count is the field's
    // length in units.
    WCHAR* units;
    size_t count;
    size_t offset;
};

template <size_t N>
Text text(WCHAR (&units)[N], size_t offset) {
    return {units, N, offset};
}

std::vector<Text> textsOf(JobRecord& r) {
    // Each offset is the field's offsetof, so the byte layout mirrors the struct's layout for
    // these six texts.
    return {text(r.printer, offsetof(JobRecord, printer)),       text(r.document, offsetof(JobRecord, document)),
            text(r.datatype, offsetof(JobRecord, datatype)),     text(r.user, offsetof(JobRecord, user)),
            text(r.outputFile, offsetof(JobRecord, outputFile)), text(r.machine, offsetof(JobRecord, machine))};
}

}  // namespace

bool decodeJobRecord(const BYTE* bytes, size_t size, JobRecord* record, bool* sizeKnown, std::string* why) {
    // Two sizes are accepted; the earlier, shorter record has no sizeLow and sizeHigh.
    if (size != kJobRecordSize && size != kEarlierJobRecordSize) {
        *why = std::to_string(size) + " bytes, not a record of " + std::to_string(kJobRecordSize) + " or " +
               std::to_string(kEarlierJobRecordSize);
        return false;
    }
    JobRecord r{};
    size_t at = 0;
    for (DWORD JobRecord::*w : kWords) {
        r.*w = getU32(bytes + at);
        at += 4;
    }
    // The magic is checked only after all the words are read, so a wrong magic fails before any
    // text is copied.
    if (r.magic != kJobRecordMagic) {
        *why = "not a job record";
        return false;
    }
    for (WORD SYSTEMTIME::*w : kTimeWords) {
        r.submitted.*w = getU16(bytes + at);
        at += 2;
    }
    for (const Text& t : textsOf(r)) {
        for (size_t i = 0; i < t.count; ++i) t.units[i] = static_cast<WCHAR>(getU16(bytes + t.offset + 2 * i));
        // Ending each text inside its field keeps a full-length field from running into the next
        // field.
        t.units[t.count - 1] = 0;  // every text ends inside its field
    }
    *sizeKnown = size == kJobRecordSize;
    // For an earlier record the size fields stay zero, and sizeKnown tells the caller so.
    if (*sizeKnown) {
        r.sizeLow = getU32(bytes + offsetof(JobRecord, sizeLow));
        r.sizeHigh = getU32(bytes + offsetof(JobRecord, sizeHigh));
    }
    *record = r;
    return true;
}

std::vector<BYTE> encodeJobRecord(const JobRecord& record) {
    // Always the current size, so an earlier record that is encoded again gains its size fields.
    std::vector<BYTE> bytes(kJobRecordSize, 0);
    // A copy, because textsOf needs a record it can write to.
    JobRecord r = record;
    size_t at = 0;
    for (DWORD JobRecord::*w : kWords) {
        putU32(bytes.data() + at, r.*w);
        at += 4;
    }
    for (WORD SYSTEMTIME::*w : kTimeWords) {
        putU16(bytes.data() + at, r.submitted.*w);
        at += 2;
    }
    for (const Text& t : textsOf(r))
        for (size_t i = 0; i < t.count; ++i) putU16(bytes.data() + t.offset + 2 * i, t.units[i]);
    putU32(bytes.data() + offsetof(JobRecord, sizeLow), r.sizeLow);
    putU32(bytes.data() + offsetof(JobRecord, sizeHigh), r.sizeHigh);
    return bytes;
}

}  // namespace spooler::detail
