// A device port's claim: one job at a time sends to it, across every
// process of the machine, and a stream cut short is ended before the next
// job's first byte.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>

#include "platform/base/clock.h"
#include "platform/base/machine.h"
#include "platform/spooler/internal.h"

namespace spooler::detail {

namespace {

// How often a job waiting for its port tries again, and how many tries
// apart it asks whether it is still wanted.
constexpr DWORD kRetryMs = 10;
constexpr int kTriesPerCheck = 10;

PortClaimRecord readRecord(int fd) {
    PortClaimRecord r{};
    if (::pread(fd, &r, sizeof r, 0) != ssize_t(sizeof r) || r.magic != kPortClaimMagic) r = PortClaimRecord{};
    // The file is the machine's, not ours alone: an ending longer than any
    // this spooler writes is not sent.
    if (r.endingZeros > kPortEndingZerosMost) r = PortClaimRecord{};
    r.endingTail = std::min(r.endingTail, kPortEndingTail);
    return r;
}

bool writeRecord(int fd, const PortClaimRecord& r) {
    return ::pwrite(fd, &r, sizeof r, 0) == ssize_t(sizeof r);
}

// Zero blocks, then the tail.
BOOL sendEnding(const PortClaimRecord& r, const PortClaim::Send& send) {
    static const std::vector<BYTE> zeros(64 << 10, 0);
    for (DWORD left = r.endingZeros; left > 0;) {
        const DWORD n = std::min<DWORD>(left, DWORD(zeros.size()));
        if (!send(zeros.data(), n)) return FALSE;
        left -= n;
    }
    return r.endingTail ? send(r.tail, r.endingTail) : TRUE;
}

void markWaiting(DWORD jobId, bool waiting) {
    updateJob(jobId, [waiting](JobRecord& x) {
        if (waiting) x.flags |= kJobWaitsForPort;
        else x.flags &= ~kJobWaitsForPort;
    });
}

// What this process knows of its jobs' turns: the claims jobs hold for
// their whole print, and the job each job was printed for, by job id.
struct HeldClaim {
    std::u16string port;
    PortClaim* claim;
};
struct ProcessJobs {
    std::mutex lock;
    std::map<DWORD, HeldClaim> held;
    std::map<DWORD, DWORD> printedFor;
};
ProcessJobs& processJobs() {
    static ProcessJobs jobs;
    return jobs;
}

}  // namespace

std::string portSideFile(const std::u16string& port, const char* extension) {
    std::string name;
    for (char c : toUtf8(port)) name.push_back(std::isalnum(static_cast<unsigned char>(c)) ? c : '_');
    return (machine::rootFolder("spool") / (name + extension)).string();
}

PortClaim::~PortClaim() {
    if (fd_ >= 0) ::close(fd_);  // lets go of the lock
}

BOOL PortClaim::take(const std::u16string& port, DWORD jobId, const std::function<bool()>& goOn) {
    fd_ = ::open(portSideFile(port, ".claim").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd_ < 0) return fail(ERROR_OPEN_FAILED);
    bool waiting = false;
    for (int tries = 0;; ++tries) {
        if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) break;
        if (errno != EWOULDBLOCK && errno != EINTR) {
            if (waiting) markWaiting(jobId, false);
            return fail(ERROR_OPEN_FAILED);
        }
        if (!waiting) {
            waiting = true;
            markWaiting(jobId, true);
        }
        if (tries % kTriesPerCheck == 0 && !goOn()) {
            markWaiting(jobId, false);
            return fail(ERROR_PRINT_CANCELLED);
        }
        Sleep(kRetryMs);
    }
    if (waiting) markWaiting(jobId, false);
    jobId_ = jobId;
    return TRUE;
}

BOOL PortClaim::begin(const PortEnding* ending, const Send& send) {
    PortClaimRecord r = readRecord(fd_);
    // The last holder died with its stream cut: the device waits inside a
    // command of it.
    if (r.cut && !sendEnding(r, send)) return FALSE;
    r = PortClaimRecord{};
    r.magic = kPortClaimMagic;
    r.jobId = jobId_;
    r.cut = 1;
    if (ending) {
        r.endingZeros = std::min(ending->zeros, kPortEndingZerosMost);
        r.endingTail = DWORD(std::min<size_t>(ending->tail.size(), kPortEndingTail));
        std::memcpy(r.tail, ending->tail.data(), r.endingTail);
    }
    // A holder whose cut could not be recorded would leave the next job
    // inside its command if it died: it does not start.
    if (!writeRecord(fd_, r)) {
        SetLastError(ERROR_WRITE_FAULT);
        return FALSE;
    }
    begun_ = true;
    return TRUE;
}

void PortClaim::end(bool whole, const Send& send) {
    if (!begun_) return;
    begun_ = false;
    PortClaimRecord r = readRecord(fd_);
    // An ending the port did not take is left for the next job to send.
    if (!whole && r.cut && !sendEnding(r, send)) return;
    r.cut = 0;
    writeRecord(fd_, r);
}

DWORD printedFor(DWORD jobId) {
    ProcessJobs& p = processJobs();
    std::lock_guard<std::mutex> g(p.lock);
    auto it = p.printedFor.find(jobId);
    return it == p.printedFor.end() ? 0 : it->second;
}

void notePrintedFor(DWORD jobId, DWORD forJob) {
    ProcessJobs& p = processJobs();
    std::lock_guard<std::mutex> g(p.lock);
    if (forJob) p.printedFor[jobId] = forJob;
    else p.printedFor.erase(jobId);
}

JobPortHold::~JobPortHold() {
    if (!jobId_) return;
    ProcessJobs& p = processJobs();
    std::lock_guard<std::mutex> g(p.lock);
    p.held.erase(jobId_);
}

BOOL JobPortHold::take(const std::u16string& port, DWORD jobId, const std::function<bool()>& goOn) {
    if (!claim_.take(port, jobId, goOn)) return FALSE;
    ProcessJobs& p = processJobs();
    std::lock_guard<std::mutex> g(p.lock);
    p.held[jobId] = HeldClaim{port, &claim_};
    jobId_ = jobId;
    return TRUE;
}

PortClaim* heldPortClaim(DWORD jobId, const std::u16string& port) {
    const DWORD other = printedFor(jobId);
    ProcessJobs& p = processJobs();
    std::lock_guard<std::mutex> g(p.lock);
    for (DWORD id : {jobId, other}) {
        auto it = id ? p.held.find(id) : p.held.end();
        if (it != p.held.end() && wcsEqualNoCase(it->second.port, port)) return it->second.claim;
    }
    return nullptr;
}

}  // namespace spooler::detail
