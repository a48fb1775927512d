/*
 * Converts JobNotification records to and from their 544-byte little-endian form one field at a
 * time, so the byte layout does not depend on the host's byte order. It also builds a record from
 * the names and a job id. Decoding and encoding use the same offsets that the header's
 * static_asserts check.
 */
#include "statuswindow/job_notification.h"

#include <algorithm>
#include <cstring>

namespace sw {

namespace {

uint16_t le16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
uint32_t le32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
void put16(uint8_t* p, uint16_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
void put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

}  // namespace

bool decodeJobNotification(const uint8_t* b, size_t size, JobNotification* n) {
    // A null or short buffer is refused before anything is written to n.
    if (!b || size < sizeof(JobNotification)) return false;
    *n = JobNotification{};
    // Each name is 128 UTF-16 units. The last unit is then forced to 0, so each string ends inside
    // its array even when the sender filled it.
    for (int i = 0; i < 128; ++i) {
        n->printer[i] = char16_t(le16(b + 2 * i));
        n->port[i] = char16_t(le16(b + 260 + 2 * i));
    }
    n->printer[127] = n->port[127] = 0;
    n->jobId = le32(b + 256);
    n->word516 = le32(b + 516);
    std::memcpy(n->text, b + 520, 5);
    n->word526 = le16(b + 526);
    n->paperSource = le16(b + 528);
    n->totalPages = le16(b + 534);
    n->drySeconds = le32(b + 540);
    return true;
}

void encodeJobNotification(const JobNotification& n, uint8_t* b) {
    // Zeroing first leaves the unused fields and any gaps at 0. The buffer b must hold at least
    // 544 bytes.
    std::memset(b, 0, sizeof(JobNotification));
    for (int i = 0; i < 128; ++i) {
        put16(b + 2 * i, n.printer[i]);
        put16(b + 260 + 2 * i, n.port[i]);
    }
    put32(b + 256, n.jobId);
    put32(b + 516, n.word516);
    std::memcpy(b + 520, n.text, 5);
    put16(b + 526, n.word526);
    put16(b + 528, n.paperSource);
    put16(b + 534, n.totalPages);
    put32(b + 540, n.drySeconds);
}

JobNotification makeJobNotification(const std::u16string& printer, uint32_t jobId, const std::u16string& port) {
    JobNotification n{};
    // At most 127 units are copied, so the zeroed last unit keeps each name terminated. Longer
    // names are cut short.
    std::copy_n(printer.begin(), std::min<size_t>(printer.size(), 127), n.printer);
    std::copy_n(port.begin(), std::min<size_t>(port.size(), 127), n.port);
    n.jobId = jobId;
    return n;
}

}  // namespace sw
