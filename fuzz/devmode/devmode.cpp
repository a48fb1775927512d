// Settings records from outside (an application's devmode, a record taken
// from a spool file or the printer data): the interface library's merge
// into the printer's record, its version conversion and its copy to the
// caller's buffer. The record handed over is as long as its header says
// (dmSize + dmDriverExtra, at least the header itself), so a read beyond
// it is seen. A merged record must be one the driver can print: its
// private part intact and nothing left out of range.
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <vector>

#include "driverui/devmode_rules.h"
#include "fuzz/machine.h"
#include "fuzz/require.h"

namespace {

constexpr size_t kHeader = offsetof(DEVMODEW, dmFields) + sizeof(DWORD);

WORD le16(const uint8_t* p) { return WORD(p[0] | p[1] << 8); }

DriverDevmode defaults() {
    DriverDevmode d{};
    Get_Defaults(&d);
    return d;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::machineRoot();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    uint8_t head[kHeader] = {};
    std::memcpy(head, data, std::min(size, kHeader));
    const size_t declared = size_t(le16(head + offsetof(DEVMODEW, dmSize))) + le16(head + offsetof(DEVMODEW, dmDriverExtra));
    std::vector<uint8_t> record(std::max(kHeader, declared), 0);
    std::memcpy(record.data(), data, std::min(size, record.size()));
    const auto* src = reinterpret_cast<const DEVMODEW*>(record.data());
    const std::vector<uint8_t> original = record;

    hasValidPrivatePart(src);

    DriverDevmode merged = defaults();
    ModifyDeviceMode(&merged, src);
    fuzz::require(hasValidPrivatePart(&merged.dm), "a merged record keeps its private part");
    DriverDevmode again = merged;
    fuzz::require(!sanitizeDevmode(&again), "a merged record is in range");

    DriverDevmode converted = defaults();
    if (ConvertDevmodeVersion(src, &converted.dm) >= 0)
        fuzz::require(converted.dm.dmSize == kDevmodePublicSize && converted.dm.dmDriverExtra == kDevmodeDriverExtra,
                      "a conversion keeps the target's sizes");

    // The caller's output buffer is as long as its input record.
    std::vector<uint8_t> out(record.size(), 0);
    CopyDevmodeOut(&merged, src, reinterpret_cast<DEVMODEW*>(out.data()));

    fuzz::require(record == original, "the caller's record is only read");
    return 0;
}
