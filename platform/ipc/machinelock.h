// A lock shared by every process and thread of the machine:
// <root>/shm/<name>.lock held with flock (dies with its process) plus a
// process-local mutex (flock does not exclude threads sharing one file).
//
//   static ipc::MachineLock lock("windows");
//   { ipc::MachineLock::Hold hold(lock); ...touch the shared table... }
//
// The lock file follows the current machine root (K3820_ROOT).
#pragma once

#include <mutex>
#include <string>

namespace ipc {

class MachineLock {
public:
    explicit MachineLock(std::string name) : name_(std::move(name)) {}
    ~MachineLock();
    MachineLock(const MachineLock&) = delete;
    MachineLock& operator=(const MachineLock&) = delete;

    void lock();
    void unlock();

    class Hold {
    public:
        explicit Hold(MachineLock& l) : l_(l) { l_.lock(); }
        ~Hold() { l_.unlock(); }
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;

    private:
        MachineLock& l_;
    };

private:
    std::string name_;
    std::recursive_mutex local_;
    int depth_ = 0;
    int fd_ = -1;
    std::string path_;
};

}  // namespace ipc
