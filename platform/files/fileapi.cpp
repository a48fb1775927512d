/*
 * Implements Win32-style file calls over host POSIX files and directories. Names are mapped to
 * host paths by machine::hostPath. Device names (a four-character "\\.\" or "\\?\" prefix, or a
 * short LPTn name) are passed to a registered DeviceOpener instead. Each regular open becomes a
 * FileObject that holds a descriptor and an iterator into g_open, a list of path, access and share
 * records under g_openLock. The sharing and delete checks consult that list, and a record is
 * dropped when its FileObject is destroyed. Handle calls find the IoObject through handleAs and
 * dispatch virtually. The faults hook can make creates, writes, closes, copies and renames fail
 * with fixed errors.
 */
#include "platform/files/fileapi.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <filesystem>
#include <list>
#include <mutex>

#include "platform/base/faults.h"
#include "platform/base/hostfile.h"
#include "platform/base/lasterror.h"
#include "platform/base/machine.h"
#include "platform/base/wstr.h"

namespace fs = std::filesystem;

// These defaults answer for any IoObject subclass that lacks the operation.
BOOL IoObject::control(DWORD, const void*, DWORD, void*, DWORD, DWORD*) {
    SetLastError(ERROR_INVALID_FUNCTION);
    return FALSE;
}

DWORD IoObject::seek(LONG, LONG*, DWORD) {
    SetLastError(ERROR_INVALID_FUNCTION);
    return INVALID_SET_FILE_POINTER;
}

DWORD IoObject::size(DWORD*) {
    SetLastError(ERROR_INVALID_FUNCTION);
    return INVALID_FILE_SIZE;
}

namespace {

// What one open handle of a file allows others to do.
struct OpenRecord {
    std::string path;
    DWORD access;
    DWORD share;
};

// g_openLock guards both g_open and g_deviceOpener.
std::mutex g_openLock;
std::list<OpenRecord> g_open;
DeviceOpener g_deviceOpener;

class FileObject : public IoObject {
public:
    // A std::list iterator stays valid across other inserts and erases, so the record can be
    // erased later by this object alone.
    FileObject(int fd, std::list<OpenRecord>::iterator record, bool writable)
        : fd_(fd), record_(record), writable_(writable) {}
    // The descriptor is closed here only if close() has not already run. The record, and with it
    // the sharing restriction, stays until the object is destroyed.
    ~FileObject() override {
        if (fd_ >= 0) ::close(fd_);
        std::lock_guard<std::mutex> hold(g_openLock);
        g_open.erase(record_);
    }
    // A file opened for writing reports what closing it lost: the host's
    // close error, or the injected fault of a disk that filled.
    BOOL close() override {
        // fd_ is set to -1 before closing, so the destructor never closes the descriptor a second
        // time, even when close fails.
        int fd = fd_;
        fd_ = -1;
        int rc = ::close(fd);
        // An interrupted close counts as success.
        if (rc != 0 && errno != EINTR) {
            SetLastError(errorFromErrno(errno));
            return FALSE;
        }
        // The close fault is checked only after the real close, and only for handles opened with
        // GENERIC_WRITE.
        if (writable_ && faults::hit(faults::Close, "CloseHandle")) {
            SetLastError(ERROR_DISK_FULL);
            return FALSE;
        }
        return TRUE;
    }
    // Reads repeat until count bytes arrive or end of file, and EINTR is retried. A read cut short
    // by end of file returns TRUE with the smaller count. On error *done holds the bytes read so
    // far.
    BOOL read(void* buffer, DWORD count, DWORD* done) override {
        DWORD total = 0;
        while (total < count) {
            ssize_t n = ::read(fd_, static_cast<char*>(buffer) + total, count - total);
            if (n < 0) {
                if (errno == EINTR) continue;
                if (done) *done = total;
                // EBADF, such as a read on a write-only descriptor, becomes ERROR_ACCESS_DENIED.
                SetLastError(errno == EBADF ? ERROR_ACCESS_DENIED : ERROR_READ_FAULT);
                return FALSE;
            }
            if (n == 0) break;
            total += DWORD(n);
        }
        if (done) *done = total;
        return TRUE;
    }
    BOOL write(const void* buffer, DWORD count, DWORD* done) override {
        // The injected fault fires before any byte is written, so *done is 0.
        if (faults::hit(faults::Write, "WriteFile")) {
            if (done) *done = 0;
            SetLastError(ERROR_DISK_FULL);
            return FALSE;
        }
        DWORD total = 0;
        while (total < count) {
            ssize_t n = ::write(fd_, static_cast<const char*>(buffer) + total, count - total);
            if (n < 0) {
                if (errno == EINTR) continue;
                if (done) *done = total;
                SetLastError(errno == EBADF ? ERROR_ACCESS_DENIED : errorFromErrno(errno));
                return FALSE;
            }
            total += DWORD(n);
        }
        if (done) *done = total;
        return TRUE;
    }
    DWORD seek(LONG distance, LONG* high, DWORD method) override {
        // With high, the two halves join into a 64-bit offset, and the low half is taken unsigned
        // so it cannot sign-extend. Example: high 1 and distance 0x10 give 0x100000010. Without
        // high, distance is sign-extended, so negative moves work.
        int64_t offset = high ? (int64_t(*high) << 32) | uint32_t(distance) : int64_t(distance);
        // Any method other than FILE_CURRENT or FILE_END seeks from the start.
        int whence = method == FILE_CURRENT ? SEEK_CUR : method == FILE_END ? SEEK_END : SEEK_SET;
        off_t pos = ::lseek(fd_, off_t(offset), whence);
        if (pos < 0) {
            SetLastError(ERROR_NEGATIVE_SEEK_OR_INVALID);
            return INVALID_SET_FILE_POINTER;
        }
        if (high) *high = LONG(int64_t(pos) >> 32);
        // Clearing the last error lets a caller tell a real low half equal to
        // INVALID_SET_FILE_POINTER from a failure.
        SetLastError(ERROR_SUCCESS);
        return DWORD(pos & 0xFFFFFFFFu);
    }
    DWORD size(DWORD* high) override {
        struct stat st {};
        if (::fstat(fd_, &st) != 0) {
            SetLastError(ERROR_INVALID_HANDLE);
            return INVALID_FILE_SIZE;
        }
        // Without high, the upper 32 bits of the size are dropped.
        if (high) *high = DWORD(uint64_t(st.st_size) >> 32);
        SetLastError(ERROR_SUCCESS);
        return DWORD(uint64_t(st.st_size) & 0xFFFFFFFFu);
    }
    BOOL flush() override {
        if (::fsync(fd_) == 0) return TRUE;
        SetLastError(errorFromErrno(errno));
        return FALSE;
    }

    static constexpr DWORD ERROR_NEGATIVE_SEEK_OR_INVALID = 131;

private:
    int fd_;
    std::list<OpenRecord>::iterator record_;
    bool writable_;
};

// Either slash kind is accepted at each position, so "//./x" matches as "\\.\x" does.
bool isDevicePath(const std::string& name) {
    return name.size() >= 4 && (name[0] == '\\' || name[0] == '/') && (name[1] == '\\' || name[1] == '/') &&
           (name[2] == '.' || name[2] == '?') && (name[3] == '\\' || name[3] == '/');
}

// A parallel port by its short name ("LPT1", "lpt2:"): the platform opens the
// port itself whatever the current folder, as if "\\.\LPT<n>" had been named.
std::optional<std::string> parallelPortDevice(const std::string& name) {
    // One trailing colon is stripped. The rest must be LPT plus one or two digits, not starting
    // with 0. "lpt2:" gives "\\.\lpt2" in the case given; "LPT0" and "LPT05" are rejected.
    std::string rest = name;
    if (!rest.empty() && rest.back() == ':') rest.pop_back();
    if (rest.size() < 4 || rest.size() > 5) return std::nullopt;
    if (std::toupper(static_cast<unsigned char>(rest[0])) != 'L' ||
        std::toupper(static_cast<unsigned char>(rest[1])) != 'P' ||
        std::toupper(static_cast<unsigned char>(rest[2])) != 'T')
        return std::nullopt;
    for (size_t i = 3; i < rest.size(); ++i)
        if (!std::isdigit(static_cast<unsigned char>(rest[i]))) return std::nullopt;
    if (rest[3] == '0') return std::nullopt;
    return "\\\\.\\" + rest;
}

// Whether a new open with this access and share mode fits the open handles.
bool sharingAllows(const std::string& path, DWORD access, DWORD share) {
    // Both directions are checked against each open of the same path string. Example: an open with
    // GENERIC_READ that shares only FILE_SHARE_READ blocks a new GENERIC_WRITE open.
    for (const auto& rec : g_open) {
        if (rec.path != path) continue;
        if ((access & GENERIC_READ) && !(rec.share & FILE_SHARE_READ)) return false;
        if ((access & GENERIC_WRITE) && !(rec.share & FILE_SHARE_WRITE)) return false;
        if ((rec.access & GENERIC_READ) && !(share & FILE_SHARE_READ)) return false;
        if ((rec.access & GENERIC_WRITE) && !(share & FILE_SHARE_WRITE)) return false;
    }
    return true;
}

bool deleteAllowed(const std::string& path) {
    // Every open handle on the path must share delete.
    for (const auto& rec : g_open)
        if (rec.path == path && !(rec.share & FILE_SHARE_DELETE)) return false;
    return true;
}

std::optional<std::string> host(const char* name) {
    // A null or empty name sets ERROR_PATH_NOT_FOUND; when hostPath fails, nullopt is returned and
    // no error is set here.
    if (!name || !*name) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return std::nullopt;
    }
    auto p = machine::hostPath(name);
    if (!p) return std::nullopt;
    return p->string();
}

std::shared_ptr<IoObject> ioOf(HANDLE h) {
    auto obj = handleAs<IoObject>(h);
    if (!obj) SetLastError(ERROR_INVALID_HANDLE);
    return obj;
}

}  // namespace

void setDeviceOpener(DeviceOpener opener) {
    std::lock_guard<std::mutex> hold(g_openLock);
    // CreateFileA copies the opener under the lock and calls it outside, so an opener may call
    // back into these functions without waiting on this non-recursive mutex.
    g_deviceOpener = std::move(opener);
}

HANDLE CreateFileA(const char* name, DWORD access, DWORD share, void*, DWORD disposition, DWORD, HANDLE) {
    if (!name) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    std::string n(name);
    if (auto port = parallelPortDevice(n)) n = *port;
    if (isDevicePath(n)) {
        DeviceOpener opener;
        {
            std::lock_guard<std::mutex> hold(g_openLock);
            opener = g_deviceOpener;
        }
        std::shared_ptr<IoObject> dev = opener ? opener(n, access, share) : nullptr;
        if (!dev) {
            // When an opener returns null, the error it set stands.
            if (!opener) SetLastError(ERROR_FILE_NOT_FOUND);
            return INVALID_HANDLE_VALUE;
        }
        HANDLE h = handleInsert(dev);
        return h ? h : INVALID_HANDLE_VALUE;
    }
    // Ordinary paths are resolved from the name as given.
    auto path = host(name);
    if (!path) return INVALID_HANDLE_VALUE;
    int flags = O_CLOEXEC;
    // Access with neither read nor write opens read-only.
    if ((access & GENERIC_READ) && (access & GENERIC_WRITE))
        flags |= O_RDWR;
    else if (access & GENERIC_WRITE)
        flags |= O_WRONLY;
    else
        flags |= O_RDONLY;
    std::error_code ec;
    // Whether the file existed is taken once, before the open. It drives the sharing check, the
    // read-only check and ERROR_ALREADY_EXISTS.
    bool exists = fs::exists(*path, ec);
    switch (disposition) {
    case CREATE_NEW: flags |= O_CREAT | O_EXCL; break;
    case CREATE_ALWAYS: flags |= O_CREAT | O_TRUNC; break;
    // Without O_CREAT, opening a missing file fails, and its errno becomes the last error.
    case OPEN_EXISTING: break;
    case OPEN_ALWAYS: flags |= O_CREAT; break;
    case TRUNCATE_EXISTING: flags |= O_TRUNC; break;
    default: SetLastError(ERROR_INVALID_PARAMETER); return INVALID_HANDLE_VALUE;
    }
    if (fs::is_directory(*path, ec)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
    }
    // A handle counts as writable when it has write access or a disposition that may create or
    // truncate.
    bool writable = (access & GENERIC_WRITE) || disposition != OPEN_EXISTING;
    if (writable && faults::hit(faults::Create, "CreateFile")) {
        SetLastError(ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
    }
    // A read-only file is not written, nor a file made in a read-only folder.
    if (writable && hostfile::readOnly(exists ? fs::path(*path) : fs::path(*path).parent_path()) &&
        ((access & GENERIC_WRITE) || !exists)) {
        // Reached for write access to a read-only file, or for creating a file in a read-only
        // folder. OPEN_ALWAYS with read access to an existing read-only file passes.
        SetLastError(ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
    }
    std::list<OpenRecord>::iterator record;
    int fd;
    {
        // The check, the open and the record insertion share one lock, so two opens cannot both
        // pass the check before either is recorded.
        std::lock_guard<std::mutex> hold(g_openLock);
        // A file that did not exist beforehand has no records to conflict with.
        if (exists && !sharingAllows(*path, access, share)) {
            SetLastError(ERROR_SHARING_VIOLATION);
            return INVALID_HANDLE_VALUE;
        }
        fd = ::open(path->c_str(), flags, 0644);
        if (fd < 0) {
            SetLastError(errorFromErrno(errno));
            return INVALID_HANDLE_VALUE;
        }
        record = g_open.insert(g_open.end(), OpenRecord{*path, access, share});
    }
    // The FileObject's flag is GENERIC_WRITE alone, not the wider writable above, so the close
    // fault applies only to write handles.
    HANDLE h = handleInsert(std::make_shared<FileObject>(fd, record, (access & GENERIC_WRITE) != 0));
    // If insertion fails, the temporary FileObject is destroyed, which closes the descriptor and
    // erases its record.
    if (!h) return INVALID_HANDLE_VALUE;
    // CREATE_ALWAYS and OPEN_ALWAYS report an existing file through the last error.
    SetLastError((exists && (disposition == CREATE_ALWAYS || disposition == OPEN_ALWAYS)) ? ERROR_ALREADY_EXISTS
                                                                                         : ERROR_SUCCESS);
    return h;
}

HANDLE CreateFileW(const WCHAR* name, DWORD access, DWORD share, void* security, DWORD disposition, DWORD flags,
                   HANDLE templateFile) {
    if (!name) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    return CreateFileA(toUtf8(name).c_str(), access, share, security, disposition, flags, templateFile);
}

BOOL ReadFile(HANDLE file, void* buffer, DWORD count, DWORD* done, void*) {
    // *done is zeroed first, so every failure path reports 0 bytes before the object answers.
    if (done) *done = 0;
    auto io = ioOf(file);
    if (!io) return FALSE;
    // A null buffer is allowed only with a count of 0.
    if (!buffer && count) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return io->read(buffer, count, done);
}

BOOL WriteFile(HANDLE file, const void* buffer, DWORD count, DWORD* done, void*) {
    if (done) *done = 0;
    auto io = ioOf(file);
    if (!io) return FALSE;
    if (!buffer && count) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return io->write(buffer, count, done);
}

BOOL DeviceIoControl(HANDLE device, DWORD code, const void* in, DWORD inSize, void* out, DWORD outSize,
                     DWORD* returned, void*) {
    if (returned) *returned = 0;
    auto io = ioOf(device);
    if (!io) return FALSE;
    return io->control(code, in, inSize, out, outSize, returned);
}

DWORD SetFilePointer(HANDLE file, LONG distance, LONG* high, DWORD method) {
    auto io = ioOf(file);
    if (!io) return INVALID_SET_FILE_POINTER;
    return io->seek(distance, high, method);
}

DWORD GetFileSize(HANDLE file, DWORD* high) {
    auto io = ioOf(file);
    if (!io) return INVALID_FILE_SIZE;
    return io->size(high);
}

BOOL FlushFileBuffers(HANDLE file) {
    auto io = ioOf(file);
    return io ? io->flush() : FALSE;
}

BOOL DeleteFileA(const char* name) {
    auto path = host(name);
    if (!path) return FALSE;
    // The lock is held from the sharing check through unlink, so no new open can slip in between.
    std::lock_guard<std::mutex> hold(g_openLock);
    if (!deleteAllowed(*path)) {
        SetLastError(ERROR_SHARING_VIOLATION);
        return FALSE;
    }
    std::error_code ec;
    if (fs::is_directory(*path, ec)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    if (::unlink(path->c_str()) != 0) {
        SetLastError(errorFromErrno(errno));
        return FALSE;
    }
    return TRUE;
}

BOOL DeleteFileW(const WCHAR* name) { return name ? DeleteFileA(toUtf8(name).c_str()) : DeleteFileA(nullptr); }

// The checks run in order: source is a regular file, failIfExists, sharing on an existing target,
// then the faults.
BOOL CopyFileA(const char* from, const char* to, BOOL failIfExists) {
    auto src = host(from);
    auto dst = host(to);
    if (!src || !dst) return FALSE;
    std::error_code ec;
    if (!fs::is_regular_file(*src, ec)) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return FALSE;
    }
    if (failIfExists && fs::exists(*dst, ec)) {
        SetLastError(ERROR_FILE_EXISTS);
        return FALSE;
    }
    {
        std::lock_guard<std::mutex> hold(g_openLock);
        // The target is checked as a write that shares nothing, so any open that reads or writes
        // it blocks the copy, as does any open that does not share write.
        if (fs::exists(*dst, ec) && !sharingAllows(*dst, GENERIC_WRITE, 0)) {
            SetLastError(ERROR_SHARING_VIOLATION);
            return FALSE;
        }
    }
    if (faults::hit(faults::Create, "CopyFile")) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    // A copy that fails part way (a full disk) leaves no cut target behind.
    bool existed = fs::exists(*dst, ec);
    if (faults::hit(faults::Write, "CopyFile")) {
        SetLastError(ERROR_DISK_FULL);
        return FALSE;
    }
    // The copy itself runs without the lock.
    fs::copy_file(*src, *dst, fs::copy_options::overwrite_existing, ec);
    if (ec) {
        SetLastError(errorFromCode(ec));
        std::error_code ignored;
        // Only a target created by this copy is removed on failure; an overwritten target is left
        // as the failed copy left it.
        if (!existed) fs::remove(*dst, ignored);
        return FALSE;
    }
    return TRUE;
}

BOOL CopyFileW(const WCHAR* from, const WCHAR* to, BOOL failIfExists) {
    if (!from || !to) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return CopyFileA(toUtf8(from).c_str(), toUtf8(to).c_str(), failIfExists);
}

BOOL MoveFileA(const char* from, const char* to) {
    auto src = host(from);
    auto dst = host(to);
    if (!src || !dst) return FALSE;
    std::error_code ec;
    if (!fs::exists(*src, ec)) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return FALSE;
    }
    // An existing target is refused rather than replaced.
    if (fs::exists(*dst, ec)) {
        SetLastError(ERROR_ALREADY_EXISTS);
        return FALSE;
    }
    if (faults::hit(faults::Rename, "MoveFile")) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    fs::rename(*src, *dst, ec);
    if (ec) {
        SetLastError(errorFromCode(ec));
        return FALSE;
    }
    return TRUE;
}

BOOL MoveFileW(const WCHAR* from, const WCHAR* to) {
    if (!from || !to) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return MoveFileA(toUtf8(from).c_str(), toUtf8(to).c_str());
}

BOOL CreateDirectoryA(const char* name, void*) {
    auto path = host(name);
    if (!path) return FALSE;
    if (faults::hit(faults::Create, "CreateDirectory")) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    if (::mkdir(path->c_str(), 0755) != 0) {
        // EEXIST becomes ERROR_ALREADY_EXISTS.
        SetLastError(errno == EEXIST ? ERROR_ALREADY_EXISTS : errorFromErrno(errno));
        return FALSE;
    }
    return TRUE;
}

BOOL CreateDirectoryW(const WCHAR* name, void* security) {
    return name ? CreateDirectoryA(toUtf8(name).c_str(), security) : CreateDirectoryA(nullptr, security);
}

BOOL RemoveDirectoryA(const char* name) {
    auto path = host(name);
    if (!path) return FALSE;
    if (::rmdir(path->c_str()) != 0) {
        SetLastError(errorFromErrno(errno));
        return FALSE;
    }
    return TRUE;
}

DWORD GetFileAttributesA(const char* name) {
    auto path = host(name);
    if (!path) return INVALID_FILE_ATTRIBUTES;
    struct stat st {};
    if (::stat(path->c_str(), &st) != 0) {
        SetLastError(errorFromErrno(errno));
        return INVALID_FILE_ATTRIBUTES;
    }
    // Only the owner write bit is consulted for a file; a directory reports the directory
    // attribute alone.
    if (S_ISDIR(st.st_mode)) return FILE_ATTRIBUTE_DIRECTORY;
    return (st.st_mode & S_IWUSR) ? FILE_ATTRIBUTE_NORMAL : FILE_ATTRIBUTE_READONLY;
}

DWORD GetFileAttributesW(const WCHAR* name) {
    return name ? GetFileAttributesA(toUtf8(name).c_str()) : GetFileAttributesA(nullptr);
}

DWORD GetTempPathA(DWORD size, char* buffer) {
    std::string dir = machine::tempDirectory() + "\\";
    // A null or short buffer returns the size needed, counting the terminator; a success returns
    // the length without it. Example: a 7-character directory gives 8 characters with the slash,
    // so size 8 returns 9 and size 9 copies and returns 8.
    if (!buffer || size < dir.size() + 1) return DWORD(dir.size() + 1);
    strCopyBounded(buffer, size, dir.c_str());
    return DWORD(dir.size());
}

DWORD GetTempPathW(DWORD size, WCHAR* buffer) {
    std::u16string dir = toWide(machine::tempDirectory() + "\\");
    // Sizes here count UTF-16 units.
    if (!buffer || size < dir.size() + 1) return DWORD(dir.size() + 1);
    wcsCopyBounded(buffer, size, dir.c_str());
    return DWORD(dir.size());
}

UINT GetTempFileNameA(const char* dir, const char* prefix, UINT unique, char* buffer) {
    if (!dir || !buffer) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::string base(dir);
    // A separator is added unless one ends the name; an empty dir stays empty.
    if (!base.empty() && base.back() != '\\' && base.back() != '/') base += '\\';
    std::string pre = prefix ? std::string(prefix).substr(0, 3) : std::string();
    auto dirHost = host(dir);
    std::error_code ec;
    if (!dirHost || !fs::is_directory(*dirHost, ec)) {
        SetLastError(ERROR_DIRECTORY_INVALID);
        return 0;
    }
    char hex[16];
    // A nonzero unique only builds a name from its low 16 bits in hex and creates no file.
    // Example: prefix "prn", unique 0x1234A gives "prn234A.TMP" and returns 0x1234A.
    if (unique != 0) {
        std::snprintf(hex, sizeof hex, "%X", unique & 0xFFFF);
        std::string name = base + pre + hex + ".TMP";
        if (name.size() >= MAX_PATH) {
            SetLastError(ERROR_BUFFER_OVERFLOW);
            return 0;
        }
        strCopyBounded(buffer, MAX_PATH, name.c_str());
        return unique;
    }
    // Try numbers from a per-process start until an unused name is created.
    static std::mutex numberLock;
    // The starting number comes from the process id and is kept for the whole process; numberLock
    // serialises callers.
    static UINT next = (UINT(::getpid()) * 7919u) & 0xFFFF;
    std::lock_guard<std::mutex> hold(numberLock);
    // At most 0x10000 tries, enough to visit each 16-bit value once. Each try creates its name
    // with O_EXCL, so taken names are skipped, and the name found is left behind as an empty file.
    for (int tries = 0; tries < 0x10000; ++tries) {
        UINT n = (next++ & 0xFFFF);
        // 0 is skipped, since a return of 0 means failure.
        if (n == 0) continue;
        std::snprintf(hex, sizeof hex, "%X", n);
        std::string name = base + pre + hex + ".TMP";
        if (name.size() >= MAX_PATH) {
            SetLastError(ERROR_BUFFER_OVERFLOW);
            return 0;
        }
        auto p = host(name.c_str());
        if (!p) return 0;
        if (faults::hit(faults::Create, "GetTempFileName")) {
            SetLastError(ERROR_ACCESS_DENIED);
            return 0;
        }
        int fd = ::open(p->c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0644);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            SetLastError(errorFromErrno(errno));
            return 0;
        }
        ::close(fd);
        strCopyBounded(buffer, MAX_PATH, name.c_str());
        return n;
    }
    SetLastError(ERROR_FILE_EXISTS);
    return 0;
}

UINT GetTempFileNameW(const WCHAR* dir, const WCHAR* prefix, UINT unique, WCHAR* buffer) {
    if (!dir || !buffer) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    char narrow[MAX_PATH];
    // The name is built through a narrow MAX_PATH buffer and widened only on success.
    UINT n = GetTempFileNameA(toUtf8(dir).c_str(), prefix ? toUtf8(prefix).c_str() : nullptr, unique, narrow);
    if (n) wcsCopyBounded(buffer, MAX_PATH, toWide(narrow).c_str());
    return n;
}
