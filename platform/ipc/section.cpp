/*
 * Maps named blocks of fixed size that are shared between processes and backed by files in the
 * machine root's shm folder, with one entry per mapped base in a map for this process. Each name
 * uses three files. An exclusive lock on the .init file makes the attach decision one process at a
 * time. A lock on the .presence file marks the processes that hold the section: exclusive while
 * deciding, shared afterwards, and dropped when the descriptor closes at the last detach. The .sec
 * file holds the data. A second attach of the same name in one process finds the earlier entry by
 * its .sec path and only raises the count.
 */
#include "platform/ipc/section.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <map>
#include <mutex>
#include <string>

#include "platform/base/lasterror.h"
#include "platform/base/machine.h"

namespace ipc {

namespace {

// key finds an earlier attach of the same name, presenceFd stays open as long as the mapping lives
// because its shared lock marks this process as present, and refs counts the attachments in this
// process.
struct Mapping {
    std::string key;  // host path of the section file
    void* base = nullptr;
    size_t size = 0;
    int presenceFd = -1;
    int refs = 0;
};

std::mutex g_lock;
// Allocated on the heap and never freed, so the map can still be used while statics are destroyed.
std::map<void*, Mapping>& mappings() {
    static auto* m = new std::map<void*, Mapping>;
    return *m;
}

// Allows only letters, digits, '-', '_' and '.', up to 64 characters, with no "..", so the name
// stays one file name inside the shm folder; "portshare" passes, while "a/b" and "x..y" fail.
bool validName(std::string_view name) {
    if (name.empty() || name.size() > 64) return false;
    for (char c : name)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
              c == '.'))
            return false;
    return name.find("..") == std::string_view::npos;
}

// Repeats flock while a signal interrupts it; returns 0, or -1 with errno from the last try.
int lockRetry(int fd, int op) {
    int rc;
    while ((rc = ::flock(fd, op)) != 0 && errno == EINTR) {
    }
    return rc;
}

}  // namespace

void* sectionAttach(std::string_view name, size_t size, SectionInit init) {
    if (!validName(name) || size == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    std::filesystem::path dir = machine::rootFolder("shm");
    std::string stem = (dir / std::string(name)).string();
    std::string secPath = stem + ".sec";

    // The process lock is held through the file work too, so two threads attaching a new name
    // cannot both map it.
    std::lock_guard<std::mutex> hold(g_lock);
    for (auto& [base, m] : mappings()) {
        if (m.key == secPath) {
            // The same name attached here with another size fails instead of handing back the
            // mapping of the other size.
            if (m.size != size) {
                SetLastError(ERROR_INVALID_PARAMETER);
                return nullptr;
            }
            ++m.refs;
            return base;
        }
    }

    // The init lock serialises first-attach decisions of all processes.
    int initFd = ::open((stem + ".init").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    int presenceFd = ::open((stem + ".presence").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    int secFd = ::open(secPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    auto fail = [&](DWORD code) -> void* {
        if (initFd >= 0) ::close(initFd);
        if (presenceFd >= 0) ::close(presenceFd);
        if (secFd >= 0) ::close(secFd);
        SetLastError(code);
        return nullptr;
    };
    // If any of the three opens fails, the lambda closes whichever descriptors did open.
    if (initFd < 0 || presenceFd < 0 || secFd < 0) return fail(ERROR_ACCESS_DENIED);
    lockRetry(initFd, LOCK_EX);

    // The exclusive try succeeds only when no process holds a shared presence lock, that is, when
    // no process has the section attached. The init lock keeps other attachers out of these steps
    // meanwhile.
    bool first = lockRetry(presenceFd, LOCK_EX | LOCK_NB) == 0;
    // Truncating to 0 and then to size throws away old contents and leaves size zero bytes.
    if (first) {
        // Nobody holds the section: start from zeros at our size.
        if (::ftruncate(secFd, 0) != 0 || ::ftruncate(secFd, static_cast<off_t>(size)) != 0) {
            lockRetry(initFd, LOCK_UN);
            return fail(ERROR_NOT_ENOUGH_MEMORY);
        }
    } else {
        struct stat st {};
        // A later attacher must ask for the size the first attacher made.
        if (::fstat(secFd, &st) != 0 || static_cast<size_t>(st.st_size) != size) {
            lockRetry(initFd, LOCK_UN);
            return fail(ERROR_INVALID_PARAMETER);
        }
    }
    void* base = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, secFd, 0);
    if (base == MAP_FAILED) {
        if (first) lockRetry(presenceFd, LOCK_UN);
        lockRetry(initFd, LOCK_UN);
        return fail(ERROR_NOT_ENOUGH_MEMORY);
    }
    // init runs while the init lock is still held, so no other process attaches before the
    // defaults are set.
    if (first && init) init(base);
    // Stay present with a shared lock (converting from exclusive when first).
    lockRetry(presenceFd, LOCK_SH);
    // Presence becomes shared before the init lock is dropped, so the next attacher's exclusive
    // try fails and it takes the non-first path.
    lockRetry(initFd, LOCK_UN);
    ::close(initFd);
    ::close(secFd);

    // The mapping keeps the file's data reachable after secFd is closed; only presenceFd is kept.
    mappings()[base] = Mapping{secPath, base, size, presenceFd, 1};
    return base;
}

BOOL sectionDetach(void* base) {
    std::lock_guard<std::mutex> hold(g_lock);
    auto it = mappings().find(base);
    if (it == mappings().end()) {
        SetLastError(ERROR_INVALID_ADDRESS);
        return FALSE;
    }
    // Only the last detach unmaps and closes presenceFd; the files stay on disk.
    if (--it->second.refs > 0) return TRUE;
    ::munmap(it->second.base, it->second.size);
    ::close(it->second.presenceFd);  // releases our presence lock
    mappings().erase(it);
    return TRUE;
}

// Matches only the exact base that sectionAttach returned, not an address inside the block.
bool sectionAttached(const void* base) {
    std::lock_guard<std::mutex> hold(g_lock);
    return mappings().count(const_cast<void*>(base)) != 0;
}

}  // namespace ipc
