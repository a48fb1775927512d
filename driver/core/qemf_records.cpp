#include "driver/core/qemf_records.h"

#include <cstring>

#include "driver/core/output.h"

namespace {
void putU32(BYTE* p, ULONG v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<BYTE>(v >> (8 * i));
}
}  // namespace

void writeQemrDevmode(PDEV* pdev, const DriverDevmode& dm) {
    BYTE record[kQemrDevmodeSize];
    putU32(record, QEMR_DEVMODE);
    putU32(record + 4, kQemrDevmodeSize);
    DriverDevmode copy = dm;
    copy.dmSpoolType = SPOOLTYPE_PLAYBACK;
    std::memcpy(record + 8, &copy, sizeof(copy));
    myWrite(pdev, record, sizeof(record));
}
