/*
 * Writes whole files through a sibling named by freshName. The sibling is filled, then finish
 * renames it over the target, and any failing step deletes it through removeAnd and answers a
 * platform error code. replaceWhole writes the bytes itself and replaceWith lets a callback write
 * them; both check the folder first and pass the create, write, close and rename fault points in
 * turn.
 */
#include "platform/base/hostfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <string>

#include "platform/base/faults.h"
#include "platform/base/lasterror.h"

namespace fs = std::filesystem;

namespace hostfile {

namespace {

constexpr std::string_view kFreshMark = ".tmp";

// Decimal digits only, at most 10 of them (a 32-bit number's).
bool allDigits(std::string_view s) {
    return !s.empty() && s.size() <= 10 && s.find_first_not_of("0123456789") == std::string_view::npos;
}

// What keeps a new file from being made in target's folder: a folder
// marked read-only, or a file where the folder should be.
DWORD folderProblem(const fs::path& target) {
    fs::path folder = target.parent_path();
    std::error_code ec;
    auto status = fs::status(folder, ec);
    if (ec || !fs::exists(status)) return ERROR_PATH_NOT_FOUND;
    if (!fs::is_directory(status)) return ERROR_PATH_NOT_FOUND;
    if (readOnly(folder) || readOnly(target)) return ERROR_ACCESS_DENIED;
    // A target that is itself a folder cannot be replaced by a file.
    if (fs::is_directory(target, ec)) return ERROR_ACCESS_DENIED;
    return ERROR_SUCCESS;
}

DWORD removeAnd(const fs::path& fresh, DWORD error) {
    std::error_code ignored;
    fs::remove(fresh, ignored);
    return error;
}

// The last steps of both forms: the close's fault point and the rename.
DWORD finish(const fs::path& fresh, const fs::path& target) {
    // In replaceWhole the descriptor is already closed here; the fault only answers as a failed
    // close would.
    if (faults::hit(faults::Close, "close")) return removeAnd(fresh, ERROR_DISK_FULL);
    if (faults::hit(faults::Rename, "rename")) return removeAnd(fresh, ERROR_ACCESS_DENIED);
    std::error_code ec;
    fs::rename(fresh, target, ec);
    if (ec) return removeAnd(fresh, errorFromCode(ec));
    return ERROR_SUCCESS;
}

}  // namespace

fs::path freshName(const fs::path& target) {
    static std::atomic<unsigned> calls{0};
    fs::path fresh = target;
    // Example: target "a.ini" in process 42 gives "a.ini.tmp42.0", then "a.ini.tmp42.1"; all
    // threads share the counter.
    fresh += std::string(kFreshMark) + std::to_string(::getpid()) + "." + std::to_string(calls++);
    return fresh;
}

DWORD freshNameWriter(std::string_view fileName, std::string* target) {
    const size_t dot = fileName.rfind('.');
    if (dot == std::string_view::npos || !allDigits(fileName.substr(dot + 1))) return 0;
    // Example: in "a.ini.tmp42.0" the last dot comes before "0" and ".tmp" starts at 5, so the id
    // is "42" and the target "a.ini"; a name starting with ".tmp" has no target and answers 0.
    const size_t mark = fileName.rfind(kFreshMark, dot);
    if (mark == std::string_view::npos || mark == 0) return 0;
    const std::string_view pid = fileName.substr(mark + kFreshMark.size(), dot - mark - kFreshMark.size());
    if (!allDigits(pid)) return 0;
    const unsigned long long writer = std::stoull(std::string(pid));
    if (writer == 0 || writer > 0xFFFFFFFFull) return 0;
    if (target) *target = std::string(fileName.substr(0, mark));
    return DWORD(writer);
}

std::vector<fs::path> entries(const fs::path& folder) {
    std::vector<fs::path> out;
    std::error_code ec;
    // A read error ends the loop, keeping the entries gathered so far.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) out.push_back(it->path());
    return out;
}

bool readOnly(const fs::path& entry) {
    struct stat st {};
    // A failing stat answers false, so a missing entry does not count as read-only.
    return ::stat(entry.c_str(), &st) == 0 && !(st.st_mode & S_IWUSR);
}

DWORD replaceWhole(const fs::path& target, std::string_view bytes) {
    if (DWORD e = folderProblem(target)) return e;
    if (faults::hit(faults::Create, "create")) return ERROR_ACCESS_DENIED;
    const fs::path fresh = freshName(target);
    // O_EXCL makes open fail rather than reuse a file already at the fresh name.
    int fd = ::open(fresh.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) return errorFromErrno(errno);
    DWORD error = ERROR_SUCCESS;
    if (faults::hit(faults::Write, "write")) error = ERROR_DISK_FULL;
    for (size_t done = 0; !error && done < bytes.size();) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        // A write that moves no bytes is taken as a full disk; after a short write the loop
        // continues from where it stopped.
        if (n <= 0) error = n < 0 ? errorFromErrno(errno) : ERROR_DISK_FULL;
        else done += size_t(n);
    }
    // fsync runs before the rename, so the renamed file's data is on disk.
    if (!error && ::fsync(fd) != 0) error = errorFromErrno(errno);
    if (::close(fd) != 0 && !error && errno != EINTR) error = errorFromErrno(errno);
    if (error) return removeAnd(fresh, error);
    return finish(fresh, target);
}

DWORD replaceWith(const fs::path& target, const std::function<bool(const fs::path& fresh)>& produce) {
    if (DWORD e = folderProblem(target)) return e;
    if (faults::hit(faults::Create, "create")) return ERROR_ACCESS_DENIED;
    const fs::path fresh = freshName(target);
    // Cleared so that an errno left by earlier calls is not mistaken for produce's.
    errno = 0;
    if (!produce(fresh)) {
        int e = errno;
        return removeAnd(fresh, e ? errorFromErrno(e) : ERROR_WRITE_FAULT);
    }
    if (faults::hit(faults::Write, "write")) return removeAnd(fresh, ERROR_DISK_FULL);
    return finish(fresh, target);
}

}  // namespace hostfile
