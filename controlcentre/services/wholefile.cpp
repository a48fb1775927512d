/*
 * Writes a file whole by way of a sibling: the bytes go to path + ".new" and are flushed and
 * closed, the current file moves to ".old", the new one takes its name, and the backup is deleted.
 * On failure the ".new" file is removed and a moved-aside old file is moved back.
 */
#include "controlcentre/services/wholefile.h"

#include <algorithm>

#include "platform/files/fileapi.h"

namespace tvn {

namespace {

bool writeAll(const std::string& path, const std::vector<uint8_t>& bytes, size_t piece) {
    HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, 0);
    if (h == INVALID_HANDLE_VALUE) return false;
    bool ok = true;
    for (size_t at = 0; ok && at < bytes.size(); at += piece) {
        DWORD n = DWORD(std::min(piece, bytes.size() - at)), done = 0;
        ok = WriteFile(h, bytes.data() + at, n, &done, nullptr) && done == n;
    }
    ok = FlushFileBuffers(h) && ok;
    // A close that fails may have lost the data on its way to the disk.
    ok = CloseHandle(h) && ok;
    return ok;
}

}  // namespace

bool writeWholeFile(const std::string& path, const std::vector<uint8_t>& bytes, size_t piece) {
    const std::string mirror = path + ".new";
    const std::string backup = path + ".old";
    // A piece of zero would never advance the write loop, so it becomes 4096.
    if (!writeAll(mirror, bytes, piece == 0 ? 4096 : piece)) {
        DeleteFileA(mirror.c_str());
        return false;
    }
    DeleteFileA(backup.c_str());
    const bool hadOld = MoveFileA(path.c_str(), backup.c_str());
    if (!MoveFileA(mirror.c_str(), path.c_str())) {
        if (hadOld) MoveFileA(backup.c_str(), path.c_str());
        DeleteFileA(mirror.c_str());
        return false;
    }
    DeleteFileA(backup.c_str());
    return true;
}

}  // namespace tvn
