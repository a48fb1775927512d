// The job notification the spooler-side components send with WM_COPYDATA
// (dwData the code, lpData this record, little-endian).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace sw {

constexpr uint32_t SM_OPENJOB = 1125;
constexpr uint32_t SM_CLOSEJOB = 1127;
constexpr uint32_t SM_FLIPDUPLEXSHORT = 1131;
constexpr uint32_t SM_FLIPDUPLEXSHORT2 = 1132;
constexpr uint32_t SM_FLUSHPRINTER = 1133;
constexpr uint32_t SM_MANUALFEED = 1135;
constexpr uint32_t SM_DRYTIME = 1136;
constexpr uint32_t TS_CLEAN = 1326;
constexpr uint32_t TS_FORMFEED = 1330;
constexpr uint32_t TS_DOSPRINTFONTS = 1334;

struct JobNotification {
    char16_t printer[128];
    uint32_t jobId;
    char16_t port[128];
    uint32_t word516;
    char text[5];
    uint8_t unused525;
    uint16_t word526;
    uint16_t paperSource;
    uint8_t unused530[4];
    uint16_t totalPages;
    uint8_t unused536[4];
    uint32_t drySeconds;
};
static_assert(sizeof(JobNotification) == 544);
static_assert(offsetof(JobNotification, jobId) == 256);
static_assert(offsetof(JobNotification, port) == 260);
static_assert(offsetof(JobNotification, word516) == 516);
static_assert(offsetof(JobNotification, text) == 520);
static_assert(offsetof(JobNotification, word526) == 526);
static_assert(offsetof(JobNotification, paperSource) == 528);
static_assert(offsetof(JobNotification, totalPages) == 534);
static_assert(offsetof(JobNotification, drySeconds) == 540);

// Decodes a record from its bytes (false when fewer than 544 are given).
bool decodeJobNotification(const uint8_t* bytes, size_t size, JobNotification* out);
// Encodes a record to its 544 bytes.
void encodeJobNotification(const JobNotification& n, uint8_t* bytes);
// A record with the printer and port names and the job id filled in.
JobNotification makeJobNotification(const std::u16string& printer, uint32_t jobId, const std::u16string& port);

}  // namespace sw
