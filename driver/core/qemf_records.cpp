/*
 * Builds two plain records in stack buffers and passes each to myWrite: a copy of the settings
 * record retagged with SPOOLTYPE_PLAYBACK, and a record of up to sixteen 32-bit values.
 */
#include "driver/core/qemf_records.h"

#include <cstring>

#include "driver/core/output.h"

void writeQemrDevmode(PDEV* pdev, const DriverDevmode& dm) {
    BYTE record[kQemrDevmodeSize];
    putU32(record, QEMR_DEVMODE);
    putU32(record + 4, kQemrDevmodeSize);
    DriverDevmode copy = dm;
    copy.dmSpoolType = SPOOLTYPE_PLAYBACK;
    std::memcpy(record + 8, &copy, sizeof(copy));
    myWrite(pdev, record, sizeof(record));
}

void writeQemrValues(PDEV* pdev, ULONG type, const ULONG* values, ULONG count) {
    BYTE record[8 + 4 * 16];
    // More than 16 values would not fit the 72-byte buffer, so such a call writes nothing; with
    // count 3 the record is 8 + 12 = 20 bytes.
    if (count > 16) return;
    ULONG size = 8 + 4 * count;
    putU32(record, type);
    putU32(record + 4, size);
    for (ULONG i = 0; i < count; ++i) putU32(record + 8 + 4 * i, values[i]);
    myWrite(pdev, record, size);
}
