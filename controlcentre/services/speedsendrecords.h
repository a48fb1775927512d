// The Speed Send and Scan To lists in the device's forms. Speed numbers 1
// to 59 are entries, 60 to 68 the user's groups, 69 the Control Form's
// temporary group and 70 the group "SEND ALL ENTRIES" that every upload
// rebuilds.
#pragma once

#include <cstddef>
#include <string>

#include "platform/base/wintypes.h"

namespace tvn {

constexpr int kFirstGroup = 60;
constexpr int kLastUserGroup = 68;
constexpr int kControlFormGroup = 69;
constexpr const char* kControlFormGroupName = "Control Form";  // string 4000
constexpr int kSendAllGroup = 70;
constexpr int kLastEntry = 59;
constexpr size_t kMemberSetSize = 46;
constexpr int kScanToEntries = 14;

constexpr BYTE SPEEDSEND_GROUP = 0x01;
constexpr BYTE SPEEDSEND_EMAIL = 0x02;
constexpr BYTE SPEEDSEND_FAX_NO_EMAIL = 0x04;

// One entry or group as the device keeps it.
struct SpeedSendRecord {
    BYTE Number;
    char Name[20];  // zero-filled, no terminator when full
    BYTE Flags;
    BYTE Data[46];  // entry: fax number, zero-filled; group: member set
};
static_assert(sizeof(SpeedSendRecord) == 68);
static_assert(offsetof(SpeedSendRecord, Name) == 1 && offsetof(SpeedSendRecord, Flags) == 21 &&
              offsetof(SpeedSendRecord, Data) == 22);

// Speed number n is bit (n - 1) mod 8 of byte (n - 1) / 8, low bit first.
inline bool IsBitSet(int n, const BYTE* set) {
    if (n < 1 || n > int(kMemberSetSize * 8)) return false;
    return (set[(n - 1) / 8] >> ((n - 1) % 8)) & 1;
}
inline void SetBit(int n, BYTE* set, bool on) {
    if (n < 1 || n > int(kMemberSetSize * 8)) return;
    BYTE mask = BYTE(1u << ((n - 1) % 8));
    if (on)
        set[(n - 1) / 8] |= mask;
    else
        set[(n - 1) / 8] &= BYTE(~mask);
}

struct ScanToMenuEntry {
    BYTE Number = 0;
    BYTE FileType = 0;
    std::string Name;  // at most 16 characters reach the device
    std::string Application;
};

// The device's form of one Scan To entry: bytes 8-25 of the CMD_SET "F" packet.
struct ScanToRecord {
    BYTE Entry;  // entry number + 99
    BYTE FileType;
    char Name[16];  // zero-filled, no terminator when full
};
static_assert(sizeof(ScanToRecord) == 18 && offsetof(ScanToRecord, Name) == 2);

}  // namespace tvn
