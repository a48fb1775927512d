// A job's spool file while its document is written, and the print that
// follows the writer when the job prints while it is spooled.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <system_error>

#include "platform/spooler/internal.h"

namespace spooler::detail {

namespace {

std::mutex& liveLock() {
    static std::mutex m;
    return m;
}
// The jobs of this process that print while spooled, by job id.
std::map<DWORD, std::shared_ptr<Spooling>>& liveJobs() {
    static std::map<DWORD, std::shared_ptr<Spooling>> jobs;
    return jobs;
}

// Dropped data is given back to the file system a block at a time.
constexpr uint64_t kDropBlock = 4096;

}  // namespace

std::shared_ptr<Spooling> Spooling::open(DWORD jobId, bool keepData) {
    std::shared_ptr<Spooling> s(new Spooling);
    s->jobId_ = jobId;
    s->keepData_ = keepData;
    s->fd_ = ::open(spooler::spoolFilePath(jobId).c_str(), O_RDWR | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0644);
    if (s->fd_ < 0) {
        SetLastError(ERROR_NO_SPOOL_SPACE);
        return nullptr;
    }
    return s;
}

Spooling::~Spooling() {
    if (fd_ >= 0) ::close(fd_);
    // A print still waiting when its process ends without ending the
    // document ends with the process.
    if (thread_.joinable()) thread_.detach();
}

void Spooling::startPrint(std::function<BOOL()> print) {
    std::shared_ptr<Spooling> self = shared_from_this();
    {
        std::lock_guard<std::mutex> g(liveLock());
        liveJobs()[jobId_] = self;
    }
    std::unique_lock<std::mutex> hold(lock_);
    live_ = true;
    printsNow_ = true;
    try {
        thread_ = std::thread([self, print = std::move(print)] {
            {
                std::lock_guard<std::mutex> g(self->lock_);
                self->printThread_ = std::this_thread::get_id();
            }
            const BOOL ok = print();
            self->printEnded(ok, GetLastError());
        });
    } catch (const std::system_error&) {
        // No thread to print on: the job prints once it is spooled.
        live_ = false;
        printsNow_ = false;
        hold.unlock();
        std::lock_guard<std::mutex> g(liveLock());
        liveJobs().erase(jobId_);
        return;
    }
    turn_.wait(hold, [&] { return !printsNow_; });
}

uint64_t Spooling::written() const {
    std::lock_guard<std::mutex> g(lock_);
    return written_;
}

bool Spooling::fileWhole(uint64_t size) const {
    struct stat st{};
    return ::fstat(fd_, &st) == 0 && st.st_nlink > 0 && uint64_t(st.st_size) == size;
}

void Spooling::harm() {
    harmed_ = true;
    stopped_ = true;
    failure_ = ERROR_SPOOL_FILE_NOT_FOUND;
}

void Spooling::handOver(std::unique_lock<std::mutex>& hold) {
    printsNow_ = true;
    turn_.notify_all();
    turn_.wait(hold, [&] { return !printsNow_; });
}

BOOL Spooling::write(const void* data, DWORD size) {
    std::unique_lock<std::mutex> hold(lock_);
    if (stopped_) return fail(failure_);
    const char* p = static_cast<const char*>(data);
    for (DWORD left = size; left > 0;) {
        const ssize_t n = ::write(fd_, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // The file keeps what was written before this call, no part of it.
            if (::ftruncate(fd_, off_t(written_)) != 0) harm();
            return fail(ERROR_NO_SPOOL_SPACE);
        }
        p += n;
        left -= DWORD(n);
    }
    if (!fileWhole(written_ + size)) {
        harm();
        if (live_ && !printDone_) handOver(hold);
        return fail(ERROR_SPOOL_FILE_NOT_FOUND);
    }
    written_ += size;
    if (live_ && !printDone_ && !aside_ && written_ - readTo_ >= kPortPiece) handOver(hold);
    if (stopped_) return fail(failure_);
    return TRUE;
}

BOOL Spooling::checkWhole() {
    std::lock_guard<std::mutex> g(lock_);
    if (!harmed_ && fileWhole(written_)) return TRUE;
    harm();
    return fail(ERROR_SPOOL_FILE_NOT_FOUND);
}

void Spooling::end() {
    {
        std::unique_lock<std::mutex> hold(lock_);
        ended_ = true;
        while (live_ && !printDone_) handOver(hold);
    }
    finish();
}

void Spooling::stop() {
    {
        std::unique_lock<std::mutex> hold(lock_);
        stopped_ = true;
        givenUp_ = true;
        if (!failure_) failure_ = ERROR_PRINT_CANCELLED;
        while (live_ && !printDone_) handOver(hold);
    }
    finish();
}

void Spooling::finish() {
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
    std::lock_guard<std::mutex> g(liveLock());
    auto it = liveJobs().find(jobId_);
    if (it != liveJobs().end() && it->second.get() == this) liveJobs().erase(it);
}

BOOL Spooling::read(uint64_t offset, BYTE* buf, DWORD size, DWORD atLeast, DWORD* got) {
    *got = 0;
    std::unique_lock<std::mutex> hold(lock_);
    for (;;) {
        if (stopped_) return fail(failure_);
        if (offset < dropped_) return fail(ERROR_SPOOL_FILE_NOT_FOUND);
        const uint64_t ready = written_ > offset ? written_ - offset : 0;
        if (ready && (ready >= atLeast || ended_)) {
            const DWORD n = DWORD(std::min<uint64_t>(size, ready));
            // The writer waits meanwhile: the file must hold what it wrote.
            DWORD have = 0;
            while (have < n) {
                const ssize_t r = ::pread(fd_, buf + have, n - have, off_t(offset + have));
                if (r < 0 && errno == EINTR) continue;
                if (r <= 0) break;
                have += DWORD(r);
            }
            if (have != n || !fileWhole(written_)) {
                harm();
                return fail(ERROR_SPOOL_FILE_NOT_FOUND);
            }
            readTo_ = std::max(readTo_, offset + n);
            *got = n;
            return TRUE;
        }
        if (ended_) return TRUE;
        // The writer's turn, until it has more for the print or ends.
        printsNow_ = false;
        turn_.notify_all();
        turn_.wait(hold, [&] { return printsNow_; });
    }
}

void Spooling::taken(uint64_t offset) {
    std::lock_guard<std::mutex> g(lock_);
    if (keepData_) return;
    const uint64_t to = std::min(offset, readTo_) / kDropBlock * kDropBlock;
    if (to <= dropped_) return;
    // A file system that cannot punch holes keeps the data: the job still
    // prints, its spool file as large as it is.
    if (::fallocate(fd_, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, off_t(dropped_), off_t(to - dropped_)) == 0)
        dropped_ = to;
}

void Spooling::printEnded(BOOL ok, DWORD error) {
    std::lock_guard<std::mutex> g(lock_);
    printDone_ = true;
    // A job the port took part of cannot be printed again: the writer
    // learns that it failed.
    if (!ok && !stopped_ && dropped_ > 0) {
        stopped_ = true;
        failure_ = error ? error : ERROR_WRITE_FAULT;
    }
    printsNow_ = false;
    turn_.notify_all();
}

BOOL Spooling::waitAside(const std::function<BOOL()>& wait) {
    {
        std::lock_guard<std::mutex> g(lock_);
        aside_ = true;
        printsNow_ = false;
        turn_.notify_all();
    }
    const BOOL ok = wait();
    const DWORD error = GetLastError();
    // The writer hands over again at its next whole piece (or its end);
    // the print meanwhile takes what is there.
    std::lock_guard<std::mutex> g(lock_);
    aside_ = false;
    SetLastError(error);
    return ok;
}

bool Spooling::stopped() const {
    std::lock_guard<std::mutex> g(lock_);
    return stopped_;
}

void Spooling::stepBack() {
    std::lock_guard<std::mutex> g(lock_);
    if (dropped_ == 0) steppedBack_ = true;
}
bool Spooling::steppedBack() const {
    std::lock_guard<std::mutex> g(lock_);
    return steppedBack_;
}
bool Spooling::harmed() const {
    std::lock_guard<std::mutex> g(lock_);
    return harmed_;
}
bool Spooling::givenUp() const {
    std::lock_guard<std::mutex> g(lock_);
    return givenUp_;
}
bool Spooling::dropped() const {
    std::lock_guard<std::mutex> g(lock_);
    return dropped_ > 0;
}

std::shared_ptr<Spooling> printingWhileSpooled(DWORD jobId) {
    std::shared_ptr<Spooling> s;
    {
        std::lock_guard<std::mutex> g(liveLock());
        auto it = liveJobs().find(jobId);
        if (it == liveJobs().end()) return nullptr;
        s = it->second;
    }
    std::lock_guard<std::mutex> g(s->lock_);
    return s->printThread_ == std::this_thread::get_id() ? s : nullptr;
}

}  // namespace spooler::detail
