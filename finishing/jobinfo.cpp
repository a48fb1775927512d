/*
 * Parses the job information record at the start of the spool stream through a JobReader, and
 * answers whether the job needs finishing and how many copies to plan. readJobInfo reads an 8-byte
 * header (type, then size). It reads the rest of the record only when the type is job information,
 * and checks every count against the record size. It records in consumed how many stream bytes it
 * took, which SpoolFile::clone later pads over.
 */
#include "finishing/jobinfo.h"

#include "finishing/zarn.h"
#include "platform/base/byteorder.h"

namespace {
const char* const kModule = "JOBINFO";

// The largest record a job information can be: the fixed part and a field
// map of 65,535 entries.
constexpr uint32_t kJobInfoMaxSize = qemf::jobinfo::kFixedSize + 4u * 0xFFFFu;

// The caller passes its own line, so the raised error names the read that failed.
void readExactly(const JobReader& read, uint8_t* buffer, DWORD size, int line) {
    DWORD got = 0;
    if (!read(buffer, size, &got)) zarnRaiseLastError(line, kModule);
    // A short read is the end of the data: the record is truncated.
    if (got != size) zarnRaise(ERROR_INVALID_DATA, line, kModule);
}
}  // namespace

bool JobInfo::finishingNeeded() const {
    if (!valid) return false;
    // Finishing is needed when some devmode fields vary per page, manual duplex is on (duplex not
    // 1), pages are reversed, or more than one copy is asked for.
    return !fieldMap.empty() || duplex != 1 || reverse != 0 || copies > 1;
}

int JobInfo::planCopies() const {
    // Examples: copies of -3 or 0 plan 1, 150 plans 99, 5 plans 5, and invalid information plans
    // 1.
    if (!valid || copies < 1) return 1;
    return copies > kMaxCopies ? kMaxCopies : copies;
}

void readJobInfo(JobInfo& info, const JobReader& read) {
    // Starting from defaults means a stream whose first record is not job information leaves info
    // invalid, with consumed 8.
    info = JobInfo{};
    uint8_t header[8];
    readExactly(read, header, sizeof header, __LINE__);
    info.consumed = sizeof header;
    uint32_t type = getU32(header);
    uint32_t size = getU32(header + 4);
    if (type == QEMR_PAGEINDEX) zarnRaise(ERROR_NO_DATA, __LINE__, kModule);
    if (type != QEMR_JOBINFO) return;
    // Bounds the allocation: the size must hold the fixed part and may not exceed the fixed part
    // plus 65,535 map entries.
    if (size < qemf::jobinfo::kFixedSize || size > kJobInfoMaxSize) zarnRaise(ERROR_INVALID_DATA, __LINE__, kModule);
    std::vector<uint8_t> record(size);
    std::copy(header, header + 8, record.begin());
    readExactly(read, record.data() + 8, size - 8, __LINE__);
    info.consumed = size;
    const uint8_t* r = record.data();
    namespace f = qemf::jobinfo;
    uint16_t fieldCount = getU16(r + f::kFieldCount);
    // The declared entries must fit in the record, so the loop's reads stay inside it; for
    // example, 10 entries need kFixedSize + 40 bytes.
    if (f::kFixedSize + 4u * fieldCount > size) zarnRaise(ERROR_INVALID_DATA, __LINE__, kModule);
    info.recordSize = size;
    info.reserved = getU32(r + f::kReserved);
    info.copies = getI16(r + f::kCopies);
    info.collate = getU16(r + f::kCollate);
    info.reverse = getU16(r + f::kReverse);
    info.duplex = getU16(r + f::kDuplex);
    info.sheet = getU16(r + f::kSheet);
    for (uint16_t i = 0; i < fieldCount; ++i) {
        FieldMapEntry e{getU16(r + f::kFields + 4 * i), getU16(r + f::kFields + 2 + 4 * i)};
        // A zero-length field is treated as invalid data.
        if (e.length == 0) zarnRaise(ERROR_INVALID_DATA, __LINE__, kModule);
        info.fieldMap.push_back(e);
    }
    info.valid = true;
}
