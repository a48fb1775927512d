/*
 * Locks the process mutex first, then takes the file lock only at the outermost level, reopening
 * the file whenever the machine root moves it.
 */
#include "platform/ipc/machinelock.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "platform/base/machine.h"

namespace ipc {

MachineLock::~MachineLock() {
    if (fd_ >= 0) ::close(fd_);
}

void MachineLock::lock() {
    local_.lock();
    if (depth_++ > 0) return;
    std::string path = (machine::rootFolder("shm") / (name_ + ".lock")).string();
    if (path != path_ || fd_ < 0) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        path_ = path;
    }
    // A failed open leaves only thread exclusion.
    if (fd_ >= 0)
        while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
        }
}

void MachineLock::unlock() {
    if (--depth_ == 0 && fd_ >= 0) ::flock(fd_, LOCK_UN);
    local_.unlock();
}

}  // namespace ipc
