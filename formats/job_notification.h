// The job notification the spooler-side components (the print processor)
// send to the status window with WM_COPYDATA: dwData the code, lpData this
// 544-byte record, little-endian, names of at most 127 UTF-16 units.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <string>

#include "platform/base/byteorder.h"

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

// The record's fields at their offsets in the 544 bytes; the encoder and
// decoder below write and read each at its offset.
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
constexpr size_t kJobNotificationSize = 544;
static_assert(sizeof(JobNotification) == kJobNotificationSize);
static_assert(offsetof(JobNotification, printer) == 0);
static_assert(offsetof(JobNotification, jobId) == 256);
static_assert(offsetof(JobNotification, port) == 260);
static_assert(offsetof(JobNotification, word516) == 516);
static_assert(offsetof(JobNotification, text) == 520);
static_assert(offsetof(JobNotification, unused525) == 525);
static_assert(offsetof(JobNotification, word526) == 526);
static_assert(offsetof(JobNotification, paperSource) == 528);
static_assert(offsetof(JobNotification, unused530) == 530);
static_assert(offsetof(JobNotification, totalPages) == 534);
static_assert(offsetof(JobNotification, unused536) == 536);
static_assert(offsetof(JobNotification, drySeconds) == 540);

// Decodes a record from its bytes (false when fewer than 544 are given).
inline bool decodeJobNotification(const uint8_t* b, size_t size, JobNotification* n) {
    if (!b || size < kJobNotificationSize) return false;
    *n = JobNotification{};
    for (size_t i = 0; i < std::size(n->printer); ++i) {
        n->printer[i] = char16_t(getU16(b + offsetof(JobNotification, printer) + 2 * i));
        n->port[i] = char16_t(getU16(b + offsetof(JobNotification, port) + 2 * i));
    }
    n->printer[127] = n->port[127] = 0;
    n->jobId = getU32(b + offsetof(JobNotification, jobId));
    n->word516 = getU32(b + offsetof(JobNotification, word516));
    std::memcpy(n->text, b + offsetof(JobNotification, text), sizeof n->text);
    n->word526 = getU16(b + offsetof(JobNotification, word526));
    n->paperSource = getU16(b + offsetof(JobNotification, paperSource));
    n->totalPages = getU16(b + offsetof(JobNotification, totalPages));
    n->drySeconds = getU32(b + offsetof(JobNotification, drySeconds));
    return true;
}

// Encodes a record to its 544 bytes: each field at its offset, every other
// byte 0.
inline void encodeJobNotification(const JobNotification& n, uint8_t* b) {
    std::memset(b, 0, kJobNotificationSize);
    for (size_t i = 0; i < std::size(n.printer); ++i) {
        putU16(b + offsetof(JobNotification, printer) + 2 * i, n.printer[i]);
        putU16(b + offsetof(JobNotification, port) + 2 * i, n.port[i]);
    }
    putU32(b + offsetof(JobNotification, jobId), n.jobId);
    putU32(b + offsetof(JobNotification, word516), n.word516);
    std::memcpy(b + offsetof(JobNotification, text), n.text, sizeof n.text);
    putU16(b + offsetof(JobNotification, word526), n.word526);
    putU16(b + offsetof(JobNotification, paperSource), n.paperSource);
    putU16(b + offsetof(JobNotification, totalPages), n.totalPages);
    putU32(b + offsetof(JobNotification, drySeconds), n.drySeconds);
}

// A record with the printer and port names (cut to 127 units) and the job
// id filled in.
inline JobNotification makeJobNotification(const std::u16string& printer, uint32_t jobId, const std::u16string& port) {
    JobNotification n{};
    std::copy_n(printer.begin(), std::min<size_t>(printer.size(), 127), n.printer);
    std::copy_n(port.begin(), std::min<size_t>(port.size(), 127), n.port);
    n.jobId = jobId;
    return n;
}

}  // namespace sw
