// The device's fax, copy, scan and fax-forwarding settings as the control
// centre keeps them in memory, and the device's own forms of them: the
// 96-byte settings block, the 60-byte fax forwarding block and the clock.
// The device keeps two-digit years in 16-bit big-endian fields; the PC
// keeps full years.
#pragma once

#include <cstddef>
#include <string>

#include "platform/base/wintypes.h"

namespace tvn {

struct FaxSettings {
    std::string SystemID;    // at most 19 characters reach the device
    std::string SystemName;  // at most 39 characters reach the device
    BYTE Type = 0;
    BYTE RingerVolume = 0;
    BYTE SpeakerVolume = 0;
    BYTE Resolution = 0;
    BYTE Contrast = 0;
    // Filled only by the device: read back and kept, never stored in the
    // registry, sent back as 0xFF.
    BYTE Reserved1 = 0;
    BYTE Reserved2 = 0;
    WORD Reserved3 = 0;
    BYTE Reserved4 = 0;
    BYTE Reserved5 = 0;
    BYTE Reserved6 = 0;
    BYTE PaperSize = 0;
    BYTE MessageConfirm = 0;
    BYTE TXRXJournal = 0;
    BYTE RemoteReceive = 0;
    BYTE DialMode = 0;
    BYTE UseECM = 0;
    BYTE AutoReduction = 0;
    BYTE DiscardSize = 0;
    BYTE RetryInterval = 0;
    BYTE RetryCount = 0;
    BYTE AnswerRings = 0;
    BYTE ForcedMemory = 0;
    BYTE PrintID = 0;
    BYTE ReceiveMode = 0;
    BYTE PrintQuality = 0;
    bool SyncTime = false;  // registry only: send the PC's time to the device
};

struct CopySettings {
    BYTE Mode = 0;
    BYTE Contrast = 0;
    BYTE Scale = 0;
    BYTE Collate = 0;
    BYTE PaperType = 0;
    BYTE Order = 0;
};

struct ScanSettings {
    BYTE Mode = 0;
    BYTE Contrast = 0;
};

struct FaxForwardSettings {
    BYTE Status = 0;
    BYTE PrintOut = 0;
    std::string PhoneNumber;  // 46 characters reach the device
    BYTE StartDay = 0;
    BYTE StartMonth = 0;
    WORD StartYear = 0;  // full year
    BYTE StartHour = 0;
    BYTE StartMinute = 0;
    BYTE EndDay = 0;
    BYTE EndMonth = 0;
    WORD EndYear = 0;  // full year
    BYTE EndHour = 0;
    BYTE EndMinute = 0;
};

struct ClockRecord {
    BYTE Day = 0;
    BYTE Month = 0;
    WORD Year = 0;  // full year
    BYTE Hour = 0;
    BYTE Minute = 0;
    BYTE Second = 0;
};

// The device's settings block: bytes 9-104 of the CMD_GET reply, bytes
// 8-103 of the CMD_SET "A" packet.
struct SettingsBlock {
    char SystemID[20];    // zero-terminated, zero-filled
    char SystemName[40];  // zero-terminated, zero-filled
    BYTE RingerVolume;
    BYTE SpeakerVolume;
    BYTE Type;
    BYTE Resolution;
    BYTE Contrast;
    BYTE Reserved1;
    BYTE Reserved2;
    BYTE Reserved3[2];  // 16-bit, big-endian
    BYTE Reserved4;
    BYTE Reserved5;
    BYTE Reserved6;
    BYTE PaperSize;
    BYTE MessageConfirm;
    BYTE TXRXJournal;
    BYTE RemoteReceive;
    BYTE DialMode;
    BYTE UseECM;
    BYTE AutoReduction;
    BYTE DiscardSize;
    BYTE RetryInterval;
    BYTE RetryCount;
    BYTE AnswerRings;
    BYTE ForcedMemory;
    BYTE PrintID;
    BYTE ReceiveMode;
    BYTE PrintQuality;
    BYTE CopyMode;
    BYTE CopyContrast;
    BYTE CopyScale;
    BYTE CopyCollate;
    BYTE CopyPaperType;
    BYTE CopyOrder;
    BYTE ScanMode;
    BYTE ScanContrast;
    BYTE Last;  // 0 when sent
};
static_assert(sizeof(SettingsBlock) == 96);
static_assert(offsetof(SettingsBlock, SystemName) == 20 && offsetof(SettingsBlock, RingerVolume) == 60 &&
              offsetof(SettingsBlock, Type) == 62 && offsetof(SettingsBlock, Contrast) == 64 &&
              offsetof(SettingsBlock, Reserved1) == 65 && offsetof(SettingsBlock, Reserved3) == 67 &&
              offsetof(SettingsBlock, Reserved6) == 71 && offsetof(SettingsBlock, PaperSize) == 72 &&
              offsetof(SettingsBlock, PrintQuality) == 86 && offsetof(SettingsBlock, CopyMode) == 87 &&
              offsetof(SettingsBlock, CopyOrder) == 92 && offsetof(SettingsBlock, ScanMode) == 93 &&
              offsetof(SettingsBlock, ScanContrast) == 94 && offsetof(SettingsBlock, Last) == 95);

// The fax forwarding block: bytes 8-67 of the CMD_GET "S" reply and of the
// CMD_SET "S" packet.
struct FaxForwardBlock {
    BYTE Status;
    BYTE PrintOut;
    char PhoneNumber[46];  // zero-filled, no terminator when full
    BYTE StartDay;
    BYTE StartMonth;
    BYTE StartYear[2];  // year modulo 100, big-endian
    BYTE StartHour;
    BYTE StartMinute;
    BYTE EndDay;
    BYTE EndMonth;
    BYTE EndYear[2];
    BYTE EndHour;
    BYTE EndMinute;
};
static_assert(sizeof(FaxForwardBlock) == 60);
// Offsets in the packet are these plus 8.
static_assert(offsetof(FaxForwardBlock, PhoneNumber) + 8 == 10 && offsetof(FaxForwardBlock, StartDay) + 8 == 56 &&
              offsetof(FaxForwardBlock, StartYear) + 8 == 58 && offsetof(FaxForwardBlock, StartMinute) + 8 == 61 &&
              offsetof(FaxForwardBlock, EndDay) + 8 == 62 && offsetof(FaxForwardBlock, EndYear) + 8 == 64 &&
              offsetof(FaxForwardBlock, EndMinute) + 8 == 67);

// The clock: bytes 8-14 of the CMD_SET "P" packet.
struct ClockBlock {
    BYTE Day;
    BYTE Month;
    BYTE Year[2];  // year modulo 100, big-endian
    BYTE Hour;
    BYTE Minute;
    BYTE Second;
};
static_assert(sizeof(ClockBlock) == 7 && offsetof(ClockBlock, Year) == 2 && offsetof(ClockBlock, Hour) == 4 &&
              offsetof(ClockBlock, Second) == 6);

inline void putYear(BYTE out[2], unsigned fullYear) {
    unsigned y = fullYear % 100;
    out[0] = BYTE(y >> 8);
    out[1] = BYTE(y);
}
inline WORD getYear(const BYTE in[2]) { return WORD(2000 + ((unsigned(in[0]) << 8) | in[1])); }

}  // namespace tvn
