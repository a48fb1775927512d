#include "driver/core/qemf_records.h"

#include <cstring>

#include "driver/core/output.h"

void putU16(BYTE* p, USHORT v) {
    p[0] = static_cast<BYTE>(v);
    p[1] = static_cast<BYTE>(v >> 8);
}
void putU32(BYTE* p, ULONG v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<BYTE>(v >> (8 * i));
}
USHORT getU16(const BYTE* p) { return static_cast<USHORT>(p[0] | (p[1] << 8)); }
ULONG getU32(const BYTE* p) {
    return static_cast<ULONG>(p[0]) | (static_cast<ULONG>(p[1]) << 8) | (static_cast<ULONG>(p[2]) << 16) |
           (static_cast<ULONG>(p[3]) << 24);
}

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
    if (count > 16) return;
    ULONG size = 8 + 4 * count;
    putU32(record, type);
    putU32(record + 4, size);
    for (ULONG i = 0; i < count; ++i) putU32(record + 8 + 4 * i, values[i]);
    myWrite(pdev, record, size);
}
